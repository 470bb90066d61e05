/*
 * Checks the position sorts, SortIntegers, ConvexHullOfPositions and PolygonArea on arrays built
 * from plain points. SortInput gives each point its input index as TransponderID, so SortedIds
 * shows where each point went and SortedPoints the coordinates in their new order.
 * ConvexHullOfPositions works in place: when it returns true the array is rewritten as the hull
 * with the pivot last, and with fewer than three points it returns false and leaves the array as
 * it was.
 */
#include <QPointF>
#include <limits>

#include <gtest/gtest.h>

#include "foundation/geometry.h"
#include "model/groups/position_sorts.h"

namespace {

TqelCalculatedPositionArray SortInput(const QList<QPointF>& aPoints) {
    TqelCalculatedPositionArray positions;
    for (const QPointF& p : aPoints) {
        RqelCalculatedPosition position;
        position.XinM = p.x();
        position.YinM = p.y();
        // The id is the size before the append, so ids run 0, 1, 2 ... in input order.
        position.TransponderID = static_cast<int32_t>(positions.size());
        positions << position;
    }
    return positions;
}

QList<QPointF> SortedPoints(const TqelCalculatedPositionArray& anArray) {
    QList<QPointF> points;
    for (const RqelCalculatedPosition& p : anArray) {
        points << QPointF(p.XinM, p.YinM);
    }
    return points;
}

QList<int32_t> SortedIds(const TqelCalculatedPositionArray& anArray) {
    QList<int32_t> ids;
    for (const RqelCalculatedPosition& p : anArray) {
        ids << p.TransponderID;
    }
    return ids;
}

// Equal keys keep their order in both directions.
TEST(PositionSorts, ExchangeSortsKeepEqualKeysInOrder) {
    // X 3, 1, 3, 2 and Y the other way round; SpikeLow as X.
    const QList<QPointF> points{{3, 1}, {1, 3}, {3, 1}, {2, 2}};
    // Each row holds the sort, its direction and the ids expected afterwards; ids 0 and 2 share X
    // 3 and Y 1, so their order shows whether equal keys stay in place.
    const struct {
        const char* Name;
        void (*Sort)(TqelCalculatedPositionArray&, bool);
        bool Descending;
        QList<int32_t> Ids;
    } cases[] = {
        {"X ascending", SortPositionsOnX, false, {1, 3, 0, 2}},
        {"X descending", SortPositionsOnX, true, {0, 2, 3, 1}},
        {"Y ascending", SortPositionsOnY, false, {0, 2, 3, 1}},
        {"Y descending", SortPositionsOnY, true, {1, 3, 0, 2}},
        {"key ascending", SortPositionsOnKey, false, {1, 3, 0, 2}},
        {"key descending", SortPositionsOnKey, true, {0, 2, 3, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh array for each case, so no sort starts from another's result.
        TqelCalculatedPositionArray positions = SortInput(points);
        for (RqelCalculatedPosition& p : positions) {
            // The key rows expect the same ids as the X rows because SpikeLow holds the truncated
            // X.
            p.SpikeLow = static_cast<int32_t>(p.XinM);
        }
        c.Sort(positions, c.Descending);
        EXPECT_EQ(SortedIds(positions), c.Ids);
    }
    QList<int32_t> integers{5, -1, 3, 3, 0};
    // Ascending, with both 3s kept; an empty list stays empty.
    SortIntegers(integers);
    EXPECT_EQ(integers, QList<int32_t>({-1, 0, 3, 3, 5}));
    QList<int32_t> none;
    SortIntegers(none);
    EXPECT_TRUE(none.isEmpty());
}

TEST(ConvexHull, SquareWithItsCentre) {
    TqelCalculatedPositionArray square = SortInput({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}});
    // The centre (5, 5) is dropped and four corners remain.
    EXPECT_TRUE(ConvexHullOfPositions(square));
    // The pivot (lowest Y, the larger X) comes last.
    EXPECT_EQ(SortedPoints(square), QList<QPointF>({{10, 10}, {0, 10}, {0, 0}, {10, 0}}));
    // Ids 2, 3, 0, 1 are the input corners (10, 10), (0, 10), (0, 0), (10, 0): anticlockwise from
    // the corner after the pivot.
    EXPECT_EQ(SortedIds(square), QList<int32_t>({2, 3, 0, 1}));
    // PolygonArea of the 10 by 10 hull.
    EXPECT_NEAR(PolygonArea(square), 100, 1e-9);
}

TEST(ConvexHull, ThreePointsStayAndFewerAreNoHull) {
    // Even three points on one line.
    for (const QList<QPointF>& three :
         {QList<QPointF>{{5, 5}, {0, 0}, {10, 2}}, QList<QPointF>{{0, 1}, {2, 1}, {1, 1}}}) {
        TqelCalculatedPositionArray positions = SortInput(three);
        EXPECT_TRUE(ConvexHullOfPositions(positions));
        EXPECT_EQ(SortedPoints(positions), three);
    }
    // Shoelace area of (5, 5), (0, 0), (10, 2): |0 + 0 + (10 x 5 - 5 x 2)| / 2 = 20.
    EXPECT_NEAR(PolygonArea(SortInput({{5, 5}, {0, 0}, {10, 2}})), 20, 1e-9);
    // Two points or none: false, the array unchanged and no area.
    for (const QList<QPointF>& fewer : {QList<QPointF>{{1, 1}, {2, 2}}, QList<QPointF>{}}) {
        TqelCalculatedPositionArray positions = SortInput(fewer);
        EXPECT_FALSE(ConvexHullOfPositions(positions));
        EXPECT_EQ(SortedPoints(positions), fewer);
        EXPECT_EQ(PolygonArea(positions), 0);
    }
}

// Points on the pivot (key 0, no division by zero), repeated corners and points along the edges.
TEST(ConvexHull, DuplicatesAndCollinearPointsGiveOnePolygon) {
    // The square's corners with repeats, the edge points (5, 0), (10, 5), (5, 10), (0, 5) and
    // (2.5, 0), and the centre.
    const QList<QPointF> points{{0, 0},   {5, 0},   {10, 0}, {10, 0},  {10, 5},
                                {10, 10}, {10, 10}, {5, 10}, {0, 10},  {0, 5},
                                {0, 0},   {5, 5},   {10, 0}, {2.5, 0}, {0, 10}};
    TqelCalculatedPositionArray first = SortInput(points);
    ASSERT_TRUE(ConvexHullOfPositions(first));
    // Three more hulls of fresh copies must give the same ids, so which copy of a repeated corner
    // survives does not vary from run to run.
    for (int run = 0; run < 3; ++run) {
        TqelCalculatedPositionArray again = SortInput(points);
        ASSERT_TRUE(ConvexHullOfPositions(again));
        EXPECT_EQ(SortedIds(again), SortedIds(first));
    }
    // Only the four corners survive, in the same order as the plain square.
    EXPECT_EQ(SortedPoints(first), QList<QPointF>({{10, 10}, {0, 10}, {0, 0}, {10, 0}}));
    EXPECT_NEAR(PolygonArea(first), 100, 1e-9);

    // All on one point, and all on one line.
    TqelCalculatedPositionArray same = SortInput({{3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}});
    // Five copies of one point still count as a hull, with no area.
    EXPECT_TRUE(ConvexHullOfPositions(same));
    EXPECT_EQ(PolygonArea(same), 0);
    TqelCalculatedPositionArray line = SortInput({{0, 1}, {4, 1}, {2, 1}, {1, 1}, {3, 1}});
    EXPECT_TRUE(ConvexHullOfPositions(line));
    // Every Y is 1, so the pivot is the point with the largest X, 4, and it comes last.
    EXPECT_EQ(SortedPoints(line).last(), QPointF(4, 1));
    EXPECT_EQ(PolygonArea(line), 0);
}

TEST(ConvexHull, PointsThatAreNoNumbersGiveNoHull) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TqelCalculatedPositionArray positions = SortInput({{nan, nan}, {1, nan}, {2, nan}, {nan, nan}});
    // No point has a Y that compares, so there is no pivot; the array keeps all four entries.
    EXPECT_FALSE(ConvexHullOfPositions(positions));
    EXPECT_EQ(positions.size(), 4);
    // One point that compares is enough for a pivot; the others sort anyhow without a crash.
    positions = SortInput({{nan, nan}, {1, 1}, {2, nan}, {3, 5}, {0, 4}});
    EXPECT_TRUE(ConvexHullOfPositions(positions));
    // (1, 1) has the lowest Y among the points that compare, so it is the pivot and comes last.
    EXPECT_EQ(SortedPoints(positions).last(), QPointF(1, 1));
}

}  // namespace
