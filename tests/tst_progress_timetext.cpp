// The progress window's time arithmetic: day counts, durations as text (rounding to
// milliseconds, the 24-hour wrap, the locale's format without its zone) and the
// elapsed and estimated texts.
#include "timetext.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Takes plain ints and narrows each to 16 bits without checking the date, so at(0, 0, 0, ...) can
// pass an impossible one. DayOfWeek is not filled in, so a case built with this helper must not
// depend on it.
TSystemTime at(int year, int month, int day, int hour, int minute, int second, int ms = 0)
{
    TSystemTime t;
    t.Year = uint16_t(year);
    t.Month = uint16_t(month);
    t.Day = uint16_t(day);
    t.Hour = uint16_t(hour);
    t.Minute = uint16_t(minute);
    t.Second = uint16_t(second);
    t.Milliseconds = uint16_t(ms);
    return t;
}

// Durations are fractions of a day, so 25 * Hour is a little over 1.04.
constexpr double Hour = 1.0 / 24.0;
// One millisecond as a fraction of a day: 24 * 60 * 60 * 1000 = 86400000.
constexpr double Ms = 1.0 / 86400000.0;

}  // namespace

// The _data functions put TSystemTime into test columns, which needs the type known to QVariant;
// the macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(TSystemTime)

class TstTimeText : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(config_.isValid());
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        // Most rows below expect the plain "00:00:00" form and pass no locale, so the machine's
        // own locale must not decide the result.
        QLocale::setDefault(QLocale::c());
    }

    void dayCount()
    {
        QCOMPARE(DayCount(at(1899, 12, 30, 0, 0, 0)), 0.0);
        // Two whole days after 30 December 1899, which is day 0, plus half a day for noon: 2.5.
        QCOMPARE(DayCount(at(1900, 1, 1, 12, 0, 0)), 2.5);
        // 2024 is a leap year: 28 to 29 February is one day and 1 March the second.
        QCOMPARE(DayCount(at(2024, 3, 1, 0, 0, 0)) - DayCount(at(2024, 2, 28, 0, 0, 0)), 2.0);
        QCOMPARE(DayCount(at(2000, 1, 1, 6, 0, 0, 0)) - DayCount(at(2000, 1, 1, 0, 0, 0)), 0.25);
        // An impossible date counts as day 0; the time of day still counts.
        QCOMPARE(DayCount(at(0, 0, 0, 12, 0, 0)), 0.5);
    }

    void currentLocalTime()
    {
        // The call is bracketed by two clock readings, since its exact moment cannot be known; 1
        // ms of slack at each end allows for different rounding.
        const QDateTime before = QDateTime::currentDateTime();
        const TSystemTime now = CurrentLocalTime();
        const QDateTime after = QDateTime::currentDateTime();
        const QDateTime read(QDate(now.Year, now.Month, now.Day),
                             QTime(now.Hour, now.Minute, now.Second, now.Milliseconds));
        QVERIFY(read >= before.addMSecs(-1) && read <= after.addMSecs(1));
        // Qt numbers Monday 1 to Sunday 7, while TSystemTime has Sunday as 0; the remainder by 7
        // turns 7 into 0 and leaves the rest.
        QCOMPARE(int(now.DayOfWeek), read.date().dayOfWeek() % 7);
    }

    void durationFormat_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("format");
        QTest::newRow("C") << "C" << "HH:mm:ss";
        QTest::newRow("zone first") << "zh_CN" << "HH:mm:ss";
        QTest::newRow("zone in brackets") << "fa_IR" << "H:mm:ss";
        QTest::newRow("12-hour") << "en_US" << "h:mm:ss AP";
    }
    void durationFormat()
    {
        QFETCH(QString, locale);
        QFETCH(QString, format);
        const QLocale l(locale);
        // Guards the row itself: a locale whose long format has no zone letter would pass without
        // showing that the zone is taken out.
        QVERIFY2(l.timeFormat(QLocale::LongFormat).contains(QLatin1Char('t')), "the long format names a zone");
        QCOMPARE(DurationFormat(l), format);
    }

    void durationText_data()
    {
        QTest::addColumn<double>("days");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "00:00:00";
        QTest::newRow("negative zero") << -0.0 << "00:00:00";
        QTest::newRow("one hour") << Hour << "01:00:00";
        QTest::newRow("25 hours wrap") << 25 * Hour << "01:00:00";
        QTest::newRow("exactly a day") << 1.0 << "00:00:00";
        // The sign is dropped: one hour plus 61 seconds gives 01:01:01.
        QTest::newRow("magnitude") << -(Hour + 61 * 1000 * Ms) << "01:01:01";
        // 59999 ms is already whole, so no rounding carries it to a minute; the 999 ms are cut
        // off.
        QTest::newRow("milliseconds dropped") << (59 * 1000 + 999) * Ms << "00:00:59";
        QTest::newRow("just under a second rounds up") << 999.6 * Ms << "00:00:01";
        QTest::newRow("half a millisecond below a second") << 999.5 * Ms << "00:00:01";
        QTest::newRow("half a millisecond above a second") << 1000.5 * Ms << "00:00:01";
        // Day counts near 45000 leave a difference of about a microsecond from the true second.
        // Cutting without rounding to milliseconds first could show 00:00:00.
        QTest::newRow("float noise of a difference") << (DayCount(at(2024, 5, 1, 10, 0, 1)) - DayCount(at(2024, 5, 1, 10, 0, 0))) << "00:00:01";
        QTest::newRow("last second of the day") << (86399 * 1000 + 999) * Ms << "23:59:59";
        // 86399999.6 ms rounds to 86400000, a full day, so the wrap has to come after the rounding
        // or this would read 24:00:00.
        QTest::newRow("rounds to a full day") << (86400000 - 0.4) * Ms << "00:00:00";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "00:00:00";
        QTest::newRow("not a number") << std::nan("") << "00:00:00";
    }
    void durationText()
    {
        QFETCH(double, days);
        QFETCH(QString, text);
        QCOMPARE(DurationText(days), text);
    }

    void durationTextFollowsLocale()
    {
        QCOMPARE(DurationText(13 * Hour + 5 * 60000 * Ms, QLocale(QStringLiteral("en_US"))),
                 QStringLiteral("1:05:00 PM"));
        QCOMPARE(DurationText(0.0, QLocale(QStringLiteral("zh_CN"))), QStringLiteral("00:00:00"));
    }

    void elapsed_data()
    {
        QTest::addColumn<TSystemTime>("start");
        QTest::addColumn<TSystemTime>("now");
        QTest::addColumn<QString>("text");
        QTest::newRow("same moment") << at(2024, 5, 1, 10, 0, 0) << at(2024, 5, 1, 10, 0, 0) << "00:00:00";
        // 90.4 seconds across the date change; the 400 ms are dropped.
        QTest::newRow("over midnight") << at(2024, 5, 1, 23, 59, 30) << at(2024, 5, 2, 0, 1, 0, 400) << "00:01:30";
        QTest::newRow("25 hours") << at(2024, 5, 1, 10, 0, 0) << at(2024, 5, 2, 11, 0, 0) << "01:00:00";
        // Now lies 30 minutes before the start, and the text shows the size of the difference
        // without a sign.
        QTest::newRow("clock set back") << at(2024, 5, 1, 10, 0, 0) << at(2024, 5, 1, 9, 30, 0) << "00:30:00";
    }
    void elapsed()
    {
        QFETCH(TSystemTime, start);
        QFETCH(TSystemTime, now);
        QFETCH(QString, text);
        QCOMPARE(ElapsedTimeText(start, now), text);
    }

    void estimate_data()
    {
        QTest::addColumn<TSystemTime>("now");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<QString>("text");
        const TSystemTime tenMinutes = at(2024, 5, 1, 10, 10, 0);
        // Nothing done would mean a division by zero, so the text stays at zero.
        QTest::newRow("before the first chunk") << tenMinutes << qint64(1000) << qint64(0) << "00:00:00";
        // The estimate is the whole duration, not what is left: 10 minutes * 1000 / 250 = 40
        // minutes.
        QTest::newRow("a quarter done") << tenMinutes << qint64(1000) << qint64(250) << "00:40:00";
        QTest::newRow("all done") << tenMinutes << qint64(1000) << qint64(1000) << "00:10:00";
        QTest::newRow("done above total") << tenMinutes << qint64(500) << qint64(1000) << "00:05:00";
        QTest::newRow("nothing measured") << tenMinutes << qint64(0) << qint64(1000) << "00:00:00";
        // 5 hours * 5 / 1 = 25 hours, which wraps to one hour as other durations do.
        QTest::newRow("25 hours wrap") << at(2024, 5, 1, 15, 0, 0) << qint64(5) << qint64(1) << "01:00:00";
        // 6 GiB does not fit in 32 bits; 10 minutes * 6 / 3 = 20 minutes.
        QTest::newRow("beyond 32 bits") << tenMinutes << qint64(6) * 1024 * 1024 * 1024 << qint64(3) * 1024 * 1024 * 1024 << "00:20:00";
    }
    void estimate()
    {
        QFETCH(TSystemTime, now);
        QFETCH(qint64, total);
        QFETCH(qint64, done);
        QFETCH(QString, text);
        QCOMPARE(EstimatedTimeText(at(2024, 5, 1, 10, 0, 0), now, total, done), text);
    }

private:
    QTemporaryDir config_;
};


QTEST_GUILESS_MAIN(TstTimeText)
#include "tst_progress_timetext.moc"
