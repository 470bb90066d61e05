/*
 * Tests field line varuzas and field positions. Lines built from two points compute their angle,
 * coefficients and length when CalculateCoefficients is called. Lines read from a stream defer
 * that work to first use, and the tests check that the deferred results match the eager ones
 * exactly. Other tests cover what a read line reports if it is changed before first use, and that
 * threads sharing its first use all see one whole result. The last test checks rotation and moving
 * of single positions, with rounding to whole millimetres.
 */
#include "model/field/field_line.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <array>
#include <atomic>
#include <numbers>
#include <thread>
#include <vector>

#include "foundation/position_records.h"
#include "model/field/field_bytes.h"
#include "platform/binary_stream.h"

namespace {

// A line block of the current stream version: dotted, width 3, 1.2 m high.
void ReadLine(TqelFieldLineVaruza& aLine, const RqelFieldPosition& aStart,
              const RqelFieldPosition& anEnd, uint8_t aDirection) {
    // The block is built field by field in the order the reader expects: base, both end points,
    // then pattern, width, stored direction and height.
    QByteArray data = FieldBytes()
                          .base("Line", 0xFFFFFF)
                          .pos(aStart.XinMM, aStart.YinMM)
                          .pos(anEnd.XinMM, anEnd.YinMM)
                          .i32(lnpDotted)
                          .i32(3)
                          .i32(aDirection)
                          .i32(1200)
                          .data();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    qel::BinaryReader reader(buffer);
    // The stream is read as version 27, the stream version the tests treat as current.
    aLine.readFromStream(reader, 27);
}

TEST(FieldLineTest, Coefficients) {
    const struct {
        const char* name;
        RqelFieldPosition start, end;
        // a, b and c are the line coefficients the test compares; length is in metres.
        double angle, a, b, c, length;
    } cases[] = {
        {"along X", {0, 0}, {10000, 0}, 0, 0, 0, 0, 10},
        {"along Y", {0, 0}, {0, 10000}, std::numbers::pi / 2, 0, 0, 0, 10},
        {"vertical off the origin",
         {2000, 3000},
         {2000, -1000},
         3 * std::numbers::pi / 2,
         0,
         3,
         0,
         4},
        {"sloped", {1000, 1000}, {4000, 7000}, 1.1071487177940904, 2, -1, -0.5, 6.7082039324993694},
        {"coinciding points", {500, 500}, {500, 500}, 0, 0, 0.5, 0, 0},
        {"whole range", {INT32_MIN, 0}, {INT32_MAX, 0}, 0, 0, 0, 0, 4294967.295},
    };
    for (const auto& c : cases) {
        TqelFieldLineVaruza line(c.start, c.end);
        EXPECT_FALSE(line.CoefficientCalculated()) << c.name;
        line.CalculateCoefficients();
        EXPECT_TRUE(line.CoefficientCalculated()) << c.name;
        EXPECT_NEAR(line.Angle(), c.angle, 1e-12) << c.name;
        EXPECT_DOUBLE_EQ(line.A(), c.a) << c.name;
        EXPECT_DOUBLE_EQ(line.B(), c.b) << c.name;
        EXPECT_DOUBLE_EQ(line.C(), c.c) << c.name;
        EXPECT_DOUBLE_EQ(line.LengthInM(), c.length) << c.name;
    }
}

TEST(FieldLineTest, PositionsInMetresAndStaleCoefficients) {
    TqelFieldLineVaruza line({1500, -2500}, {3000, 4000}, 1200);
    RqelCalculatedPosition pos;
    pos.TransponderID = 7;
    pos.OnField = true;
    // StartPos and EndPos write only X, Y and Z, converting millimetres to metres (1200 mm becomes
    // 1.2 m) and keeping the transponder ID and on-field flag.
    line.StartPos(pos);
    EXPECT_DOUBLE_EQ(pos.XinM, 1.5);
    EXPECT_DOUBLE_EQ(pos.YinM, -2.5);
    EXPECT_DOUBLE_EQ(pos.ZinM, 1.2);
    EXPECT_EQ(pos.TransponderID, 7);
    EXPECT_TRUE(pos.OnField);
    line.EndPos(pos);
    EXPECT_DOUBLE_EQ(pos.XinM, 3);
    EXPECT_DOUBLE_EQ(pos.YinM, 4);
    EXPECT_EQ(line.GetEndPoint().XinMM, 3000);

    line.CalculateCoefficients();
    // Moving an end point after the calculation clears the calculated flag, so later users know
    // the values are stale.
    line.setEndPoint({1500, 0});
    EXPECT_FALSE(line.CoefficientCalculated());
}

// A line read from a stream computes its coefficients on first use, bit for bit as a line of the
// same points does at once; a direction the stream left unset follows from the angle.
TEST(FieldLineTest, ReadLinesComputeOnFirstUseWhatEagerOnesDo) {
    const struct {
        const char* name;
        RqelFieldPosition start, end;
        uint8_t stored;
    } cases[] = {
        {"along Y, direction unset", {-52500, -34000}, {-52500, 34000}, qel::CrossNone},
        {"sloped, direction unset", {1000, 1000}, {4000, 7000}, qel::CrossNone},
        {"sloped, direction stored", {-3000, 2500}, {7000, -1100}, qel::CrossPositiveX},
        {"coinciding points", {500, 500}, {500, 500}, qel::CrossNone},
        {"whole range", {INT32_MIN, 7}, {INT32_MAX, -3}, qel::CrossNone},
    };
    for (const auto& c : cases) {
        TqelFieldLineVaruza eager(c.start, c.end);
        eager.CalculateCoefficients();
        // When the stream stores no direction, the expected direction is the one the eager line
        // derives; otherwise it is the stored one.
        const uint8_t direction =
            c.stored == qel::CrossNone ? eager.CalcDefaultCrossingDirection() : c.stored;
        TqelFieldLineVaruza line;
        ReadLine(line, c.start, c.end, c.stored);
        EXPECT_TRUE(line.CoefficientCalculated()) << c.name;
        EXPECT_EQ(line.DefaultCrossingDirection(), direction) << c.name;
        // EXPECT_EQ rather than a tolerance: the deferred values must be bit-identical to the
        // eager ones.
        EXPECT_EQ(line.A(), eager.A()) << c.name;
        EXPECT_EQ(line.B(), eager.B()) << c.name;
        EXPECT_EQ(line.C(), eager.C()) << c.name;
        EXPECT_EQ(line.Angle(), eager.Angle()) << c.name;
        EXPECT_EQ(line.LengthInM(), eager.LengthInM()) << c.name;
    }
}

// Moving a read line, or setting its direction, before anything asked for its values keeps what
// its read points give: the stale values and the derived direction of those points.
TEST(FieldLineTest, ReadLineChangedBeforeFirstUse) {
    TqelFieldLineVaruza moved;
    ReadLine(moved, {0, 0}, {0, 10000}, qel::CrossNone);
    // After the move the flag is false, yet Angle still gives pi/2 from the read vertical points
    // until CalculateCoefficients replaces it with 0.
    moved.setEndPoint({10000, 0});
    EXPECT_FALSE(moved.CoefficientCalculated());
    EXPECT_EQ(moved.DefaultCrossingDirection(), qel::CrossNegativeX);
    EXPECT_EQ(moved.Angle(), std::numbers::pi / 2);
    moved.CalculateCoefficients();
    EXPECT_EQ(moved.Angle(), 0);
    // The direction derived from the read points stays after recalculating the moved line.
    EXPECT_EQ(moved.DefaultCrossingDirection(), qel::CrossNegativeX);

    TqelFieldLineVaruza turned;
    ReadLine(turned, {0, 0}, {10000, 0}, qel::CrossNone);
    // The turned line reports CrossPositiveY as its direction, while Angle still gives 0 from its
    // read horizontal points.
    turned.Rotate90Deg();
    EXPECT_EQ(turned.DefaultCrossingDirection(), qel::CrossPositiveY);
    EXPECT_EQ(turned.Angle(), 0);

    TqelFieldLineVaruza directed;
    ReadLine(directed, {0, 0}, {0, 10000}, qel::CrossNone);
    // A direction set explicitly overrides the derived one, and Angle accepts a direction to
    // measure from.
    directed.setDefaultCrossingDirection(qel::CrossPositiveX);
    EXPECT_EQ(directed.DefaultCrossingDirection(), qel::CrossPositiveX);
    EXPECT_EQ(directed.Angle(qel::CrossPositiveX), std::numbers::pi / 2);
}

// Threads that share a freshly read line compute its values once between them, and each sees
// them whole (ThreadSanitizer).
TEST(FieldLineTest, ThreadsShareTheFirstUseOfAReadLine) {
    const RqelFieldPosition start{1000, 1000};
    const RqelFieldPosition end{4000, 7000};
    TqelFieldLineVaruza eager(start, end);
    eager.CalculateCoefficients();
    RqelCalculatedPosition from;
    RqelCalculatedPosition to;
    from.XinM = 1;
    from.YinM = 6;
    to.XinM = 4;
    to.YinM = 1;
    from.OnField = to.OnField = true;
    double eagerFraction = 0;
    RqelCalculatedPosition crossing;
    // The eager line's crossing fraction, for a move from (1, 6) to (4, 1) m, is the reference
    // every thread must reproduce.
    ASSERT_TRUE(CrossesFieldLine(&eager, qel::CrossTopLeftToBottomRight, from, to, eagerFraction,
                                 crossing));

    constexpr int kThreads = 4;
    for (int round = 0; round < 20; ++round) {
        // A new line is read in each round, so every round tests a fresh first use.
        TqelFieldLineVaruza line;
        ReadLine(line, start, end, qel::CrossNone);
        std::atomic<bool> go{false};
        std::array<double, kThreads> fractions{};
        std::array<double, kThreads> angles{};
        std::array<uint8_t, kThreads> directions{};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                // All threads spin until go is set, so their first uses start as close together as
                // the scheduler allows.
                while (!go.load()) {
                    std::this_thread::yield();
                }
                RqelCalculatedPosition at;
                CrossesFieldLine(&line, qel::CrossTopLeftToBottomRight, from, to, fractions[i], at);
                angles[i] = line.Angle();
                directions[i] = line.DefaultCrossingDirection();
            });
        }
        go = true;
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (int i = 0; i < kThreads; ++i) {
            EXPECT_EQ(fractions[i], eagerFraction) << round;
            EXPECT_EQ(angles[i], eager.Angle()) << round;
            // Each thread must also see the direction derived from the read points,
            // CrossBottomRightToTopLeft for this slope.
            EXPECT_EQ(directions[i], qel::CrossBottomRightToTopLeft) << round;
        }
    }
}

TEST(FieldPositionTest, RotateAndTranspose) {
    const struct {
        const char* name;
        RqelFieldPosition start;
        double degrees;
        RqelFieldPosition expected;
    } cases[] = {
        {"quarter turn", {1000, 0}, 90, {0, 1000}},
        {"half turn", {1000, -250}, 180, {-1000, 250}},
        {"clockwise", {1000, 0}, -90, {0, -1000}},
        {"45 degrees, rounded", {1000, 0}, 45, {707, 707}},
        {"both from the old values", {1000, 1000}, 90, {-1000, 1000}},
    };
    for (const auto& c : cases) {
        RqelFieldPosition p = c.start;
        p.Rotate(c.degrees);
        EXPECT_EQ(p.XinMM, c.expected.XinMM) << c.name;
        EXPECT_EQ(p.YinMM, c.expected.YinMM) << c.name;
    }

    RqelFieldPosition p{1000, 0};
    p.Rotate90Deg();
    EXPECT_EQ(p.XinMM, 0);
    EXPECT_EQ(p.YinMM, 1000);
    p.Rotate90Deg();
    EXPECT_EQ(p.XinMM, -1000);
    EXPECT_EQ(p.YinMM, 0);

    // Transpose adds the offsets: (-1000, 0) plus (250, -300) gives (-750, -300).
    p.Transpose(250, -300);
    EXPECT_EQ(p.XinMM, -750);
    EXPECT_EQ(p.YinMM, -300);
}

}  // namespace
