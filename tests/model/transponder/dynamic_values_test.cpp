// The numbered values of a transponder in a recorded match of two teams with a ball on a pitch
// with a track. Players stand (or the runner runs straight at 2 m/s) with a sample every 20 ms
// and positions are the closest known sample, so values at the asked time work out by hand.

#include <gtest/gtest.h>

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>

#include "analysis/framework/calculation.h"
#include "database/match_analysis_definition.h"
#include "database/prepare_recording.h"
#include "database/sqlite_file_fixture.h"
#include "foundation/settings/dynamic_values.h"
#include "model/dataset/dataset.h"
#include "model/field/default_soccer_field.h"
#include "model/field/field.h"
#include "model/field/oval_track.h"
#include "model/field/track_geometry.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/transponder/span_records.h"
#include "model/transponder/transponder_data.h"
#include "model/transponder/transponder_fixture.h"
#include "platform/date_time.h"

namespace {

using qel::test::PositionSample;

// Duration of the dataset and of the match part, and the default last sample time in Player.
constexpr int32_t kDynaEnd = 20000;
// The asked time: the ball is with the mate from 9,000 to 11,000 ms.
constexpr int32_t kDynaAt = 10000;
// Start of the range Value passes: counts and distances run from 1,000 ms to the asked time, e.g.
// 9 s of running up to 10,000 ms.
constexpr int32_t kDynaSpanStart = 1000;
// The runner's samples stop at 15,000 ms: at this time none is near.
constexpr int32_t kDynaGap = 18000;
// Heartbeat telemetry carrying beat intervals in ms.
constexpr uint8_t kDynaBeatIntervalType = 252;

// Only the number and the unit vary between tests; the scope, the transponder type and the empty
// texts stay the same.
TqelDynaValueDef DynaDef(uint8_t aType, TqelDynaValueUnitType aUnitType = dvutNone) {
    return TqelDynaValueDef(aType, TqelDynaValueScope{dvscopeGraphs, dvscopeExport}, QString(),
                            QString(), QString(), dvatNone, aUnitType, QString(),
                            TqelDynaValueVaruzaTypes{dvotTransponder});
}

// Holds one recorded match on a database file: six transponders placed by Player, heartbeat
// telemetry for the runner, scripted efforts, three markers and the mate holding the ball. Tests
// read values through Value at kDynaAt unless they name another time.
class TransponderDynaValues : public qel::test::SqliteFileTest {
protected:
    void SetUp() override {
        SqliteFileTest::SetUp();
        // The match analysis definition is expected to be the first one added, with id 1.
        ASSERT_EQ(qel::test::AddMatchAnalysisDefinition(*database), 1);
        dataset = std::make_unique<TqelDataset>(database.get());
        dataset->setDurationInMS(kDynaEnd);
        dataset->setSpeedFrameInterval(1000);
        dataset->setPositionAlgorithm(posClosestKnown);
        dataset->setUseTelemetryIDs(true);
        dataset->setHeartbeatInterval(2000);
        dataset->setHeartbeatSensitivity(75);
        // The oval track added next gives number 21 a line to measure to.
        CreateDefaultSoccerField(*dataset->Field(), 105000, 68000);
        qel::test::SetOvalTrack(*dataset->Field());
        match = dataset->addGame(0, gameMatch, -1, QStringLiteral("Match"));
        // One part covering the whole 0 to 20,000 ms.
        match->AddPart(QString(), -1, 0, kDynaEnd, true);
        // Team 0 is home and team 1 visitors; the home name comes back as number 90 and these
        // indices as number 91.
        home = match->GetTeam(0);
        home->setName(QStringLiteral("Home side"));
        visitors = match->GetTeam(1);

        // The runner is at x = -25 + 2 * t/1000 m, so at 10,000 ms it stands at (-5, -10); its
        // samples end at 15,000 ms, leaving kDynaGap without one. The far player gets TP id 104;
        // the ball and onAxis join no team.
        runner = Player(2001, rolePlayerHome, home, -25, -10, 2, 15000);
        mate = Player(2002, rolePlayerHome, home, -2, 8);
        far = Player(2003, rolePlayerHome, home, -10, -20, 0, kDynaEnd, 104);
        visitor = Player(2004, rolePlayerVisitor, visitors, 30, 25);
        ball = Player(2005, roleBall, nullptr, -2.5, 7.5);
        onAxis = Player(2006, roleAthlete, nullptr, 0, 5);
        // A beat of 150 bpm every 400 ms, ending with the runner's samples; no other transponder
        // gets any.
        for (int32_t t = 0; t <= 15000; t += 400) {
            runner->AddHeartbeatBPM(t, 150, kDynaBeatIntervalType);
        }
        // Indexes are rebuilt once all samples and beats are in, before the analyses are scripted
        // and the index slot is edited.
        for (int32_t i = 0; i < dataset->TransponderCount(); ++i) {
            dataset->getTransponder(i)->rebuildIndexes(true);
        }
        ScriptRunnerAnalyses();
        // The index's heart rate at the asked time differs from the calculated one.
        RqelSampleIdx10Hz slot = runner->Get10HzSlot(kDynaAt / 100);
        // Slot 100 is kDynaAt / 100; 17,700 reads back as 177.0 while recording.
        slot.setFHeartbeat(17700);
        runner->Set10HzSlot(kDynaAt / 100, slot);

        // Two markers share 1,000 ms, in this order, and a third sits at 4,000 ms, so number 25
        // shows which of equal times wins and that a marker at the asked time itself is skipped.
        dataset->addMarker(1000, QStringLiteral("First"), 0, 0, QString());
        dataset->addMarker(1000, QStringLiteral("Second"), 0, 0, QString());
        dataset->addMarker(4000, QStringLiteral("Later"), 0, 0, QString());
        dataset->InitPlayerWithBallData(match);
        dataset->SetPlayerWithBall(9000, 11000, mate->TPid());
    }
    // The dataset was built on database.get(), so it is released before the base teardown runs.
    void TearDown() override {
        dataset.reset();
        SqliteFileTest::TearDown();
    }

    // A transponder at (aX + aVX * s, aY) m at s seconds, sampled every 20 ms up to aLastMS, the
    // runner's samples carrying accelerometer readings and one battery reading. aTPid 0: the
    // next free one.
    TqelTransponderData* Player(uint16_t anAntenna, TqelTransponderRole aRole, TqelGroup* aTeam,
                                double aX, double aY, double aVX = 0, int32_t aLastMS = kDynaEnd,
                                int32_t aTPid = 0) {
        // Only an explicit id needs a preparation entry, which carries the TP id and antenna into
        // AddTransponder; with none the dataset picks the id.
        TqelPrepareTransponder* prepared = nullptr;
        if (aTPid != 0) {
            prepared = preparation.AddTranponder(-1);
            prepared->setTPid(aTPid);
            prepared->setAntennaID(anAntenna);
        }
        TqelTransponderData* tp = dataset->AddTransponder(anAntenna, prepared, 0);
        tp->setRole(aRole);
        tp->SetPositionFunction(posClosestKnown);
        // t steps through 0, 20, ... aLastMS; i counts the samples and picks which carry
        // telemetry.
        for (int32_t t = 0, i = 0; t <= aLastMS; t += 20, ++i) {
            const auto mm = [](double aMetres) {
                // Metres to the sample's integer thousandths, rounded to nearest: -5 m becomes
                // -5000.
                return static_cast<int32_t>(std::lround(aMetres * 1000));
            };
            RqelLPMSample sample = PositionSample(mm(aX + aVX * t / 1000), mm(aY), anAntenna);
            // The telemetry is bytes 28 to 31.
            const auto carry = [&sample](const RqelLPMSample& aReading) {
                std::copy(aReading.bytes + 28, aReading.bytes + 32, sample.bytes + 28);
            };
            // Only a moving transponder, the runner here, gets telemetry. Every fifth sample (each
            // 100 ms) carries accelerometer readings whose first and third values cycle through 10
            // to 16 and 50 to 52 while the second stays -20, so numbers 53 to 55 differ. The
            // sample at 1,020 ms is number 51, not a multiple of 5, so its battery reading is not
            // overwritten.
            if (aVX != 0 && i % 5 == 0) {
                carry(qel::test::AccelerometerSample(static_cast<int8_t>(10 + i % 7), -20,
                                                     static_cast<int8_t>(50 + i % 3), false));
            } else if (aVX != 0 && t == 1020) {
                carry(qel::test::TelemetrySample(101, 3700));
            }
            tp->AddSample(t, sample);
        }
        if (aTeam) {
            // Membership is by TP id, which exists only once AddTransponder has run.
            aTeam->NewMember(tp->TPid());
        }
        return tp;
    }

    // Efforts and sprints of the runner, counted from the span start: 3 accelerations, 2
    // decelerations, 1 sprint.
    void ScriptRunnerAnalyses() {
        // Of the first list, the efforts at 2,000, 3,000 and 4,000 ms lie between the span start
        // and the asked time and the one at 12,000 lies after it, giving the 3 accelerations; both
        // of the second list lie inside, giving the 2 decelerations.
        TqelCalculation* calculation = runner->Calculation();
        ASSERT_NE(calculation->AccelAct(), nullptr);
        ASSERT_NE(calculation->SprintAct(), nullptr);
        using qel::test::ScriptedEffort;
        qel::test::ScriptEfforts(*calculation->AccelAct(),
                                 {ScriptedEffort(2000, 1), ScriptedEffort(3000, 2),
                                  ScriptedEffort(4000, 0), ScriptedEffort(12000, 1)},
                                 {ScriptedEffort(2500, 1), ScriptedEffort(6000, 1)});
        qel::test::ScriptSprints(*calculation->SprintAct(),
                                 {qel::test::ScriptedSprint(5000, 1, 3.0, 1500)});
    }

    // Passes the asked time both as the time and as the fifth argument, with unit index 0 and
    // range start kDynaSpanStart; anArgument carries a TP id, a group id or a window, depending on
    // the number.
    QVariant Value(TqelTransponderData* aTp, uint8_t aNumber, int32_t aTime = kDynaAt,
                   int32_t anArgument = 0) {
        return aTp->calcDynamicValue(DynaDef(aNumber), 0, aTime, kDynaSpanStart, aTime, anArgument);
    }

    qel::test::SpanCategorySettings categories{3, 3, 3};
    // Receives the entries Player makes for explicit ids.
    TqelPrepareRecording preparation{nullptr};
    std::unique_ptr<TqelDataset> dataset;
    TqelGame* match = nullptr;
    TqelGroup* home = nullptr;
    TqelGroup* visitors = nullptr;
    TqelTransponderData* runner = nullptr;
    TqelTransponderData* mate = nullptr;
    TqelTransponderData* far = nullptr;
    TqelTransponderData* visitor = nullptr;
    TqelTransponderData* ball = nullptr;
    TqelTransponderData* onAxis = nullptr;
};

// The numbers with a value; every other one answers null.
const std::set<int> kDynaListed = {1,  2,  3,  4,  10,  11,  12,  13,  15,  18,  19,  20, 21, 25,
                                   30, 31, 32, 33, 34,  35,  36,  37,  38,  39,  40,  41, 42, 43,
                                   44, 50, 51, 52, 53,  54,  55,  56,  57,  58,  59,  60, 61, 62,
                                   63, 64, 65, 66, 72,  73,  80,  81,  82,  83,  84,  85, 86, 87,
                                   88, 89, 90, 91, 130, 131, 132, 133, 134, 135, 136, 137};

TEST_F(TransponderDynaValues, NumbersWithoutAValueAreNull) {
    for (int number = 0; number < 256; ++number) {
        // Argument 1 is passed so that numbers reading an argument get one; listed numbers are not
        // checked here.
        const QVariant value = Value(runner, static_cast<uint8_t>(number), kDynaAt, 1);
        if (!kDynaListed.contains(number)) {
            EXPECT_TRUE(value.isNull()) << number;
        }
    }
}

// Each reader's value comes back unchanged under a definition without unit, as the reader's
// type: a mix-up of two numbers shows as a different value.
TEST_F(TransponderDynaValues, ReadersAnswerTheirNumbers) {
    TqelTransponderData& tp = *runner;
    const int32_t t = kDynaAt;
    const int32_t s = kDynaSpanStart;
    struct Case {
        uint8_t number;
        std::function<QVariant()> reader;
    };
    const Case cases[] = {
        {12, [&] { return QVariant(tp.calcPosition(t).ZinM); }},
        {13, [&] { return QVariant(tp.calcPosition(t).Angle); }},
        {15, [&] { return QVariant(tp.calcDirection(t, 100)); }},
        {18, [&] { return QVariant(tp.calcLatitude(t)); }},
        {19, [&] { return QVariant(tp.calcLongitude(t)); }},
        {20, [&] { return QVariant(tp.calcTrackPositionInM(t)); }},
        {30, [&] { return QVariant(tp.indexSpeed(t)); }},
        {31, [&] { return QVariant(tp.indexAcceleration(t)); }},
        {33, [&] { return QVariant(tp.calcTrackSpeed(t)); }},
        {34, [&] { return QVariant(tp.calcSpeed3D(t, 0)); }},
        {35, [&] { return QVariant(tp.calcEnergyConsumption(t)); }},
        {36, [&] { return QVariant(tp.calcFatigueTotal(t)); }},
        {37, [&] { return QVariant(tp.calcAcceleration(t)); }},
        {38, [&] { return QVariant(tp.calcSpeedFiltered(t)); }},
        {39, [&] { return QVariant(tp.calcSpeed(t, 0)); }},
        {40, [&] { return QVariant(tp.calcDistance(s, t)); }},
        {43, [&] { return QVariant(tp.calcDistanceRAW(s, t)); }},
        {44, [&] { return QVariant(tp.calcSpeedRAW(t)); }},
        {52, [&] { return QVariant(tp.calcAcceleration2(t)); }},
        {53, [&] { return QVariant(tp.calcAccelerationAxis(t, 0)); }},
        {54, [&] { return QVariant(tp.calcAccelerationAxis(t, 1)); }},
        {55, [&] { return QVariant(tp.calcAccelerationAxis(t, 2)); }},
        {56, [&] { return QVariant(tp.calcHeartbeat(t, true)); }},
        {57, [&] { return QVariant(tp.calcImpact(t)); }},
        {58, [&] { return QVariant(tp.calcLowPassGrav(t)); }},
        {59, [&] { return QVariant(tp.calcNumberImpacts(s, t)); }},
        {60, [&] { return QVariant(tp.calcFrequency(t)); }},
        {61, [&] { return QVariant(tp.calcBaseStationsUsed(t)); }},
        {62, [&] { return QVariant(tp.calcHeartbeatFreq(t)); }},
        {63, [&] { return QVariant(tp.calcBatteryVoltage(t)); }},
        {64, [&] { return QVariant(tp.calcBatteryStatus(t)); }},
        {65, [&] { return QVariant(tp.calcGallop(s, t)); }},
        {66, [&] { return QVariant(tp.calcNumberGallops(s, t)); }},
        {130, [&] { return QVariant(tp.calcNumberActions(s, t, 0)); }},
        {131, [&] { return QVariant(tp.calcSpeedIndex(s, t)); }},
        {132, [&] { return QVariant(tp.calcNumberAccelerations(s, t, 0)); }},
        {133, [&] { return QVariant(tp.calcNumberDecelerations(s, t, 0)); }},
        {134, [&] { return QVariant(tp.calcAccelIndex(s, t)); }},
        {135, [&] { return QVariant(tp.calcHeartIndex(s, t)); }},
        {136, [&] { return QVariant(tp.calcDecelIndex(s, t)); }},
    };
    for (const Case& c : cases) {
        const QVariant expected = c.reader();
        const QVariant value = Value(runner, c.number);
        // The type is checked apart from the value, so a value returned as another numeric type
        // fails even where the two would compare equal.
        EXPECT_EQ(value.typeId(), expected.typeId()) << int(c.number);
        EXPECT_EQ(value, expected) << int(c.number);
    }
    // The fixture tells the axes and the counts apart.
    EXPECT_EQ(Value(runner, 130), QVariant(1));
    EXPECT_EQ(Value(runner, 132), QVariant(3));
    EXPECT_EQ(Value(runner, 133), QVariant(2));
    EXPECT_NE(Value(runner, 53), Value(runner, 54));
    EXPECT_NE(Value(runner, 54), Value(runner, 55));
    // Battery status from the one reading carried at 1,020 ms.
    EXPECT_EQ(Value(runner, 64), QVariant(1));
    // The runner keeps 2 m/s throughout.
    EXPECT_NEAR(Value(runner, 39).toDouble(), 2.0, 0.01);
    // Gallops come from the equestrian analysis; a match has none.
    EXPECT_EQ(Value(runner, 65), QVariant(0));
    EXPECT_EQ(Value(runner, 66), QVariant(0));
}

TEST_F(TransponderDynaValues, PositionsFoundOrNotAndTheTrack) {
    // The runner at 10,000 ms: -25 + 2 * 10 = -5 m.
    EXPECT_EQ(Value(runner, 10), QVariant(-5.0));
    EXPECT_EQ(Value(runner, 11), QVariant(-10.0));
    EXPECT_EQ(Value(runner, 12), QVariant(1.5));
    const TqelField& field = *dataset->Field();
    // Number 21 is the signed distance to the track line, negative inside it.
    EXPECT_EQ(Value(runner, 21), QVariant(DistanceToTrackLine(field, -5, -10)));
    EXPECT_LT(Value(runner, 21).toDouble(), 0) << "inside the track";

    // At 18,000 ms the runner's last sample, at 15,000, is too far off: X and Y are null while Z
    // and angle come back as 0.0.
    EXPECT_TRUE(Value(runner, 10, kDynaGap).isNull()) << "no sample near";
    EXPECT_TRUE(Value(runner, 11, kDynaGap).isNull());
    EXPECT_EQ(Value(runner, 12, kDynaGap), QVariant(0.0));
    EXPECT_EQ(Value(runner, 13, kDynaGap), QVariant(0.0));

    // Without a track, number 21 is null even with a position found.
    dataset->Field()->setHasTrack(false);
    EXPECT_TRUE(Value(runner, 21).isNull()) << "a field without track";
}

TEST_F(TransponderDynaValues, LatestMarkerStrictlyBeforeTheTime) {
    struct Case {
        int32_t at;
        const char* text;
    };
    // Latest marker strictly before the time: at 1,500 and 4,000 both markers at 1,000 qualify and
    // First, added first, wins; at 1,000 and 0 none qualifies; at 4,001 Later does.
    for (const Case& c : {Case{1500, "First"}, Case{1000, ""}, Case{4000, "First"},
                          Case{4001, "Later"}, Case{0, ""}}) {
        const QVariant value = Value(runner, 25, c.at);
        // Even with no marker the value is an empty string, not null.
        EXPECT_EQ(value.typeId(), QMetaType::QString) << c.at;
        EXPECT_EQ(value.toString(), QString::fromLatin1(c.text)) << c.at;
    }
}

TEST_F(TransponderDynaValues, DistancesToATransponderAndToAGroup) {
    struct Case {
        TqelTransponderData* from;
        int32_t at;
        int32_t argument;
        double distance;  // < 0: null
        const char* why;
    };
    // Runner (-5, -10) to mate (-2, 8): 3 m and 18 m apart on the axes, about 18.25 m.
    const Case cases[] = {
        {runner, kDynaAt, mate->TPid(), std::hypot(3.0, 18.0), "both on the field"},
        {runner, kDynaAt, runner->TPid(), 0, "itself"},
        {runner, kDynaAt, onAxis->TPid(), -1, "X = 0 is no position"},
        {runner, kDynaAt, 999, -1, "no such transponder"},
        {runner, kDynaAt, -1, -1, "a negative id"},
        {runner, kDynaGap, mate->TPid(), -1, "its own position not found"},
        {mate, kDynaGap, runner->TPid(), -1, "the other's position not found"},
    };
    for (const Case& c : cases) {
        const QVariant value = Value(c.from, 41, c.at, c.argument);
        if (c.distance < 0) {
            EXPECT_TRUE(value.isNull()) << c.why;
        } else {
            EXPECT_NEAR(value.toDouble(), c.distance, 1e-9) << c.why;
        }
    }

    // Number 42 measures to the team's calculated position, found here with grpTeam at the asked
    // time.
    const RqelCalculatedPosition team = home->calcPosition(kDynaAt, grpTeam);
    ASSERT_TRUE(team.OnField);
    EXPECT_NEAR(Value(runner, 42, kDynaAt, home->ID()).toDouble(),
                std::hypot(team.XinM + 5, team.YinM + 10), 1e-9);
    EXPECT_TRUE(Value(runner, 42, kDynaAt, 4711).isNull()) << "no such group";
    EXPECT_TRUE(Value(runner, 42, kDynaGap, home->ID()).isNull()) << "not found";
}

TEST_F(TransponderDynaValues, NearestPlayerOfARoleFromTheIndexPositions) {
    // The far player (-10, -20) is nearer to the runner (-5, -10) than the mate (-2, 8).
    EXPECT_NEAR(Value(runner, 72).toDouble(), std::hypot(5.0, 10.0), 1e-9);
    // Number 73 is the nearest visitor-role player: (30, 25) lies 35 m off on both axes.
    EXPECT_NEAR(Value(runner, 73).toDouble(), std::hypot(35.0, 35.0), 1e-9);
    // For the visitor, number 72 still measures to home-role players: the mate lies 32 and 17 m
    // off, runner and far further.
    EXPECT_NEAR(Value(visitor, 72).toDouble(), std::hypot(32.0, 17.0), 1e-9) << "the mate";
    EXPECT_TRUE(Value(visitor, 73).isNull()) << "the only visitor";
    EXPECT_TRUE(Value(runner, 72, kDynaGap).isNull()) << "no index position of its own";

    // With mate and far turned athletes, the runner is the only home-role player and is not its
    // own nearest.
    mate->setRole(roleAthlete);
    far->setRole(roleAthlete);
    EXPECT_TRUE(Value(runner, 72).isNull()) << "the only home player";
}

TEST_F(TransponderDynaValues, BallHolderAndItsPassOptions) {
    TqelTransponderSet options;
    // The runner must be among the mate's pass options at the asked time, or the second case below
    // would prove nothing.
    mate->calcPassOptions(kDynaAt, options);
    ASSERT_TRUE(options.contains(runner->TPid()));
    ASSERT_EQ(far->TPid(), 104);

    struct Case {
        TqelTransponderData* tp;
        int32_t at;
        int withBall, passOption;
        const char* why;
    };
    // Number 86 is whether it holds the ball, 87 whether it is among the holder's pass options;
    // the mate holds it from 9,000 to 11,000 ms.
    const Case cases[] = {
        {mate, kDynaAt, 1, 0, "the holder"},
        {runner, kDynaAt, 0, 1, "in the holder's pass options"},
        {far, kDynaAt, 0, 0, "TP id above 103"},
        {visitor, kDynaAt, 0, 0, "an opponent"},
        {runner, 5000, 0, 0, "nobody has the ball"},
    };
    for (const Case& c : cases) {
        const QVariant withBall = Value(c.tp, 86, c.at);
        const QVariant option = Value(c.tp, 87, c.at);
        EXPECT_EQ(withBall.typeId(), QMetaType::SChar) << c.why;
        EXPECT_EQ(option.typeId(), QMetaType::UChar) << c.why;
        EXPECT_EQ(withBall.toInt(), c.withBall) << c.why;
        EXPECT_EQ(option.toInt(), c.passOption) << c.why;
    }
}

TEST_F(TransponderDynaValues, HeartRateAndPercentagesOfTheMaximums) {
    // With a maximum of 200 bpm, number 51 is the rate as a percentage of 200, i.e. half the rate;
    // with 8 m/s, number 32 is speed * 100 / 8, about 25 at 2 m/s.
    runner->setAthleteMaxHeartbeat(200);
    runner->setAthleteMaxSpeed(8);
    const double rate = runner->calcHeartbeat(kDynaAt, dataset->ShowHBSpikes());
    ASSERT_NEAR(rate, 150, 1);
    // Not recording: number 50 equals calcHeartbeat with the dataset's ShowHBSpikes.
    EXPECT_EQ(Value(runner, 50), QVariant(rate)) << "calculated when not recording";
    EXPECT_DOUBLE_EQ(Value(runner, 51).toDouble(), runner->calcHeartbeat(kDynaAt, false) / 2);
    EXPECT_EQ(Value(runner, 32), QVariant(runner->calcSpeed(kDynaAt, 0) * 100 / 8));
    EXPECT_EQ(Value(runner, 84), QVariant(200));
    for (const uint8_t number : {50, 51, 56}) {
        EXPECT_TRUE(Value(mate, number).isNull()) << "no heart rate: " << int(number);
    }

    runner->setAthleteMaxHeartbeat(0);
    runner->setAthleteMaxSpeed(0);
    // A stored 0 reads back as 220 through number 84, yet the percentages based on the stored
    // value are null.
    EXPECT_EQ(Value(runner, 84), QVariant(220)) << "unset";
    EXPECT_TRUE(Value(runner, 51).isNull()) << "a stored maximum of 0";
    EXPECT_TRUE(Value(runner, 32).isNull()) << "a stored maximum of 0";

    runner->setAthleteMaxHeartbeat(200);
    dataset->setRecording(true);
    // While recording, number 50 comes from the slot edited in SetUp, 177.0, and 177 / 200 * 100 =
    // 88.5.
    EXPECT_EQ(Value(runner, 50), QVariant(177.0)) << "the index while recording";
    EXPECT_EQ(Value(runner, 51), QVariant(88.5));
}

TEST_F(TransponderDynaValues, AthleteAndTeam) {
    runner->setVestID(QStringLiteral("V7"));
    runner->setAthleteName(QStringLiteral("Runner"));
    runner->setShirtNumber(9);
    runner->setPlayerID(42);
    runner->setPlayerRole(5);
    EXPECT_EQ(Value(runner, 80), QVariant(QStringLiteral("V7")));
    EXPECT_EQ(Value(runner, 81), QVariant(QStringLiteral("Runner")));
    EXPECT_EQ(Value(runner, 82), QVariant(9));
    const QVariant role = Value(runner, 83);
    EXPECT_EQ(role.typeId(), QMetaType::SChar);
    EXPECT_EQ(role.toInt(), int(rolePlayerHome));
    EXPECT_EQ(Value(runner, 85), QVariant(42));
    EXPECT_EQ(Value(runner, 88), QVariant(5));
    EXPECT_EQ(Value(runner, 89), QVariant(QString())) << "no athlete row";
    EXPECT_EQ(Value(runner, 90), QVariant(QStringLiteral("Home side")));
    EXPECT_EQ(Value(onAxis, 90), QVariant(QString())) << "in no team";

    struct Case {
        TqelTransponderData* tp;
        int32_t team;
    };
    // Number 91 agrees with GetTeamID: 0 for a home member, 1 for a visitor, -1 for the ball, -2
    // for onAxis, in no team and not the ball.
    for (const Case& c : {Case{runner, 0}, Case{visitor, 1}, Case{ball, -1}, Case{onAxis, -2}}) {
        EXPECT_EQ(Value(c.tp, 91), QVariant(c.tp->GetTeamID(kDynaAt)));
        EXPECT_EQ(Value(c.tp, 91), QVariant(c.team));
    }
}

TEST_F(TransponderDynaValues, MostIntensePeriodWindowAndDistanceUnits) {
    for (const int32_t window : {0, 9, 10}) {
        // Number 137 hands its argument to calcMIPDistIndex as the window; a window of 10 gives
        // 0.0 here.
        EXPECT_EQ(Value(runner, 137, kDynaAt, window),
                  QVariant(runner->calcMIPDistIndex(kDynaAt, window)))
            << window;
    }
    EXPECT_EQ(Value(runner, 137, kDynaAt, 10), QVariant(0.0));

    // 9 s at 2 m/s.
    const TqelDynaValueDef distance = DynaDef(40, dvutDistance);
    ASSERT_NEAR(runner->calcDistance(kDynaSpanStart, kDynaAt), 18, 0.1);
    // Unit index 1 gives the 18 m as 0.018 km and index 2 as about 1,800 cm.
    const QVariant km = runner->calcDynamicValue(distance, 1, kDynaAt, kDynaSpanStart, 0, 0);
    const QVariant cm = runner->calcDynamicValue(distance, 2, kDynaAt, kDynaSpanStart, 0, 0);
    EXPECT_NEAR(km.toDouble(), 0.018, 0.0001);
    EXPECT_NEAR(cm.toDouble(), 1800, 10);
    EXPECT_EQ(km,
              distance.convertToUnit(QVariant(runner->calcDistance(kDynaSpanStart, kDynaAt)), 1));
}

TEST_F(TransponderDynaValues, ConvertingUnitsGiveDoublesAndRefuseNonNumbers) {
    runner->setShirtNumber(9);
    runner->setVestID(QStringLiteral("12"));
    const TqelDynaValueDef shirt = DynaDef(82, dvutDistance);
    // A unit turns a shirt number into a double: 9 becomes 9.0 at unit index 0.
    const QVariant value = runner->calcDynamicValue(shirt, 0, kDynaAt, 0, 0, 0);
    EXPECT_EQ(value.typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(value.toDouble(), 9.0);
    // The vest text "12" is read as a number and converted at index 2, giving 1,200 as for cm
    // above.
    const QVariant vest = runner->calcDynamicValue(DynaDef(80, dvutDistance), 2, kDynaAt, 0, 0, 0);
    EXPECT_EQ(vest.typeId(), QMetaType::Double) << "a number text, in cm";
    EXPECT_DOUBLE_EQ(vest.toDouble(), 1200.0);
    EXPECT_EQ(runner->calcDynamicValue(DynaDef(84, dvutPercentage), 0, kDynaAt, 0, 0, 0).typeId(),
              QMetaType::Double);

    runner->setVestID(QStringLiteral("A7"));
    // Under a unit, a text that isn't a number throws EConvertError; without one it comes back
    // unchanged.
    EXPECT_THROW(runner->calcDynamicValue(DynaDef(80, dvutDistance), 0, kDynaAt, 0, 0, 0),
                 EConvertError);
    EXPECT_EQ(Value(runner, 80), QVariant(QStringLiteral("A7"))) << "no unit: as it is";
}

// The values of the time alone, on a dataset whose first sample came at LPM tick 400,000,000.
TEST(TransponderDynaTimes, TimeDateAndTickAsTheGameGivesThem) {
    TqelDataset dataset;
    RqelLPMSample first = PositionSample(1000, 2000, 9999);
    // A sample timestamp of 4,000,000,000 gives a first tick of 400,000,000, which the next
    // assertion requires.
    first.setTimestamp(4'000'000'000u);
    dataset.recordLPMSample(first);
    ASSERT_EQ(dataset.FirstSampleTick(), 400'000'000u);
    // Dataset start 12:00:00, so number 3 at 90,500 ms is 12:01:30.500 local time.
    dataset.setTimestamp(EncodeDateTime(2023, 3, 15, 12, 0, 0, 0));
    TqelTransponderData* tp = dataset.GetTransponderByAtenna(9999);
    ASSERT_NE(tp, nullptr);
    TqelGame* game = dataset.addGame(0, gameMatch, -1, QStringLiteral("Match"));
    const auto value = [&](uint8_t aNumber, int32_t aTime, int32_t aRangeStart) {
        return tp->calcDynamicValue(DynaDef(aNumber), 0, aTime, aRangeStart, aTime, 0);
    };

    // Number 1 is the time itself; number 2 is the time minus the range start: 90,000 - 30,000 =
    // 60,000 and 90,000 - 100,000 = -10,000.
    EXPECT_EQ(value(1, 90'000, 0), QVariant(90'000));
    EXPECT_EQ(value(2, 90'000, 30'000), QVariant(60'000));
    EXPECT_EQ(value(2, 90'000, 100'000), QVariant(-10'000)) << "a range starting later";
    const QVariant date = value(3, 90'500, 0);
    EXPECT_EQ(date.typeId(), QMetaType::QDateTime);
    EXPECT_EQ(date.toDateTime(),
              QDateTime(QDate(2023, 3, 15), QTime(12, 1, 30, 500), Qt::LocalTime));
    EXPECT_EQ(date, game->calcDynamicValue(DynaDef(3), 0, 90'500, 0, 0, 0));
    // Number 4 is the first tick plus the time: 400,000,000 + 2,000,000,000 = 2,400,000,000,
    // beyond int32 and returned as uint.
    const QVariant tick = value(4, 2'000'000'000, 0);
    EXPECT_EQ(tick.typeId(), QMetaType::UInt);
    EXPECT_EQ(tick.toUInt(), 2'400'000'000u) << "past 2^31";
    EXPECT_EQ(value(4, 2'000'000'000, 0),
              game->calcDynamicValue(DynaDef(4), 0, 2'000'000'000, 0, 0, 0));
    // -400,000,001 + 400,000,000 = -1, which as a uint is 4,294,967,295.
    EXPECT_EQ(value(4, -400'000'001, 0).toUInt(), 4'294'967'295u) << "wraps";

    // A transponder without dataset has no time base.
    TqelTransponderData loose(nullptr, false);
    // Without a dataset, date, tick, distance and nearest-player values are null, while the marker
    // text is an empty string.
    EXPECT_TRUE(loose.calcDynamicValue(DynaDef(3), 0, 1000, 0, 0, 0).isNull());
    EXPECT_TRUE(loose.calcDynamicValue(DynaDef(4), 0, 1000, 0, 0, 0).isNull());
    EXPECT_EQ(loose.calcDynamicValue(DynaDef(25), 0, 1000, 0, 0, 0), QVariant(QString()));
    EXPECT_TRUE(loose.calcDynamicValue(DynaDef(41), 0, 1000, 0, 0, 0).isNull());
    EXPECT_TRUE(loose.calcDynamicValue(DynaDef(72), 0, 1000, 0, 0, 0).isNull());
}

}  // namespace
