// The progress operations: status line and gauges written into the progress window with
// errors swallowed, negative values leaving a gauge alone, and the two time texts read
// from the batch clock and the current local time.
#include "batchclock.h"
#include "batchrun.h"
#include "batchtesthost.h"
#include "progressops.h"
#include "timetext.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>
#include <ctime>

namespace {

TSystemTime fromDateTime(const QDateTime &dt)
{
    TSystemTime t;
    t.Year = uint16_t(dt.date().year());
    t.Month = uint16_t(dt.date().month());
    t.Day = uint16_t(dt.date().day());
    t.Hour = uint16_t(dt.time().hour());
    t.Minute = uint16_t(dt.time().minute());
    t.Second = uint16_t(dt.time().second());
    t.Milliseconds = uint16_t(dt.time().msec());
    return t;
}

// The batch clock as it stands `secondsAgo` before now.
void startedAgo(qint64 secondsAgo)
{
    StartTime = fromDateTime(QDateTime::currentDateTime().addSecs(-secondsAgo));
}

}  // namespace

class TstProgressOps : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(config_.isValid());
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        // A zone without daylight saving, so that "25 hours ago" is 25 hours of wall clock.
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale::c());
    }

    void init()
    {
        StartTime = CurrentLocalTime();
        BatchTotalBytes = 0;
    }

    void setStatus()
    {
        RecordingProgressWindow window;
        SetStatus(&window, QStringLiteral("Encoding..."));
        QCOMPARE(window.status, QStringLiteral("Encoding..."));
        SetStatus(nullptr, QStringLiteral("no window yet"));
        window.failWrites = true;
        SetStatus(&window, QStringLiteral("lost"));  // swallowed
        QCOMPARE(window.status, QStringLiteral("Encoding..."));
    }

    void setProgress_data()
    {
        QTest::addColumn<int>("file");
        QTest::addColumn<int>("batch");
        QTest::addColumn<int>("shownFile");
        QTest::addColumn<int>("shownBatch");
        // The window starts at file 40, batch 60.
        QTest::newRow("both") << 10 << 20 << 10 << 20;
        QTest::newRow("file bar reset, pie kept") << 0 << -1 << 0 << 60;
        QTest::newRow("pie only") << -1 << 0 << 40 << 0;
        QTest::newRow("neither") << -1 << -1 << 40 << 60;
        QTest::newRow("int min") << INT_MIN << INT_MIN << 40 << 60;
        QTest::newRow("above 100 shows 100") << 101 << 250 << 100 << 100;
        QTest::newRow("100") << 100 << 100 << 100 << 100;
    }
    void setProgress()
    {
        QFETCH(int, file);
        QFETCH(int, batch);
        QFETCH(int, shownFile);
        QFETCH(int, shownBatch);
        RecordingProgressWindow window;
        window.fileGauge = 40;
        window.batchGauge = 60;
        SetProgress(&window, file, batch);
        QCOMPARE(window.fileGauge, shownFile);
        QCOMPARE(window.batchGauge, shownBatch);
        QCOMPARE(window.gaugeRepaints, 1);  // repainted at once, also when nothing changed
    }

    // The batch pie's percent as the run computes it from the bytes done: beyond a total
    // that came out too small (an input grown since it was measured) it passes above
    // 100, which the gauge shows full; with nothing measured the batch counts as done.
    void batchPercent_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("shown");
        QTest::newRow("half") << qint64(50) << qint64(100) << 50 << 50;
        QTest::newRow("an exact half rounds to even") << qint64(125) << qint64(1000) << 12 << 12;
        QTest::newRow("total smaller than the data") << qint64(16) << qint64(10) << 160 << 100;
        QTest::newRow("no total") << qint64(0) << qint64(0) << 100 << 100;
    }
    void batchPercent()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(int, percent);
        QFETCH(int, shown);
        QCOMPARE(BatchPercent(done, total), percent);
        RecordingProgressWindow window;
        SetProgress(&window, -1, BatchPercent(done, total));
        QCOMPARE(window.batchGauge, shown);
    }

    void setProgressSwallowsErrors()
    {
        RecordingProgressWindow window;
        window.failWrites = true;
        SetProgress(&window, 10, 20);
        QCOMPARE(window.fileGauge, 0);
        SetProgress(nullptr, 10, 20);
    }

    void elapsed_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("text");
        QTest::newRow("just started") << qint64(0) << "00:00:00";
        QTest::newRow("ninety seconds") << qint64(90) << "00:01:30";
        QTest::newRow("25 hours wrap") << qint64(25 * 3600) << "01:00:00";
    }
    void elapsed()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, text);
        startedAgo(secondsAgo);
        QCOMPARE(GetElapsedTime(), text);
    }

    void estimate_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<QString>("text");
        QTest::newRow("before the first chunk") << qint64(600) << qint64(1000) << qint64(0) << "00:00:00";
        QTest::newRow("after the first chunk") << qint64(600) << qint64(1000) << qint64(250) << "00:40:00";
        QTest::newRow("done above total") << qint64(600) << qint64(500) << qint64(1000) << "00:05:00";
        QTest::newRow("an estimate of 25 hours") << qint64(5 * 3600) << qint64(5) << qint64(1) << "01:00:00";
    }
    void estimate()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(qint64, total);
        QFETCH(qint64, done);
        QFETCH(QString, text);
        BatchTotalBytes = total;
        startedAgo(secondsAgo);
        QCOMPARE(GetEstimatedTime(done), text);
    }

    void updateTimeLabels()
    {
        RecordingProgressWindow window;
        startedAgo(120);
        BatchTotalBytes = 300;
        UpdateTimeLabels(&window, 100);
        QCOMPARE(window.elapsed, QStringLiteral("00:02:00"));
        QCOMPARE(window.estimated, QStringLiteral("00:06:00"));
    }

private:
    QTemporaryDir config_;
};

QTEST_GUILESS_MAIN(TstProgressOps)
#include "tst_app_batch_progressops.moc"
