/*
 * Builds the crossing-direction lists the operator picks from, and scales control sizes for screen
 * density. DirectionItems walks the values -1 to 7 and keeps each one FitsLine accepts for the
 * line, or every value when unfiltered, translating its text when the list is built.
 * LineDirectionItems chooses between the filtered and the unfiltered list.
 */
#include "foundation/gui_utils.h"

#include <array>

#include "foundation/translation.h"
#include "platform/numbers.h"

namespace qel {

namespace {

// Indexed by value + 1, so entry 0 belongs to -1.
constexpr std::array<const char*, 9> kDirectionTexts = {
    TranslateLater("Select direction"),         TranslateLater("positive X-axis"),
    TranslateLater("negative X-axis"),          TranslateLater("positive Y-axis"),
    TranslateLater("negative Y-axis"),          TranslateLater("Bottom Right to Top Left"),
    TranslateLater("Bottom Left to Top Right"), TranslateLater("Top Left to Bottom Right"),
    TranslateLater("Top Right to Bottom Left")};

// 0 and 1 need a vertical line, 2 and 3 a horizontal one; for (0,0)-(10,5) only -1, 4 and 6 pass.
bool FitsLine(int32_t aValue, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    const bool bothGrow = (X1 < X2 && Y1 < Y2) || (X1 > X2 && Y1 > Y2);
    const bool oneFalls = (X1 < X2 && Y1 > Y2) || (X1 > X2 && Y1 < Y2);
    switch (aValue) {
        case -1:
            return true;
        case 0:
        case 1:
            return X1 == X2;
        case 2:
        case 3:
            return Y1 == Y2;
        case 4:
        case 6:
            return bothGrow;
        default:
            return oneFalls;
    }
}

}  // namespace

std::vector<DirectionItem> DirectionItems(bool aFilterByLine, int32_t X1, int32_t Y1, int32_t X2,
                                          int32_t Y2) {
    std::vector<DirectionItem> items;
    for (int32_t value = -1; value <= 7; ++value) {
        if (!aFilterByLine || FitsLine(value, X1, Y1, X2, Y2))
            items.push_back({value, Translate(kDirectionTexts[size_t(value + 1)])});
    }
    return items;
}

std::vector<DirectionItem> LineDirectionItems(const std::optional<LineEnds>& aLine) {
    if (!aLine)
        return DirectionItems(false, 0, 0, 0, 0);
    return DirectionItems(true, aLine->X1, aLine->Y1, aLine->X2, aLine->Y2);
}

// 16 designed at 96 ppi gives 16 * 144 / 96 = 24 at 144 ppi.
int32_t ScaleToControlPPI(int32_t aValue, int32_t aPixelsPerInch) {
    return RoundToInt32(double(aValue) * double(aPixelsPerInch) / 96.0);
}

}  // namespace qel
