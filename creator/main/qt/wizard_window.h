// The wizard's Qt window: widgets bound to the toolkit-neutral form. User input calls the form's
// handlers; after each, and whenever the form lets pending events run, the widgets take the form's
// state again.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "creator/main/form_qbcd.h"

namespace qbcd {

class TWizardWindow : public QWidget, public IWizardHost {
 public:
  TWizardWindow(const std::string& ProgramFolder, const std::string& HelperFolder);
  ~TWizardWindow() override;

  TformQBCD& Form() { return *form_; }

  // A row of page 3 for a file the run made: where it is, whole, and buttons that open its folder
  // and copy its path. Row i shows the form's made file i.
  struct TResultRow {
    QLabel* Path = nullptr;
    QPushButton* OpenFolder = nullptr;
    QPushButton* CopyPath = nullptr;
  };
  // As many as a run can make: the CD image and the USB stick image.
  static constexpr size_t kResultRowCount = 2;

  // Named widgets, reachable by tests.
  QTabWidget* pcMain() const { return pcMain_; }
  QLineEdit* editAIKPath() const { return editAIKPath_; }
  QLabel* labelAIKStatus() const { return labelAIKStatus_; }
  QLabel* label2Intro() const { return label2Intro_; }
  QTreeWidget* lvApps() const { return lvApps_; }
  QLabel* labelLeftOutPlugins() const { return labelLeftOutPlugins_; }
  // The first result row's widgets.
  QLabel* labelISOPath() const { return resultRows_[0].Path; }
  QPushButton* bnOpenFolder() const { return resultRows_[0].OpenFolder; }
  QPushButton* bnCopyPath() const { return resultRows_[0].CopyPath; }
  const TResultRow& ResultRow(size_t Index) const { return resultRows_.at(Index); }
  QCheckBox* cbMakeISO() const { return cbMakeISO_; }
  QCheckBox* cbMakeUSBImage() const { return cbMakeUSBImage_; }
  QLabel* labelUSBImageUnavailable() const { return labelUSBImageUnavailable_; }
  QProgressBar* progressRun() const { return progressRun_; }
  QLineEdit* editDrivers() const { return editDrivers_; }
  QPushButton* bnBootTest() const { return bnBootTest_; }
  QLabel* imageBootScreen() const { return imageBootScreen_; }
  QPlainTextEdit* memoAction() const { return memoAction_; }
  QPushButton* bnPrevious() const { return bnPrevious_; }
  QPushButton* bnNext() const { return bnNext_; }
  QPushButton* bnClose() const { return bnClose_; }

  // IWizardHost.
  void ProcessMessages() override;
  std::optional<std::string> ChooseFolder(const std::string& StartFolder) override;
  void ShowMessage(const std::string& Text) override;

  // Takes the form's state into the widgets.
  void SyncFromForm() override;
  void CloseWindow() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildPrerequisitesPage();
  QWidget* BuildApplicationsPage();
  QWidget* BuildCreateCDPage();
  QWidget* BuildIntroPanel(QLabel* label);
  QLayout* BuildButtonRow();
  void FillApplicationList();
  void SyncActions();
  void SyncPages();
  void SyncChecks();
  // Page 1's lists: the architectures and the boot files.
  void SyncChoices();
  void WriteMemo(TMemo::TWrite Write, const std::string& Line);
  void OnTabChanged(int Index);
  void OnItemChanged(QTreeWidgetItem* Item, int Column);
  void OnNextClicked();
  QLayout* BuildDriversRow();
  // Page 3's choice of what the run makes, with why the USB stick image cannot be made where it cannot.
  QLayout* BuildOutputChoice();
  void SyncOutputChoice();
  // Result row Index's widgets; they show made file Index once a run has made it.
  QLayout* BuildResultRow(size_t Index);
  void SyncResultRows();
  // Where made file Index is on this system.
  QString MadeFilePath(size_t Index) const;
  void OnOpenFolderClicked(size_t Index);
  void SyncProgress();
  // Boots each made file in qemu, its progress and results in the log, the last screen shown.
  void OnBootTestClicked();
  void BootTest(const std::string& ImagePath);
  // Enter or Return on a focused button clicks it; true when it did.
  bool PressOnEnter(QObject* watched, QKeyEvent* event);

  std::unique_ptr<TformQBCD> form_;
  QTabWidget* pcMain_ = nullptr;
  QLineEdit* editAIKPath_ = nullptr;
  QComboBox* cbArchitecture_ = nullptr;
  QComboBox* cbBootFiles_ = nullptr;
  QLabel* labelAIKStatus_ = nullptr;
  QLabel* label2Intro_ = nullptr;
  QTreeWidget* lvApps_ = nullptr;
  QLabel* labelLeftOutPlugins_ = nullptr;
  QCheckBox* cbMakeISO_ = nullptr;
  QCheckBox* cbMakeUSBImage_ = nullptr;
  QLabel* labelUSBImageUnavailable_ = nullptr;
  std::array<TResultRow, kResultRowCount> resultRows_;
  QProgressBar* progressRun_ = nullptr;
  QLineEdit* editDrivers_ = nullptr;
  QPushButton* bnBootTest_ = nullptr;
  QLabel* imageBootScreen_ = nullptr;
  bool bootTesting_ = false;
  QPlainTextEdit* memoAction_ = nullptr;
  QPushButton* bnPrevious_ = nullptr;
  QPushButton* bnNext_ = nullptr;
  QPushButton* bnClose_ = nullptr;
  // Set while the widgets are being changed to match the form, so their signals are not taken as input.
  bool syncing_ = false;
  bool shown_ = false;
};

}  // namespace qbcd
