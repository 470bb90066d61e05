#pragma once

#include <cstdint>

namespace qel {

// A number the dialog shows in a spin box: a value typed outside its range is held at the
// nearest bound.
class BoundedNumber {
public:
    constexpr BoundedNumber(int32_t aMinimum, int32_t aMaximum, int32_t aStep = 1)
        : FMinimum(aMinimum), FMaximum(aMaximum), FStep(aStep), FValue(aMinimum) {}

    int32_t Value() const { return FValue; }
    void setValue(int32_t aValue) {
        FValue = aValue < FMinimum ? FMinimum : (aValue > FMaximum ? FMaximum : aValue);
    }
    int32_t Minimum() const { return FMinimum; }
    int32_t Maximum() const { return FMaximum; }
    int32_t Step() const { return FStep; }

private:
    int32_t FMinimum;
    int32_t FMaximum;
    int32_t FStep;
    int32_t FValue;
};

}  // namespace qel
