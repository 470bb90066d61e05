/*
 * Checks each kind of field object on its own. It covers how quarter turns, free rotations and
 * shifts move positions, angles and arcs, and how a camera's viewer follows its position. It also
 * checks where a rectangle's box test draws its borders, the default crossing direction of a line
 * for each eighth of a turn, and point index checks. The last test covers which setters mark the
 * owning field and dataset modified. Most objects are made without a field; that last test creates
 * them through a TqelField so the marking can be seen.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include "model/dataset/dataset.h"
#include "model/field/field.h"
#include "model/field/field_varuzas.h"

namespace {

// One operation on one kind and what it must leave.
TEST(FieldVaruzaTest, TurnsRotationsAndShifts) {
    // A table of named checks: each lambda builds its own object, so no case affects another, and
    // the name is printed when a case fails.
    const struct {
        const char* name;
        std::function<bool()> holds;
    } cases[] = {
        {"arc 300..360 turned a quarter is 30..90",
         [] {
             TqelFieldCircleVaruza circle;
             circle.setCenterPoint(1000, 0);
             circle.setStartAngle(300);
             circle.setEndAngle(360);
             // The counterclockwise quarter turn about the origin takes (1000, 0) to (0, 1000),
             // and the arc ends 300 + 90 = 390 and 360 + 90 = 450 wrap to 30 and 90.
             circle.Rotate90Deg();
             return circle.StartAngle() == 30 && circle.EndAngle() == 90 &&
                    circle.CenterPoint() == RqelFieldPosition{0, 1000};
         }},
        {"arc rotated past 360 comes back",
         [] {
             TqelFieldCircleVaruza circle;
             circle.setStartAngle(350);
             circle.setEndAngle(370);
             // 350 + 20.4 = 370.4 and 370 + 20.4 = 390.4; brought back below 360 and held as whole
             // degrees, they give 10 and 30.
             circle.Rotate(20.4);
             return circle.StartAngle() == 10 && circle.EndAngle() == 30;
         }},
        {"full circle stays 0..360",
         [] {
             TqelFieldCircleVaruza circle;
             // Neither kind of turn changes a 0..360 arc.
             circle.Rotate90Deg();
             circle.Rotate(33);
             return circle.StartAngle() == 0 && circle.EndAngle() == 360;
         }},
        {"text at 350 rotated 20 is at 10",
         [] {
             TqelFieldTextVaruza text;
             text.setAngle(350);
             text.Rotate(20);
             return text.Angle() == 10;
         }},
        {"text at -10 turned a quarter is at 80",
         [] {
             TqelFieldTextVaruza text;
             text.setAngle(-10);
             text.setPosition(0, 1000);
             // -10 + 90 = 80, and (0, 1000) turns to (-1000, 0).
             text.Rotate90Deg();
             return text.Angle() == 80 && text.Position() == RqelFieldPosition{-1000, 0};
         }},
        {"remainder keeps the dividend's sign",
         [] {
             TqelFieldNetVaruza net;
             net.setPosition(0, 0, -100);
             // -100 - 300 = -400, and its remainder by 360 is -40, not 320.
             net.Rotate(-300);
             return net.Angle() == -40;
         }},
        {"plane shifted (5, 5) moves its three points once",
         [] {
             TqelFieldPlaneVaruza plane;
             plane.addPoint(0, 0);
             plane.addPoint(10, 0);
             plane.addPoint(10, 10);
             // Each stored point shifts by (5, 5) exactly once.
             plane.Transpose(5, 5);
             return plane.PointCount() == 3 && plane.getPoint(0) == RqelFieldPosition{5, 5} &&
                    plane.getPoint(1) == RqelFieldPosition{15, 5} &&
                    plane.getPoint(2) == RqelFieldPosition{15, 15};
         }},
        {"camera turns its position and label, not its viewer",
         [] {
             TqelFieldCameraVaruza camera;
             camera.setViewerPos(500, 500);
             camera.setTextAngle(300);
             // The expected position follows from a start at (1000, 0): the turn gives (0, 1000)
             // and the shift gives (1, 1001). The label goes 300 + 90 = 390, which becomes 30, and
             // the viewer, set apart, does not move.
             camera.Rotate90Deg();
             camera.Transpose(1, 1);
             return camera.Position() == RqelFieldPosition{1, 1001} &&
                    camera.ViewerPos() == RqelFieldPosition{500, 500} && camera.TextAngle() == 30;
         }},
        {"line's coefficients go stale",
         [] {
             TqelFieldLineVaruza line({0, 0}, {1000, 0});
             line.CalculateCoefficients();
             // Turning moves the end to (0, 1000) and clears the flag, so the coefficients must be
             // recalculated before they are used again.
             line.Rotate90Deg();
             return !line.CoefficientCalculated() && line.EndPoint() == RqelFieldPosition{0, 1000};
         }},
        {"rectangle corners are not re-ordered",
         [] {
             TqelFieldRectangleVaruza rectangle;
             rectangle.setLeftTopPoint(-10, 20);
             rectangle.setRightBottomPoint(30, -40);
             // A half turn negates each corner in place, so LeftTop ends up at the lower right and
             // the pair is not swapped back.
             rectangle.Rotate(180);
             return rectangle.LeftTopPoint() == RqelFieldPosition{10, -20} &&
                    rectangle.RightBottomPoint() == RqelFieldPosition{-30, 40};
         }},
        {"pylon only moves",
         [] {
             TqelFieldPylonVaruza pylon;
             // Rotating about the origin takes (1000, 0) to (0, 1000), and the shift adds (-1, 2).
             pylon.Rotate(90);
             pylon.Transpose(-1, 2);
             return pylon.Position() == RqelFieldPosition{-1, 1002};
         }},
        {"goal turns its angle",
         [] {
             TqelFieldSoccerGoalVaruza goal;
             // Two quarter turns add 180 degrees and take (1000, 0) to (-1000, 0).
             goal.Rotate90Deg();
             goal.Rotate90Deg();
             return goal.Angle() == 180 && goal.Position() == RqelFieldPosition{-1000, 0};
         }},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.holds()) << c.name;
    }
}

TEST(FieldVaruzaTest, CameraViewerFollowsItsPositionWhenEqual) {
    TqelFieldCameraVaruza camera;
    // While viewer and position are equal, setting the position carries the viewer along.
    camera.setPosition(2000, 3000);
    EXPECT_EQ(camera.ViewerPos(), (RqelFieldPosition{2000, 3000}));
    // Once the viewer differs, it stays put when the camera moves.
    camera.setViewerPos(2500, 3000);
    camera.setPosition(0, 0);
    EXPECT_EQ(camera.ViewerPos(), (RqelFieldPosition{2500, 3000}));
    camera.setHeight(7500);
    // ViewPos reports metres: 2500 mm, 3000 mm and a height of 7500 mm give 2.5, 3 and 7.5.
    const RqelCalculatedPosition view = camera.ViewPos();
    EXPECT_EQ(view.XinM, 2.5);
    EXPECT_EQ(view.YinM, 3);
    EXPECT_EQ(view.ZinM, 7.5);
}

TEST(FieldVaruzaTest, RectangleIsInBoxWithItsBorders) {
    TqelFieldRectangleVaruza rectangle;
    rectangle.setLeftTopPoint(-100, 200);
    rectangle.setRightBottomPoint(300, -400);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Edges count as inside, and half a millimetre past any edge does not. A NaN x is not rejected
    // by the x bounds, so y alone decides those two cases.
    const struct {
        double x, y;
        bool inside;
    } cases[] = {
        {-100, 0, true},    {300, 0, true},    {0, 200, true},    {0, -400, true},
        {-100.5, 0, false}, {300.5, 0, false}, {0, 200.5, false}, {0, -400.5, false},
        {nan, 0, true},     {nan, 500, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rectangle.IsInBox(c.x, c.y), c.inside) << c.x << ", " << c.y;
    }
}

TEST(FieldVaruzaTest, LineAnglesAndDefaultCrossingDirections) {
    TqelFieldLineVaruza along({0, 0}, {10000, 0});
    // A line along +x is crossed towards +y by default; Angle then gives 0 for that direction and
    // pi for the opposite one.
    EXPECT_EQ(along.CalcDefaultCrossingDirection(), qel::CrossPositiveY);
    along.setDefaultCrossingDirection(qel::CrossPositiveY);
    EXPECT_EQ(along.Angle(qel::CrossNegativeY), std::numbers::pi);
    EXPECT_EQ(along.Angle(qel::CrossPositiveY), 0);
    TqelFieldLineVaruza up({0, 0}, {0, 10000});
    EXPECT_EQ(up.CalcDefaultCrossingDirection(), qel::CrossNegativeX);
    EXPECT_DOUBLE_EQ(up.Angle(), std::numbers::pi / 2);
    EXPECT_EQ(up.A(), 0);
    // Past 2 pi the turned angle comes back by one turn.
    TqelFieldLineVaruza down({0, 0}, {0, -10000});
    // Pointing down, the turned angle for CrossNegativeX passes 2 pi and, once brought back, ends
    // at pi / 2.
    down.setDefaultCrossingDirection(qel::CrossPositiveX);
    down.CalculateCoefficients();
    EXPECT_DOUBLE_EQ(down.Angle(qel::CrossNegativeX), std::numbers::pi / 2);

    // Each case draws a line from the origin at that angle and expects one of eight directions, in
    // 45-degree steps; 359.7 degrees, just short of a full turn, falls back to the 0-degree
    // direction.
    const struct {
        double degrees;
        uint8_t direction;
    } cases[] = {
        {0, qel::CrossPositiveY},     {45, qel::CrossBottomRightToTopLeft},
        {90, qel::CrossNegativeX},    {135, qel::CrossTopRightToBottomLeft},
        {180, qel::CrossNegativeY},   {225, qel::CrossTopLeftToBottomRight},
        {270, qel::CrossPositiveX},   {315, qel::CrossBottomLeftToTopRight},
        {359.7, qel::CrossPositiveY},
    };
    for (const auto& c : cases) {
        const double radians = c.degrees * std::numbers::pi / 180;
        // Endpoints are rounded to whole millimetres on a radius of 1e6; 45 degrees gives (707107,
        // 707107).
        TqelFieldLineVaruza line({0, 0},
                                 {static_cast<int32_t>(std::lround(1e6 * std::cos(radians))),
                                  static_cast<int32_t>(std::lround(1e6 * std::sin(radians)))});
        EXPECT_EQ(line.CalcDefaultCrossingDirection(), c.direction) << c.degrees;
    }
}

TEST(FieldVaruzaTest, PointIndexesAreChecked) {
    TqelFieldMultiLineVaruza multiLine;
    multiLine.addPoint(1, 2);
    // SetPoint overwrites an existing point and does not append one.
    multiLine.SetPoint(0, 3, 4);
    EXPECT_EQ(multiLine.getPoint(0), (RqelFieldPosition{3, 4}));
    EXPECT_THROW(multiLine.getPoint(1), EArgumentOutOfRangeException);
    EXPECT_THROW(multiLine.getPoint(-1), EArgumentOutOfRangeException);
    // Writing at the count throws, just as reading there does.
    EXPECT_THROW(multiLine.SetPoint(1, 0, 0), EArgumentOutOfRangeException);
    multiLine.ClearPoints();
    EXPECT_EQ(multiLine.PointCount(), 0);
}

// Which setters tell the field: the goal, pylon, pole and camera placements mark it modified (and
// so reach the dataset); the basket and net do not.
TEST(FieldVaruzaTest, PlacementsMarkTheField) {
    TqelDataset dataset;
    TqelField field(&dataset);
    auto* goal = field.NewVaruza<TqelFieldSoccerGoalVaruza>();
    auto* basket = field.NewVaruza<TqelFieldBasketVaruza>();
    auto* camera = field.NewVaruza<TqelFieldCameraVaruza>();
    auto* pole = field.NewVaruza<TqelFieldPoleVaruza>();
    EXPECT_FALSE(field.Modified());
    // Placing the basket and applying the tennis-net preset leave the field unmarked.
    basket->setPosition(1, 2, 3);
    field.NewVaruza<TqelFieldNetVaruza>()->DefaultTennisNet();
    EXPECT_FALSE(field.Modified());
    // The goal's placement marks the field, and the mark reaches the dataset.
    goal->setPosition(1, 2, 3);
    EXPECT_TRUE(field.Modified());
    EXPECT_TRUE(dataset.Modified());
    // Each setter runs on a cleared flag, so that call alone must set it.
    for (const auto& mark : std::initializer_list<std::function<void()>>{
             [&] { goal->SetDimensions(1, 2); }, [&] { camera->setText("A"); },
             [&] { camera->setHeight(1); }, [&] { pole->setPosition(5, 5); }}) {
        field.setModified(false);
        mark();
        EXPECT_TRUE(field.Modified());
    }
    // WorldPos turns the goal's x of 1 mm into 0.001 m.
    EXPECT_EQ(goal->WorldPos().XinM, 0.001);
    // Default colours depend on the kind: green for the pole and blue for the camera.
    EXPECT_EQ(pole->Color(), 0x008000);
    EXPECT_EQ(camera->Color(), 0x0000FF);
}

}  // namespace
