#pragma once

#include <QString>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/json_text.h"
#include "platform/format_text.h"

// How the web commands write their values: integers as decimal strings, flags as "0" and "1",
// a failure as "State" "Failed" with its reason.

namespace qel::web {

inline QString IntegerText(int64_t aValue) {
    return QString::number(aValue);
}

inline QString FlagText(bool aValue) {
    return aValue ? QStringLiteral("1") : QStringLiteral("0");
}

inline void WriteFailure(JsonWriter& aWriter, const QString& aReason) {
    aWriter.member(u"State", u"Failed");
    aWriter.member(u"Reason", aReason);
}

// A member whose value is an integer's decimal text.
inline void IntegerMember(JsonWriter& aWriter, QStringView aName, int64_t aValue) {
    aWriter.key(aName);
    aWriter.integerString(aValue);
}

// A member whose value is a fractional number with aDecimals decimals and "." ("0", "0.0",
// "0.00", "0.000"). A value that is no finite number (a missing heart rate or position) is written
// as 0, which a page can still read.
inline void FixedMember(JsonWriter& aWriter, QStringView aName, int aDecimals, double aValue) {
    char text[kFixedTextCapacity];
    const qsizetype length =
        FormatFixed(text, std::isfinite(aValue) ? aValue : 0.0, aDecimals, false);
    aWriter.key(aName);
    aWriter.asciiString(text, length);
}

// A member whose value is a list of integers joined by ";", empty for an empty list.
inline void IntegerListMember(JsonWriter& aWriter, QStringView aName,
                              const std::vector<int32_t>& aValues) {
    QByteArray text;
    text.reserve(static_cast<qsizetype>(aValues.size()) * 4);
    char digits[12];
    for (size_t i = 0; i < aValues.size(); ++i) {
        if (i > 0) {
            text.append(';');
        }
        const auto result = std::to_chars(digits, digits + sizeof digits, aValues[i]);
        text.append(digits, result.ptr - digits);
    }
    aWriter.key(aName);
    aWriter.asciiString(text.constData(), text.size());
}

}  // namespace qel::web
