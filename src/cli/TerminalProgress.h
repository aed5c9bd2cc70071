#pragma once
// The run's progress on a terminal: one line on standard error, "N из M книг, X %,
// осталось ~T", rewritten in place. Nothing of it when standard error is not a terminal
// (a pipe or a file gets the log lines alone). Log lines printed to the same terminal
// first clear the line, which is drawn again after them.

#include <QElapsedTimer>
#include <QString>
#include <cstdio>

namespace shelvix::cli {

class TTerminalProgress {
 public:
  TTerminalProgress();

  // The line for done of total files after elapsed milliseconds (total 0: not counted).
  static QString Text(int done, int total, qint64 elapsedMs);

  // Draws the line (at most ten times a second, always for the last file).
  void Show(int done, int total);
  // Prints a log line to stream without mixing it into the progress line.
  void PrintLine(std::FILE* stream, const QString& line);
  // Ends the progress line, leaving its last state on the terminal.
  void Finish();

 private:
  void Draw();
  void Clear();

  bool enabled_ = false;
  bool shown_ = false;
  QString text_;
  QElapsedTimer started_;
  QElapsedTimer lastUpdated_;  // the text, at most ten times a second
};

}  // namespace shelvix::cli
