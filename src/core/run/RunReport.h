#pragma once
// The results of a run as data: one JSON object per book of the input, one line each
// (JSON Lines), appended as the run goes, so that a killed run leaves whole records; a
// summary object ends the file. The keys are described in docs/report.md.

#include "base/RunCodes.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace shelvix {

struct TReportedBook {
  QString Input;      // the file of the input folder (the outer archive for an entry)
  QString Entry;      // the entry's path inside the archive ("!/" between nested ones); empty for a loose book
  QString Fate;       // ReportFateName
  QString Output;     // the file the book was written to (or found equal in); empty when none
  QString Name;       // the new file name the naming gave; empty when the book was not named
  QStringList Lines;  // the book's log lines
  // The warnings of the checks that carry a code (the book editor's list): code and text.
  QList<QPair<int, QString>> Warnings;
  std::optional<bool> Valid;  // the schema's verdict when the book was validated
  QString Language;           // the language of the description after the checks
  qint64 Milliseconds = 0;
};

// "accepted", "invalid", "suspicious", "other-language", "trash", "skipped".
QString ReportFateName(TBookFate fate);

class TRunReport {
 public:
  TRunReport() = default;
  ~TRunReport();
  TRunReport(const TRunReport&) = delete;
  TRunReport& operator=(const TRunReport&) = delete;

  // Creates the file (an existing one is replaced); false with *error in Russian.
  bool Open(const QString& path, QString* error);
  // Appends one record, written whole; false (and the failure kept for Failure) when it
  // could not be written.
  bool Add(const TReportedBook& book);
  // Appends the summary object and closes the file.
  bool Finish(const QJsonObject& summary);
  QString Path() const { return path_; }
  // Why the report is incomplete; empty while every write succeeded.
  QString Failure() const { return failure_; }

 private:
  bool AppendLine(const QJsonObject& object);

  QString path_;
  int fd_ = -1;
  QString failure_;
};

}  // namespace shelvix
