#include <gtest/gtest.h>

#include "analysis/sport/agility_fixture.h"
#include "analysis/sport/agility_info.h"
#include "platform/exception.h"

namespace qel::test {
namespace {

// Two courses: 12 is the straight one (its intermediate line GATE at x = 10 m from y = -5 to 5),
// 13 runs START, G1 at x = 30 m, G2 at x = 32 m, an intermediate line the field lacks, FINISH.
class AgilityInfoTest : public AgilityFixture {
protected:
    std::unique_ptr<TqelAgilityInfo> info;
    TqeldbAgilityDef* straight = nullptr;
    TqeldbAgilityDef* gates = nullptr;

    void SetUp() override {
        AgilityFixture::SetUp();
        info = std::make_unique<TqelAgilityInfo>(*calculation);
        straight = StraightCourse();
        AddGate(QStringLiteral("g1"), 30);
        AddGate(QStringLiteral("g2"), 32);
        gates = AddCourse(13, {{QStringLiteral("START"), CrossPositiveX},
                               {QStringLiteral("G1"), CrossPositiveX},
                               {QStringLiteral("G2"), CrossPositiveX},
                               {QStringLiteral("NOWHERE"), CrossPositiveX},
                               {QStringLiteral("FINISH"), CrossPositiveX}});
    }
};

TEST_F(AgilityInfoTest, ListsItsCalculations) {
    TqelAgilityCalc* first = info->Add(12, straight);
    EXPECT_FALSE(first->CanAccessDatabase());
    info->setCanAccessDatabase(true);
    TqelAgilityCalc* second = info->Add(99, nullptr);
    EXPECT_TRUE(first->CanAccessDatabase());
    EXPECT_TRUE(second->CanAccessDatabase());
    EXPECT_EQ(info->Count(), 2);
    EXPECT_EQ(info->GetItem(1), second);
    EXPECT_EQ(second->AgilityID(), 0);
    EXPECT_EQ(second->CreatedForID(), 99);
    EXPECT_THROW(info->GetItem(2), EArgumentOutOfRangeException);
    EXPECT_THROW(info->GetItem(-1), EArgumentOutOfRangeException);

    info->Delete(first);
    EXPECT_EQ(info->Count(), 1);
    EXPECT_EQ(info->GetItem(0), second);
    info->Clear();
    EXPECT_EQ(info->Count(), 0);
}

TEST_F(AgilityInfoTest, CrossedLineFindsTheFirstIntermediateLine) {
    info->Add(12, straight);
    info->Add(13, gates);
    struct Move {
        double FromX, ToX;
        bool Crossed;
        int32_t Index;
        double CrossingX;
    };
    const Move moves[] = {
        {9, 11, true, 1, 10},    // GATE of the first course
        {29, 33, true, 1, 30},   // G1 and G2: the first in course order
        {31, 33, true, 2, 32},   // G2
        {-1, 1, false, -1, 0},   // the start line is not asked about
        {19, 21, false, -1, 0},  // nor the finish
        {11, 9, false, -1, 0},   // against the line's direction
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.FromX);
        RqelCalculatedPosition point;
        point.SpikeLow = -1;
        EXPECT_EQ(info->CrossedLine(PointOnField(move.FromX, 1), PointOnField(move.ToX, 1), point),
                  move.Crossed);
        EXPECT_EQ(point.SpikeLow, move.Index);
        if (move.Crossed) {
            EXPECT_NEAR(point.XinM, move.CrossingX, 1e-9);
            EXPECT_NEAR(point.YinM, 1, 1e-9);
        }
    }
}

TEST_F(AgilityInfoTest, DistanceToCrossingMeasuresToTheNearestIntermediateSegment) {
    EXPECT_EQ(info->DistanceToCrossing(PointOnField(12, 0)), -1);
    info->Add(99, nullptr);
    AddGate(QStringLiteral("two"), 50);
    info->Add(14, AddCourse(14, {{QStringLiteral("START"), CrossPositiveX},
                                 {QStringLiteral("TWO"), CrossPositiveX}}));
    EXPECT_EQ(info->DistanceToCrossing(PointOnField(12, 0)), -1);

    info->Add(12, straight);
    EXPECT_EQ(info->DistanceToCrossing(PointOnField(12, 0)), 2);
    // Beyond the segment's end (10, 5): the end's distance.
    EXPECT_NEAR(info->DistanceToCrossing(PointOnField(13, 9)), 5, 1e-9);
    RqelCalculatedPosition off = PointOnField(12, 0);
    off.OnField = false;
    EXPECT_EQ(info->DistanceToCrossing(off), -1);
    info->Add(13, gates);
    EXPECT_NEAR(info->DistanceToCrossing(PointOnField(29, 0)), 1, 1e-9);
}

TEST_F(AgilityInfoTest, CurrentTestIsARunOfTheLastCalculationThatRunsOne) {
    TqelAgilityCalc* first = info->Add(12, straight);
    TqelAgilityCalc* second = info->Add(13, gates);
    TqelAgilityCalc* third = info->Add(13, gates);
    EXPECT_TRUE(first->Init());
    // NOWHERE is not on the field, but the start line is.
    EXPECT_FALSE(second->Init());
    EXPECT_NE(second->StartLine(), nullptr);
    third->Init();
    EXPECT_EQ(info->CurrentTest(), nullptr);
    StepAt(*first, 1000, -0.5);
    StepAt(*first, 1010, 0.5);
    // Two runs of the second: back round the start line's end and over it again.
    const AgilityWaypoint twice[] = {{1000, -0.5, 0}, {1010, 0.5, 0},  {1020, 0.5, 8},
                                     {1030, -0.5, 8}, {1040, -0.5, 0}, {1050, 0.5, 0}};
    for (const AgilityWaypoint& point : twice) {
        StepAt(*second, point.TimeInMS, point.X, point.Y);
    }
    ASSERT_EQ(second->RunningTests().size(), 2u);
    EXPECT_EQ(info->CurrentTest(), second->RunningTests()[0].get());
    second->Finalize();
    EXPECT_EQ(info->CurrentTest(), first->RunningTests()[0].get());
}

TEST_F(AgilityInfoTest, ARunMeasuresToTheLineAheadAndSwitchesAfterTheHold) {
    auto calc = MakeCalc(*straight);
    const std::vector<AgilityWaypoint> path{{1000, -0.03, 0}, {4000, 29.97, 0}};
    Walk(*calc, path, 1000, 1010);
    const TqelAgilityTest& run = *calc->RunningTests()[0];
    // Before the gate: through START's start point (0, -5) and GATE's end point (10, 5).
    EXPECT_NEAR(run.DistanceToCrossing(PointOnField(5, 0), 1500), 0, 1e-9);
    Walk(*calc, path, 1020, 2010);
    ASSERT_EQ(run.NextLineIndex(), 2);
    // Through GATE's start point (10, -5) and FINISH's end (20, 5) up to 1110 ms after the
    // crossing at 2003 ms, then along FINISH itself.
    EXPECT_NEAR(run.DistanceToCrossing(PointOnField(15, 0), 2003 + 1110), 0, 1e-9);
    EXPECT_NEAR(run.DistanceToCrossing(PointOnField(15, 0), 2003 + 1111), 5, 1e-9);
    Walk(*calc, path, 2020, 3010);
    ASSERT_EQ(calc->AgilityTests().size(), 1u);
    EXPECT_EQ(static_cast<const TqelAgilityTest&>(*calc->AgilityTests()[0])
                  .DistanceToCrossing(PointOnField(15, 0), 5000),
              -1);
}

}  // namespace
}  // namespace qel::test
