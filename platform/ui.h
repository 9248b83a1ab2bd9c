#pragma once
// Window-system versions of the platform's replaceable functions, and the application
// object that shows exceptions leaving an event handler in the top-level error box.
#include <QApplication>

namespace platform {

// Installs the widget message box, the open-file dialog and the folder browser.
void installUi();

class Application : public QApplication {
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

}  // namespace platform
