/*
 * Builds SCG text lines into a caller's buffer: a position line led by "P" and an obstacle line
 * led by "O", each with its fields in a fixed order. A local writer puts the type letter at offset
 * 0, then writes a "|" and the value's text for every field. It keeps the running length, which
 * each write function answers.
 */
#include "outbound/feeds/scg_lines.h"

#include <charconv>

#include "platform/format_text.h"

namespace qel {

namespace {

// Appends fields to a line buffer; every field after the first is led by "|".
class ScgLineWriter {
public:
    // The type letter takes offset 0 and the length starts at 1, so the first field's "|" follows
    // it directly, as in "P|12|...".
    ScgLineWriter(char* anOutput, char aType) : FOutput(anOutput) { FOutput[FLength++] = aType; }
    void Int(int32_t aValue) {
        Separate();
        // to_chars answers the end of the written digits, and its distance from the buffer start
        // becomes the new length.
        FLength =
            std::to_chars(FOutput + FLength, FOutput + kScgLineCapacity, aValue).ptr - FOutput;
    }
    // Fixed with aDecimals decimals after rounding to aPrecision significant digits.
    void Fixed(double aValue, int aPrecision, int aDecimals) {
        Separate();
        // FloatToTextF answers the count of characters it wrote, which is added to the running
        // length.
        FLength += FloatToTextF(FOutput + FLength, aValue, ffFixed, aPrecision, aDecimals);
    }
    void F3(double aValue) { Fixed(aValue, 7, 3); }
    void F8(double aValue) { Fixed(aValue, 15, 8); }
    qsizetype Length() const { return FLength; }

private:
    void Separate() { FOutput[FLength++] = '|'; }

    char* FOutput;
    qsizetype FLength = 0;
};

}  // namespace

qsizetype WriteScgPositionLine(char* anOutput, const ScgPositionValues& aValues) {
    ScgLineWriter line(anOutput, 'P');
    line.Int(aValues.AntennaID);
    line.F3(aValues.XinM);
    line.F3(aValues.YinM);
    line.F8(aValues.Latitude);
    line.F8(aValues.Longitude);
    line.F3(aValues.DistanceM);
    line.F3(aValues.SpeedMS);
    line.Int(aValues.Gallops);
    line.Int(aValues.ElapsedMS);
    line.Int(aValues.CrossingMS);
    line.Int(aValues.Crossings);
    line.F3(aValues.CrossingDistanceM);
    return line.Length();
}

qsizetype WriteScgObstacleLine(char* anOutput, const ScgObstacleValues& aValues) {
    ScgLineWriter line(anOutput, 'O');
    line.Int(aValues.AntennaID);
    line.Int(aValues.Flight);
    line.Int(aValues.CrossingMS);
    line.F3(aValues.DistanceM);
    line.Int(aValues.Gallops);
    line.Int(aValues.DistanceToJump);
    return line.Length();
}

}  // namespace qel
