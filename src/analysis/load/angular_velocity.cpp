/*
 * Accumulates a turning load from changes of an athlete's heading, split into left and right
 * turns. Each accepted frame stores the bearing from the previous position in a ring of recent
 * headings. AddTurnLoad compares the mean of the older headings with the mean of the newer ones,
 * scales the difference to a turn rate and weights it by classes of speed and turn rate. Init
 * takes the validity limits from the calculation and clears the state; the three totals are all
 * that is streamed.
 */
#include "analysis/load/angular_velocity.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/framework/calculation.h"
#include "foundation/geometry.h"
#include "platform/binary_stream.h"

QEL_REGISTER_CALCULATION(TqelAngularVelocity, AngularVelocity, AngularVelocity)

namespace {

constexpr double kFullTurn = 2 * std::numbers::pi;
// Below this speed (m/s) the direction is noise: the history restarts.
constexpr double kMinSpeed = 1;
// Scales the change of the mean heading per step to a turn rate.
constexpr double kTurnScale = 80;
constexpr double kSpeedClassWidth = 2;
constexpr double kTurnClassWidth = 1.8;
constexpr int kTopClass = 4;
constexpr double kLoadFactor = 0.4;
constexpr std::array<double, kTopClass + 1> kTurnWeights{0, 4, 7, 10, 13};

int ClassOf(double aValue, double aWidth) {
    // Truncates toward zero and caps at kTopClass: with width 2, 5 m/s gives class 2 and 11 m/s
    // gives class 4.
    return static_cast<int>(std::min(std::trunc(aValue / aWidth), double{kTopClass}));
}

}  // namespace

double TqelAngularVelocity::Weight(int aSpeedClass, int aTurnClass) {
    // Turn class 0 weighs 0, so slight turns add no load at any speed.
    return (aSpeedClass + 1) * kTurnWeights[static_cast<size_t>(aTurnClass)];
}

bool TqelAngularVelocity::Init() {
    const TqelCalculation& calculation = *Calculation();
    FMaxValidSpeed = calculation.SprintMaxValidSpeed();
    FMaxValidAccel = calculation.SprintMaxValidAccel();
    FTotalValue = 0;
    FValueLeft = 0;
    FValueRight = 0;
    FLastPos = RqelCalculatedPosition{};
    FLastAngle = 0;
    FLastTimeInMS = 0;
    FAngleArray.fill(0);
    FAngleArrayindex = 0;
    return true;
}

void TqelAngularVelocity::ProcessTimeFrame(int32_t aTimeInMS, bool,
                                           const RqelCalculatedPosition& aPos, double,
                                           double aSpeed, double, double anAcceleration, double,
                                           double, bool, TqelPlayDirection, bool, bool) {
    // A frame that fails a limit stores no heading, but its position still becomes the start of
    // the next bearing.
    if (FLastPos.OnField && aPos.OnField && aSpeed < FMaxValidSpeed &&
        std::fabs(anAcceleration) < FMaxValidAccel) {
        const double heading = CalcBearing(FLastPos, aPos);
        FAngleArray[static_cast<size_t>(FAngleArrayindex)] = heading;
        FAngleArrayindex = (FAngleArrayindex + 1) % kHeadings;
        if (aSpeed < kMinSpeed) {
            // Slow movement fills the ring with the latest heading, so the next comparison carries
            // no turn from before; the next heading goes to slot 1.
            FAngleArray.fill(heading);
            FAngleArrayindex = 1;
        } else {
            AddTurnLoad(aSpeed);
        }
        FLastTimeInMS = aTimeInMS;
        FLastAngle = heading;
    }
    FLastPos = aPos;
}

void TqelAngularVelocity::AddTurnLoad(double aSpeed) {
    // Oldest first, unwrapped against the oldest so that a turn across 0/2π stays small.
    std::array<double, kHeadings> headings;
    // After the write, FAngleArrayindex points at the oldest heading, so reading from there gives
    // oldest first.
    for (int i = 0; i < kHeadings; ++i) {
        headings[static_cast<size_t>(i)] =
            FAngleArray[static_cast<size_t>((FAngleArrayindex + i) % kHeadings)];
    }
    const bool oldestAbovePi = headings[0] > std::numbers::pi;
    for (double& heading : headings) {
        // An oldest heading of 6.2 rad and a newer one of 0.1 rad become 6.2 and 6.38, a turn of
        // 0.18 instead of nearly a full circle.
        if (oldestAbovePi) {
            if (heading < std::numbers::pi / 2) {
                heading += kFullTurn;
            }
        } else if (heading > 3 * std::numbers::pi / 2) {
            heading -= kFullTurn;
        }
    }
    double oldest = 0;
    double newest = 0;
    // The two means share all but one heading: the older mean leaves out the newest heading, and
    // the newer mean leaves out the oldest.
    for (int i = 0; i < kHeadings - 1; ++i) {
        oldest += headings[static_cast<size_t>(i)];
        newest += headings[static_cast<size_t>(i + 1)];
    }
    oldest /= kHeadings - 1;
    newest /= kHeadings - 1;
    // The turn from the older mean to the newer one: positive turns to the right.
    const double m = AngleDiff(oldest, newest) * kTurnScale;
    const double h = std::sqrt(aSpeed * aSpeed + m * m);
    const int s = ClassOf(aSpeed, kSpeedClassWidth);
    const int r = ClassOf(std::fabs(m), kTurnClassWidth);
    // At 5 m/s with m = 4, both classes are 2, the weight is 3 × 7 = 21, h = √41 ≈ 6.40, and the
    // load is 21 × 6.40 × 0.4 ≈ 53.8.
    const double o = Weight(s, r) * h * kLoadFactor;
    if (o != 0) {
        if (m >= 0) {
            FValueRight += o;
        } else {
            FValueLeft += o;
        }
        FTotalValue += o;
    }
}

void TqelAngularVelocity::ReadFromStream(qel::BinaryReader& aStream, uint8_t) {
    FTotalValue = aStream.readDouble();
    FValueLeft = aStream.readDouble();
    FValueRight = aStream.readDouble();
}

// The order must match ReadFromStream: total, left, right.
void TqelAngularVelocity::writeToStream(qel::BinaryWriter& aStream) const {
    aStream.writeDouble(FTotalValue);
    aStream.writeDouble(FValueLeft);
    aStream.writeDouble(FValueRight);
}
