/*
 * Builds the JSON text that partner feeds send. A batch is a list of lines that begins with "[",
 * gets one object per walk step from AppendFeedObject, and is closed by the caller with "]". Each
 * object holds a timestamp, an NTP time and an items array with one entry per live summary.
 * FeedEntry writes each entry as a single list element with CR LF breaks of its own and a fixed
 * key order. FeedBatchText or FeedFileText then turn the lines into one text for a post or a file.
 */
#include "outbound/feeds/partner_feed_document.h"

#include <QLatin1StringView>
#include <charconv>
#include <cmath>

#include "database/datasets/live_position.h"
#include "platform/format_text.h"
#include "platform/numbers.h"

namespace qel {

namespace {

// The blank lines of the object: the first object of a batch follows the "[" line alone.
constexpr qsizetype kBatchHeadLines = 5;
// Significant digits handed to FloatToTextF for every fixed-point value.
constexpr int kFeedPrecision = 8;

// Each byte of the buffer is read as one Latin-1 character, with no decoding.
void AppendFeedLatin1(QString& aText, const char* aChars, qsizetype aLength) {
    aText.append(QLatin1StringView(aChars, aLength));
}

// A fixed number with aDecimals decimals of 8 significant digits. A value that is no number
// would make the whole batch invalid JSON: it is sent as 0.
void AppendFeedFixed(QString& aText, double aValue, int aDecimals) {
    char text[kFloatTextCapacity];
    // Infinities and NaN both become 0.0 before formatting, since JSON has no literal for either.
    const double value = std::isfinite(aValue) ? aValue : 0.0;
    // FloatToTextF returns the count of chars it wrote, which sets how much of the buffer is
    // appended.
    AppendFeedLatin1(aText, text, FloatToTextF(text, value, ffFixed, kFeedPrecision, aDecimals));
}

void AppendFeedInteger(QString& aText, int64_t aValue) {
    // 24 chars hold any int64_t: the longest value, the minimum, takes 20 (a sign and 19 digits).
    char text[24];
    const auto written = std::to_chars(text, text + sizeof text, aValue);
    // written.ptr points past the last digit, so -42 gives a length of 3.
    AppendFeedLatin1(aText, text, written.ptr - text);
}

// Rounded halves to even; a value that is no number is sent as 0.
void AppendFeedRounded(QString& aText, double aValue) {
    AppendFeedInteger(aText, RoundSaturated<int64_t>(aValue));
}

// A JSON string: quotes, backslashes and control characters escaped.
void AppendFeedString(QString& aText, const QString& aValue) {
    static constexpr char kHex[] = "0123456789abcdef";
    aText.append(u'"');
    for (const QChar c : aValue) {
        const char16_t unit = c.unicode();
        // Units from 0x20 up, other than the quote and the backslash, pass through as they are,
        // non-ASCII ones included.
        if (unit >= 0x20 && unit != u'"' && unit != u'\\') {
            aText.append(c);
            continue;
        }
        aText.append(u'\\');
        switch (unit) {
            case u'"':
            case u'\\':
                aText.append(c);
                break;
            case u'\n':
                aText.append(u'n');
                break;
            case u'\r':
                aText.append(u'r');
                break;
            case u'\t':
                aText.append(u't');
                break;
            default:
                aText.append(u'u');
                aText.append(QLatin1StringView("00"));
                aText.append(QLatin1Char(kHex[unit >> 4]));
                aText.append(QLatin1Char(kHex[unit & 0xF]));
        }
    }
    aText.append(u'"');
}

// Six blanks, the key in quotes, a colon and a blank.
void AppendFeedKey(QString& aText, QLatin1StringView aKey) {
    aText.append(QLatin1StringView("      \""));
    aText.append(aKey);
    aText.append(QLatin1StringView("\": "));
}

// Ends a key's line: a comma and a blank before the break, but for the last key.
void EndFeedKeyLine(QString& aText) {
    aText.append(QLatin1StringView(", \r\n"));
}

// Writes one items entry as a single string: a brace line, then a line per key, then the closing
// brace. That brace takes a trailing ", " unless aLast, which separates array elements; the break
// before the next entry comes from the list join.
QString FeedEntry(const TqeldbPosition& aSummary, FeedIdForm anIdForm, bool aLast) {
    QString entry;
    entry.reserve(640);
    entry.append(QLatin1StringView("    {\r\n"));
    AppendFeedKey(entry, QLatin1StringView("x"));
    AppendFeedFixed(entry, aSummary.x_pos(), 3);
    EndFeedKeyLine(entry);
    AppendFeedKey(entry, QLatin1StringView("y"));
    AppendFeedFixed(entry, aSummary.y_pos(), 3);
    EndFeedKeyLine(entry);
    AppendFeedKey(entry, QLatin1StringView("z"));
    AppendFeedFixed(entry, aSummary.z_pos(), 3);
    EndFeedKeyLine(entry);
    AppendFeedKey(entry, QLatin1StringView("id"));
    // TransponderNumber writes the id bare, e.g. 7; VestText writes it as a JSON string, e.g. "7".
    if (anIdForm == FeedIdForm::TransponderNumber) {
        AppendFeedInteger(entry, aSummary.TpID());
    } else {
        AppendFeedString(entry, aSummary.VestID());
    }
    EndFeedKeyLine(entry);
    AppendFeedKey(entry, QLatin1StringView("name"));
    AppendFeedString(entry, aSummary.AthleteName());
    EndFeedKeyLine(entry);

    const struct {
        QLatin1StringView Key;
        int64_t Value;
    } counts[] = {{QLatin1StringView("teamnr"), aSummary.TeamID()},
                  {QLatin1StringView("playerrole"), aSummary.PlayerRole()}};
    for (const auto& count : counts) {
        AppendFeedKey(entry, count.Key);
        AppendFeedInteger(entry, count.Value);
        EndFeedKeyLine(entry);
    }
    const struct {
        QLatin1StringView Key;
        double Value;
    } rates[] = {{QLatin1StringView("heartbeat"), aSummary.Heartbeat()},
                 {QLatin1StringView("speed"), aSummary.Speed()},
                 {QLatin1StringView("acceleration"), aSummary.Acceleration()}};
    for (const auto& rate : rates) {
        AppendFeedKey(entry, rate.Key);
        AppendFeedFixed(entry, rate.Value, 2);
        EndFeedKeyLine(entry);
    }
    // Rounded values and counts, in the order the partners read them.
    const struct {
        QLatin1StringView Key;
        double Value;
        bool Rounded;
    } totals[] = {
        {QLatin1StringView("distance"), aSummary.DistanceInM(), true},
        {QLatin1StringView("hid"), aSummary.HIDinM(), true},
        {QLatin1StringView("nr_actions"), double(aSummary.Actions()), false},
        {QLatin1StringView("nr_accel"), double(aSummary.Accelerations()), false},
        {QLatin1StringView("nr_decel"), double(aSummary.Decelerations()), false},
        {QLatin1StringView("speed_index"), aSummary.SpeedIndex(), true},
        {QLatin1StringView("accel_index"), aSummary.AccelIndex(), true},
        {QLatin1StringView("decel_index"), aSummary.DecelIndex(), true},
        {QLatin1StringView("heartrate_index"), aSummary.HRIndex(), true},
        {QLatin1StringView("fatigue_index"), double(aSummary.FatigueIndex()), false},
        {QLatin1StringView("fitness_percentage"), double(aSummary.FitnessIndex()), false},
        {QLatin1StringView("exertion_percentage"), double(aSummary.ExertionIndex()), false}};
    const qsizetype totalCount = std::size(totals);
    for (qsizetype i = 0; i < totalCount; ++i) {
        AppendFeedKey(entry, totals[i].Key);
        // The counts are 32-bit integers: exact as doubles.
        AppendFeedRounded(entry, totals[i].Value);
        // Only the last total, exertion_percentage, ends without a comma, which keeps the object
        // valid JSON.
        if (i + 1 < totalCount) {
            EndFeedKeyLine(entry);
        } else {
            entry.append(QLatin1StringView("\r\n"));
        }
    }
    entry.append(aLast ? QLatin1StringView("    }") : QLatin1StringView("    }, "));
    return entry;
}

}  // namespace

QString FeedNTPText(TDateTime aValue) {
    return FormatDateTime(QStringLiteral("yyyy-mm-dd'T'hh:nn:ss.zzz"), aValue,
                          FormatSettings::Invariant());
}

void AppendFeedObject(QStringList& aPending, int32_t aTimeMS, TDateTime aNTPTime,
                      std::span<const TqeldbPosition> aSummaries, FeedIdForm anIdForm) {
    // A fresh batch holds only "[" (size 1), so its first object gets no comma. Each object adds 5
    // lines plus one per summary, so after the first object the size is at least 6, and every
    // later object is preceded by ",".
    if (aPending.size() > kBatchHeadLines) {
        aPending.append(QStringLiteral(","));
    }
    QString head = QStringLiteral("{ \"timestamp\": ");
    AppendFeedInteger(head, aTimeMS);
    head.append(u',');
    aPending.append(head);
    aPending.append(QStringLiteral("  \"NTP\": \"") + FeedNTPText(aNTPTime) +
                    QStringLiteral("\","));
    aPending.append(QStringLiteral("  \"items\": ["));
    const size_t count = aSummaries.size();
    for (size_t i = 0; i < count; ++i) {
        aPending.append(FeedEntry(aSummaries[i], anIdForm, i + 1 == count));
    }
    aPending.append(QStringLiteral("  ]"));
    aPending.append(QStringLiteral("}"));
}

// No break follows the last line: ["[", "]"] gives "[\r\n]".
QString FeedBatchText(const QStringList& aPending) {
    return aPending.join(QLatin1StringView("\r\n"));
}

// Unlike FeedBatchText, the last line gets a break too: ["[", "]"] gives "[\r\n]\r\n", and an
// empty list gives an empty text.
QString FeedFileText(const QStringList& aLines) {
    QString text;
    for (const QString& line : aLines) {
        text += line;
        text += QLatin1StringView("\r\n");
    }
    return text;
}

}  // namespace qel
