#pragma once
// Base of every window of the program: created once, hidden instead of destroyed when
// closed, shown modally with ShowModal(), centred at its first showing, F1 opens the
// help viewer, and character keys that reach the window itself go to FormKeyPress.
// Borderless windows can be dragged by their surface and paint a raised inner edge.
#include <QDialog>
#include <QPoint>

namespace platform {

class Form : public QDialog {
    Q_OBJECT
public:
    enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

    explicit Form(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    // Shows the window modally and returns its modal result (mrCancel when it was closed
    // by its caption button).
    int ShowModal();
    // Ends a modal showing with `result`, or hides a modeless window.
    void setModalResult(int result);

    void setCentreOnFirstShow(bool on) { centreOnFirstShow_ = on; }
    // A left press on the window's own surface, or on a label or picture of it, moves
    // the window (for windows without a title bar).
    void setDragBySurface(bool on);
    void setRaisedInnerEdge(bool on) { raisedInnerEdge_ = on; update(); }
    // Gives the client area a fixed size.
    void setClientSize(int width, int height);

    // Character keys are passed here; Esc arrives as character 27.
    void sendKey(QChar key) { FormKeyPress(key); }

protected:
    virtual void FormShow() {}
    virtual void FormHide() {}
    virtual void FormKeyPress(QChar /*key*/) {}
    virtual bool FormCloseQuery() { return true; }
    virtual void FormClose() {}

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    bool startDrag(const QPoint &globalPos);
    void watchForDrag(QObject *object);

    bool centreOnFirstShow_ = true;
    bool shownOnce_ = false;
    bool dragBySurface_ = false;
    bool raisedInnerEdge_ = false;
    bool manualDrag_ = false;
    QPoint dragOffset_;
};

}  // namespace platform
