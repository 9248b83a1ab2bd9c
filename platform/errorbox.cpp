/*
 * Runs a handler and turns what it throws into an error box: a std::exception with its text,
 * anything else as "Unknown error".
 */
#include "errorbox.h"

#include "messagebox.h"
#include "programtitle.h"

namespace platform {

void ShowException(QObject *owner, const QString &text)
{
    MessageBox(owner, text, ProgramTitle(), MsgIcon::Error, MsgButtons::Ok);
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
