// A run in the window's thread lets the window's events through often enough: between two
// looks at the events the run's thread works at most 100 ms of processor time (measured
// as processor time of that thread, so that other work on the machine does not count),
// with worker threads loading books and outputs synced in groups. Stop ends the run
// after the book in progress, and every book is then either still an input or an output.

#include "InputTree.h"
#include "RunFixture.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "base/EventPacer.h"
#include "base/RunState.h"

#include <time.h>
#include <QDir>
#include <QtTest>

using namespace shelvix;
using namespace shelvix::test;

namespace {

const QString kHeavyRun =
    "DoDelInpFiles=1\nDoValidation=1\nDoRename=1\nDoRenameExtendedMode=0\nDoFormatXML=1\n"
    "Encode2UTF=1\nRenameMask=#AF\\#A2\\#BN";

qint64 ThreadCpuMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

class TestRunResponsive : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { program_ = std::make_unique<TSharedProgramFolder>(); }

  void eventsGetThroughDuringARun() {
    SHELVIX_NEEDS_CORPUS();
    TRunFixture f(program_->Path());
    QVERIFY(CopyTree(CorpusBooksDir(), f.Root() + "in/books"));
    qint64 last = -1, longest = 0;
    int looks = 0;
    f.UI().onProcessMessages = [&](int) {
      const qint64 now = ThreadCpuMs();
      if (last >= 0) longest = std::max(longest, now - last);
      last = now;
      ++looks;
    };
    QVERIFY(f.Run(kHeavyRun));
    QVERIFY2(RunState.ProcessedCount > 50, qPrintable(QString::number(RunState.ProcessedCount)));
    QVERIFY2(looks > RunState.ProcessedCount, qPrintable(QString::number(looks)));
    qInfo("%d looks at the events, at most %lld ms of processor time apart", looks, longest);
    QVERIFY2(longest <= 100, qPrintable(QStringLiteral("%1 ms without a look at the events").arg(longest)));
  }

  // The front ends let the events through at most every 10 ms, however often the work
  // asks: a posted event waits for the next pass that is due, and no longer.
  void eventsPassAtMostEveryTenMilliseconds() {
    TEventPacer pacer;
    int delivered = 0;
    const auto post = [&] { QMetaObject::invokeMethod(this, [&] { ++delivered; }, Qt::QueuedConnection); };
    post();
    pacer.Pump();
    QCOMPARE(delivered, 1);
    post();
    QElapsedTimer clock;
    clock.start();
    int pumps = 0;
    while (delivered == 1 && clock.elapsed() < 1000) {
      pacer.Pump();
      ++pumps;
    }
    QCOMPARE(delivered, 2);
    QVERIFY2(clock.elapsed() >= TEventPacer::kIntervalMs - 1 && pumps > 1,
             qPrintable(QStringLiteral("%1 ms, %2 pumps").arg(clock.elapsed()).arg(pumps)));
  }

  void stopEndsAfterTheBookInProgress() {
    SHELVIX_NEEDS_CORPUS();
    TRunFixture f(program_->Path());
    QVERIFY(CopyTree(CorpusBooksDir(), f.Root() + "in/books"));
    QMap<QString, QString> texts;  // input → its body text
    for (const QString& book : FilesBelow(f.Root() + "in/books"))
      texts.insert(book, BookBodyText(f.Root() + "in/books/" + book));
    f.UI().onProcessMessages = [&](int call) {
      if (call == 40) f.Core().RequestStop();
    };
    QVERIFY(f.Run(kHeavyRun + "\nDoProgress=0"));  // no counting pass: the calls are the walk's
    QVERIFY(RunState.StopRequested);
    const QStringList left = FilesBelow(f.Root() + "in/books");
    QVERIFY2(!left.isEmpty() && left.size() < texts.size(), qPrintable(QString::number(left.size())));
    // Every book that left the input is in an output folder, also when the run stopped.
    QSet<QString> written;
    for (const QString& folder : QStringList{"out", "invalid", "warn", "trash"})
      for (const QString& file : FilesBelow(f.Root() + folder)) written << BookBodyText(f.Root() + folder + "/" + file);
    for (auto it = texts.begin(); it != texts.end(); ++it)
      if (!left.contains(it.key()) && !it.key().endsWith(".zip"))
        QVERIFY2(written.contains(it.value()), qPrintable(it.key() + " left the input but is in no output"));
    QVERIFY(!QFile::exists(QDir::cleanPath(program_->Path()) + "/shelvix.journal"));
  }

 private:
  std::unique_ptr<TSharedProgramFolder> program_;
};

QTEST_GUILESS_MAIN(TestRunResponsive)
#include "tst_runresponsive.moc"
