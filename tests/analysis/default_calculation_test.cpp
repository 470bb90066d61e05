/*
 * These tests run a full calculation over a scripted circling athlete for the default, ice-hockey
 * and equestrian setups. Each one checks that the analyses it needs produced data. It then writes
 * the calculation to a block, reads that block into a second calculation built without a
 * definition, and writes again. The test passes only when the second write matches the first byte
 * for byte.
 */
#include <QBuffer>
#include <cmath>

#include "analysis/fake_calculation_context.h"
#include "analysis/framework/calculation.h"
#include "analysis/icehockey_session.h"
#include "analysis/load/angular_velocity.h"
#include "analysis/load/distance_info.h"
#include "analysis/load/hml_distance.h"
#include "analysis/load/impact_info.h"
#include "analysis/load/mechanical_power.h"
#include "analysis/probe_calculation.h"
#include "analysis/scripted_transponder.h"
#include "analysis/sport/equestrian_info.h"
#include "analysis/sport/icehockey_actions.h"
#include "analysis/sport/icehockey_shifts.h"
#include "analysis/sprints/accel_activity.h"
#include "database/analysis/analyze_definitions.h"

namespace qel::test {
namespace {

TEST(DefaultCalculation, EveryObjectIsWrittenReadAndWrittenAgainByteForByte) {
    ScriptedTransponder transponder;
    ScriptCirclingAthlete(transponder);
    FakeCalculationContext context;
    TqeldbAnalyzeDef definition(nullptr);
    // The thresholds are set so the scripted motion crosses them: speed swings from 1 to 7 and
    // acceleration from -3 to 3, so the HML minimums of 5 and 2 are both reached.
    definition.setAccelMinSpeed(1);
    definition.setAccelminAccel(1);
    definition.setAccelMinTimeMS(100);
    definition.setAccelMaxValidAcc(10);
    definition.setSprintMaxValidSpeed(12);
    definition.setSprintMaxValidAccel(10);
    definition.setSprintMinHIDSpeed(5);
    definition.setHMLDistMinSpeed(5);
    definition.setHMLDistMinAccel(2);
    TqelCalculation calc(&transponder, &definition, {}, false, &context);
    calc.Init(&definition, {}, 0, 20000, 0, 0, {}, 0, {}, 0, {}, nullptr);
    ASSERT_TRUE(calc.Execute(10));

    // Every class of the type set that is built exists.
    for (const CalculationClassInfo& info : kCalculationClasses) {
        // Only classes that are both selected by the type set and registered must have an object,
        // so an unregistered class in the set is not treated as a failure.
        if (calc.CalculationTypes().contains(info.Bit) && RegisteredCalculation(info.Slot)) {
            EXPECT_NE(calc.Analysis(info.Slot), nullptr) << info.ClassName;
        }
    }
    ASSERT_NE(calc.AccelAct(), nullptr);
    ASSERT_NE(calc.Impacts(), nullptr);
    ASSERT_NE(calc.DistanceInfo(), nullptr);
    ASSERT_NE(calc.MechanicalPower(), nullptr);
    ASSERT_NE(calc.HMLDistance(), nullptr);
    ASSERT_NE(calc.AngularVelocity(), nullptr);
    EXPECT_GT(calc.AccelAct()->AccelerationCount(), 0);
    EXPECT_GT(calc.AccelAct()->DecelerationCount(), 0);
    EXPECT_GT(calc.Impacts()->Count(), 0);
    EXPECT_GT(calc.DistanceInfo()->TotalDistanceInMM(), 0);
    EXPECT_GT(calc.MechanicalPower()->TotalValueDecel(), 0);
    EXPECT_GT(calc.HMLDistance()->TotalTimeInMS(), 0);
    EXPECT_GT(calc.AngularVelocity()->ValueRight(), 0);

    // The round trip proves that reading consumes exactly what writing produced and restores
    // enough state to reproduce it; atEnd catches a reader that stops short.
    const QByteArray written = WrittenBlock(calc);
    TqelCalculation read(&transponder, nullptr, {}, true, &context);
    QByteArray data = written;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    BinaryReader reader(buffer);
    read.ReadFromStream(reader, 151);
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(read.CalcVaruzaCount(), calc.CalcVaruzaCount());
    EXPECT_EQ(WrittenBlock(read), written);
}

// Packs membership of each type index into the same bit of a word, so the set can be compared with
// one hex constant; for example, a set of {0, 3} gives 0x9.
uint32_t TypeBitsOf(const TqelCalculation& aCalculation) {
    uint32_t bits = 0;
    for (int bit = 0; bit < CalculationTypeCount; ++bit) {
        bits |= aCalculation.CalculationTypes().contains(bit) ? 1u << bit : 0;
    }
    return bits;
}

TEST(DefaultCalculation, AnIceHockeyCalculationIsWrittenReadAndWrittenAgainByteForByte) {
    ScriptedTransponder transponder;
    ScriptCirclingAthlete(transponder);
    FakeCalculationContext context;
    TqeldbAnalyzeDef definition(nullptr);
    SetUpIceHockeySession(context, definition);
    TqelCalculation calc(&transponder, &definition, {}, false, &context);
    // The type set is checked before Init, so it depends only on the context's sport and the
    // definition.
    EXPECT_EQ(TypeBitsOf(calc), 0x2FAFFu);
    calc.Init(&definition, {}, 0, 60000, 0, 0, {}, 0, {}, 0, {}, nullptr);
    ASSERT_TRUE(calc.Execute(10));
    ASSERT_NE(calc.IcehockeyActions(), nullptr);
    ASSERT_NE(calc.IcehockeyShifts(), nullptr);
    EXPECT_GT(calc.IcehockeyActions()->ActionCount(), 0);
    EXPECT_GT(calc.IcehockeyShifts()->ShiftCount(), 2);

    const QByteArray written = WrittenBlock(calc);
    TqelCalculation read(&transponder, nullptr, {}, true, &context);
    ASSERT_TRUE(ReadBlock(read, written, 151));
    EXPECT_EQ(TypeBitsOf(read), 0x2FAFFu);
    // The read side must restore the shift list itself, not just the type bits.
    EXPECT_EQ(read.IcehockeyShifts()->ShiftCount(), calc.IcehockeyShifts()->ShiftCount());
    EXPECT_EQ(WrittenBlock(read), written);
}

// A horse whose hooves strike every 450 ms, for 40 ms above 1 g.
TEST(DefaultCalculation, AnEquestrianCalculationIsWrittenReadAndWrittenAgainByteForByte) {
    ScriptedTransponder transponder;
    ScriptCirclingAthlete(transponder);
    // Within each 450 ms period the first 40 ms rise from 2.5 to 2.89, and the rest stay at 0.5;
    // for example, t=460 gives 2.6 and t=500 gives 0.5.
    transponder.LowPassGrav = [](int32_t t) {
        return t % 450 < 40 ? 2.5 + (t % 450) / 100.0 : 0.5;
    };
    FakeCalculationContext context;
    context.Sport = sportEquestrian;
    TqeldbAnalyzeDef definition(nullptr);
    definition.setGallopMinImpact(1);
    definition.setGallopMinDurationMS(20);
    definition.setGallopMinThresholdMS(50);
    definition.setGallopMinDistObstacleMM(1000);
    TqelCalculation calc(&transponder, &definition, {}, false, &context);
    EXPECT_EQ(TypeBitsOf(calc), 0x3D8FFu);
    calc.Init(&definition, {}, 0, 20000, 0, 0, {}, 0, {}, 0, {}, nullptr);
    ASSERT_TRUE(calc.Execute(10));
    ASSERT_NE(calc.EquestrianInfo(), nullptr);
    // An impact at each strike and a gallop between each two.
    EXPECT_EQ(calc.EquestrianInfo()->Count(), 2 * (20000 / 450) + 1);
    // Index 0 is the first impact, so index 1 is the first gallop, and it spans one full strike
    // period.
    EXPECT_EQ(calc.EquestrianInfo()->GetData(1)->DataType(), imtGallop);
    EXPECT_EQ(calc.EquestrianInfo()->GetData(1)->DurationInMS(), 450);

    const QByteArray written = WrittenBlock(calc);
    TqelCalculation read(&transponder, nullptr, {}, true, &context);
    ASSERT_TRUE(ReadBlock(read, written, 151));
    EXPECT_EQ(TypeBitsOf(read), 0x3D8FFu);
    ASSERT_NE(read.EquestrianInfo(), nullptr);
    EXPECT_EQ(read.EquestrianInfo()->Count(), calc.EquestrianInfo()->Count());
    EXPECT_EQ(WrittenBlock(read), written);
}

}  // namespace
}  // namespace qel::test
