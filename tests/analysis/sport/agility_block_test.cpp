/*
 * Agility-run blocks are built field by field for layout versions 2 and 3, read into a
 * TqelAgilityCalc, checked run by run and written back. Version 3 adds a maximum deceleration per
 * run and per crossing; a version-2 block reads these as 0 and is written back in the version-3
 * layout with zeros. The failure tests corrupt a count or cut the block short and check that
 * EReadError is raised, that nothing is allocated beyond the exception itself, and that runs read
 * earlier stay in place.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <limits>

#include "allocation_counter.h"
#include "analysis/sport/agility_fixture.h"
#include "model/field/field_bytes.h"

namespace qel::test {
namespace {

// A crossing record: MaxDecel only in the layout of version 3 and up.
void AgilityCrossingBytes(FieldBytes& b, int aVersion, double anAvgSpeed, double aDistance,
                          double aMaxAccel, double aMaxDecel, int32_t aDuration, int32_t anEntry,
                          double aMaxSpeed, int32_t aCrossing, int32_t aLineID) {
    // A version-3 record is 5 doubles and 4 int32 values, 56 bytes; without the deceleration it is
    // 48.
    b.f64(anAvgSpeed).f64(aDistance).f64(aMaxAccel);
    if (aVersion >= 3) {
        b.f64(aMaxDecel);
    }
    b.i32(aDuration).i32(anEntry).f64(aMaxSpeed).i32(aCrossing).i32(aLineID);
}

// The block of two finished runs, from its layout table: run 1 of course 12 with two crossings,
// run 2 of course 13 with one. Without aDecels every deceleration is 0, as a version-2 block
// reads.
QByteArray AgilityRunsBlock(int aVersion, bool aDecels) {
    // Applies only to deceleration fields, so a version-3 block with zeros matches what a
    // version-2 read writes back.
    const auto decel = [aDecels](double aValue) { return aDecels ? aValue : 0.0; };
    FieldBytes b;
    // The run count comes first; each run then has its header, the version-3 deceleration, a
    // crossing count and its crossings.
    b.i32(2);
    b.i32(12).i32(1).i32(1003).i32(2000).f64(20.0).f64(10.0).f64(9.0).f64(0.5).f64(2.0);
    if (aVersion >= 3) {
        b.f64(decel(-3.0));
    }
    b.i32(2);
    // Line ids 2 and 3 name lines of the straight course; id 3 reads back as FINISH.
    AgilityCrossingBytes(b, aVersion, 10.07, 10.0, 2.0, decel(-0.25), 1000, 1003, 9.0, 2003, 2);
    AgilityCrossingBytes(b, aVersion, 10.07, 10.0, 0.0, decel(-3.0), 1000, 2003, 8.0, 3003, 3);
    b.i32(13).i32(2).i32(40000).i32(5540).f64(30.5).f64(5.5).f64(7.5).f64(0).f64(1.5);
    if (aVersion >= 3) {
        b.f64(decel(-4.5));
    }
    b.i32(1);
    // Line id 4 of course 13 reads back as D.
    AgilityCrossingBytes(b, aVersion, 4.0, 12.0, 1.0, decel(-1.0), 3000, 40000, 7.5, 43000, 4);
    return b.data();
}

class AgilityBlockTest : public AgilityFixture {
protected:
    // As the calculation's reader makes it: for id 0, without a definition.
    std::unique_ptr<TqelAgilityCalc> calc;
    TqeldbAgilityDef* second = nullptr;

    void SetUp() override {
        AgilityFixture::SetUp();
        calc = std::make_unique<TqelAgilityCalc>(*calculation, 0, nullptr);
        StraightCourse();
        // Course 13 with four lines, so the last run's line id 4 resolves to D; after a read the
        // calculation's definition is this course, the one of the last run.
        second = AddCourse(13, {{QStringLiteral("A"), CrossPositiveX},
                                {QStringLiteral("B"), CrossPositiveX},
                                {QStringLiteral("C"), CrossPositiveX},
                                {QStringLiteral("D"), CrossPositiveX}});
    }

    void Read(QByteArray aBlock, int aVersion) {
        QBuffer buffer(&aBlock);
        buffer.open(QIODevice::ReadOnly);
        qel::BinaryReader reader(buffer);
        calc->ReadFromStream(reader, static_cast<uint8_t>(aVersion));
        // Each read must consume the whole block.
        EXPECT_TRUE(reader.atEnd());
    }
    QByteArray Written() {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        qel::BinaryWriter writer(buffer);
        calc->writeToStream(writer);
        return data;
    }
};

TEST_F(AgilityBlockTest, Version3BlockReadsAndWritesBackByteForByte) {
    Read(AgilityRunsBlock(3, true), 3);

    ASSERT_EQ(calc->AgilityTests().size(), 2u);
    EXPECT_EQ(calc->AgilityDef(), second);
    const auto& first = static_cast<const TqelAgilityTest&>(*calc->AgilityTests()[0]);
    EXPECT_EQ(first.State(), agsFinished);
    EXPECT_EQ(first.AgilityDef(), definitions.GetDefinitionByID(12));
    EXPECT_EQ(first.Transponder(), &transponder);
    EXPECT_EQ(first.ExitInMS(), 3003);
    EXPECT_EQ(first.MaxDecel(), -3.0);
    ASSERT_EQ(first.Crossings().size(), 2u);
    EXPECT_EQ(first.Crossings()[1]->Line()->LineName(), QStringLiteral("FINISH"));
    EXPECT_EQ(first.Crossings()[0]->MaxDecel(), -0.25);
    const TqeldbAgilityTest& last = *calc->AgilityTests()[1];
    EXPECT_EQ(last.Number(), 2);
    EXPECT_EQ(last.Crossings()[0]->Line()->LineName(), QStringLiteral("D"));

    EXPECT_EQ(Written(), AgilityRunsBlock(3, true));
}

TEST_F(AgilityBlockTest, Version2BlockHasNoDecelerations) {
    Read(AgilityRunsBlock(2, true), 2);
    ASSERT_EQ(calc->AgilityTests().size(), 2u);
    EXPECT_EQ(calc->AgilityTests()[0]->MaxDecel(), 0.0);
    EXPECT_EQ(calc->AgilityTests()[0]->Crossings()[0]->MaxDecel(), 0.0);
    EXPECT_EQ(calc->AgilityTests()[1]->SpeedIndex(), 0.0);
    EXPECT_EQ(calc->AgilityTests()[1]->MaxAccel(), 1.5);
    // Written back in the version-3 layout, with zero decelerations.
    EXPECT_EQ(Written(), AgilityRunsBlock(3, false));
}

TEST_F(AgilityBlockTest, ABadCountRaisesBeforeAnythingIsAllocated) {
    // Raising EReadError allocates on its own; this baseline is subtracted, so the check counts
    // only what the read allocates before it raises.
    int64_t raising = qel::bench::AllocationCount();
    try {
        throw EReadError(QStringLiteral("Stream read error"));
    } catch (const EReadError&) {
    }
    raising = qel::bench::AllocationCount() - raising;

    // -1 is negative and the maximum far exceeds the block, so both must be rejected before any
    // run is made.
    for (const int32_t count : {-1, std::numeric_limits<int32_t>::max()}) {
        SCOPED_TRACE(count);
        QByteArray block = AgilityRunsBlock(3, true);
        FieldBytes countBytes;
        countBytes.i32(count);
        block.replace(0, 4, countBytes.data());
        QBuffer buffer(&block);
        buffer.open(QIODevice::ReadOnly);
        qel::BinaryReader reader(buffer);
        const int64_t before = qel::bench::AllocationCount();
        EXPECT_THROW(calc->ReadFromStream(reader, 3), EReadError);
        EXPECT_EQ(qel::bench::AllocationCount() - before, raising);
        EXPECT_TRUE(calc->AgilityTests().empty());
    }
}

TEST_F(AgilityBlockTest, ABrokenRunLeavesTheCalculationAsItWas) {
    // A good read comes first, so the failed reads below must leave its two runs.
    Read(AgilityRunsBlock(3, true), 3);
    const QByteArray whole = AgilityRunsBlock(3, true);
    // The second run's crossing count, then the block cut short.
    const qsizetype crossingCount = whole.size() - (5 * 8 + 4 * 4) - 4;
    QByteArray negative = whole;
    negative.replace(crossingCount, 4, QByteArray("\xff\xff\xff\xff", 4));
    // A negative crossing count and a block one byte short both raise.
    for (const QByteArray& broken : {negative, whole.left(whole.size() - 1)}) {
        QByteArray data = broken;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        qel::BinaryReader reader(buffer);
        EXPECT_THROW(calc->ReadFromStream(reader, 3), EReadError);
        EXPECT_EQ(calc->AgilityTests().size(), 2u);
    }
}

}  // namespace
}  // namespace qel::test
