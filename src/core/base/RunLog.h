#pragma once
// The run log: lines kept in memory (the memo) and appended to the log file as
// UTF-16LE text without byte-order mark, each line ended by CR LF.

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

class QDateTime;
class QLocale;

namespace shelvix {

class TRunLog {
 public:
  using LineObserver = std::function<void(const QString& line)>;

  // Adds prefix of the level + text; a text with line breaks becomes several lines.
  // Levels: 1, 3, 4 "! "; 2 "!! "; any other value no prefix.
  void WriteLogStr(const QString& text, int stype = 0);
  // Appends the lines from CurLogPos on to the log file; CurLogPos advances only when
  // the whole write succeeded. Returns false with a message on failure.
  bool SaveLog(QString* error = nullptr);

  void SetLogFile(const QString& dir, const QString& fileName);
  QString LogDir() const { return pthLogFile_; }
  QString LogFileName() const { return LogFileName_; }
  QString LogFilePath() const { return pthLogFile_ + LogFileName_; }

  // The lines in memory: all of them, or after ReleaseSaved the ones not yet saved and
  // the last saved one.
  const QStringList& Lines() const { return lines_; }
  // Lines already in the log file leave memory (the last one stays for LastLine), so
  // that a long run that saves as it goes does not keep its whole log.
  void ReleaseSaved();
  QString LastLine() const { return lines_.isEmpty() ? QString() : lines_.last(); }
  int CurLogPos() const { return CurLogPos_; }

  // Called for every line as it is added (the memo, standard output).
  void SetObserver(LineObserver observer) { observer_ = std::move(observer); }
  // While set, every line added is appended to *capture as well (one book's lines for
  // the run's report); returns the capture it replaces.
  QStringList* SetCapture(QStringList* capture) { return std::exchange(capture_, capture); }

  static QString PrefixFor(int stype);
  // Date and time in the system's short date and long time format.
  static QString NowText();
  // The same for a given moment and locale. A locale without a language (C or POSIX, as
  // services and build machines run with no locale set) writes the date as a run with a
  // Russian locale does, not in English.
  static QString TimeText(const QDateTime& when, const QLocale& locale);

 private:
  QStringList lines_;
  int CurLogPos_ = 0;
  QString pthLogFile_;
  QString LogFileName_ = QStringLiteral("LogShelvix_last.txt");
  LineObserver observer_;
  QStringList* capture_ = nullptr;
};

}  // namespace shelvix
