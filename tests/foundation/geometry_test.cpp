/*
 * Unit tests for the geometry helpers: angle snapping and wrapping, bearings and direction angles,
 * rotation, distances, areas and centres, angles between vectors, perpendicular points, and
 * whether a move crosses a field line. Small helpers build positions in metres or millimetres and
 * lines in whole millimetres. Most tests run tables of cases and name the case in each failure.
 * The cases fix the edge behaviour: what comes back for NaN and for equal points, EInvalidOp when
 * a result overflows, and EZeroDivide for a zero divisor.
 */
#include "foundation/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "model/field/field_line.h"

namespace {

// Used as input, and in the tables as the marker for "unchanged" or "NaN expected".
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Lets the tables be written in degrees: 90 gives pi/2.
double Rad(double aDegrees) {
    return aDegrees * std::numbers::pi / 180.0;
}

// OnField defaults to true because the sloped-line crossing tests refuse positions off the field.
RqelCalculatedPosition Pos(double aX, double aY, bool aOnField = true) {
    RqelCalculatedPosition result;
    result.XinM = aX;
    result.YinM = aY;
    result.OnField = aOnField;
    return result;
}

// Valid defaults to true; CrossesFieldLineMM takes OnField from it.
RqelPositionRec PosMM(int32_t aX, int32_t aY, bool aValid = true) {
    RqelPositionRec result;
    result.XinMM = aX;
    result.YinMM = aY;
    result.Valid = aValid;
    return result;
}

// A line given in metres, stored in whole millimetres as the field holds it.
TqelFieldLineVaruza Line(double aX1, double aY1, double aX2, double aY2) {
    // static_cast truncates towards zero, so 0.0015 m would become 1 mm; the tests use whole
    // metres, which convert exactly.
    return TqelFieldLineVaruza(
        {static_cast<int32_t>(aX1 * 1000), static_cast<int32_t>(aY1 * 1000)},
        {static_cast<int32_t>(aX2 * 1000), static_cast<int32_t>(aY2 * 1000)});
}

// The cases bound the snap window: 84.6 and 94.4 degrees snap to 90, while 84.4 and 45 do not.
// Results lie in [0, 2pi), so -3 gives 0, -90 gives 3pi/2 and 810 wraps to pi/2.
TEST(GeometryTest, SnapAngleToAxis) {
    const struct {
        double degrees;
        double expected;  // NaN: the angle comes back unchanged
    } cases[] = {
        {84.6, std::numbers::pi / 2},
        {84.4, kNaN},
        {94.4, std::numbers::pi / 2},
        {-3, 0},
        {357, 0},
        {4.4, 0},
        {180.4, std::numbers::pi},
        {266, 3 * std::numbers::pi / 2},
        {720 + 90, std::numbers::pi / 2},
        {45, kNaN},
        {-90, 3 * std::numbers::pi / 2},
    };
    for (const auto& c : cases) {
        const double angle = Rad(c.degrees);
        // NaN in the table means the radian input itself is expected back.
        const double expected = std::isnan(c.expected) ? angle : c.expected;
        EXPECT_DOUBLE_EQ(SnapAngleToAxis(angle), expected) << c.degrees;
    }
    // Angles no whole degree can hold are not an axis and do not raise.
    EXPECT_TRUE(std::isnan(SnapAngleToAxis(kNaN)));
    // Only that no exception is raised is checked here; the result is not.
    EXPECT_NO_THROW(SnapAngleToAxis(1e300));
}

TEST(GeometryTest, AngleDiffAndSum) {
    // The turn from the first angle to the second.
    EXPECT_NEAR(AngleDiff(3, -3), -6 + 2 * std::numbers::pi, 1e-12);
    EXPECT_DOUBLE_EQ(AngleDiff(0, 3), 3);
    EXPECT_DOUBLE_EQ(AngleDiff(3, 0), -3);
    // From 350 to 10 degrees the short turn is +20 degrees, not -340.
    EXPECT_NEAR(AngleDiff(Rad(350), Rad(10)), Rad(20), 1e-12);
    // Sums wrap into [0, 2pi): 6 + 1 = 7 loses 2pi, and 1 - 2 = -1 gains 2pi.
    EXPECT_NEAR(AngleSum(6, 1), 7 - 2 * std::numbers::pi, 1e-12);
    EXPECT_NEAR(AngleSum(1, -2), 2 * std::numbers::pi - 1, 1e-12);
}

TEST(GeometryTest, BearingsAndDirectionAngles) {
    // Bearings run counter-clockwise from +X in [0, 2pi), so heading straight towards -Y gives
    // 3pi/2.
    EXPECT_DOUBLE_EQ(CalcBearing(Pos(1, 1), Pos(1, -4)), 3 * std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(CalcBearing(Pos(0, 0), Pos(-2, 0)), std::numbers::pi);
    EXPECT_NEAR(CalcBearing(Pos(0, 0), Pos(1, 1)), std::numbers::pi / 4, 1e-12);
    // In metres, equal points and a NaN coordinate both give 0.
    EXPECT_EQ(CalcBearing(Pos(2, 3), Pos(2, 3)), 0);
    EXPECT_EQ(CalcBearing(Pos(kNaN, 0), Pos(1, 1)), 0);
    EXPECT_DOUBLE_EQ(CalcBearingMM(PosMM(0, 0), PosMM(0, 1000)), std::numbers::pi / 2);
    // The millimetre form gives -1 for equal points instead.
    EXPECT_EQ(CalcBearingMM(PosMM(5, 5), PosMM(5, 5)), -1);
    // Two coordinates whose difference does not fit 32 bits.
    EXPECT_DOUBLE_EQ(CalcBearingMM(PosMM(INT32_MIN, 0), PosMM(INT32_MAX, 0)), 0);

    // From +Y towards +X, arguments in (Y, X) order, result in (-pi, pi].
    EXPECT_DOUBLE_EQ(DirectionAngle(pldLeftToRight, 0, 0, 1, 0), 0);
    EXPECT_DOUBLE_EQ(DirectionAngle(pldLeftToRight, 0, 0, 0, 1), std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(DirectionAngle(pldLeftToRight, 0, 0, 0, -1), -std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(DirectionAngle(pldLeftToRight, 0, 0, -1, 0), std::numbers::pi);
    // Right to left adds pi to the left-to-right angle and keeps the result in (-pi, pi], so pi/2
    // becomes -pi/2.
    EXPECT_DOUBLE_EQ(DirectionAngle(pldRightToLeft, 0, 0, 1, 0), std::numbers::pi);
    EXPECT_DOUBLE_EQ(DirectionAngle(pldRightToLeft, 0, 0, 0, 1), -std::numbers::pi / 2);
    // Equal points give 0 left to right and pi right to left.
    EXPECT_EQ(DirectionAngle(pldLeftToRight, 2, 2, 2, 2), 0);
    EXPECT_DOUBLE_EQ(DirectionAngle(pldRightToLeft, 2, 2, 2, 2), std::numbers::pi);
}

TEST(GeometryTest, RotatePointRoundsAndRefusesOverflow) {
    int32_t x = 1000;
    int32_t y = 0;
    // Rotation is counter-clockwise: (1000, 0) turned by 90 degrees lands on (0, 1000).
    RotatePoint(x, y, std::numbers::pi / 2);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 1000);
    x = 1000;
    y = 0;
    // By -45 degrees the exact 707.1 rounds to 707 in both coordinates.
    RotatePoint(x, y, Rad(-45));
    EXPECT_EQ(x, 707);
    EXPECT_EQ(y, -707);
    x = INT32_MAX;
    y = INT32_MAX;
    // Turned by 45 degrees, Y would reach about 3.04e9, beyond int32; the call raises and x stays
    // as it was.
    EXPECT_THROW(RotatePoint(x, y, std::numbers::pi / 4), EInvalidOp);
    EXPECT_EQ(x, INT32_MAX);
    double fx = 5;
    double fy = 0;
    // RotatePointF keeps doubles: (5, 0) by 60 degrees gives (2.5, 4.33).
    RotatePointF(fx, fy, Rad(60));
    EXPECT_NEAR(fx, 2.5, 1e-12);
    EXPECT_NEAR(fy, 5 * std::sqrt(3.0) / 2, 1e-12);
}

TEST(GeometryTest, DistancesAndLines) {
    EXPECT_DOUBLE_EQ(Distance2D(Pos(0, 0), Pos(3, 4)), 5);
    // Squaring 1e200 overflows a double; the result for that case is 0.
    EXPECT_EQ(Distance2D(Pos(0, 0), Pos(1e200, 1e200)), 0);
    // The span from INT32_MIN to INT32_MAX, 4294967295 mm, does not fit int32, so the difference
    // must be formed wider.
    EXPECT_DOUBLE_EQ(Distance2DMM(PosMM(INT32_MIN, 0), PosMM(INT32_MAX, 0)), 4294967295.0);
    RqelCalculatedPosition high = Pos(3, 4);
    high.ZinM = 12;
    // The 3-4-12 box has a diagonal of 13.
    EXPECT_DOUBLE_EQ(Distance3D(Pos(0, 0), high), 13);

    EXPECT_DOUBLE_EQ(LineSlope(Pos(1, 1), Pos(3, 5)), 2);
    // A vertical line has dx = 0, and the call raises EZeroDivide instead of returning infinity.
    EXPECT_THROW(LineSlope(Pos(1, 1), Pos(1, 5)), EZeroDivide);
    // Both bounds are included and may come in either order.
    EXPECT_TRUE(IsBetween(5, 1, 1));
    EXPECT_TRUE(IsBetween(1, 5, 5));
    EXPECT_FALSE(IsBetween(5, 1, 5.0001));

    const struct {
        const char* name;
        RqelCalculatedPosition p1, p2, p;
        bool segmentOnly, nearestEnd;
        double expected;  // NaN: the quiet NaN
    } cases[] = {
        {"line", Pos(0, 0), Pos(10, 0), Pos(15, 3), false, false, 3},
        {"off segment", Pos(0, 0), Pos(10, 0), Pos(15, 3), true, false, kNaN},
        {"nearest end", Pos(0, 0), Pos(10, 0), Pos(15, 3), true, true, std::sqrt(34.0)},
        {"on segment", Pos(0, 0), Pos(10, 0), Pos(5, -2), true, false, 2},
        {"sloped", Pos(0, 0), Pos(10, 10), Pos(0, 10), true, false, std::sqrt(50.0)},
        {"vertical", Pos(2, 0), Pos(2, 10), Pos(5, 20), false, false, 3},
        {"vertical on segment", Pos(2, 0), Pos(2, 10), Pos(5, 4), true, false, 3},
        // Off the segment of a vertical line: no slope is taken of it.
        {"vertical off segment", Pos(2, 0), Pos(2, 10), Pos(5, 14), true, false, kNaN},
        {"vertical nearest end", Pos(2, 0), Pos(2, 10), Pos(5, 14), true, true, 5},
        {"equal points", Pos(1, 1), Pos(1, 1), Pos(4, 5), false, false, 3},
    };
    // "nearest end" measures to (10, 0): sqrt(25 + 9) = sqrt(34). "sloped" measures from (0, 10)
    // to y = x: 10 / sqrt(2) = sqrt(50). "equal points" is treated like the vertical line x = 1,
    // giving |4 - 1| = 3 rather than 5 to the point.
    for (const auto& c : cases) {
        const double d = DistancePointToLine(c.p1, c.p2, c.p, c.segmentOnly, c.nearestEnd);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(d)) << c.name;
        } else {
            EXPECT_NEAR(d, c.expected, 1e-12) << c.name;
        }
    }
}

TEST(GeometryTest, AreasAndCentre) {
    // Half the cross product: base 4 times height 3, halved, is 6; a triangle with two equal
    // corners has area 0.
    EXPECT_DOUBLE_EQ(TriangleArea(Pos(0, 0), Pos(4, 0), Pos(1, 3)), 6);
    EXPECT_DOUBLE_EQ(TriangleArea(Pos(0, 0), Pos(0, 0), Pos(1, 3)), 0);
    EXPECT_DOUBLE_EQ(PolygonArea({Pos(0, 0), Pos(4, 0), Pos(1, 3)}), 6);
    EXPECT_DOUBLE_EQ(PolygonArea({Pos(0, 0), Pos(4, 0), Pos(4, 3), Pos(0, 3)}), 12);
    // Fewer than three points, including none, enclose no area.
    EXPECT_EQ(PolygonArea({Pos(0, 0), Pos(4, 0)}), 0);
    EXPECT_EQ(PolygonArea({}), 0);

    RqelCalculatedPosition centre = Pos(9, 9);
    centre.ZinM = 9;
    centre.TransponderID = 9;
    // Only X and Y are averaged, to (2, 1). Z and TransponderID are reset to 0, and OnField comes
    // back true even though both inputs are off the field; an empty list zeroes X and clears
    // OnField.
    CenterOfPositions({Pos(0, 0, false), Pos(4, 2, false)}, centre);
    EXPECT_EQ(centre.XinM, 2);
    EXPECT_EQ(centre.YinM, 1);
    EXPECT_EQ(centre.ZinM, 0);
    EXPECT_EQ(centre.TransponderID, 0);
    EXPECT_TRUE(centre.OnField);
    CenterOfPositions({}, centre);
    EXPECT_EQ(centre.XinM, 0);
    EXPECT_FALSE(centre.OnField);
}

TEST(GeometryTest, AnglesBetweenVectors) {
    EXPECT_DOUBLE_EQ(VectorAngle({1, 0, 0}, {0, 5, 0}), std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(VectorAngle({1, 0, 0}, {-3, 0, 0}), std::numbers::pi);
    // Parallel vectors whose normalised product rounds past 1 still give a number.
    for (int64_t n = 1; n < 200; ++n) {
        const double angle = VectorAngle({n, 3 * n, 7 * n}, {2 * n, 6 * n, 14 * n});
        EXPECT_FALSE(std::isnan(angle)) << n;
        // acos near 1 magnifies rounding, hence the loose 1e-7.
        EXPECT_NEAR(angle, 0, 1e-7) << n;
    }
    // A zero-length vector has no direction and raises EZeroDivide.
    EXPECT_THROW(VectorAngle({0, 0, 0}, {1, 0, 0}), EZeroDivide);
    EXPECT_THROW(VectorAngle({INT64_MAX, 0, 0}, {1, 0, 0}), EInvalidOp);

    // The angle at the first point between the rays to the other two, in degrees: +X against +Y
    // gives 90. Opposite rays give 180, rays on one line towards the same side give 0, and a
    // zero-length ray raises.
    EXPECT_NEAR(VertexAngleDeg(Pos(1, 1), Pos(2, 1), Pos(1, 5)), 90, 1e-12);
    EXPECT_NEAR(VertexAngleDeg(Pos(0, 0), Pos(3, 3), Pos(-1, -1)), 180, 1e-12);
    EXPECT_NEAR(VertexAngleDeg(Pos(0, 0), Pos(0.1, 0.3), Pos(0.2, 0.6)), 0, 1e-6);
    EXPECT_THROW(VertexAngleDeg(Pos(1, 1), Pos(1, 1), Pos(2, 2)), EZeroDivide);
}

TEST(GeometryTest, PerpendicularPoint) {
    const struct {
        RqelPositionRec p, q;
        int32_t distance;
        bool right;
        int32_t x, y;
    } cases[] = {
        {PosMM(0, 0), PosMM(0, 1000), 500, true, 500, 1000},
        {PosMM(0, 0), PosMM(0, 1000), 500, false, -500, 1000},
        {PosMM(0, 1000), PosMM(0, 0), 500, true, -500, 0},
        {PosMM(0, 0), PosMM(1000, 0), 500, true, 1000, -500},
        {PosMM(1000, 0), PosMM(0, 0), 500, true, 0, 500},
        {PosMM(0, 0), PosMM(1000, 1000), 1000, true, 1707, 293},
        {PosMM(0, 1000), PosMM(1000, 0), 1000, true, 293, -707},
        {PosMM(0, 1000), PosMM(1000, 0), 1000, false, 1707, 707},
    };
    for (const auto& c : cases) {
        RqelPositionRec out = PosMM(7, 7);
        out.ZinMM = 7;
        // Out lies at the given distance from q, square to p->q, on its right or left; only X and
        // Y are written, so Z keeps 7. From (0, 0) to (1000, 1000), right by 1000: q + 707 * (1,
        // -1) = (1707, 293).
        PerpendicularPoint(c.p, c.q, c.distance, c.right, out);
        EXPECT_EQ(out.XinMM, c.x) << c.p.XinMM << "," << c.p.YinMM << " right " << c.right;
        EXPECT_EQ(out.YinMM, c.y) << c.p.XinMM << "," << c.p.YinMM << " right " << c.right;
        EXPECT_EQ(out.ZinMM, 7);
    }
    // 60 m on a sloped line: the square of the distance is formed in floating point.
    RqelPositionRec out;
    const RqelPositionRec q = PosMM(20000, 5000);
    PerpendicularPoint(PosMM(0, 0), q, 60000, true, out);
    // Output is whole millimetres, so the distance is checked to within 1 mm.
    EXPECT_NEAR(Distance2DMM(q, out), 60000, 1);
    PerpendicularPoint(PosMM(3000, 1000), q, INT32_MAX, false, out);
    EXPECT_NEAR(Distance2DMM(q, out), INT32_MAX, 1);
    // p->q runs towards +Y, so right is +X; INT32_MAX plus INT32_MAX overflows, and the call
    // raises EInvalidOp.
    EXPECT_THROW(PerpendicularPoint(PosMM(INT32_MAX, 0), PosMM(INT32_MAX, 5), INT32_MAX, true, out),
                 EInvalidOp);
}

TEST(GeometryTest, CrossingAnAxisLine) {
    // A vertical line x = 5 from y = 0 to y = 10. Ending on the line counts, with fraction 1;
    // starting on it does not.
    TqelFieldLineVaruza line = Line(5, 0, 5, 10);
    const struct {
        const char* name;
        uint8_t kind;
        RqelCalculatedPosition from, to;
        bool crosses;
        double fraction, x, y;
    } cases[] = {
        {"ends on the line", qel::CrossPositiveX, Pos(4, 5), Pos(5, 6), true, 1, 5, 6},
        {"starts on the line", qel::CrossPositiveX, Pos(5, 5), Pos(6, 5), false, 0, 0, 0},
        {"beyond the line's end", qel::CrossPositiveX, Pos(4, 11), Pos(6, 11), false, 0, 0, 0},
        {"wrong direction", qel::CrossPositiveX, Pos(6, 5), Pos(4, 5), false, 0, 0, 0},
        {"towards -X", qel::CrossNegativeX, Pos(6, 5), Pos(4, 5), true, 0.5, 5, 5},
        // OnField does not matter to the axis kinds.
        {"off field", qel::CrossNegativeX, Pos(6, 5, false), Pos(4, 5, false), true, 0.5, 5, 5},
        {"move parallel to the line", qel::CrossPositiveX, Pos(5, 1), Pos(5, 9), false, 0, 0, 0},
        {"not a number", qel::CrossPositiveX, Pos(kNaN, 5), Pos(6, 5), false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Seeded with -1 and (9, 9) so the test sees that a miss still writes fraction 0 and
        // OnField false.
        double fraction = -1;
        RqelCalculatedPosition crossing = Pos(9, 9);
        EXPECT_EQ(CrossesFieldLine(&line, c.kind, c.from, c.to, fraction, crossing), c.crosses)
            << c.name;
        EXPECT_DOUBLE_EQ(fraction, c.fraction) << c.name;
        EXPECT_EQ(crossing.OnField, c.crosses) << c.name;
        if (c.crosses) {
            EXPECT_DOUBLE_EQ(crossing.XinM, c.x) << c.name;
            EXPECT_DOUBLE_EQ(crossing.YinM, c.y) << c.name;
        }
    }

    // Kinds 2 and 3 take the line's largest Y, across its X extent.
    TqelFieldLineVaruza across = Line(0, 3, 10, 3);
    double fraction = 0;
    RqelCalculatedPosition crossing;
    // The line y = 3 is met halfway from (2, 1) to (4, 5), at (3, 3).
    EXPECT_TRUE(
        CrossesFieldLine(&across, qel::CrossPositiveY, Pos(2, 1), Pos(4, 5), fraction, crossing));
    EXPECT_DOUBLE_EQ(fraction, 0.5);
    EXPECT_DOUBLE_EQ(crossing.XinM, 3);
    EXPECT_DOUBLE_EQ(crossing.YinM, 3);
    EXPECT_FALSE(
        CrossesFieldLine(&across, qel::CrossPositiveY, Pos(4, 5), Pos(2, 1), fraction, crossing));
    EXPECT_TRUE(
        CrossesFieldLine(&across, qel::CrossNegativeY, Pos(4, 5), Pos(2, 1), fraction, crossing));
    EXPECT_DOUBLE_EQ(fraction, 0.5);
    EXPECT_FALSE(
        CrossesFieldLine(nullptr, qel::CrossNegativeY, Pos(4, 5), Pos(2, 1), fraction, crossing));
    EXPECT_EQ(fraction, 0);
}

TEST(GeometryTest, CrossingASlopedLine) {
    TqelFieldLineVaruza line = Line(0, 0, 10, 10);
    // The first crossing test on this line computes its coefficients and keeps them, which the
    // check after the loop shows.
    ASSERT_FALSE(line.CoefficientCalculated());
    const struct {
        const char* name;
        uint8_t kind;
        RqelCalculatedPosition from, to;
        bool crosses;
        double fraction;
    } cases[] = {
        // Either way across counts, whatever sloped kind is asked for.
        {"kind 4 one way", qel::CrossBottomRightToTopLeft, Pos(6, 4), Pos(4, 6), true, 0.5},
        {"kind 4 other way", qel::CrossBottomRightToTopLeft, Pos(4, 6), Pos(6, 4), true, 0.5},
        {"kind 6 one way", qel::CrossTopLeftToBottomRight, Pos(6, 4), Pos(4, 6), true, 0.5},
        {"kind 6 other way", qel::CrossTopLeftToBottomRight, Pos(4, 6), Pos(6, 4), true, 0.5},
        {"no direction", qel::CrossNone, Pos(4, 6), Pos(6, 4), true, 0.5},
        {"quarter way", qel::CrossBottomRightToTopLeft, Pos(5.5, 4.5), Pos(3.5, 6.5), true, 0.25},
        {"move along Y", qel::CrossBottomRightToTopLeft, Pos(2, 0), Pos(2, 4), true, 0.5},
        {"from off field", qel::CrossBottomRightToTopLeft, Pos(6, 4, false), Pos(4, 6), false, 0},
        {"to off field", qel::CrossBottomRightToTopLeft, Pos(6, 4), Pos(4, 6, false), false, 0},
        {"ends 1 m before", qel::CrossBottomRightToTopLeft, Pos(8, 4), Pos(6, 4), false, 0},
        {"beyond the segment", qel::CrossBottomRightToTopLeft, Pos(13, 11), Pos(11, 13), false, 0},
        {"parallel move", qel::CrossBottomRightToTopLeft, Pos(0, 1), Pos(5, 6), false, 0},
        {"standing still", qel::CrossBottomRightToTopLeft, Pos(5, 5), Pos(5, 5), false, 0},
    };
    // "quarter way": x - y goes from 1 to -3 and passes 0 at 1/4. "move along Y" meets y = x at
    // (2, 2), halfway. Unlike the axis kinds, sloped lines refuse a position off the field at
    // either end.
    for (const auto& c : cases) {
        double fraction = -1;
        RqelCalculatedPosition crossing = Pos(9, 9);
        EXPECT_EQ(CrossesFieldLine(&line, c.kind, c.from, c.to, fraction, crossing), c.crosses)
            << c.name;
        EXPECT_NEAR(fraction, c.fraction, 1e-12) << c.name;
        EXPECT_EQ(crossing.OnField, c.crosses) << c.name;
        // "move along Y" is also halfway but crosses at (2, 2), so cases that keep X unchanged are
        // not checked for (5, 5).
        if (c.crosses && c.fraction == 0.5 && c.from.XinM != c.to.XinM) {
            EXPECT_NEAR(crossing.XinM, 5, 1e-12) << c.name;
            EXPECT_NEAR(crossing.YinM, 5, 1e-12) << c.name;
        }
    }
    EXPECT_TRUE(line.CoefficientCalculated());

    // The same through the millimetre form, OnField taken from Valid.
    double fraction = 0;
    RqelCalculatedPosition crossing;
    // 6000 and 4000 mm are the points (6, 4) and (4, 6) in metres, so the fraction matches; Valid
    // false on the end gives false.
    EXPECT_TRUE(CrossesFieldLineMM(&line, qel::CrossBottomLeftToTopRight, PosMM(6000, 4000),
                                   PosMM(4000, 6000), fraction, crossing));
    EXPECT_DOUBLE_EQ(fraction, 0.5);
    EXPECT_FALSE(CrossesFieldLineMM(&line, qel::CrossBottomLeftToTopRight, PosMM(6000, 4000),
                                    PosMM(4000, 6000, false), fraction, crossing));
}

TEST(GeometryTest, SlopedKindsOnAnAxisLineUseTheXTests) {
    // A line parallel to Y: kinds 4 and 7 count a move towards -X, 5 and 6 towards +X.
    TqelFieldLineVaruza line = Line(5, 0, 5, 10);
    const struct {
        uint8_t kind;
        bool towardsPlusX, towardsMinusX;
    } cases[] = {
        {qel::CrossBottomRightToTopLeft, false, true},
        {qel::CrossBottomLeftToTopRight, true, false},
        {qel::CrossTopLeftToBottomRight, true, false},
        {qel::CrossTopRightToBottomLeft, false, true},
        {qel::CrossNone, false, false},
    };
    // Each kind is tried across x = 5 both ways. Off the field the move is refused for every kind
    // here, including CrossNone.
    for (const auto& c : cases) {
        double fraction = 0;
        RqelCalculatedPosition crossing;
        EXPECT_EQ(CrossesFieldLine(&line, c.kind, Pos(4, 5), Pos(6, 5), fraction, crossing),
                  c.towardsPlusX)
            << int(c.kind);
        EXPECT_EQ(CrossesFieldLine(&line, c.kind, Pos(6, 5), Pos(4, 5), fraction, crossing),
                  c.towardsMinusX)
            << int(c.kind);
        // Still only between positions on the field.
        EXPECT_FALSE(
            CrossesFieldLine(&line, c.kind, Pos(6, 5, false), Pos(4, 5), fraction, crossing));
    }
}

TEST(GeometryTest, CrossingDirectionTexts) {
    // Kinds 0 and 7 have their own texts; 8 and 255 both fall back to the prompt text.
    EXPECT_EQ(qel::CrossingDirectionText(0), QStringLiteral("positive X-axis"));
    EXPECT_EQ(qel::CrossingDirectionText(7), QStringLiteral("Top Right to Bottom Left"));
    EXPECT_EQ(qel::CrossingDirectionText(255), QStringLiteral("Select direction"));
    EXPECT_EQ(qel::CrossingDirectionText(8), QStringLiteral("Select direction"));
}

}  // namespace
