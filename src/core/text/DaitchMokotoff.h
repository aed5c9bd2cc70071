#pragma once
// Daitch–Mokotoff sound codes of person names written in Cyrillic or Latin letters.
// A name is first normalised (particles, common spelling variants, transliteration
// into Latin), then every rule of the table is applied over the whole text in table
// order. Every word gives its own digit string; words are separated by one space.

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <span>

namespace shelvix {

// Position of a letter group, which chooses the code of a rule.
enum TDMCase : int {
  dmcStart = 0,        // the group begins a word
  dmcBeforeVowel = 1,  // a vowel (or a coded vowel group) follows the group
  dmcOther = 2,
};

// One rule: a letter group and its codes. A code of "%" leaves no digit; an empty
// alternative code means the rule has no alternative in that case.
struct TDMRule {
  QStringView Pattern;
  QStringView Start;
  QStringView BeforeVowel;
  QStringView Other;
  QStringView AltStart;
  QStringView AltBeforeVowel;
  QStringView AltOther;
  QChar Kind;       // "#" for vowel groups, "%" for consonant groups
  QChar AltKind;    // closing mark of a coded group
  quint32 Letters;  // the letters of Pattern as bits, A = bit 0

  QStringView Code(TDMCase c) const;
  QStringView AltCode(TDMCase c) const;
};

class TDaitchMokotoff {
 public:
  // The most entries OutList holds. Every alternative code doubles the number of
  // variants, so a long name full of such groups would otherwise grow without end;
  // beyond this many, further variants are not added (the main code is always made).
  static constexpr qsizetype MaxVariants = 1024;

  TDaitchMokotoff();

  // Codes the name text st (last name ";" first name [";" middle name]). Afterwards
  // OutList holds one code per variant of the name; codes may repeat.
  void SoundEx(const QString& st);

  // The normalised form of one variant, transliterated into Latin capitals with the
  // words separated by single spaces. Appends further variants to OutList.
  QString PrepareName(const QString& st);

  const QStringList& OutList() const { return FOutList; }
  bool DoPrepare() const { return FDoPrepare; }
  void SetDoPrepare(bool value) { FDoPrepare = value; }

  // The rules in the order in which they are applied.
  std::span<const TDMRule> Rules() const { return fList; }

 private:
  bool HasRoomForVariant() const;
  void AddVariant(const QString& variant);
  void AddVariantIfChanged(const QString& changed, const QString& result);
  QString TakeWords(const QString& text);
  void ApplySpellingRules(QString& result);
  void ApplyRule(const TDMRule& rule, QString& work);
  QString ApplyRules(QString work);

  std::span<const TDMRule> fList;
  QStringList FOutList;
  bool FDoPrepare = true;
};

}  // namespace shelvix
