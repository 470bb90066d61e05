// Positions computed from synthetic transponders whose samples went through the intake.

#include <cmath>
#include <numbers>
#include <thread>
#include <tuple>
#include <vector>

#include "model/transponder/position_memo.h"
#include "transponder_fixture.h"

namespace {

using qel::test::PositionSample;
using qel::test::SignalLog;

// The X and Y in metres that calcPosition and CalcLongAvgPos report when they find no position;
// the no-position cases compare against it within 1e-9, the other tests exactly.
constexpr double kNoPosition = 99999.999;
// Antenna ids registered as the transponder's antennas 1 to 4 (slot 4 is stored as 0).
constexpr uint16_t kFirstAntenna = 11;

// One synthetic sample, in millimetres at a time in ms; Synthetic turns Antenna 1 to 4 into
// antenna id kFirstAntenna + Antenna - 1, so the default 1 sends it as id 11.
struct AlgoSample {
    int32_t TimeInMS;
    int32_t XinMM;
    int32_t YinMM;
    int Antenna = 1;
};
using AlgoSamples = std::vector<AlgoSample>;

// AlgoSamples every aStepMS from aFrom to aTo (both included) at one place.
AlgoSamples AlgoTrack(int32_t aFrom, int32_t aTo, int32_t aStepMS, int32_t aXinMM, int32_t aYinMM) {
    AlgoSamples samples;
    // aTo is included only when aTo - aFrom is a multiple of aStepMS: 4500 to 4925 in steps of 25
    // gives 18 samples, the last at 4925.
    for (int32_t t = aFrom; t <= aTo; t += aStepMS) {
        samples.push_back({t, aXinMM, aYinMM});
    }
    return samples;
}

// Takes the first list by value and appends the second unsorted, so the parts must be joined in
// time order, as JumpBeforeTime and the SportVU cases do.
AlgoSamples operator+(AlgoSamples aFirst, const AlgoSamples& aSecond) {
    aFirst.insert(aFirst.end(), aSecond.begin(), aSecond.end());
    return aFirst;
}

// x = t² / 1000 mm every 25 ms: a curve, so that averaging the ends moves the result.
AlgoSamples Curve() {
    AlgoSamples samples;
    // Integer division truncates: t = 1025 gives 1050625 / 1000 = 1050 mm, and t = 1050 gives 1102
    // mm rather than 1102.5.
    for (int32_t t = 0; t <= 2000; t += 25) {
        samples.push_back({t, t * t / 1000, 5000});
    }
    return samples;
}

// A dataset with the given smoothing settings and one transponder, fed through the intake.
class Synthetic {
public:
    // Settings go on the dataset before the transponder is built, and the duration is set only
    // after every sample has gone through AddSample.
    Synthetic(TqelPositionAlgorithm aDatasetAlgorithm, int32_t aSensitivity,
              const AlgoSamples& aSamples, int32_t aDurationInMS) {
        dataset.setPositionAlgorithm(aDatasetAlgorithm);
        dataset.setPositionSensitivity(aSensitivity);
        // Registers antenna ids 11 to 14 as the dataset's entries for antennas 1 to 4, so an
        // AlgoSample's Antenna n reaches the transponder as a known antenna.
        for (int antenna = 1; antenna <= 4; ++antenna) {
            dataset.setAntennaEntry(kFirstAntenna + antenna - 1,
                                    {0, static_cast<uint8_t>(antenna)});
        }
        // Built directly with the dataset's address instead of through AddTransponder; the fixture
        // owns it through the unique_ptr.
        tp = std::make_unique<TqelTransponderData>(&dataset, false);
        // Every case checks that the position reports this id as its TransponderID.
        tp->setTPid(17);
        for (const AlgoSample& s : aSamples) {
            tp->AddSample(s.TimeInMS,
                          PositionSample(s.XinMM, s.YinMM,
                                         static_cast<uint16_t>(kFirstAntenna + s.Antenna - 1)));
        }
        dataset.setDurationInMS(aDurationInMS);
    }

    // Declared before tp: members are destroyed in reverse order, so the transponder built with
    // this dataset's address goes first.
    TqelDataset dataset;
    std::unique_ptr<TqelTransponderData> tp;
};

// One table row: DatasetAlgorithm and Sensitivity go on the dataset, Algorithm on the transponder,
// Ball makes it a ball, and the transponder is asked at TimeInMS; the rest is the expected answer,
// with X and Y in metres.
struct PositionCase {
    const char* Name;
    TqelPositionAlgorithm DatasetAlgorithm;
    int32_t Sensitivity;
    TqelPositionAlgorithm Algorithm;
    bool Ball;
    AlgoSamples Input;
    int32_t DurationInMS;
    int32_t TimeInMS;
    bool OnField;
    double XinM;
    double YinM;
    // Angle and the spike times default to 0 so that most rows can leave them out of the
    // aggregate.
    double Angle = 0;
    int32_t SpikeLow = 0;
    int32_t SpikeHigh = 0;
};

// 40 Hz at (10 m, 20 m) around 5000 ms, the samples up to 4925 ms 20 m further on: a jump of
// 20 m in 25 ms between 4925 and 4950, two samples before the time.
AlgoSamples JumpBeforeTime() {
    // At 5000 ms the window holds the 10 m samples after the jump and the 30 m samples before it;
    // the non-ball SportVU row expects SpikeLow at 4950, the first sample after the jump.
    return AlgoTrack(4500, 4925, 25, 30000, 20000) + AlgoTrack(4950, 5500, 25, 10000, 20000);
}

// Built once on first use; ValuesIn copies the rows into the suite, so the vector's lifetime only
// matters for that copy.
const std::vector<PositionCase>& Cases() {
    // Worked rows: LinearGap10000 puts 1 m at 1000 and 11 m at 11000, so halfway at 6000 gives 6
    // m. LinearSensitivity10 averages 855, 902, 950 and 1000 mm to 926.75 mm, at 962 ms (962.5
    // truncated), and 1050, 1102, 1155 and 1210 mm to 1129.25 mm at 1062 ms, so 1010 lies 48 of
    // 100 ms along. WeightedAntennas1And3 gives (10 + 14) / 2 = 12 m and (20 + 30) / 2 = 25 m.
    static const std::vector<PositionCase> cases = {
        {"NoSamplesLastKnown",
         posLastKnown,
         75,
         posLastKnown,
         false,
         {},
         0,
         0,
         false,
         kNoPosition,
         kNoPosition},
        {"NoSamplesClosestKnown",
         posLastKnown,
         75,
         posClosestKnown,
         false,
         {},
         0,
         0,
         false,
         kNoPosition,
         kNoPosition},
        {"NoSamplesLinear",
         posLastKnown,
         75,
         posLinearInterpolation,
         false,
         {},
         0,
         0,
         false,
         kNoPosition,
         kNoPosition},
        {"NoSamplesWeighted",
         posLastKnown,
         75,
         posWeightedAverage,
         false,
         {},
         0,
         0,
         false,
         kNoPosition,
         kNoPosition},
        {"NoSamplesSportVU",
         posLastKnown,
         75,
         posWeightedSportVU,
         false,
         {},
         0,
         0,
         false,
         kNoPosition,
         kNoPosition},
        // Without the clamp neither time would find a sample within 2 s.
        {"NegativeTimeIsZero",
         posLastKnown,
         1,
         posLastKnown,
         false,
         {{0, 1000, 2000}, {3000, 4000, 5000}},
         5000,
         -5000,
         true,
         1.0,
         2.0},
        {"TimeBeyondDurationIsDuration",
         posLastKnown,
         1,
         posLastKnown,
         false,
         {{0, 1000, 2000}, {5000, 4000, 5000}},
         5000,
         9000,
         true,
         4.0,
         5.0},
        {"ClosestKnownTieGoesToLater",
         posClosestKnown,
         1,
         posClosestKnown,
         false,
         {{960, 1000, 1000}, {1040, 2000, 2000}},
         2000,
         1000,
         true,
         2.0,
         2.0},
        {"ClosestKnownNearerEarlier",
         posClosestKnown,
         1,
         posClosestKnown,
         false,
         {{970, 1000, 1000}, {1040, 2000, 2000}},
         2000,
         1000,
         true,
         1.0,
         1.0},
        {"LastKnown2000Back",
         posLastKnown,
         1,
         posLastKnown,
         false,
         {{1000, 1500, 2500}},
         5000,
         3000,
         true,
         1.5,
         2.5},
        {"LastKnown2001Back",
         posLastKnown,
         1,
         posLastKnown,
         false,
         {{1000, 1500, 2500}},
         5000,
         3001,
         false,
         kNoPosition,
         kNoPosition},
        {"LinearAtNewestSample",
         posLinearInterpolation,
         1,
         posLinearInterpolation,
         false,
         {{1000, 1000, 1000}, {1100, 2000, 2000}},
         5000,
         1100,
         false,
         kNoPosition,
         kNoPosition},
        {"LinearAfterNewestSample",
         posLinearInterpolation,
         1,
         posLinearInterpolation,
         false,
         {{1000, 1000, 1000}, {1100, 2000, 2000}},
         5000,
         1150,
         false,
         kNoPosition,
         kNoPosition},
        {"LinearGap10000",
         posLinearInterpolation,
         1,
         posLinearInterpolation,
         false,
         {{1000, 1000, 3000}, {11000, 11000, 3000}},
         20000,
         6000,
         true,
         6.0,
         3.0},
        {"LinearGap10001",
         posLinearInterpolation,
         1,
         posLinearInterpolation,
         false,
         {{1000, 1000, 3000}, {11001, 11000, 3000}},
         20000,
         6000,
         false,
         kNoPosition,
         kNoPosition},
        // The bracketing samples 1000 (1.000 m) and 1025 (1.050 m).
        {"LinearSensitivity1", posLinearInterpolation, 1, posLinearInterpolation, false, Curve(),
         2000, 1010, true, 1.02, 5.0},
        // Ends averaged over 100 ms: 925..1000 (0.92675 m at 962 ms) and 1025..1100 (1.12925 m
        // at 1062 ms).
        {"LinearSensitivity10", posLinearInterpolation, 10, posLinearInterpolation, false, Curve(),
         2000, 1010, true, 0.92675 + 48 * (1.12925 - 0.92675) / 100, 5.0},
        {"LinearSkipsUnusableNeighbour",
         posLinearInterpolation,
         1,
         posLinearInterpolation,
         false,
         {{1000, 1000, 1000}, {1050, 0, 0}, {1100, 3000, 1000}},
         5000,
         1050,
         true,
         2.0,
         1.0},
        // Whatever the weights: the mean of the two antennas' means, no angle.
        {"WeightedAntennas1And3",
         posWeightedAverage,
         75,
         posWeightedAverage,
         false,
         {{4900, 10000, 20000, 1}, {5300, 14000, 30000, 3}},
         10000,
         5000,
         true,
         12.0,
         25.0},
        // Slot 3 lies east of slot 0 (antenna 4): the angle points back west.
        {"WeightedAntennas4And3",
         posWeightedAverage,
         75,
         posWeightedAverage,
         false,
         {{4900, 10000, 20000, 4}, {5300, 14000, 20000, 3}},
         10000,
         5000,
         true,
         12.0,
         20.0,
         std::numbers::pi},
        // The window is open: samples 999 ms away are left out.
        {"WeightedOpenWindow",
         posWeightedAverage,
         75,
         posWeightedAverage,
         false,
         {{4001, 50000, 50000}, {5998, 10000, 20000}, {5999, 60000, 60000}},
         10000,
         5000,
         true,
         10.0,
         20.0},
        {"WeightedOutsideWindow",
         posWeightedAverage,
         75,
         posWeightedAverage,
         false,
         {{4000, 10000, 20000}, {6000, 10000, 20000}},
         10000,
         5000,
         false,
         kNoPosition,
         kNoPosition},
        // Sensitivity 0 has no Gaussian: the kernel counts only the time itself, never NaN.
        {"WeightedSensitivity0AtSample",
         posWeightedAverage,
         0,
         posWeightedAverage,
         false,
         {{4975, 10000, 20000}, {5000, 11000, 21000}, {5025, 12000, 22000}},
         10000,
         5000,
         true,
         11.0,
         21.0},
        {"WeightedSensitivity0BetweenSamples",
         posWeightedAverage,
         0,
         posWeightedAverage,
         false,
         {{4975, 10000, 20000}, {5025, 12000, 22000}},
         10000,
         5000,
         false,
         kNoPosition,
         kNoPosition},
        {"SportVUSensitivity0", posWeightedSportVU, 0, posWeightedSportVU, false,
         AlgoTrack(4900, 5100, 25, 10000, 20000), 10000, 5010, false, kNoPosition, kNoPosition},
        // The kernel follows the dataset: under last known a ball's weighted average takes only
        // the sample at the time.
        {"BallWeightedUnderLastKnown",
         posLastKnown,
         75,
         posWeightedAverage,
         true,
         {{4975, 10000, 20000}, {5000, 11000, 21000}, {5025, 12000, 22000}},
         10000,
         5000,
         true,
         11.0,
         21.0},
        {"SportVUThreeUsable",
         posWeightedSportVU,
         75,
         posWeightedSportVU,
         false,
         {{4950, 10000, 20000}, {4975, 0, 0}, {5000, 10000, 20000}, {5050, 10000, 20000}},
         10000,
         5000,
         false,
         kNoPosition,
         kNoPosition},
        {"SportVUFourUsable",
         posWeightedSportVU,
         75,
         posWeightedSportVU,
         false,
         {{4950, 10000, 20000},
          {4975, 10000, 20000},
          {5000, 10000, 20000},
          {5050, 10000, 20000},
          {5075, 10000, 20000}},
         10000,
         5000,
         true,
         10.0,
         20.0},
        {"SportVUJumpBeforeTime", posWeightedSportVU, 75, posWeightedSportVU, false,
         JumpBeforeTime(), 10000, 5000, true, 10.0, 20.0, 0, 4950},
        {"SportVUPauseAfterTime", posWeightedSportVU, 75, posWeightedSportVU, false,
         AlgoTrack(4500, 5100, 25, 10000, 20000) + AlgoTrack(5350, 5500, 25, 10000, 20000), 10000,
         5000, true, 10.0, 20.0, 0, 0, 5100},
        {"SportVUNoSampleWithin999After", posWeightedSportVU, 75, posWeightedSportVU, false,
         AlgoTrack(4500, 4975, 25, 10000, 20000) + AlgoSamples{{6000, 10000, 20000}}, 10000, 5000,
         false, kNoPosition, kNoPosition},
        {"SportVUAtNewestSample", posWeightedSportVU, 75, posWeightedSportVU, false,
         AlgoTrack(4500, 5000, 25, 10000, 20000), 10000, 5000, true, 10.0, 20.0},
    };
    return cases;
}

// An empty fixture: TEST_P needs a class to hang the table's rows on.
class PositionAlgorithms : public ::testing::TestWithParam<PositionCase> {};

// Every row runs through the same steps: build the dataset, set the role and algorithm, ask one
// time, and compare each field of the answer.
TEST_P(PositionAlgorithms, PositionAtTime) {
    const PositionCase& c = GetParam();
    Synthetic s(c.DatasetAlgorithm, c.Sensitivity, c.Input, c.DurationInMS);
    // Only rows with Ball set change the role; the rest keep the transponder's default role.
    if (c.Ball) {
        s.tp->setRole(roleBall);
    }
    // The transponder's algorithm can differ from the dataset's; BallWeightedUnderLastKnown asks
    // for weighted average on a dataset set to last known.
    s.tp->SetPositionFunction(c.Algorithm);
    const RqelCalculatedPosition p = s.tp->calcPosition(c.TimeInMS);
    EXPECT_EQ(p.OnField, c.OnField);
    EXPECT_NEAR(p.XinM, c.XinM, 1e-9);
    EXPECT_NEAR(p.YinM, c.YinM, 1e-9);
    EXPECT_NEAR(p.Angle, c.Angle, 1e-12);
    EXPECT_EQ(p.SpikeLow, c.SpikeLow);
    EXPECT_EQ(p.SpikeHigh, c.SpikeHigh);
    // 17 is the id Synthetic gives its transponder.
    EXPECT_EQ(p.TransponderID, 17);
    // No row expects a position that is valid for speed, whatever algorithm computed it.
    EXPECT_FALSE(p.ValideForSpeed);
    // A found position carries a height of 1.5 m; a missing one leaves ZinM at 0.
    if (c.OnField) {
        EXPECT_DOUBLE_EQ(p.ZinM, 1.5);
    } else {
        EXPECT_EQ(p.ZinM, 0);
    }
}

// GoogleTest builds each test name from the row's Name, so names must be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, PositionAlgorithms, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<PositionCase>& anInfo) {
                             return std::string(anInfo.param.Name);
                         });

// The same input as SportVUJumpBeforeTime, but as a ball: no spike is cut off, so the 30 m samples
// before the jump take part in the mean.
TEST(PositionAlgorithmsBall, AJumpOfTheBallStaysInTheRun) {
    Synthetic s(posWeightedSportVU, 75, JumpBeforeTime(), 10000);
    s.tp->setRole(roleBall);
    s.tp->SetPositionFunction(posWeightedSportVU);
    const RqelCalculatedPosition p = s.tp->calcPosition(5000);
    ASSERT_TRUE(p.OnField);
    EXPECT_EQ(p.SpikeLow, 0);
    // The samples 20 m away pull the mean east.
    EXPECT_GT(p.XinM, 10.5);
}

// The samples from 1000 to 2700 fall inside 500 to 5000 and the one at 9000 does not. Antenna 1
// averages (10, 20) and (12, 20) to (11, 20), and antenna 3 averages its three (20, 30) samples to
// (20, 30), so the mean of the means is (15.5, 25). The 0, 0 sample at 2700 must be left out:
// counting it would give antenna 3 an x of 15 and an overall x of 13.
TEST(PositionAlgorithmsLongAverage, MeanOfTheAntennaMeans) {
    Synthetic s(posWeightedAverage, 75,
                {{1000, 10000, 20000, 1},
                 {1500, 20000, 30000, 3},
                 {2000, 12000, 20000, 1},
                 {2500, 20000, 30000, 3},
                 {2600, 20000, 30000, 3},
                 {2700, 0, 0, 3},
                 {9000, 50000, 50000, 1}},
                10000);
    RqelCalculatedPosition p = s.tp->CalcLongAvgPos(500, 5000);
    EXPECT_TRUE(p.OnField);
    EXPECT_DOUBLE_EQ(p.XinM, 15.5);
    EXPECT_DOUBLE_EQ(p.YinM, 25.0);
    EXPECT_EQ(p.TransponderID, 17);
    EXPECT_EQ(p.Angle, 0);

    // No sample lies between 3000 and 8000, so there is no position.
    p = s.tp->CalcLongAvgPos(3000, 8000);
    EXPECT_FALSE(p.OnField);
    EXPECT_EQ(p.XinM, kNoPosition);
}

// The weighted average walks its window a block of samples at a time: a window across two
// blocks gives what the same samples give within one, bit for bit.
TEST(PositionAlgorithmsWeightedAverage, AWindowAcrossTwoBlocksOfSamplesGivesWhatOneBlockGives) {
    // In across, sample i is at time i, so the first block holds times 0 to kBlock - 1.
    constexpr int32_t kBlock = TqelTransponderData::SampleArray::GrowthStep;
    // A sample every ms, each at its own place and on all four antennas in turn.
    const auto track = [](int32_t aFrom, int32_t aTo) {
        AlgoSamples samples;
        for (int32_t t = aFrom; t <= aTo; ++t) {
            samples.push_back({t, 10000 + t % 997, 20000 + t % 89, 1 + t % 4});
        }
        return samples;
    };
    // across starts at 0, so its first block boundary lies between kBlock - 1 and kBlock; within
    // starts 2500 ms before kBlock, early enough for every window asked.
    const Synthetic across(posWeightedAverage, 75, track(0, kBlock + 1500), kBlock + 1500);
    const Synthetic within(posWeightedAverage, 75, track(kBlock - 2500, kBlock + 1500),
                           kBlock + 1500);
    // With sensitivity 75 the window takes samples less than 999 ms away (WeightedOpenWindow).
    // kBlock - 1000 ends the window at kBlock - 2, kBlock - 999 ends it on the first block's last
    // sample, kBlock - 1 and kBlock straddle the boundary, and kBlock + 998 starts on the second
    // block's first sample.
    for (const int32_t t : {kBlock - 1000, kBlock - 999, kBlock - 1, kBlock, kBlock + 998}) {
        RqelCalculatedPosition got;
        RqelCalculatedPosition expected;
        ASSERT_TRUE(across.tp->calcPositionByWeightedAverage(t, got));
        ASSERT_TRUE(within.tp->calcPositionByWeightedAverage(t, expected));
        // std::tie compares with ==, so the two walks must agree exactly, not within a tolerance.
        EXPECT_EQ(std::tie(got.XinM, got.YinM, got.ZinM, got.Angle),
                  std::tie(expected.XinM, expected.YinM, expected.ZinM, expected.Angle))
            << t;
    }
}

// While the dataset records, a live step's weighted average near the live end goes on from
// where the walk of an earlier step stopped. As samples keep coming (on four antennas, some
// unusable, in one run some out of time order), past a window's end and across a change of the
// sensitivity, each position and its count of samples must be what a walk over all samples
// gives.
TEST(PositionAlgorithmsWeightedAverage, AWalkGoneOnAsSamplesComeGivesWhatAWholeWalkGives) {
    // The whole walk runs twice: once with samples in time order, once with some added after later
    // ones.
    for (const bool outOfOrder : {false, true}) {
        SCOPED_TRACE(outOfOrder ? "some samples out of order" : "samples in order");
        // Starts without samples and with duration 0; samples and duration grow step by step
        // below.
        Synthetic s(posWeightedAverage, 10, {}, 0);
        s.dataset.setRecording(true);
        // The memo outlives each step's scope, so a later step can go on from what an earlier one
        // left in it.
        qel::PositionMemo memo;
        // Counts the asked times for which the memo already held a partial average at that very
        // time with at least one sample walked.
        int32_t goneOn = 0;
        // 480 steps of 25 ms; i counts the samples added so far.
        for (int32_t t = 25, i = 0; t <= 12000; t += 25, ++i) {
            // Every eleventh sample lies on x 0, which the average leaves out.
            const int32_t x = i % 11 == 0 ? 0 : 10000 + (i * i) % 977;
            // Often one comes before an earlier one: a window may then start between two
            // pairs of samples that each step over its start.
            const int32_t time = outOfOrder && i % 8 == 3 ? t + 37 : t;
            // With outOfOrder, i = 3 is added at 137 ms before i = 4 at 125 ms.
            s.tp->AddSample(time, PositionSample(x, 20000 + (i * 53) % 301,
                                                 static_cast<uint16_t>(kFirstAntenna + i % 4)));
            // The duration follows t, not the shifted sample time, so a shifted sample can lie up
            // to 37 ms past the duration.
            s.dataset.setDurationInMS(t);
            // From 3500 ms on, windows are weighed with sensitivity 30, so a partial walked under
            // 10 must not be reused as it stands.
            if (t == 3500) {
                s.dataset.setPositionSensitivity(30);
            }
            // The live end, and a little beyond it: the last time a position is worked out.
            for (int32_t at = std::max((t - 1090) / 10 * 10, 2000); at <= t; at += 10) {
                // at runs in multiples of 10 from about 1090 ms before t, but never before 2000: t
                // = 3025 gives (1935 / 10) * 10 = 1930, raised to 2000. PartialFor is read before
                // the scoped call, so it shows what earlier steps left.
                const qel::PositionMemo::PartialAverage& partial = memo.PartialFor(at);
                goneOn += partial.Time == at && partial.Next > partial.First ? 1 : 0;
                // used is the number of samples the scoped call reports as weighed.
                const int64_t usedBefore = s.dataset.GaussianUsedSamplesCount();
                RqelCalculatedPosition got;
                bool found = false;
                {
                    const qel::PositionMemoScope step(*s.tp, memo);
                    found = s.tp->calcPositionByWeightedAverage(at, got);
                }
                const int64_t used = s.dataset.GaussianUsedSamplesCount() - usedBefore;
                RqelCalculatedPosition expected;
                // Asked again outside any scope, the transponder walks the whole window; that
                // answer is what the scoped one must equal.
                EXPECT_EQ(found, s.tp->calcPositionByWeightedAverage(at, expected));
                EXPECT_EQ(std::tie(got.XinM, got.YinM, got.ZinM, got.Angle, got.OnField),
                          std::tie(expected.XinM, expected.YinM, expected.ZinM, expected.Angle,
                                   expected.OnField))
                    << at << " at " << t;
                // The right side is what the unscoped call added: a walk that went on must count
                // the same samples as a whole walk.
                EXPECT_EQ(used, s.dataset.GaussianUsedSamplesCount() - usedBefore - used)
                    << at << " at " << t;
            }
        }
        // Makes sure the going-on path was taken most of the time rather than a whole walk every
        // time.
        EXPECT_GT(goneOn, 40000);
        s.dataset.setRecording(false);
    }
}

// Without a dataset a transponder gives no position even at one of its samples, and its algorithm
// stays unassigned.
TEST(PositionAlgorithmsWithoutDataset, NoPosition) {
    TqelTransponderData tp(nullptr, false);
    tp.AddSample(100, PositionSample(1000, 2000));
    const RqelCalculatedPosition p = tp.calcPosition(100);
    EXPECT_FALSE(p.OnField);
    EXPECT_EQ(p.XinM, kNoPosition);
    EXPECT_EQ(tp.PositionAlgorithm(), TqelTransponderData::PositionFunctionUnassigned);
}

// 9 is not one of the algorithms, and the transponder falls back to closest known: at 1030 the
// sample at 1040 is 10 ms away and the one at 1000 is 30 ms away, so x is 2 m.
TEST(PositionSelection, UnknownAlgorithmIsClosestKnown) {
    Synthetic s(posLastKnown, 1, {{1000, 1000, 1000}, {1040, 2000, 2000}}, 5000);
    s.tp->SetPositionFunction(static_cast<TqelPositionAlgorithm>(9));
    EXPECT_EQ(s.tp->PositionAlgorithm(), posClosestKnown);
    EXPECT_DOUBLE_EQ(s.tp->calcPosition(1030).XinM, 2.0);
}

// --- Cache and override ---

// Moving east at 1 m/s: x = t mm.
AlgoSamples Eastward(int32_t aTo) {
    // Samples from 25 ms every 25 ms; linear interpolation at 3010 gives 3.01 m.
    AlgoSamples samples;
    for (int32_t t = 25; t <= aTo; t += 25) {
        samples.push_back({t, t, 3000});
    }
    return samples;
}

class PositionCache : public ::testing::Test {
protected:
    // Linear interpolation at sensitivity 1 over 6 s; the counters are reset after construction so
    // each test counts only its own calls.
    PositionCache() : s(posLinearInterpolation, 1, Eastward(6000), 6000) {
        s.dataset.resetCacheStats();
        s.dataset.resetGaussianStats();
    }

    Synthetic s;
};

// The second call is served from the cache: two requests, one hit, and one position worked out.
TEST_F(PositionCache, ATimeAskedTwiceIsOneHit) {
    const RqelCalculatedPosition first = s.tp->calcPosition(3010);
    const RqelCalculatedPosition second = s.tp->calcPosition(3010);
    EXPECT_DOUBLE_EQ(first.XinM, 3.01);
    EXPECT_DOUBLE_EQ(second.XinM, 3.01);
    EXPECT_EQ(s.dataset.CacheRequests(), 2);
    EXPECT_EQ(s.dataset.CacheHits(), 1);
    // GaussianCalculationCount counts positions worked out, here under linear interpolation too.
    EXPECT_EQ(s.dataset.GaussianCalculationCount(), 1) << "computed once";
    EXPECT_TRUE(s.tp->PositionCacheAllocated());
}

// With a duration of 6000 the last second begins after 5000: 5010 is worked out on every call
// while recording, 5000 is cached.
TEST_F(PositionCache, TheLastSecondOfARecordingIsComputedEachTime) {
    s.dataset.setRecording(true);
    (void)s.tp->calcPosition(5010);
    (void)s.tp->calcPosition(5010);
    EXPECT_EQ(s.dataset.CacheHits(), 0);
    EXPECT_EQ(s.dataset.GaussianCalculationCount(), 2);
    // Just before the last second it is cached again.
    (void)s.tp->calcPosition(5000);
    (void)s.tp->calcPosition(5000);
    EXPECT_EQ(s.dataset.CacheHits(), 1);
    s.dataset.setRecording(false);
}

// The temporary position answers 5000 with the given place, SpikeLow set to 5000 and the
// transponder's current id.
TEST_F(PositionCache, TheOverrideAnswersItsTimeUntilAnotherIsAsked) {
    s.tp->setTPid(23);
    s.tp->SetTempPosition(5000, 1.5, 2.5);
    for (int round = 0; round < 2; ++round) {
        const RqelCalculatedPosition p = s.tp->calcPosition(5000);
        EXPECT_TRUE(p.OnField);
        EXPECT_EQ(p.XinM, 1.5);
        EXPECT_EQ(p.YinM, 2.5);
        EXPECT_EQ(p.SpikeLow, 5000);
        EXPECT_EQ(p.TransponderID, 23);
    }
    // Asking 5100 ends the override; 5000 then gives the position from the samples again, 5 m east
    // at 3 m.
    EXPECT_DOUBLE_EQ(s.tp->calcPosition(5100).XinM, 5.1);
    const RqelCalculatedPosition real = s.tp->calcPosition(5000);
    EXPECT_DOUBLE_EQ(real.XinM, 5.0);
    EXPECT_DOUBLE_EQ(real.YinM, 3.0);
    EXPECT_EQ(real.SpikeLow, 0);
}

// Without a scope, 5010 is worked out twice (the tail) and 3010 once, then hit: three worked out,
// one hit.
TEST_F(PositionCache, AStepScopeWorksOutEachTimeOnceAndCountsAsWithout) {
    s.dataset.setRecording(true);
    std::vector<RqelCalculatedPosition> unscoped;
    for (int32_t t : {5010, 5010, 3010, 3010}) {
        unscoped.push_back(s.tp->calcPosition(t));
    }
    const int32_t requests = s.dataset.CacheRequests();
    const int32_t hits = s.dataset.CacheHits();
    const int64_t computed = s.dataset.GaussianCalculationCount();
    ASSERT_EQ(computed, 3) << "the tail twice, the cached time once";
    s.dataset.resetCacheStats();
    s.dataset.resetGaussianStats();
    // Drops the cached 3010 so the scoped run starts from the same empty cache as the unscoped
    // one.
    s.tp->invalidatePositionCache();

    std::vector<RqelCalculatedPosition> scoped;
    {
        const qel::PositionMemoScope step(*s.tp);
        for (int32_t t : {5010, 5010, 3010, 3010}) {
            scoped.push_back(s.tp->calcPosition(t));
        }
    }
    // The scope changes how often positions are worked out, not the request and hit counts the
    // dataset reports.
    EXPECT_EQ(s.dataset.CacheRequests(), requests);
    EXPECT_EQ(s.dataset.CacheHits(), hits);
    // Within the scope 5010 is worked out once and reused; 3010 once.
    EXPECT_EQ(s.dataset.GaussianCalculationCount(), 2) << "the tail time once";
    ASSERT_EQ(scoped.size(), unscoped.size());
    const auto fields = [](const RqelCalculatedPosition& p) {
        return std::make_tuple(p.XinM, p.YinM, p.ZinM, p.Angle, p.SpikeLow, p.SpikeHigh,
                               p.TransponderID, p.OnField, p.ValideForSpeed);
    };
    for (size_t i = 0; i < scoped.size(); ++i) {
        // Every field must match the unscoped answer exactly.
        EXPECT_EQ(fields(scoped[i]), fields(unscoped[i])) << i;
    }
    // Once the scope has ended, the tail is computed again.
    (void)s.tp->calcPosition(5010);
    // After the scope, 5010 is worked out again: two from the scope plus this one.
    EXPECT_EQ(s.dataset.GaussianCalculationCount(), 3);
    s.dataset.setRecording(false);
}

// Both transponders record, so 5010 and 5020 lie in their last second and only a scope can reuse
// them.
TEST_F(PositionCache, AStepScopeForgetsOnInvalidationAndServesOnlyItsTransponder) {
    s.dataset.setRecording(true);
    Synthetic other(posLinearInterpolation, 1, Eastward(6000), 6000);
    other.dataset.setRecording(true);
    const qel::PositionMemoScope step(*s.tp);
    (void)s.tp->calcPosition(5010);
    // Invalidating the cache also empties the scope's memo, so 5010 is worked out again: a count
    // of 2.
    s.tp->invalidatePositionCache();
    (void)s.tp->calcPosition(5010);
    EXPECT_EQ(s.dataset.GaussianCalculationCount(), 2) << "forgotten with the cache";
    (void)s.tp->calcPosition(5020);
    {
        // The inner scope serves only other.tp; its 5010 is worked out once.
        const qel::PositionMemoScope inner(*other.tp);
        (void)other.tp->calcPosition(5010);
    }
    (void)other.tp->calcPosition(5010);
    // Once the inner scope has ended, other's 5010 is worked out again: 1 + 1.
    EXPECT_EQ(other.dataset.GaussianCalculationCount(), 2) << "its scope has ended";
    // The outer scope serves its transponder again, with what the inner one left in place.
    (void)s.tp->calcPosition(5020);
    // 5020 was worked out once before the inner scope (count 3); the outer scope reuses it now.
    EXPECT_EQ(s.dataset.GaussianCalculationCount(), 3);
    other.dataset.setRecording(false);
    s.dataset.setRecording(false);
}

// A step scope remembers a speed over positions the cache keeps into the next scope, and counts
// its positions as the hits they would be; one worked out under another maximum is not reused.
TEST(PositionMemoSpeeds, ASettledSpeedServesTheNextScopeUntilTheMaximumChanges) {
    // x = 18 t mm, a steady 18 m/s.
    AlgoSamples fast;
    for (int32_t t = 25; t <= 6000; t += 25) {
        fast.push_back({t, 18 * t, 3000});
    }
    Synthetic s(posLinearInterpolation, 1, fast, 6000);
    const auto stepSpeed = [&s] {
        const qel::PositionMemoScope step(*s.tp);
        bool valid = false;
        // The speed at 3000 ms with 500 as the last argument; 3000 is not in a live tail, so its
        // positions stay cached between scopes.
        const double speed = s.tp->calcSpeed(3000, valid, 500);
        EXPECT_TRUE(valid);
        return speed;
    };
    const double first = stepSpeed();
    EXPECT_NEAR(first, 18.0, 1e-9);
    const int32_t requests = s.dataset.CacheRequests();
    const int32_t hits = s.dataset.CacheHits();
    const int64_t computed = s.dataset.GaussianCalculationCount();
    // The second scope reuses the settled speed: all 21 positions count as hits and none is worked
    // out.
    EXPECT_EQ(stepSpeed(), first);
    EXPECT_EQ(s.dataset.CacheRequests() - requests, 21) << "the frame's start, grid and end";
    EXPECT_EQ(s.dataset.CacheHits() - hits, 21);
    EXPECT_EQ(s.dataset.GaussianCalculationCount(), computed);
    // 15 m/s for soccer: each 0.9 m step counts as 0.75 m.
    s.dataset.setSportType(sportSoccer);
    EXPECT_NEAR(stepSpeed(), 15.0, 1e-9);
}

// Outside a step the last speed is kept for the next caller, also on another thread, which the
// statistics count as the hits its positions would be; a mark or the recording's live end has it
// worked out again.
TEST(PositionMemoSpeeds, TheLastSpeedOutsideAStepServesTheNextCallUntilItsPositionsChange) {
    AlgoSamples fast;
    for (int32_t t = 25; t <= 6000; t += 25) {
        fast.push_back({t, 18 * t, 3000});
    }
    Synthetic s(posLinearInterpolation, 1, fast, 6000);
    // Every call must return a valid speed; the time is reported when it does not.
    const auto speedAt = [&s](int32_t aTime) {
        bool valid = false;
        const double speed = s.tp->calcSpeed(aTime, valid, 500);
        EXPECT_TRUE(valid) << aTime;
        return speed;
    };
    const double first = speedAt(3000);
    EXPECT_NEAR(first, 18.0, 1e-9);
    const int32_t requests = s.dataset.CacheRequests();
    const int32_t hits = s.dataset.CacheHits();
    const int64_t computed = s.dataset.GaussianCalculationCount();
    double fromOtherThread = 0;
    // The other thread gets the kept speed without working out any position, and the statistics
    // count its 21 positions as hits.
    std::thread([&] { fromOtherThread = speedAt(3000); }).join();
    EXPECT_EQ(fromOtherThread, first);
    EXPECT_EQ(s.dataset.CacheRequests() - requests, 21) << "the frame's start, grid and end";
    EXPECT_EQ(s.dataset.CacheHits() - hits, 21);
    EXPECT_EQ(s.dataset.GaussianCalculationCount(), computed);

    // Samples taken out of the frame: positions and speed change.
    s.tp->setPositionStatus(2600, 3400, ldsInvalidated);
    // The mark takes samples from 2600 to 3400 out, so the kept speed and positions no longer
    // apply.
    const int64_t beforeMark = s.dataset.GaussianCalculationCount();
    (void)speedAt(3000);
    EXPECT_GT(s.dataset.GaussianCalculationCount(), beforeMark) << "worked out after the mark";
    // Restoring the samples gives back the first speed.
    s.tp->setPositionStatus(2600, 3400, ldsOK);
    EXPECT_EQ(speedAt(3000), first);

    // While recording, a frame that reaches into the last second is worked out at every call.
    s.dataset.setRecording(true);
    // The frame around 5200 reaches past 5000, into the last second of a 6000 ms recording.
    const double tail = speedAt(5200);
    const int64_t beforeTail = s.dataset.GaussianCalculationCount();
    // Same speed, but worked out anew: the live end is never kept.
    EXPECT_EQ(speedAt(5200), tail);
    EXPECT_GT(s.dataset.GaussianCalculationCount(), beforeTail) << "the live end is not kept";
    s.dataset.setRecording(false);
}

TEST_F(PositionCache, ASettingChangeClearsTheCacheAndTheCounters) {
    constexpr uint16_t antenna = 40;
    // Registered through the dataset, unlike the fixture's transponder, so dataset-wide setting
    // changes reach it.
    TqelTransponderData* registered = s.dataset.AddTransponder(antenna, nullptr, 0);
    ASSERT_NE(registered, nullptr);
    for (int32_t t = 25; t <= 2000; t += 25) {
        registered->AddSample(t, PositionSample(t, 1000, antenna));
    }
    (void)registered->calcPosition(1010);
    RqelCalculatedPosition cached;
    EXPECT_TRUE(registered->CachedPosition(1010, cached));
    // Changing the dataset's algorithm drops the cached position, resets the Gaussian counter and
    // hands the new algorithm to the registered transponder.
    s.dataset.setPositionAlgorithm(posWeightedAverage);
    EXPECT_FALSE(registered->CachedPosition(1010, cached));
    EXPECT_EQ(s.dataset.GaussianCalculationCount(), 0);
    EXPECT_EQ(registered->PositionAlgorithm(), posWeightedAverage);
    EXPECT_TRUE(registered->calcPosition(1010).OnField);
    EXPECT_EQ(s.dataset.GaussianCalculationCount(), 1);
    // Weighted average at 1010 over samples every 25 ms weighs more than 70 of them.
    EXPECT_GT(s.dataset.GaussianUsedSamplesCount(), 70);
}

// --- Marks ---

class PositionStatus : public qel::test::TransponderFixture {
protected:
    // Samples every 100 ms from 100 to 1000; tp, dataset and log come from the transponder
    // fixture.
    PositionStatus() {
        tp->setTPid(31);
        // x = t mm, except 1 m further east from 400 to 600 ms.
        for (int32_t t = 100; t <= 1000; t += 100) {
            tp->AddSample(t, PositionSample(t + (t >= 400 && t <= 600 ? 1000 : 0), 5000));
        }
        dataset.setDurationInMS(1000);
        // Linear interpolation at sensitivity 1 joins the two neighbouring samples.
        tp->SetPositionFunction(posLinearInterpolation);
        // The log is drained next, so each test sees only the notices its own calls produce.
        tp->setPositionSensitivity(1);
        (void)log.Take();
    }
    // Looks up the sample at that time and checks whether it is marked invalidated.
    bool Marked(int32_t aTimeInMS) {
        return tp->GetSample(tp->getSampleIndex(aTimeInMS)).GetStatus() == ldsInvalidated;
    }
    // Slot n of the 10 Hz slots lines up with the sample at n × 100 ms.
    bool SlotMarked(int32_t aSlot) { return tp->Get10HzSlot(aSlot).GetMarked(); }
    // The notice text the log must contain after a change of the marks for TPid 31.
    QString FilterNotice() const { return QStringLiteral("S changed %1 31").arg(int(itemFilter)); }
};

TEST_F(PositionStatus, MarksTheRangeAfterItsStartAndRestoresIt) {
    // 450 lies between 400 (1.4 m) and 500 (1.5 m), both in the shifted range: 1.45 m.
    EXPECT_DOUBLE_EQ(tp->calcPosition(450).XinM, 1.45);
    // The start is left out and the end included, so 400, 500 and 600 are marked; 450 then lies
    // between 300 (0.3 m) and 700 (0.7 m), giving 0.45 m.
    tp->setPositionStatus(300, 600, ldsInvalidated);
    EXPECT_EQ((std::vector<bool>{Marked(300), Marked(400), Marked(500), Marked(600), Marked(700)}),
              (std::vector<bool>{false, true, true, true, false}));
    EXPECT_EQ((std::vector<bool>{SlotMarked(3), SlotMarked(4), SlotMarked(5), SlotMarked(6),
                                 SlotMarked(7)}),
              (std::vector<bool>{false, true, true, true, false}));
    EXPECT_TRUE(log.Take().contains(FilterNotice()));
    // The cache was cleared: the marked samples are left out now.
    EXPECT_DOUBLE_EQ(tp->calcPosition(450).XinM, 0.45);

    // Setting ldsOK over the same range clears both the samples' and the slots' marks and brings
    // back 1.45 m.
    tp->setPositionStatus(300, 600, ldsOK);
    for (int32_t t : {400, 500, 600}) {
        EXPECT_FALSE(Marked(t)) << t;
        EXPECT_FALSE(SlotMarked(t / 100)) << t;
    }
    EXPECT_TRUE(log.Take().contains(FilterNotice()));
    EXPECT_DOUBLE_EQ(tp->calcPosition(450).XinM, 1.45);
}

// The range starts at the newest sample, which lies on its excluded start, so no sample is marked.
TEST_F(PositionStatus, ARangeAfterTheNewestSampleOnlyClearsAndNotifies) {
    (void)tp->calcPosition(450);
    RqelCalculatedPosition cached;
    ASSERT_TRUE(tp->CachedPosition(450, cached));
    tp->setPositionStatus(1000, 2000, ldsInvalidated);
    for (int32_t t = 100; t <= 1000; t += 100) {
        EXPECT_FALSE(Marked(t)) << t;
        EXPECT_FALSE(SlotMarked(t / 100)) << t;
    }
    // Even with nothing marked, the cache is cleared, the notice is sent and the dataset is marked
    // modified.
    EXPECT_FALSE(tp->CachedPosition(450, cached));
    EXPECT_TRUE(log.Take().contains(FilterNotice()));
    EXPECT_TRUE(dataset.Modified());
}

TEST_F(PositionStatus, RefusedWhileRecording) {
    (void)tp->calcPosition(450);
    // While recording, setPositionStatus throws and changes nothing: no mark, the cached position
    // kept and no notice.
    dataset.setRecording(true);
    EXPECT_THROW(tp->setPositionStatus(300, 600, ldsInvalidated), qel::EPositionStatusRefused);
    for (int32_t t = 100; t <= 1000; t += 100) {
        EXPECT_FALSE(Marked(t)) << t;
    }
    RqelCalculatedPosition cached;
    EXPECT_TRUE(tp->CachedPosition(450, cached));
    EXPECT_FALSE(log.Take().contains(FilterNotice()));
    // Recording is switched off again before the fixture is torn down.
    dataset.setRecording(false);
}

}  // namespace
