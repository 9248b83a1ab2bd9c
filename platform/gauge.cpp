/*
 * Paints a percentage as a bar or a pie and reports it to assistive technology. Setters store a
 * value, mark the picture as changed and ask for a paint; paintEvent draws everything from the
 * stored fields and clears the mark. The first gauge built installs a factory through which Qt
 * obtains the accessible object, and that object reads its value back from the gauge.
 */
#include "gauge.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPaintEvent>
#include <QPainter>

namespace platform {
namespace {

// Holds no value of its own: each question is answered from the gauge at that moment, so the two
// cannot disagree.
class GaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit GaugeAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::ProgressBar) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast is needed because the result is a void pointer: the value interface is the
        // second base and lies at another address than the object's start.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return gauge()->percentText();
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return gauge()->progress(); }
    void setCurrentValue(const QVariant &) override {}  // shown only, not set by the user
    QVariant maximumValue() const override { return Gauge::MaxValue; }
    QVariant minimumValue() const override { return Gauge::MinValue; }
    QVariant minimumStepSize() const override { return 0; }

private:
    // The static cast relies on gaugeFactory, which checks the class name before it builds this
    // object.
    Gauge *gauge() const { return static_cast<Gauge *>(widget()); }
};

QAccessibleInterface *gaugeFactory(const QString &className, QObject *object)
{
    // The name is compared with its namespace, as Qt's meta-object records it. Null tells Qt that
    // this factory does not serve the object.
    if (className == QLatin1String("platform::Gauge") && object && object->isWidgetType())
        return new GaugeAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

}  // namespace

Gauge::Gauge(Kind kind, QWidget *parent) : QWidget(parent), kind_(kind)
{
    // A local static is initialised once, so further gauges do not install the factory again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(gaugeFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // Every pixel is painted (the control colour first), so the parent need not be.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Gauge::setProgress(int value)
{
    // With 100 on show, a value of 130 is bounded to 100 and causes neither a paint nor an event.
    const int shown = qBound(MinValue, value, MaxValue);
    if (shown == progress_)
        return;
    progress_ = shown;
    // Set before repaint(), which does nothing on a hidden gauge; the mark then survives for
    // repaintIfChanged().
    changed_ = true;
    repaint();
    // Sent after progress_ is stored, so a client that asks for the value in reply gets the new
    // one.
    QAccessibleValueChangeEvent event(this, progress_);
    QAccessible::updateAccessibility(&event);
}

QString Gauge::percentText() const
{
    return QStringLiteral("%1%").arg(progress_);
}

void Gauge::setForeColor(const QColor &colour)
{
    fore_ = colour;
    changed_ = true;
    // Only queues a paint, so several colours set in a row are painted together.
    update();
}

void Gauge::setBackColor(const QColor &colour)
{
    back_ = colour;
    changed_ = true;
    update();
}

void Gauge::setColor(const QColor &colour)
{
    colour_ = colour;
    changed_ = true;
    update();
}

void Gauge::setBorder(bool on)
{
    border_ = on;
    changed_ = true;
    update();
}

void Gauge::setTextColor(const QColor &colour)
{
    text_ = colour;
    changed_ = true;
    update();
}

void Gauge::setShowText(bool on)
{
    showText_ = on;
    changed_ = true;
    update();
}

void Gauge::repaintIfChanged()
{
    if (changed_)
        repaint();
}

void Gauge::paintEvent(QPaintEvent *event)
{
    // A partial paint leaves the rest of the gauge with its old picture, so only a paint of the
    // whole area clears the mark.
    if (event->region() == QRegion(rect()))
        changed_ = false;
    QPainter painter(this);
    painter.fillRect(rect(), colour_);
    QRect area = rect();
    if (border_) {
        painter.setPen(Qt::black);
        // An outline with a one-pixel pen covers one pixel more than its rectangle, hence the -1.
        // In a 100 × 20 gauge the frame fills the outermost pixels and 98 × 18 remain for the
        // content.
        painter.drawRect(area.adjusted(0, 0, -1, -1));
        area.adjust(1, 1, -1, -1);
    }
    const int span = progress_ - MinValue;
    const int range = MaxValue - MinValue;
    if (kind_ == HorizontalBar) {
        painter.fillRect(area, back_);
        // Multiplied before dividing, as span / range alone would be 0 below 100: a width of 98 at
        // 42 percent gives 4116 / 100 = 41 pixels.
        const int filled = area.width() * span / range;
        painter.fillRect(QRect(area.left(), area.top(), filled, area.height()), fore_);
    } else {
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the smoothed edge inside the area.
        const QRectF circle = QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(back_);
        painter.drawEllipse(circle);
        // At 25 the pie starts at 1440 and spans -1440, a quarter turn clockwise. At 100 a whole
        // ellipse is drawn, and at 0 nothing.
        painter.setBrush(fore_);
        // Clockwise from twelve o'clock; Qt counts angles in 1/16 degree, anticlockwise.
        if (span >= range)
            painter.drawEllipse(circle);
        else if (span > 0)
            painter.drawPie(circle, 90 * 16, -span * 360 * 16 / range);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    if (showText_) {
        painter.setFont(font());
        painter.setPen(text_.isValid() ? text_ : palette().color(QPalette::WindowText));
        painter.drawText(area, Qt::AlignCenter, percentText());
    }
}

}  // namespace platform
