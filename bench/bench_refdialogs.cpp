// The authors dialog and the grid combo box at scale: a database with generated author
// rules, then the dialog opened (until its first paint), typed searches in its grid,
// jumping to the end of the grid and back, the memory the open dialog holds, and a typed
// search in the grid combo box.
//
//   bench_refdialogs [--authors N] [--rounds N] [--db DIR]
//   bench_refdialogs --show authors|series|genres|names|exclusions|scriptvars|genreupdate|genreadd|seriesupdate|
//                           seriesadd|combo
//
// Without --db the database is built in a temporary folder; with --db it is built there
// once and reused. --show opens one dialog over a small sample database and waits (for
// screenshots).

#include "SilentInterface.h"
#include "base/RunLog.h"
#include "base/Settings.h"
#include "base/UserInterface.h"
#include "bookeditor/GenreAddDlg.h"
#include "bookeditor/GenreUpdateDlg.h"
#include "bookeditor/SeriesAddDlg.h"
#include "bookeditor/SeriesUpdateDlg.h"
#include "db/FbQuery.h"
#include "model/GenreList.h"
#include "refdb/DataModule.h"
#include "refdialogs/AuthorDlg.h"
#include "refdialogs/DBComboGrid.h"
#include "refdialogs/GenresDlg.h"
#include "refdialogs/PlainRefDlg.h"
#include "refdialogs/RefGridModel.h"
#include "refdialogs/SeriesDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <random>

#include <unistd.h>

using namespace shelvix;

namespace {

void Print(const QString& s) {
  std::printf("%s\n", qPrintable(s));
  std::fflush(stdout);
}

// Reads the second field of /proc/self/statm, which is the count of resident pages, and converts
// it to megabytes using the page size; for example, 25600 pages of 4096 bytes give 100 MB. It
// returns 0 when the file cannot be opened.
double RssMb() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> parts = f.readAll().split(' ');
  return parts.value(1).toDouble() * sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// Sends a press and then a release through sendEvent, which delivers them synchronously, so the
// widget has handled the key before Key returns. The text argument carries the typed character,
// which is why a key code of 0 with text alone is enough for the combo box.
void Key(QWidget* w, int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
}

// Lets the dialog repaint what changed (the offscreen platform paints into memory).
void Settle(QWidget* w) {
  w->repaint();
  QApplication::processEvents();
}

// Last names are two to four of these syllables joined together. Different syllable sequences can
// spell the same string, so BuildAuthors still has to check for repeats.
const QStringList kSyl{"ба", "ве", "го", "ду", "жи", "за", "ки", "ло", "ма", "не", "ор", "пу", "ра",  "си",  "ту",
                       "фе", "ха", "цо", "ча", "шу", "ев", "ин", "ов", "ан", "ск", "ий", "ко", "лев", "мир", "сла"};
const QStringList kFirst{"Иван",   "Пётр",  "Анна",  "Мария", "Олег", "Юрий", "Борис", "Елена",
                         "Сергей", "Ольга", "Павел", "Нина",  "Глеб", "Вера", "Лев",   "Ирина"};

void BuildAuthors(TDataModule1& dm, int count) {
  // The fixed seed makes every build insert the same authors in the same order.
  std::mt19937 rng(7);
  QSet<QString> taken;
  TFbQuery q(dm.pFIBDatabase1);
  // The insert is prepared once and reused with new parameters for each row. IDs come from
  // GEN_AUTHORS_ID, and every author gets language '0'.
  q.SetSql(
      QStringLiteral("insert into AUTHORS (ID, NAMEINDEX, LANG, TARGLNAME, TARGFNAME) "
                     "values (gen_id(GEN_AUTHORS_ID, 1), :NI, '0', :L, :F)"));
  QElapsedTimer t;
  t.start();
  // The counter advances only at the commit check below, after a row is actually inserted, so
  // skipped duplicates do not count towards the requested number.
  for (int i = 0; i < count;) {
    QString last;
    // Picks a syllable count of 2, 3 or 4.
    const int n = 2 + static_cast<int>(rng() % 3);
    for (int k = 0; k < n; ++k) last += kSyl[rng() % kSyl.size()];
    last[0] = last[0].toUpper();
    const QString first = kFirst[rng() % kFirst.size()];
    // The index takes the form LAST;FIRST; with an empty middle name, upper-cased; for example,
    // "бave" plus Анна would give "БАВЕ;АННА;".
    const QString ni = (last + QLatin1Char(';') + first + QLatin1Char(';')).toUpper();
    if (taken.contains(ni)) continue;
    taken.insert(ni);
    q.SetParam(QStringLiteral("NI"), ni);
    q.SetParam(QStringLiteral("L"), last);
    q.SetParam(QStringLiteral("F"), first);
    q.ExecQuery();
    // Commits every 10000 rows while keeping the transaction open, so 500000 authors make 50
    // commits here. The commit after the loop covers a remainder when the count is not a multiple
    // of 10000.
    if (++i % 10000 == 0) dm.pFIBTransaction1.CommitRetaining();
  }
  q.Close();
  dm.pFIBTransaction1.CommitRetaining();
  Print(QStringLiteral("  %1 authors inserted in %2 s").arg(count).arg(t.elapsed() / 1000.0, 0, 'f', 1));
}

// Builds a small sample for --show. It adds authors, including three Иванов rows that differ in
// language, first name or CHANGE, four series with one author link, five genres, four names, two
// exclusions and one script variable.
void FillSamples(TDataModule1& dm) {
  auto author = [&](const QString& l, const QString& f, const QString& m, const QString& lang, bool change = false) {
    dm.tblAuthors.Append();
    dm.tblAuthors.SetValue(QStringLiteral("CHANGE"), change);
    dm.tblAuthors.SetValue(QStringLiteral("NAMEINDEX"), (l + QLatin1Char(';') + f + QLatin1Char(';') + m).toUpper());
    dm.tblAuthors.SetValue(QStringLiteral("LANG"), lang);
    dm.tblAuthors.SetValue(QStringLiteral("TARGLNAME"), l);
    dm.tblAuthors.SetValue(QStringLiteral("TARGFNAME"), f);
    if (!m.isEmpty()) dm.tblAuthors.SetValue(QStringLiteral("TARGMNAME"), m);
    dm.tblAuthors.Post();
  };
  author(QStringLiteral("Булгаков"), QStringLiteral("Михаил"), QStringLiteral("Афанасьевич"), QStringLiteral("ru"));
  author(QStringLiteral("Гоголь"), QStringLiteral("Николай"), QStringLiteral("Васильевич"), QStringLiteral("0"));
  author(QStringLiteral("Иванов"), QStringLiteral("Иван"), QString(), QStringLiteral("0"));
  author(QStringLiteral("Иванов"), QStringLiteral("Иван"), QString(), QStringLiteral("ru"), true);
  author(QStringLiteral("Иванов"), QStringLiteral("И."), QString(), QStringLiteral("0"), true);
  author(QStringLiteral("Ильф"), QStringLiteral("Илья"), QString(), QStringLiteral("ru"));
  author(QStringLiteral("Стругацкий"), QStringLiteral("Аркадий"), QStringLiteral("Натанович"), QStringLiteral("ru"));
  author(QStringLiteral("Стругацкий"), QStringLiteral("Борис"), QStringLiteral("Натанович"), QStringLiteral("ru"));
  author(QStringLiteral("Толстой"), QStringLiteral("Лев"), QStringLiteral("Николаевич"), QStringLiteral("0"));
  for (const char* s : {"ПОЛДЕНЬ, XXII ВЕК", "МИР ПОЛУДНЯ", "ДОЗОРЫ", "ХРОНИКИ АМБЕРА"}) {
    dm.tblSeries.Append();
    dm.tblSeries.SetValue(QStringLiteral("NAMEINDEX"), QString::fromUtf8(s));
    dm.tblSeries.SetValue(QStringLiteral("TARGNAME"), QString::fromUtf8(s).toLower());
    dm.tblSeries.Post();
  }
  dm.tblAuthors.First();
  // Links the series record that tblSeries is currently positioned on to the first author record,
  // using option 1 and the target name "Мир Полудня".
  dm.SerAutLinkAdd(static_cast<int>(dm.tblSeries.AsInteger(QStringLiteral("ID"))),
                   static_cast<int>(dm.tblAuthors.AsInteger(QStringLiteral("ID"))), 1, QStringLiteral("Мир Полудня"),
                   QString());
  for (const char* g : {"sf_action", "sf_horror", "prose_classic", "sci_history", "adv_history"}) {
    dm.tblGenres.Append();
    dm.tblGenres.SetValue(QStringLiteral("NAMEINDEX"), QString::fromUtf8(g));
    // The target name is the part of the genre code before its first underscore; for example,
    // "sf_action" becomes "sf".
    dm.tblGenres.SetValue(QStringLiteral("TARGNAME"), QString::fromUtf8(g).section(QLatin1Char('_'), 0, 0));
    dm.tblGenres.Post();
  }
  for (const char* n : {"АННА", "БОРИС", "ИВАН", "МАРИЯ"}) dm.FNameAdd(QString::fromUtf8(n));
  dm.AppendExclusion(QStringLiteral("ёлка"), QStringLiteral("ru"));
  dm.AppendExclusion(QStringLiteral("iPhone"), QStringLiteral("en"));
  TFbQuery v(dm.pFIBDatabase1);
  v.SetSql(QStringLiteral("insert into SCRIPTVARS (VARNAME, LANG, VARVALUE, VARNOTE) values (:N, :L, :V, :C)"));
  v.SetParam(QStringLiteral("N"), QStringLiteral("Разделитель"));
  v.SetParam(QStringLiteral("L"), QStringLiteral("0"));
  v.SetParam(QStringLiteral("V"), QStringLiteral(" - "));
  v.SetParam(QStringLiteral("C"), QStringLiteral("между автором и названием"));
  v.ExecQuery();
  v.Close();
  dm.pFIBTransaction1.CommitRetaining();
  // Sound codes are recalculated over the authors committed above, and only then is tblAuthors
  // refreshed, so the dialog sees the new rows.
  dm.ReCalcSoundex();
  dm.tblAuthors.Refresh();
}

// Opens the named dialog over the sample data and runs the application event loop until the window
// closes. The unique_ptr deletes the window after exec returns, and an unknown name returns 2
// without showing anything.
int Show(TDataModule1& dm, const QString& which) {
  FillSamples(dm);
  std::unique_ptr<QWidget> w;
  if (which == QLatin1String("authors")) {
    auto* d = new TFrmAuthorDlg(dm);
    // Opened from the menu: at the first record, wherever the cursor was.
    dm.tblAuthors.Last();
    // ShowDlg is started from a zero-delay timer, so it runs inside the loop begun by
    // QApplication::exec at the end of Show.
    QTimer::singleShot(0, d, [d] { d->ShowDlg(false); });
    w.reset(d);
  } else if (which == QLatin1String("series")) {
    auto* d = new TFrmSeriesDlg(dm);
    // Capturing dm by reference is valid here because Show does not return until the event loop
    // has ended.
    QTimer::singleShot(0, d, [d, &dm] {
      dm.tblSeries.Locate({QStringLiteral("NAMEINDEX")}, {QStringLiteral("МИР ПОЛУДНЯ")});
      d->ShowDlg(true);
    });
    w.reset(d);
  } else if (which == QLatin1String("genres")) {
    auto* d = new TFrmGenresDlg(dm);
    QTimer::singleShot(0, d, [d] { d->ShowDlg(false); });
    w.reset(d);
  } else if (which == QLatin1String("names") || which == QLatin1String("exclusions") ||
             which == QLatin1String("scriptvars")) {
    // Each branch is cast to the common base class so that the nested conditional has a single
    // type.
    TFrmPlainRefDlg* d = which == QLatin1String("names")        ? static_cast<TFrmPlainRefDlg*>(new TfrmNamesDlg(dm))
                         : which == QLatin1String("exclusions") ? static_cast<TFrmPlainRefDlg*>(new TfrmExclusions(dm))
                                                                : static_cast<TFrmPlainRefDlg*>(new TFrmScriptVars(dm));
    QTimer::singleShot(0, d, [d] { d->ShowDlg(); });
    w.reset(d);
  } else if (which == QLatin1String("genreupdate")) {
    auto* d = new TFrmGenreUpdate(dm);
    d->SetGenre(QStringLiteral("sf_fantasy_city"), QStringLiteral("63"));
    d->SetKnownGenres({QStringLiteral("Городское фэнтези sf_fantasy_city"), QStringLiteral("Фэнтези sf_fantasy")});
    w.reset(d);
    d->show();
  } else if (which == QLatin1String("genreadd")) {
    auto* d = new TfrmGenreAdd;
    TGenreList genres;
    genres.LoadFromFile(QStringLiteral(SHELVIX_PROGRAM_DIR "/genres.rus.txt"));
    d->SetGenres(genres);
    d->findChild<QComboBox*>(QStringLiteral("cobGenre"))
        ->setCurrentText(QStringLiteral("Космическая фантастика sf_space"));
    d->SetMatch(QStringLiteral("100"));
    w.reset(d);
    d->show();
  } else if (which == QLatin1String("seriesupdate")) {
    auto* d = new TFrmSeriesUpdate(dm);
    d->SetInitialName(QStringLiteral("Мир полудня"));
    dm.tblAuthors.First();
    d->SetAuthors(dm.tblAuthors.AsString(QStringLiteral("ID")), QStringLiteral("ru"));
    w.reset(d);
    d->show();
  } else if (which == QLatin1String("seriesadd")) {
    auto* d = new TfrmSeriesAddDlg(dm);
    w.reset(d);
    d->show();
  } else if (which == QLatin1String("combo")) {
    auto* form = new QWidget;
    form->setWindowTitle(QStringLiteral("Выбор автора"));
    auto* layout = new QVBoxLayout(form);
    auto* combo = new TDBComboGrid(form);
    combo->SetFieldName(QStringLiteral("NAMEINDEX"));
    combo->SetDataSet(&dm.tblAuthors);
    combo->SetTextHint(QStringLiteral("Автор"));
    layout->addWidget(combo);
    layout->addStretch();
    form->resize(420, 260);
    form->show();
    // The 300 ms delay lets the form appear before focus is set. The two letters are then typed as
    // text only, and the drop-down is opened to show the result.
    QTimer::singleShot(300, combo, [combo] {
      combo->setFocus();
      Key(combo, 0, QStringLiteral("и"));
      Key(combo, 0, QStringLiteral("в"));
      combo->showPopup();
    });
    w.reset(form);
  } else {
    Print(QStringLiteral("unknown dialog ") + which);
    return 2;
  }
  return QApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
  const QStringList args = [&] {
    QStringList a;
    for (int i = 0; i < argc; ++i) a << QString::fromLocal8Bit(argv[i]);
    return a;
  }();
  QString show, dbDir;
  int authors = 500000, rounds = 5;
  // Arguments are read in flag and value pairs. A flag with no value after it is ignored, and an
  // unrecognised flag also skips the word that follows it.
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--show")) show = args[i + 1];
    if (args[i] == QLatin1String("--db")) dbDir = args[i + 1];
    if (args[i] == QLatin1String("--authors")) authors = args[i + 1].toInt();
    if (args[i] == QLatin1String("--rounds")) rounds = args[i + 1].toInt();
  }
  // The platform has to be chosen before QApplication is constructed. The benchmark paints
  // offscreen unless QT_QPA_PLATFORM is already set, while --show uses the real display.
  if (show.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir tmp;
  const QString dir = (dbDir.isEmpty() ? tmp.path() : dbDir) + QLatin1Char('/');
  // Every file in the program's SQL folder is copied in. QFile::copy does not overwrite an
  // existing destination, so a reused folder keeps the copies it already has.
  QDir().mkpath(dir + QStringLiteral("SQL"));
  // The create script, the upgrade list and every upgrade script it names.
  const QDir sql(QStringLiteral(SHELVIX_PROGRAM_DIR "/SQL"));
  for (const QString& name : sql.entryList(QDir::Files))
    QFile::copy(sql.filePath(name), dir + QStringLiteral("SQL/") + name);
  // This is checked before the data module connects, so it reflects whether the database file
  // existed before this run.
  const bool reuse = QFile::exists(dir + TDataModule1::DatabaseFileName());
  TSilentInterface ui;
  TRunLog log;
  TDataModule1 dm(dir, ui, log);
  if (!dm.Connect()) return 1;
  if (!show.isEmpty()) return Show(dm, show);

  MySettings.DoShowSimilarAuthors = false;  // the similar-names list is a separate search
  // The authors are built when the database is new, or when the stored count differs from
  // --authors.
  if (!reuse || dm.GetTableCount(QStringLiteral("AUTHORS")) != authors) {
    Print(QStringLiteral("Building %1 authors in %2").arg(authors).arg(dir));
    BuildAuthors(dm, authors);
    dm.tblAuthors.Refresh();
  }
  Print(QStringLiteral("Authors: %1").arg(dm.GetTableCount(QStringLiteral("AUTHORS"))));
  // This baseline is taken after the database is loaded and before any dialog is created.
  const double rssBase = RssMb();
  std::vector<double> open, search, scroll, combo;
  double rssOpen = 0;
  for (int r = 0; r < rounds; ++r) {
    dm.tblAuthors.Close();  // each round starts as after start-up: counts not yet known
    dm.tblAuthors.Open();
    QElapsedTimer t;
    t.start();
    // The zero-delay timer is queued before ShowDlg, so its handler runs once the dialog's own
    // loop processes events. The open time therefore spans construction up to the first settled
    // paint.
    TFrmAuthorDlg dlg(dm);
    QTimer::singleShot(0, &dlg, [&] {
      Settle(&dlg);
      open.push_back(t.nsecsElapsed() / 1e6);
      QTableView* grid = dlg.Form() ? dlg.GridView() : nullptr;
      grid->setFocus();
      // Typed searches: each key moves the grid (the delay does not hold the search back).
      for (const QString& text : {QStringLiteral("МИР"), QStringLiteral("ЛОСК"), QStringLiteral("ЧАБА")}) {
        for (const QChar c : text) {
          QElapsedTimer k;
          k.start();
          Key(grid, c.unicode(), QString(c));
          Settle(&dlg);
          search.push_back(k.nsecsElapsed() / 1e6);
        }
        // Waits longer than the auto-complete delay between words, so each word is typed as a
        // separate search rather than as a continuation of the previous one.
        usleep(static_cast<useconds_t>(MySettings.AutoCompleteDelay + 10) * 1000);
      }
      QElapsedTimer s;
      s.start();
      // Ctrl+End and Ctrl+Home are timed together as one jump to the last record and back, each
      // followed by a repaint.
      Key(grid, Qt::Key_End, QString(), Qt::ControlModifier);
      Settle(&dlg);
      Key(grid, Qt::Key_Home, QString(), Qt::ControlModifier);
      Settle(&dlg);
      scroll.push_back(s.nsecsElapsed() / 1e6);
      // Keeps the highest resident size seen across all rounds while the dialog is open.
      rssOpen = std::max(rssOpen, RssMb());
      // Rejecting the dialog ends ShowDlg, so the dialog is destroyed before the next round
      // starts.
      dlg.reject();
    });
    dlg.ShowDlg(false);
  }
  // The grid combo box: a typed search with the drop-down open.
  {
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    // The box is parented to the form, so it is destroyed together with the stack-allocated form
    // at the end of the block.
    auto* box = new TDBComboGrid(&form);
    layout->addWidget(box);
    box->SetFieldName(QStringLiteral("NAMEINDEX"));
    box->SetDataSet(&dm.tblAuthors);
    form.show();
    for (int r = 0; r < rounds; ++r) {
      // Waits out the auto-complete delay before each round, so the first key starts a new search.
      usleep(static_cast<useconds_t>(box->AutoCompleteDelay() + 10) * 1000);
      for (const QString& text : {QStringLiteral("ЖИ"), QStringLiteral("ШУ")})
        for (const QChar c : text) {
          QElapsedTimer k;
          k.start();
          // The first key goes to the box itself. The target is chosen again for each key because
          // the drop-down may open after a key, after which typing goes to its grid.
          Key(box->DroppedDown() ? static_cast<QWidget*>(box->Grid()) : box, c.unicode(), QString(c));
          Settle(box->DroppedDown() ? static_cast<QWidget*>(box->Grid()) : box);
          combo.push_back(k.nsecsElapsed() / 1e6);
        }
      // Closes the drop-down so the next round starts with it closed, the same as the first round.
      box->hidePopup();
    }
  }
  // Sorts a copy of the timings and reports the element at index size/2 together with the largest.
  // For 5 values that is the third; for 4 values it is the third as well, the upper of the two
  // middle values.
  auto stat = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return QStringLiteral("median %1 ms, max %2 ms").arg(v[v.size() / 2], 0, 'f', 1).arg(v.back(), 0, 'f', 1);
  };
  Print(QStringLiteral("Authors dialog opened (first paint): ") + stat(open));
  Print(QStringLiteral("Typed search, one key until the grid is repainted: ") + stat(search));
  Print(QStringLiteral("Grid to the last record and back (Ctrl+End, Ctrl+Home, repainted): ") + stat(scroll));
  Print(QStringLiteral("Grid combo box, one typed key with the drop-down: ") + stat(combo));
  // The difference shown is the highest resident size with the dialog open minus the baseline
  // taken before the first round.
  Print(QStringLiteral("Memory: %1 MB before the dialog, %2 MB with it open (+%3 MB)")
            .arg(rssBase, 0, 'f', 0)
            .arg(rssOpen, 0, 'f', 0)
            .arg(rssOpen - rssBase, 0, 'f', 0));
  return 0;
}
