#pragma once
// The top-level error box: an exception that leaves an event handler is shown with its
// text in an error box titled with the program's name, and the program goes on.
#include "exceptiontext.h"

#include <QObject>
#include <QString>
#include <exception>
#include <functional>

namespace platform {

// Shows `text` in the top-level error box, owned by `owner` (or the active window).
void ShowException(QObject *owner, const QString &text);

// Runs `handler`; an exception that leaves it goes to the top-level error box.
// Returns false when one did.
bool runGuarded(QObject *owner, const std::function<void()> &handler);

}  // namespace platform
