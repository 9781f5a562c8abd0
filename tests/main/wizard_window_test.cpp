// The Qt window on the offscreen platform: its buttons mirror the form's actions per situation, tab
// clicks never change the page, unavailable applications cannot be checked, every change of a check
// mark runs the wizard check, Enter presses the focused button, and the memo shows the log.
#include "creator/main/qt/wizard_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QTabBar>
#include <QTest>
#include <QUrl>
#include <filesystem>

#include "tests/main/wizard_support.h"

namespace qbcd_test {
namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "wizard_window_test";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: tearing Qt down among the other statics at exit crashes the process.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Errors are collected instead of opening a modal box nobody can close.
class TestWindow : public qbcd::TWizardWindow {
 public:
  using TWizardWindow::TWizardWindow;
  void ShowMessage(const std::string& Text) override { Messages.push_back(Text); }
  std::vector<std::string> Messages;
};

class WizardWindowTest : public ::testing::Test {
 protected:
  // The sample kit's x86 Windows PE and one application, the window on page 3, ready to Finish.
  void ShowPage3WithTheSampleKit() {
    ASSERT_NO_FATAL_FAILURE(machine_.MakeSampleKit("x86"));
    machine_.AddPlugin("quarnyqt");
    machine_.InstallApplication("quarnyqt", {"q.exe"});
    machine_.PlaceMenuProgram();
    window_ = std::make_unique<TestWindow>(kCreatorFolder, "");
    window_->show();
    QTest::mouseClick(window_->bnNext(), Qt::LeftButton);
    QTest::mouseClick(window_->bnNext(), Qt::LeftButton);
  }

  WizardWindowTest() : shell_(platform::Shell()), shellOverride_(shell_) { App(); }

  void Open() {
    machine_.InstallKitTools(KitToolFiles());
    machine_.AddPlugin("quarnyqt");
    machine_.AddPlugin("stavemill");
    machine_.InstallApplication("quarnyqt", {"q.exe"});
    window_ = std::make_unique<TestWindow>(kCreatorFolder, "");
    window_->show();
    window_->editAIKPath()->selectAll();
    QTest::keyClicks(window_->editAIKPath(), kKitFolder);
  }
  void ExpectButtons(bool previous, bool next, const QString& nextCaption, const char* situation) {
    SCOPED_TRACE(situation);
    EXPECT_EQ(window_->bnPrevious()->isEnabled(), previous);
    EXPECT_EQ(window_->bnNext()->isEnabled(), next);
    EXPECT_EQ(window_->bnNext()->text(), nextCaption);
  }
  // A click in the list's empty part: the release runs the list's rule and the wizard check.
  void ReleaseMouseOverList() {
    QTest::mouseClick(window_->lvApps()->viewport(), Qt::LeftButton, {}, QPoint(300, 250));
    QApplication::processEvents();
  }
  int RowOf(const QString& caption) const {
    for (int i = 0; i < window_->lvApps()->topLevelItemCount(); ++i)
      if (window_->lvApps()->topLevelItem(i)->text(0) == caption) return i;
    return -1;
  }

  WizardMachine machine_;
  RecordingShell shell_;
  platform::ScopedOverride<platform::IShell> shellOverride_;
  std::unique_ptr<TestWindow> window_;
};

TEST_F(WizardWindowTest, ButtonsMirrorTheActionsPageByPage) {
  Open();
  EXPECT_EQ(window_->size(), QSize(592, 482));
  ExpectButtons(false, true, "&Next", "page 1, kit complete");
  EXPECT_EQ(window_->labelAIKStatus()->text(),
            "The Windows Automated Installation Kit was found and the installation can continue.");
  QTest::mouseClick(window_->bnNext(), Qt::LeftButton);
  EXPECT_EQ(window_->pcMain()->currentIndex(), 1);
  ExpectButtons(true, true, "&Next", "page 2, one checked");
  const int quarny = RowOf("quarnyqt display");
  ASSERT_GE(quarny, 0);
  window_->lvApps()->topLevelItem(quarny)->setCheckState(0, Qt::Unchecked);
  ReleaseMouseOverList();
  ExpectButtons(true, false, "&Next", "page 2, nothing checked");
  window_->lvApps()->topLevelItem(quarny)->setCheckState(0, Qt::Checked);
  ReleaseMouseOverList();
  QTest::mouseClick(window_->bnNext(), Qt::LeftButton);
  EXPECT_EQ(window_->pcMain()->currentIndex(), 2);
  ExpectButtons(false, true, "&Finish", "page 3, before the run");
  EXPECT_EQ(window_->memoAction()->toPlainText(), "Press the Finish button to start creating the CD.");

  QTest::mouseClick(window_->bnNext(), Qt::LeftButton);  // no menu program: the run fails
  ExpectButtons(true, true, "&Finish", "page 3, run failed");
  EXPECT_TRUE(window_->memoAction()->toPlainText().endsWith(
      "Check the above for error messages, we could not create a valid ISO file."));
  QTest::mouseClick(window_->bnPrevious(), Qt::LeftButton);
  ExpectButtons(true, true, "&Next", "page 2 again");
  EXPECT_TRUE(window_->Messages.empty());
}

// Page 1's list of boot files offers 2023 only for an amd64 CD whose kit has its boot image, and a
// choice made with the keyboard reaches the build's kit.
TEST_F(WizardWindowTest, BootFilesListFollowsTheArchitectureAndSetsTheChoice) {
  const std::string amd64 = std::string(kKitFolder) + "Tools\\PETools\\amd64\\";
  machine_.Machine.WriteFile(amd64 + "winpe.wim", "image");
  machine_.Machine.WriteFile(amd64 + "boot\\efisys_EX.bin", "boot image for 2023");
  Open();
  auto* architecture = window_->findChild<QComboBox*>("cbArchitecture");
  auto* bootFiles = window_->findChild<QComboBox*>("cbBootFiles");
  ASSERT_NE(architecture, nullptr);
  ASSERT_NE(bootFiles, nullptr);
  EXPECT_EQ(bootFiles->count(), 1);
  EXPECT_EQ(bootFiles->currentText(), "2011");
  EXPECT_FALSE(bootFiles->isEnabled()) << "an x86 CD has nothing to choose";

  QTest::keyClick(architecture, Qt::Key_Down);
  ASSERT_EQ(architecture->currentText(), "amd64");
  ASSERT_TRUE(bootFiles->isEnabled());
  EXPECT_EQ(bootFiles->itemText(1), "2023");
  QTest::keyClick(bootFiles, Qt::Key_Down);
  EXPECT_EQ(bootFiles->currentText(), "2023");
  EXPECT_EQ(window_->Form().Kit().BootFiles, qbcd::TBootFiles::bf2023);

  QTest::keyClick(architecture, Qt::Key_Up);
  EXPECT_EQ(bootFiles->currentText(), "2011") << "the x86 CD takes the choice back";
  EXPECT_EQ(window_->Form().Kit().BootFiles, qbcd::TBootFiles::bf2011);
  EXPECT_TRUE(window_->Messages.empty());
}

TEST_F(WizardWindowTest, TabClicksNeverChangeThePage) {
  Open();
  QTest::mouseClick(window_->bnNext(), Qt::LeftButton);
  QTabBar* tabs = window_->pcMain()->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
  EXPECT_EQ(window_->pcMain()->currentIndex(), 1);
  window_->pcMain()->setCurrentIndex(0);
  EXPECT_EQ(window_->pcMain()->currentIndex(), 1);
  EXPECT_EQ(window_->Form().ActivePage, qbcd::TWizardPage::wpApplications);
}

TEST_F(WizardWindowTest, UnavailableApplicationStaysUnchecked) {
  Open();
  QTest::mouseClick(window_->bnNext(), Qt::LeftButton);
  const int stavemill = RowOf("stavemill display");
  ASSERT_GE(stavemill, 0);
  QTreeWidgetItem* row = window_->lvApps()->topLevelItem(stavemill);
  EXPECT_EQ(row->text(2), "Unavailable");
  row->setCheckState(0, Qt::Checked);
  EXPECT_EQ(row->checkState(0), Qt::Unchecked);
  EXPECT_FALSE(window_->Form().lvApps[static_cast<size_t>(stavemill)].Checked);

  const int quarny = RowOf("quarnyqt display");
  std::filesystem::remove_all(machine_.Native("C:\\Program Files\\quarnyqt"));
  ReleaseMouseOverList();
  EXPECT_EQ(window_->lvApps()->topLevelItem(quarny)->checkState(0), Qt::Unchecked) << "unchecked on mouse-up";
  EXPECT_FALSE(window_->bnNext()->isEnabled());
}

TEST_F(WizardWindowTest, StatusClickShowsTheAfterDownloadText) {
  Open();
  QTest::mouseClick(window_->labelAIKStatus(), Qt::LeftButton);
  EXPECT_TRUE(window_->labelAIKStatus()->text().startsWith("After the download has finished"));
  EXPECT_EQ(shell_.Opened, std::vector<std::string>{std::string("open ") + qbcd::AIKDownloadAddress});
}

// Space on the focused row toggles its check box; the wizard check follows at once, as after a click.
TEST_F(WizardWindowTest, KeyboardToggleRunsTheWizardCheck) {
  Open();
  QTest::mouseClick(window_->bnNext(), Qt::LeftButton);
  const int quarny = RowOf("quarnyqt display");
  ASSERT_GE(quarny, 0);
  QTreeWidget* list = window_->lvApps();
  list->setFocus();
  list->setCurrentItem(list->topLevelItem(quarny));
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_EQ(list->topLevelItem(quarny)->checkState(0), Qt::Unchecked);
  EXPECT_FALSE(window_->bnNext()->isEnabled()) << "nothing checked: page 3 stays closed";
  EXPECT_EQ(window_->Form().Page(qbcd::TWizardPage::wpApplications).ImageIndex, 0);
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_TRUE(window_->bnNext()->isEnabled());
}

TEST_F(WizardWindowTest, EnterPressesTheFocusedButton) {
  Open();
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    window_->bnNext()->setFocus();
    QTest::keyClick(window_->bnNext(), key);
    EXPECT_EQ(window_->pcMain()->currentIndex(), 1) << "Next went to page 2";
    window_->bnPrevious()->setFocus();
    QTest::keyClick(window_->bnPrevious(), key);
    EXPECT_EQ(window_->pcMain()->currentIndex(), 0) << "Previous went back";
  }
}

TEST_F(WizardWindowTest, LeftOutPluginFilesAreListedUnderTheApplications) {
  machine_.Machine.WriteFile(std::string(kCreatorFolder) + "plugins\\broken.xml", "<application><name>");
  Open();
  EXPECT_TRUE(window_->labelLeftOutPlugins()->text().startsWith("The plugin file " + QString(kCreatorFolder) +
                                                                "plugins\\broken.xml was left out: "))
      << window_->labelLeftOutPlugins()->text().toStdString();
  QTest::mouseClick(window_->bnNext(), Qt::LeftButton);
  EXPECT_TRUE(window_->labelLeftOutPlugins()->isVisible());
  EXPECT_EQ(window_->lvApps()->topLevelItemCount(), 2);
}

// After a CD was made, page 3 offers to boot it in a virtual machine: the boot's results go to the
// log, and the screen where it ended is shown.
TEST_F(WizardWindowTest, FinishedCdIsTestedInAVirtualMachineFromPage3) {
  if (std::system("command -v qemu-system-x86_64 >/dev/null") != 0)
    GTEST_SKIP() << "qemu-system-x86_64 is not installed (package qemu-system-x86)";
  ASSERT_NO_FATAL_FAILURE(ShowPage3WithTheSampleKit());
  EXPECT_FALSE(window_->bnBootTest()->isVisible()) << "there is no CD yet";
  QTest::mouseClick(window_->bnNext(), Qt::LeftButton);  // Finish
  ASSERT_TRUE(window_->Form().RunSucceeded()) << window_->memoAction()->toPlainText().toStdString();
  ASSERT_TRUE(window_->bnBootTest()->isVisible());
  QTest::mouseClick(window_->bnBootTest(), Qt::LeftButton);
  const QString log = window_->memoAction()->toPlainText();
  EXPECT_TRUE(log.contains("\nBIOS: reached the sample boot code in ")) << log.toStdString();
  EXPECT_FALSE(log.contains("UEFI:")) << "an x86 CD boots with a BIOS only";
  EXPECT_FALSE(window_->imageBootScreen()->pixmap().isNull());
  EXPECT_TRUE(window_->Messages.empty());
}

// Opens nothing: remembers the addresses the window asked the desktop to open.
class RecordingUrlHandler : public QObject {
  Q_OBJECT

 public:
  RecordingUrlHandler() { QDesktopServices::setUrlHandler("file", this, "Open"); }
  ~RecordingUrlHandler() override { QDesktopServices::unsetUrlHandler("file"); }
  QList<QUrl> Opened;

 public slots:
  void Open(const QUrl& url) { Opened.push_back(url); }
};

// A run with a real kit: the bar under the log and the title follow it, and once it has finished
// page 3 shows where the ISO file is, whole, with buttons that open its folder and copy its path.
TEST_F(WizardWindowTest, FinishedRunShowsItsProgressAndAPathToOpenAndCopy) {
  ASSERT_NO_FATAL_FAILURE(ShowPage3WithTheSampleKit());
  EXPECT_FALSE(window_->bnCopyPath()->isVisible()) << "there is no CD yet";
  EXPECT_EQ(window_->progressRun()->value(), 0);
  // Deep enough that the path is wider than the window.
  window_->Form().Kit().WorkPath =
      "C:\\Builds\\RescueMediaForTheWholeOffice\\SecondFloorWorkstations\\WindowsPreinstallation\\";
  std::vector<std::pair<QString, int>> during;  // the title and the bar as each line was shown
  const auto log = window_->Form().Kit().OnLog;
  window_->Form().Kit().OnLog = [&](const std::string& line) {
    log(line);
    during.emplace_back(window_->windowTitle(), window_->progressRun()->value());
  };
  QTest::mouseClick(window_->bnNext(), Qt::LeftButton);  // Finish
  ASSERT_TRUE(window_->Form().RunSucceeded()) << window_->memoAction()->toPlainText().toStdString();

  ASSERT_FALSE(during.empty());
  for (const auto& [title, value] : during)
    EXPECT_EQ(title, QString::number(value) + "% - Quarny Boot CD Creator") << "the title tells the bar's value";
  EXPECT_GT(during.back().second, during.front().second) << "the bar moved during the run";
  EXPECT_EQ(window_->progressRun()->value(), 100);
  EXPECT_EQ(window_->windowTitle(), "Quarny Boot CD Creator") << "no percentage once the run is over";

  const QString iso = QString::fromStdString(machine_.Native(window_->Form().Kit().ISOPath()));
  QLabel* label = window_->labelISOPath();
  ASSERT_TRUE(label->isVisible());
  EXPECT_TRUE(label->text().endsWith(iso)) << label->text().toStdString();
  EXPECT_EQ(label->toolTip(), iso);
  QApplication::processEvents();
  EXPECT_EQ(window_->width(), 592) << "the path does not widen the window";
  ASSERT_GT(label->fontMetrics().horizontalAdvance(iso), label->width()) << "the path is wider than its line";
  EXPECT_LE(label->minimumSizeHint().width(), label->width()) << "the path breaks to fit the window";
  EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "every line of the path is shown";

  QGuiApplication::clipboard()->clear();
  QTest::mouseClick(window_->bnCopyPath(), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), iso);
  RecordingUrlHandler desktop;
  QTest::mouseClick(window_->bnOpenFolder(), Qt::LeftButton);
  EXPECT_EQ(desktop.Opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(iso).absolutePath())});
  EXPECT_TRUE(window_->Messages.empty());
}

// Page 3 makes the USB stick image too once its box is ticked: each made file gets its own row, and
// the USB image's row copies its own path.
TEST_F(WizardWindowTest, TickedUsbImageIsMadeBesideTheCdWithARowOfItsOwn) {
  if (std::system("command -v sfdisk mkfs.fat mcopy syslinux >/dev/null") != 0)
    GTEST_SKIP() << "the USB stick image maker's programs are not installed (packages fdisk, dosfstools, mtools, "
                    "syslinux)";
  machine_.PlaceUsbImageMaker();
  ASSERT_NO_FATAL_FAILURE(ShowPage3WithTheSampleKit());
  EXPECT_TRUE(window_->cbMakeISO()->isChecked());
  ASSERT_TRUE(window_->cbMakeUSBImage()->isEnabled());
  EXPECT_FALSE(window_->cbMakeUSBImage()->isChecked());
  EXPECT_TRUE(window_->labelUSBImageUnavailable()->text().isEmpty());
  QTest::mouseClick(window_->cbMakeUSBImage(), Qt::LeftButton);
  ASSERT_TRUE(window_->cbMakeUSBImage()->isChecked());
  QTest::mouseClick(window_->bnNext(), Qt::LeftButton);  // Finish
  ASSERT_TRUE(window_->Form().RunSucceeded()) << window_->memoAction()->toPlainText().toStdString();
  EXPECT_FALSE(window_->cbMakeISO()->isEnabled() || window_->cbMakeUSBImage()->isEnabled());

  const QString iso = QString::fromStdString(machine_.Native(window_->Form().Kit().ISOPath()));
  const QString stick = QString::fromStdString(machine_.Native("C:\\QuarnyBootCD\\QuarnyBootCD.img"));
  ASSERT_TRUE(QFileInfo::exists(stick));
  const QString paths[] = {iso, stick};
  for (size_t index = 0; index < 2; ++index) {
    const auto& row = window_->ResultRow(index);
    SCOPED_TRACE(paths[index].toStdString());
    ASSERT_TRUE(row.Path->isVisible() && row.OpenFolder->isVisible() && row.CopyPath->isVisible());
    EXPECT_TRUE(row.Path->text().endsWith(paths[index])) << row.Path->text().toStdString();
    EXPECT_EQ(row.Path->toolTip(), paths[index]);
  }
  QGuiApplication::clipboard()->clear();
  QTest::mouseClick(window_->ResultRow(1).CopyPath, Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), stick);
  EXPECT_TRUE(window_->Messages.empty());
}

// Without the image maker beside the creator the USB box cannot be ticked, and the line beside it
// says why; the CD image alone is made.
TEST_F(WizardWindowTest, UsbImageBoxIsClosedWithItsReasonWhereNoMakerIs) {
  ASSERT_NO_FATAL_FAILURE(ShowPage3WithTheSampleKit());
  EXPECT_FALSE(window_->cbMakeUSBImage()->isEnabled());
  EXPECT_TRUE(window_->cbMakeISO()->isEnabled());
  ASSERT_TRUE(window_->labelUSBImageUnavailable()->isVisible());
  // The folder as this system names it.
  const QString creator = QString::fromStdString(machine_.Native("C:\\Creator"));
  EXPECT_TRUE(
      window_->labelUSBImageUnavailable()->text().contains("its maker qbcd-usbimage is not in the folder " + creator))
      << window_->labelUSBImageUnavailable()->text().toStdString();
  QTest::mouseClick(window_->cbMakeUSBImage(), Qt::LeftButton);
  EXPECT_FALSE(window_->cbMakeUSBImage()->isChecked());
  QTest::mouseClick(window_->cbMakeISO(), Qt::LeftButton);
  EXPECT_TRUE(window_->cbMakeISO()->isChecked()) << "the last ticked box stays ticked";
}

// A log that cannot be written is reported; the list still shows what was read, page 1 stays closed
// until the log can be written, and clicking the status tries again.
TEST_F(WizardWindowTest, FirstShowThatCannotWriteTheLogKeepsThePagesConsistent) {
  machine_.Machine.WriteFile("C:\\QuarnyBootCD", "a file where the working folder belongs");
  Open();
  ASSERT_EQ(window_->Messages.size(), 1u);
  EXPECT_NE(window_->Messages[0].find("Cannot create file"), std::string::npos) << window_->Messages[0];
  EXPECT_EQ(window_->lvApps()->topLevelItemCount(), 2);
  EXPECT_FALSE(window_->bnNext()->isEnabled());
  EXPECT_TRUE(window_->labelAIKStatus()->text().contains("cannot be written"))
      << window_->labelAIKStatus()->text().toStdString();

  std::filesystem::remove(machine_.Native("C:\\QuarnyBootCD"));
  QTest::mouseClick(window_->labelAIKStatus(), Qt::LeftButton);
  EXPECT_TRUE(window_->bnNext()->isEnabled());
  EXPECT_TRUE(shell_.Opened.empty()) << "the click retried; it opened no download";
  EXPECT_TRUE(std::filesystem::exists(machine_.Native(window_->Form().LogFileName())));
}

}  // namespace
}  // namespace qbcd_test

#include "wizard_window_test.moc"
