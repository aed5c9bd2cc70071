// The main window: its controls and captions, the options shown and read back, the
// option dependencies, the menus and toolbar, and the progress panel.

#include "SettingsSamples.h"
#include "TestFiles.h"
#include "base/IniFile.h"
#include "base/RunFolders.h"
#include "base/RunState.h"
#include "base/Settings.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ProgressPanel.h"
#include "widgets/QtTranslations.h"
#include "widgets/RadioGroup.h"
#include "widgets/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>
#include <functional>
#include <memory>

using namespace shelvix;
using shelvix::test::NonDefaultSettings;

using TSettingsEdit = std::function<void(TMySettings&)>;
using TSettingsValue = std::function<QVariant(const TMySettings&)>;
// Registers the two std::function aliases with the meta-type system so that QTest data columns can
// hold them. shownCorrections_data stores, in each row, one lambda that edits the settings and
// another that reads a field back.
Q_DECLARE_METATYPE(TSettingsEdit)
Q_DECLARE_METATYPE(TSettingsValue)

namespace {

// A straight double quote. The captions that put quoted letters inside their text, such as the "ё"
// to "е" boxes, are built from it.
const QString kQuote = QStringLiteral("\"");
// The four tab titles of PageControl1. controls_data uses them as the page each control must sit
// on, and tabPages uses them as the order of the tabs, so a renamed tab must change here once.
const QString kTabProcessing = QStringLiteral("Обработка");
const QString kTabSettings = QStringLiteral("Настройки");
const QString kTabFb2 = QStringLiteral("Обработка fb2");
const QString kTabTags = QStringLiteral("Обработка тегов");

// Gives every program option a value other than its default. roundTrip can then tell a value
// carried through the controls from a value left at its default; its compare reports "fixture
// leaves default" for any key that still equals the default.
TProgramSettings NonDefaultProgram() {
  TProgramSettings p;
  p.IdCount = 4711;
  p.TextEdit = QStringLiteral("/usr/bin/editor1");
  p.TextEdit2 = QStringLiteral("/usr/bin/editor2");
  p.TextRead = QStringLiteral("/usr/bin/reader");
  p.TextCompare = QStringLiteral("/usr/bin/compare");
  p.CaptionEdit = QStringLiteral("Ред. 1");
  p.CaptionEdit2 = QStringLiteral("Ред. 2");
  p.CaptionRead = QStringLiteral("Читать");
  p.CaptionCompare = QStringLiteral("Сравнить");
  p.ParamEdit = QStringLiteral("-a");
  p.ParamEdit2 = QStringLiteral("-b");
  p.ParamRead = QStringLiteral("-c");
  p.ParamCompare = QStringLiteral("-d");
  return p;
}

// Options that no control shows: reading the controls back leaves them alone.
const QStringList kKeysWithoutControl = {
    QStringLiteral("COMMON/IniDlgDir"),
    QStringLiteral("COMMON/PerlScriptTimeLimit"),
    QStringLiteral("COMMON/BookThreads"),
    QStringLiteral("COMMON/ReportFile"),
    QStringLiteral("COMMON/KeepRuns"),
    QStringLiteral("COMMON/DoEmptyDocAuthorHPEMail"),
    QStringLiteral("COMMON/DoCheckSeriesNum"),
    QStringLiteral("COMMON/DoRemoveEmptySeries"),
    QStringLiteral("COMMON/DoShowDlgForInvalid"),
    QStringLiteral("COMMON/DoShowDlgForShelvixInfo"),
    QStringLiteral("COMMON/ExpPath"),
    QStringLiteral("COMMON/ImpPath"),
    QStringLiteral("COMMON/SpellCheckCapsModeLangs"),
    QStringLiteral("COMMON/ExpSet"),
    QStringLiteral("COMMON/ImpSet"),
    QStringLiteral("COMMON/ImpOverMode"),
    QStringLiteral("COMMON/DashSymbol"),
    QStringLiteral("COMMON/DoWarnSpellCheckNoDictionary"),
    QStringLiteral("COMMON/SaveLastPerlScript"),
    QStringLiteral("COMMON/DoSpellExBothCase"),
    QStringLiteral("COMMON/SpellCheckDictionaryQueue"),
    QStringLiteral("COMMON/AutoCompleteDelay"),
    QStringLiteral("COMMON/TxtDateFormat"),
};

// Every "SECTION/key" of a settings file with its value, read as the program reads it.
QVariantMap IniValues(const QString& file) {
  // The map is keyed "SECTION/key". When the same key appears twice in a section, the later line
  // replaces the earlier one.
  QVariantMap values;
  QString section;
  // The whole file is read as UTF-8 and split on '\n' only. A '\r' left at a line end is removed
  // by trimmed() for the section test, and after the '=' it is left for ParseValue to handle.
  for (const QString& line : QString::fromUtf8(test::ReadFile(file)).split(QLatin1Char('\n'))) {
    const QString t = line.trimmed();
    // A trimmed line in brackets starts a new section: "[COMMON]" sets section to "COMMON",
    // because mid(1, size - 2) drops both brackets. Keys seen before any header get an empty
    // section, as "/key".
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
      section = t.mid(1, t.size() - 2);
    } else if (const qsizetype eq = line.indexOf(QLatin1Char('=')); eq > 0) {
      // Only lines whose first '=' lies past column 0 reach this point, so lines without '=' and
      // lines with an empty key are skipped. The key is trimmed, and the value goes through
      // TIniFile::ParseValue so that it compares as the program would read it. For example,
      // "IdCount=77" under [COMMON] becomes "COMMON/IdCount".
      values.insert(section + QLatin1Char('/') + line.left(eq).trimmed(), TIniFile::ParseValue(line.mid(eq + 1)));
    }
  }
  return values;
}

// What a control shows: text, tick, chosen item or number.
QVariant ShownValue(const QObject* control) {
  // The casts are tried in order: edits give their text, and any QAbstractButton (check box or
  // radio button) gives its tick as a bool. A group box gives the index of its chosen radio
  // button, a spin box its number and a combo box its current index. Any other type gives an
  // invalid QVariant.
  if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->isChecked();
  if (auto* group = qobject_cast<const QGroupBox*>(control)) return RadioGroupIndex(group);
  if (auto* spin = qobject_cast<const QSpinBox*>(control)) return spin->value();
  if (auto* combo = qobject_cast<const QComboBox*>(control)) return combo->currentIndex();
  return {};
}

}  // namespace

// Each test function, and each data row, gets a fresh TForm1 that init builds after resetting the
// global MySettings. Every test therefore starts from the default options as shown.
class TstMainWindow : public QObject {
  Q_OBJECT

 private:
  // The program folder for every form built in init. roundTrip also writes its ini files here.
  QTemporaryDir folder_;
  // Rebuilt in init and destroyed in cleanup, so no control state, busy flag or shown dialog
  // carries over from one row to the next.
  std::unique_ptr<TForm1> form_;

  // Recursive findChild by object name. A missing control prints its name before the caller's
  // QVERIFY fails or the null pointer is used.
  template <class T>
  T* Find(const QString& name) {
    T* object = form_->findChild<T*>(name);
    if (!object) qWarning("no control %s", qPrintable(name));
    return object;
  }

  // Buttons give their text with any '&' kept, which is why controls_data expects "Проверять
  // &дубликаты". Menus give their title with '&' removed. Edits, spin boxes and combos have no
  // caption of their own, so the text of the label whose buddy they are stands for it. With no
  // such label the result is empty.
  QString CaptionOf(const QObject* control) {
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(control)) return group->title();
    if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
    if (auto* menu = qobject_cast<const QMenu*>(control)) return QString(menu->title()).remove(QLatin1Char('&'));
    for (const QLabel* label : form_->findChildren<QLabel*>())
      if (label->buddy() == control) return label->text();
    return {};
  }

  // Walks up the parent chain until it reaches a widget that is one of the tab pages, then returns
  // that tab's title. Controls outside the tab widget, such as the menus, give an empty string,
  // which their rows expect.
  QString PageOf(QWidget* control) {
    auto* tabs = Find<QTabWidget>(QStringLiteral("PageControl1"));
    for (QWidget* w = control; w; w = w->parentWidget())
      if (tabs->indexOf(w) >= 0) return tabs->tabText(tabs->indexOf(w));
    return {};
  }

  // Brings a control to a state: buttons by a user click ("1" ticked, "0" unticked),
  // edits by setting their text.
  void SetControl(const QString& name, const QString& value, bool byUser) {
    // The control is looked up by object name. A button, edit or combo is handled by type; any
    // other type fails the test.
    QObject* control = Find<QObject>(name);
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      // Only "1" means ticked; any other text means unticked.
      const bool want = value == QLatin1String("1");
      if (!byUser) {
        // A silent setting. setChecked emits toggled but not clicked, so only the form's reactions
        // to the checked state run, not those tied to a click.
        button->setChecked(want);
        return;
      }
      // The button is first put in the opposite state so that click() flips it into the wanted
      // one. It then emits clicked and toggled the way a user's click does.
      button->setChecked(!want);
      button->click();
      // The click must have reached the wanted state. A disabled button ignores click(), so a
      // dependency that greys the button out makes this compare fail rather than pass silently.
      QCOMPARE(button->isChecked(), want);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      // setText emits textChanged but not textEdited, so only the form's reactions to any text
      // change run.
      edit->setText(value);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
      // The value is taken as an item index. Text that is not a number becomes 0, the first item.
      combo->setCurrentIndex(value.toInt());
    } else {
      QFAIL(qPrintable(QStringLiteral("cannot set ") + name));
    }
  }

 private slots:
  // The shared program folder must exist, or every form built in init would point at nothing.
  void initTestCase() { QVERIFY(folder_.isValid()); }

  void init() {
    // The global settings go back to their defaults before the form is built, because the previous
    // test may have left its own values in MySettings.
    MySettings = TMySettings{};
    form_ = std::make_unique<TForm1>(folder_.path());
    // Shows the default settings in the controls. The dependency rows read "shown:" states
    // straight from this.
    form_->SettingsToControls();
  }

  // Destroying the form here also closes any dialogs or popups it still owns before the next test.
  void cleanup() { form_.reset(); }

  // The window caption is fixed, whatever settings file is loaded.
  void windowTitle() { QCOMPARE(form_->windowTitle(), QStringLiteral("Shelvix")); }

  // The window fits a 1024 × 600 screen less a 32-pixel panel and a title bar: its
  // minimum size is within it, and at that size every page shows all its controls, the
  // option pages scrolling up and down but never sideways.
  void fitsSmallScreen() {
    // 1024 wide and 600 - 32 - 30 = 538 high: the screen less the panel and the title bar named in
    // the comment above.
    const QSize screen(1024, 600 - 32 - 30);
    // The larger of the layout's hint and any fixed minimum, per dimension. This is the smallest
    // size the window manager would allow.
    const QSize minimum = form_->minimumSizeHint().expandedTo(form_->minimumSize());
    QVERIFY2(minimum.width() <= screen.width() && minimum.height() <= screen.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(minimum.width()).arg(minimum.height())));
    // A maximised window would ignore resize, so the state is cleared first.
    form_->setWindowState(Qt::WindowNoState);  // not maximised, as on a larger screen
    form_->resize(screen);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    // An exact match: had the minimum been larger than the screen, resize would have grown the
    // window and this would fail.
    QCOMPARE(form_->size(), screen);
    auto* tabs = Find<QTabWidget>(QStringLiteral("PageControl1"));
    for (int i = 0; i < tabs->count(); ++i) {
      tabs->setCurrentIndex(i);
      // Lets the newly shown page lay itself out before its geometry and scroll bars are read.
      QApplication::processEvents();
      QWidget* page = tabs->widget(i);
      const QRect visible = page->rect();
      const QList<QScrollArea*> areas = page->findChildren<QScrollArea*>();
      for (const QScrollArea* area : areas) {
        // No horizontal bar, and the contents' minimum width fits the viewport. Together these
        // prove there is no sideways scrolling even if a bar's visibility policy differs.
        QVERIFY2(!area->horizontalScrollBar()->isVisible(), qPrintable(tabs->tabText(i)));
        QVERIFY2(area->widget()->minimumSizeHint().width() <= area->viewport()->width(),
                 qPrintable(tabs->tabText(i) + QStringLiteral(": %1 wide in %2")
                                                   .arg(area->widget()->minimumSizeHint().width())
                                                   .arg(area->viewport()->width())));
      }
      // Controls outside a scroll area lie within the page.
      for (const QWidget* control : page->findChildren<QWidget*>()) {
        // Hidden controls and the scroll bars themselves are skipped; a scroll bar may sit on the
        // page edge by design.
        if (!control->isVisibleTo(page) || qobject_cast<const QScrollBar*>(control)) continue;
        bool scrolled = false;
        // Controls inside a scroll area's contents may lie below the visible part, since they are
        // reached by scrolling, so only the rest must fit.
        for (const QScrollArea* area : areas) scrolled = scrolled || area->widget()->isAncestorOf(control);
        if (scrolled) continue;
        // The control's rectangle in page coordinates, from its top-left corner mapped through
        // every parent up to the page.
        const QRect at(control->mapTo(page, QPoint(0, 0)), control->size());
        QVERIFY2(visible.contains(at), qPrintable(tabs->tabText(i) + QStringLiteral(": ") + control->objectName()));
      }
    }
  }

  // One row per control, tagged with its object name: the class it must inherit, its caption
  // (empty means not checked) and the title of the tab it lies on.
  void controls_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("page");
    // Short names for the class names, to keep the rows on one line each.
    const QString cb = QStringLiteral("QCheckBox"), rb = QStringLiteral("QRadioButton"),
                  ed = QStringLiteral("QLineEdit"), gb = QStringLiteral("QGroupBox"), lb = QStringLiteral("QLabel"),
                  sp = QStringLiteral("QSpinBox");
    auto row = [](const char* name, const QString& kind, const QString& caption, const QString& page) {
      QTest::newRow(name) << kind << caption << page;
    };
    // Builds "Переводить "ё" в "е"" from pieces. cbxSpellCheckYo reuses it with a suffix.
    const QString yo = QStringLiteral("Переводить ") + kQuote + QStringLiteral("ё") + kQuote + QStringLiteral(" в ") +
                       kQuote + QStringLiteral("е") + kQuote;

    row("edtDirFrom", ed, QStringLiteral("Обработать файлы в директории"), kTabProcessing);
    row("cbxWorkSubdir", cb, QStringLiteral("Обрабатывать поддиректории"), kTabProcessing);
    row("edtPthToValid", ed, QStringLiteral("fb2 файлы копировать в"), kTabProcessing);
    row("edtPthToNonValid", ed, QStringLiteral("Невалидные fb2 файлы копировать в"), kTabProcessing);
    // The label and its edit expect the same text: the edit's caption comes from this label
    // through its buddy.
    row("Label3", lb, QStringLiteral("Невалидные fb2 файлы копировать в"), kTabProcessing);
    row("edtPthToWarn", ed, QStringLiteral("Специальная директория для подозрительныx fb2 файлов"), kTabProcessing);
    row("edtPthToTrash", ed, QStringLiteral("Директория - корзина"), kTabProcessing);
    // The log shows no caption; only its class and page are checked.
    row("MemoLog", QStringLiteral("QPlainTextEdit"), QString(), kTabProcessing);

    row("gbOutputFiles", gb, QStringLiteral("Выходные файлы создавать"), kTabSettings);
    row("rbFb2Unpack", rb, QStringLiteral("В распакованном виде"), kTabSettings);
    row("rbFb2Zip", rb, QStringLiteral("Архивировать в zip"), kTabSettings);
    row("cbxOutputRename", cb, QStringLiteral("Переименовать по маске"), kTabSettings);
    row("cbxRenameExtendedMode", cb, QStringLiteral("Расширенный режим переименования"), kTabSettings);
    // The mask edit has no label of its own, so its caption is left empty and not checked.
    row("edtOutputRenameMask", ed, QString(), kTabSettings);
    row("cbxCutPathOnSpecDir", cb, QStringLiteral("Убирать папки из имени при переносе невалидных или подозрительных"),
        kTabSettings);
    row("cbxRenameUnicodeFileName", cb, QStringLiteral("Переводить имена файлов из Unicode в ANSI"), kTabSettings);
    // The trailing space is part of the expected caption and must match exactly.
    row("cbxRestrictFb2FileName", cb, QStringLiteral("Ограничивать длину имени файла первыми "), kTabSettings);
    row("edtRestrictFb2FileNameLen", sp, QStringLiteral("символами"), kTabSettings);
    row("Label20", lb, QStringLiteral("символами"), kTabSettings);
    row("gbInputFiles", gb, QStringLiteral("Входные файлы после обработки"), kTabSettings);
    row("cbxInputDel", cb, QStringLiteral("Удалять"), kTabSettings);
    row("cbxInputDelFromArc", cb,
        QStringLiteral("Перепаковывать архив в zip, если в нем есть файлы с расширением не fb2"), kTabSettings);
    row("cbxDoProgress", cb, QStringLiteral("Показывать прогресс"), kTabSettings);
    row("cbxOverwriteLog", cb, QStringLiteral("Перезаписывать Log-файл"), kTabSettings);
    row("cbxBackup", cb, QStringLiteral("Делать копии изменненных файлов"), kTabSettings);
    row("edtBackupPath", ed, QStringLiteral("Путь для бекапа измененных файлов"), kTabSettings);
    row("Label9", lb, QStringLiteral("Путь для бекапа измененных файлов"), kTabSettings);
    row("gbDuplicates", gb, QStringLiteral("Дубликаты"), kTabSettings);
    // The '&' stays in the expected caption because CaptionOf does not strip it from buttons.
    row("cbxDuplicates", cb, QStringLiteral("Проверять &дубликаты по индексу книг"), kTabSettings);
    row("cmbDuplicatesMode", QStringLiteral("QComboBox"), QStringLiteral("&Найденный дубликат"), kTabSettings);
    row("edtPthDuplicates", ed, QStringLiteral("Папка ду&бликатов"), kTabSettings);
    // The browse button beside the duplicates folder, whose text is three dots.
    row("edtPthDuplicatesBtn", QStringLiteral("QToolButton"), QStringLiteral("..."), kTabSettings);
    row("edtEditorText", ed, QStringLiteral("Путь к текстовому редактору 1"), kTabSettings);
    row("edtEditorText2", ed, QStringLiteral("Путь к текстовому редактору 2"), kTabSettings);
    row("edtEditorRead", ed, QStringLiteral("Путь к программе для чтения"), kTabSettings);
    row("edtProgramCompare", ed, QStringLiteral("Путь к программе сравнения файлов"), kTabSettings);
    // Only the first edit of each row of four has a buddy label; the other three have empty
    // captions.
    row("edtCaptionEditor1", ed, QStringLiteral("Названия для кнопок"), kTabSettings);
    row("edtCaptionEditor2", ed, QString(), kTabSettings);
    row("edtCaptionViewer", ed, QString(), kTabSettings);
    row("edtCaptionCompare", ed, QString(), kTabSettings);
    row("edtParamEdit1", ed, QStringLiteral("Дополнительные параметры"), kTabSettings);
    row("edtParamEdit2", ed, QString(), kTabSettings);
    row("edtParamViewer", ed, QString(), kTabSettings);
    row("edtParamCompare", ed, QString(), kTabSettings);

    row("cbxWorkValid", cb, QStringLiteral("Проводить валидацию"), kTabFb2);
    row("cbxValidErrLog", cb, QStringLiteral("Показывать ошибки валидации"), kTabFb2);
    row("cbxRepairMarkup", cb, QStringLiteral("Исправлять частые ошибки разметки при загрузке"), kTabFb2);
    row("cbxSaveOrigFileTime", cb, QStringLiteral("Сохранять исходные дата-время для измененных файлов"), kTabFb2);
    row("cbxEncode2UTF", cb, QStringLiteral("Перекодировать в UTF-8"), kTabFb2);
    row("cbxAlwaysRewrite", cb, QStringLiteral("Всегда перезаписывать файл"), kTabFb2);
    row("cbxFormatXML", cb, QStringLiteral("Форматировать XML"), kTabFb2);
    row("cmbNodeIndent", QStringLiteral("QComboBox"), QStringLiteral("Отступ"), kTabFb2);
    row("cbxEditInvalid", cb, QStringLiteral("Запускать внешний редактор для невалидных файлов"), kTabFb2);
    row("rgWorkAutorNameDo", gb, QStringLiteral("Режим обработки"), kTabFb2);
    row("cbxShowSimilar", cb, QStringLiteral("Показывть похожих авторов"), kTabFb2);
    row("cbxDoAppendNames", cb, QStringLiteral("Добавлять новые имена в таблицу имен"), kTabFb2);
    row("cbxCheckAuthorWithLang", cb, QStringLiteral("Справочник авторов и серий в разрезе языков"), kTabFb2);

    row("gbAuthorTitleSeries", gb, QStringLiteral("Автор, название, серия"), kTabTags);
    row("cbxWorkLatInCyr", cb, QStringLiteral("Заменять латинские символы в словах кириллицы"), kTabTags);
    row("cbxDoCheckTrim", cb, QStringLiteral("Убирать лишние пробелы"), kTabTags);
    row("cbxRemoveQuotation", cb, QStringLiteral("Убирать ограничивающие кавычки"), kTabTags);
    row("cbxCheckDashes", cb, QStringLiteral("Унифицировать тире"), kTabTags);
    row("cbxWorkDot", cb, QStringLiteral("Обрабатывать точки"), kTabTags);
    row("cbxCheckLatCyr", cb, QStringLiteral("Предупреждать об одновр. наличии кириллицы и латиницы в словах"),
        kTabTags);
    row("gbAuthorName", gb, QStringLiteral("Имя автора"), kTabTags);
    row("cbxDoYo2Ye", cb, yo, kTabTags);
    row("cbxWorkAutorName", cb, QStringLiteral("Проверять имя автора"), kTabTags);
    row("cbxDoIgnoreEmailAndHPage", cb, QStringLiteral("Игнорировать теги email и home-page"), kTabTags);
    // The trailing space belongs to the expected title.
    row("rgAuthorIdMode", gb, QStringLiteral("Обработка тега Id "), kTabTags);
    row("gbCorrCyr", gb, QStringLiteral("Проверять соответствие по кириллице"), kTabTags);
    row("cbxCorrCyrAuthor_NS", cb, QStringLiteral("Названия автору "), kTabTags);
    row("cbxCorrCyrLang_ANS", cb, QStringLiteral("Автора и названия языку"), kTabTags);
    row("edtCorrCyrLangs", ed, QStringLiteral("Кириллические языки"), kTabTags);
    row("rgCaseTest", gb, QStringLiteral("Проверка регистра"), kTabTags);
    row("cbxWorkSeriesName", cb, QStringLiteral("Обработка наименования серии"), kTabTags);
    row("cbxWorkSeriesNameAlways", cb, QStringLiteral("Требовать обработку наименования серии"), kTabTags);
    row("cbxGenres", cb, QStringLiteral("Проверять жанры"), kTabTags);
    row("cbxCheckISBN", cb, QStringLiteral("Проверять ISBN"), kTabTags);
    row("cbxSpellCheckYo", cb, yo + QStringLiteral(" перед проверкой в словаре"), kTabTags);
    row("cbxCheckDocDate", cb, QStringLiteral("Проверять дату документа"), kTabTags);
    row("cbxWorkEmptyId", cb, QStringLiteral("Генерировать id для файлов с пустым id"), kTabTags);
    row("edtIdMask", ed, QStringLiteral("Маска id"), kTabTags);
    row("edtIdCount", ed, QStringLiteral("Счетчик"), kTabTags);
    row("cbxId2013", cb, QStringLiteral("id c Librusec 2013 г. считать пустым"), kTabTags);
    row("cbxADChange", cb, QStringLiteral("Заменять пустого автора документа"), kTabTags);
    row("edtDA_Nickname", ed, QStringLiteral("Nickname автора документа"), kTabTags);
    row("cbxDoSuspiciousCover", cb, QStringLiteral("Считать fb2 подозрительным при обложке"), kTabTags);
    row("edtSuspiciousCoverSize", ed, QStringLiteral("Объем, кБ >"), kTabTags);
    row("edtSuspiciousCoverHeight", ed, QStringLiteral("Высота, px >"), kTabTags);
    row("edtSuspiciousCoverWidth", ed, QStringLiteral("Ширина, px >"), kTabTags);
    row("cbxDoShowCoverInfo", cb, QStringLiteral("Показывать информацию об обложке (пытаться исправить при ошибке)"),
        kTabTags);
    row("cbxDoAllPictures", cb, QStringLiteral("Проверять все картинки"), kTabTags);
    row("rgLangDetect", gb, QStringLiteral("Автоопределение языка книги"), kTabTags);
    row("sedLandDetStrSize", sp, QStringLiteral("Размер текста для определения языка, Кб"), kTabTags);
    row("cbxProcessFilesForLangs", cb, QStringLiteral("Обрабатывать файлы только для  языков"), kTabTags);
    row("edtProcessFilesLangs", ed, QString(), kTabTags);
    row("edtPthOtherLangs", ed, QStringLiteral("Дирекория для переноса файлов на других языках"), kTabTags);
    row("lblPthOtherLangs", lb, QStringLiteral("Дирекория для переноса файлов на других языках"), kTabTags);

    // Menus sit outside the tabs, so their page is empty. Their titles are compared with '&'
    // removed.
    row("N1", QStringLiteral("QMenu"), QStringLiteral("Файл"), QString());
    row("miGoM", QStringLiteral("QMenu"), QStringLiteral("Обработка"), QString());
    row("N2", QStringLiteral("QMenu"), QStringLiteral("Справочники"), QString());
    row("miHelp", QStringLiteral("QMenu"), QStringLiteral("Помощь"), QString());
  }

  // The data tag doubles as the object name of the control to check.
  void controls() {
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(QString, page);
    auto* control = Find<QWidget>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(control);
    // inherits() follows the meta-object chain, so a subclass of the expected class passes. On
    // failure the message names the actual class.
    QVERIFY2(control->inherits(kind.toLatin1()), control->metaObject()->className());
    // Rows with an empty caption check only the class and the page.
    if (!caption.isEmpty()) QCOMPARE(CaptionOf(control), caption);
    // Menus expect an empty page, which PageOf returns for anything outside PageControl1.
    QCOMPARE(PageOf(control), page);
  }

  // The tabs must appear in this order, which TMainTab indices used elsewhere in this file rely
  // on.
  void tabPages() {
    auto* tabs = Find<QTabWidget>(QStringLiteral("PageControl1"));
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) titles << tabs->tabText(i);
    // The four titles come from the constants near the top of the file.
    QCOMPARE(titles, QStringList({kTabProcessing, kTabSettings, kTabFb2, kTabTags}));
  }

  // The tag names a radio group or a combo box; each row lists its items in display order.
  void choiceItems_data() {
    QTest::addColumn<QStringList>("items");
    QTest::newRow("rgWorkAutorNameDo") << QStringList{QStringLiteral("Запрашивать при подозрительном файле"),
                                                      QStringLiteral("Переносить в спец. дир. при подозр. файле"),
                                                      QStringLiteral("Запр. при отсутствии автора в справочнике"),
                                                      QStringLiteral("Останавливаться на каждой книге")};
    QTest::newRow("rgLangDetect") << QStringList{QStringLiteral("Не проводить"), QStringLiteral("Только для пустого"),
                                                 QStringLiteral("Проводить всегда")};
    QTest::newRow("rgAuthorIdMode") << QStringList{QStringLiteral("Обрабатывать"), QStringLiteral("Игнорировать"),
                                                   QStringLiteral("Очищать")};
    QTest::newRow("rgCaseTest") << QStringList{QStringLiteral("Не проводить"), QStringLiteral("Простая проверка"),
                                               QStringLiteral("Проверка по словарю")};
    QTest::newRow("cmbDuplicatesMode") << QStringList{
        QStringLiteral("только отметить в журнале"), QStringLiteral("отправлять в папку дубликатов"),
        QStringLiteral("оставлять лучшую копию, другую - в папку дубликатов")};
    QTest::newRow("cmbNodeIndent") << QStringList{
        QStringLiteral("Табуляция"),  QStringLiteral("1 пробел"),   QStringLiteral("2 пробела"),
        QStringLiteral("3 пробела"),  QStringLiteral("4 пробела"),  QStringLiteral("5 пробелов"),
        QStringLiteral("6 пробелов"), QStringLiteral("7 пробелов"), QStringLiteral("8 пробелов")};
  }

  // Collects the texts shown by the tagged control, whichever of the two kinds it is.
  void choiceItems() {
    QFETCH(QStringList, items);
    QStringList shown;
    QObject* control = Find<QObject>(QString::fromLatin1(QTest::currentDataTag()));
    // The radio buttons come from RadioGroupItems, in the order the index counts them.
    if (auto* group = qobject_cast<QGroupBox*>(control))
      for (const QRadioButton* item : RadioGroupItems(group)) shown << item->text();
    // A control of any other type leaves the list empty, so the compare fails unless the row
    // itself is empty.
    if (auto* combo = qobject_cast<QComboBox*>(control))
      for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
    // The order matters as well as the texts, since both the radio index and the combo index are
    // stored as numbers.
    QCOMPARE(shown, items);
  }

  // Each row gives the minimum and the maximum of a spin box named by the tag.
  void spinRanges_data() {
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    // Name length runs from 8 to 248. shownCorrections relies on the upper bound when it clamps
    // 300.
    QTest::newRow("edtRestrictFb2FileNameLen") << 8 << 248;
  }

  void spinRanges() {
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    auto* spin = Find<QSpinBox>(QString::fromLatin1(QTest::currentDataTag()));
    QCOMPARE(spin->minimum(), minimum);
    QCOMPARE(spin->maximum(), maximum);
  }

  // The log page: read-only, bold, unwrapped, with both scroll bars always shown.
  void memo() {
    auto* memo = Find<QPlainTextEdit>(QStringLiteral("MemoLog"));
    QVERIFY(memo->isReadOnly());
    QVERIFY(memo->font().bold());
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Lines written through the core's log reach the memo one per line. The text is joined with
    // '\n' and has no trailing newline.
    form_->Core().Log().WriteLogStr(QStringLiteral("первая"));
    form_->Core().Log().WriteLogStr(QStringLiteral("вторая"));
    QCOMPARE(memo->toPlainText(), QStringLiteral("первая\nвторая"));
  }

  // The id counter accepts digits only. Typing "1a2-3" drops the letter and the dash and leaves
  // "123"; Backspace then removes the last digit.
  void idCountTakesDigitsOnly() {
    auto* edit = Find<QLineEdit>(QStringLiteral("edtIdCount"));
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("1a2-3"));
    QCOMPARE(edit->text(), QStringLiteral("123"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QStringLiteral("12"));
  }

  // Each row is tagged with the action's object name and gives the object name of the menu or
  // toolbar holding it, its text, its shortcut in portable form ("" for none) and whether it
  // starts enabled.
  void menuItems_data() {
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<bool>("enabled");
    auto row = [](const char* name, const char* container, const QString& text, const char* shortcut, bool enabled) {
      QTest::newRow(name) << QString::fromLatin1(container) << text << QString::fromLatin1(shortcut) << enabled;
    };
    // The expected text must match the action text exactly once '&' is removed, spaces included.
    row("miOpenSet", "N1", QStringLiteral("Открыть файл  настроек"), "Ctrl+O", true);
    row("miSaveAsSet", "N1", QStringLiteral("Сохранить настройки как"), "Ctrl+S", true);
    row("miImport", "N1", QStringLiteral("Импорт справочников"), "", true);
    row("miExport", "N1", QStringLiteral("Экспорт справочников"), "", true);
    row("miBookIndex", "N1", QStringLiteral("Индекс книг…"), "", true);
    row("miDuplicates", "N1", QStringLiteral("Дубликаты…"), "", true);
    row("miLibraryExport", "N1", QStringLiteral("Экспорт библиотеки (INPX)…"), "", true);
    row("miDelEmptyDir", "N1", QStringLiteral("Удалить пустые папки"), "", true);
    row("miUndoRun", "N1", QStringLiteral("Отменить последнюю обработку"), "", true);
    row("miExit", "N1", QStringLiteral("Выход"), "", true);
    // Processing, preview and search carry function-key shortcuts; the file actions other than
    // open and save have none.
    row("miGo", "miGoM", QStringLiteral("Обработка"), "F9", true);
    row("miPreview", "miGoM", QStringLiteral("Предпросмотр"), "Shift+F9", true);
    row("miGoCond", "miGoM", QStringLiteral("Поиск по содержимому"), "F8", true);
    row("miAuthors", "N2", QStringLiteral("Авторы"), "", true);
    row("miSeries", "N2", QStringLiteral("Серии"), "", true);
    row("miGenres", "N2", QStringLiteral("Жанры"), "", true);
    row("miNames", "N2", QStringLiteral("Имена"), "", true);
    row("miInvalidId", "N2", QStringLiteral("Плохие Id"), "", true);
    row("miISBN", "N2", QStringLiteral("ISBN"), "", true);
    row("miExclusions", "N2", QStringLiteral("Слова-исключения"), "", true);
    row("miScriptVar", "N2", QStringLiteral("Перменные скрипта"), "", true);
    row("miReadme", "miHelp", QStringLiteral("Описание"), "", true);
    row("miHistory", "miHelp", QStringLiteral("История изменений"), "", true);
    row("miStats", "miHelp", QStringLiteral("Статистика данных"), "", true);
    row("miAbout", "miHelp", QStringLiteral("О программе"), "", true);
    // Toolbar buttons carry their hint as text and tool tip.
    row("btnSetOpen", "ToolBar1", QStringLiteral("Загрузить файл настроек"), "", true);
    // The toolbar rows reuse the action names of the toolbar, not those of the menu items that do
    // the same thing.
    row("btnSetSaveAs", "ToolBar1", QStringLiteral("Сохранить файл настроек"), "", true);
    row("btnGo", "ToolBar1", QStringLiteral("Обработка"), "", true);
    row("btnPreview", "ToolBar1", QStringLiteral("Предпросмотр"), "", true);
    row("btnGoCond", "ToolBar1", QStringLiteral("Поиск по содержимому"), "", true);
    // The stop button starts disabled and is enabled only while busy, as busyButtons checks.
    row("btnStopScan", "ToolBar1", QStringLiteral("Остановить"), "", false);
  }

  // Checks where each action lives and how it reads, from the row of menuItems_data named by the
  // tag.
  void menuItems() {
    QFETCH(QString, container);
    QFETCH(QString, text);
    QFETCH(QString, shortcut);
    QFETCH(bool, enabled);
    auto* action = Find<QAction>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(action);
    // The action must be in the container's own actions list, i.e. placed directly in that menu or
    // toolbar, not in a submenu.
    QVERIFY(Find<QWidget>(container)->actions().contains(action));
    // Mnemonic ampersands are removed before comparing, so the data can list plain texts.
    QCOMPARE(QString(action->text()).remove(QLatin1Char('&')), text);
    // The tool tip must equal the plain text. For toolbar buttons this is the hint they carry as
    // both.
    QCOMPARE(action->toolTip(), text);
    // QKeySequence::toString gives the portable form, such as "Shift+F9", or an empty string when
    // no shortcut is set.
    QCOMPARE(action->shortcut().toString(), shortcut);
    QCOMPARE(action->isEnabled(), enabled);
  }

  // The keyboard reaches every menu: each title and item has a mnemonic, none twice in
  // one menu (nor among the titles), and F10 opens the first menu.
  void menusByKeyboard() {
    // Every title in the menu bar and every item in each menu must have a key after '&', with no
    // key repeated inside one list.
    auto* bar = Find<QMenuBar>(QStringLiteral("MainMenu1"));
    // For each non-separator action, takes the character after the first '&', upper-cased. With no
    // '&', or with '&' as the last character, it gives "нет: " plus the text, which is longer than
    // one character and so fails the check below with the item named.
    const auto mnemonics = [](const QList<QAction*>& actions) {
      QStringList keys;
      for (const QAction* a : actions) {
        if (a->isSeparator()) continue;
        const qsizetype at = a->text().indexOf(QLatin1Char('&'));
        keys << (at >= 0 && at + 1 < a->text().size() ? a->text().mid(at + 1, 1).toUpper() : QStringLiteral("нет: ") + a->text());
      }
      return keys;
    };
    // The first list is the titles of the bar; one list per menu follows.
    QList<QList<QAction*>> menus{bar->actions()};
    // Each action of the bar is taken to carry a menu.
    for (const QAction* title : bar->actions()) menus << title->menu()->actions();
    for (const QList<QAction*>& actions : menus) {
      const QStringList keys = mnemonics(actions);
      for (const QString& key : keys) QVERIFY2(key.size() == 1, qPrintable(key));
      // A set no smaller than the list means no key is used twice. Since keys are upper-cased,
      // "&а" and "&А" count as the same.
      QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()).size(), keys.size());
    }
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    // F10 must open the first menu. QTRY_VERIFY polls until the popup is visible.
    QTest::keyClick(form_.get(), Qt::Key_F10);
    QTRY_VERIFY(bar->actions().constFirst()->menu()->isVisible());
    // The popup is closed so that the window is left with no open menu.
    bar->actions().constFirst()->menu()->close();
  }

  // The toolbar's actions in order, with each separator written as "|".
  void toolbarOrder() {
    QStringList names;
    for (const QAction* action : Find<QToolBar>(QStringLiteral("ToolBar1"))->actions())
      names << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
    QCOMPARE(names, QStringList({QStringLiteral("btnSetOpen"), QStringLiteral("btnSetSaveAs"), QStringLiteral("btnGo"),
                                 QStringLiteral("btnPreview"), QStringLiteral("|"), QStringLiteral("btnGoCond"), QStringLiteral("|"),
                                 QStringLiteral("btnStopScan")}));
  }

  // While busy nothing can start a run or touch the settings files; the stop button can.
  void busyButtons_data() {
    // Every action that starts a run or touches the settings files must be disabled while busy;
    // only stop and exit stay enabled.
    QTest::addColumn<bool>("enabledWhileBusy");
    for (const char* name : {"btnSetOpen", "btnSetSaveAs", "btnGo", "miGo", "btnPreview", "miPreview", "miOpenSet", "miSaveAsSet", "btnGoCond",
                             "miGoCond", "miDelEmptyDir", "miUndoRun", "miImport", "miExport", "miBookIndex",
                             "miDuplicates", "miLibraryExport"})
      QTest::newRow(name) << false;
    QTest::newRow("btnStopScan") << true;
    QTest::newRow("miExit") << true;
  }

  // Turns busy on and off for the action named by the tag and checks its enabled state in between.
  void busyButtons() {
    QFETCH(bool, enabledWhileBusy);
    auto* action = Find<QAction>(QString::fromLatin1(QTest::currentDataTag()));
    auto* tabs = Find<QTabWidget>(QStringLiteral("PageControl1"));
    // Page 2 is shown first so that the switch to page 0 on busy can be seen.
    tabs->setCurrentIndex(2);
    form_->SetBusy(true);
    QCOMPARE(action->isEnabled(), enabledWhileBusy);
    // Going busy brings the first page forward.
    QCOMPARE(tabs->currentIndex(), 0);
    form_->SetBusy(false);
    // After busy ends the stop button is disabled again and processing can be started again.
    QVERIFY(!Find<QAction>(QStringLiteral("btnStopScan"))->isEnabled());
    QVERIFY(Find<QAction>(QStringLiteral("btnGo"))->isEnabled());
  }

  // Grey icons lose nothing when Qt greys them: a disabled toolbar button fades its icon.
  void disabledToolbarIconsFade() {
    // Each toolbar icon must have visibly less ink when disabled, whatever its colours are.
    for (const QAction* action : Find<QToolBar>(QStringLiteral("ToolBar1"))->actions()) {
      if (action->isSeparator()) continue;
      // Both states are drawn at 16 pixels, the size the toolbar uses.
      const QImage normal = action->icon().pixmap(16, QIcon::Normal).toImage();
      const QImage disabled = action->icon().pixmap(16, QIcon::Disabled).toImage();
      QVERIFY(!normal.isNull());
      // 64-bit sums of the alpha channel over all pixels, which stay exact however large the icon
      // is.
      qint64 normalAlpha = 0, disabledAlpha = 0;
      for (int y = 0; y < normal.height(); ++y)
        for (int x = 0; x < normal.width(); ++x) {
          normalAlpha += qAlpha(normal.pixel(x, y));
          disabledAlpha += qAlpha(disabled.pixel(x, y));
        }
      // The disabled icon must keep under half the alpha of the normal one. For example, a normal
      // total of 40000 needs a disabled total below 20000.
      QVERIFY2(disabledAlpha * 2 < normalAlpha, qPrintable(action->objectName()));
    }
  }

  // Closing during a run asks; "Да" stops the run, and the window closes when it ends.
  void closeDuringRunAsks_data() {
    // One row answers "Да" and expects the run to stop and the window to close; the other answers
    // "Нет" and expects both to go on.
    QTest::addColumn<bool>("yes");
    QTest::newRow("stop and close") << true;
    QTest::newRow("go on") << false;
  }
  // Closing while busy asks a question, and the window stays open until the run ends.
  void closeDuringRunAsks() {
    QFETCH(bool, yes);
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    // The global run state is reset so that StopRequested starts false.
    RunState = TRunState{};
    // Marks a run as in progress without starting one.
    form_->SetBusy(true);
    QString question;
    // close() blocks inside the question's own event loop. This zero-delay timer runs within that
    // loop, reads the question and clicks the button whose text matches the row.
    QTimer::singleShot(0, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      question = box->text();
      for (QAbstractButton* button : box->buttons())
        if (button->text() == (yes ? QStringLiteral("Да") : QStringLiteral("Нет"))) button->click();
    });
    // Close is refused while busy, whichever answer was given.
    QVERIFY(!form_->close());
    QCOMPARE(question, QStringLiteral("Идет обработка. Остановить ее и закрыть программу?"));
    // Only "Да" asks the run to stop.
    QCOMPARE(RunState.StopRequested, yes);
    QVERIFY(form_->isVisible());
    // Ending the run is what closes the window when a stop was asked.
    form_->SetBusy(false);
    // Lets the close that follows the end of the run be processed before the visibility is
    // checked.
    QApplication::processEvents();
    QCOMPARE(form_->isVisible(), !yes);
    // Cleared again so that later tests do not inherit a stop request.
    RunState = TRunState{};
  }

  // Before a run the status bar says whether the books will be moved or copied.
  void statusShowsTransferMode() {
    // The status label follows the "delete input" box: copy when it is unticked, move when it is
    // ticked.
    auto* status = Find<QLabel>(QStringLiteral("StatusPanel1"));
    auto* move = Find<QCheckBox>(QStringLiteral("cbxInputDel"));
    // setChecked without a click is enough, so the label follows the box's state itself, not only
    // user clicks.
    move->setChecked(false);
    QCOMPARE(status->text(), QStringLiteral("Обработка: копирование fb2 (исходные файлы остаются)"));
    move->setChecked(true);
    QCOMPARE(status->text(), QStringLiteral("Обработка: перемещение fb2 (исходные файлы удаляются)"));
    // A command's status stays until it is cleared.
    form_->SetStatusText(QStringLiteral("Экспорт завершен"));
    // Text set by a command replaces the mode text and stays until it is cleared.
    QCOMPARE(status->text(), QStringLiteral("Экспорт завершен"));
    // An empty text brings back the mode text for the current state of the box.
    form_->SetStatusText(QString());
    QCOMPARE(status->text(), QStringLiteral("Обработка: перемещение fb2 (исходные файлы удаляются)"));
  }

  // Qt's own texts speak Russian.
  void qtTextsInRussian() {
    // Loads Qt's own Russian translations into the application; it must report success.
    QVERIFY(InstallQtTranslations(*QCoreApplication::instance()));
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    // The mnemonic comes with the translated text, so "Да" keeps its '&'.
    QCOMPARE(box.button(QDialogButtonBox::Yes)->text(), QStringLiteral("&Да"));
  }

  // The window takes the size, position and page it had when it last closed, kept in
  // the section [WINDOW] of Shelvix.ini beside the other values of the file.
  void placementRestored_data() {
    // Each row gives a stored rectangle, whether the window was maximised, the stored page, and
    // the page the window should show. Page 9 lies beyond the four tabs, so the window falls back
    // to 0.
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("shownPage");
    QTest::newRow("normal") << QRect(20, 30, 700, 500) << false << 3 << 3;
    QTest::newRow("maximized") << QRect(10, 10, 640, 480) << true << 2 << 2;
    QTest::newRow("page that does not exist") << QRect(0, 0, 640, 480) << false << 9 << 0;
  }
  void placementRestored() {
    QFETCH(QRect, stored);
    QFETCH(bool, maximized);
    QFETCH(int, page);
    QFETCH(int, shownPage);
    QTemporaryDir folder;
    const QString ini = folder.filePath(QStringLiteral("Shelvix.ini"));
    // The file already holds a [COMMON] value. The check below proves that writing the placement
    // keeps the other values of the file.
    shelvix::test::WriteFile(ini, "[COMMON]\nIdCount=77\n");
    // Writes the [WINDOW] section; it must report success before the values are read back.
    QVERIFY(WriteWindowPlacement(ini, {stored, maximized, page}));
    const TWindowPlacement read = ReadWindowPlacement(ini);
    QCOMPARE(read.Geometry, stored);
    QCOMPARE(read.Maximized, maximized);
    QCOMPARE(read.Page, page);
    QFile file(ini);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The value written before the placement is still in the file.
    QVERIFY(file.readAll().contains("IdCount=77"));

    // The stored rectangle must fit the available screen of the machine running the test.
    // Otherwise the window would move it and the geometry compare below would not hold.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(screen.contains(stored));
    // The form reads the placement from Shelvix.ini in its program folder while it is being built,
    // before it is shown.
    TForm1 form(folder.path());
    // The program folder is kept with a trailing '/'.
    QCOMPARE(form.Core().CurDir(), folder.path() + QLatin1Char('/'));
    QCOMPARE(form.geometry(), stored);
    QCOMPARE(form.windowState().testFlag(Qt::WindowMaximized), maximized);
    // The stored page is shown if it exists; page 9 gives 0.
    QCOMPARE(form.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->currentIndex(), shownPage);
  }

  // FitIntoScreen against a 1280 × 720 screen. A rectangle past the right edge at x 900 with width
  // 800 ends at 1700, so it moves to x = 1280 - 800 = 480. One at y -300 moves down to 0. One
  // larger than the screen in both sizes becomes the screen itself.
  void fitIntoScreen_data() {
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QRect>("fitted");
    const QRect screen(0, 0, 1280, 720);
    QTest::newRow("inside stays") << QRect(100, 50, 800, 600) << QRect(100, 50, 800, 600);
    QTest::newRow("beyond the right edge moves left") << QRect(900, 50, 800, 600) << QRect(480, 50, 800, 600);
    QTest::newRow("above the top moves down") << QRect(100, -300, 800, 600) << QRect(100, 0, 800, 600);
    QTest::newRow("too large shrinks") << QRect(-50, -50, 1920, 1080) << screen;
  }
  // FitIntoScreen is a plain function, checked without any form.
  void fitIntoScreen() {
    QFETCH(QRect, geometry);
    QFETCH(QRect, fitted);
    QCOMPARE(FitIntoScreen(geometry, QRect(0, 0, 1280, 720)), fitted);
  }

  // ShowSettingsError shows a modal critical message, then opens the named tab and focuses the
  // named control.
  void settingsError() {
    auto* tabs = Find<QTabWidget>(QStringLiteral("PageControl1"));
    // Starts on the Tags page so that the switch to Processing can be seen.
    tabs->setCurrentIndex(static_cast<int>(TMainTab::Tags));
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    // The message box is modal: answer it as soon as it shows. A run that cannot start is
    // an error.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The message box runs its own loop, so this zero-delay timer answers it from inside that
    // loop. It records the icon and closes the box.
    QTimer::singleShot(0, this, [&icon] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        icon = box->icon();
        box->close();
      }
    });
    form_->ShowSettingsError(TMainTab::Processing, QStringLiteral("edtPthToWarn"), QStringLiteral("нет папки"));
    QCOMPARE(icon, QMessageBox::Critical);
    // The page of the control is brought forward.
    QCOMPARE(tabs->currentIndex(), static_cast<int>(TMainTab::Processing));
    // After the message closes, the focus is on the control that holds the wrong value.
    QCOMPARE(form_->focusWidget(), Find<QWidget>(QStringLiteral("edtPthToWarn")));
  }

  // Each folder a run checks is named by the control that shows it, on the page the
  // check opens when the folder is wrong.
  void runFoldersNameTheirControls() {
    // Switches on the options that add folders to the run check: backup, validation and files for
    // other languages.
    TMySettings s = NonDefaultSettings();
    s.DoBackUp = s.DoValidation = s.DoProcessFilesForLangs = true;
    // Mode 3 sends duplicates to a folder, so that folder is checked too.
    s.DuplicatesMode = 3;
    MySettings = s;
    form_->SettingsToControls();
    const std::vector<TRunFolder> folders = RunFolders(s);
    // The duplicates folder from NonDefaultSettings must be among those checked.
    QVERIFY(std::any_of(folders.cbegin(), folders.cend(),
                        [](const TRunFolder& f) { return f.path == QLatin1String("/data/duplicates/"); }));
    auto* tabs = Find<QTabWidget>(QStringLiteral("PageControl1"));
    // For each checked folder, the edit named by f.control must exist, lie on the tab f.tab, show
    // f.path exactly and be enabled, so the user can correct it where the check points.
    for (const TRunFolder& f : folders) {
      auto* edit = Find<QLineEdit>(QString::fromLatin1(f.control));
      QVERIFY2(edit, f.control);
      QCOMPARE(PageOf(edit), tabs->tabText(int(f.tab)));
      QCOMPARE(edit->text(), f.path);
      QVERIFY2(edit->isEnabled(), f.control);
    }
  }

  // Every option shown and read back again; options without a control keep their value.
  void roundTrip() {
    // Six files: the sample settings, the defaults, and what was read back from the controls, once
    // for the settings file and once for the program options.
    const QString shownFile = folder_.filePath(QStringLiteral("shown.ini"));
    const QString defaultFile = folder_.filePath(QStringLiteral("default.ini"));
    const QString readFile = folder_.filePath(QStringLiteral("read.ini"));
    const QString shownProgram = folder_.filePath(QStringLiteral("shownProgram.ini"));
    const QString defaultProgram = folder_.filePath(QStringLiteral("defaultProgram.ini"));
    const QString readProgram = folder_.filePath(QStringLiteral("readProgram.ini"));
    QVERIFY(WriteSettingsFile(shownFile, NonDefaultSettings()));
    QVERIFY(WriteSettingsFile(defaultFile, TMySettings{}));
    QVERIFY(WriteProgramIni(shownProgram, NonDefaultProgram()));
    QVERIFY(WriteProgramIni(defaultProgram, TProgramSettings{}));

    // The sample values are shown, then the in-memory values are reset to defaults and read back
    // from the controls. Any value no control carries ends up at its default.
    MySettings = NonDefaultSettings();
    form_->Core().Program() = NonDefaultProgram();
    form_->SettingsToControls();
    MySettings = TMySettings{};
    form_->Core().Program() = TProgramSettings{};
    form_->ControlsToSettings();
    // The indent text is derived from the indent index through NodeIndentFor.
    QCOMPARE(MySettings.NodeIndentStr, NodeIndentFor(NonDefaultSettings().NodeIndentStrIndex));
    QVERIFY(WriteSettingsFile(readFile, MySettings));
    QVERIFY(WriteProgramIni(readProgram, form_->Core().Program()));

    QStringList wrong;
    // For each key of the sample file, the read value must equal the sample when a control shows
    // the key, and the default otherwise. Keys found only in the read file are not checked.
    auto compare = [&wrong](const QString& shownPath, const QString& defaultPath, const QString& readPath) {
      const QVariantMap shown = IniValues(shownPath), defaults = IniValues(defaultPath), read = IniValues(readPath);
      for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        // A sample equal to the default proves nothing about the control, so it is reported as a
        // flaw of the sample itself.
        if (it.value() == defaults.value(it.key())) wrong << QStringLiteral("fixture leaves default: ") + it.key();
        // Keys listed in kKeysWithoutControl, and every key of [COLORS], have no control and must
        // read back as their defaults.
        const bool hasControl =
            !kKeysWithoutControl.contains(it.key()) && !it.key().startsWith(QLatin1String("COLORS/"));
        const QVariant expected = hasControl ? it.value() : defaults.value(it.key());
        // Each mismatch is recorded with the value read and the value expected.
        if (read.value(it.key()) != expected)
          wrong << it.key() + QStringLiteral(": ") + read.value(it.key()).toString() + QStringLiteral(" instead of ") +
                       expected.toString();
      }
    };
    // The same comparison runs for the settings file and for the program options.
    compare(shownFile, defaultFile, readFile);
    compare(shownProgram, defaultProgram, readProgram);
    // All mismatches are reported together in one message.
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
  }

  // What the window shows for stored values outside its controls, and what it stores then.
  void shownCorrections_data() {
    // Each row gives: an edit applied to the default settings, the control to look at, what it
    // must show, a reader for the stored field, and the value stored after reading the controls
    // back.
    QTest::addColumn<TSettingsEdit>("stored");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QVariant>("shown");
    QTest::addColumn<TSettingsValue>("field");
    QTest::addColumn<QVariant>("saved");
    // The rename mask the window fills in when renaming is on and the mask is empty.
    const QString mask = QStringLiteral("#AF\\#A2\\#SN\\#AN - #SNB #BN");

    // A mode past the radio items shows as the first item, and 0 is then stored.
    QTest::newRow("BadNameMode 7") << TSettingsEdit([](TMySettings& s) { s.BadNameMode = 7; })
                                   << QStringLiteral("rgWorkAutorNameDo") << QVariant(0)
                                   << TSettingsValue([](const TMySettings& s) { return s.BadNameMode; }) << QVariant(0);
    // A negative mode shows the first item as well and stores 0.
    QTest::newRow("LangDetectMode -1") << TSettingsEdit([](TMySettings& s) { s.LangDetectMode = -1; })
                                       << QStringLiteral("rgLangDetect") << QVariant(0)
                                       << TSettingsValue([](const TMySettings& s) { return s.LangDetectMode; })
                                       << QVariant(0);
    // 300 exceeds the spin box maximum of 248, so it is clamped to 248 and 248 is stored.
    QTest::newRow("MaxFileNameLength 300")
        << TSettingsEdit([](TMySettings& s) { s.MaxFileNameLength = 300; })
        << QStringLiteral("edtRestrictFb2FileNameLen") << QVariant(248)
        << TSettingsValue([](const TMySettings& s) { return s.MaxFileNameLength; }) << QVariant(248);
    // Index 12 lies past the nine indent items, so the first item, Табуляция, is shown and a tab
    // character is stored as the indent.
    QTest::newRow("NodeIndentStrIndex 12")
        << TSettingsEdit([](TMySettings& s) { s.NodeIndentStrIndex = 12; }) << QStringLiteral("cmbNodeIndent")
        << QVariant(0) << TSettingsValue([](const TMySettings& s) { return s.NodeIndentStr; })
        << QVariant(QStringLiteral("\t"));
    // A folder of just "/" shows as an empty edit and is stored as "/" again.
    QTest::newRow("unset dir") << TSettingsEdit([](TMySettings& s) { s.InDir = QStringLiteral("/"); })
                               << QStringLiteral("edtDirFrom") << QVariant(QString())
                               << TSettingsValue([](const TMySettings& s) { return s.InDir; })
                               << QVariant(QStringLiteral("/"));
    // An empty folder is also stored as "/".
    QTest::newRow("empty dir") << TSettingsEdit([](TMySettings& s) { s.OutDirTrash.clear(); })
                               << QStringLiteral("edtPthToTrash") << QVariant(QString())
                               << TSettingsValue([](const TMySettings& s) { return s.OutDirTrash; })
                               << QVariant(QStringLiteral("/"));
    // The edit shows the value untouched. On saving, blanks are trimmed and a slash is added: "
    // /b/k " becomes "/b/k/".
    QTest::newRow("dir without slash") << TSettingsEdit([](TMySettings& s) { s.BackupPath = QStringLiteral(" /b/k "); })
                                       << QStringLiteral("edtBackupPath") << QVariant(QStringLiteral(" /b/k "))
                                       << TSettingsValue([](const TMySettings& s) { return s.BackupPath; })
                                       << QVariant(QStringLiteral("/b/k/"));
    // The duplicates box and choice together hold the mode: off is 0, the items 1 to 3.
    const auto duplicatesMode = TSettingsValue([](const TMySettings& s) { return s.DuplicatesMode; });
    // Mode 0: the box is unticked and the choice rests on its first item.
    QTest::newRow("duplicates off") << TSettingsEdit([](TMySettings& s) { s.DuplicatesMode = 0; })
                                    << QStringLiteral("cbxDuplicates") << QVariant(false) << duplicatesMode
                                    << QVariant(0);
    QTest::newRow("duplicates off: choice") << TSettingsEdit([](TMySettings& s) { s.DuplicatesMode = 0; })
                                            << QStringLiteral("cmbDuplicatesMode") << QVariant(0) << duplicatesMode
                                            << QVariant(0);
    // Mode 1 ticks the box and chooses the first item; each of modes 1 to 3 chooses item mode - 1.
    QTest::newRow("duplicates logged") << TSettingsEdit([](TMySettings& s) { s.DuplicatesMode = 1; })
                                       << QStringLiteral("cmbDuplicatesMode") << QVariant(0) << duplicatesMode
                                       << QVariant(1);
    QTest::newRow("duplicates moved") << TSettingsEdit([](TMySettings& s) { s.DuplicatesMode = 2; })
                                      << QStringLiteral("cbxDuplicates") << QVariant(true) << duplicatesMode
                                      << QVariant(2);
    // Mode 3 chooses the third item, index 2.
    QTest::newRow("better copy kept") << TSettingsEdit([](TMySettings& s) { s.DuplicatesMode = 3; })
                                      << QStringLiteral("cmbDuplicatesMode") << QVariant(2) << duplicatesMode
                                      << QVariant(3);
    // The duplicates folder gets a trailing slash on saving, like the other folders.
    QTest::newRow("duplicates dir without slash")
        << TSettingsEdit([](TMySettings& s) { s.OutDirDuplicates = QStringLiteral("/d/dup"); })
        << QStringLiteral("edtPthDuplicates") << QVariant(QStringLiteral("/d/dup"))
        << TSettingsValue([](const TMySettings& s) { return s.OutDirDuplicates; }) << QVariant(QStringLiteral("/d/dup/"));
    // The nickname is shown as stored but saved trimmed.
    QTest::newRow("nickname with blanks")
        << TSettingsEdit([](TMySettings& s) { s.DANickname = QStringLiteral("  nick "); })
        << QStringLiteral("edtDA_Nickname") << QVariant(QStringLiteral("  nick "))
        << TSettingsValue([](const TMySettings& s) { return s.DANickname; }) << QVariant(QStringLiteral("nick"));
    // An empty nickname shows and saves "shelvix".
    QTest::newRow("empty nickname") << TSettingsEdit([](TMySettings& s) { s.DANickname.clear(); })
                                    << QStringLiteral("edtDA_Nickname") << QVariant(QStringLiteral("shelvix"))
                                    << TSettingsValue([](const TMySettings& s) { return s.DANickname; })
                                    << QVariant(QStringLiteral("shelvix"));
    // The box shows unticked while the stored true is saved back unchanged.
    QTest::newRow("spell check with yo") << TSettingsEdit([](TMySettings& s) { s.DoSpellCheckWithYo = true; })
                                         << QStringLiteral("cbxSpellCheckYo") << QVariant(false)
                                         << TSettingsValue([](const TMySettings& s) { return s.DoSpellCheckWithYo; })
                                         << QVariant(true);
    // Renaming on with an empty mask shows and saves the default mask.
    QTest::newRow("renaming without mask")
        << TSettingsEdit([](TMySettings& s) {
             s.DoRename = true;
             s.RenameMask.clear();
           })
        << QStringLiteral("edtOutputRenameMask") << QVariant(mask)
        << TSettingsValue([](const TMySettings& s) { return s.RenameMask; }) << QVariant(mask);
    // With renaming off, an empty mask stays empty.
    QTest::newRow("no renaming, no mask")
        << TSettingsEdit([](TMySettings& s) { s.RenameMask.clear(); }) << QStringLiteral("edtOutputRenameMask")
        << QVariant(QString()) << TSettingsValue([](const TMySettings& s) { return s.RenameMask; })
        << QVariant(QString());
    // An empty id mask shows and saves the literal default mask.
    QTest::newRow("generated ids without mask")
        << TSettingsEdit([](TMySettings& s) { s.IdMask.clear(); }) << QStringLiteral("edtIdMask")
        << QVariant(QStringLiteral("SHELVIX-#MD5HASH")) << TSettingsValue([](const TMySettings& s) { return s.IdMask; })
        << QVariant(QStringLiteral("SHELVIX-#MD5HASH"));
  }

  // Applies the row's edit to the defaults that init left in MySettings, shows them, checks the
  // control, then reads the controls back and checks the stored field.
  void shownCorrections() {
    QFETCH(TSettingsEdit, stored);
    QFETCH(QString, control);
    QFETCH(QVariant, shown);
    QFETCH(TSettingsValue, field);
    QFETCH(QVariant, saved);
    stored(MySettings);
    // Shows the edited settings in the controls, where out-of-range values are corrected.
    form_->SettingsToControls();
    QCOMPARE(ShownValue(Find<QObject>(control)), shown);
    // Reads every control back into MySettings, applying the saving rules of each row.
    form_->ControlsToSettings();
    QCOMPARE(field(MySettings), saved);
  }

  // A counter edit left empty is read back as 1, whatever value the counter had before.
  void idCountNotANumber() {
    form_->Core().Program().IdCount = 99;
    Find<QLineEdit>(QStringLiteral("edtIdCount"))->clear();
    form_->ControlsToSettings();
    QCOMPARE(form_->Core().Program().IdCount, qint64(1));
  }

  // Starting from the default options shown: the given controls are set, then the user
  // changes one control, and a control shows the effect.
  void dependencies_data() {
    // Each row gives: "name=value" items set silently, one control changed as a user would, the
    // target widget, the property to read (enabled, checked, text or base) and its expected value.
    // An empty control checks the defaults as shown.
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("expected");
    const QString mask = QStringLiteral("#AF\\#A2\\#SN\\#AN - #SNB #BN");
    // "base" compares the widget's Base palette colour with the application's Base and Button
    // colours, so that greyed-out edits can be told apart.
    const QString en = QStringLiteral("enabled"), ch = QStringLiteral("checked"), tx = QStringLiteral("text"),
                  base = QStringLiteral("base");
    auto row = [](const char* name, const QStringList& given, const char* control, const char* value,
                  const char* target, const QString& property, const QVariant& expected) {
      QTest::newRow(name) << given << QString::fromLatin1(control) << QString::fromUtf8(value)
                          << QString::fromLatin1(target) << property << expected;
    };
    const QStringList none;

    // Enabled states of the default options, as shown.
    row("shown: rename mask off", none, "", "", "edtOutputRenameMask", en, false);
    // A disabled mask edit is painted in the Button colour; an enabled one in the normal Base
    // colour.
    row("shown: rename mask colour", none, "", "", "edtOutputRenameMask", base, QStringLiteral("Button"));
    row("shown: backup path off", none, "", "", "edtBackupPath", en, false);
    row("shown: backup browse off", none, "", "", "edtBackupPathBtn", en, false);
    row("shown: name length off", none, "", "", "edtRestrictFb2FileNameLen", en, false);
    row("shown: cover size off", none, "", "", "edtSuspiciousCoverSize", en, false);
    row("shown: other languages off", none, "", "", "lblPthOtherLangs", en, false);
    row("shown: id mask on", none, "", "", "edtIdMask", en, true);
    row("shown: id mask colour", none, "", "", "edtIdMask", base, QStringLiteral("Base"));

    row("rename on: mask", none, "cbxOutputRename", "1", "edtOutputRenameMask", en, true);
    row("rename on: mask colour", none, "cbxOutputRename", "1", "edtOutputRenameMask", base, QStringLiteral("Base"));
    row("rename on: default mask", none, "cbxOutputRename", "1", "edtOutputRenameMask", tx, mask);
    // An own mask present before renaming is turned on is kept, not replaced by the default.
    row("rename on: own mask kept", {QStringLiteral("edtOutputRenameMask=#BN")}, "cbxOutputRename", "1",
        "edtOutputRenameMask", tx, QStringLiteral("#BN"));
    row("rename on: cut path", none, "cbxOutputRename", "1", "cbxCutPathOnSpecDir", en, true);
    row("rename on: extended mode", none, "cbxOutputRename", "1", "cbxRenameExtendedMode", en, true);
    row("rename off: mask", {QStringLiteral("cbxOutputRename=1")}, "cbxOutputRename", "0", "edtOutputRenameMask", en,
        false);
    row("rename off: cut path", {QStringLiteral("cbxOutputRename=1")}, "cbxOutputRename", "0", "cbxCutPathOnSpecDir",
        en, false);
    row("rename off: extended mode", {QStringLiteral("cbxOutputRename=1")}, "cbxOutputRename", "0",
        "cbxRenameExtendedMode", en, false);
    row("validation off: path", none, "cbxWorkValid", "0", "edtPthToNonValid", en, false);
    row("validation off: label", none, "cbxWorkValid", "0", "Label3", en, false);
    row("validation off: error log", none, "cbxWorkValid", "0", "cbxValidErrLog", en, false);
    row("validation on: path", {QStringLiteral("cbxWorkValid=0")}, "cbxWorkValid", "1", "edtPthToNonValid", en, true);
    row("input kept: repack", none, "cbxInputDel", "0", "cbxInputDelFromArc", en, false);
    row("input deleted: repack", {QStringLiteral("cbxInputDel=0")}, "cbxInputDel", "1", "cbxInputDelFromArc", en, true);
    row("author check off: id mode", none, "cbxWorkAutorName", "0", "rgAuthorIdMode", en, false);
    row("author check off: email", none, "cbxWorkAutorName", "0", "cbxDoIgnoreEmailAndHPage", en, false);
    row("ids off: mask", none, "cbxWorkEmptyId", "0", "edtIdMask", en, false);
    row("ids off: mask colour", none, "cbxWorkEmptyId", "0", "edtIdMask", base, QStringLiteral("Button"));
    row("ids off: counter", none, "cbxWorkEmptyId", "0", "edtIdCount", en, false);
    row("ids off: counter colour", none, "cbxWorkEmptyId", "0", "edtIdCount", base, QStringLiteral("Button"));
    // Ticking id generation with an empty mask fills in the default mask.
    row("ids on: default mask", {QStringLiteral("cbxWorkEmptyId=0"), QStringLiteral("edtIdMask=")}, "cbxWorkEmptyId",
        "1", "edtIdMask", tx, QStringLiteral("SHELVIX-#MD5HASH"));
    row("backup on: path", none, "cbxBackup", "1", "edtBackupPath", en, true);
    row("backup on: label", none, "cbxBackup", "1", "Label9", en, true);
    row("series off: always", none, "cbxWorkSeriesName", "0", "cbxWorkSeriesNameAlways", en, false);
    row("doc author off: nickname", none, "cbxADChange", "0", "edtDA_Nickname", en, false);
    // A nickname made only of blanks, or an empty one, turns into "shelvix" as soon as it is set.
    row("nickname blank", none, "edtDA_Nickname", "   ", "edtDA_Nickname", tx, QStringLiteral("shelvix"));
    row("nickname empty", none, "edtDA_Nickname", "", "edtDA_Nickname", tx, QStringLiteral("shelvix"));
    // Text with something in it is kept as typed, leading blank included.
    row("nickname typed", none, "edtDA_Nickname", " x", "edtDA_Nickname", tx, QStringLiteral(" x"));
    // The radio buttons of a group are named after it with their index, rgLangDetect_0 being the
    // first.
    row("no language detection", none, "rgLangDetect_0", "1", "sedLandDetStrSize", en, false);
    row("language detection for empty", {QStringLiteral("rgLangDetect_0=1")}, "rgLangDetect_1", "1",
        "sedLandDetStrSize", en, true);
    row("cover limits on: size", none, "cbxDoSuspiciousCover", "1", "edtSuspiciousCoverSize", en, true);
    row("cover limits on: height", none, "cbxDoSuspiciousCover", "1", "edtSuspiciousCoverHeight", en, true);
    row("cover limits on: width", none, "cbxDoSuspiciousCover", "1", "edtSuspiciousCoverWidth", en, true);
    row("languages on: list", none, "cbxProcessFilesForLangs", "1", "edtProcessFilesLangs", en, true);
    row("languages on: path", none, "cbxProcessFilesForLangs", "1", "edtPthOtherLangs", en, true);
    row("languages on: label", none, "cbxProcessFilesForLangs", "1", "lblPthOtherLangs", en, true);
    row("languages on: browse", none, "cbxProcessFilesForLangs", "1", "edtPthOtherLangsBtn", en, true);
    row("name length on", none, "cbxRestrictFb2FileName", "1", "edtRestrictFb2FileNameLen", en, true);
    row("cover info off: all pictures", none, "cbxDoShowCoverInfo", "0", "cbxDoAllPictures", en, false);
    row("shown: duplicates choice off", none, "", "", "cmbDuplicatesMode", en, false);
    row("shown: duplicates folder off", none, "", "", "edtPthDuplicates", en, false);
    row("duplicates on: choice", none, "cbxDuplicates", "1", "cmbDuplicatesMode", en, true);
    // With the box ticked and the first choice (log only) kept, the duplicates folder and its
    // browse button stay disabled.
    row("duplicates logged: folder off", none, "cbxDuplicates", "1", "edtPthDuplicates", en, false);
    row("duplicates logged: browse off", none, "cbxDuplicates", "1", "edtPthDuplicatesBtn", en, false);
    const QStringList duplicatesOn = {QStringLiteral("cbxDuplicates=1")};
    // Choosing item 1 or 2 (moving duplicates) enables the folder, its browse button and its
    // label.
    row("duplicates moved: folder", duplicatesOn, "cmbDuplicatesMode", "1", "edtPthDuplicates", en, true);
    row("duplicates moved: browse", duplicatesOn, "cmbDuplicatesMode", "1", "edtPthDuplicatesBtn", en, true);
    row("better copy kept: label", duplicatesOn, "cmbDuplicatesMode", "2", "lblPthDuplicates", en, true);
    const QStringList movedOn = {QStringLiteral("cbxDuplicates=1"), QStringLiteral("cmbDuplicatesMode=2")};
    // Unticking the box greys out the folder and the choice again, whatever was chosen.
    row("duplicates off again: folder", movedOn, "cbxDuplicates", "0", "edtPthDuplicates", en, false);
    row("duplicates off again: choice", movedOn, "cbxDuplicates", "0", "cmbDuplicatesMode", en, false);

    const QStringList dotAndQuotes = {QStringLiteral("cbxWorkDot=1"), QStringLiteral("cbxRemoveQuotation=1")};
    // Unticking trim also unticks dots and quotes, which depend on it.
    row("trim off: dots", dotAndQuotes, "cbxDoCheckTrim", "0", "cbxWorkDot", ch, false);
    row("trim off: quotes", dotAndQuotes, "cbxDoCheckTrim", "0", "cbxRemoveQuotation", ch, false);
    const QStringList noTrim = {QStringLiteral("cbxDoCheckTrim=0"), QStringLiteral("cbxWorkDot=0"),
                                QStringLiteral("cbxRemoveQuotation=0")};
    // Ticking dots or quotes ticks trim back on.
    row("dots on: trim", noTrim, "cbxWorkDot", "1", "cbxDoCheckTrim", ch, true);
    row("quotes on: trim", noTrim, "cbxRemoveQuotation", "1", "cbxDoCheckTrim", ch, true);
    // Dashes alone do not bring trim back.
    row("dashes on: trim stays off", noTrim, "cbxCheckDashes", "1", "cbxDoCheckTrim", ch, false);
    const QStringList dotsNoTrim = {QStringLiteral("cbxDoCheckTrim=0"), QStringLiteral("cbxWorkDot=1")};
    // With dots ticked, a click on dashes or on the Latin/Cyrillic box, in either direction, ticks
    // trim again.
    row("dashes with dots: trim", dotsNoTrim, "cbxCheckDashes", "1", "cbxDoCheckTrim", ch, true);
    row("lat-cyr with dots: trim", dotsNoTrim, "cbxCheckLatCyr", "0", "cbxDoCheckTrim", ch, true);
  }

  // Sets the given state silently, makes the user's change if there is one, then reads the named
  // property of the target.
  void dependencies() {
    QFETCH(QStringList, given);
    QFETCH(QString, control);
    QFETCH(QString, value);
    QFETCH(QString, target);
    QFETCH(QString, property);
    QFETCH(QVariant, expected);
    for (const QString& item : given) {
      // Split at the first '=': "edtIdMask=" gives an empty value and clears the mask.
      const qsizetype eq = item.indexOf(QLatin1Char('='));
      SetControl(item.left(eq), item.mid(eq + 1), false);
    }
    // Rows with an empty control check only the state as shown.
    if (!control.isEmpty()) SetControl(control, value, true);

    auto* widget = Find<QWidget>(target);
    QVERIFY(widget);
    QVariant actual;
    if (property == QLatin1String("enabled")) actual = widget->isEnabled();
    if (property == QLatin1String("checked")) actual = qobject_cast<QAbstractButton*>(widget)->isChecked();
    if (property == QLatin1String("text")) actual = qobject_cast<QLineEdit*>(widget)->text();
    if (property == QLatin1String("base")) {
      const QColor color = widget->palette().color(QPalette::Base);
      // The application's default palette for this widget's class, which is what an untouched
      // enabled widget shows.
      const QPalette standard = QApplication::palette(widget);
      // A colour that matches neither role is reported by its hex name, so the failure shows what
      // was painted.
      actual = color == standard.color(QPalette::Base)     ? QStringLiteral("Base")
               : color == standard.color(QPalette::Button) ? QStringLiteral("Button")
                                                           : color.name();
    }
    QCOMPARE(actual, expected);
  }

  // The progress panel: a bar over the full height whose width follows done/total (halves
  // rounded to even), a percentage at the top, nothing when progress is off.
  void progressPanel_data() {
    // Each row gives whether progress is shown, the done and total counts, the expected bar width
    // and whether a percentage is drawn. A full bar is 75 pixels: 1 of 6 gives 12.5, rounded to
    // even 12; 3 of 4 gives 56.25, so 56; 5 of 5 gives 75.
    QTest::addColumn<bool>("show");
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("barWidth");
    QTest::addColumn<bool>("text");
    // A total of 0 draws neither bar nor text, and neither does progress switched off; 0 of 4
    // draws the text but no bar.
    QTest::newRow("nothing counted") << true << 0 << 0 << 0 << false;
    QTest::newRow("progress off") << false << 1 << 2 << 0 << false;
    QTest::newRow("start") << true << 0 << 4 << 0 << true;
    QTest::newRow("a sixth") << true << 1 << 6 << 12 << true;
    QTest::newRow("three quarters") << true << 3 << 4 << 56 << true;
    QTest::newRow("all") << true << 5 << 5 << 75 << true;
  }

  // Renders the panel off screen and checks the bottom row for the bar and the rows above it for
  // the text.
  void progressPanel() {
    QFETCH(bool, show);
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(int, barWidth);
    QFETCH(bool, text);
    // The panel's face colour; the inverted bar colour below is derived from it.
    const QColor face(0xF0, 0xF0, 0xF0);
    QFont font = QApplication::font();
    // A fixed pixel size keeps the percentage small enough to leave the bottom row free.
    font.setPixelSize(10);
    // A static render into a 30-pixel-high image as wide as the panel, with no widget needed.
    const QImage image = TProgressPanel::Render(QSize(TProgressPanel::kWidth, 30), font, face, show, done, total);
    // Navy ORed with the inverted face.
    const QRgb bar = qRgb(0x0F, 0x0F, 0x8F);
    const int bottom = image.height() - 1;
    // The bottom row shows only the bar: bar colour up to barWidth, face colour after it.
    for (int x = 0; x < image.width(); ++x) QCOMPARE(image.pixel(x, bottom), x < barWidth ? bar : face.rgb());
    // The percentage: pixels above that differ from the bottom row (navy beside the bar,
    // white under it).
    bool drawn = false;
    // Text is present when any pixel above the bottom row differs from the bottom pixel in its
    // column.
    for (int y = 0; y < bottom; ++y)
      for (int x = 0; x < image.width(); ++x) drawn = drawn || image.pixel(x, y) != image.pixel(x, bottom);
    QCOMPARE(drawn, text);
  }
};

// A private runtime folder keeps the platform plugin quiet when the session has none.
int main(int argc, char* argv[]) {
  // The temporary folder lives until main returns, as long as the application that uses it.
  QTemporaryDir runtimeDir;
  // Set only when the session gives no runtime folder; an existing one is left in place.
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
  // The widget tests need a QApplication, not just a core application.
  QApplication app(argc, argv);
  TstMainWindow test;
  // Passing argc and argv lets the usual QTest options pick single test functions or data rows.
  return QTest::qExec(&test, argc, argv);
}
#include "tst_mainwindow.moc"
