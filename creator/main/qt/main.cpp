// QuarnyBootCD: the wizard's window program. The process-wide start-up comes first, then the
// application object with its title, the form and the event loop.
#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "creator/main/qt/wizard_window.h"
#include "creator/main/startup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  try {
    qbcd::InitializeCreator();
    QApplication::setApplicationName(qbcd::ApplicationTitle);
    qbcd::TWizardWindow window(qbcd::OwnProgramFolder());
    window.show();
    return QApplication::exec();
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, qbcd::ApplicationTitle, QString::fromLocal8Bit(error.what()));
    return 1;
  }
}
