/*
 * Converts between TDateTime and calendar fields, millisecond counts, QDateTime and packed file
 * dates, and formats TDateTime values with a token format string. TDateTime is a double counting
 * days since 1899-12-30, with the time of day as the fraction. Every conversion goes through
 * ToTimeStamp and FromTimeStamp, which split a value into a whole day and a non-negative
 * millisecond of that day, so a negative value keeps its time as a forward count: -1.25 is day -1
 * at 06:00. The formatter walks the format once. Each token's meaning comes from its run length
 * and from the letters around it, and the settings' named formats are expanded one level deep.
 * Now() reads whichever Clock SetCurrentClock installed, the system clock by default, and inside
 * HeldClockReading scopes a thread gets a single reading for the whole outermost scope.
 */
#include "platform/date_time.h"

#include <QDate>
#include <QStringView>
#include <QTime>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>

#include "platform/exception.h"
#include "platform/held_clock_reading.h"
#include "platform/numbers.h"

namespace {

using qel::kMSecsPerDay;

// Julian day of 1899-12-30, day 0 of TDateTime.
constexpr qint64 kJulianDayZero = 2415019;
// 1970-01-01 as a TDateTime day.
constexpr int64_t kUnixEpochDay = 25569;

struct TimeStamp {
    int64_t Day;  // days since 1899-12-30
    int64_t Ms;   // 0..86,399,999
};

// The runtime's split: round to the millisecond, the day is the quotient towards zero and the
// time is the absolute remainder.
TimeStamp ToTimeStamp(TDateTime aValue) {
    // Example: -1.25 gives ms = -108,000,000, so Day is -1 (the quotient towards zero) and Ms is
    // 21,600,000, which is 06:00.
    const int64_t ms = Round(aValue * static_cast<double>(kMSecsPerDay));
    return {ms / kMSecsPerDay, std::llabs(ms) % kMSecsPerDay};
}

// Rounds the quotient towards negative infinity where / rounds towards zero: FloorDiv(-1, 60) is
// -1 where -1 / 60 is 0. b must not be 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

TDateTime FromTimeStamp(int64_t aDay, int64_t aMs) {
    // One division of an exact integer keeps the rounding to a single step.
    const int64_t total = aDay * kMSecsPerDay;
    // The inverse of ToTimeStamp: for a negative day the milliseconds are subtracted, so (-1,
    // 21,600,000) gives -108,000,000 / 86,400,000 = -1.25.
    return static_cast<double>(total >= 0 ? total + aMs : total - aMs) /
           static_cast<double>(kMSecsPerDay);
}

QDate DayToDate(int64_t aDay) {
    // Day 0 maps to 1899-12-30 and day 2 to 1900-01-01.
    return QDate::fromJulianDay(kJulianDayZero + aDay);
}

bool TryDateToDay(int aYear, int aMonth, int aDay, int64_t& aResult) {
    // Only years 1..9999 are accepted. QDate then rejects impossible month and day pairs such as
    // 13 or February 30.
    if (aYear < 1 || aYear > 9999) {
        return false;
    }
    const QDate date(aYear, aMonth, aDay);
    if (!date.isValid()) {
        return false;
    }
    aResult = date.toJulianDay() - kJulianDayZero;
    return true;
}

bool TryTimeToMs(int aHour, int aMinute, int aSecond, int aMilliSecond, int64_t& aResult) {
    if (aHour < 0 || aHour > 23 || aMinute < 0 || aMinute > 59 || aSecond < 0 || aSecond > 59 ||
        aMilliSecond < 0 || aMilliSecond > 999) {
        return false;
    }
    // Example: 13:45:30.250 gives ((13·60+45)·60+30)·1000+250 = 49,530,250.
    aResult = ((aHour * 60LL + aMinute) * 60 + aSecond) * 1000 + aMilliSecond;
    return true;
}

[[noreturn]] void RaiseDateEncode() {
    throw EConvertError(QStringLiteral("Invalid argument to date encode"));
}
[[noreturn]] void RaiseTimeEncode() {
    throw EConvertError(QStringLiteral("Invalid argument to time encode"));
}

// The formatter walks the format once, as the runtime does; "ddddd", "t" and "c" expand the
// formats of the settings one level deep.
struct Decoded {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int MilliSecond = 0;
    // 1 is Sunday through 7 for Saturday, as DayOfWeek numbers them. The field indexes the
    // day-name arrays at WeekDay - 1.
    int WeekDay = 1;
};

// Only ASCII letters count as tokens, so any other letter is copied as literal text.
bool IsAsciiLetter(QChar aChar) {
    const char16_t c = aChar.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

char16_t UpperAscii(char16_t aChar) {
    return (aChar >= u'a' && aChar <= u'z') ? static_cast<char16_t>(aChar - 32) : aChar;
}

// A case-insensitive prefix test at aPos, which must not be past the end of aText.
bool StartsAt(const QString& aText, qsizetype aPos, const char* aWhat) {
    return QStringView(aText).sliced(aPos).startsWith(QLatin1String(aWhat), Qt::CaseInsensitive);
}

void AppendNumber(QString& aOut, int aValue, qsizetype aDigits) {
    // Pads with zeros to at least aDigits and never cuts a longer number: 7 with 2 digits gives
    // "07", and 12345 with 4 digits stays "12345".
    aOut += QString::number(aValue).rightJustified(aDigits, QLatin1Char('0'));
}

// "m"/"mm" are minutes when the next letter token, past separators and quoted text, is seconds.
bool SecondsFollow(const QString& aFormat, qsizetype aPos) {
    // Stops at the first ASCII letter outside quotes. Example: "mm:ss" gives true and "mm/dd"
    // gives false, and an unclosed quote gives false.
    while (aPos < aFormat.size()) {
        const QChar c = aFormat[aPos];
        if (c == u'\'' || c == u'"') {
            const qsizetype close = aFormat.indexOf(c, aPos + 1);
            if (close < 0) {
                return false;
            }
            aPos = close + 1;
        } else if (IsAsciiLetter(c)) {
            return c == u's' || c == u'S';
        } else {
            ++aPos;
        }
    }
    return false;
}

// An hour token uses the 12-hour clock when the next "a" outside quotes, before any other hour
// token, starts an am/pm marker.
bool TwelveHourMarkerFollows(const QString& aFormat, qsizetype aPos) {
    bool betweenQuotes = false;
    // Both quote characters toggle the same flag, and reaching another hour token first gives
    // false.
    for (; aPos < aFormat.size(); ++aPos) {
        const QChar c = aFormat[aPos];
        if ((c == u'a' || c == u'A') && !betweenQuotes) {
            return StartsAt(aFormat, aPos, "am/pm") || StartsAt(aFormat, aPos, "a/p") ||
                   StartsAt(aFormat, aPos, "ampm");
        }
        if (c == u'h' || c == u'H') {
            return false;
        }
        if (c == u'\'' || c == u'"') {
            betweenQuotes = !betweenQuotes;
        }
    }
    return false;
}

void AppendFormatted(QString& aOut, const QString& aFormat, const Decoded& aValue,
                     const qel::FormatSettings& aSettings, int aLevel) {
    // The top-level format runs at level 0 and the settings' formats at level 1. A named-format
    // token inside those, such as "c" in ShortDateFormat, returns here and adds nothing.
    if (aLevel >= 2) {
        return;
    }
    // The previous letter token, upper-cased and with minutes as 'N'. It lets an "m" that directly
    // follows an hour token mean minutes.
    char16_t lastToken = u' ';
    // Once set, it stays set for the rest of this level, so every later hour token uses the
    // 12-hour clock too.
    bool use12HourClock = false;
    const qsizetype n = aFormat.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar starter = aFormat[i++];
        const auto takeCount = [&] {
            qsizetype count = 1;
            while (i < n && aFormat[i] == starter) {
                ++i;
                ++count;
            }
            return count;
        };
        char16_t token = UpperAscii(starter.unicode());
        if (IsAsciiLetter(starter)) {
            if (token == u'M') {
                qsizetype runEnd = i;
                while (runEnd < n && aFormat[runEnd] == starter) {
                    ++runEnd;
                }
                // runEnd - i + 1 is the run's length, counting the starter already consumed.
                // "hh:mm" turns "mm" into minutes through lastToken, and "mm:ss" does so through
                // SecondsFollow. "mmm" before seconds stays a month name.
                if (lastToken == u'H' || (runEnd - i + 1 <= 2 && SecondsFollow(aFormat, runEnd))) {
                    token = u'N';
                }
            }
            lastToken = token;
        }
        switch (token) {
            case u'Y':
                // "y" and "yy" give the year modulo 100 in two digits. Three or more letters give
                // four digits.
                if (takeCount() <= 2) {
                    AppendNumber(aOut, aValue.Year % 100, 2);
                } else {
                    AppendNumber(aOut, aValue.Year, 4);
                }
                break;
            case u'M': {
                const qsizetype count = takeCount();
                // "m" and "mm" give the month number. "mmm" gives the short name and four or more
                // letters give the long name. Month 0, from a date that could not be decoded,
                // prints no name.
                if (count <= 2) {
                    AppendNumber(aOut, aValue.Month, count);
                } else if (aValue.Month >= 1) {
                    aOut += (count == 3 ? aSettings.ShortMonthNames
                                        : aSettings.LongMonthNames)[aValue.Month - 1];
                }
                break;
            }
            case u'D': {
                const qsizetype count = takeCount();
                // "d" or "dd" give the day number, "ddd" and "dddd" the day names, "ddddd" the
                // short date format, and six or more letters the long date format.
                if (count <= 2) {
                    AppendNumber(aOut, aValue.Day, count);
                } else if (count == 3) {
                    aOut += aSettings.ShortDayNames[aValue.WeekDay - 1];
                } else if (count == 4) {
                    aOut += aSettings.LongDayNames[aValue.WeekDay - 1];
                } else {
                    AppendFormatted(
                        aOut, count == 5 ? aSettings.ShortDateFormat : aSettings.LongDateFormat,
                        aValue, aSettings, aLevel + 1);
                }
                break;
            }
            case u'H': {
                const qsizetype count = takeCount();
                // The look-ahead starts past this hour run, so an "h" followed later by "am/pm" in
                // the same format switches to the 12-hour clock.
                use12HourClock = use12HourClock || TwelveHourMarkerFollows(aFormat, i);
                int hour = aValue.Hour;
                if (use12HourClock) {
                    // On the 12-hour clock, hour 0 shows as 12, hours 13..23 as 1..11, and 12
                    // stays 12.
                    if (hour == 0) {
                        hour = 12;
                    } else if (hour > 12) {
                        hour -= 12;
                    }
                }
                AppendNumber(aOut, hour, std::min<qsizetype>(count, 2));
                break;
            }
            case u'N':
                AppendNumber(aOut, aValue.Minute, std::min<qsizetype>(takeCount(), 2));
                break;
            case u'S':
                AppendNumber(aOut, aValue.Second, std::min<qsizetype>(takeCount(), 2));
                break;
            case u'Z':
                // "z" is unpadded, "zz" pads to two digits, and "zzz" or longer pads to three.
                AppendNumber(aOut, aValue.MilliSecond, std::min<qsizetype>(takeCount(), 3));
                break;
            case u'T':
                // One "t" expands the short time format; two or more expand the long one.
                AppendFormatted(
                    aOut, takeCount() == 1 ? aSettings.ShortTimeFormat : aSettings.LongTimeFormat,
                    aValue, aSettings, aLevel + 1);
                break;
            case u'A': {
                // at is the position of the 'a' itself, which has already been consumed, so each i
                // += skips the rest of the marker.
                const qsizetype at = i - 1;
                const bool pm = aValue.Hour >= 12;
                if (StartsAt(aFormat, at, "am/pm")) {
                    // The marker's own letters are copied, so its case is kept: "AM/PM" prints
                    // "AM" or "PM", taken from at or from at + 3.
                    aOut += aFormat.mid(pm ? at + 3 : at, 2);
                    i += 4;
                    use12HourClock = true;
                } else if (StartsAt(aFormat, at, "a/p")) {
                    aOut += aFormat[pm ? at + 2 : at];
                    i += 2;
                    use12HourClock = true;
                } else if (StartsAt(aFormat, at, "ampm")) {
                    aOut += pm ? aSettings.TimePMString : aSettings.TimeAMString;
                    i += 3;
                    use12HourClock = true;
                } else if (StartsAt(aFormat, at, "aaaa")) {
                    aOut += aSettings.LongDayNames[aValue.WeekDay - 1];
                    i += 3;
                } else if (StartsAt(aFormat, at, "aaa")) {
                    aOut += aSettings.ShortDayNames[aValue.WeekDay - 1];
                    i += 2;
                } else {
                    // An 'a' that starts no marker is copied as a literal letter.
                    aOut += starter;
                }
                break;
            }
            case u'C':
                takeCount();
                AppendFormatted(aOut, aSettings.ShortDateFormat, aValue, aSettings, aLevel + 1);
                // The time is added only when it is not exactly midnight, so a whole day prints as
                // its date alone.
                if (aValue.Hour != 0 || aValue.Minute != 0 || aValue.Second != 0 ||
                    aValue.MilliSecond != 0) {
                    aOut += QLatin1Char(' ');
                    AppendFormatted(aOut, aSettings.LongTimeFormat, aValue, aSettings, aLevel + 1);
                }
                break;
            case u'/':
                // '/' and ':' are replaced by the settings' separators, and a null separator drops
                // the character.
                if (!aSettings.DateSeparator.isNull()) {
                    aOut += aSettings.DateSeparator;
                }
                break;
            case u':':
                if (!aSettings.TimeSeparator.isNull()) {
                    aOut += aSettings.TimeSeparator;
                }
                break;
            case u'\'':
            case u'"': {
                // An unclosed quote runs to the end of the format.
                qsizetype close = aFormat.indexOf(starter, i);
                if (close < 0) {
                    close = n;
                }
                aOut += QStringView(aFormat).sliced(i, close - i);
                // Moves past the closing quote, clamped to the end when the quote was never
                // closed.
                i = std::min(close + 1, n);
                break;
            }
            default:
                // Any other character, including letters that start no token, is copied as it
                // stands.
                aOut += starter;
                break;
        }
    }
}

qel::SystemClock& TheSystemClock() {
    // A function-local static, so it is constructed on first use.
    static qel::SystemClock clock;
    return clock;
}

// Null stands for the system clock; SetCurrentClock swaps it.
std::atomic<qel::Clock*> currentClock{nullptr};

// The reading of this thread's HeldClockReading scopes.
struct HeldReading {
    // Depth counts this thread's open scopes. Taken says whether Value already holds the reading
    // for the outermost one.
    int Depth = 0;
    bool Taken = false;
    TDateTime Value = 0;
};
// thread_local, so one thread's scopes never freeze another thread's reading.
thread_local HeldReading heldReading;

}  // namespace

TDateTime Now() {
    HeldReading& held = heldReading;
    // Outside any scope, each call reads the clock anew.
    if (held.Depth == 0) {
        return qel::CurrentClock().Now();
    }
    // The first call inside a scope takes the reading, and every later call until the outermost
    // scope ends returns that same value.
    if (!held.Taken) {
        held.Value = qel::CurrentClock().Now();
        held.Taken = true;
    }
    return held.Value;
}

TDateTime Date() {
    return DateOf(Now());
}

TDateTime Time() {
    return TimeOf(Now());
}

TDateTime DateOf(TDateTime aValue) {
    // The day is truncated towards zero, so -1.25 gives -1.
    return FromTimeStamp(ToTimeStamp(aValue).Day, 0);
}

TDateTime TimeOf(TDateTime aValue) {
    // The result is never negative: -1.25 gives 0.25.
    return FromTimeStamp(0, ToTimeStamp(aValue).Ms);
}

TDateTime EncodeDate(int aYear, int aMonth, int aDay) {
    int64_t day = 0;
    if (!TryDateToDay(aYear, aMonth, aDay, day)) {
        RaiseDateEncode();
    }
    // Whole days since day 0: 2000-01-01 gives 36526.
    return static_cast<double>(day);
}

TDateTime EncodeTime(int aHour, int aMinute, int aSecond, int aMilliSecond) {
    int64_t ms = 0;
    if (!TryTimeToMs(aHour, aMinute, aSecond, aMilliSecond, ms)) {
        RaiseTimeEncode();
    }
    return FromTimeStamp(0, ms);
}

TDateTime EncodeDateTime(int aYear, int aMonth, int aDay, int aHour, int aMinute, int aSecond,
                         int aMilliSecond) {
    int64_t day = 0;
    int64_t ms = 0;
    if (!TryDateToDay(aYear, aMonth, aDay, day)) {
        RaiseDateEncode();
    }
    if (!TryTimeToMs(aHour, aMinute, aSecond, aMilliSecond, ms)) {
        RaiseTimeEncode();
    }
    return FromTimeStamp(day, ms);
}

void DecodeDate(TDateTime aValue, int& aYear, int& aMonth, int& aDay) {
    const QDate date = DayToDate(ToTimeStamp(aValue).Day);
    // A day that QDate cannot represent, or that falls before year 1, decodes as all zeros.
    if (!date.isValid() || date.year() < 1) {
        aYear = aMonth = aDay = 0;
        return;
    }
    aYear = date.year();
    aMonth = date.month();
    aDay = date.day();
}

void DecodeTime(TDateTime aValue, int& aHour, int& aMinute, int& aSecond, int& aMilliSecond) {
    const int64_t ms = ToTimeStamp(aValue).Ms;
    // Example: 49,530,250 ms gives 13, 45, 30 and 250.
    aHour = static_cast<int>(ms / 3600000);
    aMinute = static_cast<int>(ms / 60000 % 60);
    aSecond = static_cast<int>(ms / 1000 % 60);
    aMilliSecond = static_cast<int>(ms % 1000);
}

int DayOfWeek(TDateTime aValue) {
    // Day 0 was a Saturday.
    const int64_t day = ToTimeStamp(aValue).Day;
    // Day 0 gives 7 and day 1 gives 1. Adding 7 before the second % keeps negative days in range:
    // day -1 gives 6.
    return static_cast<int>(((day + 6) % 7 + 7) % 7) + 1;
}

int32_t DateTimeToFileDate(TDateTime aValue) {
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(aValue, year, month, day);
    // Years outside 1980..2107 give 0, since the year is stored as year - 1980 in seven bits.
    if (year < 1980 || year > 2107) {
        return 0;
    }
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliSecond = 0;
    DecodeTime(aValue, hour, minute, second, milliSecond);
    // The high half holds day in bits 0–4, month in 5–8 and year in 9–15. Example: 2000-01-01
    // gives 1 | 1<<5 | 20<<9 = 10273.
    const uint32_t date = static_cast<uint32_t>(day | (month << 5) | ((year - 1980) << 9));
    // The low half holds seconds halved in bits 0–4, so odd seconds lose one, then minutes in 5–10
    // and hours from 11.
    const uint32_t time = static_cast<uint32_t>((second >> 1) | (minute << 5) | (hour << 11));
    return static_cast<int32_t>((date << 16) | time);
}

int64_t MilliSecondOfTheDay(TDateTime aValue) {
    return ToTimeStamp(aValue).Ms;
}

TDateTime IncMilliSecond(TDateTime aValue, int64_t aNumberOfMilliSeconds) {
    // Goes through a linear millisecond count so the result crosses day 0 correctly in either
    // direction.
    return qel::MsToDateTime(qel::DateTimeToMs(aValue) + aNumberOfMilliSeconds);
}

int64_t MilliSecondsBetween(TDateTime aNow, TDateTime aThen) {
    // Always non-negative, whichever argument is later.
    return std::llabs(qel::DateTimeToMs(aNow) - qel::DateTimeToMs(aThen));
}

QString FormatDateTime(const QString& aFormat, TDateTime aValue) {
    return FormatDateTime(aFormat, aValue, qel::FormatSettings::Invariant());
}

QString FormatDateTime(const QString& aFormat, TDateTime aValue,
                       const qel::FormatSettings& aSettings) {
    Decoded value;
    DecodeDate(aValue, value.Year, value.Month, value.Day);
    DecodeTime(aValue, value.Hour, value.Minute, value.Second, value.MilliSecond);
    value.WeekDay = DayOfWeek(aValue);
    QString result;
    // An empty format is treated as "c".
    AppendFormatted(result, aFormat.isEmpty() ? QStringLiteral("c") : aFormat, value, aSettings, 0);
    return result;
}

namespace qel {

int64_t DateTimeToMs(TDateTime aValue) {
    const TimeStamp stamp = ToTimeStamp(aValue);
    // A linear count from day 0's midnight. Example: -1.25 (day -1 at 06:00) gives -86,400,000 +
    // 21,600,000 = -64,800,000.
    return stamp.Day * kMSecsPerDay + stamp.Ms;
}

TDateTime MsToDateTime(int64_t aMs) {
    // The inverse of DateTimeToMs: FloorDiv(-64,800,000) gives day -1 with 21,600,000 left over,
    // which rebuilds -1.25.
    const int64_t day = FloorDiv(aMs, kMSecsPerDay);
    return FromTimeStamp(day, aMs - day * kMSecsPerDay);
}

QDateTime DateTimeToQDateTime(TDateTime aValue) {
    const TimeStamp stamp = ToTimeStamp(aValue);
    // No zone conversion takes place: the fields are taken as local time.
    return QDateTime(DayToDate(stamp.Day),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(stamp.Ms)), Qt::LocalTime);
}

TDateTime QDateTimeToDateTime(const QDateTime& aValue) {
    if (!aValue.isValid()) {
        return 0;
    }
    // Other time specs are converted to local time first, so the fields match what
    // DateTimeToQDateTime would produce. An invalid value gives 0.
    const QDateTime local = aValue.timeSpec() == Qt::LocalTime ? aValue : aValue.toLocalTime();
    return FromTimeStamp(local.date().toJulianDay() - kJulianDayZero,
                         local.time().msecsSinceStartOfDay());
}

int64_t MsOfDayDiff(int64_t aMs, int64_t aOtherMs) {
    // Filters call this for every sample of a ring: two times of the same day need no division.
    const auto inDay = [](int64_t aValue) { return aValue >= 0 && aValue < kMSecsPerDay; };
    int64_t diff = 0;
    if (inDay(aMs) && inDay(aOtherMs)) {
        diff = aMs - aOtherMs;
    } else {
        // C++ % keeps the dividend's sign, so this lies strictly between minus and plus one day
        // until the step below.
        diff = (aMs % kMSecsPerDay - aOtherMs % kMSecsPerDay) % kMSecsPerDay;
    }
    if (diff < 0) {
        diff += kMSecsPerDay;
    }
    // The result is the signed shortest distance around midnight, within (-12 h, +12 h]. Example:
    // 1,000 minus 86,399,000 gives -86,398,000, which becomes 2,000 once a day is added.
    return diff > kMSecsPerDay / 2 ? diff - kMSecsPerDay : diff;
}

// Qt's conversion to local time costs microseconds, too much for a clock read per sample. The
// offset from UTC changes only on a whole minute (zones and their daylight-saving switches are
// whole minutes), so it is looked up once a minute and kept, with its minute, in one atomic word.
TDateTime SystemClock::Now() const {
    // Shared by all threads. The minute tag and the offset travel in one 64-bit word, so a reader
    // never pairs one minute with another minute's offset, and relaxed ordering suffices.
    static std::atomic<uint64_t> offsetOfMinute{0};  // (minute + 1) << 32 | offset in seconds
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t minute = FloorDiv(now.tv_sec, 60);
    const uint32_t minuteTag = static_cast<uint32_t>(minute + 1);
    uint64_t cached = offsetOfMinute.load(std::memory_order_relaxed);
    if (static_cast<uint32_t>(cached >> 32) != minuteTag) {
        tm local{};
        localtime_r(&now.tv_sec, &local);
        // tm_gmtoff is the local offset east of UTC in seconds.
        const auto offset = static_cast<int32_t>(local.tm_gmtoff);
        cached = (static_cast<uint64_t>(minuteTag) << 32) | static_cast<uint32_t>(offset);
        offsetOfMinute.store(cached, std::memory_order_relaxed);
    }
    const auto offsetSeconds = static_cast<int32_t>(static_cast<uint32_t>(cached));
    // Local wall-clock milliseconds since 1970-01-01. kUnixEpochDay below turns the day count into
    // a TDateTime day.
    const int64_t localMs =
        (static_cast<int64_t>(now.tv_sec) + offsetSeconds) * 1000 + now.tv_nsec / 1000000;
    const int64_t day = FloorDiv(localMs, kMSecsPerDay);
    return FromTimeStamp(day + kUnixEpochDay, localMs - day * kMSecsPerDay);
}

void FakeClock::Advance(int64_t aMilliSeconds) {
    // Goes through IncMilliSecond, so a negative argument moves the clock back.
    Set(IncMilliSecond(FNow.load(), aMilliSeconds));
}

HeldClockReading::HeldClockReading() {
    ++heldReading.Depth;
}

HeldClockReading::~HeldClockReading() {
    // Only leaving the outermost scope clears Taken, so nested scopes share one reading.
    if (--heldReading.Depth == 0) {
        heldReading.Taken = false;
    }
}

Clock& CurrentClock() {
    Clock* clock = currentClock.load();
    // Null falls back to the system clock.
    return clock ? *clock : TheSystemClock();
}

Clock* SetCurrentClock(Clock* aClock) {
    Clock* previous = currentClock.exchange(aClock);
    // A null previous clock is reported as the system clock, so the return value can be passed
    // back to restore the earlier state.
    return previous ? previous : &TheSystemClock();
}

}  // namespace qel
