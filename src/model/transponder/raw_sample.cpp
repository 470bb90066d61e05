/*
 * Packs measured values into a raw sample's five words and edits parts of them in place. SetValues
 * fills every word, while SetXY and SetZ rewrite only the coordinate or height bits. AddTimeInMS
 * and SetMark change only the time or the status nibble of val1 and keep the other bits.
 */
#include "model/transponder/raw_sample.h"

namespace {

constexpr uint32_t kCoordinateMask = 0xFFFFF;
constexpr uint32_t kCoordinateShift = 12;
constexpr uint32_t kLowBits = (1u << kCoordinateShift) - 1;
// val1 holds tenths of a ms above the status nibble: 10 tenths x 16.
constexpr uint32_t kTimeFactor = 160;

uint32_t CoordinateBits(int32_t aValue) {
    // Keeps the low 20 bits and moves them to bits 12..31: -1 mm gives 0xFFFFF000, which reads
    // back as -1 through the arithmetic shift.
    return (static_cast<uint32_t>(aValue) & kCoordinateMask) << kCoordinateShift;
}

}  // namespace

void RqelRawSample::SetValues(int32_t aTimeStampInMS, int32_t aXinMM, int32_t aYinMM,
                              int32_t aZinMM, int32_t aAntennaID, int32_t aQuality,
                              int32_t /*aSignal*/, int32_t aDistanceMM, int32_t aSpeedMMSec,
                              int32_t anAccelMMss) {
    // Height in cm, split over two words: 30000 mm gives 3000 = 0x0BB8, so 0x0B goes into val2 and
    // 0xB8 into val3.
    const uint32_t height = static_cast<uint32_t>(aZinMM / 10);
    // 160 = 16 × 10 leaves the status nibble 0: 1500 ms gives 240000, whose bits 4..31 hold 15000
    // tenths.
    setVal1(static_cast<uint32_t>(aTimeStampInMS) * kTimeFactor);
    setVal2(CoordinateBits(aXinMM) | ((static_cast<uint32_t>(aAntennaID) & 3) << 8) |
            ((height >> 8) & 0xFF));
    setVal3(CoordinateBits(aYinMM) | (((static_cast<uint32_t>(aQuality) & 0x7800) >> 11) << 8) |
            (height & 0xFF));
    setVal4(((static_cast<uint32_t>(anAccelMMss) & 0xFFFF) << 16) |
            (static_cast<uint32_t>(aSpeedMMSec) & 0xFFFF));
    setVal5(static_cast<uint32_t>(aDistanceMM) & 0x0FFFFFFF);
}

void RqelRawSample::SetXY(int32_t aXinMM, int32_t aYinMM) {
    setVal2((val2() & kLowBits) | CoordinateBits(aXinMM));
    setVal3((val3() & kLowBits) | CoordinateBits(aYinMM));
}

void RqelRawSample::SetZ(int32_t aZinMM) {
    const uint32_t height = static_cast<uint32_t>(aZinMM / 10);
    setVal2((val2() & ~0xFFu) | ((height >> 8) & 0xFF));
    setVal3((val3() & ~0xFFu) | (height & 0xFF));
}

void RqelRawSample::AddTimeInMS(int32_t aTimeInMS) {
    uint32_t status = StatusNibble();
    const int32_t time = qel::WrapAdd(TimeStampInMS(), aTimeInMS);
    if (time < 0 && status == ldsOK) {
        status = ldsBeforeBeginDts;
    } else if (time >= 0 && status == ldsBeforeBeginDts) {
        status = ldsOK;
    }
    // A negative time stays in two's complement: -5 ms gives -800 plus the status, and the
    // arithmetic shift reads it back as -50 tenths, which is -5 ms.
    setVal1(status + static_cast<uint32_t>(time) * kTimeFactor);
}

void RqelRawSample::SetMark(int aValue) {
    const int8_t mark = static_cast<int8_t>(aValue);
    uint32_t status = StatusNibble();
    if (status == ldsBeforeBeginDts) {
        return;
    }
    if (mark == 0) {
        if (status >= 4) {
            status = 0;
        }
    } else if (mark >= 4 && (status == 0 || status >= 4)) {
        status |= static_cast<uint32_t>(mark) & 0xF;
    } else {
        return;
    }
    setVal1((val1() & ~0xFu) | status);
}
