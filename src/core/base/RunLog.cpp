/*
 * Keeps the run's log lines in memory, hands each new line to the observer and the capture, and
 * appends the lines not yet saved to the log file. CurLogPos_ counts the lines the file already
 * holds, and ReleaseSaved trims memory up to that mark.
 */
#include "base/RunLog.h"

#include "text/Util.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <algorithm>
#include <cerrno>

namespace shelvix {

QString TRunLog::PrefixFor(int stype) {
  switch (stype) {
    case 1:
    case 3:
    case 4: return QStringLiteral("! ");
    case 2: return QStringLiteral("!! ");
    default: return QString();
  }
}

QString TRunLog::NowText() { return TimeText(QDateTime::currentDateTime(), QLocale::system()); }

QString TRunLog::TimeText(const QDateTime& when, const QLocale& locale) {
  const bool noLanguage = locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage;
  // Only the date follows the locale; the time is always written as HH:mm:ss.
  const QLocale dates = noLanguage ? QLocale(QLocale::Russian, QLocale::Russia) : locale;
  return dates.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         when.time().toString(QStringLiteral("HH:mm:ss"));
}

void TRunLog::WriteLogStr(const QString& text, int stype) {
  const QString prefix = PrefixFor(stype);
  QString all = text;
  // CR LF and then any lone CR become LF, so "a\r\nb" at level 2 gives the lines "!! a" and "b".
  // An empty text still adds one line, the prefix alone.
  all.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const QStringList parts = all.split(QLatin1Char('\n'));
  for (qsizetype i = 0; i < parts.size(); ++i) {
    // The prefix marks the start of the text; continuation lines carry the rest as it is.
    const QString line = (i == 0 ? prefix : QString()) + parts[i];
    lines_.append(line);
    if (capture_) capture_->append(line);
    if (observer_) observer_(line);
  }
}

void TRunLog::SetLogFile(const QString& dir, const QString& fileName) {
  // The folder is joined to the name with no separator, so dir must end with "/".
  pthLogFile_ = dir;
  LogFileName_ = fileName;
}

bool TRunLog::SaveLog(QString* error) {
  QFile file(LogFilePath());
  errno = 0;  // the system's reason of a failure below, said in Russian
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
    if (error)
      *error = QStringLiteral("Не могу открыть файл журнала ") + LogFilePath() + QStringLiteral(": ") +
               FileErrorText(file);
    return false;
  }
  QByteArray bytes;
  for (qsizetype i = CurLogPos_; i < lines_.size(); ++i) {
    const QString line = lines_[i] + QStringLiteral("\r\n");
    // Each UTF-16 unit is written low byte first, so "A" (0x0041) becomes 41 00. No byte-order
    // mark is written, even into a new file.
    const char16_t* units = reinterpret_cast<const char16_t*>(line.utf16());
    for (qsizetype j = 0; j < line.size(); ++j) {
      bytes.append(static_cast<char>(units[j] & 0xFF));
      bytes.append(static_cast<char>(units[j] >> 8));
    }
  }
  const qint64 before = file.size();
  errno = 0;
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    const QString why = FileErrorText(file);
    file.resize(before);  // do not leave half a save behind: the next save repeats it
    if (error) *error = QStringLiteral("Не могу записать файл журнала ") + LogFilePath() + QStringLiteral(": ") + why;
    return false;
  }
  file.close();
  CurLogPos_ = static_cast<int>(lines_.size());
  return true;
}

void TRunLog::ReleaseSaved() {
  // At most size − 1 lines go, so one line stays for LastLine. With 10 lines all saved, 9 are
  // dropped and CurLogPos_ becomes 1. An empty log gives −1, and nothing happens.
  const qsizetype drop = std::min<qsizetype>(CurLogPos_, lines_.size() - 1);
  if (drop <= 0) return;
  lines_.remove(0, drop);
  CurLogPos_ -= static_cast<int>(drop);
}

}  // namespace shelvix
