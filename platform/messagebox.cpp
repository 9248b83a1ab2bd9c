#include "messagebox.h"

#include <cstdio>

namespace platform {
namespace {

// Used when no window system handler was installed (command-line tools): prints the
// box and takes the first answer, so that nothing blocks.
MsgAnswer consoleBox(QObject *, const QString &text, const QString &title, MsgIcon icon,
                     MsgButtons buttons)
{
    QString shown = text;
    shown.replace(QChar(13), QChar(10));
    std::fprintf(stderr, "[%s] %s: %s\n", qPrintable(iconName(icon)), qPrintable(title),
                 qPrintable(shown));
    return buttons == MsgButtons::YesNo ? MsgAnswer::Yes : MsgAnswer::Ok;
}

MessageBoxHandler &currentHandler()
{
    static MessageBoxHandler handler = consoleBox;
    return handler;
}

}  // namespace

MsgAnswer MessageBox(QObject *owner, const QString &text, const QString &title, MsgIcon icon,
                     MsgButtons buttons)
{
    // Copy first: a handler may replace itself while its box is open.
    MessageBoxHandler handler = currentHandler();
    return handler(owner, text, title, icon, buttons);
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler)
{
    MessageBoxHandler old = currentHandler();
    currentHandler() = handler ? std::move(handler) : MessageBoxHandler(consoleBox);
    return old;
}

QString iconName(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::None: return QStringLiteral("none");
    case MsgIcon::Information: return QStringLiteral("information");
    case MsgIcon::Warning: return QStringLiteral("warning");
    case MsgIcon::Error: return QStringLiteral("error");
    case MsgIcon::Question: return QStringLiteral("question");
    }
    return QString();
}

}  // namespace platform
