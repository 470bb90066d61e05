/*
 * Implements the line's coefficient states. Setters and moves first compute any due values and
 * then mark the coefficients stale; reading a stream marks them due. Getters compute due values
 * once, under a lock shared by all lines. ComputeCoefficients derives the line equation, the
 * bearing and the length, and the crossing direction when the stream left it unset. Streams above
 * version 22 read everything after the name in one run; older ones read value by value.
 */
#include "model/field/field_line.h"

#include <cmath>
#include <mutex>
#include <numbers>

#include "foundation/geometry.h"
#include "foundation/position_records.h"
#include "platform/binary_stream.h"
#include "platform/numbers.h"

// The state starts Stale and getters never compute a stale line, so A, B, C, angle and length read
// as zero until CalculateCoefficients runs.
TqelFieldLineVaruza::TqelFieldLineVaruza(const RqelFieldPosition& aStartPoint,
                                         const RqelFieldPosition& aEndPoint, int32_t aHeightInMM)
    : TqelFieldVaruza(nullptr, fotLine),
      FStartPoint(aStartPoint),
      FEndPoint(aEndPoint),
      FHeightInMM(aHeightInMM) {}

void TqelFieldLineVaruza::setStartPoint(const RqelFieldPosition& aValue) {
    MakeStale();
    FStartPoint = aValue;
}

void TqelFieldLineVaruza::setEndPoint(const RqelFieldPosition& aValue) {
    MakeStale();
    FEndPoint = aValue;
}

void TqelFieldLineVaruza::setDefaultCrossingDirection(uint8_t aValue) {
    // A due direction is derived first, so that computing it later cannot overwrite this one.
    EnsureCoefficients();
    FDefaultCrossingDirection = aValue;
}

// With FAngle 4.0 and another direction, 4.0 + pi is about 7.14, which exceeds 2*pi (about 6.28),
// so 0.86 is returned.
double TqelFieldLineVaruza::Angle(uint8_t aDirection) const {
    EnsureCoefficients();
    if (aDirection == FDefaultCrossingDirection) {
        return FAngle;
    }
    double result = FAngle + std::numbers::pi;
    if (result > 2 * std::numbers::pi) {
        result -= 2 * std::numbers::pi;
    }
    return result;
}

void TqelFieldLineVaruza::MakeStale() {
    EnsureCoefficients();
    FCoefficients.store(CoefficientState::Stale, std::memory_order_relaxed);
}

// The state is checked again under the lock. A thread that waited while another computed finds
// Current and computes nothing twice.
void TqelFieldLineVaruza::ComputeDueCoefficients() const {
    // Taken once per line read, by the first thread that needs its values.
    static std::mutex dueLock;
    const std::lock_guard lock(dueLock);
    if (FCoefficients.load(std::memory_order_relaxed) == CoefficientState::Due) {
        ComputeCoefficients();
        FCoefficients.store(CoefficientState::Current, std::memory_order_release);
    }
}

// A due line may be computed at that moment by a reader on another thread, so it takes the locked
// path; otherwise the owner's thread computes directly.
void TqelFieldLineVaruza::CalculateCoefficients() {
    if (FCoefficients.load(std::memory_order_acquire) == CoefficientState::Due) {
        ComputeDueCoefficients();
        return;
    }
    ComputeCoefficients();
    FCoefficients.store(CoefficientState::Current, std::memory_order_release);
}

void TqelFieldLineVaruza::ComputeCoefficients() const {
    RqelCalculatedPosition start;
    RqelCalculatedPosition end;
    StartPos(start);
    EndPos(end);
    FAngle = CalcBearing(start, end);
    // Differences in double: two int32 values may differ by more than int32 holds.
    const double dx = static_cast<double>(FEndPoint.XinMM) - FStartPoint.XinMM;
    const double dy = static_cast<double>(FEndPoint.YinMM) - FStartPoint.YinMM;
    // Example: start (0, 0) and end (2000, 1000) give dx 2000 and dy 1000, so A is 0.5, B is 0 m,
    // C is -2 and the length is sqrt(4 + 1), about 2.236 m. A line parallel to Y (dx 0) gets A 0
    // and C 0, as a horizontal one does.
    FA = dx == 0 ? 0.0 : dy / dx;
    FB = (FStartPoint.YinMM - FStartPoint.XinMM * FA) / 1000.0;
    FC = FA != 0 ? -1.0 / FA : 0.0;
    FLengthInM = std::sqrt((dx / 1000.0) * (dx / 1000.0) + (dy / 1000.0) * (dy / 1000.0));
    if (FDirectionDue) {
        FDefaultCrossingDirection = CrossingDirectionOf(FAngle);
        FDirectionDue = false;
    }
}

uint8_t TqelFieldLineVaruza::CalcDefaultCrossingDirection() {
    if (!CoefficientCalculated()) {
        CalculateCoefficients();
    }
    return CrossingDirectionOf(Angle());
}

uint8_t TqelFieldLineVaruza::CrossingDirectionOf(double anAngle) {
    // Rounding to whole degrees makes only exact values hit the axis cases. For example, 0.8 rad
    // is 45.8°, which rounds to 46 and gives CrossBottomRightToTopLeft; 359.6° rounds to 360 and
    // counts as 0.
    const int64_t degrees = Round(anAngle * 180.0 / std::numbers::pi);
    if (degrees == 0 || degrees == 360) {
        return qel::CrossPositiveY;
    }
    if (degrees < 90) {
        return qel::CrossBottomRightToTopLeft;
    }
    if (degrees == 90) {
        return qel::CrossNegativeX;
    }
    if (degrees < 180) {
        return qel::CrossTopRightToBottomLeft;
    }
    if (degrees == 180) {
        return qel::CrossNegativeY;
    }
    if (degrees < 270) {
        return qel::CrossTopLeftToBottomRight;
    }
    if (degrees == 270) {
        return qel::CrossPositiveX;
    }
    return qel::CrossBottomLeftToTopRight;
}

void TqelFieldLineVaruza::StartPos(RqelCalculatedPosition& aPos) const {
    aPos.XinM = FStartPoint.XinMM / 1000.0;
    aPos.YinM = FStartPoint.YinMM / 1000.0;
    aPos.ZinM = FHeightInMM / 1000.0;
}

void TqelFieldLineVaruza::EndPos(RqelCalculatedPosition& aPos) const {
    aPos.XinM = FEndPoint.XinMM / 1000.0;
    aPos.YinM = FEndPoint.YinMM / 1000.0;
    aPos.ZinM = FHeightInMM / 1000.0;
}

void TqelFieldLineVaruza::readFromStream(qel::BinaryReader& aStream, uint16_t aVersion) {
    if (aVersion > 22) {
        // The block of today's streams: everything after the name in one run.
        ReadName(aStream);
        qel::BinaryRun<kBaseValueBytes + 32> run(aStream);
        TakeBaseValues(run);
        FStartPoint = qel::TakeFieldPosition(run);
        FEndPoint = qel::TakeFieldPosition(run);
        FLinePattern = qel::LinePatternFromStream(run.readI32());
        FLineWidth = run.readI32();
        FDefaultCrossingDirection = static_cast<uint8_t>(run.readI32());
        FHeightInMM = run.readI32();
    } else {
        TqelFieldVaruza::readFromStream(aStream, aVersion);
        FStartPoint = qel::ReadFieldPosition(aStream);
        FEndPoint = qel::ReadFieldPosition(aStream);
        // Streams up to version 6 keep the default solid pattern and width 2.
        if (aVersion > 6) {
            FLinePattern = qel::LinePatternFromStream(aStream.readI32());
            FLineWidth = aStream.readI32();
        }
        // Lines of older streams have their direction derived from the angle.
        FDefaultCrossingDirection =
            aVersion >= 18 ? static_cast<uint8_t>(aStream.readI32()) : qel::CrossNone;
    }
    // Computed on first use: a field read makes many lines that no crossing test asks.
    FDirectionDue = FDefaultCrossingDirection == qel::CrossNone;
    FCoefficients.store(CoefficientState::Due, std::memory_order_release);
}

void TqelFieldLineVaruza::writeToStream(qel::BinaryWriter& aStream) const {
    TqelFieldVaruza::writeToStream(aStream);
    qel::WriteFieldPosition(aStream, FStartPoint);
    qel::WriteFieldPosition(aStream, FEndPoint);
    aStream.writeI32(FLinePattern);
    aStream.writeI32(FLineWidth);
    // Goes through the getter, so a due direction is computed and written rather than the unset
    // value.
    aStream.writeI32(DefaultCrossingDirection());
    aStream.writeI32(FHeightInMM);
}

void TqelFieldLineVaruza::Rotate90Deg() {
    MakeStale();
    FStartPoint.Rotate90Deg();
    FEndPoint.Rotate90Deg();
}

void TqelFieldLineVaruza::Rotate(double aDegrees) {
    // A rotation that raises part-way leaves the state as it was.
    EnsureCoefficients();
    FStartPoint.Rotate(aDegrees);
    FEndPoint.Rotate(aDegrees);
    MakeStale();
}

// A shift keeps A, C, the angle and the length; only B changes. All of them are marked stale
// anyway.
void TqelFieldLineVaruza::Transpose(int32_t aXOffsetInMM, int32_t aYOffsetInMM) {
    MakeStale();
    FStartPoint.Transpose(aXOffsetInMM, aYOffsetInMM);
    FEndPoint.Transpose(aXOffsetInMM, aYOffsetInMM);
}
