/*
 * The main window TForm1 maps the global MySettings and the core's TProgramSettings onto the
 * controls through tables of member pointers and keeps dependent controls enabled in step with
 * their boxes. It forwards commands to core_, which does the work and calls back through
 * ShowMessage, SetBusy, SetStatusText and the other methods at the end. ControlsToSettings runs
 * before each run, profile save and close, so the settings hold what is shown; SettingsToControls
 * runs after anything that loads or changes settings. busy_ and RunState.InProcess together block
 * a second run, and closeEvent puts off closing until a run has stopped. Start runs the core's
 * start-up once and, in packet mode, runs once and closes with an exit code.
 */
#include "mainwindow/MainWindow.h"

#include <QEvent>
#include <QMetaObject>

#include "base/ExitCodes.h"
#include "base/RunState.h"
#include "base/Settings.h"
#include "bookeditor/NameDlg.h"
#include "db/DatabaseError.h"
#include "mainwindow/AboutBox.h"
#include "mainwindow/ProgressPanel.h"
#include "mainwindow/RefMenu.h"
#include "refdb/DataModule.h"
#include "refdb/RefDataCommands.h"
#include "refdialogs/RefDataDlg.h"
#include "refdialogs/StatsDlg.h"
#include "ui_MainWindow.h"
#include "widgets/ColumnFlowLayout.h"
#include "widgets/RadioGroup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QIntValidator>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QGridLayout>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <limits>
#include <vector>

namespace shelvix {

namespace {

// The same caption titles the window and the message boxes of ShowMessage and AskYesNo.
const QString kCaption = QStringLiteral("Shelvix");

// "Предпросмотр": the triangle of "Обработка" in outline, a run that changes nothing.
QIcon OutlinedPlayIcon(const QColor& color) {
  QIcon icon;
  // Example for 16: margin 3.2, pen width 1.6, triangle at (3.2, 2.56), (13.44, 8) and (3.2,
  // 13.44).
  for (const int size : {16, 24, 32, 48}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal margin = size * 0.2;
    painter.setPen(QPen(color, std::max(1.5, size / 10.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolygon(QPolygonF{QPointF(margin, margin * 0.8), QPointF(size - margin * 0.8, size / 2.0),
                                  QPointF(margin, size - margin * 0.8)});
    icon.addPixmap(pixmap);
  }
  return icon;
}

// Which control shows which option. One table serves both directions.
struct TCheckBinding {
  QCheckBox* box;
  // s.*field reads the member in SettingsToControls and assigns it in ControlsToSettings, so each
  // pair is written once.
  bool TMySettings::*field;
};
struct TTextBinding {
  QLineEdit* edit;
  QString TMySettings::*field;
};
struct TNumberBinding {
  QLineEdit* edit;
  int TMySettings::*field;
};
struct TRadioBinding {
  QGroupBox* group;
  int TMySettings::*field;
};
struct TProgramBinding {
  QLineEdit* edit;
  // These point into the core's TProgramSettings, not into MySettings.
  QString TProgramSettings::*field;
};

// Each call builds a new table from the current ui pointers; the order of the entries does not
// matter.
std::vector<TCheckBinding> CheckBindings(Ui::TForm1& ui) {
  return {
      {ui.cbxWorkSubdir, &TMySettings::DoSubDir},
      {ui.cbxOutputRename, &TMySettings::DoRename},
      {ui.cbxRenameExtendedMode, &TMySettings::DoRenameExtendedMode},
      {ui.cbxEditInvalid, &TMySettings::DoEditInvalidFile},
      {ui.cbxInputDel, &TMySettings::DoDelInpFiles},
      {ui.cbxInputDelFromArc, &TMySettings::DoDelInpFromArc},
      {ui.cbxDoProgress, &TMySettings::DoProgress},
      {ui.cbxWorkValid, &TMySettings::DoValidation},
      {ui.cbxWorkEmptyId, &TMySettings::DoEmptyNoValid},
      {ui.cbxWorkLatInCyr, &TMySettings::DoLat2Cyr},
      {ui.cbxWorkAutorName, &TMySettings::DoCheckName},
      {ui.cbxBackup, &TMySettings::DoBackUp},
      {ui.cbxOverwriteLog, &TMySettings::DoOverwriteLog},
      {ui.cbxWorkSeriesName, &TMySettings::DoCheckSeries},
      {ui.cbxId2013, &TMySettings::DoId2013},
      {ui.cbxADChange, &TMySettings::DoReplEmptyDocAuthor},
      {ui.cbxGenres, &TMySettings::DoCheckGenres},
      {ui.cbxSaveOrigFileTime, &TMySettings::DoSaveOrigFileTime},
      {ui.cbxWorkSeriesNameAlways, &TMySettings::DoCheckSeriesAlways},
      {ui.cbxWorkDot, &TMySettings::DoWorkDot},
      {ui.cbxValidErrLog, &TMySettings::DoValidErrLog},
      {ui.cbxRepairMarkup, &TMySettings::DoRepairMarkup},
      {ui.cbxRenameUnicodeFileName, &TMySettings::DoRenameUnicodeFileName},
      {ui.cbxFileNamesCp1251, &TMySettings::DoFileNamesCp1251},
      {ui.cbxShowSimilar, &TMySettings::DoShowSimilarAuthors},
      {ui.cbxDoAppendNames, &TMySettings::DoAppendNames},
      {ui.cbxEncode2UTF, &TMySettings::Encode2UTF},
      {ui.cbxCutPathOnSpecDir, &TMySettings::DoCutPathOnSpecDir},
      {ui.cbxCheckISBN, &TMySettings::DoCheckISBN},
      {ui.cbxDoShowCoverInfo, &TMySettings::DoShowCoverInfo},
      {ui.cbxDoSuspiciousCover, &TMySettings::DoSuspiciousCover},
      {ui.cbxDoYo2Ye, &TMySettings::DoYo2Ye},
      {ui.cbxRemoveQuotation, &TMySettings::DoRemoveQuotation},
      {ui.cbxDoIgnoreEmailAndHPage, &TMySettings::DoIgnoreAuthEMailHPage},
      {ui.cbxDoCheckTrim, &TMySettings::DoCheckTrim},
      {ui.cbxCheckAuthorWithLang, &TMySettings::DoCheckAuthorSeriesWithLang},
      {ui.cbxCheckLatCyr, &TMySettings::DoCheckLatCyr},
      {ui.cbxCorrCyrAuthor_NS, &TMySettings::DoCorrCyrAuthor_NS},
      {ui.cbxCorrCyrLang_ANS, &TMySettings::DoCorrCyrLang_ANS},
      {ui.cbxProcessFilesForLangs, &TMySettings::DoProcessFilesForLangs},
      {ui.cbxDoAllPictures, &TMySettings::DoCheckAllPuctures},
      {ui.cbxAlwaysRewrite, &TMySettings::AlwaysRewrite},
      {ui.cbxFormatXML, &TMySettings::DoFormatXML},
      {ui.cbxCheckDashes, &TMySettings::DoCheckDash},
      {ui.cbxCheckDocDate, &TMySettings::DoCheckDocDate},
      {ui.cbxRestrictFb2FileName, &TMySettings::DoRestrictFileNameLength},
  };
}

// Directories are kept apart from the other texts because they go through DirForEdit on the way in
// and NormalizeDirSetting on the way out.
std::vector<TTextBinding> DirBindings(Ui::TForm1& ui) {
  return {
      {ui.edtDirFrom, &TMySettings::InDir},
      {ui.edtPthToValid, &TMySettings::OutDir},
      {ui.edtPthToNonValid, &TMySettings::OutDirNonValid},
      {ui.edtPthToWarn, &TMySettings::OutDirWarn},
      {ui.edtBackupPath, &TMySettings::BackupPath},
      {ui.edtPthToTrash, &TMySettings::OutDirTrash},
      {ui.edtPthOtherLangs, &TMySettings::PathForOtherLangsFiles},
      {ui.edtPthDuplicates, &TMySettings::OutDirDuplicates},
  };
}

std::vector<TTextBinding> TextBindings(Ui::TForm1& ui) {
  return {
      {ui.edtProcessFilesLangs, &TMySettings::ProcessFilesLangs},
      {ui.edtOutputRenameMask, &TMySettings::RenameMask},
      {ui.edtIdMask, &TMySettings::IdMask},
      {ui.edtCorrCyrLangs, &TMySettings::CorrCyrLangs},
  };
}

// The same three edits also get the integer validators and follow cbxDoSuspiciousCover for their
// enabled state.
std::vector<TNumberBinding> NumberBindings(Ui::TForm1& ui) {
  return {
      {ui.edtSuspiciousCoverSize, &TMySettings::SuspiciousCoverSize},
      {ui.edtSuspiciousCoverHeight, &TMySettings::SuspiciousCoverHeight},
      {ui.edtSuspiciousCoverWidth, &TMySettings::SuspiciousCoverWidth},
  };
}

// A radio group's setting is the index of its checked button.
std::vector<TRadioBinding> RadioBindings(Ui::TForm1& ui) {
  return {
      {ui.rgWorkAutorNameDo, &TMySettings::BadNameMode},
      {ui.rgLangDetect, &TMySettings::LangDetectMode},
      {ui.rgAuthorIdMode, &TMySettings::AuthorIdMode},
      {ui.rgCaseTest, &TMySettings::SpellCheckCaseMode},
  };
}

std::vector<TProgramBinding> ProgramBindings(Ui::TForm1& ui) {
  return {
      {ui.edtEditorText, &TProgramSettings::TextEdit},        {ui.edtEditorText2, &TProgramSettings::TextEdit2},
      {ui.edtEditorRead, &TProgramSettings::TextRead},        {ui.edtProgramCompare, &TProgramSettings::TextCompare},
      {ui.edtCaptionEditor1, &TProgramSettings::CaptionEdit}, {ui.edtCaptionEditor2, &TProgramSettings::CaptionEdit2},
      {ui.edtCaptionViewer, &TProgramSettings::CaptionRead},  {ui.edtCaptionCompare, &TProgramSettings::CaptionCompare},
      {ui.edtParamEdit1, &TProgramSettings::ParamEdit},       {ui.edtParamEdit2, &TProgramSettings::ParamEdit2},
      {ui.edtParamViewer, &TProgramSettings::ParamRead},      {ui.edtParamCompare, &TProgramSettings::ParamCompare},
  };
}

// The icon with faded pixmaps for its disabled state, so that a disabled toolbar button
// looks disabled also when its icon has no colour to lose.
QIcon FadedWhenDisabled(const QIcon& icon) {
  QIcon faded;
  // Each size the icon holds gets its normal pixmap unchanged and a disabled copy drawn at 30 %
  // opacity.
  for (const QSize& size : icon.availableSizes()) {
    const QPixmap normal = icon.pixmap(size);
    QPixmap disabled(normal.size());
    // The ratio is copied so that on high-DPI screens the faded copy has the same logical size as
    // the normal one.
    disabled.setDevicePixelRatio(normal.devicePixelRatio());
    disabled.fill(Qt::transparent);
    QPainter painter(&disabled);
    painter.setOpacity(0.3);
    painter.drawPixmap(0, 0, normal);
    // The painter is ended before the pixmap is added, so the drawing is finished when the icon
    // takes it.
    painter.end();
    faded.addPixmap(normal, QIcon::Normal);
    faded.addPixmap(disabled, QIcon::Disabled);
  }
  return faded;
}

// An unset directory ("/") is shown as an empty edit.
QString DirForEdit(const QString& dir) { return dir == QLatin1String("/") ? QString() : dir; }

QToolButton* BrowseButtonOf(const QWidget* window, const QLineEdit* edit) {
  // The button is found by name: edit "edtBackupPath" has button "edtBackupPathBtn"; null when
  // there is none.
  return window->findChild<QToolButton*>(edit->objectName() + QStringLiteral("Btn"));
}

}  // namespace

TForm1::TForm1(const QString& programDir, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TForm1>()), core_(programDir, *this) {
  ui->setupUi(this);
  setWindowTitle(kCaption);

  progressPanel_ = new TProgressPanel(ui->StatusBar1);
  statusText_ = new QLabel(ui->StatusBar1);
  statusText_->setObjectName(QStringLiteral("StatusPanel1"));
  ui->StatusBar1->addWidget(progressPanel_);
  // The stretch of 1 gives the status text all the width the progress panel leaves.
  ui->StatusBar1->addWidget(statusText_, 1);

  ui->btnSetOpen->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  ui->btnSetSaveAs->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  ui->btnGo->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  ui->btnPreview->setIcon(OutlinedPlayIcon(palette().color(QPalette::WindowText)));
  ui->btnGoCond->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  ui->btnStopScan->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
  // Grey icons look the same disabled: a disabled button shows its icon faded.
  for (QAction* action : ui->ToolBar1->actions())
    if (!action->isSeparator()) action->setIcon(FadedWhenDisabled(action->icon()));
  ui->ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);

  // The three columns of "Обработка тегов", and the two at the top of "Настройки", wrap
  // when the window is narrower than they are.
  const int columnSpacing = 2 * style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
  // The margins are read before the old layout is deleted, since a widget cannot take a new layout
  // while it has one.
  const QMargins margins = ui->saTagsContents->layout()->contentsMargins();
  delete ui->saTagsContents->layout();
  auto* columns = new TColumnFlowLayout(ui->saTagsContents, columnSpacing);
  columns->setContentsMargins(margins);
  for (QWidget* column : {ui->wTagsColumn1, ui->wTagsColumn2, ui->wTagsColumn3}) columns->addWidget(column);
  auto* settingsGrid = qobject_cast<QGridLayout*>(ui->saSettingsContents->layout());
  auto* settingsTop = new QWidget(ui->saSettingsContents);
  settingsTop->setObjectName(QStringLiteral("wSettingsColumns"));
  auto* settingsColumns = new TColumnFlowLayout(settingsTop, columnSpacing);
  settingsColumns->setContentsMargins(0, 0, 0, 0);
  // The cast gives the initializer list one element type; both widgets leave the grid and go into
  // a wrapper placed at row 0 across two columns.
  for (QWidget* column : {static_cast<QWidget*>(ui->gbOutputFiles), ui->w1}) {
    settingsGrid->removeWidget(column);
    settingsColumns->addWidget(column);
  }
  settingsGrid->addWidget(settingsTop, 0, 0, 1, 2);
  // Placement is restored after the layouts are rebuilt, and it checks the saved page against the
  // tab count.
  RestorePlacement();

  // The counter takes digits only; the cover limits whole numbers.
  ui->edtIdCount->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ui->edtIdCount));
  // Cover limits accept 0 to the largest int; the counter's pattern allows any number of digits,
  // which ControlsToSettings parses as 64-bit.
  for (const TNumberBinding& b : NumberBindings(*ui))
    b.edit->setValidator(new QIntValidator(0, std::numeric_limits<int>::max(), b.edit));

  // F10 opens the menu bar at its first menu, as on other desktops.
  auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
  connect(menuKey, &QShortcut::activated, this, [this] {
    if (!ui->MainMenu1->actions().isEmpty()) ui->MainMenu1->setActiveAction(ui->MainMenu1->actions().constFirst());
  });

  // A control reached by its mnemonic comes into view, as one reached by Tab does.
  followFocus_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (!now) return;
    for (QScrollArea* area : {ui->saSettings, ui->saFb2, ui->saTags})
      if (area->widget()->isAncestorOf(now)) area->ensureWidgetVisible(now);
  });

  ConnectHandlers();
  // Every line the core logs is appended to the log memo as it comes.
  core_.Log().SetObserver([this](const QString& line) { ui->MemoLog->appendPlainText(line); });
  SetButtonState();
}

TForm1::~TForm1() {
  // The observer is cleared so the log no longer writes into the memo once the window is being
  // destroyed.
  core_.Log().SetObserver({});
  // Children that lose the focus while the window goes must not reach the pages.
  disconnect(followFocus_);
}

void TForm1::ConnectHandlers() {
  // Each toolbar button and its menu item share one handler.
  connect(ui->btnSetOpen, &QAction::triggered, this, &TForm1::btnSetOpenClick);
  connect(ui->miOpenSet, &QAction::triggered, this, &TForm1::btnSetOpenClick);
  connect(ui->btnSetSaveAs, &QAction::triggered, this, &TForm1::btnSetSaveAsClick);
  connect(ui->miSaveAsSet, &QAction::triggered, this, &TForm1::btnSetSaveAsClick);
  connect(ui->btnGo, &QAction::triggered, this, &TForm1::btnGoClick);
  connect(ui->miGo, &QAction::triggered, this, &TForm1::btnGoClick);
  connect(ui->btnPreview, &QAction::triggered, this, &TForm1::btnPreviewClick);
  connect(ui->miPreview, &QAction::triggered, this, &TForm1::btnPreviewClick);
  connect(ui->btnStopScan, &QAction::triggered, this, &TForm1::btnStopClick);
  connect(ui->miExit, &QAction::triggered, this, &QWidget::close);
  connect(ui->miAbout, &QAction::triggered, this, &TForm1::miAboutClick);
  connect(ui->miImport, &QAction::triggered, this, &TForm1::miImportClick);
  connect(ui->miExport, &QAction::triggered, this, &TForm1::miExportClick);
  connect(ui->miStats, &QAction::triggered, this, &TForm1::miStatsClick);
  ConnectCommands();
  // The reference menu opens the dialogs of the reference tables (the two list files
  // open through ConnectCommands).
  const std::pair<QAction*, TRefMenuItem> refItems[] = {
      {ui->miAuthors, TRefMenuItem::rmAuthors},       {ui->miSeries, TRefMenuItem::rmSeries},
      {ui->miGenres, TRefMenuItem::rmGenres},         {ui->miNames, TRefMenuItem::rmNames},
      {ui->miExclusions, TRefMenuItem::rmExclusions}, {ui->miScriptVar, TRefMenuItem::rmScriptVars}};
  // The structured binding is copied by an init-capture, since C++17 lambdas cannot capture a
  // structured binding directly.
  for (const auto& [action, item] : refItems)
    connect(action, &QAction::triggered, this,
            [this, item = item] { OpenReferenceItem(item, core_.DataModule(), this); });

  // Enabled states follow every change of their box, also one made by the program.
  connect(ui->cbxOutputRename, &QCheckBox::toggled, this, &TForm1::cbxOutputRenameClick);
  // Cut-path also reruns the rename handler so the rename controls stay in step with both boxes.
  connect(ui->cbxCutPathOnSpecDir, &QCheckBox::toggled, this, &TForm1::cbxOutputRenameClick);
  connect(ui->cbxWorkValid, &QCheckBox::toggled, this, &TForm1::cbxWorkValidClick);
  connect(ui->cbxInputDel, &QCheckBox::toggled, this, &TForm1::cbxInputDelClick);
  connect(ui->cbxRenameUnicodeFileName, &QCheckBox::toggled, ui->cbxFileNamesCp1251, &QWidget::setEnabled);
  // The delete box drives two things: the box for archives and the status text that says whether a
  // run moves or copies.
  connect(ui->cbxInputDel, &QCheckBox::toggled, this, &TForm1::ShowTransferMode);
  connect(ui->cbxWorkAutorName, &QCheckBox::toggled, this, &TForm1::cbxWorkAutorNameClick);
  connect(ui->cbxWorkEmptyId, &QCheckBox::toggled, this, &TForm1::cbxWorkEmptyIdClick);
  connect(ui->cbxBackup, &QCheckBox::toggled, this, &TForm1::cbxBackupClick);
  connect(ui->cbxWorkSeriesName, &QCheckBox::toggled, this, &TForm1::cbxWorkSeriesNameClick);
  connect(ui->cbxADChange, &QCheckBox::toggled, this, &TForm1::cbxADChangeClick);
  // toggled fires on the button being unchecked and on the one being checked, so the handler runs
  // twice per change and reads the current index each time.
  for (QRadioButton* item : RadioGroupItems(ui->rgLangDetect))
    connect(item, &QRadioButton::toggled, this, &TForm1::rgLangDetectClick);
  connect(ui->cbxDoSuspiciousCover, &QCheckBox::toggled, this, &TForm1::cbxDoSuspiciousCoverClick);
  connect(ui->cbxProcessFilesForLangs, &QCheckBox::toggled, this, &TForm1::cbxProcessFilesForLangsClick);
  connect(ui->cbxRestrictFb2FileName, &QCheckBox::toggled, this, &TForm1::cbxRestrictFb2FileNameClick);
  connect(ui->cbxDoShowCoverInfo, &QCheckBox::toggled, this, &TForm1::cbxDoShowCoverInfoClick);
  connect(ui->cbxDuplicates, &QCheckBox::toggled, this, &TForm1::cbxDuplicatesClick);
  connect(ui->cmbDuplicatesMode, &QComboBox::currentIndexChanged, this, &TForm1::cbxDuplicatesClick);
  // textChanged fires on programmatic setText too; an emptied nickname is refilled with the
  // default at once.
  connect(ui->edtDA_Nickname, &QLineEdit::textChanged, this, &TForm1::edtDA_NicknameChange);

  // The trimming couplings answer the user's clicks only, so that showing stored options
  // never changes them.
  connect(ui->cbxDoCheckTrim, &QCheckBox::clicked, this, &TForm1::cbxDoCheckTrimClick);
  for (QCheckBox* box : {ui->cbxRemoveQuotation, ui->cbxWorkDot, ui->cbxCheckLatCyr, ui->cbxCheckDashes})
    connect(box, &QCheckBox::clicked, this, &TForm1::cbxRemoveQuotationClick);

  // Only tool buttons carrying a browseEdit property are connected; the property names the edit
  // they fill.
  for (QToolButton* button : findChildren<QToolButton*>())
    if (button->property("browseEdit").isValid())
      connect(button, &QToolButton::clicked, this, [this, button] { BrowseClick(button); });
}

// ---------------------------------------------------------------------------------------
// Options and controls

void TForm1::SettingsToControls() {
  const TMySettings& s = MySettings;
  for (const TTextBinding& b : DirBindings(*ui)) b.edit->setText(DirForEdit(s.*b.field));
  for (const TTextBinding& b : TextBindings(*ui)) b.edit->setText(s.*b.field);
  for (const TNumberBinding& b : NumberBindings(*ui)) b.edit->setText(QString::number(s.*b.field));
  for (const TCheckBinding& b : CheckBindings(*ui)) b.box->setChecked(s.*b.field);
  for (const TRadioBinding& b : RadioBindings(*ui)) SetRadioGroupIndex(b.group, s.*b.field);
  (s.OutFileMode == 1 ? ui->rbFb2Zip : ui->rbFb2Unpack)->setChecked(true);
  ui->edtDA_Nickname->setText(s.DANickname);
  // The box is the inverse of the setting: checked means DoSpellCheckWithYo is false.
  ui->cbxSpellCheckYo->setChecked(!s.DoSpellCheckWithYo);
  ui->sedLandDetStrSize->setValue(s.LangDetectStrSize);
  ui->edtRestrictFb2FileNameLen->setValue(s.MaxFileNameLength);
  // An index outside the items means the TAB indent, which is the first item.
  const int indent = s.NodeIndentStrIndex;
  ui->cmbNodeIndent->setCurrentIndex(indent >= 0 && indent < ui->cmbNodeIndent->count() ? indent : 0);
  // Duplicates: the box says whether the index is consulted, the choice what then (modes
  // 1 to 3); with the box off the choice shows the first mode.
  ui->cbxDuplicates->setChecked(s.DuplicatesMode > 0);
  // Example with three modes: stored 0 gives index 0, stored 3 gives index 2, stored 7 is clamped
  // to index 2.
  ui->cmbDuplicatesMode->setCurrentIndex(std::clamp(s.DuplicatesMode - 1, 0, ui->cmbDuplicatesMode->count() - 1));

  const TProgramSettings& program = core_.Program();
  ui->edtIdCount->setText(QString::number(program.IdCount));
  for (const TProgramBinding& b : ProgramBindings(*ui)) b.edit->setText(program.*b.field);

  // setChecked emits toggled only on a change, so the handlers are run explicitly for boxes whose
  // state stayed the same.
  RunEnabledStateHandlers();
}

void TForm1::ControlsToSettings() {
  TMySettings& s = MySettings;
  for (const TTextBinding& b : DirBindings(*ui)) s.*b.field = NormalizeDirSetting(b.edit->text().trimmed());
  for (const TTextBinding& b : TextBindings(*ui)) s.*b.field = b.edit->text();
  for (const TNumberBinding& b : NumberBindings(*ui)) {
    bool ok = false;
    // An empty or unparseable number keeps the value the setting already had.
    const int value = b.edit->text().trimmed().toInt(&ok);
    if (ok) s.*b.field = value;
  }
  for (const TCheckBinding& b : CheckBindings(*ui)) s.*b.field = b.box->isChecked();
  // A group with no checked button gives a negative index, which is stored as 0.
  for (const TRadioBinding& b : RadioBindings(*ui)) s.*b.field = qMax(0, RadioGroupIndex(b.group));
  s.OutFileMode = ui->rbFb2Zip->isChecked() ? 1 : 0;
  s.DANickname = ui->edtDA_Nickname->text().trimmed();
  s.DoSpellCheckWithYo = !ui->cbxSpellCheckYo->isChecked();
  s.LangDetectStrSize = ui->sedLandDetStrSize->value();
  s.MaxFileNameLength = ui->edtRestrictFb2FileNameLen->value();
  s.NodeIndentStrIndex = qMax(0, ui->cmbNodeIndent->currentIndex());
  // The indent string is derived from the index here, so the two stored values always agree.
  s.NodeIndentStr = NodeIndentFor(s.NodeIndentStrIndex);
  // Example: box on with index 1 stores mode 2; box off stores 0 whatever the choice shows.
  s.DuplicatesMode = ui->cbxDuplicates->isChecked() ? qMax(0, ui->cmbDuplicatesMode->currentIndex()) + 1 : 0;

  TProgramSettings& program = core_.Program();
  bool ok = false;
  const qint64 count = ui->edtIdCount->text().toLongLong(&ok);
  // A counter that does not parse, such as an empty edit, becomes 1.
  program.IdCount = ok ? count : 1;
  for (const TProgramBinding& b : ProgramBindings(*ui)) program.*b.field = b.edit->text();
}

void TForm1::RunEnabledStateHandlers() {
  cbxOutputRenameClick();
  cbxWorkValidClick();
  cbxInputDelClick();
  ui->cbxFileNamesCp1251->setEnabled(ui->cbxRenameUnicodeFileName->isChecked());
  cbxWorkAutorNameClick();
  cbxWorkEmptyIdClick();
  cbxBackupClick();
  cbxWorkSeriesNameClick();
  cbxADChangeClick();
  rgLangDetectClick();
  cbxDoSuspiciousCoverClick();
  cbxProcessFilesForLangsClick();
  cbxRestrictFb2FileNameClick();
  cbxDoShowCoverInfoClick();
  cbxDuplicatesClick();
}

void TForm1::SetEditEnabled(QLineEdit* edit, bool enabled) {
  edit->setEnabled(enabled);
  const QPalette standard = QApplication::palette(edit);
  QPalette palette = edit->palette();
  // The edit's background takes the standard Button colour when disabled, so it also looks grey
  // under styles that would keep it white; the colours come from the application palette, not the
  // edit's own altered one.
  palette.setColor(QPalette::Base, standard.color(enabled ? QPalette::Base : QPalette::Button));
  edit->setPalette(palette);
}

// A directory edit goes together with its "..." button.
static void SetDirEnabled(QWidget* window, QLineEdit* edit, bool enabled) {
  edit->setEnabled(enabled);
  if (QToolButton* button = BrowseButtonOf(window, edit)) button->setEnabled(enabled);
}

void TForm1::cbxOutputRenameClick() {
  const bool on = ui->cbxOutputRename->isChecked();
  SetEditEnabled(ui->edtOutputRenameMask, on);
  ui->cbxCutPathOnSpecDir->setEnabled(on);
  ui->cbxRenameExtendedMode->setEnabled(on);
  // Turning renaming on with an empty mask fills in the default; since SettingsToControls runs
  // this too, an empty stored mask with the box on comes back as the default.
  if (on && ui->edtOutputRenameMask->text().isEmpty()) ui->edtOutputRenameMask->setText(kDefaultRenameMask);
}

void TForm1::cbxWorkValidClick() {
  const bool on = ui->cbxWorkValid->isChecked();
  SetDirEnabled(this, ui->edtPthToNonValid, on);
  ui->Label3->setEnabled(on);
  ui->cbxValidErrLog->setEnabled(on);
}

void TForm1::cbxInputDelClick() { ui->cbxInputDelFromArc->setEnabled(ui->cbxInputDel->isChecked()); }

void TForm1::cbxWorkAutorNameClick() {
  const bool on = ui->cbxWorkAutorName->isChecked();
  ui->rgAuthorIdMode->setEnabled(on);
  ui->cbxDoIgnoreEmailAndHPage->setEnabled(on);
}

void TForm1::cbxWorkEmptyIdClick() {
  const bool on = ui->cbxWorkEmptyId->isChecked();
  SetEditEnabled(ui->edtIdMask, on);
  SetEditEnabled(ui->edtIdCount, on);
  if (on && ui->edtIdMask->text().isEmpty()) ui->edtIdMask->setText(kDefaultIdMask);
}

void TForm1::cbxBackupClick() {
  const bool on = ui->cbxBackup->isChecked();
  SetDirEnabled(this, ui->edtBackupPath, on);
  ui->Label9->setEnabled(on);
}

void TForm1::cbxWorkSeriesNameClick() { ui->cbxWorkSeriesNameAlways->setEnabled(ui->cbxWorkSeriesName->isChecked()); }

void TForm1::cbxADChangeClick() {
  const bool on = ui->cbxADChange->isChecked();
  ui->edtDA_Nickname->setEnabled(on);
  if (on && ui->edtDA_Nickname->text().isEmpty()) ui->edtDA_Nickname->setText(kDefaultNickname);
}

void TForm1::edtDA_NicknameChange() {
  if (ui->edtDA_Nickname->text().trimmed().isEmpty()) ui->edtDA_Nickname->setText(kDefaultNickname);
}

// Any index but 0 enables the string size, including none checked.
void TForm1::rgLangDetectClick() { ui->sedLandDetStrSize->setEnabled(RadioGroupIndex(ui->rgLangDetect) != 0); }

void TForm1::cbxDoSuspiciousCoverClick() {
  const bool on = ui->cbxDoSuspiciousCover->isChecked();
  for (const TNumberBinding& b : NumberBindings(*ui)) b.edit->setEnabled(on);
}

void TForm1::cbxProcessFilesForLangsClick() {
  const bool on = ui->cbxProcessFilesForLangs->isChecked();
  ui->edtProcessFilesLangs->setEnabled(on);
  SetDirEnabled(this, ui->edtPthOtherLangs, on);
  ui->lblPthOtherLangs->setEnabled(on);
}

void TForm1::cbxRestrictFb2FileNameClick() {
  ui->edtRestrictFb2FileNameLen->setEnabled(ui->cbxRestrictFb2FileName->isChecked());
}

void TForm1::cbxDoShowCoverInfoClick() { ui->cbxDoAllPictures->setEnabled(ui->cbxDoShowCoverInfo->isChecked()); }

// The folder of duplicates matters from mode 2 on, when books are sent there.
void TForm1::cbxDuplicatesClick() {
  const bool on = ui->cbxDuplicates->isChecked();
  ui->cmbDuplicatesMode->setEnabled(on);
  ui->lblDuplicatesMode->setEnabled(on);
  // Index 1 and above map to modes 2 and up in ControlsToSettings.
  const bool folder = on && ui->cmbDuplicatesMode->currentIndex() >= 1;
  SetDirEnabled(this, ui->edtPthDuplicates, folder);
  ui->lblPthDuplicates->setEnabled(folder);
}

// Dots and quotation marks are handled by the trimming rule: without it they cannot be on.
void TForm1::cbxDoCheckTrimClick() {
  if (ui->cbxDoCheckTrim->isChecked()) return;
  // setChecked emits toggled, not clicked, so these unchecks do not call cbxRemoveQuotationClick
  // back.
  ui->cbxWorkDot->setChecked(false);
  ui->cbxRemoveQuotation->setChecked(false);
}

void TForm1::cbxRemoveQuotationClick() {
  // Checking either dependent box by hand turns the trimming rule on with it.
  if (ui->cbxRemoveQuotation->isChecked() || ui->cbxWorkDot->isChecked()) ui->cbxDoCheckTrim->setChecked(true);
}

void TForm1::BrowseClick(QToolButton* button) {
  auto* edit = findChild<QLineEdit*>(button->property("browseEdit").toString());
  if (!edit) return;
  QString title;
  // The last label whose buddy is the edit gives the dialog title; with none the title stays
  // empty.
  for (const QLabel* label : findChildren<QLabel*>())
    if (label->buddy() == edit) title = label->text();
  const QString current = edit->text().trimmed();

  if (button->property("browseKind").toString() == QLatin1String("dir")) {
    const QString dir = QFileDialog::getExistingDirectory(this, title, current);
    if (!dir.isEmpty()) edit->setText(NormalizeDirSetting(dir));
    return;
  }
  // An external program: an empty edit starts in the program folder.
  const QString start = current.isEmpty() ? core_.CurDir() : QFileInfo(current).absolutePath();
  const QString file = QFileDialog::getOpenFileName(this, title, start, QStringLiteral("All files (*)"));
  if (!file.isEmpty()) edit->setText(file);
}

// ---------------------------------------------------------------------------------------
// Commands

void TForm1::Start(const QStringList& arguments) {
  // Start runs once; later calls return at once.
  if (started_) return;
  started_ = true;
  const bool ok = core_.Startup(arguments);
  InstallCloseSignals();
  // Shown also when start-up failed, so that closing writes back what was read.
  SettingsToControls();
  if (!ok) {
    exitCode_ = kExitStartup;
    close();
    return;
  }
  // The page shown last stays (RestorePlacement); a packet run shows its log.
  if (core_.IsPacketMode()) ShowFirstPage();
  ShowTransferMode();
  if (core_.IsPacketMode()) {
    // A script that runs the program unattended learns from the exit status, as from
    // shelvix-cli run, whether the run took place and went through.
    btnGoClick();
    // The checks go in order: run not started, run failed, engine failed, then a reported failure;
    // with none of these exitCode_ stays as it was.
    if (lastRun_ == TRunStart::NotStarted) exitCode_ = kExitNotStarted;
    else if (lastRun_ == TRunStart::Failed) exitCode_ = kExitRunFailed;
    else if (lastRun_ == TRunStart::EngineFailed) exitCode_ = kExitNotDone;
    else if (!core_.ReportFailure().isEmpty()) exitCode_ = kExitClose;
    close();
    return;
  }
  // The call is queued so the import runs after Start returns and the event loop is turning; a
  // window not active yet imports from changeEvent on activation.
  if (isActiveWindow())
    QMetaObject::invokeMethod(
        this, [this] { ImportOnFirstActivation(); }, Qt::QueuedConnection);
}

void TForm1::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) ImportOnFirstActivation();
}

void TForm1::ImportOnFirstActivation() {
  // The import is done once, and only after start-up, before closing and with the database
  // connected; while any of these fails it stays pending for a later activation.
  if (!instart || !started_ || closed_ || !core_.DataModule().Connected()) return;
  instart = false;
  ImportOnStart();
}

void TForm1::ShowFirstPage() { ui->PageControl1->setCurrentIndex(static_cast<int>(TMainTab::Processing)); }

QString TForm1::ProgramIniFile() const { return core_.CurDir() + QStringLiteral("Shelvix.ini"); }

void TForm1::RestorePlacement() {
  placement_ = ReadWindowPlacement(ProgramIniFile());
  if (!placement_.Geometry.isEmpty()) {
    const QScreen* shown = screen();
    // The saved geometry is fitted into the available area of the screen the window is on, so a
    // window saved on a missing monitor still appears.
    setGeometry(shown ? FitIntoScreen(placement_.Geometry, shown->availableGeometry()) : placement_.Geometry);
  } else {
    FitFirstShowing(this);
  }
  if (placement_.Maximized) setWindowState(windowState() | Qt::WindowMaximized);
  // A saved page beyond the tab count is ignored and the page from the form stays.
  if (placement_.Page < ui->PageControl1->count()) ui->PageControl1->setCurrentIndex(placement_.Page);
}

void TForm1::SavePlacement() {
  // normalGeometry is the size before maximising, so a window saved maximised restores to that
  // size when unmaximised.
  placement_.Geometry = normalGeometry().isValid() ? normalGeometry() : geometry();
  placement_.Maximized = isMaximized();
  placement_.Page = ui->PageControl1->currentIndex();
  WriteWindowPlacement(ProgramIniFile(), placement_);
}

void TForm1::ShowTransferMode() {
  // During a run the status bar shows the run's own text, which this would overwrite.
  if (busy_ || RunState.InProcess) return;
  statusText_->setText(ui->cbxInputDel->isChecked()
                           ? QStringLiteral("Обработка: перемещение fb2 (исходные файлы удаляются)")
                           : QStringLiteral("Обработка: копирование fb2 (исходные файлы остаются)"));
}

static QString DialogStartDir() {
  const QString dir = MySettings.IniDlgDir;
  return dir == QLatin1String("/") ? QString() : dir;
}

void TForm1::btnSetOpenClick() {
  if (busy_ || RunState.InProcess) return;
  QFileDialog dialog(this, QStringLiteral("Загрузить файл настроек"), DialogStartDir(),
                     QStringLiteral("Ini file (*.ini)"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QStringLiteral("ini"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // The chosen profile is loaded by the core, then shown in the controls.
  core_.OpenSettingsProfile(dialog.selectedFiles().constFirst());
  SettingsToControls();
}

void TForm1::btnSetSaveAsClick() {
  if (busy_ || RunState.InProcess) return;
  QFileDialog dialog(this, QStringLiteral("Сохранить файл настроек"), DialogStartDir(),
                     QStringLiteral("Ini files (*.ini)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);  // asks before overwriting
  dialog.setDefaultSuffix(QStringLiteral("ini"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // Controls go to the settings first so the saved profile holds what is on screen.
  ControlsToSettings();
  core_.SaveSettingsProfile(dialog.selectedFiles().constFirst());  // reports its own failure
}

void TForm1::btnGoClick() { StartRun(TRunKind::Real); }

void TForm1::btnPreviewClick() { StartRun(TRunKind::Preview); }

void TForm1::StartRun(TRunKind kind) {
  if (busy_ || RunState.InProcess) return;
  // The run reads MySettings, so the controls are copied there first.
  ControlsToSettings();
  lastRun_ = core_.StartRun(kind);
  // The run may have advanced the identifier counter and changed the program paths.
  const TProgramSettings& program = core_.Program();
  ui->edtIdCount->setText(QString::number(program.IdCount));
  ui->edtEditorText->setText(program.TextEdit);
  ui->edtEditorText2->setText(program.TextEdit2);
  ui->edtEditorRead->setText(program.TextRead);
  ui->edtProgramCompare->setText(program.TextCompare);
}

// Stop is not guarded, since SetButtonState enables it only while work is in progress.
void TForm1::btnStopClick() { core_.RequestStop(); }

void TForm1::miAboutClick() {
  TAboutBox box(this);
  box.exec();
}

bool TForm1::DatabaseReady() {
  TDataModule1& dm = core_.DataModule();
  // The database is connected on first need; if connecting fails the command does nothing.
  return dm.Connected() || dm.Connect();
}

void TForm1::miImportClick() {
  if (busy_ || RunState.InProcess || !DatabaseReady()) return;
  TFrmImportDlg dialog(core_.CurDir(), this);
  if (!dialog.ShowDlg()) return;
  // The import takes its path, set and mode from MySettings once the dialog was accepted.
  RunRefImport(core_.DataModule(), *this, MySettings.ImpPath, MySettings.ImpSet, MySettings.ImpOverMode);
}

void TForm1::miExportClick() {
  if (busy_ || RunState.InProcess || !DatabaseReady()) return;
  TFrmExportDlg dialog(core_.CurDir(), this);
  if (!dialog.ShowDlg()) return;
  RunRefExport(core_.DataModule(), *this, MySettings.ExpPath, MySettings.ExpSet);
}

void TForm1::miStatsClick() {
  if (!DatabaseReady()) return;
  try {
    // The dialog is a temporary that lives for this one statement.
    TFrmStats(this).ShowStats(core_.DataModule());
  } catch (const TDatabaseError& e) {
    ShowMessage(TMessageKind::Error,
                QStringLiteral("Не могу прочитать базу данных справочников.\n\nСообщение Firebird: ") + e.EngineText());
  }
}

void TForm1::ImportOnStart() {
  if (busy_ || RunState.InProcess || !core_.DataModule().Connected()) return;
  RunImportOnStart(core_.DataModule(), *this);
}

void TForm1::SetButtonState() {
  // busy_ covers work the core reports through SetBusy and RunState.InProcess covers a run, so
  // either one disables the commands.
  const bool inProcess = busy_ || RunState.InProcess;
  ui->btnStopScan->setEnabled(inProcess);
  // The menu items go with the buttons, so no shortcut starts a second run.
  for (QAction* action : {ui->btnGo, ui->btnPreview, ui->miPreview, ui->btnSetSaveAs, ui->btnSetOpen, ui->miGo, ui->miOpenSet, ui->miSaveAsSet,
                          ui->miImport, ui->miExport})
    action->setEnabled(!inProcess);
  SetCommandStates(inProcess);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (busy_ || RunState.InProcess) {
    // The work in progress ends first: after the book or record in hand, the window closes.
    event->ignore();
    // closeAfterRun_ makes the question come only once; SetBusy closes the window when the work
    // ends.
    if (!closeAfterRun_ && AskYesNo(QStringLiteral("Идет обработка. Остановить ее и закрыть программу?"))) {
      closeAfterRun_ = true;
      core_.RequestStop();
    }
    return;
  }
  // Without start-up nothing was read, so nothing is written back.
  if (started_ && !closed_) {
    // closed_ is set first so a second close event neither writes the settings again nor starts
    // the import on start.
    closed_ = true;
    ControlsToSettings();
    QString error;
    if (!core_.Close(&error)) {
      ShowMessage(TMessageKind::Error, error);
      // An earlier exit code, e.g. from a packet run, is kept.
      if (exitCode_ == kExitOk) exitCode_ = kExitClose;
    }
    // After the program's own values, so that the section stays whatever writes them.
    SavePlacement();
  }
  event->accept();
}

// ---------------------------------------------------------------------------------------
// What the core asks of the window

void TForm1::ShowMessage(TMessageKind kind, const QString& text) {
  const QMessageBox::Icon icon = kind == TMessageKind::Error     ? QMessageBox::Critical
                                 : kind == TMessageKind::Warning ? QMessageBox::Warning
                                                                 : QMessageBox::Information;
  // The box is modal over the window and carries the program's caption.
  QMessageBox box(icon, kCaption, text, QMessageBox::Ok, this);
  box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
  box.exec();
}

bool TForm1::AskYesNo(const QString& text) {
  QMessageBox box(QMessageBox::Question, kCaption, text, QMessageBox::Yes | QMessageBox::No, this);
  box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
  box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
  return box.exec() == QMessageBox::Yes;
}

void TForm1::ShowSettingsError(TMainTab tab, const QString& controlName, const QString& message) {
  ui->PageControl1->setCurrentIndex(static_cast<int>(tab));
  // The control is looked up by object name; an unknown name only skips the focus.
  if (auto* control = findChild<QWidget*>(controlName)) control->setFocus();
  ShowMessage(TMessageKind::Error, message);
}

void TForm1::ProcessMessages() { events_.Pump(); }

void TForm1::SetStatusText(const QString& text) {
  statusText_->setText(text);
  // A status cleared outside a run goes back to saying what a run would do.
  if (text.isEmpty()) ShowTransferMode();
}

// repaint paints at once, where update would wait for the event loop, which may not run during
// long work.
void TForm1::RepaintProgress() { progressPanel_->repaint(); }

void TForm1::SetBusy(bool busy) {
  // Only a change of state pushes or pops the wait cursor, so pushes and pops stay paired; the
  // buttons are refreshed on every call.
  if (busy != busy_) {
    busy_ = busy;
    if (busy) {
      // Whatever makes the program busy reports into the log on the first page.
      ShowFirstPage();
      QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
      QApplication::restoreOverrideCursor();
      ShowTransferMode();
      // The close is queued so it happens after the caller has returned from the work.
      if (closeAfterRun_) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
  }
  SetButtonState();
}

void TForm1::SettingsChangedByProgram() { SettingsToControls(); }

// In packet mode no editor may be shown, since nobody is there to answer it.
bool TForm1::CanShowEditor() const { return !core_.IsPacketMode(); }

TCorrectResult TForm1::ShowCorrectDialog(TEditorState& state) {
  // The editor window is created on the first request and reused afterwards; the main window owns
  // it as its parent.
  if (!form2_) {
    form2_ = new TForm2(state, core_.DataModule(), core_.CurDir(), this);
    form2_->ReloadNamingScript = [this] { core_.ReloadNamingScript(); };
  }
  return form2_->ShowCorrectDialog();
}

}  // namespace shelvix
