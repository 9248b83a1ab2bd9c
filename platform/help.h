#pragma once
// The help viewer: F1 on any window opens the application's help file (HTML text) in
// one viewer window of its own.
#include <QString>

class QWidget;
class QTextBrowser;

namespace platform {

void setHelpFile(const QString &path);
QString helpFile();
// Opens the viewer on the help file; a missing or unreadable file gets a message box
// owned by `owner`. Returns whether the viewer was shown.
bool showHelp(QWidget *owner);
// The viewer window, once it was opened (for tests and for closing it at exit).
QTextBrowser *helpViewer();

}  // namespace platform
