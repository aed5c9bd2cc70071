#pragma once
// The record that carries an author's name between the reference data and its
// callers, and the name index: the one text under which an author is stored and
// searched in the reference data.

#include <QString>

namespace shelvix {

struct TAuthorName {
  QString FName;  // first name
  QString MName;  // middle name
  QString LName;  // last name
  QString Nickname;
  QString Homepage;
  QString Email;
  QString Id;

  bool operator==(const TAuthorName&) const = default;
};

// "last;first;middle" followed by ";nick;home page;e-mail;id" only as far as the last
// non-empty one of these four: "Иванов;Иван;" or ";;;;;;42". The text is not
// upper-cased here; callers do that before storing or searching.
QString GetNameIndex(const QString& alname, const QString& afname, const QString& amname, const QString& anname,
                     const QString& ahpage, const QString& aemail, const QString& aid);

QString GetNameIndexFromAu(const TAuthorName& Au);

// Splits a name index into its parts, each trimmed; parts missing at the end are empty.
TAuthorName NameIndex2Author(const QString& sw);

}  // namespace shelvix
