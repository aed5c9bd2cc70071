/*
 * Judges an author's name by the number of words in each field and by Russian endings, and
 * proposes a rearranged copy. StrangeName first spreads a name typed into one field over three
 * through SplitInto, or flags too few words, commas, dots or caseless parts; then it moves
 * surname-like and patronymic-like words into their fields. Only when nothing is strange yet does
 * the first-names callback decide a swap of last and first name. Endings are compared in upper
 * case.
 */
#include "checks/NamePlausibility.h"

#include "refdb/DataModule.h"
#include "text/TextWords.h"

#include <utility>

namespace shelvix {

namespace {

QString Ending(const QString& text, int n) { return text.right(n).toUpper(); }

// The last word becomes the last name, the first of the rest the first name, whatever is
// left the middle name.
void SplitInto(const QString& text, TAuthorName& anew) {
  // "Иван Петрович Сидоров" gives Сидоров, Иван and Петрович; one word fills only LName; words
  // beyond three stay in MName.
  QString rest = text;
  anew.LName = LastWord(rest);
  DeleteLastWord(rest);
  anew.FName.clear();
  anew.MName.clear();
  if (rest.isEmpty()) return;
  anew.FName = FirstWord(rest);
  DeleteFirstWord(rest);
  anew.MName = rest;
}

// A dot where a name part has none: anywhere but at the end of a single initial.
bool MisplacedDot(const QString& part) {
  if (!part.contains(QLatin1Char('.'))) return false;
  // "А.Б." is misplaced whatever IsInitial says, since its text before the last character still
  // holds a dot.
  return !IsInitial(part) || part.left(part.size() - 1).contains(QLatin1Char('.'));
}

}  // namespace

int NameWordCount(const QString& text) {
  int count = 0;
  QString rest = text;
  // The guard bounds the loop to length + 1 rounds, even if a round removes nothing.
  for (qsizetype guard = rest.size() + 1; !rest.isEmpty() && guard > 0; --guard) {
    if (!FirstWord(rest).isEmpty()) ++count;
    DeleteFirstWord(rest);
  }
  return count;
}

bool IsSurnameLike(const QString& text) {
  static const QStringList four = {QStringLiteral("ЕНКО"), QStringLiteral("СКИХ"), QStringLiteral("СКИЙ"),
                                   QStringLiteral("СКАЯ"), QStringLiteral("ЦКИЙ"), QStringLiteral("ЦКАЯ")};
  if (four.contains(Ending(text, 4))) return true;
  const QString three = Ending(text, 3);
  if ((three == QStringLiteral("ОВА") || three == QStringLiteral("ЕВА")) && text.size() > 4) return true;
  const QString two = Ending(text, 2);
  // "Иванов" passes, while "Лев" fails for being only three letters long.
  return (two == QStringLiteral("ОВ") || two == QStringLiteral("ЕВ")) && text.size() > 3 &&
         text.toUpper() != QStringLiteral("ЯКОВ");
}

bool IsPatronymicLike(const QString& text) {
  static const QStringList four = {QStringLiteral("ОВИЧ"), QStringLiteral("ОВНА"), QStringLiteral("ЕВИЧ"),
                                   QStringLiteral("ЕВНА")};
  return four.contains(Ending(text, 4)) || text.toUpper() == QStringLiteral("ИЛЬИЧ");
}

// Text without letters, such as "123", counts as caseless.
bool IsCaseless(const QString& text) { return !text.isEmpty() && text.toUpper() == text.toLower(); }

bool StrangeName(const TAuthorName& an, TAuthorName& anew, const TKnownFirstName& knownFirstName) {
  anew = an;
  const int a = NameWordCount(an.LName), c = NameWordCount(an.FName), d = NameWordCount(an.MName);
  bool strange = false;
  if (a == 0 && c == 0 && d > 0) {
    SplitInto(an.MName, anew);
    strange = true;
  } else if (a > 1 && c == 0 && d == 0) {
    SplitInto(an.LName, anew);
    strange = true;
  } else if (a == 0 && c > 1 && d == 0) {
    SplitInto(an.FName, anew);
    strange = true;
  } else if (a + c < 2) {
    // Fewer than two words in last and first name together, such as a surname alone.
    strange = true;
  } else {
    // Any dot in the last name is strange; first and middle names may end in the dot of an
    // initial.
    strange = IsCaseless(an.LName) || IsCaseless(an.MName) || IsCaseless(an.FName) ||
              (an.LName + an.MName + an.FName).contains(QLatin1Char(',')) || an.LName.contains(QLatin1Char('.')) ||
              MisplacedDot(an.MName) || MisplacedDot(an.FName);
  }

  if (!anew.LName.isEmpty() && !IsSurnameLike(anew.LName)) {
    if (IsSurnameLike(anew.MName)) {
      std::swap(anew.LName, anew.MName);
      strange = true;
    } else if (IsSurnameLike(anew.FName)) {
      std::swap(anew.LName, anew.FName);
      strange = true;
    }
  }
  if (!anew.MName.isEmpty() && !IsPatronymicLike(anew.MName)) {
    if (IsPatronymicLike(anew.FName)) {
      std::swap(anew.MName, anew.FName);
      strange = true;
    } else if (IsPatronymicLike(anew.LName) && !IsInitial(anew.MName)) {
      std::swap(anew.MName, anew.LName);
      strange = true;
    }
  }
  if (strange) return true;

  // "Иван" as last name with "Сидоров" as first name swaps the two; an empty callback skips this
  // test.
  if (knownFirstName && knownFirstName(TDataModule1::FNamePrepare(anew.LName)) &&
      !knownFirstName(TDataModule1::FNamePrepare(anew.FName)) && !IsInitial(anew.FName)) {
    std::swap(anew.FName, anew.LName);
    return true;
  }
  return false;
}

}  // namespace shelvix
