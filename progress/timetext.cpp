#include "timetext.h"

#include <QDate>
#include <QTime>
#include <cmath>
#include <ctime>

namespace {

constexpr double MsPerDay = 86400000.0;
// Julian day number of 30 December 1899, day 0 of the day count.
constexpr qint64 DayZero = 2415019;

bool endsWithSpace(const QString &text)
{
    return !text.isEmpty() && text.back().isSpace();
}

void chopSpaces(QString &text)
{
    while (endsWithSpace(text))
        text.chop(1);
}

}  // namespace

TSystemTime CurrentLocalTime()
{
    // Read for every chunk of an encoding, twice: the C library's clock and zone
    // conversion cost a fraction of QDateTime's. The zone is read once, as at start-up.
    static const bool zoneRead = [] {
        tzset();
        return true;
    }();
    Q_UNUSED(zoneRead);
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local {};
    localtime_r(&now.tv_sec, &local);
    TSystemTime result;
    result.Year = uint16_t(local.tm_year + 1900);
    result.Month = uint16_t(local.tm_mon + 1);
    result.DayOfWeek = uint16_t(local.tm_wday);  // Sunday is 0
    result.Day = uint16_t(local.tm_mday);
    result.Hour = uint16_t(local.tm_hour);
    result.Minute = uint16_t(local.tm_min);
    result.Second = uint16_t(local.tm_sec > 59 ? 59 : local.tm_sec);  // no leap second
    result.Milliseconds = uint16_t(now.tv_nsec / 1000000);
    return result;
}

double DayCount(const TSystemTime &time)
{
    const QDate date(time.Year, time.Month, time.Day);
    const double day = date.isValid() ? double(date.toJulianDay() - DayZero) : 0.0;
    const double ms = double(time.Hour) * 3600000.0 + double(time.Minute) * 60000.0
                      + double(time.Second) * 1000.0 + double(time.Milliseconds);
    return day + ms / MsPerDay;
}

QString DurationFormat(const QLocale &locale)
{
    // Qt writes the zone as a run of "t"; some locales put it first ("t HH:mm:ss") or in
    // brackets ("H:mm:ss (t)"). Quoted literal text is copied as it is.
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    const int n = int(format.size());
    int i = 0;
    while (i < n) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            const int start = i++;
            while (i < n) {
                if (format.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < n && format.at(i + 1) == QLatin1Char('\'')) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            result += format.mid(start, i - start);
        } else if (c == QLatin1Char('t')) {
            while (i < n && format.at(i) == QLatin1Char('t'))
                ++i;
            chopSpaces(result);
            if (result.endsWith(QLatin1Char('(')) && i < n && format.at(i) == QLatin1Char(')')) {
                result.chop(1);
                ++i;
                chopSpaces(result);
            }
            if (result.isEmpty())
                while (i < n && format.at(i).isSpace())
                    ++i;
        } else {
            result += c;
            ++i;
        }
    }
    chopSpaces(result);
    return result;
}

QString DurationText(double days, const QLocale &locale)
{
    // nearbyint rounds in the current mode, which is to nearest with ties to even.
    double ms = std::nearbyint(std::fabs(days) * MsPerDay);
    ms = std::isfinite(ms) ? std::fmod(ms, MsPerDay) : 0.0;
    const qint64 whole = qint64(ms);
    const int seconds = int(whole / 1000);
    const QTime time(seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return locale.toString(time, DurationFormat(locale));
}

double ElapsedDays(const TSystemTime &start, const TSystemTime &now)
{
    return DayCount(now) - DayCount(start);
}

double EstimatedDays(double elapsedDays, int64_t totalBytes, int64_t doneBytes)
{
    if (doneBytes > 0)
        return elapsedDays * (double(totalBytes) / double(doneBytes));
    return 0.0;
}

QString ElapsedTimeText(const TSystemTime &start, const TSystemTime &now, const QLocale &locale)
{
    return DurationText(ElapsedDays(start, now), locale);
}

QString EstimatedTimeText(const TSystemTime &start, const TSystemTime &now, int64_t totalBytes,
                          int64_t doneBytes, const QLocale &locale)
{
    return DurationText(EstimatedDays(ElapsedDays(start, now), totalBytes, doneBytes), locale);
}
