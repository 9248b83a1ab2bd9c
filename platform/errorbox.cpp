#include "errorbox.h"

#include "messagebox.h"

#include <QCoreApplication>

namespace platform {

void ShowException(QObject *owner, const QString &text)
{
    QString title = QCoreApplication::applicationName();
    if (title.isEmpty())
        title = QStringLiteral("Sorvane MP3");
    MessageBox(owner, text, title, MsgIcon::Error, MsgButtons::Ok);
}

bool runGuarded(QObject *owner, const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception &error) {
        ShowException(owner, exceptionText(error));
    } catch (...) {
        ShowException(owner, QStringLiteral("Unknown error"));
    }
    return false;
}

}  // namespace platform
