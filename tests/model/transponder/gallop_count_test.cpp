#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "analysis/framework/calculation.h"
#include "analysis/probe_calculation.h"
#include "analysis/sport/equestrian_info.h"
#include "database/analysis/analyze_definitions.h"
#include "model/field/field_bytes.h"
#include "model/transponder/transponder_fixture.h"

namespace qel::test {

namespace {

// A transponder of a ride, whose calculation gets an equestrian analysis through the block of
// a calculation made for the ride.
class TransponderGallops : public TransponderFixture {
protected:
    void SetUp() override {
        dataset.setSportType(sportEquestrian);
        ASSERT_NE(tp->Calculation(), nullptr);
    }

    // The equestrian items anItems (the object's block without its count) in the
    // transponder's calculation.
    void GiveItems(int32_t aCount, const QByteArray& anItems) {
        TqeldbAnalyzeDef definition(nullptr);
        TqelCalculation source(tp.get(), &definition, {}, false);
        ASSERT_NE(source.EquestrianInfo(), nullptr);
        ASSERT_TRUE(ReadObject(*source.EquestrianInfo(),
                               FieldBytes().i32(aCount).raw(anItems).data(), 151));
        ASSERT_TRUE(ReadBlock(*tp->Calculation(), WrittenBlock(source), 151));
        ASSERT_NE(tp->Calculation()->EquestrianInfo(), nullptr);
    }
};

QByteArray GallopItem(int32_t aStart, int32_t anEnd, TqelImpactType aType = imtGallop) {
    return FieldBytes().i32(aStart).i32(anEnd).i32(aType).i32(aStart).i32(3000).i32(0).data();
}

TEST_F(TransponderGallops, CountsAndNumbersTheGallopsOfTheEquestrianAnalysis) {
    EXPECT_EQ(tp->calcNumberGallops(0, 5000), 0);
    EXPECT_EQ(tp->calcGallop(0, 2000), 0);

    // Gallops 1000-1400, 1400-1800 and 1800-2200 among a flight and impacts, which do not count.
    GiveItems(6, GallopItem(990, 1000, imtImpact) + GallopItem(1000, 1400) +
                     GallopItem(1400, 1800) + GallopItem(1800, 2200) +
                     GallopItem(2200, 3000, imtFlight) + GallopItem(2190, 2210, imtImpact));

    struct Case {
        int32_t From, To, Count;
    };
    for (const Case& c : {Case{1400, 2200, 3}, Case{1401, 2200, 2}, Case{1400, 2199, 2},
                          Case{0, 1000, 0}, Case{1800, 1800, 1}, Case{2201, 5000, 0}}) {
        EXPECT_EQ(tp->calcNumberGallops(c.From, c.To), c.Count) << c.From << " " << c.To;
    }
    struct Number {
        int32_t From, At, Gallop;
    };
    for (const Number& n : {Number{0, 2000, 3},
                            // Its last millisecond is still the third gallop.
                            Number{0, 2200, 3}, Number{0, 1801, 3},
                            // Where two meet, the first listed holds the time.
                            Number{0, 1400, 1}, Number{0, 1000, 1}, Number{1500, 2000, 2},
                            // Outside the gallops: before, in the flight and after.
                            Number{0, 999, 0}, Number{0, 2500, 0}, Number{0, 4000, 0}}) {
        EXPECT_EQ(tp->calcGallop(n.From, n.At), n.Gallop) << n.From << " " << n.At;
    }

    // A transponder without a calculation.
    TqelTransponderData alone(nullptr, false);
    EXPECT_EQ(alone.calcNumberGallops(0, 5000), 0);
    EXPECT_EQ(alone.calcGallop(0, 2000), 0);
}

// The cadence thread lists items while the web interface reads the counts: under the
// calculation's lock the readers never meet a list that grows.
TEST_F(TransponderGallops, CountsReadWhileAnotherThreadListsItems) {
    GiveItems(0, {});
    TqelCalculation& calculation = *tp->Calculation();
    calculation.setGallopMinImpact(1);
    calculation.setGallopMinDurationMS(20);
    calculation.setGallopMinThresholdMS(50);
    TqelEquestrianInfo& equestrian = *calculation.EquestrianInfo();
    {
        std::lock_guard lock(calculation.ResultLock());
        equestrian.Init();
    }
    constexpr int32_t kRideMS = 30000;
    std::atomic<bool> reading{false};
    std::atomic<bool> done{false};
    std::thread stepper([&] {
        // Starts once the reader does, so that the two overlap however the threads are run.
        while (!reading) {
            std::this_thread::yield();
        }
        RqelCalculatedPosition pos;
        pos.OnField = true;
        // A stride every 500 ms: an impact of 40 ms in each.
        for (int32_t t = 10; t <= kRideMS; t += 10) {
            std::lock_guard lock(calculation.ResultLock());
            equestrian.ProcessTimeFrame(t, true, pos, 0, 0, 0, 0, 0, t % 500 < 40 ? 3 : 0.5, false,
                                        pldNone, true, true);
        }
        done = true;
    });
    int32_t reads = 0;
    int32_t last = 0;
    bool shrank = false;
    reading = true;
    do {
        const int32_t count = tp->calcNumberGallops(0, kRideMS);
        shrank = shrank || count < last;
        last = count;
        tp->calcGallop(0, kRideMS / 2);
        ++reads;
    } while (!done);
    stepper.join();
    EXPECT_GT(reads, 0);
    EXPECT_FALSE(shrank);
    // Strides from the first peak on, 500 ms each.
    EXPECT_EQ(tp->calcNumberGallops(0, kRideMS), kRideMS / 500 - 1);
    EXPECT_EQ(tp->calcGallop(0, 1250), 3);
}

}  // namespace
}  // namespace qel::test
