#pragma once
// Modal message boxes: one function that every part of the program calls, with a
// replaceable handler so that tests can record the boxes and script the answers.
#include <QList>
#include <QObject>
#include <QPointer>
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

struct RecordedBox {
    QPointer<QObject> owner;
    QObject *ownerAtCall = nullptr;  // kept raw as well, for identity checks
    QString text;
    QString title;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
};

// Test stand-in: logs every box and answers from a script. While it lives it is the
// handler; the previous handler comes back when it is destroyed.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder &) = delete;
    MessageBoxRecorder &operator=(const MessageBoxRecorder &) = delete;

    QList<RecordedBox> boxes;
    // Answers for Yes/No boxes, used front first; when empty, Yes/No boxes answer `defaultAnswer`.
    QList<MsgAnswer> answers;
    MsgAnswer defaultAnswer = MsgAnswer::Yes;
    // Called for every box after it was recorded (for example to act while "modal").
    std::function<void(const RecordedBox &)> onBox;

    QStringList texts() const;

private:
    MessageBoxHandler previous_;
};

QString iconName(MsgIcon icon);

}  // namespace platform
