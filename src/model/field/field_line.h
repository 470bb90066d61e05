#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/geometry.h"
#include "model/field/field_varuza.h"

// A straight line of the field, with the line equation the crossing test uses: Y = A * X + B in
// metres, C the slope of the perpendicular; and the direction in which crossing it counts.
//
// The coefficients are computed on demand (CrossesFieldLine does it when they are not yet), so a
// line moved by its owner should have them computed again before it is shared between threads.
//
// Threads: the line belongs to its field's thread, which alone moves it, reads it from a stream
// and computes stale coefficients; other threads read it once it is shared. A line read from a
// stream leaves its coefficients (and a crossing direction the stream left unset) due: the first
// getter that needs them, on whichever thread, computes them once under a lock, and the state's
// release store publishes them to every later reader, which pays one load.
class TqelFieldLineVaruza : public TqelFieldVaruza, public qel::ICrossingLine {
public:
    explicit TqelFieldLineVaruza(TqelField* aOwner = nullptr) : TqelFieldVaruza(aOwner, fotLine) {}
    // A line of no field, for the geometry of the crossing test.
    TqelFieldLineVaruza(const RqelFieldPosition& aStartPoint, const RqelFieldPosition& aEndPoint,
                        int32_t aHeightInMM = 0);

    RqelFieldPosition StartPoint() const { return FStartPoint; }
    // Moving a point makes the coefficients stale: they are computed again on the next need.
    void setStartPoint(const RqelFieldPosition& aValue);
    void setStartPoint(int32_t aXinMM, int32_t aYinMM) { setStartPoint({aXinMM, aYinMM}); }
    RqelFieldPosition EndPoint() const { return FEndPoint; }
    void setEndPoint(const RqelFieldPosition& aValue);
    void setEndPoint(int32_t aXinMM, int32_t aYinMM) { setEndPoint({aXinMM, aYinMM}); }
    RqelFieldPosition GetStartPoint() const { return FStartPoint; }
    RqelFieldPosition GetEndPoint() const { return FEndPoint; }
    int32_t HeightInMM() const { return FHeightInMM; }
    void setHeightInMM(int32_t aValue) { FHeightInMM = aValue; }
    TqelLinePattern LinePattern() const { return FLinePattern; }
    void setLinePattern(TqelLinePattern aValue) { FLinePattern = aValue; }
    int32_t LineWidth() const { return FLineWidth; }
    void setLineWidth(int32_t aValue) { FLineWidth = aValue; }
    // 255 while not set.
    uint8_t DefaultCrossingDirection() const {
        EnsureCoefficients();
        return FDefaultCrossingDirection;
    }
    void setDefaultCrossingDirection(uint8_t aValue);

    // Slope dY/dX; 0 for a line parallel to Y.
    double A() const override {
        EnsureCoefficients();
        return FA;
    }
    // Y intercept in metres.
    double B() const override {
        EnsureCoefficients();
        return FB;
    }
    // -1/A, or 0 when A is 0.
    double C() const override {
        EnsureCoefficients();
        return FC;
    }
    // Bearing from start to end in radians, [0, 2*pi).
    double Angle() const {
        EnsureCoefficients();
        return FAngle;
    }
    // The angle seen from a crossing in aDirection: turned by pi unless it is the line's default.
    double Angle(uint8_t aDirection) const;
    double LengthInM() const {
        EnsureCoefficients();
        return FLengthInM;
    }
    // True while the coefficients fit the points (also while they are due after a read).
    bool CoefficientCalculated() const override {
        return FCoefficients.load(std::memory_order_acquire) != CoefficientState::Stale;
    }

    void CalculateCoefficients() override;
    // The crossing direction perpendicular to the line turned a quarter counter-clockwise, from
    // the angle in whole degrees; computes the coefficients first when they are stale.
    uint8_t CalcDefaultCrossingDirection();

    // The points in metres, Z from the line's height; nothing else of the record is written.
    void StartPos(RqelCalculatedPosition& aPos) const override;
    void EndPos(RqelCalculatedPosition& aPos) const override;

    void readFromStream(qel::BinaryReader& aStream, uint16_t aVersion) override;
    void writeToStream(qel::BinaryWriter& aStream) const override;
    void Rotate90Deg() override;
    void Rotate(double aDegrees) override;
    void Transpose(int32_t aXOffsetInMM, int32_t aYOffsetInMM) override;

private:
    // Stale: the points moved since the last computation, whose values the getters still give.
    // Due: read from a stream, computed on first use. Current: computed for these points.
    enum class CoefficientState : uint8_t { Stale, Due, Current };

    void EnsureCoefficients() const {
        if (FCoefficients.load(std::memory_order_acquire) == CoefficientState::Due) [[unlikely]] {
            ComputeDueCoefficients();
        }
    }
    void ComputeDueCoefficients() const;
    // Computes the coefficients, and the crossing direction when that is due.
    void ComputeCoefficients() const;
    // Before the points move: due values are computed for the points they belong to.
    void MakeStale();
    static uint8_t CrossingDirectionOf(double anAngle);

    RqelFieldPosition FStartPoint;
    RqelFieldPosition FEndPoint;
    TqelLinePattern FLinePattern = lnpSolid;
    int32_t FLineWidth = 2;
    int32_t FHeightInMM = 0;
    // Written by the owner, or once under the lock while due (see the class comment).
    mutable double FA = 0;
    mutable double FB = 0;
    mutable double FC = 0;
    mutable double FAngle = 0;
    mutable double FLengthInM = 0;
    mutable uint8_t FDefaultCrossingDirection = qel::CrossNone;
    // The stream left the crossing direction unset: it follows from the angle when computed.
    mutable bool FDirectionDue = false;
    mutable std::atomic<CoefficientState> FCoefficients{CoefficientState::Stale};
};
