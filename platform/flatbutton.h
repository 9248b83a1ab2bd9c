#pragma once
// A flat speed button: no keyboard focus, a caption with an "&" accelerator (Alt+letter
// clicks it) or a glyph; raised edge under the mouse, sunken while pressed.
#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

namespace platform {

class FlatButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit FlatButton(QWidget *parent = nullptr);
    FlatButton(const QString &caption, QWidget *parent);

    // A glyph button; `accessibleName` names it for assistive technology ("Close").
    void setGlyph(const QPixmap &glyph, const QString &accessibleName);
    void setTextColor(const QColor &color) { textColor_ = color; update(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QPixmap glyph_;
    QColor textColor_ = Qt::white;
    bool hovered_ = false;
};

}  // namespace platform
