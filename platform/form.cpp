/*
 * Translates Qt's window events into the virtual Form handlers that derived windows override, and
 * runs them through runGuarded so that an error in a handler does not escape into Qt's event loop.
 * Showing, hiding, closing and keys each take this path. Dragging by the surface is separate: a
 * press on the window or on a watched label goes to startDrag, which hands the move to the window
 * system or, failing that, sets the state that the mouse move handlers follow.
 */
#include "form.h"

#include "errorbox.h"
#include "help.h"
#include "paint.h"

#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace platform {

Form::Form(QWidget *parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setSizeGripEnabled(false);
}

int Form::ShowModal()
{
    setResult(mrNone);
    const int result = exec();
    // QDialog reports a window closed by its caption button as Rejected, which is 0 like mrNone.
    // That 0 becomes mrCancel (2), while mrOk (1) passes through as it is.
    return result == QDialog::Rejected ? int(mrCancel) : result;
}

void Form::setModalResult(int result)
{
    // done() brings no close event to this window, so FormCloseQuery and FormClose do not run on
    // this way out; FormHide does.
    done(result);
}

void Form::setDragBySurface(bool on)
{
    dragBySurface_ = on;
    if (on) {
        // Finds labels at every depth below the window. Switching the drag off leaves their
        // filters in place, but eventFilter tests dragBySurface_ first and lets their events pass.
        const QList<QLabel *> labels = findChildren<QLabel *>();
        for (QLabel *label : labels)
            watchForDrag(label);
    }
}

void Form::setClientSize(int width, int height)
{
    setFixedSize(width, height);
}

void Form::watchForDrag(QObject *object)
{
    object->removeEventFilter(this);
    object->installEventFilter(this);
}

void Form::childEvent(QChildEvent *event)
{
    QDialog::childEvent(event);
    if (dragBySurface_ && event->added())
        if (auto *label = qobject_cast<QLabel *>(event->child()))
            watchForDrag(label);
}

void Form::showEvent(QShowEvent *event)
{
    // Spontaneous events come from the window system, such as a restore after minimising, and do
    // not count as a showing. The flag is set even when centring is off, so switching centring on
    // after the first showing has no effect.
    if (!shownOnce_ && !event->spontaneous()) {
        shownOnce_ = true;
        if (centreOnFirstShow_) {
            if (QScreen *screen = QGuiApplication::primaryScreen()) {
                const QRect area = screen->geometry();
                // On a 1920 × 1080 screen at the origin the centre is (959, 539), so a frame of
                // 400 × 300 goes to (759, 389).
                move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
            }
        }
    }
    if (!event->spontaneous())
        runGuarded(this, [this] { FormShow(); });
    QDialog::showEvent(event);
}

void Form::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous())
        runGuarded(this, [this] { FormHide(); });
    QDialog::hideEvent(event);
}

void Form::closeEvent(QCloseEvent *event)
{
    // A close query that refuses, or an error raised by either handler, keeps the
    // window open; the error goes to the top-level error box.
    bool allowed = false;
    // The order matters: evaluation stops at the first failure, so FormClose is not called after a
    // refused query. Ignoring the event also keeps a running ShowModal() from returning.
    if (!runGuarded(this, [&] { allowed = FormCloseQuery(); }) || !allowed
        || !runGuarded(this, [this] { FormClose(); })) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);  // hides the window and ends a modal showing as Cancel
}

void Form::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        showHelp(this);
        return;
    }
    // Taken before QDialog could reject the dialog: Esc closes a window only if its FormKeyPress
    // decides so.
    if (event->key() == Qt::Key_Escape) {
        runGuarded(this, [this] { FormKeyPress(QChar(27)); });
        return;
    }
    const QString text = event->text();
    // Keys without text, such as the arrows, and combinations with Ctrl or Alt are not characters
    // and go on to QWidget. Enter does carry text and arrives as character 13.
    if (!text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        runGuarded(this, [&] { FormKeyPress(text.at(0)); });
        return;
    }
    QWidget::keyPressEvent(event);  // not QDialog's: no default-button or Esc handling
}

void Form::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    if (raisedInnerEdge_) {
        QPainter painter(this);
        paintRaisedInnerEdge(painter, rect());
    }
}

bool Form::startDrag(const QPoint &globalPos)
{
    if (QWindow *window = windowHandle()) {
        if (window->startSystemMove())
            return true;
    }
    // No window manager that moves it for us: follow the mouse ourselves.
    manualDrag_ = true;
    // A press at (500, 300) on a frame at (420, 280) stores (80, 20); a mouse move to (510, 305)
    // then puts the frame at (430, 285).
    dragOffset_ = globalPos - frameGeometry().topLeft();
    return true;
}

void Form::mousePressEvent(QMouseEvent *event)
{
    if (dragBySurface_ && event->button() == Qt::LeftButton) {
        startDrag(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void Form::mouseMoveEvent(QMouseEvent *event)
{
    // Testing the button as well keeps the window from sticking to the mouse when a release was
    // missed.
    if (manualDrag_ && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - dragOffset_);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void Form::mouseReleaseEvent(QMouseEvent *event)
{
    manualDrag_ = false;
    QDialog::mouseReleaseEvent(event);
}

// After a press on a label, Qt sends the following moves to that label and not to the window, so a
// manual drag has to be followed here as well as in mouseMoveEvent. The release only ends the drag
// and still reaches the label.
bool Form::eventFilter(QObject *watched, QEvent *event)
{
    if (dragBySurface_ && qobject_cast<QLabel *>(watched)) {
        // Only cast once the type says it is a mouse event.
        const auto mouse = [event] { return static_cast<QMouseEvent *>(event); };
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse()->button() == Qt::LeftButton) {
                startDrag(mouse()->globalPosition().toPoint());
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (manualDrag_) {
                move(mouse()->globalPosition().toPoint() - dragOffset_);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            manualDrag_ = false;
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace platform
