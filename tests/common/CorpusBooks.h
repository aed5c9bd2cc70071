#pragma once
// Books of the shared corpus that run tests use, by what they show, and the options
// that keep a run from parsing books at all.

#include <QString>

namespace shelvix::test::corpus {

// Declares "utf-8", valid, language ru, title "FBV Validate Smoke Test".
inline const QString kValid = QStringLiteral("fbe-next_fb2-validate-valid-smoke.fb2");
// Declares "utf-8", valid, title "Cover Smoke Test".
inline const QString kValid2 = QStringLiteral("fbe-next_fb2-cover-smoke.fb2");
// Declares "UTF-8" in capitals, valid.
inline const QString kUpperUtf8 = QStringLiteral("fb2rs_minimal.fb2");
// Declares "utf-8", well-formed but invalid (a broken base64 picture), title "Broken Cover Smoke Test".
inline const QString kInvalid = QStringLiteral("fbe-next_fb2-cover-broken.fb2");
// Not well-formed.
inline const QString kBroken = QStringLiteral("fb2c_broken_xml.fb2");
// Declares "windows-1251", valid.
inline const QString kCp1251 = QStringLiteral("fbe-next_regex-regression.fb2");
// The book packed as "Белая гвардия.fb2" in the corpus archives.
inline const QString kWhiteGuard = QStringLiteral("fbreaderj_whiteguard.fb2");

inline QString Book(const QString& name) { return QStringLiteral("book:") + name; }

// Every option that makes the pipeline parse a book switched off: books are moved or
// copied as they are, under their own names.
inline const QString kUnparsed = QStringLiteral(
    "DoRename=0\nDoValidation=0\nDoLat2Cyr=0\nDoCheckName=0\nDoCheckGenres=0\nDoCheckSeries=0\nDoWorkDot=0\n"
    "Encode2UTF=0\nDoSuspiciousCover=0\nDoShowCoverInfo=0\nDoYo2Ye=0\nDoRemoveQuotation=0\nDoCheckTrim=0\n");

}  // namespace shelvix::test::corpus
