#include <gtest/gtest.h>

#include <QBuffer>
#include <limits>
#include <vector>

#include "allocation_counter.h"

#include "analysis/probe_calculation.h"
#include "analysis/sport/agility_fixture.h"
#include "analysis/sport/agility_info.h"
#include "analysis/sport/equestrian_info.h"
#include "model/field/field_bytes.h"
#include "platform/exception.h"

namespace qel::test {
namespace {

// What a test expects of a listed item: its type and, where not -1, its times.
struct EquestrianItem {
    TqelImpactType Type;
    int32_t Start = -1;
    int32_t End = -1;
};

// Impacts above 1 g of at least 30 ms, waited for 50 ms, and 1 m from an obstacle line. Every
// impact is a pulse of five 10 ms steps (2, 3, 4, 3, 2 g) or, short, one step of 3 g, at one
// place; between them the signal rests at 0.5 g.
class EquestrianInfoTest : public AgilityFixture {
protected:
    std::unique_ptr<TqelEquestrianInfo> info;

    void SetUp() override {
        AgilityFixture::SetUp();
        calculation->setGallopMinImpact(1);
        calculation->setGallopMinDurationMS(30);
        calculation->setGallopMinThresholdMS(50);
        calculation->setGallopMinDistObstacleMM(1000);
        info = std::make_unique<TqelEquestrianInfo>(*calculation);
        ASSERT_TRUE(info->Init());
    }

    void StepImpact(int32_t aTimeInMS, double anImpact, double aX = 0) {
        info->ProcessTimeFrame(aTimeInMS, true, PointOnField(aX, 0), 0, 0, 0, 0, 0, anImpact, false,
                               pldNone, true, true);
    }
    // A pulse peaking at aPeakInMS at x = aX m, then the rest level until aRestUntilMS.
    void Pulse(int32_t aPeakInMS, double aX, int32_t aRestUntilMS = -1) {
        const double values[] = {2, 3, 4, 3, 2};
        for (int i = 0; i < 5; ++i) {
            StepImpact(aPeakInMS - 20 + 10 * i, values[i], aX);
        }
        Rest(aPeakInMS + 30, aRestUntilMS);
    }
    void ShortPulse(int32_t aPeakInMS, double aX, int32_t aRestUntilMS = -1) {
        StepImpact(aPeakInMS, 3, aX);
        Rest(aPeakInMS + 10, aRestUntilMS);
    }
    void Rest(int32_t aFrom, int32_t anUntil) {
        for (int32_t t = aFrom; t <= anUntil; t += 10) {
            StepImpact(t, 0.5);
        }
    }

    void ExpectList(const std::vector<EquestrianItem>& anItems) {
        ASSERT_EQ(info->Count(), static_cast<int32_t>(anItems.size()));
        for (size_t i = 0; i < anItems.size(); ++i) {
            const TqelEquestrianData& item = *info->GetData(static_cast<int32_t>(i));
            EXPECT_EQ(item.DataType(), anItems[i].Type) << "item " << i;
            if (anItems[i].Start >= 0) {
                EXPECT_EQ(item.StartTimeInMS(), anItems[i].Start) << "item " << i;
                EXPECT_EQ(item.EndTimeInMS(), anItems[i].End) << "item " << i;
            }
        }
    }
};

TEST_F(EquestrianInfoTest, ImpactPairsWithoutACourse) {
    struct Case {
        int32_t Gap;
        bool Closed;
        std::vector<EquestrianItem> Items;
    };
    const Case cases[] = {
        {200, true, {{imtNone, 1000, 1040}, {imtImpactDuringFlight, 1200, 1240}}},
        {300, false, {{imtNone}, {imtIgnoredGallopToShort, 1300, 1340}}},
        // The gallop from peak to peak comes before the impact that closes it.
        {1500, true, {{imtNone}, {imtGallop, 1020, 2520}, {imtImpact, 2500, 2540}}},
        {2500, true, {{imtNone}, {imtImpact, 3500, 3540}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Gap);
        ASSERT_TRUE(info->Init());
        Pulse(1020, 0, 1100);
        const int32_t second = 1020 + c.Gap;
        Pulse(second, 0);
        EXPECT_EQ(info->CheckImpacts(second + 30), c.Closed);
        ExpectList(c.Items);
        EXPECT_EQ(info->CurrentImpact().StartTimeInMS(), 0);
        EXPECT_EQ(info->CurrentImpact().DataType(), imtImpact);
        EXPECT_EQ(info->GetData(0)->PeekTimeInMS(), 1020);
        EXPECT_EQ(info->GetData(0)->MaxImpact(), 4);
    }
    EXPECT_THROW(info->GetData(info->Count()), EArgumentOutOfRangeException);
    EXPECT_THROW(info->GetData(-1), EArgumentOutOfRangeException);
}

TEST_F(EquestrianInfoTest, ExitLevelGrowsWithTheImpactAndANewRiseBelowItStartsTheNext) {
    for (int32_t t = 1000; t <= 1500; t += 10) {
        StepImpact(t, 5);
        EXPECT_DOUBLE_EQ(info->ExitImpact(), 1 + 4.2 * ((t - 1000) / 1000.0)) << t;
    }
    // Falls below the level of 3.1 g, then rises again: the first impact is listed with its
    // type, and the next starts (and ends) at the rise.
    StepImpact(1510, 2);
    EXPECT_EQ(info->Count(), 0);
    StepImpact(1520, 2.5);
    ExpectList({{imtNone, 1000, 1520}});
    EXPECT_EQ(info->CurrentImpact().StartTimeInMS(), 1520);
    EXPECT_EQ(info->CurrentImpact().EndTimeInMS(), 1520);
    EXPECT_EQ(info->CurrentImpact().MaxImpact(), 2.5);
    EXPECT_EQ(info->ExitImpact(), 1);
    // A short impact may go on for 50 ms; this one ends at its start, too short after an impact
    // that is no landing.
    Rest(1530, 1570);
    EXPECT_EQ(info->Count(), 1);
    Rest(1580, 1580);
    ExpectList({{imtNone, 1000, 1520}, {imtIgnoredToShort, 1520, 1520}});
}

// Course 12: START at x = 0, the obstacle GATE at x = 10 m and FINISH at x = 20 m.
class EquestrianCourseTest : public EquestrianInfoTest {
protected:
    void SetUp() override {
        EquestrianInfoTest::SetUp();
        calculation->AgilityInfo()->Add(12, StraightCourse());
    }
    // Impacts 400 ms apart at 4 m, 6.6 m and 8.6 m, then one at 12.6 m 800 ms later, over the
    // obstacle.
    void ShortJump() {
        Pulse(1020, 4, 1100);
        Pulse(1420, 6.6, 1500);
        Pulse(1820, 8.6, 1900);
        Pulse(2620, 12.6, 2700);
    }
};

TEST_F(EquestrianCourseTest, AShortStrideOverTheObstacleTakesOffOneImpactEarlier) {
    ShortJump();
    ExpectList({{imtNone, 1000, 1040},
                {imtGallop, 1020, 1420},
                {imtTakeOff, 1400, 1440},
                {imtIgnoredGallopFlight, 1420, 1820},
                {imtIgnoredImpactFlight, 1800, 1840},
                {imtFlight, 1420, 2620},
                {imtLanding, 2600, 2640}});
    const TqelEquestrianData& flight = *info->GetData(5);
    EXPECT_EQ(flight.CrossingNr(), 1);
    EXPECT_EQ(flight.DistanceToJumpMM(), 3400);
    EXPECT_EQ(flight.IsSended(), 0);

    // A short impact right after the landing counts; the next after it does not.
    ShortPulse(3100, 15, 3200);
    ShortPulse(3600, 17.5, 3700);
    ASSERT_EQ(info->Count(), 10);
    EXPECT_EQ(info->GetData(7)->DataType(), imtGallop);
    EXPECT_EQ(info->GetData(8)->DataType(), imtImpact);
    EXPECT_EQ(info->GetData(9)->DataType(), imtIgnoredToShort);
}

TEST_F(EquestrianCourseTest, ALongStrideOverTheObstacleIsTheFlight) {
    Pulse(1020, 6, 1100);
    Pulse(1520, 8, 1600);
    Pulse(2520, 12.5, 2600);
    ExpectList({{imtNone},
                {imtGallop},
                {imtTakeOff, 1500, 1540},
                {imtFlight, 1520, 2520},
                {imtLanding, 2500, 2540}});
    EXPECT_EQ(info->GetData(3)->DistanceToJumpMM(), 2000);
    EXPECT_EQ(info->GetData(3)->CrossingNr(), 1);
}

TEST_F(EquestrianCourseTest, APeakNearTheObstacleIsAnImpactDuringFlight) {
    for (const double x : {9.5, 10.9}) {
        SCOPED_TRACE(x);
        ASSERT_TRUE(info->Init());
        Pulse(1020, 5, 1100);
        Pulse(2020, x, 2100);
        ExpectList({{imtNone}, {imtImpactDuringFlight}});
    }
}

TEST(EquestrianData, PeakPositionOffTheFieldOnlyAtTheNoPositionValue) {
    TqelEquestrianData item;
    item.SetPeekPos(99999.999, 99999.999);
    EXPECT_FALSE(item.PeekPos().OnField);
    item.SetPeekPos(-5, 99999.999);
    EXPECT_TRUE(item.PeekPos().OnField);
    EXPECT_EQ(item.PeekPos().YinM, 99999.999);
}

// One item as files from version 127 on hold it (24 bytes).
QByteArray EquestrianRecord(int32_t aStart, int32_t anEnd, int32_t aType, int32_t aPeak,
                            int32_t anImpact, int32_t aDistance) {
    return FieldBytes()
        .i32(aStart)
        .i32(anEnd)
        .i32(aType)
        .i32(aPeak)
        .i32(anImpact)
        .i32(aDistance)
        .data();
}

TEST_F(EquestrianCourseTest, InitAndABlockReadForgetTheListedItems) {
    ShortJump();
    const QByteArray first = WrittenObject(*info);
    // Again from the start: the same items.
    ASSERT_TRUE(info->Init());
    EXPECT_EQ(info->Count(), 0);
    ShortJump();
    EXPECT_EQ(WrittenObject(*info), first);

    // Read in the middle of an impact: further steps start from no previous impact.
    StepImpact(3000, 2, 15);
    FieldBytes b;
    b.i32(1).raw(EquestrianRecord(100, 200, imtGallop, 150, 2500, 0));
    ASSERT_TRUE(ReadObject(*info, b.data(), 151));
    ExpectList({{imtGallop, 100, 200}});
    Rest(3010, 3100);
    Pulse(3520, 17, 3600);
    ExpectList({{imtGallop, 100, 200}, {imtImpact, 3000, 3000}, {imtGallop}, {imtImpact}});
}

TEST_F(EquestrianInfoTest, BlocksOfEveryVersionReadToTheirValues) {
    struct Case {
        int Version;
        QByteArray Data;
        EquestrianItem Item;
        int32_t Peak;
        double MaxImpact;
        int32_t Distance;
    };
    const Case cases[] = {
        {121, FieldBytes().i32(1).i32(100).i32(400).data(), {imtGallop, 100, 400}, 0, 0, 0},
        {122,
         FieldBytes().i32(1).i32(100).i32(400).i32(imtLanding).i32(250).i32(3125).data(),
         {imtLanding, 100, 400},
         250,
         3.125,
         0},
        {127,
         FieldBytes().i32(1).raw(EquestrianRecord(100, 400, imtFlight, 250, -500, 2750)).data(),
         {imtFlight, 100, 400},
         250,
         -0.5,
         2750},
        // A type beyond the enumeration.
        {151,
         FieldBytes().i32(1).raw(EquestrianRecord(100, 400, 13, 250, 0, 0)).data(),
         {imtNone, 100, 400},
         250,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Version);
        TqelEquestrianInfo read(*calculation);
        ASSERT_TRUE(ReadObject(read, c.Data, static_cast<uint8_t>(c.Version)));
        ASSERT_EQ(read.Count(), 1);
        const TqelEquestrianData& item = *read.GetData(0);
        EXPECT_EQ(item.DataType(), c.Item.Type);
        EXPECT_EQ(item.StartTimeInMS(), c.Item.Start);
        EXPECT_EQ(item.EndTimeInMS(), c.Item.End);
        EXPECT_EQ(item.DurationInMS(), 300);
        EXPECT_EQ(item.PeekTimeInMS(), c.Peak);
        EXPECT_EQ(item.MaxImpact(), c.MaxImpact);
        EXPECT_EQ(item.DistanceToJumpMM(), c.Distance);
        EXPECT_EQ(item.CrossingNr(), 0);
    }

    FieldBytes b;
    b.i32(3)
        .raw(EquestrianRecord(100, 400, imtFlight, 250, 4200, 2750))
        .raw(EquestrianRecord(90, 100, imtTakeOff, 95, 2062, 0))
        .raw(EquestrianRecord(400, 410, imtLanding, 405, 2188, 0));
    ASSERT_TRUE(ReadObject(*info, b.data(), 151));
    EXPECT_EQ(WrittenObject(*info), b.data());
    // The maximum is stored in thousandths, halves to even.
    info->GetData(1)->setMaxImpact(2.0625);
    info->GetData(2)->setMaxImpact(2.1875);
    EXPECT_EQ(WrittenObject(*info), b.data());
}

TEST_F(EquestrianInfoTest, CountsBeyondTheDataRaiseWithoutAllocating) {
    ShortPulse(1000, 0, 1100);
    ASSERT_EQ(info->Count(), 1);
    const auto refusedCost = [this](int32_t aCount) {
        QByteArray data = FieldBytes().i32(aCount).data();
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        BinaryReader reader(buffer);
        const int64_t before = qel::bench::AllocationCount();
        EXPECT_THROW(info->ReadFromStream(reader, 151), EReadError) << aCount;
        return qel::bench::AllocationCount() - before;
    };
    // One item without its bytes: what a refusal costs.
    const int64_t reference = refusedCost(1);
    for (const int32_t count : {-1, std::numeric_limits<int32_t>::max()}) {
        EXPECT_LE(refusedCost(count), reference) << count;
    }
    // The list stays.
    EXPECT_EQ(info->Count(), 1);
}

}  // namespace
}  // namespace qel::test
