#pragma once
// A gauge: a pie or a horizontal bar that shows a progress of 0 to 100 with the
// percentage printed in it. Values above 100 show as 100, below 0 as 0; it repaints
// (at once) only when the shown percentage changes. Assistive technology reads it as a
// progress bar with a current value.
// A repaint "at once" is costly on a real display (each one is sent to the window
// system), so a change of colour or a hidden change is remembered and brought to the
// screen by repaintIfChanged(), which skips a gauge whose picture is current.
#include <QColor>
#include <QWidget>

namespace platform {

class Gauge : public QWidget {
    Q_OBJECT
public:
    enum Kind { Pie, HorizontalBar };
    static constexpr int MinValue = 0;
    static constexpr int MaxValue = 100;

    explicit Gauge(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return kind_; }
    int progress() const { return progress_; }
    void setProgress(int value);

    // The filled part, the unfilled part, and the control's own colour (behind the pie).
    void setForeColor(const QColor &colour);
    void setBackColor(const QColor &colour);
    void setColor(const QColor &colour);
    QColor foreColor() const { return fore_; }
    QColor backColor() const { return back_; }
    // A one-pixel frame around the control.
    void setBorder(bool on);
    void setShowText(bool on);
    // Colour of the printed percentage; while unset, the palette's text colour.
    void setTextColor(const QColor &colour);
    // The printed text, "42%".
    QString percentText() const;
    // Repaints at once when something has changed since the gauge was last painted.
    void repaintIfChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind kind_;
    int progress_ = MinValue;
    QColor fore_ = Qt::black;
    QColor back_ = Qt::white;
    QColor colour_ = Qt::black;
    QColor text_;
    bool changed_ = true;
    bool border_ = false;
    bool showText_ = true;
};

}  // namespace platform
