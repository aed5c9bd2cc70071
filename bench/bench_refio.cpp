// Reference data export and import at scale: a generated file of N authors (with target
// names, so every author gets sound codes) and M series (a quarter of them with one to
// three author links, some to authors of another language) is imported into a fresh
// database, exported, imported into a second fresh database and exported again. The two
// exports must be equal byte for byte, and both databases must hold the same numbers of
// records, links and sound codes.
//
//   bench_refio [--authors N] [--series M] [--program DIR] [--keep DIR]
//
// Prints the time of each step, the file sizes, the counts and the peak memory. With
// --keep the work folder (databases and files) is left in DIR.

#include "base/EventPacer.h"
#include "base/RunLog.h"
#include "base/UserInterface.h"
#include "db/FbQuery.h"
#include "refdb/DataModule.h"
#include "refdb/RefTables.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QXmlStreamWriter>
#include <memory>

#include <sys/resource.h>

using namespace shelvix;

namespace {

// Shows nothing, answers no, and lets events through as the command-line program does.
class TBenchInterface : public TUserInterface {
 public:
  QStringList messages;
  void ShowMessage(TMessageKind, const QString& text) override { messages << text; }
  bool AskYesNo(const QString&) override { return false; }
  void ShowSettingsError(TMainTab, const QString&, const QString&) override {}
  // As the program's front ends do.
  void ProcessMessages() override { events.Pump(); }
  TEventPacer events;
  void SetStatusText(const QString&) override {}
  void RepaintProgress() override {}
  void SetBusy(bool) override {}
};

struct TOptions {
  int authors = 500000;
  int series = 100000;
  QString program = QStringLiteral(SHELVIX_PROGRAM_DIR) + QLatin1Char('/');
  QString keep;
};

TOptions ParseOptions(const QStringList& args) {
  TOptions o;
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--authors")) o.authors = std::max(1, args[i + 1].toInt());
    if (args[i] == QLatin1String("--series")) o.series = std::max(1, args[i + 1].toInt());
    if (args[i] == QLatin1String("--program")) o.program = QDir(args[i + 1]).absolutePath() + QLatin1Char('/');
    if (args[i] == QLatin1String("--keep")) o.keep = QDir(args[i + 1]).absolutePath() + QLatin1Char('/');
  }
  return o;
}

QTextStream& Out() {
  static QTextStream out(stdout);
  return out;
}

const QStringList kLangs{QStringLiteral("ru"), QStringLiteral("en"), QStringLiteral("0")};

QString LastName(int i) { return QStringLiteral("Фамилия%1").arg(i); }
QString FirstName(int i) { return QStringLiteral("Имя%1").arg(i % 997); }
QString AuthorIndex(int i) { return (LastName(i) + QLatin1Char(';') + FirstName(i) + QLatin1Char(';')).toUpper(); }
QString AuthorLang(int i) { return kLangs[i % kLangs.size()]; }

void Field(QXmlStreamWriter& w, const QString& name, const QString& value) { w.writeTextElement(name, value); }

// The generated file, written in no particular order: the import must not care.
void WriteGenerated(const QString& file, const TOptions& o) {
  QFile f(file);
  f.open(QIODevice::WriteOnly);
  QXmlStreamWriter w(&f);
  w.setAutoFormatting(true);
  w.writeStartDocument();
  w.writeStartElement(QStringLiteral("shelvix"));
  w.writeStartElement(QStringLiteral("authors"));
  for (int i = o.authors - 1; i >= 0; --i) {
    w.writeStartElement(QStringLiteral("data"));
    Field(w, QStringLiteral("NAMEINDEX"), AuthorIndex(i));
    Field(w, QStringLiteral("LANG"), AuthorLang(i));
    Field(w, QStringLiteral("CHANGE"), i % 2 ? QStringLiteral("True") : QStringLiteral("False"));
    Field(w, QStringLiteral("TARGFNAME"), FirstName(i));
    Field(w, QStringLiteral("TARGLNAME"), LastName(i));
    if (i % 10 == 0) Field(w, QStringLiteral("TARGEMAIL"), QStringLiteral("a%1@example.org").arg(i));
    w.writeEndElement();
  }
  w.writeEndElement();
  w.writeStartElement(QStringLiteral("series"));
  for (int i = 0; i < o.series; ++i) {
    const bool perAuthor = i % 4 == 0;
    const QString lang = i % 2 ? QStringLiteral("ru") : QStringLiteral("0");
    w.writeStartElement(QStringLiteral("data"));
    Field(w, QStringLiteral("NAMEINDEX"), QStringLiteral("Серия %1").arg(i));
    Field(w, QStringLiteral("LANG"), lang);
    Field(w, QStringLiteral("FORALL"), perAuthor ? QStringLiteral("False") : QStringLiteral("True"));
    Field(w, QStringLiteral("CHANGE"), QStringLiteral("False"));
    Field(w, QStringLiteral("NAMEDATA"), QStringLiteral("С%1").arg(i));
    Field(w, QStringLiteral("NOPTIONS"), QString::number(i % 8));
    for (int k = 0; perAuthor && k < 1 + i % 3; ++k) {
      const int a = (i * 7 + k * 131) % o.authors;
      w.writeStartElement(kAuthorRec);
      Field(w, kAuthorName, AuthorIndex(a));
      Field(w, kAuthorLang, AuthorLang(a));
      Field(w, QStringLiteral("TARGNAME"), QStringLiteral("Серия %1 (%2)").arg(i).arg(k));
      Field(w, QStringLiteral("NOPTIONS"), QString::number(k));
      w.writeEndElement();
    }
    w.writeEndElement();
  }
  w.writeEndElement();
  w.writeEndElement();
  w.writeEndDocument();
}

// A program folder with its own database.
struct TDatabase {
  QString dir;
  TBenchInterface ui;
  TRunLog log;
  std::unique_ptr<TDataModule1> dm;

  TDatabase(const QString& root, const QString& name, const QString& program) : dir(root + name + QLatin1Char('/')) {
    QDir().mkpath(dir + QStringLiteral("SQL"));
    QFile::copy(program + QStringLiteral("SQL/create_data.sql"), dir + QStringLiteral("SQL/create_data.sql"));
    dm = std::make_unique<TDataModule1>(dir, ui, log);
  }

  qint64 Count(const QString& table) { return dm->GetTableCount(table); }
  QString Counts() {
    QStringList parts;
    for (const char* t : {"AUTHORS", "SOUNDEX", "SERIES", "SERIES_AUTHOR"})
      parts << QStringLiteral("%1 %2").arg(QLatin1String(t)).arg(Count(QString::fromLatin1(t)));
    return parts.join(QStringLiteral(", "));
  }
};

double Seconds(QElapsedTimer& t) { return t.nsecsElapsed() / 1e9; }

// Peak resident memory of the process so far, in MB.
long PeakMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// Resident memory of the process now, in MB.
long ResidentMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
  return -1;
}

template <class F>
double Timed(const char* what, F&& step) {
  QElapsedTimer t;
  t.start();
  const bool ok = step();
  const double s = Seconds(t);
  Out() << QStringLiteral("%1 %2 s, resident %3 MB, peak %4 MB%5")
               .arg(QLatin1String(what), -32)
               .arg(s, 6, 'f', 1)
               .arg(ResidentMb())
               .arg(PeakMb())
               .arg(ok ? "" : "  FAILED")
        << Qt::endl;
  return ok ? s : -1;
}

qint64 FileSize(const QString& file) { return QFileInfo(file).size(); }

// Byte for byte, a megabyte at a time.
bool SameFiles(const QString& a, const QString& b) {
  QFile fa(a);
  QFile fb(b);
  if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size()) return false;
  constexpr qint64 kChunk = 1 << 20;
  while (!fa.atEnd())
    if (fa.read(kChunk) != fb.read(kChunk)) return false;
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const TOptions o = ParseOptions(app.arguments());
  QTemporaryDir temp;
  const QString root = o.keep.isEmpty() ? temp.path() + QLatin1Char('/') : o.keep;
  QDir().mkpath(root);
  Out() << "authors " << o.authors << ", series " << o.series << ", work folder " << root << Qt::endl;

  const QString generated = root + QStringLiteral("generated.xml");
  const QString first = root + QStringLiteral("first.xml");
  const QString second = root + QStringLiteral("second.xml");
  Timed("generate file", [&] {
    WriteGenerated(generated, o);
    return true;
  });

  TDatabase a(root, QStringLiteral("a"), o.program);
  TDatabase b(root, QStringLiteral("b"), o.program);
  if (!a.dm->Connect() || !b.dm->Connect()) {
    Out() << "cannot create the databases" << Qt::endl;
    return 1;
  }
  Timed("import generated into a", [&] { return a.dm->ImportData(generated, kAllRefTables, 0); });
  Timed("export a", [&] { return a.dm->ExportData(first, kAllRefTables); });
  Timed("import export of a into b", [&] { return b.dm->ImportData(first, kAllRefTables, 0); });
  Timed("export b", [&] { return b.dm->ExportData(second, kAllRefTables); });
  Timed("import export of a into b again", [&] { return b.dm->ImportData(first, kAllRefTables, 0); });

  Out() << "file sizes: generated " << FileSize(generated) << ", first " << FileSize(first) << ", second "
        << FileSize(second) << Qt::endl;
  const QString countsA = a.Counts();
  const QString countsB = b.Counts();
  Out() << "a: " << countsA << Qt::endl << "b: " << countsB << Qt::endl;
  const bool same = SameFiles(first, second) && countsA == countsB;
  Out() << (same ? "round trip exact: the two exports are equal" : "ROUND TRIP DIFFERS") << Qt::endl;
  for (const QString& m : a.ui.messages + b.ui.messages) Out() << "message: " << m << Qt::endl;

  Out() << "peak memory " << PeakMb() << " MB" << Qt::endl;
  a.dm->Disconnect();
  b.dm->Disconnect();
  return same ? 0 : 1;
}
