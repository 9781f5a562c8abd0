// QuarnyBootCD: the wizard's window program. The process-wide start-up comes first, then the
// application object with its title, the form and the event loop. --help and --version are
// answered before the application object exists, as Qt ends the program when it finds no display.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstring>
#include <exception>

#include "creator/main/qt/wizard_window.h"
#include "creator/main/startup.h"
#include "platform/program_folders.h"

namespace {

constexpr const char* kUsage =
    "Usage: QuarnyBootCD [--help | --version] [Qt options]\n"
    "\n"
    "The wizard that builds a bootable Windows PE rescue CD: it finds the deployment kit, lets you\n"
    "choose the applications that plugin files describe, and creates C:\\QuarnyBootCD\\QuarnyBootCD.iso.\n"
    "It needs a display; without one, qbcd runs the same wizard from the command line (qbcd --help).\n"
    "QBCD_MACHINE names the simulated Windows machine it works on.\n";

// Answers --help and --version; false when the command line asks for neither.
bool AnsweredWithoutWindow(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return true;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("QuarnyBootCD %s\n", QBCD_VERSION);
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnsweredWithoutWindow(argc, argv)) return 0;
  QApplication app(argc, argv);
  try {
    qbcd::InitializeCreator();
    QApplication::setApplicationName(qbcd::ApplicationTitle);
    qbcd::TWizardWindow window(platform::OwnCompanionWindowsFolder(platform::ECompanions::Data),
                               platform::OwnCompanionWindowsFolder(platform::ECompanions::Helpers));
    window.show();
    return QApplication::exec();
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, qbcd::ApplicationTitle, QString::fromLocal8Bit(error.what()));
    return 1;
  }
}
