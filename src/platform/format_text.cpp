/*
 * Runtime-style text formatting of integers, floats and strings. FormatTo walks a format string,
 * takes one FormatArg for each specifier and appends each converted piece to the caller's QString;
 * Format wraps it around a fresh string. FormatFixed and FloatToTextF write ASCII into a caller
 * buffer with explicit separators. Both start from SignificantDigits, which takes correctly
 * rounded leading digits through std::to_chars, and then round halves away from zero by hand.
 * FormatFloat and FloatToStrF call them with '.' and ',' and only afterwards map those
 * placeholders onto the settings' separators, so the digit code never deals with QChar or locale.
 */
#include "platform/format_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/exception.h"

namespace qel {

namespace {

// Every malformed or mismatched specifier ends here, and the message quotes the whole format
// string rather than the offending position.
[[noreturn]] void RaiseInvalid(const QString& aFormat) {
    throw EConvertError(
        QStringLiteral("Format '%1' invalid or incompatible with argument").arg(aFormat));
}

// A number written with "." and "," as placeholders, given the settings' separators (each one
// character).
QString NumberTextWithSeparators(const char* aText, qsizetype aLength,
                                 const FormatSettings& aSettings) {
    // The input is only Latin-1: the ASCII text written by FormatFixed or FloatToTextF.
    QString result = QString::fromLatin1(aText, aLength);
    if (aSettings.DecimalSeparator != QLatin1Char('.') ||
        aSettings.ThousandSeparator != QLatin1Char(',')) {
        // One pass looks at each character once, so when the settings swap the two (decimal ','
        // and thousands '.') a separator just written is never translated a second time.
        for (QChar& c : result) {
            if (c == u'.') {
                c = aSettings.DecimalSeparator;
            } else if (c == u',') {
                c = aSettings.ThousandSeparator;
            }
        }
    }
    return result;
}

QString FixedText(double aValue, int aPrecision, const FormatSettings& aSettings) {
    // Checked before QString::number so these values read the same as in FormatFixed and
    // FloatToTextF.
    if (std::isnan(aValue)) {
        return QStringLiteral("NAN");
    }
    if (std::isinf(aValue)) {
        return aValue > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    }
    // QString::number ignores the process locale, unlike printf.
    QString text = QString::number(aValue, 'f', aPrecision);
    // Format 'f' writes at most one '.', so only the first hit needs replacing; with precision 0
    // there is none.
    const qsizetype point = text.indexOf(u'.');
    if (point >= 0) {
        text[point] = aSettings.DecimalSeparator;
    }
    return text;
}

}  // namespace

namespace {

// An integer argument of "%d", "%u" or "%x" with its precision, appended without building
// intermediate strings.
void AppendFormattedInteger(QString& aResult, int64_t aValue, QChar aType, int aPrecision,
                            int aWidth, bool aLeft) {
    // 20 decimal digits for the largest uint64, or 16 hexadecimal ones, fit with room to spare.
    char digits[24];
    char* end = nullptr;
    bool negative = false;
    if (aType == u'x') {
        // Negative 32-bit values print as their two's complement, as the runtime does.
        const uint64_t bits = aValue < 0 && aValue >= INT32_MIN ? static_cast<uint32_t>(aValue)
                                                                : static_cast<uint64_t>(aValue);
        // Worked: -1 passes the 32-bit cast and prints FFFFFFFF, while -2147483649 lies below
        // INT32_MIN and prints FFFFFFFF7FFFFFFF. The loop then upper-cases to_chars' lower-case
        // letters in place.
        end = std::to_chars(digits, digits + sizeof(digits), bits, 16).ptr;
        for (char* d = digits; d != end; ++d) {
            if (*d >= 'a' && *d <= 'f') {
                *d = static_cast<char>(*d - 'a' + 'A');
            }
        }
    } else {
        // "%d" and "%u" share this path, so a negative argument to "%u" prints with a minus sign
        // rather than as an unsigned pattern.
        negative = aValue < 0;
        // Negating in unsigned arithmetic also gives the magnitude of INT64_MIN, which the negated
        // signed value could not hold.
        const uint64_t magnitude =
            negative ? 0 - static_cast<uint64_t>(aValue) : static_cast<uint64_t>(aValue);
        end = std::to_chars(digits, digits + sizeof(digits), magnitude).ptr;
    }
    const auto count = static_cast<int>(end - digits);
    // Precision is a minimum digit count, filled with zeros after the sign: "%.5d" of -42 gives
    // "-00042".
    const int zeros = aPrecision > count ? aPrecision - count : 0;
    const int textLength = (negative ? 1 : 0) + zeros + count;
    // Width counts the sign and the zeros: "%-6.3d" of 7 is "007" followed by three spaces.
    const int padding = aWidth > textLength ? aWidth - textLength : 0;
    if (!aLeft) {
        for (int i = 0; i < padding; ++i) {
            aResult.append(u' ');
        }
    }
    if (negative) {
        aResult.append(u'-');
    }
    for (int i = 0; i < zeros; ++i) {
        aResult.append(u'0');
    }
    aResult.append(QLatin1StringView(digits, count));
    if (aLeft) {
        for (int i = 0; i < padding; ++i) {
            aResult.append(u' ');
        }
    }
}

}  // namespace

QString Format(const QString& aFormat, std::initializer_list<FormatArg> anArgs,
               const FormatSettings& aSettings) {
    QString result;
    FormatTo(result, aFormat, anArgs, aSettings);
    return result;
}

void FormatTo(QString& aResult, const QString& aFormat, std::initializer_list<FormatArg> anArgs,
              const FormatSettings& aSettings) {
    // resize(0) empties the text without releasing its buffer, so the appends below reuse the
    // earlier room.
    aResult.resize(0);
    const FormatArg* const args = anArgs.begin();
    const size_t argCount = anArgs.size();
    size_t next = 0;
    const qsizetype length = aFormat.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = aFormat[i];
        if (c != u'%') {
            aResult.append(c);
            continue;
        }
        // A lone '%' at the end of the format has no type character and is rejected.
        if (++i >= length) {
            RaiseInvalid(aFormat);
        }
        if (aFormat[i] == u'%') {
            aResult.append(u'%');
            continue;
        }
        bool left = false;
        // Only one '-' is read; a second one is left for the type check, which rejects it.
        if (aFormat[i] == u'-') {
            left = true;
            ++i;
        }
        int width = 0;
        while (i < length && aFormat[i].isDigit()) {
            width = width * 10 + aFormat[i].digitValue();
            ++i;
        }
        // -1 marks "no precision"; "%.f" gives 0, which differs from -1 both for "%f" (two
        // decimals) and for "%s" (the full text).
        int precision = -1;
        if (i < length && aFormat[i] == u'.') {
            precision = 0;
            ++i;
            while (i < length && aFormat[i].isDigit()) {
                precision = precision * 10 + aFormat[i].digitValue();
                ++i;
            }
        }
        // The type character must exist and an argument must remain; arguments left over after the
        // last specifier are ignored.
        if (i >= length || next >= argCount) {
            RaiseInvalid(aFormat);
        }
        // Arguments are consumed strictly in order; there is no index syntax.
        const FormatArg& arg = args[next++];
        // Lower-casing makes "%D", "%X" and "%S" behave like their lower-case forms; hexadecimal
        // digits stay upper-case either way.
        const QChar type = aFormat[i].toLower();
        // The kind must match the letter, so an integer given to "%f" or a double given to "%d"
        // raises below.
        if ((type == u'd' || type == u'u' || type == u'x') &&
            arg.kind() == FormatArg::Kind::Integer) {
            AppendFormattedInteger(aResult, arg.integer(), type, precision, width, left);
            continue;
        }
        QString text;
        if (type == u'f' && arg.kind() == FormatArg::Kind::Float) {
            text = FixedText(arg.floating(), precision < 0 ? 2 : precision, aSettings);
        } else if (type == u's' && arg.kind() == FormatArg::Kind::Text) {
            // For "%s" the precision truncates: "%.3s" of "abcdef" gives "abc" before any padding.
            text = precision >= 0 ? arg.text().left(precision) : arg.text();
        } else {
            RaiseInvalid(aFormat);
        }
        // Width is a minimum and longer text is never cut: "%3s" of "abcdef" stays whole.
        if (text.size() < width) {
            const QString pad(width - text.size(), u' ');
            text = left ? text + pad : pad + text;
        }
        aResult.append(text);
    }
}

namespace {

// The first aCount (2 to 18) significant digits of a value that is not zero, correctly rounded,
// into aDigits; answers the power of ten of the first one.
int SignificantDigits(double aValue, int aCount, char* aDigits) {
    // 40 bytes hold one digit, the point, up to 17 more digits, 'e', a sign and a three-digit
    // exponent.
    char text[40];
    // to_chars rounds the exact binary value to aCount digits. A precision of at least 1
    // guarantees the '.' whose position the offsets below rely on, which is why aCount starts at
    // 2.
    const auto written = std::to_chars(text, text + sizeof text, std::fabs(aValue),
                                       std::chars_format::scientific, aCount - 1);
    // "d.ddde±x"
    aDigits[0] = text[0];
    std::memcpy(aDigits + 1, text + 2, static_cast<size_t>(aCount - 1));
    // Layout: the digit at 0, the point at 1, aCount - 1 digits from 2, 'e' at aCount + 1 and the
    // sign at aCount + 2. With aCount 3, 1234.5 becomes "1.23e+03", giving digits "123" and
    // exponent 3.
    const char* exponentText = text + aCount + 2;
    int exponent = 0;
    // from_chars does not accept a leading '+', so it is skipped; a '-' is parsed as part of the
    // number.
    std::from_chars(*exponentText == '+' ? exponentText + 1 : exponentText, written.ptr, exponent);
    return exponent;
}

// The pattern's decimals and thousands flag; false for a pattern FormatFloat does not know.
bool ParseFloatPattern(QStringView aFormat, int& aDecimals, bool& aThousands) {
    qsizetype i = 0;
    aThousands = i < aFormat.size() && aFormat[i] == u',';
    if (aThousands) {
        ++i;
    }
    const qsizetype integerStart = i;
    // One or more zeros are required and their count does not matter, so "00" and ",000" are
    // accepted and behave like "0" and ",0".
    while (i < aFormat.size() && aFormat[i] == u'0') {
        ++i;
    }
    if (i == integerStart) {
        return false;
    }
    aDecimals = 0;
    // A point must be followed by 1 to 20 zeros, so "0." is rejected; ",0.00" is accepted and
    // gives separators with two decimals.
    if (i < aFormat.size() && aFormat[i] == u'.') {
        ++i;
        while (i < aFormat.size() && aFormat[i] == u'0') {
            ++i;
            ++aDecimals;
        }
        if (aDecimals == 0 || aDecimals > 20) {
            return false;
        }
    }
    // Any trailing character, such as '#' or a second point, makes the pattern unknown.
    return i == aFormat.size();
}

}  // namespace

qsizetype FormatFixed(char* anOutput, double aValue, int aDecimals, bool aThousands,
                      char aDecimalSeparator, char aThousandSeparator) {
    char* out = anOutput;
    if (std::isnan(aValue)) {
        std::memcpy(out, "NAN", 3);
        return 3;
    }
    if (std::isinf(aValue)) {
        const char* text = aValue > 0 ? "INF" : "-INF";
        std::memcpy(out, text, std::strlen(text));
        return static_cast<qsizetype>(std::strlen(text));
    }
    // The value × 10^decimals as decimal digits: 15 significant digits, the rest rounded half
    // away from zero.
    char scaled[kMaxFixedLength];
    // scaled starts as "0", which is the result for zero and for any value too small to reach the
    // last decimal.
    int scaledLength = 1;
    scaled[0] = '0';
    if (aValue != 0) {
        char digits[15];
        const int exponent = SignificantDigits(aValue, 15, digits);
        // kept counts the digits of value × 10^decimals before the point: 0.25 with 1 decimal has
        // exponent -1, so kept is 1.
        const int kept = exponent + 1 + aDecimals;
        if (kept > 320) {
            return FormatFixed(anOutput, 0, aDecimals, aThousands, aDecimalSeparator,
                               aThousandSeparator);  // beyond any value the system writes
        }
        // With 15 or more digits kept, every significant digit is kept and zeros pad the rest, so
        // nothing is cut and nothing is rounded: 1e20 with no decimals gives "1" and twenty zeros.
        if (kept >= 15) {
            std::memcpy(scaled, digits, 15);
            std::memset(scaled + 15, '0', static_cast<size_t>(kept - 15));
            scaledLength = kept;
        } else if (kept >= 0) {
            // scaled[0] is a spare '0' that takes any carry: 9.96 with 1 decimal becomes "099",
            // rounds to "100" and prints as "10.0".
            std::memcpy(scaled + 1, digits, static_cast<size_t>(kept));
            scaled[0] = '0';
            scaledLength = kept + 1;
            // The first dropped digit decides the rounding: 0.25 gives "02" with digits[1] at '5',
            // so it becomes "03" and prints as "0.3". kept may be 0 here, and then 0.005 with 2
            // decimals rounds "0" up to "1".
            if (digits[kept] >= '5') {
                int i = scaledLength - 1;
                while (scaled[i] == '9') {
                    scaled[i--] = '0';
                }
                ++scaled[i];
            }
        }
    }
    // Leading zeros off, but keep a digit before the decimals.
    int first = 0;
    // The bound leaves aDecimals + 1 digits, so one integer digit survives even when it is zero.
    while (first < scaledLength - aDecimals - 1 && scaled[first] == '0') {
        ++first;
    }
    // The check follows rounding, so a negative value that rounds to all zeros, such as -0.004
    // with 2 decimals, prints without a minus.
    bool zero = true;
    for (int i = first; i < scaledLength; ++i) {
        zero = zero && scaled[i] == '0';
    }
    if (aValue < 0 && !zero) {
        *out++ = '-';
    }
    // integerDigits is 0 when scaled has no more digits than aDecimals, as in the 0.005 case; a
    // '0' is then written and zeros are padded before the fraction.
    const int integerDigits = std::max(0, scaledLength - first - aDecimals);
    if (integerDigits == 0) {
        *out++ = '0';
    }
    for (int i = 0; i < integerDigits; ++i) {
        // A separator goes before each digit whose remaining count is a multiple of three, so 7
        // integer digits give "1,234,567".
        if (aThousands && i > 0 && (integerDigits - i) % 3 == 0) {
            *out++ = aThousandSeparator;
        }
        *out++ = scaled[first + i];
    }
    if (aDecimals > 0) {
        *out++ = aDecimalSeparator;
        const int fractionDigits = scaledLength - first - integerDigits;
        // Leading fraction zeros fill out to aDecimals: for 0.005 fractionDigits is 1, so one '0'
        // precedes the '1' and the text is "0.01".
        for (int i = fractionDigits; i < aDecimals; ++i) {
            *out++ = '0';
        }
        std::memcpy(out, scaled + first + integerDigits, static_cast<size_t>(fractionDigits));
        out += fractionDigits;
    }
    return out - anOutput;
}

QString FormatFloat(const QString& aFormat, double aValue, const FormatSettings& aSettings) {
    int decimals = 0;
    bool thousands = false;
    if (!ParseFloatPattern(aFormat, decimals, thousands)) {
        throw EConvertError(QStringLiteral("Unsupported number format \"%1\"").arg(aFormat));
    }
    char text[kFixedTextCapacity];
    // Digits go into a stack buffer with '.' and ',' and are translated to the settings'
    // separators once, as QChar.
    const qsizetype length = FormatFixed(text, aValue, decimals, thousands, '.', ',');
    return NumberTextWithSeparators(text, length, aSettings);
}

}  // namespace qel

namespace qel {

namespace {

// A value as the runtime's decimal record: significant digits without trailing zeros, the
// decimal point's place (value = 0.d1d2... x 10^Exponent) and the sign. No digits: zero.
struct FloatDigits {
    // Room for the 18 digits that ToFloatDigits keeps at most.
    char Digits[20];
    int Count = 0;
    // One more than the scientific exponent: 123.456 is 0.123456 × 10^3, so 3.
    int Exponent = 0;
    bool Negative = false;
};

// Rounded, halves away from zero, to aPrecision significant digits and, when aDecimals is
// given, to no more than that many decimals.
FloatDigits ToFloatDigits(double aValue, int aPrecision, std::optional<int> aDecimals) {
    FloatDigits result;
    // signbit also catches -0.0, whose sign the zero check below clears.
    result.Negative = std::signbit(aValue);
    if (aValue == 0) {
        result.Negative = false;
        return result;
    }
    // 18 significant digits, exact up to the last.
    char all[18];
    result.Exponent = SignificantDigits(aValue, 18, all) + 1;

    // With aDecimals, kept shrinks to the digits that land at or before the last decimal: 123.456
    // with 2 decimals keeps at most 5.
    int kept = std::clamp(aPrecision, 1, 18);
    if (aDecimals) {
        kept = std::min(kept, result.Exponent + *aDecimals);
    }
    // A negative count means the first digit lies more than one place past the last decimal, so
    // the value rounds to zero; 0.0004 with 2 decimals gives -1.
    if (kept < 0) {
        result.Negative = false;
        result.Exponent = 0;
        return result;
    }
    std::memcpy(result.Digits, all, static_cast<size_t>(kept));
    // all[kept] is the first dropped digit; with 18 kept there is none. With kept 0 it is the
    // leading digit, so 0.006 with 2 decimals becomes '1' with Exponent -1, which is 0.01.
    if (kept < 18 && all[kept] >= '5') {
        int i = kept - 1;
        while (i >= 0 && result.Digits[i] == '9') {
            --i;
        }
        if (i < 0) {
            // All nines (or nothing kept): carried into a new leading digit.
            result.Digits[0] = '1';
            kept = 1;
            ++result.Exponent;
        } else {
            ++result.Digits[i];
            // The digits after the incremented one were nines that round to zeros, so kept is
            // shortened instead of writing them.
            kept = i + 1;
        }
    }
    // Trailing zeros are dropped, so Count holds only significant digits and the writers pad with
    // zeros where needed.
    while (kept > 0 && result.Digits[kept - 1] == '0') {
        --kept;
    }
    result.Count = kept;
    // Nothing kept means zero: the sign and exponent are reset so it prints as "0" without a
    // minus.
    if (kept == 0) {
        result.Negative = false;
        result.Exponent = 0;
    }
    return result;
}

// "E", the sign and at least aMinDigits digits of the exponent.
char* WriteFloatExponent(char* anOut, int anExponent, int aMinDigits) {
    *anOut++ = 'E';
    *anOut++ = anExponent < 0 ? '-' : '+';
    char digits[12];
    const auto written = std::to_chars(digits, digits + sizeof digits, std::abs(anExponent));
    const int length = static_cast<int>(written.ptr - digits);
    // Exponent 5 with aMinDigits 3 gives "E+005"; a longer exponent is never cut, and a minimum
    // above 4 counts as 4.
    for (int i = length; i < std::clamp(aMinDigits, 0, 4); ++i) {
        *anOut++ = '0';
    }
    std::memcpy(anOut, digits, static_cast<size_t>(length));
    return anOut + length;
}

// Scientific form: the first digit, then aDecimals digits after the separator (all the
// significant ones when aDecimals is negative), then the exponent.
char* WriteFloatScientific(char* anOut, const FloatDigits& aDigits, int aDecimals,
                           int aMinExponentDigits, char aDecimalSeparator) {
    *anOut++ = aDigits.Count > 0 ? aDigits.Digits[0] : '0';
    // A negative aDecimals means all significant digits: "12345" with Exponent 3 writes
    // "1.2345E+2" when the exponent minimum is 1.
    const int decimals = aDecimals < 0 ? std::max(aDigits.Count - 1, 0) : aDecimals;
    if (decimals > 0) {
        *anOut++ = aDecimalSeparator;
        for (int i = 1; i <= decimals; ++i) {
            *anOut++ = i < aDigits.Count ? aDigits.Digits[i] : '0';
        }
    }
    // Zero has no digits, so it prints a mantissa of 0 and an exponent of 0.
    const int exponent = aDigits.Count > 0 ? aDigits.Exponent - 1 : 0;
    return WriteFloatExponent(anOut, exponent, aMinExponentDigits);
}

// Fixed form: the integer digits (thousands separated when asked), then aDecimals decimals
// (the significant ones when aDecimals is negative).
char* WriteFloatFixed(char* anOut, const FloatDigits& aDigits, int aDecimals, bool aThousands,
                      char aDecimalSeparator, char aThousandSeparator) {
    // Positions outside the kept digits read as '0'. This supplies the trailing zeros of 1.5e3
    // (digits "15", Exponent 4, "1500") and the leading zeros of a small fraction.
    const auto digitAt = [&](int anIndex) {
        return anIndex >= 0 && anIndex < aDigits.Count ? aDigits.Digits[anIndex] : '0';
    };
    const int integerDigits = std::max(aDigits.Exponent, 0);
    if (integerDigits == 0) {
        *anOut++ = '0';
    }
    for (int i = 0; i < integerDigits; ++i) {
        if (aThousands && i > 0 && (integerDigits - i) % 3 == 0) {
            *anOut++ = aThousandSeparator;
        }
        *anOut++ = digitAt(i);
    }
    // For 0.0012 (digits "12", Exponent -2) the default is 4 decimals, read from positions -2 to
    // 1, giving "0.0012".
    const int decimals = aDecimals < 0 ? std::max(aDigits.Count - aDigits.Exponent, 0) : aDecimals;
    if (decimals > 0) {
        *anOut++ = aDecimalSeparator;
        for (int i = 0; i < decimals; ++i) {
            *anOut++ = digitAt(aDigits.Exponent + i);
        }
    }
    return anOut;
}

}  // namespace

qsizetype FloatToTextF(char* anOutput, double aValue, TFloatFormat aFormat, int aPrecision,
                       int aDigits, char aDecimalSeparator, char aThousandSeparator) {
    if (std::isnan(aValue) || std::isinf(aValue)) {
        const char* text = std::isnan(aValue) ? "NAN" : aValue > 0 ? "INF" : "-INF";
        const size_t length = std::strlen(text);
        std::memcpy(anOutput, text, length);
        return static_cast<qsizetype>(length);
    }
    // A precision outside 1 to 18 is clamped rather than rejected.
    const int precision = std::clamp(aPrecision, 1, 18);
    char* out = anOutput;
    FloatDigits digits;
    switch (aFormat) {
        case ffFixed:
        case ffNumber: {
            const int decimals = std::clamp(aDigits, 0, 18);
            digits = ToFloatDigits(aValue, precision, decimals);
            // Rounding can add an integer digit, so the check runs on the rounded result. 12345
            // with precision 4 has Exponent 5 and is written as ffExponent, where aDigits then
            // counts exponent digits.
            if (digits.Exponent > precision) {
                return FloatToTextF(anOutput, aValue, ffExponent, precision, aDigits,
                                    aDecimalSeparator, aThousandSeparator);
            }
            if (digits.Negative) {
                *out++ = '-';
            }
            out = WriteFloatFixed(out, digits, decimals, aFormat == ffNumber, aDecimalSeparator,
                                  aThousandSeparator);
            break;
        }
        case ffExponent:
            digits = ToFloatDigits(aValue, precision, std::nullopt);
            if (digits.Negative) {
                *out++ = '-';
            }
            // precision - 1 decimals keep exactly aPrecision digits, padded with zeros: 1.5 at
            // precision 4 with aDigits 1 gives "1.500E+0".
            out = WriteFloatScientific(out, digits, precision - 1, aDigits, aDecimalSeparator);
            break;
        case ffGeneral:
            digits = ToFloatDigits(aValue, precision, std::nullopt);
            if (digits.Negative) {
                *out++ = '-';
            }
            // An Exponent below -3 means below 0.0001; zero (Count 0) always takes the fixed
            // branch and prints "0".
            if (digits.Count > 0 && (digits.Exponent > precision || digits.Exponent < -3)) {
                out = WriteFloatScientific(out, digits, -1, aDigits, aDecimalSeparator);
            } else {
                out =
                    WriteFloatFixed(out, digits, -1, false, aDecimalSeparator, aThousandSeparator);
            }
            break;
        default:
            // A value of the unscoped enum outside its four names raises instead of writing
            // nothing.
            throw EConvertError(QStringLiteral("Unsupported float format %1").arg(aFormat));
    }
    return out - anOutput;
}

QString FloatToStrF(double aValue, TFloatFormat aFormat, int aPrecision, int aDigits,
                    const FormatSettings& aSettings) {
    char text[kFloatTextCapacity];
    // ASCII is formatted with '.' and ',' and then translated, as in FormatFloat.
    const qsizetype length = FloatToTextF(text, aValue, aFormat, aPrecision, aDigits, '.', ',');
    return NumberTextWithSeparators(text, length, aSettings);
}

}  // namespace qel
