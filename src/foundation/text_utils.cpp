/*
 * Small conversions: number lists, integer parsing with a fallback, fixed-width base conversion,
 * battery charge, athlete names, password scrambling, trimming and list splitting. Trim and
 * SplitDelimitedText treat every code unit up to 0x20 as blank. FormatAthleteName builds on Trim,
 * so missing name parts leave no stray spaces.
 */
#include "foundation/text_utils.h"

#include <QStringList>
#include <utility>

#include "platform/exception.h"
#include "platform/numbers.h"

QString IntListToString(const QList<int32_t>& aList) {
    QStringList parts;
    parts.reserve(aList.size());
    for (int32_t value : aList) {
        parts.append(QString::number(value));
    }
    return parts.join(u';');
}

int32_t VarToIntDef(const QVariant& aValue, int32_t aDefault) {
    // An invalid or null variant gives the default before any conversion of its text.
    if (!aValue.isValid() || aValue.isNull()) {
        return aDefault;
    }
    return qel::TryStrToInt(aValue.toString()).value_or(aDefault);
}

QString IntToBaseStr(int32_t aDigits, int32_t aBase, int64_t aValue) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUV";
    if (aBase < 2 || aBase > 32) {
        throw EArgumentOutOfRangeException(
            QStringLiteral("IntToBaseStr: base %1 is outside 2 to 32").arg(aBase));
    }
    if (aDigits < 0 || aValue < 0) {
        throw EArgumentOutOfRangeException(
            QStringLiteral("IntToBaseStr: digits (%1) and value (%2) must not be negative")
                .arg(aDigits)
                .arg(aValue));
    }
    // Positions not reached stay '0'. The loop stops at the first position or when the value is
    // used up, so higher digits are dropped: (3, 16, 0x1234) gives "234".
    QString result(aDigits, u'0');
    for (qsizetype i = aDigits - 1; i >= 0 && aValue > 0; --i) {
        result[i] = QChar(kDigits[aValue % aBase]);
        aValue /= aBase;
    }
    return result;
}

double BatteryPercentFromMilliVolts(int32_t aMilliVolts) {
    if (aMilliVolts > 4071) {
        return 100;
    }
    if (aMilliVolts < 3617) {
        return aMilliVolts == 0 ? 0 : 1;
    }
    // The polynomial takes volts, not millivolts.
    const double v = aMilliVolts / 1000.0;
    return 1063.6 * v * v * v - 12685 * v * v + 50537 * v - 67167;
}

QString FormatAthleteName(const QString& aFirstName, const QString& aMiddleName,
                          const QString& aLastName, const QString& aShortName,
                          TqelNameRepresenting aRepresenting) {
    switch (aRepresenting) {
        case nrpFirstName:
            return aFirstName;
        case nrpLastName:
            return aLastName;
        case nrpFirstLast:
            // The inner Trim drops the space an empty middle name leaves, the outer one that of an
            // empty last name: ("Ann", "", "") gives "Ann".
            return qel::Trim(qel::Trim(aFirstName + u' ' + aMiddleName) + u' ' + aLastName);
        case nrpLastFirst: {
            // ", " only follows a present last name: ("Ann", "", "Lee") gives "Lee, Ann", and
            // without a last name the result is "Ann".
            const QString prefix =
                aLastName.isEmpty() ? QString() : aLastName + QStringLiteral(", ");
            return qel::Trim(qel::Trim(prefix + aMiddleName) + u' ' + aFirstName);
        }
        case nrpShortName:
            return aShortName;
        case nrpNone:
        default:
            break;
    }
    // nrpNone and values outside the enum give "Last, First", or just the part that is present.
    if (aLastName.isEmpty()) {
        return aFirstName;
    }
    return aLastName + (aFirstName.isEmpty() ? QString() : QStringLiteral(", ")) + aFirstName;
}

QString ScrambleText(const QString& aText) {
    QString result(aText.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < aText.size(); ++i) {
        // Masking to seven bits first keeps every result unit below 0x80. A unit at 0x80 or above
        // loses its high bits, which ScrambleKeepsText detects.
        result[i] = QChar(static_cast<char16_t>((aText[i].unicode() & 0x7F) ^ qel::kScrambleMask));
    }
    return result;
}

namespace qel {

bool ScrambleKeepsText(const QString& aText) {
    for (QChar c : aText) {
        if (c.unicode() >= 0x80) {
            return false;
        }
    }
    return true;
}

namespace {

// Where the text starts and ends without its leading and trailing blanks.
std::pair<qsizetype, qsizetype> TrimmedBounds(QStringView aText) {
    qsizetype begin = 0;
    qsizetype end = aText.size();
    // Every control character and the space count as blanks; other Unicode spaces do not.
    while (begin < end && aText[begin].unicode() <= u' ') {
        ++begin;
    }
    while (end > begin && aText[end - 1].unicode() <= u' ') {
        --end;
    }
    return {begin, end};
}

}  // namespace

QString Trim(const QString& aText) {
    const auto [begin, end] = TrimmedBounds(aText);
    if (begin == 0 && end == aText.size()) {
        // What mid() gives for the whole text, without the call.
        return aText;
    }
    return aText.mid(begin, end - begin);
}

QString Trim(QString&& aText) {
    const auto [begin, end] = TrimmedBounds(aText);
    if (begin == 0 && end == aText.size()) {
        // The caller's text is handed back with its buffer, not copied.
        return std::move(aText);
    }
    return aText.mid(begin, end - begin);
}

QStringView TrimmedView(QStringView aText) {
    const auto [begin, end] = TrimmedBounds(aText);
    return aText.sliced(begin, end - begin);
}

QStringList SplitDelimitedText(const QString& aText, QChar aDelimiter, bool aKeepEmptyItems) {
    QStringList items;
    const qsizetype n = aText.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && aText[i].unicode() <= u' ') {
            ++i;
        }
    };
    skipBlanks();
    while (i < n) {
        QString item;
        bool quoted = false;
        // A quote opens a quoted item only at the item's start; inside an unquoted item it is an
        // ordinary character.
        if (aText[i] == u'"') {
            quoted = true;
            ++i;
            while (i < n) {
                if (aText[i] == u'"') {
                    // "a""b" yields a"b. A quote that never closes takes the rest of the text.
                    if (i + 1 < n && aText[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += aText[i++];
            }
        } else {
            const qsizetype start = i;
            // An unquoted item ends at a blank or the delimiter.
            while (i < n && aText[i].unicode() > u' ' && aText[i] != aDelimiter) {
                ++i;
            }
            item = aText.mid(start, i - start);
        }
        // A quoted item is kept even when empty, so "" yields an empty item; other empty items
        // need aKeepEmptyItems.
        if (quoted || aKeepEmptyItems || !item.isEmpty()) {
            items.append(item);
        }
        skipBlanks();
        // Only one delimiter is consumed per item. In "a,,b" the second comma starts an item that
        // ends at once, so with aKeepEmptyItems it yields a, "", b.
        if (i < n && aText[i] == aDelimiter) {
            ++i;
            skipBlanks();
        }
    }
    return items;
}

}  // namespace qel
