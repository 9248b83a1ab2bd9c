#pragma once
// Modal message boxes: one function that every part of the program calls, with a
// replaceable handler so that tests can record the boxes and script the answers.
#include <QObject>
#include <QString>
#include <functional>

namespace platform {

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, YesNo };
enum class MsgAnswer { Ok, Yes, No };

using MessageBoxHandler = std::function<MsgAnswer(QObject *owner, const QString &text,
                                                  const QString &title, MsgIcon icon,
                                                  MsgButtons buttons)>;

// Shows a modal box owned by `owner`. A carriage return (13) in the text is shown as a
// line break; the text itself is passed on unchanged.
MsgAnswer MessageBox(QObject *owner, const QString &text, const QString &title, MsgIcon icon,
                     MsgButtons buttons = MsgButtons::Ok);

// Installs the handler that shows the boxes; returns the previous one.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

QString iconName(MsgIcon icon);

}  // namespace platform
