#pragma once

#include <QString>
#include <cstdint>
#include <initializer_list>

#include "platform/format_settings.h"

namespace qel {

// One argument of Format: an integer, a floating-point value or a text.
class FormatArg {
public:
    enum class Kind : uint8_t { Integer, Float, Text };

    FormatArg(int32_t aValue) : FKind(Kind::Integer), FInteger(aValue) {}
    FormatArg(int64_t aValue) : FKind(Kind::Integer), FInteger(aValue) {}
    FormatArg(uint32_t aValue) : FKind(Kind::Integer), FInteger(aValue) {}
    FormatArg(double aValue) : FKind(Kind::Float), FFloat(aValue) {}
    FormatArg(const QString& aValue) : FKind(Kind::Text), FText(aValue) {}

    Kind kind() const { return FKind; }
    int64_t integer() const { return FInteger; }
    double floating() const { return FFloat; }
    const QString& text() const { return FText; }

private:
    Kind FKind;
    int64_t FInteger = 0;
    double FFloat = 0;
    QString FText;
};

// The runtime's Format for the specifiers the system uses: "%d", "%u", "%x" (upper-case
// hexadecimal), "%s", "%f" (two decimals unless a precision is given) and "%%", each with an
// optional "-" (left-justify), width and ".precision". The decimal separator comes from
// aSettings. A specifier that does not fit its argument, or a missing argument, raises
// EConvertError.
QString Format(const QString& aFormat, std::initializer_list<FormatArg> anArgs,
               const FormatSettings& aSettings = FormatSettings::Invariant());
// Format into aResult, replacing its text but keeping its room: a line formatted again and
// again (a log line per received message) then allocates nothing for integer arguments.
// aFormat must not be aResult.
void FormatTo(QString& aResult, const QString& aFormat, std::initializer_list<FormatArg> anArgs,
              const FormatSettings& aSettings = FormatSettings::Invariant());

// The runtime's FormatFloat for the patterns the system writes: "0", "0.0", "0.00", "0.000"
// (that many decimals) and ",0" (thousands separated, no decimals). Halves round away from zero
// on the value's 15 significant digits, so 0.25 gives "0.3" with "0.0". A result of zero has no
// sign. NaN and infinities give "NAN", "INF" and "-INF". Other patterns raise EConvertError.
QString FormatFloat(const QString& aFormat, double aValue,
                    const FormatSettings& aSettings = FormatSettings::Invariant());

// Digits FormatFixed works with at most, and the room its output needs.
inline constexpr int kMaxFixedLength = 330;
inline constexpr int kFixedTextCapacity = 512;
// FormatFloat's number without allocating: aDecimals (0 to 20) decimals, thousands separated
// when aThousands, written as ASCII into anOutput (kFixedTextCapacity bytes); answers the length.
qsizetype FormatFixed(char* anOutput, double aValue, int aDecimals, bool aThousands,
                      char aDecimalSeparator = '.', char aThousandSeparator = ',');

// The runtime's number formats of FloatToStrF.
enum TFloatFormat : uint8_t { ffGeneral, ffExponent, ffFixed, ffNumber };

// The runtime's FloatToStrF. The value is first rounded, halves away from zero on its 18
// significant digits, to aPrecision significant digits (1 to 18), and for ffFixed and ffNumber
// to no more than aDigits decimals.
// - ffFixed: "-ddd.ddd" with aDigits decimals (0 to 18); ffNumber adds thousands separators.
//   A value with more integer digits than aPrecision is written as ffExponent instead.
// - ffExponent: "-d.dddE+ddd", aPrecision digits in all, the exponent signed and with at least
//   aDigits digits (0 to 4).
// - ffGeneral: the shortest form of aPrecision digits without trailing zeros: fixed while the
//   value has no more than aPrecision integer digits and is at least 0.0001, else scientific
//   with at least aDigits exponent digits.
// A result of zero has no sign. NaN and infinities give "NAN", "INF" and "-INF".
QString FloatToStrF(double aValue, TFloatFormat aFormat, int aPrecision, int aDigits,
                    const FormatSettings& aSettings = FormatSettings::Invariant());

// Room FloatToTextF needs.
inline constexpr int kFloatTextCapacity = 64;
// FloatToStrF without allocating: the text as ASCII into anOutput (kFloatTextCapacity bytes);
// answers the length.
qsizetype FloatToTextF(char* anOutput, double aValue, TFloatFormat aFormat, int aPrecision,
                       int aDigits, char aDecimalSeparator = '.', char aThousandSeparator = ',');

}  // namespace qel
