/*
 * Converts colour values to and from the text kept in settings files, and to the hexadecimal text
 * the web pages read. kColorNames maps named colours both ways: ColorToText and ColorNameToColor
 * scan it in order, and TextToColor tries names before numbers. ColorToHexString resolves
 * desktop-scheme colours through a fixed table before formatting them.
 */
#include "foundation/settings/colors.h"

#include <QVariant>
#include <array>

#include "foundation/text_utils.h"
#include "platform/exception.h"
#include "platform/numbers.h"
#include "platform/text_compare.h"

namespace {

// The desktop scheme colours: 0xFF000000 with the scheme's colour index in the low byte.
constexpr uint32_t SchemeColor(uint32_t anIndex) {
    // SchemeColor(10) is 0xFF00000A.
    return 0xFF000000u | anIndex;
}

// One entry of the name table: a colour value and its name.
struct ColorName {
    uint32_t Color;
    const char* Name;
};

// The standard colour set, in the order of the runtime's table: a value named twice is written
// with its first name.
constexpr ColorName kColorNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {SchemeColor(10), "clActiveBorder"},
    {SchemeColor(2), "clActiveCaption"},
    {SchemeColor(12), "clAppWorkSpace"},
    {SchemeColor(1), "clBackground"},
    {SchemeColor(15), "clBtnFace"},
    {SchemeColor(20), "clBtnHighlight"},
    {SchemeColor(16), "clBtnShadow"},
    {SchemeColor(18), "clBtnText"},
    {SchemeColor(9), "clCaptionText"},
    {clDefault, "clDefault"},
    {SchemeColor(27), "clGradientActiveCaption"},
    {SchemeColor(28), "clGradientInactiveCaption"},
    {SchemeColor(17), "clGrayText"},
    {SchemeColor(13), "clHighlight"},
    {SchemeColor(14), "clHighlightText"},
    {SchemeColor(26), "clHotLight"},
    {SchemeColor(11), "clInactiveBorder"},
    {SchemeColor(3), "clInactiveCaption"},
    {SchemeColor(19), "clInactiveCaptionText"},
    {SchemeColor(24), "clInfoBk"},
    {SchemeColor(23), "clInfoText"},
    {SchemeColor(4), "clMenu"},
    {SchemeColor(30), "clMenuBar"},
    {SchemeColor(29), "clMenuHighlight"},
    {SchemeColor(7), "clMenuText"},
    {clNone, "clNone"},
    {SchemeColor(0), "clScrollBar"},
    {SchemeColor(21), "cl3DDkShadow"},
    {SchemeColor(22), "cl3DLight"},
    {SchemeColor(5), "clWindow"},
    {SchemeColor(6), "clWindowFrame"},
    {SchemeColor(8), "clWindowText"},
};

// The desktop scheme's colours (0xFF000000 | index) as the default scheme has them.
uint32_t ResolveSystemColor(uint32_t aColor) {
    // Indexed by a scheme colour's low byte. The 31 entries cover 0..30, the highest index that
    // kColorNames uses.
    static constexpr std::array<uint32_t, 31> kScheme = {
        0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
        0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0,
        0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
        0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xD77800, 0xF0F0F0};
    const uint32_t index = aColor & 0xFF;
    // A low byte above 30 gives 0.
    return index < kScheme.size() ? kScheme[index] : 0;
}

}  // namespace

namespace qel {

// The first table entry with this value wins. Any other value gets "$" and eight digits: 0x123456
// gives "$00123456".
QString ColorToText(uint32_t aColor) {
    for (const ColorName& entry : kColorNames) {
        if (entry.Color == aColor) {
            return QString::fromLatin1(entry.Name);
        }
    }
    return QLatin1Char('$') + QStringLiteral("%1").arg(aColor, 8, 16, QLatin1Char('0')).toUpper();
}

// Scans the table in order and ignores case. aColor is left untouched when false is returned.
bool ColorNameToColor(const QString& aName, uint32_t& aColor) {
    for (const ColorName& entry : kColorNames) {
        if (SameText(aName, QString::fromLatin1(entry.Name))) {
            aColor = entry.Color;
            return true;
        }
    }
    return false;
}

// A name is tried before any number. The int32 result is cast bit for bit, so "-1" gives
// 0xFFFFFFFF.
uint32_t TextToColor(const QString& aText) {
    uint32_t color = 0;
    if (ColorNameToColor(aText, color)) {
        return color;
    }
    const std::optional<int32_t> value = TryStrToInt(aText);
    if (!value) {
        // The same exception type that ReadTransponderDefault catches to fall back to clRed.
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(aText));
    }
    return static_cast<uint32_t>(*value);
}

// Only values with 0xFF as the top byte go through the scheme table. Every other value is
// formatted unchanged.
QString ColorToHexString(uint32_t aColor) {
    // Any other value is written whole: the web pages read clNone's "1FFFFFFF" as "no colour".
    const uint32_t rgb =
        (aColor & 0xFF000000u) == 0xFF000000u ? ResolveSystemColor(aColor) : aColor;
    // Six is only a minimum width: 0xFF gives "0000FF", while a value with a nonzero top byte,
    // such as 0x12345678, keeps all eight digits.
    return QStringLiteral("%1").arg(rgb, 6, 16, QLatin1Char('0')).toUpper();
}

}  // namespace qel
