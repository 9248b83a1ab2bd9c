/*
 * Routes message boxes into a log and answers them from a script until the recorder is destroyed.
 */
#include "messageboxrecorder.h"

namespace platform {

MessageBoxRecorder::MessageBoxRecorder()
{
    previous_ = setMessageBoxHandler([this](QObject *owner, const QString &text,
                                            const QString &title, MsgIcon icon,
                                            MsgButtons buttons) {
        RecordedBox box;
        box.owner = owner;
        box.ownerAtCall = owner;
        box.text = text;
        box.title = title;
        box.icon = icon;
        box.buttons = buttons;
        boxes.append(box);
        // Runs before the answer is chosen, so the callback can still change the script for this
        // very box.
        if (onBox)
            onBox(box);
        // An Ok box uses up no scripted answer.
        if (buttons == MsgButtons::Ok)
            return MsgAnswer::Ok;
        if (!answers.isEmpty())
            return answers.takeFirst();
        return defaultAnswer;
    });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    // Nested recorders must go in reverse order, or a destroyed one's handler is reinstalled.
    setMessageBoxHandler(previous_);
}

QStringList MessageBoxRecorder::texts() const
{
    QStringList list;
    for (const RecordedBox &box : boxes)
        list << box.text;
    return list;
}

}  // namespace platform
