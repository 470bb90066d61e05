/*
 * Tests the stored form of a calculation: a block built by the fixture or by hand is read with
 * ReadBlock at a given version, checked through the getters, and written back with WrittenBlock,
 * which must give the same bytes. The version passed to the read decides which settings fields and
 * rows are present, so older blocks leave some values as they were before the read. The analysis
 * objects are read in stream order, and the type set is rebuilt from what was found. A cut or
 * inconsistent block raises and leaves the calculation without objects, sprints or types. Agility
 * calculations of row 22 are resolved against the course definitions held by the context.
 */
#include <QBuffer>
#include <limits>

#include "allocation_counter.h"

#include "analysis/calculation_block_bytes.h"
#include "analysis/calculation_fixture.h"
#include "analysis/sport/agility_calc.h"
#include "analysis/sport/agility_info.h"
#include "database/agility/agility_definitions.h"
#include "model/field/field_bytes.h"

namespace qel::test {
namespace {

using CalculationStream = CalculationFixture;

// EmptyBlock(151) holds the settings rows of version 151 and no analysis objects; each getter
// checks one stored value, and the last compare proves the writer emits exactly the bytes the
// reader consumed.
TEST_F(CalculationStream, HandWrittenBlockReadsAndWritesBackByteForByte) {
    const QByteArray fixture = EmptyBlock(151);
    TqelCalculation calc(&transponder, nullptr, {}, true, &context);
    ASSERT_TRUE(ReadBlock(calc, fixture, 151));
    EXPECT_EQ(calc.CalculationID(), 5);
    EXPECT_TRUE(calc.BadData());
    EXPECT_TRUE(calc.BadHB());
    EXPECT_EQ(calc.AnalyseID(), 9);
    EXPECT_EQ(calc.GameID(), 26);
    EXPECT_EQ(calc.GameName(), QStringLiteral("Game"));
    EXPECT_EQ(calc.TeamID(), 4);
    EXPECT_EQ(calc.PartName(), QStringLiteral("Part"));
    EXPECT_EQ(calc.StartTimeInMS(), 1000);
    EXPECT_EQ(calc.EndTimeInMS(), 90000);
    EXPECT_EQ(calc.SpeedZone(), 1);
    EXPECT_EQ(calc.AccelZone(), 1);
    EXPECT_DOUBLE_EQ(calc.ECCRF(), 1.5);
    EXPECT_DOUBLE_EQ(calc.SprintMaxValidAccel(), 4.5);
    EXPECT_EQ(calc.GallopMinDistObstacleMM(), 5000);
    EXPECT_EQ(calc.IcehockeyShiftsTransitionTime(), 13);
    EXPECT_DOUBLE_EQ(calc.SprintMinHIDSpeed(), 5.0);
    EXPECT_TRUE(calc.SplitDecelBins());
    EXPECT_EQ(calc.HeatmapResolution(), hmrMedium);
    EXPECT_FALSE(calc.RecalculationNeeded());
    EXPECT_TRUE(calc.CalculationTypes().empty());
    EXPECT_EQ(calc.TransponderID(), 7);
    EXPECT_EQ(WrittenBlock(calc), fixture);
}

// Each version lies on or next to a gate of the layout, so every field is seen both just before
// and just after the version that adds it.
TEST_F(CalculationStream, EveryGateOfTheLayout) {
    for (int version : {80,  86,  87,  92,  93,  95,  96,  97,  102, 103, 104, 105,
                        116, 117, 118, 119, 120, 136, 137, 148, 149, 150, 151}) {
        TqelCalculation calc(&transponder, nullptr, {}, true, &context);
        // Values set before the read that an older block leaves alone, so each expectation tells
        // whether the field was read: at 92 AnalyseID stays 77, at 93 it becomes the stored 9.
        calc.setAnalyseID(77);
        calc.setSprintMinSprintSpeed(8.25);
        calc.setRecalculationNeeded(false);
        ASSERT_TRUE(ReadBlock(calc, EmptyBlock(version), static_cast<uint8_t>(version))) << version;
        EXPECT_EQ(calc.BadData(), version > 92) << version;
        EXPECT_EQ(calc.BadHB(), version > 96) << version;
        EXPECT_EQ(calc.AnalyseID(), version > 92 ? 9 : 77) << version;
        EXPECT_DOUBLE_EQ(calc.SprintMinSprintSpeed(), version > 149 ? 7.0 : 8.25) << version;
        // Before 150 the read marks the results stale even though the flag was cleared; from 150
        // on the stored flag, false in the fixture, is read.
        EXPECT_EQ(calc.RecalculationNeeded(), version < 150) << version;
        // Part and time frame are read by every listed version.
        EXPECT_EQ(calc.PartID(), 3) << version;
        EXPECT_EQ(calc.TimeFrame(), 10) << version;
    }
}

TEST_F(CalculationStream, ObjectsRoundTripInStreamOrder) {
    // Adds probe classes for these slots to the fixture's two, so Make builds them and their
    // blocks are written.
    ProbeClasses more{qel::CalcSlot::Sprints, qel::CalcSlot::Energy, qel::CalcSlot::Impacts,
                      qel::CalcSlot::MIPInfo, qel::CalcSlot::MIPDistInfo};
    definition.setMIPDoCalc(true);
    auto source = Make();
    source->Init(&definition, {}, 0, 200, 0, 0, {}, 0, {}, 0, {}, nullptr);
    // From 0 to 200 in steps of 10 each probe takes 20 steps, which the read must bring back.
    ASSERT_TRUE(source->Execute(10));
    const QByteArray written = WrittenBlock(*source);

    TqelCalculation calc(&transponder, nullptr, {}, true, &context);
    ASSERT_TRUE(ReadBlock(calc, written, 151));
    using S = qel::CalcSlot;
    // The order in which the objects come out of the stream, not the order of the probe list
    // above.
    const S order[] = {S::Sprints, S::SpeedInfo, S::HeartInfo, S::Energy, S::Impacts, S::MIPInfo};
    ASSERT_EQ(calc.CalcVaruzaCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(calc.CalcVaruza(i), calc.Analysis(order[i])) << i;
        EXPECT_EQ(Probe(calc, order[i])->StepCount, 20) << i;
        EXPECT_DOUBLE_EQ(Probe(calc, order[i])->DistanceSum, Probe(*source, order[i])->DistanceSum);
    }
    // The distance object of the most intense periods is not stored.
    EXPECT_EQ(calc.Analysis(S::MIPDistInfo), nullptr);
    // Packs the read type set into a mask with bit i set for type i.
    uint32_t types = 0;
    for (int bit = 0; bit < qel::CalculationTypeCount; ++bit) {
        types |= calc.CalculationTypes().contains(bit) ? 1u << bit : 0;
    }
    // Exactly six bits, one for each stored object, whatever the definition said before.
    EXPECT_EQ(types, (1u << calcSprintAct) | (1u << calcSpeedInfo) | (1u << calcHeartInfo) |
                         (1u << calcEnergy) | (1u << calcImpact) |
                         (1u << calcGameSpeedDistanceInfo));
    EXPECT_EQ(WrittenBlock(calc), written);
}

TEST_F(CalculationStream, SeveralSprintObjects) {
    ProbeClasses sprints{qel::CalcSlot::Sprints};
    // A hand-made block: right after the settings rows comes the sprint count, then per object its
    // step count and distance sum.
    FieldBytes b = SettingsRows(151);
    b.i32(3);
    for (int i = 1; i <= 3; ++i) {
        b.i32(i).f64(i * 1.5);
    }
    FieldBytes rest;
    // The remaining rows without objects; their first word is a sprint count of 0, dropped by
    // mid(4) because b already holds the count of 3.
    NoObjects(rest, 151);
    b.raw(rest.data().mid(4));
    TqelCalculation calc(&transponder, nullptr, {}, true, &context);
    ASSERT_TRUE(ReadBlock(calc, b.data(), 151));
    ASSERT_EQ(calc.SprintCount(), 3);
    EXPECT_EQ(calc.SprintObject(0), calc.Analysis(qel::CalcSlot::Sprints));
    // The third object got step count 3 and distance 4.5 from the loop above.
    EXPECT_EQ(static_cast<ProbeCalculation*>(calc.SprintObject(2))->StepCount, 3);
    // An index at or past the count answers nullptr.
    EXPECT_EQ(calc.SprintObject(3), nullptr);
    EXPECT_EQ(WrittenBlock(calc), b.data());
}

// Every prefix shorter than the whole block, the empty one included, must raise and must leave no
// object, sprint or type behind: the read is all or nothing.
TEST_F(CalculationStream, EveryCutRaisesAndLeavesItEmpty) {
    ProbeClasses more{qel::CalcSlot::Sprints, qel::CalcSlot::MIPInfo};
    auto source = Make();
    const QByteArray full = WrittenBlock(*source);
    for (qsizetype length = 0; length < full.size(); ++length) {
        TqelCalculation calc(&transponder, nullptr, {}, true, &context);
        EXPECT_THROW(ReadBlock(calc, full.left(length), 151), EStreamError) << length;
        EXPECT_EQ(calc.CalcVaruzaCount(), 0) << length;
        EXPECT_EQ(calc.SprintCount(), 0) << length;
        EXPECT_TRUE(calc.CalculationTypes().empty()) << length;
    }
}

TEST_F(CalculationStream, CountsBeyondTheDataAreRefusedBeforeAnythingIsMade) {
    ProbeClasses sprints{qel::CalcSlot::Sprints};
    // A count far beyond the bytes that follow, and a negative one: each is refused as an
    // EReadError before any sprint object is made.
    for (int32_t count : {0x7FFFFFFF, -1}) {
        FieldBytes b = SettingsRows(151);
        b.i32(count).i32(0).f64(0);
        TqelCalculation calc(&transponder, nullptr, {}, true, &context);
        EXPECT_THROW(ReadBlock(calc, b.data(), 151), EReadError) << count;
        EXPECT_EQ(calc.SprintCount(), 0);
    }
}

TEST_F(CalculationStream, BlocksOfClassesNotBuiltAreRefusedByName) {
    // An ice-hockey shifts block while its class is left out: nothing can tell where it ends.
    const ScopedCalculationClass noShifts(CalcSlot::IcehockeyShifts, nullptr);
    QByteArray data = EmptyBlock(151);
    // The shifts presence byte is the ninth from the end, ahead of the eight one-byte rows of
    // later gates, as CalculationWithAgility lays them out.
    const qsizetype shiftsPresence = data.size() - 1 - 8;
    data[shiftsPresence] = 1;
    TqelCalculation calc(&transponder, nullptr, {}, true, &context);
    try {
        ReadBlock(calc, data, 151);
        FAIL() << "read a block nobody can read";
    } catch (const EStreamError& e) {
        // The error names the missing class so the failing block can be told.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("TqelIcehockeyShifts"))) << e.what();
    }
    EXPECT_EQ(calc.CalcVaruzaCount(), 0);
}

// Row 22 with two agility calculations between a speed block (row 21) and a shifts block (row
// 23), as a file of aVersion holds it: the first with a run of course 12, the second with a run
// of course aSecondCourse. aAgilityVersion is the stored version word.
QByteArray CalculationWithAgility(int aVersion, int32_t anAgilityVersion,
                                  int32_t aSecondCourse = 13) {
    // The low byte of the version word decides whether each run holds a max deceleration: 3 adds
    // it, 0x0102 with low byte 2 leaves it out.
    const bool decels = (anAgilityVersion & 0xFF) >= 3;
    const auto run = [decels](FieldBytes& b, int32_t anID, int32_t aNumber, double aDistance) {
        // One run: its course ID, its number, an entry of 1000 ms per number, a duration of 2500
        // ms, its distance and, among the doubles, a max acceleration of 2.5.
        b.i32(1).i32(anID).i32(aNumber).i32(1000 * aNumber).i32(2500).f64(aDistance).f64(8.0);
        b.f64(9.5).f64(0.25).f64(2.5);
        if (decels) {
            b.f64(-3.5);
        }
        b.i32(0);
    };
    FieldBytes b = SettingsRows(aVersion);
    // Row 21: a sprint count of 0, then the speed block present with probe data 40 and 2.5.
    b.i32(0).u8(1).i32(40).f64(2.5);
    // Eight absent blocks, one presence byte each.
    for (int i = 1; i < 9; ++i) {
        b.u8(0);
    }
    // The agility row only exists after version 86, and its version word only from 96 on; then a
    // count of 2 and the two runs.
    if (aVersion > 86) {
        if (aVersion >= 96) {
            b.i32(anAgilityVersion);
        }
        b.i32(2);
        run(b, 12, 1, 20.25);
        run(b, aSecondCourse, 2, 14.5);
    }
    // Rows of later gates: above 102 a present shifts block with probe data 41 and 3.5, the others
    // absent.
    for (int gate : {102, 104, 116, 117, 118, 119, 136, 149}) {
        if (aVersion > gate) {
            if (gate == 102) {
                b.u8(1).i32(41).f64(3.5);
            } else {
                b.u8(0);
            }
        }
    }
    // The last one-byte row, present from version 150 on.
    if (aVersion > 149) {
        b.u8(0);
    }
    return b.data();
}

// Two course definitions, 12 and 13, in the context so the read can resolve the course IDs of the
// runs.
class CalculationAgilityRow : public CalculationFixture {
protected:
    ProbeClasses shifts{qel::CalcSlot::IcehockeyShifts};
    TqeldbAgilityDefinitions courses;
    TqeldbAgilityDef* course12 = nullptr;
    TqeldbAgilityDef* course13 = nullptr;

    void SetUp() override {
        course12 = courses.AddDefinition();
        course12->setAgilityID(12);
        course13 = courses.AddDefinition();
        course13->setAgilityID(13);
        context.AgilityDefinitions = &courses;
    }
};

// Version 86 has no agility row; 95 stores no version word yet reads decelerations and names
// course 99, which is not defined; 96 has low byte 2 and no decelerations; 151 is the current
// layout.
TEST_F(CalculationAgilityRow, EveryVersionReadsItsAgilityCalculationsInStreamOrder) {
    struct Case {
        int Version;
        int32_t AgilityVersion;
        int32_t Calculations;
        bool Decels;
        // 99 is no course of the dataset.
        int32_t SecondCourse;
    } cases[] = {{86, 3, 0, false, 13},
                 {95, 3, 2, true, 99},
                 {96, 0x0102, 2, false, 13},
                 {151, 3, 2, true, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Version);
        const QByteArray fixture =
            CalculationWithAgility(c.Version, c.AgilityVersion, c.SecondCourse);
        TqelCalculation calc(&transponder, nullptr, {}, true, &context);
        // A read replaces what the info held.
        calc.AgilityInfo()->Add(5, course12);
        ASSERT_TRUE(ReadBlock(calc, fixture, static_cast<uint8_t>(c.Version)));
        TqelAgilityInfo& info = *calc.AgilityInfo();
        ASSERT_EQ(info.Count(), c.Calculations);
        const bool hasShifts = c.Version > 102;
        // One speed object, the agility calculations, and the shifts object when the version is
        // above 102.
        ASSERT_EQ(calc.CalcVaruzaCount(), 1 + c.Calculations + (hasShifts ? 1 : 0));
        EXPECT_EQ(calc.CalcVaruza(0), calc.Analysis(qel::CalcSlot::SpeedInfo));
        if (hasShifts) {
            EXPECT_EQ(calc.CalcVaruza(3), calc.Analysis(qel::CalcSlot::IcehockeyShifts));
        }
        if (c.Calculations == 0) {
            continue;
        }
        for (int32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(calc.CalcVaruza(1 + i), info.GetItem(i)) << i;
            // Read calculations carry no creator ID.
            EXPECT_EQ(info.GetItem(i)->CreatedForID(), 0) << i;
            ASSERT_EQ(info.GetItem(i)->AgilityTests().size(), 1u) << i;
        }
        const TqeldbAgilityTest& first = *info.GetItem(0)->AgilityTests()[0];
        EXPECT_EQ(info.GetItem(0)->AgilityDef(), course12);
        EXPECT_EQ(first.AgilityDef(), course12);
        EXPECT_EQ(first.Number(), 1);
        EXPECT_EQ(first.DurationInMS(), 2500);
        EXPECT_DOUBLE_EQ(first.DistanceM(), 20.25);
        EXPECT_DOUBLE_EQ(first.MaxAccel(), 2.5);
        // Without a deceleration in the stream the field stays 0.
        EXPECT_DOUBLE_EQ(first.MaxDecel(), c.Decels ? -3.5 : 0.0);
        const TqeldbAgilityTest& second = *info.GetItem(1)->AgilityTests()[0];
        // An unknown course resolves to nullptr, both for the test and for its calculation.
        EXPECT_EQ(second.AgilityDef(), c.SecondCourse == 13 ? course13 : nullptr);
        EXPECT_EQ(info.GetItem(1)->AgilityDef(), second.AgilityDef());
        EXPECT_EQ(second.EntryInMS(), 2000);
        EXPECT_DOUBLE_EQ(second.DistanceM(), 14.5);
        // Only the version-151 fixture has the writer's layout, so only it is compared byte for
        // byte.
        if (c.Version == 151) {
            EXPECT_EQ(WrittenBlock(calc), fixture);
        }
    }
}

TEST_F(CalculationAgilityRow, BadAgilityCountsRaiseBeforeAnythingIsMade) {
    const QByteArray whole = CalculationWithAgility(151, 3);
    // The count word follows the version word, right after row 21.
    const qsizetype count = SettingsRows(151).size() + 4 + 1 + 12 + 8 + 4;
    ASSERT_EQ(whole.mid(count, 4), FieldBytes().i32(2).data());
    // The same read cut right after a count of 0: what reading up to the count costs.
    QByteArray cut = whole.left(count);
    cut.append(FieldBytes().i32(0).data());
    TqelCalculation reference(&transponder, nullptr, {}, true, &context);
    int64_t expected = qel::bench::AllocationCount();
    EXPECT_THROW(ReadBlock(reference, cut, 151), EReadError);
    expected = qel::bench::AllocationCount() - expected;

    for (const int32_t bad : {-1, std::numeric_limits<int32_t>::max()}) {
        SCOPED_TRACE(bad);
        QByteArray data = whole;
        data.replace(count, 4, FieldBytes().i32(bad).data());
        TqelCalculation calc(&transponder, nullptr, {}, true, &context);
        const int64_t before = qel::bench::AllocationCount();
        EXPECT_THROW(ReadBlock(calc, data, 151), EReadError);
        // A bad count may allocate no more than that, so nothing sized by the count is made before
        // it is refused.
        EXPECT_LE(qel::bench::AllocationCount() - before, expected);
        EXPECT_EQ(calc.AgilityInfo()->Count(), 0);
        EXPECT_EQ(calc.CalcVaruzaCount(), 0);
    }
}

TEST_F(CalculationStream, AnEnumOutOfRangeReadsAsItsFirstValue) {
    QByteArray data = EmptyBlock(151);
    // The heatmap resolution byte lies four bytes before the end of the settings rows.
    const qsizetype resolution = SettingsRows(151).size() - 4;
    data[resolution] = 7;
    TqelCalculation calc(&transponder, nullptr, {}, true, &context);
    calc.setHeatmapResolution(hmrLarge);
    ASSERT_TRUE(ReadBlock(calc, data, 151));
    // The out-of-range 7 is read as the first value, replacing the hmrLarge set before.
    EXPECT_EQ(calc.HeatmapResolution(), hmrNone);
}

TEST_F(CalculationStream, ExecuteAfterAReadNeedsInit) {
    auto source = Make();
    // Initialised but never executed, so the block it writes says the results are stale.
    source->Init(&definition, {}, 0, 100, 0, 0, {}, 0, {}, 0, {}, nullptr);
    TqelCalculation calc(&transponder, nullptr, {}, true, &context);
    // An older file: its results count as stale.
    QByteArray data = WrittenBlock(*source);
    ASSERT_TRUE(ReadBlock(calc, data, 151));
    ASSERT_TRUE(calc.RecalculationNeeded());
    // A read leaves the objects uninitialised, so Execute fails and no step is taken.
    EXPECT_FALSE(calc.Execute(10));
    EXPECT_EQ(First(calc)->StepCount, 0);

    // After Init the run from 0 to 100 in steps of 10 takes 10 steps.
    calc.Init(&definition, {}, 0, 100, 0, 0, {}, 0, {}, 0, {}, nullptr);
    EXPECT_TRUE(calc.Execute(10));
    EXPECT_EQ(First(calc)->StepCount, 10);
}

}  // namespace
}  // namespace qel::test
