/*
 * Converts doubles to integers by checked, saturating or two-decimal rounding, and parses integer
 * and decimal text without the process locale. Round and Trunc share ToInt64Checked, and the
 * 32-bit forms narrow their 64-bit result through ToInt32Checked, so an out-of-range value raises
 * EInvalidOp at either step.
 */
#include "platform/numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/exception.h"

namespace {

// 2^63 is exactly representable; every double below it converts to int64 safely.
constexpr double kTwoPow63 = 9223372036854775808.0;

// Written as a negated range test so that NaN, for which every comparison is false, also raises;
// infinities fail the range itself.
int64_t ToInt64Checked(double aValue) {
    if (!(aValue >= -kTwoPow63 && aValue < kTwoPow63)) {
        throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
    }
    return static_cast<int64_t>(aValue);
}

int32_t ToInt32Checked(int64_t aValue) {
    if (aValue < std::numeric_limits<int32_t>::min() ||
        aValue > std::numeric_limits<int32_t>::max()) {
        throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
    }
    return static_cast<int32_t>(aValue);
}

}  // namespace

int64_t Round(double aValue) {
    // The default rounding mode is to-nearest-even; nearbyint honours it.
    return ToInt64Checked(std::nearbyint(aValue));
}

int64_t Trunc(double aValue) {
    return ToInt64Checked(std::trunc(aValue));
}

namespace qel {

// A value that fits 64 bits but not 32, such as 3e9, passes Round and then raises in
// ToInt32Checked.
int32_t RoundToInt32(double aValue) {
    return ToInt32Checked(Round(aValue));
}
int32_t TruncToInt32(double aValue) {
    return ToInt32Checked(Trunc(aValue));
}
int32_t RoundToInt32Saturated(double aValue) {
    return RoundSaturated<int32_t>(aValue);
}
double RoundTo2Decimals(double aValue) {
    // Non-finite input is mapped to NaN explicitly. Traced: -1.234 / 0.01 is about -123.4, minus
    // 0.5 about -123.9, truncated to -123, times 0.01 about -1.23.
    if (!std::isfinite(aValue)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double hundredths = aValue / 0.01;
    return std::trunc(hundredths < 0 ? hundredths - 0.5 : hundredths + 0.5) * 0.01;
}

namespace {

// The value of one digit in aBase (10 or 16), -1 for anything else.
int DigitValue(char16_t aChar, int aBase) {
    if (aChar >= u'0' && aChar <= u'9') {
        return aChar - u'0';
    }
    if (aBase == 16 && aChar >= u'a' && aChar <= u'f') {
        return aChar - u'a' + 10;
    }
    if (aBase == 16 && aChar >= u'A' && aChar <= u'F') {
        return aChar - u'A' + 10;
    }
    return -1;
}

}  // namespace

// Trailing blanks are not skipped, so ' 12 ' fails on its last character.
std::optional<int32_t> TryStrToInt(const QString& aText) {
    qsizetype i = 0;
    const qsizetype n = aText.size();
    while (i < n && (aText[i] == u' ' || aText[i] == u'\t')) {
        ++i;
    }
    bool negative = false;
    if (i < n && (aText[i] == u'-' || aText[i] == u'+')) {
        negative = aText[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && aText[i] == u'$') {
        base = 16;
        ++i;
    } else if (i < n && (aText[i] == u'x' || aText[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && aText[i] == u'0' && (aText[i + 1] == u'x' || aText[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= n) {
        return std::nullopt;
    }
    // Hexadecimal may fill all 32 bits; decimal allows one more for a negative, so '-2147483648'
    // fits while '2147483648' fails. Checking after each digit keeps magnitude below 2^36, well
    // inside 64 bits.
    const uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const int digit = DigitValue(aText[i].unicode(), base);
        if (digit < 0) {
            return std::nullopt;
        }
        magnitude = magnitude * base + digit;
        if (magnitude > limit) {
            return std::nullopt;
        }
    }
    const uint32_t bits = static_cast<uint32_t>(magnitude);
    // Negating in unsigned arithmetic wraps: '$FFFFFFFF' keeps bits 0xFFFFFFFF, read as -1, and
    // '-$1' gives the same bits.
    return static_cast<int32_t>(negative ? 0u - bits : bits);
}

std::optional<double> TryStrToFloat(const QString& aText) {
    // trimmed drops any white space at both ends, not only blanks and tabs.
    const QByteArray text = aText.trimmed().toLatin1();
    const char* p = text.constData();
    const char* const end = p + text.size();
    // The grammar is checked here; from_chars would also take "inf", "nan" and hexadecimal.
    const char* q = p;
    if (q < end && (*q == '+' || *q == '-')) {
        ++q;
    }
    qsizetype digits = 0;
    while (q < end && *q >= '0' && *q <= '9') {
        ++q;
        ++digits;
    }
    if (q < end && *q == '.') {
        ++q;
        while (q < end && *q >= '0' && *q <= '9') {
            ++q;
            ++digits;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (q < end && (*q == 'e' || *q == 'E')) {
        ++q;
        if (q < end && (*q == '+' || *q == '-')) {
            ++q;
        }
        const char* exponent = q;
        while (q < end && *q >= '0' && *q <= '9') {
            ++q;
        }
        if (q == exponent) {
            return std::nullopt;
        }
    }
    if (q != end) {
        return std::nullopt;
    }
    // from_chars takes no leading "+".
    if (*p == '+') {
        ++p;
    }
    double value = 0;
    const auto [last, error] = std::from_chars(p, end, value);
    if (error != std::errc() || last != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace qel
