// Reference database at scale: a database with generated author rules (with their sound
// codes) and series rules, then connecting with the datasets opened, LocateAuthor and
// LocateSeries for stored and absent keys, and LoadSimilarList for names in the forms a
// book gives them.
//
//   bench_refdb [--authors N] [--series N] [--samples N] [--rounds N] [--db DIR] [--program DIR]
//
// Without --db the database is built in a temporary folder and removed at the end; with
// --db it is built there once and reused by later runs with the same counts.

#include "SilentInterface.h"
#include "base/RunLog.h"
#include "base/Settings.h"
#include "base/UserInterface.h"
#include "db/FbQuery.h"
#include "refdb/DataModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>

#include <sys/resource.h>

using namespace shelvix;

namespace {

struct TOptions {
  int authors = 500000;
  int series = 100000;
  int samples = 2000;
  int rounds = 5;
  QString db;
  QString program = QStringLiteral(SHELVIX_PROGRAM_DIR) + QLatin1Char('/');
};

// Arguments are read in pairs, and an unknown flag skips its value. Every count is raised to a
// floor: 1 for authors, series and rounds, and 10 for samples.
TOptions ParseOptions(const QStringList& args) {
  TOptions o;
  for (int i = 1; i + 1 < args.size(); i += 2) {
    const QString& v = args[i + 1];
    if (args[i] == QLatin1String("--authors")) o.authors = std::max(1, v.toInt());
    if (args[i] == QLatin1String("--series")) o.series = std::max(1, v.toInt());
    if (args[i] == QLatin1String("--samples")) o.samples = std::max(10, v.toInt());
    if (args[i] == QLatin1String("--rounds")) o.rounds = std::max(1, v.toInt());
    if (args[i] == QLatin1String("--db")) o.db = QDir(v).absolutePath() + QLatin1Char('/');
    if (args[i] == QLatin1String("--program")) o.program = QDir(v).absolutePath() + QLatin1Char('/');
  }
  return o;
}

// Flushed after each line, so progress during a long build shows at once even when stdout goes to
// a pipe or file.
void Print(const QString& line) {
  std::printf("%s\n", qPrintable(line));
  std::fflush(stdout);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// On Linux, ru_maxrss is in kilobytes.
long PeakMemoryMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// ---- generated names ----

struct TPerson {
  QString Last, First, Middle, Nick, Email, Lang;
  // This is the key used both for the duplicate check and for LocateAuthor. Last "Иванов", first
  // "Пётр" and no middle name give "ИВАНОВ;ПЁТР;".
  QString NameIndex() const { return (Last + QLatin1Char(';') + First + QLatin1Char(';') + Middle).toUpper(); }
};

// Names made of syllables with consonant clusters, so that a last name has four to six
// coded consonants as real ones do (Кузнецов, Стругацкий); short stems repeat, giving
// common names many namesakes. First and middle names come from short lists, as in a
// real collection; one author in ten is written with an initial.
class TNameMaker {
 public:
  explicit TNameMaker(unsigned seed) : rnd_(seed) {}

  TPerson Person() {
    TPerson p;
    // Only Cyrillic names can get a middle name, so Latin ones always leave it empty.
    const bool latin = Pick(10) == 0;
    p.Last = latin ? LatinLast() : CyrillicLast();
    p.First = latin ? From(kLatinFirst) : From(kFirst);
    // Two Cyrillic names in three get a patronymic. Its ending is chosen by a coin toss, not by
    // the first name.
    if (!latin && Pick(3) != 0) p.Middle = From(kFirst) + (Pick(2) ? QStringLiteral("ович") : QStringLiteral("овна"));
    if (Pick(10) == 0) p.First = p.First.left(1) + QLatin1Char('.');
    if (Pick(20) == 0) p.Nick = Word(2) + Word(1);
    if (Pick(20) == 0) p.Email = Word(2).toLower() + QStringLiteral("%1@example.org").arg(Pick(1000));
    const int lang = Pick(10);
    // Of every ten draws, seven get language "0", two get "ru" and one gets "en". Nothing here
    // makes "de".
    p.Lang = lang < 7 ? QStringLiteral("0") : (lang < 9 ? QStringLiteral("ru") : QStringLiteral("en"));
    return p;
  }

  QString SeriesName() {
    // One capitalised word of two or three syllables, followed by up to two more words of one to
    // three syllables each.
    QString name = Capital(Word(2 + Pick(2)));
    for (int words = Pick(3); words > 0; --words) name += QLatin1Char(' ') + Word(1 + Pick(3));
    return name;
  }

  // Uniform over 0 to n - 1, so n must be at least 1.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rnd_); }

 private:
  QString From(const QStringList& list) { return list[Pick(static_cast<int>(list.size()))]; }
  QChar Letter(const QString& letters) { return letters[Pick(static_cast<int>(letters.size()))]; }
  QString Syllable(const QString& consonants, const QString& vowels) {
    return QString(Letter(consonants)) + Letter(vowels);
  }
  QString Word(int syllables) {
    QString w;
    for (int i = 0; i < syllables; ++i) w += Syllable(QStringLiteral("бвгдзклмнпрстфхцчшщ"), QStringLiteral("аеиоуыя"));
    return w;
  }
  static QString Capital(const QString& w) { return w.left(1).toUpper() + w.mid(1); }
  // One to three syllables. Each starts with a cluster from kOnsets one time in four and with a
  // single consonant otherwise, and two in five end with an extra consonant.
  QString Stem() {
    QString stem;
    for (int i = 1 + Pick(3); i > 0; --i) {
      stem += Pick(4) == 0 ? From(kOnsets) : QString(Letter(QStringLiteral("бвгдзклмнпрстфхцчшщ")));
      stem += Letter(QStringLiteral("аеиоуыя"));
      if (Pick(5) < 2) stem += Letter(QStringLiteral("нрлстк"));
    }
    return stem;
  }
  QString CyrillicLast() { return Capital(Stem()) + From(kSuffixes); }
  QString LatinLast() {
    QString w;
    for (int i = 1 + Pick(3); i > 0; --i) w += Syllable(QStringLiteral("bdfgklmnprstvz"), QStringLiteral("aeiou"));
    return Capital(w) + From(kLatinSuffixes);
  }

  // With a fixed seed the same sequence of names is drawn on every run.
  std::mt19937 rnd_;
  const QStringList kSuffixes{"ов", "ев", "ин", "ский", "енко", "ук", "ович", "ан", "цкий", "ец"};
  const QStringList kOnsets{"бр", "гр", "др", "кр", "пр", "тр", "ст", "сл", "вл", "зв", "шк", "хр", "мст", "пл"};
  const QStringList kLatinSuffixes{"son", "er", "ley", "ton", "ski", "o"};
  const QStringList kFirst{"Иван",  "Пётр",    "Сергей", "Алексей", "Николай", "Андрей",   "Михаил",   "Дмитрий",
                           "Юрий",  "Олег",    "Павел",  "Игорь",   "Борис",   "Владимир", "Евгений",  "Анна",
                           "Мария", "Елена",   "Ольга",  "Наталья", "Татьяна", "Ирина",    "Светлана", "Вера",
                           "Лев",   "Аркадий", "Вадим",  "Глеб",    "Кирилл",  "Роман",    "Фёдор",    "Ярослав"};
  const QStringList kLatinFirst{"John",  "Mary",  "Robert", "Linda",  "James",
                                "Susan", "Isaac", "Ursula", "Arthur", "Ray"};
};

// ---- building the database ----

void Run(TDataModule1& dm, const QString& sql) {
  TFbQuery q(dm.pFIBDatabase1);
  q.SetSql(sql);
  q.ExecQuery();
  q.Close();
}

// Inserts `count` rows made by `bind` with one prepared statement, committing in batches.
void BulkInsert(TDataModule1& dm, const QString& sql, int count, const std::function<void(TFbQuery&, int)>& bind) {
  // One prepared statement serves every row. CommitRetaining runs every 10,000 rows and once more
  // after the loop for the rest. With 25,000 rows, commits follow rows 10,000 and 20,000, and the
  // last commit takes the final 5,000.
  TFbQuery insert(dm.pFIBDatabase1);
  insert.SetSql(sql);
  for (int i = 0; i < count; ++i) {
    bind(insert, i);
    insert.ExecQuery();
    if ((i + 1) % 10000 == 0) dm.pFIBTransaction1.CommitRetaining();
  }
  insert.Close();
  dm.pFIBTransaction1.CommitRetaining();
}

struct TSamples {
  std::vector<TPerson> authors;
  std::vector<std::pair<QString, QString>> series;  // name, language
};

TSamples Build(TDataModule1& dm, const TOptions& o) {
  TNameMaker maker(20260612);
  TSamples samples;
  // With the defaults, 500,000 / 2,000 = 250, so people at indexes 0, 250, 500 and so on become
  // samples, 2,000 in all.
  const int every = std::max(1, o.authors / o.samples);
  QSet<QString> taken;
  std::vector<TPerson> people;
  people.reserve(o.authors);
  while (static_cast<int>(people.size()) < o.authors) {
    TPerson p = maker.Person();
    // A person whose name index and language are already taken is drawn again. So the loop ends
    // with exactly o.authors distinct keys.
    if (taken.contains(p.NameIndex() + QLatin1Char('|') + p.Lang)) continue;
    taken.insert(p.NameIndex() + QLatin1Char('|') + p.Lang);
    // This is tested before the push, so the index is the position the new person takes.
    if (people.size() % every == 0) samples.authors.push_back(p);
    people.push_back(std::move(p));
  }
  // The key set is freed before the insert, since it is no longer needed.
  taken.clear();

  QElapsedTimer t;
  t.start();
  BulkInsert(dm,
             QStringLiteral("insert into AUTHORS (ID, NAMEINDEX, LANG, TARGLNAME, TARGFNAME, TARGMNAME, TARGNNAME, "
                            "TARGEMAIL) values (:ID, :NI, :LANG, :L, :F, :M, :N, :E)"),
             o.authors, [&](TFbQuery& q, int i) {
               // Row i gets ID i + 1, so the IDs run from 1 to the count.
               const TPerson& p = people[i];
               q.SetParam(QStringLiteral("ID"), i + 1);
               q.SetParam(QStringLiteral("NI"), p.NameIndex());
               q.SetParam(QStringLiteral("LANG"), p.Lang);
               q.SetParam(QStringLiteral("L"), p.Last);
               q.SetParam(QStringLiteral("F"), p.First);
               q.SetParam(QStringLiteral("M"), p.Middle);
               q.SetParam(QStringLiteral("N"), p.Nick);
               q.SetParam(QStringLiteral("E"), p.Email);
             });
  // The ID sequence is set to the count, which is the highest ID inserted.
  Run(dm, QStringLiteral("alter sequence GEN_AUTHORS_ID restart with %1").arg(o.authors));
  Print(QStringLiteral("  %1 authors inserted in %2 s").arg(o.authors).arg(t.elapsed() / 1000.0, 0, 'f', 1));
  // The full list is released once the rows are stored. The samples hold their own copies.
  people.clear();
  people.shrink_to_fit();

  t.restart();
  // The sound codes are computed only after all authors are stored. The size of the SOUNDEX table
  // is then reported.
  dm.ReCalcSoundex();
  Print(QStringLiteral("  ReCalcSoundex: %1 codes in %2 s")
            .arg(dm.GetTableCount(QStringLiteral("SOUNDEX")))
            .arg(t.elapsed() / 1000.0, 0, 'f', 1));

  t.restart();
  QSet<QString> names;
  std::vector<std::pair<QString, QString>> series;
  while (static_cast<int>(series.size()) < o.series) {
    // The upper-cased name serves as NAMEINDEX and, through the second :NI in the insert, as
    // TARGNAME.
    const QString name = maker.SeriesName().toUpper();
    // One series in four gets "ru", and the rest get "0".
    const QString lang = maker.Pick(4) == 0 ? QStringLiteral("ru") : QStringLiteral("0");
    if (names.contains(name + QLatin1Char('|') + lang)) continue;
    names.insert(name + QLatin1Char('|') + lang);
    if (series.size() % std::max<size_t>(1, o.series / o.samples) == 0) samples.series.emplace_back(name, lang);
    series.emplace_back(name, lang);
  }
  BulkInsert(dm, QStringLiteral("insert into SERIES (ID, NAMEINDEX, LANG, TARGNAME) values (:ID, :NI, :LANG, :NI)"),
             o.series, [&](TFbQuery& q, int i) {
               q.SetParam(QStringLiteral("ID"), i + 1);
               q.SetParam(QStringLiteral("NI"), series[i].first);
               q.SetParam(QStringLiteral("LANG"), series[i].second);
             });
  Run(dm, QStringLiteral("alter sequence GEN_SERIES_ID restart with %1").arg(o.series));
  // Index statistics are refreshed after both tables are filled, before anything is timed.
  dm.SetIndexStat();
  Print(QStringLiteral("  %1 series inserted in %2 s").arg(o.series).arg(t.elapsed() / 1000.0, 0, 'f', 1));
  return samples;
}

// Samples of a database built earlier: every n-th stored rule.
TSamples ReadSamples(TDataModule1& dm, const TOptions& o) {
  TSamples samples;
  TFbQuery q(dm.pFIBDatabase1);
  // Rows whose ID is a multiple of the step are chosen, so with a step of 250 these are IDs 250,
  // 500 and so on. The column order matches the member order of TPerson, which the push below
  // fills in that order.
  q.SetSql(
      QStringLiteral("select TARGLNAME, TARGFNAME, TARGMNAME, TARGNNAME, TARGEMAIL, LANG from AUTHORS "
                     "where mod(ID, :EVERY) = 0"));
  q.SetParam(QStringLiteral("EVERY"), std::max(1, o.authors / o.samples));
  for (q.ExecQuery(); !q.Eof(); q.Next())
    samples.authors.push_back({q.FieldAsString(0), q.FieldAsString(1), q.FieldAsString(2), q.FieldAsString(3),
                               q.FieldAsString(4), q.FieldAsString(5)});
  q.Close();
  // The same query object is reused for the series after Close.
  q.SetSql(QStringLiteral("select NAMEINDEX, LANG from SERIES where mod(ID, :EVERY) = 0"));
  q.SetParam(QStringLiteral("EVERY"), std::max(1, o.series / o.samples));
  for (q.ExecQuery(); !q.Eof(); q.Next()) samples.series.emplace_back(q.FieldAsString(0), q.FieldAsString(1));
  q.Close();
  return samples;
}

// ---- measuring ----

// Average milliseconds per call over the keys.
template <typename TCall>
double AverageMs(int calls, TCall call) {
  // One timer covers all calls, so the timer's own cost stays out of each call. calls must be
  // above zero.
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < calls; ++i) call(i);
  return t.nsecsElapsed() / 1e6 / calls;
}

void MeasureConnect(const QString& dir, int rounds) {
  std::vector<double> times;
  // Each round builds a new module, so no connection carries over. Only Connect is timed. If
  // Connect fails, the function returns and prints nothing.
  for (int r = 0; r < rounds; ++r) {
    TSilentInterface ui;
    TRunLog log;
    TDataModule1 dm(dir, ui, log);
    QElapsedTimer t;
    t.start();
    if (!dm.Connect()) return;
    times.push_back(t.nsecsElapsed() / 1e6);
    dm.Disconnect();
  }
  Print(QStringLiteral("Connect with the seven datasets opened: median %1 ms, max %2 ms (%3 rounds)")
            .arg(Median(times), 0, 'f', 1)
            .arg(*std::max_element(times.begin(), times.end()), 0, 'f', 1)
            .arg(rounds));
}

void MeasureLocates(TDataModule1& dm, const TSamples& s) {
  const std::vector<TPerson>& a = s.authors;
  const int n = static_cast<int>(a.size());
  int hits = 0;
  // A result of zero or more is counted as found.
  const double hit = AverageMs(n, [&](int i) { hits += dm.LocateAuthor(a[i].NameIndex(), a[i].Lang) >= 0; });
  // Appending a letter to a stored name index gives a key that the lookup should not find.
  const double miss = AverageMs(n, [&](int i) { dm.LocateAuthor(a[i].NameIndex() + QStringLiteral("Я"), a[i].Lang); });
  // The name is stored, but never with language "de", since Build makes only "0", "ru" and "en".
  const double otherLang = AverageMs(n, [&](int i) { dm.LocateAuthor(a[i].NameIndex(), QStringLiteral("de")); });
  Print(QStringLiteral("LocateAuthor: stored %1 ms (%2 of %3 found), absent key %4 ms, other language %5 ms")
            .arg(hit, 0, 'f', 3)
            .arg(hits)
            .arg(n)
            .arg(miss, 0, 'f', 3)
            .arg(otherLang, 0, 'f', 3));

  const int m = static_cast<int>(s.series.size());
  hits = 0;
  const double shit = AverageMs(m, [&](int i) { hits += dm.LocateSeries(s.series[i].first, s.series[i].second) >= 0; });
  // Every generated word has at least two letters, so a one-letter word turns a stored series name
  // into an absent one.
  const double smiss =
      AverageMs(m, [&](int i) { dm.LocateSeries(s.series[i].first + QStringLiteral(" Я"), s.series[i].second); });
  Print(QStringLiteral("LocateSeries: stored %1 ms (%2 of %3 found), absent key %4 ms")
            .arg(shit, 0, 'f', 3)
            .arg(hits)
            .arg(m)
            .arg(smiss, 0, 'f', 3));
}

// A name as a book may give it.
struct TSearch {
  const char* Form;
  // The five parts come in the order that LoadSimilarList takes them below.
  std::function<QStringList(const TPerson&)> Parts;  // last, first, middle, nick, e-mail
};

void MeasureSimilar(TDataModule1& dm, const TSamples& s, int samples) {
  const std::vector<TSearch> forms{
      {"last, first, middle",
       [](const TPerson& p) {
         return QStringList{p.Last, p.First, p.Middle, "", ""};
       }},
      {"last, initial",
       [](const TPerson& p) {
         // If the first name is already an initial such as "И.", the result is that same initial
         // again.
         return QStringList{p.Last, p.First.left(1) + '.', "", "", ""};
       }},
      {"first and last swapped",
       [](const TPerson& p) {
         return QStringList{p.First, p.Last, "", "", ""};
       }},
      {"last name only",
       [](const TPerson& p) {
         return QStringList{p.Last, "", "", "", ""};
       }},
      {"nickname and e-mail",
       [](const TPerson& p) {
         // Only one generated person in twenty has a nickname, and one in twenty has an e-mail. So
         // for most samples both parts are empty.
         return QStringList{"", "", "", p.Nick, p.Email};
       }},
  };
  // This is capped by the number of samples. main passes at most 400.
  const int n = std::min<int>(samples, static_cast<int>(s.authors.size()));
  std::vector<double> all;
  for (const TSearch& form : forms) {
    std::vector<double> times;
    qint64 items = 0;
    for (int i = 0; i < n; ++i) {
      const QStringList p = form.Parts(s.authors[i]);
      QStringList out;
      QElapsedTimer t;
      // Each call is timed on its own, so the median and maximum can be reported beside the
      // average.
      t.start();
      dm.LoadSimilarList(p[0], p[1], p[2], p[3], p[4], QString(), QString(), true, out);
      times.push_back(t.nsecsElapsed() / 1e6);
      items += out.size();
    }
    double sum = 0;
    for (double v : times) sum += v;
    Print(QStringLiteral("LoadSimilarList, %1: average %2 ms, median %3 ms, max %4 ms, %5 names found on average")
              .arg(QString::fromLatin1(form.Form))
              .arg(sum / n, 0, 'f', 2)
              .arg(Median(times), 0, 'f', 2)
              .arg(*std::max_element(times.begin(), times.end()), 0, 'f', 1)
              .arg(static_cast<double>(items) / n, 0, 'f', 1));
    // The times of all forms are gathered for the overall average printed after the loop.
    all.insert(all.end(), times.begin(), times.end());
  }
  double sum = 0;
  for (double v : all) sum += v;
  Print(QStringLiteral("LoadSimilarList, all forms: average %1 ms over %2 searches")
            .arg(sum / all.size(), 0, 'f', 2)
            .arg(all.size()));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const TOptions o = ParseOptions(app.arguments());
  MySettings.DoAppendNames = false;
  QTemporaryDir tmp;
  // Without --db, the temporary folder gets a trailing '/'. QTemporaryDir removes it when main
  // returns.
  const QString dir = o.db.isEmpty() ? tmp.path() + QLatin1Char('/') : o.db;
  QDir().mkpath(dir + QStringLiteral("SQL"));
  // QFile::copy does not overwrite, so a reused --db folder keeps the script it already has.
  QFile::copy(o.program + QStringLiteral("SQL/create_data.sql"), dir + QStringLiteral("SQL/create_data.sql"));
  // This is recorded before the first Connect, so a reused database can be told apart from a fresh
  // one.
  const bool existed = QFile::exists(dir + TDataModule1::DatabaseFileName());

  TSilentInterface ui;
  TRunLog log;
  TSamples samples;
  {
    TDataModule1 dm(dir, ui, log);
    if (!dm.Connect()) return 1;
    // An existing database is reused only when both tables hold exactly the requested counts. With
    // other counts the run stops rather than adding rows.
    const bool reuse = existed && dm.GetTableCount(QStringLiteral("AUTHORS")) == o.authors &&
                       dm.GetTableCount(QStringLiteral("SERIES")) == o.series;
    Print(reuse ? QStringLiteral("Database %1 reused").arg(dir)
                : QStringLiteral("Building the database in %1").arg(dir));
    if (!reuse && existed) {
      Print(QStringLiteral("  it holds other counts: remove it or give another --db"));
      return 1;
    }
    // The module lives only in this block. It is disconnected and destroyed before the
    // measurements open their own.
    samples = reuse ? ReadSamples(dm, o) : Build(dm, o);
    dm.Disconnect();
  }
  Print(QStringLiteral("%1 authors, %2 series; %3 author and %4 series samples")
            .arg(o.authors)
            .arg(o.series)
            .arg(samples.authors.size())
            .arg(samples.series.size()));

  // MeasureConnect opens and closes its own modules. A single module then serves the locate and
  // similar-name measurements.
  MeasureConnect(dir, o.rounds);
  TDataModule1 dm(dir, ui, log);
  if (!dm.Connect()) return 1;
  MeasureLocates(dm, samples);
  MeasureSimilar(dm, samples, std::min(o.samples, 400));
  Print(QStringLiteral("Peak memory of the process: %1 MB").arg(PeakMemoryMb()));
  dm.Disconnect();
  return 0;
}
