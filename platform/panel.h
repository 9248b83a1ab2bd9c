#pragma once
// A panel: a filled rectangle with an optional one-pixel bevel (raised or lowered), or
// a double one (raised inner and outer). Children are placed at fixed positions.
#include <QColor>
#include <QWidget>

namespace platform {

class Panel : public QWidget {
    Q_OBJECT
public:
    enum Bevel { None, Raised, Lowered, RaisedDouble };

    explicit Panel(QWidget *parent = nullptr, Bevel bevel = Raised, const QColor &colour = Qt::black);
    void setBevel(Bevel bevel) { bevel_ = bevel; update(); }
    void setColour(const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Bevel bevel_;
    QColor colour_;
};

}  // namespace platform
