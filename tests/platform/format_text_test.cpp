/*
 * Checks the printf-style Format and FormatTo and the FloatToStrF number formatter against fixed
 * text. Format takes a pattern, a list of FormatArg values and optional FormatSettings whose
 * separators replace the defaults. A wrong argument type, a missing argument or a bad specifier
 * raises EConvertError. The FloatToStrF rows cover rounding, the switch to scientific notation,
 * thousand grouping, NaN and the infinities.
 */
#include "platform/format_text.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/exception.h"

namespace qel {
namespace {

// Precision on %d pads with zeros after the sign, width pads with spaces on the left and '-' on
// the right; %x prints -1 as its 32-bit two's complement in upper case, and precision is only a
// minimum, so 64-bit values keep all their digits.
TEST(FormatText, SpecifiersAsTheRuntimeWritesThem) {
    FormatSettings comma;
    comma.DecimalSeparator = u',';
    struct Case {
        QString Pattern;
        std::initializer_list<FormatArg> Args;
        QString Expected;
    };
    const Case cases[] = {
        {QStringLiteral("%.2f"), {25.0}, QStringLiteral("25.00")},
        {QStringLiteral("%.2f"), {14.285714}, QStringLiteral("14.29")},
        {QStringLiteral("%f;%.0f"), {-1.5, 2.4}, QStringLiteral("-1.50;2")},
        {QStringLiteral("%d%%"), {int32_t{-42}}, QStringLiteral("-42%")},
        {QStringLiteral("%.4d|%5d|%-5d|"), {7, 12, 3}, QStringLiteral("0007|   12|3    |")},
        {QStringLiteral("%x %.4x"), {int32_t{-1}, 255}, QStringLiteral("FFFFFFFF 00FF")},
        {QStringLiteral("[%s]"), {QStringLiteral("a")}, QStringLiteral("[a]")},
        {QStringLiteral("%.5d|%6.3d|%-6.3d|"),
         {-42, -7, -7},
         QStringLiteral("-00042|  -007|-007  |")},
        {QStringLiteral("%d"), {INT64_MIN}, QStringLiteral("-9223372036854775808")},
        {QStringLiteral("%.5x"), {int64_t{0xABCDEF12345}}, QStringLiteral("ABCDEF12345")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Format(c.Pattern, c.Args), c.Expected) << c.Pattern.toStdString();
    }
    // The decimal separator comes from the settings.
    EXPECT_EQ(Format(QStringLiteral("%.2f"), {0.5}, comma), QStringLiteral("0,50"));
}

// The new text replaces all of the old, even when shorter.
TEST(FormatText, FormatToReplacesTheTextInPlace) {
    QString line = QStringLiteral("a much longer line than the next one");
    const QString kept = line;
    FormatTo(line, QStringLiteral("%.4x-%s"), {0x1002, QStringLiteral("x")});
    EXPECT_EQ(line, QStringLiteral("1002-x"));
    // A copy made before keeps its text.
    EXPECT_EQ(kept, QStringLiteral("a much longer line than the next one"));
    FormatTo(line, QStringLiteral("%d"), {5});
    EXPECT_EQ(line, QStringLiteral("5"));
}

// %d with a double and %f with an integer are mismatches, as is a missing second argument; a lone
// % and an unknown letter are bad specifiers.
TEST(FormatText, MismatchesRaise) {
    EXPECT_THROW(Format(QStringLiteral("%d"), {1.5}), EConvertError);
    EXPECT_THROW(Format(QStringLiteral("%f"), {3}), EConvertError);
    EXPECT_THROW(Format(QStringLiteral("%d %d"), {3}), EConvertError);
    EXPECT_THROW(Format(QStringLiteral("%"), {3}), EConvertError);
    EXPECT_THROW(Format(QStringLiteral("%q"), {3}), EConvertError);
}

// Precision is the count of significant digits; Digits is the decimals for ffFixed and ffNumber
// and the least exponent width for ffExponent.
TEST(FormatText, FloatToStrFAsTheRuntimeWritesIt) {
    struct Case {
        double Value;
        TFloatFormat Format;
        int Precision;
        int Digits;
        const char* Expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 99999999.9996 shows the order of the steps: rounded to 8 significant digits it becomes
    // 100000000, nine integer digits, so it is written in scientific form.
    const Case cases[] = {
        // Fixed: rounded to the precision first, then to the decimals, halves away from zero.
        {1.23456789, ffFixed, 8, 3, "1.235"},
        {12345678.4, ffFixed, 8, 3, "12345678.000"},
        {-3.14159, ffFixed, 8, 2, "-3.14"},
        {0.125, ffFixed, 8, 2, "0.13"},
        {2.675, ffFixed, 8, 2, "2.67"},  // 2.67499999999999982 as a double
        {-0.0004, ffFixed, 8, 3, "0.000"},
        {-0.0005, ffFixed, 8, 3, "-0.001"},
        {0.0006, ffFixed, 8, 3, "0.001"},
        {0, ffFixed, 8, 3, "0.000"},
        {2.5, ffFixed, 15, 0, "3"},
        // More integer digits than the precision: scientific.
        {123456789.0, ffFixed, 8, 3, "1.2345679E+008"},
        {99999999.9996, ffFixed, 8, 3, "1.0000000E+008"},
        {1234567.891, ffNumber, 15, 2, "1,234,567.89"},
        {-999.5, ffNumber, 15, 0, "-1,000"},
        {-1.5e-7, ffExponent, 4, 2, "-1.500E-07"},
        {0, ffExponent, 8, 3, "0.0000000E+000"},
        {6.02e23, ffExponent, 3, 0, "6.02E+23"},
        // General: the shortest form; scientific above the precision or below 0.0001.
        {123.456, ffGeneral, 15, 0, "123.456"},
        {0.0001, ffGeneral, 15, 0, "0.0001"},
        {0.00009, ffGeneral, 15, 0, "9E-5"},
        {1e20, ffGeneral, 15, 2, "1E+20"},
        {100, ffGeneral, 2, 0, "1E+2"},
        {1234567.0, ffGeneral, 15, 0, "1234567"},
        {0, ffGeneral, 15, 0, "0"},
        {nan, ffFixed, 8, 3, "NAN"},
        {inf, ffGeneral, 15, 0, "INF"},
        {-inf, ffExponent, 8, 3, "-INF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloatToStrF(c.Value, c.Format, c.Precision, c.Digits), QLatin1String(c.Expected))
            << c.Value << " format " << int(c.Format) << " " << c.Precision << "," << c.Digits;
    }
    // Both separators change: grouping uses '.' and the decimal point becomes ','.
    FormatSettings dutch;
    dutch.DecimalSeparator = u',';
    dutch.ThousandSeparator = u'.';
    EXPECT_EQ(FloatToStrF(1234.5, ffNumber, 15, 1, dutch), QStringLiteral("1.234,5"));
}

}  // namespace
}  // namespace qel
