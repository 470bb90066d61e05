/*
 * Tests TqelAntennaList and TqelAntennaData. They cover how antennas are registered, either
 * explicitly or on their first sample, and how enable and pause states reach the control. Other
 * parts tested are a statistics ring of the last 5000 samples over all transponders, quality,
 * measurement frequency, last-known positions, each antenna's ring of 255 positions, battery
 * expiry, the process-wide Gauss weight table, and the Weighted and Linear position filters. A
 * fake clock fixed at noon is installed for each test, so every time-based value is set by the
 * test through Set and Advance. One test checks both filters against a reference that visits every
 * ring slot and sums in slot order, and the results must match to the bit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <random>
#include <vector>

#include "measurement/control/antenna_list.h"
#include "measurement/control/antenna_list_fakes.h"
#include "measurement/control/gauss_weight_table.h"
#include "platform/exception.h"
#include "platform/numbers.h"

namespace {

using qel::test::Sample;

class AntennaListTest : public ::testing::Test {
protected:
    // The weight table is process-wide: every test starts without one.
    AntennaListTest() { qel::ResetGaussWeightTable(); }
    ~AntennaListTest() override { qel::ResetGaussWeightTable(); }

    // All samples carry the same position, and they share one time stamp unless the test moves the
    // clock between calls.
    void AddSamples(uint16_t anAntennaID, int aCount, TqelDataStatus aDataState = ldsOK) {
        for (int i = 0; i < aCount; ++i) {
            FList.AddData(&FControl, Sample(anAntennaID, 1000, 2000, aDataState));
        }
    }

    // Members are built in declaration order: the clock must exist before the scoped clock that
    // installs it, and the owner before the list that is given it.
    qel::FakeClock FClock{qel::test::Noon()};
    qel::ScopedClock FScopedClock{FClock};
    FakeMeasurementControl FControl;
    FakeAntennaListOwner FOwner;
    TqelAntennaList FList{&FOwner};
};

// The first sample of an unknown antenna registers it as hidden, with vest id "16", TPRole 1, on,
// and transponder id 1. After a preparation, new antennas take the ids after the highest one
// there, 121 and 122, and are visible.
TEST_F(AntennaListTest, UnknownAntennasRegisterAsBallsWithTheNextTransponderIds) {
    FList.AddData(&FControl, Sample(16));
    TqelAntennaData* hidden = FList.ItemByAntennaID(16);
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->Visible());
    EXPECT_EQ(hidden->VestID(), QStringLiteral("16"));
    EXPECT_EQ(hidden->TPRole(), 1);
    EXPECT_EQ(hidden->Enabled(), 1);
    EXPECT_EQ(hidden->TPid(), 1);

    FList.Clear();
    // A preparation whose highest transponder id is 120.
    FList.AddAntenna(&FControl, 5, 0, 120);
    FList.AddAntenna(&FControl, 6, 2, 7);
    FList.AddData(&FControl, Sample(30));
    FList.AddData(&FControl, Sample(31));
    ASSERT_EQ(FList.Count(), 4);
    for (const auto& [antennaID, tpid] : {std::pair{30, 121}, std::pair{31, 122}}) {
        TqelAntennaData* data = FList.ItemByAntennaID(static_cast<uint16_t>(antennaID));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->TPid(), tpid);
        EXPECT_EQ(data->Enabled(), 1);
        EXPECT_TRUE(data->Visible());
        EXPECT_EQ(data->VestID(), QString::number(antennaID));
    }
    // GetItems indexes in insertion order, so index 3 is the fourth antenna, 31; index 4 is past
    // the end and throws.
    EXPECT_EQ(FList.GetItems(3), FList.ItemByAntennaID(31));
    EXPECT_THROW(FList.GetItems(4), EArgumentOutOfRangeException);
    // Registration states are taken as they are, without telling the control.
    EXPECT_TRUE(FControl.Calls.isEmpty());
}

// A second AddAntenna for the same id returns the existing entry and ignores its new state and
// transponder id. The highest id stays 120, so the next unknown antenna gets 121 and not 501.
TEST_F(AntennaListTest, AddAntennaOfARegisteredIdChangesNothing) {
    TqelAntennaData* first = FList.AddAntenna(&FControl, 5, 0, 120);
    EXPECT_EQ(FList.AddAntenna(&FControl, 5, 1, 500), first);
    EXPECT_EQ(FList.Count(), 1);
    EXPECT_EQ(first->Enabled(), 0);
    EXPECT_EQ(first->TPid(), 120);
    // The highest transponder id did not move to 500 either.
    FList.AddData(&FControl, Sample(9));
    EXPECT_EQ(FList.ItemByAntennaID(9)->TPid(), 121);
}

// A transponder switched off stays off through 1000 samples. The 1001st sample switches it on and
// logs one activate call.
TEST_F(AntennaListTest, ASwitchedOffTransponderThatKeepsDeliveringIsSwitchedOnAfter1000Samples) {
    TqelAntennaData* data = FList.AddAntenna(&FControl, 7, 1, 1);
    data->setEnabled(0);
    EXPECT_EQ(FControl.Calls, QStringList{QStringLiteral("deactivate 7")});
    FControl.Calls.clear();

    AddSamples(7, 1000);
    EXPECT_EQ(data->Enabled(), 0);
    EXPECT_TRUE(FControl.Calls.isEmpty());
    AddSamples(7, 1);
    EXPECT_EQ(data->Enabled(), 1);
    EXPECT_EQ(FControl.Calls, QStringList{QStringLiteral("activate 7")});
    // Once on it stays on without further calls.
    AddSamples(7, 2500);
    EXPECT_EQ(FControl.Calls.size(), 1);
}

// Pausing, and pausing again, log nothing; only leaving the pause for state 1 logs an activate
// call.
TEST_F(AntennaListTest, PausingTellsTheControlNothing) {
    TqelAntennaData* data = FList.AddAntenna(&FControl, 7, 1, 1);
    data->setEnabled(2);
    EXPECT_TRUE(data->InPauseMode());
    EXPECT_TRUE(FControl.Calls.isEmpty());
    data->setEnabled(2);
    data->setEnabled(1);
    EXPECT_FALSE(data->InPauseMode());
    EXPECT_EQ(FControl.Calls, QStringList{QStringLiteral("activate 7")});
}

// The ring holds 5000 samples over all transponders. The 5001st sample drops antenna 1's oldest OK
// sample, so both the list's OK count and antenna 1's own count fall to 4999.
TEST_F(AntennaListTest, TheStatisticsRingHoldsTheLast5000SamplesOfAllTransponders) {
    AddSamples(1, 5000);
    EXPECT_EQ(FList.MeasurementCount(), 5000);
    // The next sample takes the place of the very first one: entry 4999 is followed by 0.
    AddSamples(2, 1, ldsVolatile);
    EXPECT_EQ(FList.MeasurementCount(), 5000);
    EXPECT_EQ(FList.GetStatisticsState(ldsOK), 4999);
    EXPECT_EQ(FList.GetStatisticsState(ldsVolatile), 1);
    EXPECT_EQ(FList.ItemByAntennaID(1)->GetDataStatistics(ldsOK), 4999);
    EXPECT_EQ(FList.ItemByAntennaID(2)->GetDataStatistics(ldsVolatile), 1);
}

// With ids 0 and 1 alternating over 6000 samples, the last 5000 in the ring are 2500 of each, so
// antenna 0's samples are counted down on eviction like any other's.
TEST_F(AntennaListTest, SamplesOfAntenna0LeaveTheStatisticsRingLikeAnyOther) {
    for (int i = 0; i < 6000; ++i) {
        FList.AddData(&FControl, Sample(static_cast<uint16_t>(i % 2)));
    }
    EXPECT_EQ(FList.MeasurementCount(), 5000);
    EXPECT_EQ(FList.ItemByAntennaID(0)->GetDataStatistics(ldsOK), 2500);
    EXPECT_EQ(FList.ItemByAntennaID(1)->GetDataStatistics(ldsOK), 2500);
    EXPECT_EQ(FList.ItemByAntennaID(0)->Quality(), 100);
}

TEST_F(AntennaListTest, QualityIsTheShareOfGoodSamplesRoundedHalfToEven) {
    struct Case {
        uint16_t antennaID;
        int good;
        int bad;
        int32_t quality;
    };
    const Case cases[] = {{1, 1, 7, 12}, {2, 3, 5, 38}, {3, 2, 1, 67}, {4, 0, 4, 0}};
    for (const Case& c : cases) {
        AddSamples(c.antennaID, c.good);
        AddSamples(c.antennaID, c.bad, ldsNotEnoughStations);
    }
    for (const Case& c : cases) {
        EXPECT_EQ(FList.ItemByAntennaID(c.antennaID)->Quality(), c.quality) << c.antennaID;
    }
    EXPECT_EQ(FList.AddAntenna(&FControl, 9, 1, 9)->Quality(), 0);
}

// With no samples the frequency is 0. The 11 samples run from 23:59:59.500 to 00:00:00.500, a span
// of 1000 ms across midnight, which gives 11 per second. Clear empties the ring and resets the
// frequency.
TEST_F(AntennaListTest, MeasurementFrequencyBeforeAndAfterTheRingWraps) {
    EXPECT_EQ(FList.MeasurementFrequency(), 0);
    // 11 samples 100 ms apart, across midnight.
    FClock.Set(EncodeDateTime(2026, 12, 11, 23, 59, 59, 500));
    for (int i = 0; i < 11; ++i) {
        AddSamples(0, 1);
        FClock.Advance(100);
    }
    EXPECT_EQ(FList.MeasurementFrequency(), 11);
    // 100 samples per second once the ring is full: 5000 over 49,990 ms.
    for (int i = 0; i < 5010; ++i) {
        AddSamples(static_cast<uint16_t>(i % 60), 1);
        FClock.Advance(10);
    }
    EXPECT_EQ(FList.MeasurementFrequency(), 100);
    FList.Clear();
    EXPECT_EQ(FList.MeasurementFrequency(), 0);
    EXPECT_EQ(FList.MeasurementCount(), 0);
}

// A last-known position older than 10000 ms comes back as an empty record. Ages are taken across
// midnight, so a sample at 23:59:55 read at 00:00:05 is exactly 10000 ms old and still known.
TEST_F(AntennaListTest, LastKnownIsTheNewestSampleForTenSecondsAlsoAcrossMidnight) {
    struct Case {
        const char* name;
        TDateTime sampleTime;
        int64_t ageInMS;
        bool known;
    };
    const TDateTime beforeMidnight = EncodeDateTime(2026, 12, 11, 23, 59, 55, 0);
    const Case cases[] = {
        {"noon 10000 ms", qel::test::Noon(), 10000, true},
        {"noon 10001 ms", qel::test::Noon(), 10001, false},
        {"midnight 10000 ms", beforeMidnight, 10000, true},
        {"midnight 10001 ms", beforeMidnight, 10001, false},
    };
    for (const Case& c : cases) {
        FList.Clear();
        FClock.Set(c.sampleTime);
        const RqelPositionRec sample = Sample(3, 4711, 815);
        FList.AddData(&FControl, sample);
        FClock.Advance(c.ageInMS);
        const RqelPositionRec known = FList.LastKnownPos(3);
        EXPECT_EQ(known.XinMM, c.known ? 4711 : 0) << c.name;
        EXPECT_EQ(known.TimeStampInMS, c.known ? sample.TimeStampInMS : 0) << c.name;
        RqelPositionRec copied;
        // The copy succeeds for a registered id even when the position is stale, and then copies
        // the same empty record.
        EXPECT_TRUE(FList.CopyLastKnownPos(3, copied));
        EXPECT_EQ(copied.XinMM, known.XinMM) << c.name;
        // The bulk copy answers the same, and empty records for unknown ids and ids beyond the
        // table.
        const uint16_t ids[] = {3, 9, 20000};
        // The records start out non-empty, so the checks below show that the bulk copy overwrites
        // the slots for unknown ids.
        RqelPositionRec bulk[3] = {Sample(1, 1, 1), Sample(1, 1, 1), Sample(1, 1, 1)};
        FList.CopyLastKnownPositions(ids, bulk);
        EXPECT_EQ(bulk[0].XinMM, known.XinMM) << c.name;
        EXPECT_EQ(bulk[0].TimeStampInMS, known.TimeStampInMS) << c.name;
        EXPECT_EQ(bulk[1].XinMM, 0) << c.name;
        EXPECT_EQ(bulk[2].XinMM, 0) << c.name;
    }
}

// With x running from 1 to 300 and 255 slots, the oldest position kept is x = 46.
TEST_F(AntennaListTest, TheRingKeepsTheLast255Positions) {
    TqelAntennaData* data = FList.AddAntenna(&FControl, 4, 1, 1);
    for (int i = 1; i <= 300; ++i) {
        FList.AddData(&FControl, Sample(4, i, i));
    }
    EXPECT_EQ(data->FirstKnown().XinMM, 300 - 255 + 1);
    EXPECT_EQ(data->LastKnown().XinMM, 300);
    RqelPositionRec first;
    EXPECT_TRUE(FList.CopyFirstKnownPos(4, first));
    EXPECT_EQ(first.XinMM, 46);
}

// The battery values live for 300000 ms: they still hold at exactly 300000 ms and read 0 at 300001
// ms.
TEST_F(AntennaListTest, BatteryValuesExpireAfter300Seconds) {
    RqelPositionRec sample = Sample(8);
    sample.BatteryPerc = 80;
    sample.BatteryState = 3;
    FList.AddData(&FControl, sample);
    // A sample without battery value keeps the last one.
    FList.AddData(&FControl, Sample(8));
    TqelAntennaData* data = FList.ItemByAntennaID(8);
    FClock.Advance(300000);
    EXPECT_EQ(data->BatteryPercentage(), 80);
    EXPECT_EQ(data->BatteryState(), 3);
    FClock.Advance(1);
    EXPECT_EQ(data->BatteryPercentage(), 0);
    EXPECT_EQ(data->BatteryState(), 0);
}

// A heartbeat of 0 leaves the last heartbeat in place, while the base-station count is taken from
// every sample.
TEST_F(AntennaListTest, LastValuesOfHeartRateBaseStationsAndGravity) {
    RqelPositionRec sample = Sample(8);
    sample.Heartbeat = 142;
    sample.NumberBS = 6;
    sample.Accel.SetData(1234, 0, 0, 56, false);
    FList.AddData(&FControl, sample);
    sample.Heartbeat = 0;
    sample.NumberBS = 4;
    sample.Accel.setTimestampInMS(0);
    sample.Accel.setZAcceleration(112);
    FList.AddData(&FControl, sample);
    TqelAntennaData* data = FList.ItemByAntennaID(8);
    EXPECT_EQ(data->LastHeartbeat(), 142);
    EXPECT_EQ(data->LastNumBS(), 4);
    EXPECT_DOUBLE_EQ(data->LastGravity(), 1.0);
}

// BuildGaussWeightTable replaces the table, so the call with sensitivity 0 gives a different
// curve.
TEST_F(AntennaListTest, WeightTableOfSensitivity85) {
    BuildGaussWeightTable(85);
    EXPECT_EQ(qel::GaussWeight(0), 1.0);
    // Base 2.718281828, not e: at 999 ms the two differ in the ninth digit.
    EXPECT_NEAR(qel::GaussWeight(500), 0.08735004714548433, 1e-15);
    EXPECT_NEAR(qel::GaussWeight(999), 5.936332726362948e-05, 1e-17);
    BuildGaussWeightTable(0);
    EXPECT_NEAR(qel::GaussWeight(1), 0.9319712278233947, 1e-15);
}

// Weighted(0) filters at the current time. Without a weight table nothing weighs, so the result is
// invalid and the invalid count rises to 1. Once a table is built, a hit resets the count to 0.
TEST_F(AntennaListTest, WeightedWithoutSamplesInReachReturnsThePreviousResult) {
    TqelAntennaData* data = FList.AddAntenna(&FControl, 2, 1, 1);
    FList.AddData(&FControl, Sample(2, 1000, 2000));
    // Never built: every weight is 0.
    RqelPositionRec result = data->Weighted(0);
    EXPECT_FALSE(result.Valid);
    EXPECT_FALSE(data->LastValide());
    EXPECT_EQ(data->InvalideCount(), 1);

    BuildGaussWeightTable(85);
    result = data->Weighted(0);
    EXPECT_TRUE(result.Valid);
    EXPECT_EQ(result.XinMM, 1000);
    EXPECT_EQ(result.AntennaID, 2);
    EXPECT_EQ(data->InvalideCount(), 0);

    // 1000 ms away nothing is in reach.
    const int32_t later = qel::test::NowMsOfDay() + 1000;
    for (int i = 0; i < 15; ++i) {
        result = data->Weighted(later);
    }
    EXPECT_EQ(data->InvalideCount(), 15);
    EXPECT_TRUE(result.Valid) << "the previous result with its flag";
    EXPECT_EQ(result.XinMM, 1000);
    EXPECT_FALSE(data->LastValide());
    data->Weighted(0);
    EXPECT_EQ(data->InvalideCount(), 5);
    data->Weighted(0);
    EXPECT_EQ(data->InvalideCount(), 0);
}

// The four samples with a position average to 1000.5 and 3001.5, which round half to even to 1000
// and 3002.
TEST_F(AntennaListTest, WeightedAndLinearAverageAndRoundHalfToEven) {
    BuildGaussWeightTable(85);
    TqelAntennaData* data = FList.AddAntenna(&FControl, 2, 1, 1);
    // X = 0 means no position even when Y is set.
    FList.AddData(&FControl, Sample(2, 0, 5000));
    FList.AddData(&FControl, Sample(2, 1000, 3001));
    FList.AddData(&FControl, Sample(2, 1001, 3002));
    FList.AddData(&FControl, Sample(2, 1000, 3002));
    FList.AddData(&FControl, Sample(2, 1001, 3001));
    RqelPositionRec weighted = data->Weighted(0);
    EXPECT_EQ(weighted.XinMM, 1000);  // 1000.5
    EXPECT_EQ(weighted.YinMM, 3002);  // 3001.5
    EXPECT_EQ(weighted.TimeStampInMS, qel::test::NowMsOfDay());
    EXPECT_EQ(data->XinMM(), 1000);
    // A frame of 0 still counts these samples, because their age is exactly 0.
    const RqelPositionRec linear = data->Linear(0, 0);
    EXPECT_EQ(linear.XinMM, 1000);
    EXPECT_EQ(linear.YinMM, 3002);
    // Outside the time frame nothing counts.
    EXPECT_EQ(data->Linear(qel::test::NowMsOfDay() + 50, 49).XinMM, 1000);
    EXPECT_EQ(data->InvalideCount(), 1);
}

// A sample taken at 23:59:59.900 and filtered at 00:00:00.100 is 200 ms old across midnight. The
// result carries time stamp 100, and Linear with a 200 ms frame still includes it.
TEST_F(AntennaListTest, WeightedReachesSamplesAcrossMidnight) {
    BuildGaussWeightTable(85);
    TqelAntennaData* data = FList.AddAntenna(&FControl, 2, 1, 1);
    FClock.Set(EncodeDateTime(2026, 12, 11, 23, 59, 59, 900));
    FList.AddData(&FControl, Sample(2, 1500, 2500));
    FClock.Advance(200);
    const RqelPositionRec result = data->Weighted(0);
    EXPECT_TRUE(result.Valid);
    EXPECT_EQ(result.XinMM, 1500);
    EXPECT_EQ(result.TimeStampInMS, 100);
    EXPECT_EQ(data->Linear(0, 200).XinMM, 1500);
    // A sample of exactly midnight has time stamp 0 and is a sample all the same.
    FClock.Set(EncodeDateTime(2026, 12, 12, 0, 0, 0, 0));
    TqelAntennaData* atMidnight = FList.AddAntenna(&FControl, 3, 1, 2);
    FList.AddData(&FControl, Sample(3, 700, 800));
    EXPECT_EQ(atMidnight->Weighted(0).XinMM, 700);
}

// Rings of every shape against a plain visit of all their slots in ring order, the way the
// filters summed before they looked for their window: the results must be the same to the bit.
struct FilterRingCase {
    const char* Name;
    // Number of samples the case adds; more than MaxTrack wraps the ring.
    int Count;
    // The time stamp of the k-th sample; aRandom is the sample's own random number.
    int32_t (*Stamp)(int aSample, uint32_t aRandom);
};

// Noon in milliseconds of the day.
constexpr int32_t kFilterRingStartMS = 12 * 3600 * 1000;

// By default one sample every 40 ms from noon on.
int32_t FilterRingStamp(int aSample, int32_t aStepMS = 40) {
    return kFilterRingStartMS + aSample * aStepMS;
}

// Cases without captures turn into plain function pointers. Across midnight, the stamps start 6000
// ms before midnight and wrap to small values after 150 samples. In the case outside the day,
// samples 10, 60 and so on get -40, and samples 30, 80 and so on get a whole day added. After a
// clock jump back, sample 200 repeats the stamp of sample 50.
const FilterRingCase kFilterRingCases[] = {
    {"empty", 0, [](int k, uint32_t) { return FilterRingStamp(k); }},
    {"partly filled", 100, [](int k, uint32_t) { return FilterRingStamp(k); }},
    {"wrapped", 600, [](int k, uint32_t) { return FilterRingStamp(k); }},
    {"stale samples among fresh ones", 600,
     [](int k, uint32_t) { return FilterRingStamp(k) - (k % 7 == 3 ? 3000 : 0); }},
    {"a stale sample newest", 300,
     [](int k, uint32_t) { return FilterRingStamp(k) - (k == 299 ? 5000 : 0); }},
    {"equal time stamps", 400, [](int k, uint32_t) { return FilterRingStamp(k / 5); }},
    {"jitter", 500,
     [](int k, uint32_t r) { return FilterRingStamp(k) + static_cast<int32_t>(r % 201) - 100; }},
    {"across midnight", 400,
     [](int k, uint32_t) {
         return static_cast<int32_t>((qel::kMSecsPerDay - 6000 + k * 40) % qel::kMSecsPerDay);
     }},
    {"stamps outside the day", 400,
     [](int k, uint32_t) {
         return k % 50 == 10   ? -40
                : k % 50 == 30 ? static_cast<int32_t>(qel::kMSecsPerDay) + FilterRingStamp(k)
                               : FilterRingStamp(k);
     }},
    {"a clock jump back", 400,
     [](int k, uint32_t) { return k < 200 ? FilterRingStamp(k) : FilterRingStamp(k - 150); }},
};

// A plain ring of MaxTrack slots. Next is where the next sample goes, and Filled grows up to
// MaxTrack and then stays there.
struct FilterRingReference {
    std::array<RqelPositionRec, TqelAntennaData::MaxTrack> Slots{};
    uint32_t Filled = 0;
    uint32_t Next = 0;

    void Add(const RqelPositionRec& aPosition) {
        Slots[Next] = aPosition;
        Next = (Next + 1) % TqelAntennaData::MaxTrack;
        Filled = std::min(Filled + 1, TqelAntennaData::MaxTrack);
    }

    // Empty when nothing weighs.
    template <class TWeight>
    std::optional<RqelPositionRec> Filter(int32_t aTime, TWeight aWeightOfAge) const {
        double x = 0, y = 0, z = 0, vx = 0, vy = 0, vz = 0, sum = 0;
        // Slots are summed in index order 0 to Filled-1, whatever their age; the order of the
        // floating-point additions is what must match to the bit.
        for (uint32_t i = 0; i < Filled; ++i) {
            const RqelPositionRec& slot = Slots[i];
            // A slot with X or Y equal to 0 holds no position and is skipped.
            if (slot.XinMM == 0 || slot.YinMM == 0) {
                continue;
            }
            // The age is the absolute difference in milliseconds of the day, so a sample just
            // before midnight is young when queried just after it.
            const double w = aWeightOfAge(std::llabs(qel::MsOfDayDiff(aTime, slot.TimeStampInMS)));
            if (w <= 0) {
                continue;
            }
            x += w * slot.XinMM;
            y += w * slot.YinMM;
            z += w * slot.ZinMM;
            vx += w * slot.VXinMMS;
            vy += w * slot.VYinMMS;
            vz += w * slot.VZinMMS;
            sum += w;
        }
        // No slot weighed, so there is no result; the filters then report LastValide false.
        if (sum <= 0) {
            return std::nullopt;
        }
        RqelPositionRec result = RqelPositionRec::Create();
        result.XinMM = static_cast<int32_t>(Round(x / sum));
        result.YinMM = static_cast<int32_t>(Round(y / sum));
        result.ZinMM = static_cast<int32_t>(Round(z / sum));
        result.VXinMMS = static_cast<int16_t>(Round(vx / sum));
        result.VYinMMS = static_cast<int16_t>(Round(vy / sum));
        result.VZinMMS = static_cast<int16_t>(Round(vz / sum));
        return result;
    }
};

// For an invalid result only the flag is compared, because the filters then return the previous
// result, whose values are not checked here.
void ExpectFilterResult(TqelAntennaData& aData, const RqelPositionRec& aResult,
                        const std::optional<RqelPositionRec>& anExpected, int32_t aTime) {
    ASSERT_EQ(aData.LastValide(), anExpected.has_value()) << "at " << aTime;
    if (!anExpected) {
        return;
    }
    EXPECT_EQ(aResult.TimeStampInMS, aTime);
    EXPECT_EQ(aResult.XinMM, anExpected->XinMM) << "at " << aTime;
    EXPECT_EQ(aResult.YinMM, anExpected->YinMM) << "at " << aTime;
    EXPECT_EQ(aResult.ZinMM, anExpected->ZinMM) << "at " << aTime;
    EXPECT_EQ(aResult.VXinMMS, anExpected->VXinMMS) << "at " << aTime;
    EXPECT_EQ(aResult.VYinMMS, anExpected->VYinMMS) << "at " << aTime;
    EXPECT_EQ(aResult.VZinMMS, anExpected->VZinMMS) << "at " << aTime;
}

TEST_F(AntennaListTest, FiltersWeighTheSameSamplesInTheSameOrderAsAVisitOfEverySlot) {
    BuildGaussWeightTable(85);
    for (const FilterRingCase& ringCase : kFilterRingCases) {
        SCOPED_TRACE(ringCase.Name);
        // Built without owner or control, and fed directly by AddData.
        TqelAntennaData data(nullptr, nullptr, 2, 0, 1, 1);
        FilterRingReference reference;
        // A fixed seed, so each run and each case draw the same samples.
        std::mt19937 random(7);
        std::vector<int32_t> times;
        for (int k = 0; k < ringCase.Count; ++k) {
            RqelPositionRec sample = RqelPositionRec::Create();
            sample.AntennaID = 2;
            sample.TimeStampInMS = ringCase.Stamp(k, static_cast<uint32_t>(random()));
            // Every eleventh slot holds no position.
            sample.XinMM = k % 11 == 4 ? 0 : 1 + static_cast<int32_t>(random() % 105000);
            sample.YinMM = 1 + static_cast<int32_t>(random() % 68000);
            sample.ZinMM = static_cast<int32_t>(random() % 3000);
            sample.VXinMMS = static_cast<int16_t>(static_cast<int32_t>(random() % 20001) - 10000);
            sample.VYinMMS = static_cast<int16_t>(static_cast<int32_t>(random() % 20001) - 10000);
            sample.VZinMMS = static_cast<int16_t>(static_cast<int32_t>(random() % 201) - 100);
            sample.Valid = true;
            data.AddData(sample);
            reference.Add(sample);
            times.push_back(sample.TimeStampInMS);
        }
        // Times around every stamp, and the edges of the day.
        std::vector<int32_t> queries = {1,
                                        500,
                                        999,
                                        1000,
                                        static_cast<int32_t>(qel::kMSecsPerDay) - 1,
                                        static_cast<int32_t>(qel::kMSecsPerDay) - 999,
                                        kFilterRingStartMS - 1000};
        // Queries run around every stamp and are wrapped into the day. A negative remainder stays
        // negative in C++ and is dropped, as is 0, which the filters read as the current time.
        for (const int32_t stamp : times) {
            for (const int32_t offset : {-1001, -999, -37, 0, 13, 500, 998, 1000}) {
                const int64_t at = (int64_t{stamp} + offset) % qel::kMSecsPerDay;
                if (at > 0) {
                    queries.push_back(static_cast<int32_t>(at));
                }
            }
        }
        for (const int32_t at : queries) {
            ExpectFilterResult(
                data, data.Weighted(at),
                reference.Filter(at,
                                 [](int64_t anAge) {
                                     // The Gauss weight by age, and 0 for ages past the end of the
                                     // table.
                                     return anAge < qel::kGaussWeightCount
                                                ? qel::GaussWeight(static_cast<int>(anAge))
                                                : 0.0;
                                 }),
                at);
            // Linear counts a sample when its age is no more than the frame, so a frame of -1
            // counts nothing and 50000000 counts every slot.
            for (const int32_t frame : {-1, 0, 40, 200, 999, 5000, 50000000}) {
                ExpectFilterResult(
                    data, data.Linear(at, frame),
                    reference.Filter(at,
                                     [frame](int64_t anAge) { return anAge <= frame ? 1.0 : 0.0; }),
                    at);
            }
            // Stop after a failed assertion so that one fault does not repeat for every remaining
            // query.
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

// Frequency is the number of samples younger than 5 s times 1000, divided by the age of the oldest
// one counted: 40 × 1000 / 4000 = 10.
TEST_F(AntennaListTest, FrequencyCountsTheSamplesOfTheLastFiveSeconds) {
    TqelAntennaData* data = FList.AddAntenna(&FControl, 2, 1, 1);
    EXPECT_EQ(data->Frequency(), 0);
    FClock.Set(EncodeDateTime(2026, 12, 11, 23, 59, 58, 0));
    for (int i = 0; i < 40; ++i) {
        FList.AddData(&FControl, Sample(2));
        FClock.Advance(100);
    }
    // Now 00:00:02: all 40 samples are younger than 5 s, the oldest 4000 ms old.
    EXPECT_EQ(data->Frequency(), 10);
    FClock.Advance(3000);
    // 00:00:05: the 19 samples from 00:00:00.100 (4900 ms old) on count.
    EXPECT_EQ(data->Frequency(), 19 * 1000 / 4900);
}

// Ids of TrackSize and above are never registered, counted or looked up. A sample with the unknown
// data state 12 is stored but not counted, and when it leaves the ring nothing is counted down.
// The 5000 OK samples that push it out give a count of 5000 and quality 100.
TEST_F(AntennaListTest, IdsBeyondTheTableAndUnknownDataStatesTouchNothing) {
    FList.AddData(&FControl, Sample(20000));
    FList.AddData(&FControl, Sample(TqelAntennaList::TrackSize));
    EXPECT_EQ(FList.Count(), 0);
    EXPECT_EQ(FList.MeasurementCount(), 0);
    EXPECT_EQ(FList.ItemByAntennaID(20000), nullptr);
    EXPECT_EQ(FList.AddAntenna(&FControl, 20000, 1, 5), nullptr);
    EXPECT_EQ(FList.LastKnownPos(20000).XinMM, 0);
    RqelPositionRec copied = Sample(1);
    EXPECT_FALSE(FList.CopyLastKnownPos(20000, copied));
    EXPECT_EQ(copied.XinMM, 0);

    FList.AddData(&FControl, Sample(12, 1000, 2000, static_cast<TqelDataStatus>(12)));
    TqelAntennaData* data = FList.ItemByAntennaID(12);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->LastKnown().DataState, 12) << "stored";
    EXPECT_EQ(FList.MeasurementCount(), 0) << "not counted";
    EXPECT_EQ(FList.GetStatisticsState(static_cast<TqelDataStatus>(12)), 0);
    // Taking it off the ring again counts nothing down.
    AddSamples(12, 5000);
    EXPECT_EQ(FList.MeasurementCount(), 5000);
    EXPECT_EQ(data->GetDataStatistics(ldsOK), 5000);
    EXPECT_EQ(data->Quality(), 100);
}

TEST_F(AntennaListTest, LookUpsByVestIdMacAddressAndCopiedIdentity) {
    TqelAntennaData* data = FList.AddAntenna(&FControl, 21, 2, 33);
    data->setVestID(QStringLiteral("V7"));
    data->setMacAddress(QStringLiteral("00:11"));
    data->setAthleteName(QStringLiteral("Ada"));
    EXPECT_EQ(FList.ItemByVestID(QStringLiteral("V7")), data);
    // Vest ids are compared case-sensitively.
    EXPECT_EQ(FList.ItemByVestID(QStringLiteral("v7")), nullptr);
    EXPECT_EQ(FList.ItemByMacAddress(QStringLiteral("00:11")), data);
    RqelAntennaIdentity identity;
    ASSERT_TRUE(FList.CopyIdentity(21, identity));
    EXPECT_EQ(identity.AntennaID, 21);
    EXPECT_EQ(identity.TPid, 33);
    EXPECT_EQ(identity.Enabled, 2);
    EXPECT_EQ(identity.AthleteName, QStringLiteral("Ada"));
    // A failed CopyIdentity leaves an empty identity, so the vest id "V7" from the copy above is
    // gone.
    EXPECT_FALSE(FList.CopyIdentity(22, identity));
    EXPECT_TRUE(identity.VestID.isEmpty());
}

}  // namespace
