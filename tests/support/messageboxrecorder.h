#pragma once
// The tests' stand-in for the platform's message boxes.
#include "messagebox.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>

namespace platform {

struct RecordedBox {
    QPointer<QObject> owner;
    QObject *ownerAtCall = nullptr;  // kept raw as well, for identity checks
    QString text;
    QString title;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
};

// Stands in for the message boxes: logs every box and answers from a script. While it
// lives it is the handler; the previous handler comes back when it is destroyed.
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

}  // namespace platform
