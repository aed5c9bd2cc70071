/*
 * Wraps PCRE2 with 8-bit code units. The constructor turns the pattern into UTF-8 and compiles it
 * in UTF mode with Unicode properties, keeping the compiled code in FCode. On failure it keeps the
 * engine's message and converts the error's byte offset into UTF-16 units. Matches, MatchesUtf8
 * and Match each check IsValid and then go through Run. Run matches from the start of the UTF-8
 * subject and, only when asked, copies the groups out and turns the byte position back into UTF-16
 * units.
 */
#include "text/Regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace shelvix {

namespace {

struct TMatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// Fills a fixed buffer with the engine's message; a negative length (unknown code, or a message
// too long) falls back to "error N".
QString PcreErrorText(int code) {
  PCRE2_UCHAR buffer[256];
  const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (length < 0) return QStringLiteral("error %1").arg(code);
  return QString::fromUtf8(reinterpret_cast<const char*>(buffer), length);
}

// UTF-16 length of the first byteCount bytes of a UTF-8 text.
qsizetype Utf16Length(const QByteArray& utf8, qsizetype byteCount) {
  // Decodes the prefix and counts QString units: for "aé" (3 bytes) and byteCount 3 the answer is
  // 2, and a 4-byte UTF-8 character counts as 2 units.
  return QString::fromUtf8(utf8.constData(), byteCount).size();
}

}  // namespace

// Defined here because the header only forward-declares the code type, so it cannot call
// pcre2_code_free itself.
void TRegex::TCodeDeleter::operator()(pcre2_real_code_8* code) const { pcre2_code_free(code); }

TRegex::TRegex() = default;
TRegex::~TRegex() = default;
// Moving hands FCode over and leaves the source with a null FCode, so the source then answers
// IsValid() false.
TRegex::TRegex(TRegex&& other) noexcept = default;
TRegex& TRegex::operator=(TRegex&& other) noexcept = default;

TRegex::TRegex(const QString& pattern, unsigned options) : FPattern(pattern) {
  const QByteArray utf8 = pattern.toUtf8();
  // PCRE2_UTF reads the pattern and subjects as UTF-8; PCRE2_UCP makes \w, \d, \s and caseless
  // matching use Unicode properties.
  uint32_t flags = PCRE2_UTF | PCRE2_UCP;
  if (options & roCaseless) flags |= PCRE2_CASELESS;
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  // The length is passed, so the pattern needs no terminating zero; a null context means default
  // compile settings.
  FCode.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.constData()), utf8.size(), flags, &errorCode,
                            &errorOffset, nullptr));
  // On success FErrorMessage stays empty and FErrorOffset stays -1.
  if (FCode) return;
  FErrorMessage = PcreErrorText(errorCode);
  // errorOffset counts bytes; it is clamped to the pattern's size before conversion, so an offset
  // of 3 bytes after "é(" becomes 2.
  FErrorOffset = Utf16Length(utf8, qMin<qsizetype>(static_cast<qsizetype>(errorOffset), utf8.size()));
}

bool TRegex::Matches(const QString& subject) const { return IsValid() && Run(subject.toUtf8(), nullptr); }

bool TRegex::MatchesUtf8(const QByteArray& utf8Subject) const { return IsValid() && Run(utf8Subject, nullptr); }

std::optional<TRegexMatch> TRegex::Match(const QString& subject) const {
  TRegexMatch match;
  if (!IsValid() || !Run(subject.toUtf8(), &match)) return std::nullopt;
  return match;
}

bool TRegex::Run(const QByteArray& utf8Subject, TRegexMatch* match) const {
  // Match data is sized from the pattern, so it has a pair for every group, and it is made per
  // call, so Run changes nothing in the object.
  const std::unique_ptr<pcre2_match_data, TMatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(FCode.get(), nullptr));
  if (!data) return false;
  // Starts at offset 0 with no options; no match context, so the engine's default limits apply.
  const int rc = pcre2_match(FCode.get(), reinterpret_cast<PCRE2_SPTR>(utf8Subject.constData()), utf8Subject.size(), 0,
                             0, data.get(), nullptr);
  if (rc < 0) return false;  // no match, invalid UTF-8, or a limit was reached
  if (!match) return true;

  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  uint32_t groupCount = 0;
  // The loop runs over every group of the pattern rather than to rc, because rc is one more than
  // the highest group set: for "(a)|(b)" on "a", rc is 2 and Groups becomes "a", "a", null.
  pcre2_pattern_info(FCode.get(), PCRE2_INFO_CAPTURECOUNT, &groupCount);
  for (uint32_t i = 0; i <= groupCount; ++i) {
    const PCRE2_SIZE start = ovector[2 * i];
    const PCRE2_SIZE end = ovector[2 * i + 1];
    if (i >= static_cast<uint32_t>(rc) || start == PCRE2_UNSET) {
      match->Groups.append(QString());
      continue;
    }
    // \K can put the start behind the end; such a group is empty.
    if (end <= start) {
      match->Groups.append(QStringLiteral(""));  // empty, but not null: the group took part
      continue;
    }
    match->Groups.append(QString::fromUtf8(utf8Subject.constData() + start, static_cast<qsizetype>(end - start)));
  }
  const PCRE2_SIZE start = ovector[0];
  // The ovector holds byte offsets, so Start is converted; Length comes from group 0's QString and
  // is already in UTF-16 units.
  match->Start = Utf16Length(utf8Subject, static_cast<qsizetype>(start));
  match->Length = match->Groups.value(0).size();
  return true;
}

}  // namespace shelvix
