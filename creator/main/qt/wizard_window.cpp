/*
 * Puts the wizard's form, TformQBCD, in a Qt window: form_ holds the wizard's state and rules, and
 * the window only builds widgets and copies state between the two. Every user action goes through
 * form_->Handle with the matching form handler, and SyncFromForm writes the form's captions,
 * checks, choices, progress and results back into the widgets. While syncing_ is set, signals
 * raised by that writing are ignored, so a sync never loops back into a handler. The form is built
 * with a reference to this window and gets hooks for paths, hints and log lines. ProcessMessages,
 * ChooseFolder, ShowMessage and CloseWindow give it events, dialogs, messages and closing.
 */
#include "creator/main/qt/wizard_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <sstream>

#include "base/ansi_text.h"
#include "creator/main/startup.h"
#include "tools/boottest/boot_test.h"

// The pictures are compiled into this static library; the linker keeps them only when asked for.
static void InitPictures() {
  // Called at file scope, outside namespace qbcd, because the macro declares the resource's init
  // function in the enclosing namespace; the constructor calls it before any ":/qbcd/" path is
  // used.
  Q_INIT_RESOURCE(pictures);
}

namespace qbcd {
namespace {

// Fixed pixel sizes of the form's layout, set against the Tahoma 8 font the constructor chooses.
constexpr int kMargin = 8;
constexpr int kIntroHeight = 81;
constexpr int kDividerHeight = 2;
constexpr int kButtonWidth = 89;
constexpr int kBrowseButtonWidth = 27;
constexpr int kBrowseButtonHeight = 21;
constexpr int kButtonHeight = 25;
constexpr int kClientWidth = 592;
constexpr int kClientHeight = 482;
// Widths of lvApps_'s four columns in header order, Application, Purpose, Status, Machine: 520
// pixels in all.
const int kColumnWidths[4] = {176, 216, 72, 56};
// Indexed by a list item's ImageIndex; ProductIcon keeps the index within 0 to 2.
const char* const kProductIcons[3] = {":/qbcd/quarnyqt.png", ":/qbcd/stavemill.png", ":/qbcd/keystrand.png"};
// Index 1 is the icon of a page whose ImageIndex is 1; every other page gets index 0.
const char* const kTabIcons[2] = {":/qbcd/page-blank.png", ":/qbcd/page-check.png"};

// The creator's 8-bit text holds ISO 8859-1 code points: that is what the plugin reader decodes
// UTF-8 into, so reading it as the locale's UTF-8 would garble every accented letter.
// The form's texts are Windows text (Windows-1252).
QString Q(const std::string& text) {
  // Converts the 8-bit text to UTF-8 first, then builds the QString from those bytes.
  return QString::fromStdString(platform::Utf8FromAnsi(text));
}
// The way back from widget text to the form's 8-bit text.
std::string S(const QString& text) {
  const std::string utf8 = text.toStdString();
  // When AnsiFromUtf8 gives no value, the UTF-8 bytes are passed on unchanged instead of losing
  // the text.
  return platform::AnsiFromUtf8(utf8).value_or(utf8);
}

// A label's text with its CR LF line breaks as Qt shows them.
QString LabelText(const std::string& text) {
  // For example, "Kit found\r\nVersion 3" shows as two lines rather than with a stray carriage
  // return.
  return Q(text).replace("\r\n", "\n");
}

// A fixed size, so the row's layout never stretches the button.
QPushButton* MakeButton(const QString& caption, int width, int height) {
  auto* button = new QPushButton(caption);
  button->setFixedSize(width, height);
  return button;
}

// The filter, the window, gets the label's mouse release in eventFilter and turns it into the
// form's click handler.
void MakeClickable(QLabel* label, QObject* filter) {
  label->setCursor(Qt::PointingHandCursor);
  label->installEventFilter(filter);
}

// An index outside 0 to 2, such as -1, gives an empty icon, so the row shows no picture.
QIcon ProductIcon(int imageIndex) {
  return imageIndex >= 0 && imageIndex < 3 ? QIcon(kProductIcons[imageIndex]) : QIcon();
}

// A list of page 1 as the form has it; a list of one item offers no choice.
void SyncChoice(QComboBox* list, const std::vector<std::string>& names, const std::string& chosen) {
  // The list is rebuilt only when its items differ from the form's, so a repeated sync leaves it
  // untouched.
  QStringList items;
  for (const std::string& name : names) items.push_back(Q(name));
  QStringList shown;
  for (int i = 0; i < list->count(); ++i) shown.push_back(list->itemText(i));
  if (shown != items) {
    list->clear();
    list->addItems(items);
  }
  // On a list that cannot be edited, a text that matches no item leaves the current item as it is.
  list->setCurrentText(Q(chosen));
  // For example, names {"amd64"} leave one item and a disabled list.
  list->setEnabled(items.size() > 1);
}

// A row of page 1's grid: its caption, which the keyboard reaches it by, and its drop-down list.
QComboBox* AddChoiceRow(QGridLayout* grid, int row, const QString& caption, const QString& name) {
  // setBuddy makes the caption's & letter move focus to the list, e.g. Alt+A for "&Architecture:".
  auto* label = new QLabel(caption);
  auto* list = new QComboBox;
  list->setObjectName(name);
  label->setBuddy(list);
  grid->addWidget(label, row, 0);
  grid->addWidget(list, row, 1, Qt::AlignLeft);
  return list;
}

}  // namespace

// form_ is made in the initializer list, before any widget, because the build methods read
// captions from it.
TWizardWindow::TWizardWindow(const std::string& ProgramFolder, const std::string& HelperFolder)
    : form_(std::make_unique<TformQBCD>(*this, ProgramFolder, HelperFolder)) {
  // Loads the compiled pictures before setWindowIcon and the tab and product icons use them.
  InitPictures();
  setWindowTitle(ApplicationTitle);
  setWindowIcon(QIcon(":/qbcd/quarnybootcd.png"));
  setFont(QFont("Tahoma", 8));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  layout->setSpacing(kMargin);
  pcMain_ = new QTabWidget;
  pcMain_->setObjectName("pcMain");
  // Tabs start without captions; SyncPages gives them the form's captions, icons and enabled
  // states.
  pcMain_->addTab(BuildPrerequisitesPage(), QString());
  pcMain_->addTab(BuildApplicationsPage(), QString());
  pcMain_->addTab(BuildCreateCDPage(), QString());
  layout->addWidget(pcMain_, 1);
  layout->addLayout(BuildButtonRow());
  resize(kClientWidth, kClientHeight);
  // Places the window at the screen's top left corner.
  move(0, 0);

  // Connected only after all three tabs are in, since adding the first tab already emits
  // currentChanged.
  connect(pcMain_, &QTabWidget::currentChanged, this, &TWizardWindow::OnTabChanged);
  // The hooks are set before FormCreate runs, so whatever it resolves or logs already reaches this
  // window.
  form_->NativePathOf = ShownNativePath;
  form_->KitInstallHint = MachineKitHint;
  form_->MediaInstallHint = MachineMediaHint;
  form_->memoAction.OnWrite = [this](TMemo::TWrite write, const std::string& line) { WriteMemo(write, line); };
  form_->Handle([this] { form_->FormCreate(); });
}

TWizardWindow::~TWizardWindow() {
  // The hook is cleared first, so nothing FormDestroy writes reaches a window being torn down.
  form_->memoAction.OnWrite = nullptr;
  form_->FormDestroy();
}

// A sunken panel, 81 pixels high, on the base colour with the centred, wrapped label, and a
// 2-pixel gap below it.
QWidget* TWizardWindow::BuildIntroPanel(QLabel* label) {
  auto* holder = new QWidget;
  auto* outer = new QVBoxLayout(holder);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* panel = new QFrame;
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setFixedHeight(kIntroHeight);
  panel->setBackgroundRole(QPalette::Base);
  panel->setAutoFillBackground(true);
  auto* inner = new QVBoxLayout(panel);
  inner->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  inner->addWidget(label);
  outer->addWidget(panel);
  outer->addSpacing(kDividerHeight);
  return holder;
}

QWidget* TWizardWindow::BuildPrerequisitesPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(BuildIntroPanel(new QLabel(TformQBCD::label1Intro)));
  auto* group = new QGroupBox("Windows AIK Properties");
  auto* grid = new QGridLayout(group);
  auto* labelAIKPath = new QLabel("Path to &folder:");
  editAIKPath_ = new QLineEdit;
  editAIKPath_->setObjectName("editAIKPath");
  labelAIKPath->setBuddy(editAIKPath_);
  auto* bnBrowse = MakeButton(Q(form_->aBrowseAIKPath.Caption), kBrowseButtonWidth, kBrowseButtonHeight);
  bnBrowse->setObjectName("bnBrowseAIKPath");
  labelAIKStatus_ = new QLabel("...");
  labelAIKStatus_->setObjectName("labelAIKStatus");
  QFont bold = labelAIKStatus_->font();
  bold.setBold(true);
  labelAIKStatus_->setFont(bold);
  labelAIKStatus_->setWordWrap(true);
  labelAIKStatus_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // A release on the status label runs the form's labelAIKStatusClick through eventFilter.
  MakeClickable(labelAIKStatus_, this);
  grid->addWidget(labelAIKPath, 0, 0);
  grid->addWidget(editAIKPath_, 0, 1);
  grid->addWidget(bnBrowse, 0, 2);
  // The CD's architecture, among those whose Windows PE the kit has.
  cbArchitecture_ = AddChoiceRow(grid, 1, "&Architecture:", "cbArchitecture");
  // The certificate the CD's UEFI boot files are signed for, where the kit has more than the 2011 ones.
  cbBootFiles_ = AddChoiceRow(grid, 2, "&Boot files:", "cbBootFiles");
  grid->addWidget(new QLabel("Status:"), 3, 0, Qt::AlignTop);
  grid->addWidget(labelAIKStatus_, 3, 1, 1, 2);
  grid->setRowStretch(3, 1);
  grid->setColumnStretch(1, 1);
  layout->addWidget(group, 1);

  // textEdited, unlike textChanged, fires only on the user's typing, so setText in SyncFromForm
  // never calls editAIKPathChange.
  connect(editAIKPath_, &QLineEdit::textEdited, this,
          [this](const QString& text) { form_->Handle([this, text] { form_->editAIKPathChange(S(text)); }); });
  // textActivated fires only on the user's choice; SyncChoice's setCurrentText calls no handler.
  connect(cbArchitecture_, &QComboBox::textActivated, this,
          [this](const QString& text) { form_->Handle([this, text] { form_->cbArchitectureChange(S(text)); }); });
  connect(cbBootFiles_, &QComboBox::textActivated, this,
          [this](const QString& text) { form_->Handle([this, text] { form_->cbBootFilesChange(S(text)); }); });
  connect(bnBrowse, &QPushButton::clicked, this, [this] {
    // The check is made on the form's action state, not on the button's own enabled state.
    if (form_->aBrowseAIKPath.Enabled) form_->Handle([this] { form_->aBrowseAIKPathExecute(); });
  });
  return page;
}

QWidget* TWizardWindow::BuildApplicationsPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  // Kept as a member because eventFilter compares the watched object against it.
  label2Intro_ = new QLabel(Q(TformQBCD::label2Intro()));
  MakeClickable(label2Intro_, this);
  layout->addWidget(BuildIntroPanel(label2Intro_));
  lvApps_ = new QTreeWidget;
  lvApps_->setObjectName("lvApps");
  lvApps_->setColumnCount(4);
  lvApps_->setHeaderLabels({"Application", "Purpose", "Status", "Machine"});
  for (int column = 0; column < 4; ++column) lvApps_->setColumnWidth(column, kColumnWidths[column]);
  lvApps_->setRootIsDecorated(false);
  lvApps_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvApps_->setIconSize(QSize(16, 16));
  // An item view takes its mouse events on the viewport, so that is where the filter sits.
  lvApps_->viewport()->installEventFilter(this);
  layout->addWidget(lvApps_, 1);
  labelLeftOutPlugins_ = new QLabel;
  labelLeftOutPlugins_->setObjectName("labelLeftOutPlugins");
  labelLeftOutPlugins_->setWordWrap(true);
  layout->addWidget(labelLeftOutPlugins_);
  layout->addLayout(BuildDriversRow());
  // itemChanged also fires when code sets a check state; OnItemChanged drops those while syncing_
  // is set.
  connect(lvApps_, &QTreeWidget::itemChanged, this, &TWizardWindow::OnItemChanged);
  connect(lvApps_, &QTreeWidget::itemClicked, this, [this] { form_->Handle([this] { form_->lvAppsClick(); }); });
  return page;
}

// Driver packages the CD loads when it starts: a folder chosen, shown, and cleared again.
QLayout* TWizardWindow::BuildDriversRow() {
  // The edit is read-only: its text comes only from form_->editDriversPath in SyncFromForm, with
  // "none" shown when empty.
  auto* row = new QHBoxLayout;
  editDrivers_ = new QLineEdit;
  editDrivers_->setObjectName("editDrivers");
  editDrivers_->setReadOnly(true);
  editDrivers_->setPlaceholderText(tr("none"));
  auto* browse = MakeButton("...", kBrowseButtonWidth, kBrowseButtonHeight);
  browse->setObjectName("bnBrowseDrivers");
  auto* clear = MakeButton(tr("Clear"), kButtonWidth, kBrowseButtonHeight);
  clear->setObjectName("bnClearDrivers");
  row->addWidget(new QLabel(tr("Drivers for the CD:")));
  row->addWidget(editDrivers_, 1);
  row->addWidget(browse);
  row->addWidget(clear);
  connect(browse, &QPushButton::clicked, this, [this] { form_->Handle([this] { form_->aBrowseDriversExecute(); }); });
  connect(clear, &QPushButton::clicked, this, [this] { form_->Handle([this] { form_->aClearDriversExecute(); }); });
  return row;
}

QWidget* TWizardWindow::BuildCreateCDPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(BuildIntroPanel(new QLabel(Q(TformQBCD::label3Intro()))));
  layout->addLayout(BuildOutputChoice());
  // Unwrapped monospace text keeps the log's columns lined up; long lines scroll sideways.
  memoAction_ = new QPlainTextEdit;
  memoAction_->setObjectName("memoAction");
  memoAction_->setReadOnly(true);
  memoAction_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memoAction_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memoAction_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont courier("Courier New", 8);
  courier.setStyleHint(QFont::Monospace);
  memoAction_->setFont(courier);
  layout->addWidget(memoAction_, 1);
  progressRun_ = new QProgressBar;
  progressRun_->setObjectName("progressRun");
  // The same 0 to 100 range that SyncProgress passes from progress.Percent().
  progressRun_->setRange(0, 100);
  layout->addWidget(progressRun_);
  // All result rows are built now; SyncResultRows keeps them hidden until a run succeeds.
  for (size_t index = 0; index < kResultRowCount; ++index) layout->addLayout(BuildResultRow(index));
  bnBootTest_ = new QPushButton(tr("Test in a virtual machine"));
  bnBootTest_->setObjectName("bnBootTest");
  connect(bnBootTest_, &QPushButton::clicked, this, &TWizardWindow::OnBootTestClicked);
  // Holds the boot screenshot that BootTest sets; SyncFromForm shows it only once it has a
  // picture.
  imageBootScreen_ = new QLabel;
  imageBootScreen_->setObjectName("imageBootScreen");
  auto* row = new QHBoxLayout;
  row->addWidget(bnBootTest_, 0, Qt::AlignTop);
  row->addWidget(imageBootScreen_, 1);
  layout->addLayout(row);
  return page;
}

QLayout* TWizardWindow::BuildOutputChoice() {
  auto* row = new QHBoxLayout;
  // Captions come from the form's check box states, as SyncOutputChoice's checks and enabled
  // states do.
  cbMakeISO_ = new QCheckBox(Q(form_->cbMakeISO.Caption));
  cbMakeISO_->setObjectName("cbMakeISO");
  cbMakeUSBImage_ = new QCheckBox(Q(form_->cbMakeUSBImage.Caption));
  cbMakeUSBImage_->setObjectName("cbMakeUSBImage");
  labelUSBImageUnavailable_ = new QLabel;
  labelUSBImageUnavailable_->setObjectName("labelUSBImageUnavailable");
  labelUSBImageUnavailable_->setWordWrap(true);
  // Each box as wide as its caption: a click beside the caption ticks nothing.
  row->addWidget(cbMakeISO_, 0, Qt::AlignLeft | Qt::AlignTop);
  row->addWidget(cbMakeUSBImage_, 0, Qt::AlignLeft | Qt::AlignTop);
  // The label takes the spare width, so the two boxes keep their place whatever it says.
  row->addWidget(labelUSBImageUnavailable_, 1);
  // A refused change is undone by the sync that follows every handler.
  connect(cbMakeISO_, &QCheckBox::clicked, this,
          [this](bool checked) { form_->Handle([this, checked] { form_->cbMakeISOChange(checked); }); });
  connect(cbMakeUSBImage_, &QCheckBox::clicked, this,
          [this](bool checked) { form_->Handle([this, checked] { form_->cbMakeUSBImageChange(checked); }); });
  return row;
}

void TWizardWindow::SyncOutputChoice() {
  for (const auto& [box, state] :
       {std::pair{cbMakeISO_, &form_->cbMakeISO}, {cbMakeUSBImage_, &form_->cbMakeUSBImage}}) {
    // Both boxes take Checked and Enabled straight from the form's state.
    box->setChecked(state->Checked);
    box->setEnabled(state->Enabled);
  }
  // Empty where the image can be made; it keeps its room, so the boxes stay where they are.
  labelUSBImageUnavailable_->setText(LabelText(form_->labelUSBImageUnavailable));
}

QLayout* TWizardWindow::BuildResultRow(size_t Index) {
  auto* row = new QHBoxLayout;
  // Index is below kResultRowCount, as BuildCreateCDPage's loop passes it.
  TResultRow& widgets = resultRows_[Index];
  widgets.Path = new QLabel;
  widgets.Path->setObjectName(QString("labelMadeFilePath%1").arg(Index));
  // A path longer than the line breaks anywhere: it is read whole at any window width.
  widgets.Path->setWordWrap(true);
  // Selectable, so the path can also be copied by hand.
  widgets.Path->setTextInteractionFlags(Qt::TextSelectableByMouse);
  widgets.OpenFolder = new QPushButton(tr("Open folder"));
  widgets.CopyPath = new QPushButton(tr("Copy path"));
  widgets.OpenFolder->setObjectName(QString("bnOpenFolder%1").arg(Index));
  widgets.CopyPath->setObjectName(QString("bnCopyPath%1").arg(Index));
  row->addWidget(widgets.Path, 1);
  row->addWidget(widgets.OpenFolder, 0, Qt::AlignTop);
  row->addWidget(widgets.CopyPath, 0, Qt::AlignTop);
  // Index is captured by value, so each row's buttons act on their own made file.
  connect(widgets.OpenFolder, &QPushButton::clicked, this, [this, Index] { OnOpenFolderClicked(Index); });
  connect(widgets.CopyPath, &QPushButton::clicked, this,
          [this, Index] { QGuiApplication::clipboard()->setText(MadeFilePath(Index)); });
  return row;
}

QString TWizardWindow::MadeFilePath(size_t Index) const {
  // at() throws std::out_of_range when Index is not below MadeFiles.size(); SyncResultRows hides
  // such a row's buttons.
  return QString::fromStdString(ShownNativePath(form_->MadeFiles.at(Index).Path));  // a native path, UTF-8
}

void TWizardWindow::OnOpenFolderClicked(size_t Index) {
  // The folder holding the file: a path "/x/y/cd.iso" gives "/x/y".
  const QString folder = QFileInfo(MadeFilePath(Index)).absolutePath();
  // On failure the folder is named with native separators, then S turns the message into the
  // form's 8-bit text.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
    ShowMessage(
        S("The folder " + QDir::toNativeSeparators(folder) + " could not be opened: no file manager answered."));
}

void TWizardWindow::SyncResultRows() {
  for (size_t index = 0; index < kResultRowCount; ++index) {
    const TResultRow& row = resultRows_[index];
    // With one made file after a successful run, only row 0 shows; with a failed run, none does.
    const bool shown = form_->RunSucceeded() && index < form_->MadeFiles.size();
    // Shown is already UTF-8, so it goes in without Q's conversion.
    row.Path->setText(shown ? QString::fromStdString(form_->MadeFiles[index].Shown) : QString());  // UTF-8
    row.Path->setToolTip(shown ? MadeFilePath(index) : QString());
    for (QWidget* widget : std::initializer_list<QWidget*>{row.Path, row.OpenFolder, row.CopyPath})
      widget->setVisible(shown);
  }
}

QLayout* TWizardWindow::BuildButtonRow() {
  auto* row = new QHBoxLayout;
  bnPrevious_ = MakeButton(Q(form_->aPrevious.Caption), kButtonWidth, kButtonHeight);
  bnNext_ = MakeButton(Q(form_->aNext.Caption), kButtonWidth, kButtonHeight);
  bnClose_ = MakeButton(Q(form_->aClose.Caption), kButtonWidth, kButtonHeight);
  bnPrevious_->setObjectName("bnPrevious");
  bnNext_->setObjectName("bnNext");
  bnClose_->setObjectName("bnClose");
  // The stretch pushes the three buttons to the right edge.
  row->addStretch(1);
  // Enter presses the focused button, as Space does.
  for (QPushButton* button : {bnPrevious_, bnNext_, bnClose_}) button->installEventFilter(this);
  row->addWidget(bnPrevious_);
  row->addWidget(bnNext_);
  row->addWidget(bnClose_);
  connect(bnPrevious_, &QPushButton::clicked, this, [this] {
    // The form's own enabled state decides, as for the browse button.
    if (form_->aPrevious.Enabled) form_->Handle([this] { form_->aPreviousExecute(); });
  });
  connect(bnNext_, &QPushButton::clicked, this, &TWizardWindow::OnNextClicked);
  connect(bnClose_, &QPushButton::clicked, this, [this] { form_->Handle([this] { form_->aCloseExecute(); }); });
  return row;
}

void TWizardWindow::OnNextClicked() {
  // bnNextAction points to the action the Next button stands for; when it is aFinish, the same
  // button runs the finish handler.
  TActionState* action = form_->bnNextAction;
  if (!action->Enabled) return;
  if (action == &form_->aFinish)
    form_->Handle([this] { form_->aFinishExecute(); });
  else
    form_->Handle([this] { form_->aNextExecute(); });
}

void TWizardWindow::OnBootTestClicked() {
  // While bootTesting_ is set a further click returns at once, and SyncFromForm keeps the button
  // disabled.
  if (bootTesting_) return;
  bootTesting_ = true;
  form_->Handle([this] {
    // Each made file is tested in turn, in MadeFiles order.
    for (const TMadeFile& file : form_->MadeFiles) BootTest(ShownNativePath(file.Path));
  });
  // Cleared before SyncFromForm, so the sync enables the button again.
  bootTesting_ = false;
  SyncFromForm();
}

// A CD boots as its boot catalog says; what has none is a USB stick image.
void TWizardWindow::BootTest(const std::string& ImagePath) {
  boottest::TBootTestOptions options;
  options.ImagePath = ImagePath;
  // An image with no boot catalog gives no kind and is tested as a USB disk.
  options.Kind = boottest::ImageKindOf(ImagePath).value_or(boottest::EImageKind::UsbDisk);
  options.Architecture = form_->Kit().Architecture;
  options.Log = [this](const std::string& line) { form_->AddLogLine(line); };
  const boottest::TBootTestResult result = boottest::RunBootTest(options);
  if (!result.MissingTools.empty()) form_->AddLogLine(result.MissingTools);
  for (const auto& firmware : result.Firmwares) {
    // Describe gives text of several lines; each is logged separately.
    std::istringstream lines(boottest::Describe(firmware));
    for (std::string line; std::getline(lines, line);) form_->AddLogLine(line);
    // Each firmware that left a screenshot replaces the picture, so the last one shown stays,
    // scaled to 240 pixels wide.
    if (!firmware.ScreenshotPath.empty())
      imageBootScreen_->setPixmap(QPixmap(QString::fromStdString(firmware.ScreenshotPath)).scaledToWidth(240));
  }
}

void TWizardWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // shown_ makes FormShow run only on the first show, not each time the window is shown again.
  if (shown_) return;
  shown_ = true;
  // The list shows what was read even when the first show fails (a log that cannot be written).
  form_->Handle([this] { form_->FormShow(); });
  FillApplicationList();
}

void TWizardWindow::closeEvent(QCloseEvent* event) {
  // The run goes on on this thread; the window closes once it has returned.
  if (form_->Running()) {
    // While a run is going, the close button's action runs instead and the event is ignored, so
    // the window stays open.
    form_->aCloseExecute();
    event->ignore();
    return;
  }
  event->accept();
}

bool TWizardWindow::eventFilter(QObject* watched, QEvent* event) {
  // Key presses from every watched object go to PressOnEnter, which lets through all but Enter on
  // a button.
  if (event->type() == QEvent::KeyPress) return PressOnEnter(watched, static_cast<QKeyEvent*>(event));
  if (event->type() != QEvent::MouseButtonRelease) return QWidget::eventFilter(watched, event);
  // A release on either label runs the form's matching click handler.
  if (watched == labelAIKStatus_) form_->Handle([this] { form_->labelAIKStatusClick(); });
  if (watched == label2Intro_) form_->Handle([this] { form_->label2IntroClick(); });
  // The list toggles a check box on the release itself; the rule runs after it.
  if (watched == lvApps_->viewport())
    QTimer::singleShot(0, this, [this] { form_->Handle([this] { form_->lvAppsMouseUp(); }); });
  return QWidget::eventFilter(watched, event);
}

bool TWizardWindow::PressOnEnter(QObject* watched, QKeyEvent* event) {
  auto* button = qobject_cast<QPushButton*>(watched);
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Only a plain Enter counts; Shift+Enter and the like go on to the button as usual.
  if (button == nullptr || !enter || event->modifiers() != Qt::NoModifier) return false;
  // click() emits clicked, so Enter runs the same handler a mouse click does.
  button->click();
  return true;
}

void TWizardWindow::CloseWindow() {
  // close() raises closeEvent, so a close asked for while a run goes on is refused there too.
  close();
}

void TWizardWindow::FillApplicationList() {
  // Filling sets check states, whose itemChanged signals OnItemChanged must ignore.
  syncing_ = true;
  lvApps_->clear();
  for (const TListItem& item : form_->lvApps) {
    auto* row = new QTreeWidgetItem(lvApps_);
    row->setText(0, Q(item.Caption));
    // At most three sub-items fill columns 1 to 3; any more are dropped.
    for (size_t column = 0; column < item.SubItems.size() && column < 3; ++column)
      row->setText(static_cast<int>(column) + 1, Q(item.SubItems[column]));
    row->setIcon(0, ProductIcon(item.ImageIndex));
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, item.Checked ? Qt::Checked : Qt::Unchecked);
  }
  syncing_ = false;
}

void TWizardWindow::OnItemChanged(QTreeWidgetItem* Item, int Column) {
  // Only column 0 holds the check box; the row index matches form_->lvApps, since
  // FillApplicationList adds rows in that order.
  if (syncing_ || Column != 0) return;
  const int index = lvApps_->indexOfTopLevelItem(Item);
  if (index < 0) return;
  const bool checked = Item->checkState(0) == Qt::Checked;
  form_->Handle([this, index, checked] { form_->lvAppsCheckChanged(static_cast<size_t>(index), checked); });
}

void TWizardWindow::OnTabChanged(int Index) {
  // Tab changes made by code, and one to the page already active, are ignored.
  if (syncing_ || Index == static_cast<int>(form_->ActivePage)) return;
  // When pcMainChanging returns false, SyncPages sets the tab back to form_->ActivePage, undoing
  // the user's change.
  if (!form_->pcMainChanging()) SyncPages();
}

void TWizardWindow::SyncFromForm() {
  // Held for the whole sync, so every signal the setters below raise is ignored.
  syncing_ = true;
  SyncPages();
  SyncActions();
  SyncChecks();
  // Set only when the text differs, so an unchanged edit keeps its cursor position.
  if (editAIKPath_->text() != Q(form_->editAIKPath)) editAIKPath_->setText(Q(form_->editAIKPath));
  SyncChoices();
  labelAIKStatus_->setText(LabelText(form_->labelAIKStatus));
  labelLeftOutPlugins_->setText(LabelText(form_->labelLeftOutPlugins));
  // Hidden when empty, so the label takes no room under the list.
  labelLeftOutPlugins_->setVisible(!form_->labelLeftOutPlugins.empty());
  // An empty path leaves the text empty, so the placeholder "none" shows.
  editDrivers_->setText(form_->editDriversPath.empty() ? QString() : Q(ShownNativePath(form_->editDriversPath)));
  SyncOutputChoice();
  // The result's rows take room from the log once they show: the log's closing lines stay in view.
  if (form_->RunSucceeded() && bnCopyPath()->isHidden())
    QTimer::singleShot(0, memoAction_, [this] {
      memoAction_->moveCursor(QTextCursor::End);
      memoAction_->ensureCursorVisible();
    });
  SyncResultRows();
  SyncProgress();
  // The boot test is offered only after a successful run.
  bnBootTest_->setVisible(form_->RunSucceeded());
  bnBootTest_->setEnabled(!bootTesting_);
  imageBootScreen_->setVisible(!imageBootScreen_->pixmap().isNull());
  syncing_ = false;
}

// The title tells the run's progress while the window is behind others or minimised.
void TWizardWindow::SyncProgress() {
  const TProgress& progress = form_->Progress;
  // The bar takes the form's percentage as it is, within its 0 to 100 range.
  progressRun_->setValue(progress.Percent());
  // The step under way beside the percentage while the run goes on; the bare percentage after it.
  const bool showStep = form_->Running() && !progress.Step().empty();
  // Qt puts the percentage in place of %p%: step "Copying" at 40 shows "Copying  40%".
  progressRun_->setFormat(showStep ? Q(progress.Step()) + "  %p%" : QString("%p%"));
  const QString title = ApplicationTitle;
  // During a run at 40 the title reads "40% - " followed by the application title.
  setWindowTitle(form_->Running() ? QString::number(progress.Percent()) + "% - " + title : title);
}

void TWizardWindow::SyncChoices() {
  SyncChoice(cbArchitecture_, form_->cbArchitectureItems, form_->cbArchitecture);
  SyncChoice(cbBootFiles_, form_->cbBootFilesItems, form_->cbBootFiles);
}

void TWizardWindow::SyncPages() {
  // Saved and restored, since SyncFromForm calls this with the flag already set and OnTabChanged
  // without it; an inner call must not clear the outer one's flag.
  const bool wasSyncing = syncing_;
  syncing_ = true;
  for (int i = 0; i < 3; ++i) {
    const TPageState& page = form_->Pages[static_cast<size_t>(i)];
    pcMain_->setTabText(i, Q(page.Caption));
    pcMain_->setTabEnabled(i, page.Enabled);
    pcMain_->setTabIcon(i, QIcon(kTabIcons[page.ImageIndex == 1 ? 1 : 0]));
  }
  // Selecting the form's page raises currentChanged, which OnTabChanged ignores while syncing_ is
  // set.
  pcMain_->setCurrentIndex(static_cast<int>(form_->ActivePage));
  syncing_ = wasSyncing;
}

void TWizardWindow::SyncActions() {
  bnPrevious_->setEnabled(form_->aPrevious.Enabled);
  // The caption follows bnNextAction, so the button changes to the finish action's caption on the
  // last step.
  bnNext_->setText(Q(form_->bnNextAction->Caption));
  bnNext_->setEnabled(form_->bnNextAction->Enabled);
  bnClose_->setEnabled(form_->aClose.Enabled);
}

void TWizardWindow::SyncChecks() {
  // Bounded by both counts, so neither list is indexed past its end when their sizes differ.
  for (int i = 0; i < lvApps_->topLevelItemCount() && i < static_cast<int>(form_->lvApps.size()); ++i) {
    const Qt::CheckState state = form_->lvApps[static_cast<size_t>(i)].Checked ? Qt::Checked : Qt::Unchecked;
    // Set only on a difference, so unchanged rows raise no itemChanged.
    if (lvApps_->topLevelItem(i)->checkState(0) != state) lvApps_->topLevelItem(i)->setCheckState(0, state);
  }
}

void TWizardWindow::WriteMemo(TMemo::TWrite Write, const std::string& Line) {
  // wAppend adds a new line; any other mode rewrites the last line in place, such as a line of
  // progress.
  if (Write == TMemo::TWrite::wAppend) {
    memoAction_->appendPlainText(Q(Line));
    return;
  }
  QTextCursor cursor(memoAction_->document()->lastBlock());
  cursor.movePosition(QTextCursor::StartOfBlock);
  // The whole last block is selected, so insertText replaces its text.
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  cursor.insertText(Q(Line));
}

// Lets the window repaint and answer input while the form works on this thread; repaint draws the
// log at once.
void TWizardWindow::ProcessMessages() {
  SyncFromForm();
  memoAction_->repaint();
  QApplication::processEvents();
}

std::optional<std::string> TWizardWindow::ChooseFolder(const std::string& StartFolder) {
  QFileDialog dialog(this, "Windows AIK folder", Q(ShownNativePath(StartFolder)));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly);
  // The button is found by its object name; when none is found, nothing is hidden.
  if (auto* newFolder = dialog.findChild<QToolButton*>("newFolderButton")) newFolder->hide();
  // A cancelled dialog, or one with no selection, gives no folder.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  // The chosen folder goes back to the form as a Windows path in its 8-bit text.
  return WindowsPathOfShown(S(dialog.selectedFiles().front()));
}

void TWizardWindow::ShowMessage(const std::string& Text) {
  // The box carries the window's current title, which during a run starts with its percentage.
  QMessageBox::critical(this, windowTitle(), Q(Text));
}

}  // namespace qbcd
