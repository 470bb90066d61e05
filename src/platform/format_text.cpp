#include "platform/format_text.h"

#include <QRegularExpression>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/exception.h"

namespace qel {

namespace {

[[noreturn]] void RaiseInvalid(const QString& aFormat) {
    throw EConvertError(
        QStringLiteral("Format '%1' invalid or incompatible with argument").arg(aFormat));
}

QString FixedText(double aValue, int aPrecision, const FormatSettings& aSettings) {
    if (std::isnan(aValue)) {
        return QStringLiteral("NAN");
    }
    if (std::isinf(aValue)) {
        return aValue > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    }
    // QString::number ignores the process locale, unlike printf.
    QString text = QString::number(aValue, 'f', aPrecision);
    const qsizetype point = text.indexOf(u'.');
    if (point >= 0) {
        text[point] = aSettings.DecimalSeparator;
    }
    return text;
}

}  // namespace

QString Format(const QString& aFormat, std::initializer_list<FormatArg> anArgs,
               const FormatSettings& aSettings) {
    const std::vector<FormatArg> args(anArgs);
    size_t next = 0;
    QString result;
    const qsizetype length = aFormat.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = aFormat[i];
        if (c != u'%') {
            result.append(c);
            continue;
        }
        if (++i >= length) {
            RaiseInvalid(aFormat);
        }
        if (aFormat[i] == u'%') {
            result.append(u'%');
            continue;
        }
        bool left = false;
        if (aFormat[i] == u'-') {
            left = true;
            ++i;
        }
        int width = 0;
        while (i < length && aFormat[i].isDigit()) {
            width = width * 10 + aFormat[i].digitValue();
            ++i;
        }
        int precision = -1;
        if (i < length && aFormat[i] == u'.') {
            precision = 0;
            ++i;
            while (i < length && aFormat[i].isDigit()) {
                precision = precision * 10 + aFormat[i].digitValue();
                ++i;
            }
        }
        if (i >= length || next >= args.size()) {
            RaiseInvalid(aFormat);
        }
        const FormatArg& arg = args[next++];
        const QChar type = aFormat[i].toLower();
        QString text;
        if ((type == u'd' || type == u'u' || type == u'x') &&
            arg.kind() == FormatArg::Kind::Integer) {
            const int64_t value = arg.integer();
            if (type == u'x') {
                // Negative 32-bit values print as their two's complement, as the runtime does.
                const uint64_t bits = value < 0 && value >= INT32_MIN
                                          ? static_cast<uint32_t>(value)
                                          : static_cast<uint64_t>(value);
                text = QString::number(bits, 16).toUpper();
            } else {
                text = QString::number(value < 0 ? -value : value);
            }
            if (precision > text.size()) {
                text = QString(precision - text.size(), u'0') + text;
            }
            if (type != u'x' && value < 0) {
                text.prepend(u'-');
            }
        } else if (type == u'f' && arg.kind() == FormatArg::Kind::Float) {
            text = FixedText(arg.floating(), precision < 0 ? 2 : precision, aSettings);
        } else if (type == u's' && arg.kind() == FormatArg::Kind::Text) {
            text = precision >= 0 ? arg.text().left(precision) : arg.text();
        } else {
            RaiseInvalid(aFormat);
        }
        if (text.size() < width) {
            const QString pad(width - text.size(), u' ');
            text = left ? text + pad : pad + text;
        }
        result.append(text);
    }
    return result;
}

namespace {

// The decimal digits of a positive, finite value to 15 significant digits, rounded half away from
// zero at aDecimals places, as an integer text of value × 10^aDecimals.
QByteArray ScaledDigits(double aValue, int aDecimals) {
    char text[40];
    std::snprintf(text, sizeof text, "%.14e", aValue);
    // "d.dddddddddddddde±x"
    QByteArray digits;
    digits.append(text[0]);
    digits.append(text + 2, 14);
    const int exponent = std::atoi(text + 17);
    const int kept = exponent + 1 + aDecimals;
    if (kept >= digits.size()) {
        return digits + QByteArray(kept - digits.size(), '0');
    }
    if (kept < 0) {
        return "0";
    }
    QByteArray result = digits.left(kept);
    if (digits[kept] >= '5') {
        int i = kept - 1;
        while (i >= 0 && result[i] == '9') {
            result[i] = '0';
            --i;
        }
        if (i < 0) {
            result.prepend('1');
        } else {
            result[i] = static_cast<char>(result[i] + 1);
        }
    }
    return result.isEmpty() ? QByteArray("0") : result;
}

}  // namespace

QString FormatFloat(const QString& aFormat, double aValue, const FormatSettings& aSettings) {
    static const QRegularExpression kPattern(QStringLiteral("^(,?)0+(\\.(0+))?$"));
    const QRegularExpressionMatch pattern = kPattern.match(aFormat);
    if (!pattern.hasMatch()) {
        throw EConvertError(QStringLiteral("Unsupported number format \"%1\"").arg(aFormat));
    }
    if (std::isnan(aValue)) {
        return QStringLiteral("NAN");
    }
    if (std::isinf(aValue)) {
        return aValue > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    }
    const bool thousands = !pattern.captured(1).isEmpty();
    const int decimals = static_cast<int>(pattern.captured(3).size());
    const QByteArray scaled =
        aValue == 0 ? QByteArray("0") : ScaledDigits(std::fabs(aValue), decimals);

    QByteArray integer = scaled.left(std::max<qsizetype>(0, scaled.size() - decimals));
    QByteArray fraction = scaled.right(std::min<qsizetype>(decimals, scaled.size()));
    fraction.prepend(QByteArray(decimals - fraction.size(), '0'));
    qsizetype firstDigit = 0;
    while (firstDigit < integer.size() - 1 && integer[firstDigit] == '0') {
        ++firstDigit;
    }
    integer = integer.mid(firstDigit);
    if (integer.isEmpty()) {
        integer = "0";
    }

    QString result;
    const bool zero = scaled.count('0') == scaled.size();
    if (aValue < 0 && !zero) {
        result.append(QLatin1Char('-'));
    }
    for (qsizetype i = 0; i < integer.size(); ++i) {
        if (thousands && i > 0 && (integer.size() - i) % 3 == 0) {
            result.append(aSettings.ThousandSeparator);
        }
        result.append(QLatin1Char(integer[i]));
    }
    if (decimals > 0) {
        result.append(aSettings.DecimalSeparator);
        result.append(QString::fromLatin1(fraction));
    }
    return result;
}

}  // namespace qel
