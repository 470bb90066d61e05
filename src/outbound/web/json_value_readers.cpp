/*
 * Reads scalar JSON values as integers, strings, braced GUID texts, date-times and floats, and
 * gives the caller's default for a missing, null, array or object value. IsScalar gates each
 * reader, IsDecimalInteger screens text before TryStrToInt, and TextToDateTime reads fixed
 * positions through DatePart and turns a conversion error from EncodeDateTime into the default.
 */
#include "outbound/web/json_value_readers.h"

#include "platform/exception.h"
#include "platform/numbers.h"

namespace qel::web {

namespace {

bool IsScalar(const JsonValue* aValue) {
    if (aValue == nullptr) {
        return false;
    }
    switch (aValue->kind()) {
        case JsonValue::Kind::Null:
        case JsonValue::Kind::Array:
        case JsonValue::Kind::Object:
            return false;
        default:
            return true;
    }
}

// Decimal digits with an optional sign: the runtime's integer reader also takes hexadecimal.
bool IsDecimalInteger(const QString& aText) {
    qsizetype i = 0;
    // Leading blanks are skipped but trailing ones are not, so " 12" passes and "12 " fails.
    while (i < aText.size() && aText[i] == u' ') {
        ++i;
    }
    if (i < aText.size() && (aText[i] == u'-' || aText[i] == u'+')) {
        ++i;
    }
    // A text that is empty, all blanks or a lone sign such as "-" has no digit left and fails.
    if (i >= aText.size()) {
        return false;
    }
    for (; i < aText.size(); ++i) {
        if (aText[i] < u'0' || aText[i] > u'9') {
            return false;
        }
    }
    return true;
}

// A positional part of a date text: 0 when it is no decimal integer.
int DatePart(const QString& aText, qsizetype aFrom, qsizetype aLength) {
    const QString part = aText.mid(aFrom, aLength);
    if (!IsDecimalInteger(part)) {
        return 0;
    }
    // An empty result from TryStrToInt also gives 0, the same as a part that is no decimal
    // integer.
    return TryStrToInt(part).value_or(0);
}

}  // namespace

int32_t JsonValueToInteger(const JsonValue* aValue, int32_t aDefault) {
    if (!IsScalar(aValue) || !IsDecimalInteger(aValue->text())) {
        return aDefault;
    }
    // A text that passes the decimal screen can still fail in TryStrToInt; that also gives
    // aDefault.
    return TryStrToInt(aValue->text()).value_or(aDefault);
}

QString JsonValueToString(const JsonValue* aValue, const QString& aDefault) {
    return IsScalar(aValue) ? aValue->text() : aDefault;
}

QString JsonValueToGuidText(const JsonValue* aValue, const QString& aDefault) {
    if (!IsScalar(aValue)) {
        return aDefault;
    }
    const QString& text = aValue->text();
    // An empty text is returned as it stands, not replaced by aDefault, so an empty string member
    // reads as "".
    return text.isEmpty() ? text : QLatin1Char('{') + text + QLatin1Char('}');
}

QString GuidTextWithoutBraces(const QString& aText) {
    if (!aText.contains(QLatin1Char('{'))) {
        return aText;
    }
    // The clamp covers a lone "{": size 1 minus 2 is -1, which becomes 0 and gives an empty text.
    return aText.mid(1, std::max<qsizetype>(0, aText.size() - 2));
}

TDateTime TextToDateTime(const QString& aText, TDateTime aDefault) {
    if (aText.size() <= 9) {
        return aDefault;
    }
    const int year = DatePart(aText, 0, 4);
    const int month = DatePart(aText, 5, 2);
    const int day = DatePart(aText, 8, 2);
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    // Exactly ten characters skip the time. A shorter time part makes mid return a short or empty
    // text, which DatePart reads as 0; for example, sixteen characters ending in hh:nn give second
    // 0 and millisecond 0.
    if (aText.size() > 10) {
        hour = DatePart(aText, 11, 2);
        minute = DatePart(aText, 14, 2);
        second = DatePart(aText, 17, 2);
        millisecond = DatePart(aText, 20, 3);
    }
    try {
        // Whatever combination EncodeDateTime refuses with EConvertError maps to aDefault; other
        // exceptions pass through.
        return EncodeDateTime(year, month, day, hour, minute, second, millisecond);
    } catch (const EConvertError&) {
        return aDefault;
    }
}

TDateTime JsonValueToDateTime(const JsonValue* aValue, TDateTime aDefault) {
    return IsScalar(aValue) ? TextToDateTime(aValue->text(), aDefault) : aDefault;
}

double JsonValueToFloat(const JsonValue* aValue, double aDefault) {
    if (!IsScalar(aValue)) {
        return aDefault;
    }
    return TryStrToFloat(aValue->text()).value_or(aDefault);
}

}  // namespace qel::web
