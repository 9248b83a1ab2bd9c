// The gauge widget: clamping, the printed percentage, repainting only on a change of
// the shown percentage, what it draws, and what assistive technology reads from it.
#include "gauge.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <memory>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using platform::Gauge;

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Running total since installation, never reset, so each check in a test compares against all
    // paints so far.
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Paint events are counted on delivery, so a repaint that is merely scheduled doesn't show
        // up until the event loop runs.
        if (event->type() == QEvent::Paint)
            ++count;
        // False lets the event go on to the widget, which still paints itself as usual.
        return false;
    }
};

const QColor Blue(0, 0, 255);
const QColor Navy(0, 0, 128);

// Looks for near-white pixels in columns 70 to 122, the middle of the 193-pixel gauge that
// printsThePercentage() grabs. The threshold of 200 keeps the bar out: Blue has a lightness of
// about 127 and Navy about 64, so only the text can pass.
bool hasWhiteText(const QImage &image)
{
    for (int x = 70; x < 123; ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y).lightness() > 200)
                return true;
    return false;
}

// Returns a gauge without a parent, so the caller owns it. The text is off because digits in the
// middle could cover the pixels that the drawing tests sample.
Gauge *colouredGauge(Gauge::Kind kind, int progress)
{
    auto *gauge = new Gauge(kind);
    gauge->setForeColor(Blue);
    gauge->setBackColor(Navy);
    gauge->setColor(Qt::black);
    gauge->setShowText(false);
    gauge->setProgress(progress);
    return gauge;
}

}  // namespace

class TstGauge : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(config_.isValid());
        // Anything looked up under XDG_CONFIG_HOME now comes from an empty temporary folder, not
        // from the settings of whoever runs the tests.
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    }

    void clamps_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("shown");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("42") << 42 << 42;
        QTest::newRow("100") << 100 << 100;
        QTest::newRow("101") << 101 << 100;
        QTest::newRow("int max") << INT_MAX << 100;
        QTest::newRow("-1") << -1 << 0;
        QTest::newRow("int min") << INT_MIN << 0;
    }
    void clamps()
    {
        QFETCH(int, value);
        QFETCH(int, shown);
        Gauge gauge(Gauge::HorizontalBar);
        // Starting from 50 makes every row a real change: a value that was ignored instead of
        // clamped would leave 50 and fail.
        gauge.setProgress(50);
        gauge.setProgress(value);
        QCOMPARE(gauge.progress(), shown);
        QCOMPARE(gauge.percentText(), QStringLiteral("%1%").arg(shown));
    }

    void repaintsOnlyWhenTheShownPercentageChanges()
    {
        Gauge gauge(Gauge::Pie);
        gauge.resize(40, 40);
        gauge.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gauge));
        // Paints still pending from showing the window are handled here, before the counter is
        // installed, so that counting starts at zero.
        QCoreApplication::processEvents();
        PaintCounter counter;
        gauge.installEventFilter(&counter);

        // A new gauge already shows 0, so this is no change.
        gauge.setProgress(0);
        QCOMPARE(counter.count, 0);
        gauge.setProgress(30);  // at once, without waiting for the event loop
        QCOMPARE(counter.count, 1);
        gauge.setProgress(30);
        QCOMPARE(counter.count, 1);
        gauge.setProgress(100);
        QCOMPARE(counter.count, 2);
        gauge.setProgress(250);  // still shows 100
        QCOMPARE(counter.count, 2);
        gauge.repaintIfChanged();  // the picture is current
        QCOMPARE(counter.count, 2);
        // A new colour makes the picture out of date although the percentage stays at 100; the
        // next call paints it once, and the one after finds nothing to do.
        gauge.setForeColor(Qt::red);
        gauge.repaintIfChanged();
        QCOMPARE(counter.count, 3);
        gauge.repaintIfChanged();
        QCOMPARE(counter.count, 3);
        gauge.hide();
        gauge.setProgress(50);  // hidden: nothing to paint now, but remembered
        gauge.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gauge));
        QCoreApplication::processEvents();
        // How many paints showing the window again causes depends on the window system, so the
        // count is taken as a baseline instead of being checked against a fixed number.
        const int shown = counter.count;
        gauge.repaintIfChanged();
        QCOMPARE(counter.count, shown);
        gauge.removeEventFilter(&counter);
    }

    void drawsTheBar()
    {
        std::unique_ptr<Gauge> gauge(colouredGauge(Gauge::HorizontalBar, 25));
        gauge->resize(200, 17);
        const QImage image = gauge->grab().toImage();
        // 25% of 200 pixels puts the edge at x = 50. Columns 48 and 51 lie on either side of it, 1
        // and 198 near the two ends, and row 8 is the middle of 17.
        QCOMPARE(image.pixelColor(1, 8), Blue);
        QCOMPARE(image.pixelColor(48, 8), Blue);
        QCOMPARE(image.pixelColor(51, 8), Navy);
        QCOMPARE(image.pixelColor(198, 8), Navy);
    }

    void drawsThePieClockwiseFromTwelve()
    {
        std::unique_ptr<Gauge> gauge(colouredGauge(Gauge::Pie, 25));
        gauge->resize(40, 40);
        const QImage image = gauge->grab().toImage();
        // The centre is near (20, 20), and each sample lies 8 pixels from it both ways, well
        // inside its quarter. 25% is 90 degrees, which fills the upper right quarter alone.
        QCOMPARE(image.pixelColor(28, 12), Blue);   // upper right: the first quarter
        QCOMPARE(image.pixelColor(12, 12), Navy);   // upper left: not reached yet
        QCOMPARE(image.pixelColor(28, 28), Navy);
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::black));  // the corner outside the pie
        gauge->setProgress(100);
        const QImage full = gauge->grab().toImage();
        QCOMPARE(full.pixelColor(12, 28), Blue);
    }

    void printsThePercentage()
    {
        Gauge gauge(Gauge::HorizontalBar);
        gauge.setForeColor(Blue);
        gauge.setBackColor(Navy);
        QPalette pal = gauge.palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        gauge.setPalette(pal);
        gauge.resize(193, 17);
        gauge.setProgress(0);
        // At 0% no part of the bar is filled, so the text stands on Navy alone.
        QVERIFY2(hasWhiteText(gauge.grab().toImage()), "the percentage is printed in the middle");
        // Its own text colour wins over the palette's (style sheets may reset that).
        pal.setColor(QPalette::WindowText, Qt::black);
        gauge.setPalette(pal);
        QVERIFY(!hasWhiteText(gauge.grab().toImage()));
        gauge.setTextColor(Qt::white);
        QVERIFY(hasWhiteText(gauge.grab().toImage()));
    }

    void accessibleValue()
    {
        Gauge gauge(Gauge::HorizontalBar);
        gauge.setAccessibleName(QStringLiteral("File progress"));
        gauge.setProgress(42);
        // Qt keeps this interface in its own cache and frees it with the widget, so the test must
        // not delete it.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&gauge);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::ProgressBar);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("File progress"));
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("42%"));
        QAccessibleValueInterface *value = iface->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->currentValue().toInt(), 42);
        QCOMPARE(value->minimumValue().toInt(), 0);
        QCOMPARE(value->maximumValue().toInt(), 100);
        value->setCurrentValue(7);  // shown only: the user cannot set it
        QCOMPARE(gauge.progress(), 42);
    }

private:
    QTemporaryDir config_;
};

// Widgets need a QApplication, which this macro creates; the guiless variant would not do.
QTEST_MAIN(TstGauge)
#include "tst_platform_ui_gauge.moc"
