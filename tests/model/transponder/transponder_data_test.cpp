/*
 * Tests the transponder store: time lookups over raw samples, the 10 Hz slot index and the readers
 * that interpolate over it, the per-time position cache, athlete properties and their change
 * notices, role-dependent position settings, and lap, sector and group bookkeeping. Each test
 * works on the fixture's tp and dataset and reads change notices through log.Take(), which hands
 * back the notices gathered since the previous Take. The TransponderStore helpers grow an index
 * and write single slots, so the index readers can be checked without feeding raw samples.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/framework/calculation.h"
#include "database/datasets/transponder_rows.h"
#include "model/transponder/laps_sectors.h"
#include "transponder_fixture.h"

namespace {

using qel::test::PositionSample;
using qel::test::TransponderFixture;

class TransponderStore : public TransponderFixture {
protected:
    // Slots 0 .. aLength - 1, the live update complete up to aLiveUpdateTimestamp.
    void MakeIndex(int32_t aLength, int32_t aLiveUpdateTimestamp) {
        tp->Grow10HzIndex(aLength);
        tp->setLiveUpdateTimestamp(aLiveUpdateTimestamp);
    }
    // Reads the slot into a local copy, changes position and speed, and writes it back, so the
    // slot's other fields (distance, heartbeat, sample link) keep their values.
    void SetSlot(int32_t aSlot, int32_t aXinMM, int32_t aYinMM, uint16_t aSpeedMMS) {
        RqelSampleIdx10Hz slot = tp->Get10HzSlot(aSlot);
        slot.setXinMM(aXinMM);
        slot.setYinMM(aYinMM);
        slot.setFSpeedMMS(aSpeedMMS);
        tp->Set10HzSlot(aSlot, slot);
    }
    // The notice text a property change of the fixture transponder produces; the last field is its
    // TPid, 0 until setTPid is called (12 in TPidIsSilentAndReachesRowAndCalculation).
    QString Changed() const { return QStringLiteral("S changed %1 0").arg(int(itemTransponder)); }
};

// Samples sit at indexes 0..3 with times 0, 100, 100, 250. getSampleIndex answers the last sample
// at or before the time, so 100 names index 2 (the later of the equal pair), 99 names 0, and times
// past the end stay at 3. countSamples(50, 250) counts 100, 100 and 250, so the end time is
// inclusive. getLastSampleIndexBefore(1000, 750) reaches back to 250 and finds index 3, while 500
// reaches only 500 and finds none.
TEST_F(TransponderStore, LookupsOverSamplesWithEqualTimes) {
    for (int32_t time : {0, 100, 100, 250}) {
        tp->AddSample(time, PositionSample(1, 2));
    }
    EXPECT_EQ(tp->getSampleIndex(100), 2);
    EXPECT_EQ(tp->getSampleIndex(99), 0);
    EXPECT_EQ(tp->getSampleIndex(-1), -1);
    EXPECT_EQ(tp->getSampleIndex(1000), 3);
    // Index 4 is one past the last sample; the pairs (-50, 50/51) and (0, 99/100) pin exactly
    // where the window edge falls.
    EXPECT_EQ(tp->getFirstSampleIndexAfter(250, 10), 4);
    EXPECT_EQ(tp->getFirstSampleIndexAfter(-50, 50), -1);
    EXPECT_EQ(tp->getFirstSampleIndexAfter(-50, 51), 0);
    EXPECT_EQ(tp->getFirstSampleIndexAfter(0, 99), -1);
    EXPECT_EQ(tp->getFirstSampleIndexAfter(0, 100), 1);
    EXPECT_EQ(tp->getLastSampleIndexBefore(1000, 500), -1);
    EXPECT_EQ(tp->getLastSampleIndexBefore(1000, 750), 3);
    EXPECT_EQ(tp->countSamples(300, 400), 0);
    EXPECT_EQ(tp->countSamples(50, 250), 3);
    // Out-of-range indexes clamp: -5 reads the first time and 99 the last.
    EXPECT_EQ(tp->getSampleTime(-5), 0);
    EXPECT_EQ(tp->getSampleTime(99), 250);
    EXPECT_EQ(tp->getLastSampleTime(), 250);
    // Both maxima together still answer 4, the same as a lookup past the newest sample.
    EXPECT_EQ(tp->getFirstSampleIndexAfter(std::numeric_limits<int32_t>::max(),
                                           std::numeric_limits<int32_t>::max()),
              4);
}

// The lookups search the newest samples apart: every time around that range's first sample,
// equal times across it included, answers as a search of all samples does.
TEST_F(TransponderStore, LookupsNearTheNewestSamplesAnswerAsOverAllSamples) {
    // 600 samples in runs of three equal times: 0, 0, 0, 10, 10, 10, 20 and so on.
    std::vector<int32_t> times;
    for (int32_t i = 0; i < 600; ++i) {
        // Runs of three equal times.
        times.push_back(i / 3 * 10);
        tp->AddSample(times.back(), PositionSample(1, 2));
    }
    // upper_bound minus one is the last index whose time is at or before the probe. For time 15 it
    // lands on index 6, so the expected answer is 5; before time 0 it gives -1.
    for (int32_t time = -5; time <= times.back() + 5; ++time) {
        const auto after = std::upper_bound(times.begin(), times.end(), time);
        ASSERT_EQ(tp->getSampleIndex(time), static_cast<int32_t>(after - times.begin()) - 1)
            << time;
    }
}

// An empty store answers -1 for indexes and times and 0 for counts and speed; no 10 Hz index has
// been grown yet.
TEST_F(TransponderStore, LookupsWithoutSamples) {
    EXPECT_EQ(tp->getSampleIndex(0), -1);
    EXPECT_EQ(tp->getFirstSampleIndexAfter(0, 100), -1);
    EXPECT_EQ(tp->countSamples(0, 100), 0);
    EXPECT_EQ(tp->getSampleTime(0), -1);
    EXPECT_EQ(tp->getLastSampleTime(), -1);
    EXPECT_EQ(tp->Get10HzIndex(0), -1);
    EXPECT_EQ(tp->indexSpeed(0), 0);
}

// With 100 slots and the live update at 5000, time 4950 maps to slot 49. Every time from 5000 to
// 5999 answers slot 50, the live update's slot; 6000 and negative times answer -1.
TEST_F(TransponderStore, TenHertzSlotOfATime) {
    MakeIndex(100, 5000);
    const std::pair<int32_t, int32_t> cases[] = {{4950, 49}, {5000, 50}, {5950, 50}, {5999, 50},
                                                 {6000, -1}, {-50, -1},  {-100, -1}};
    for (const auto& [time, slot] : cases) {
        EXPECT_EQ(tp->Get10HzIndex(time), slot) << time;
    }
    // Slots never written read as new ones.
    EXPECT_TRUE(tp->Get10HzSlot(99).GetValid());
    EXPECT_EQ(tp->Get10HzSlot(99).LastSampleIndex(), -1);
    EXPECT_EQ(tp->Sample10Hz(98).LastSampleIndex(), -1);
    // Rounding up takes 4950 from slot 49 to 50.
    EXPECT_EQ(tp->Get10HzRoundUpIndex(4950), 50);
    EXPECT_EQ(tp->Get10HzRoundUpIndex(-50), -1);
}

// Slot 12 holds 1000 mm/s and slot 13 holds 2000 mm/s. Time 1250 lies halfway, giving 1500 mm/s =
// 1.5 m/s, and 1200 lands on slot 12 exactly. Once the live update is at 1300, slot 13 is no
// longer used as the far end, and 1250 falls back to slot 12's 1.0.
TEST_F(TransponderStore, IndexSpeedInterpolatesOnlyTowardsAnAvailableSlot) {
    MakeIndex(100, 5000);
    SetSlot(12, 0, 0, 1000);
    SetSlot(13, 0, 0, 2000);
    EXPECT_DOUBLE_EQ(tp->indexSpeed(1250), 1.5);
    EXPECT_DOUBLE_EQ(tp->indexSpeed(1200), 1.0);
    tp->setLiveUpdateTimestamp(1300);
    EXPECT_DOUBLE_EQ(tp->indexSpeed(1250), 1.0);
}

// Slot 20 holds 12500 mm of cumulative distance, 2500 mm of HID and a heartbeat of 14550, which
// reads back as 145.5. Slot 5 is left at zero, so the distance up to 2050 reads 12.5 m. Time 9000
// lies past the live update and reads 0, and 2099 still falls in slot 20.
TEST_F(TransponderStore, IndexReadersOfDistanceAndHeartbeat) {
    MakeIndex(100, 5000);
    RqelSampleIdx10Hz slot = tp->Get10HzSlot(20);
    slot.setCumDistanceInMM(12500);
    slot.setCumHIDInMM(2500);
    slot.setFHeartbeat(14550);
    tp->Set10HzSlot(20, slot);
    EXPECT_DOUBLE_EQ(tp->indexDistance(500, 2050), 12.5);
    EXPECT_DOUBLE_EQ(tp->IndexHIDinM(500, 2050), 2.5);
    EXPECT_DOUBLE_EQ(tp->indexDistance(500, 9000), 0);
    EXPECT_DOUBLE_EQ(tp->indexHeartbeat(2099), 145.5);
}

// Time 550 lies halfway between slot 5 at (10000, 20000) mm and slot 6 at (11000, 21000) mm,
// giving (10.5, 20.5) m.
TEST_F(TransponderStore, IndexPositionInterpolatesOnlyBetweenTwoPositions) {
    tp->setTPid(4);
    MakeIndex(100, 5000);
    SetSlot(5, 10000, 20000, 0);
    SetSlot(6, 11000, 21000, 0);
    SetSlot(7, RqelSampleIdx10Hz::NoPosition, RqelSampleIdx10Hz::NoPosition, 0);
    RqelCalculatedPosition p = tp->IndexPosition(550);
    EXPECT_DOUBLE_EQ(p.XinM, 10.5);
    EXPECT_DOUBLE_EQ(p.YinM, 20.5);
    EXPECT_TRUE(p.OnField);
    EXPECT_EQ(p.TransponderID, 4);
    // Beside the slot without a position: the slot's own point, not one 50 km off.
    p = tp->IndexPosition(650);
    EXPECT_DOUBLE_EQ(p.XinM, 11.0);
    EXPECT_DOUBLE_EQ(p.YinM, 21.0);
    EXPECT_TRUE(p.OnField);
    // Inside the slot without a position the result is off field. Past the live update it is off
    // field as well and carries no transponder id.
    p = tp->IndexPosition(720);
    EXPECT_FALSE(p.OnField);
    EXPECT_DOUBLE_EQ(p.XinM, 99999.999);
    p = tp->IndexPosition(9000);
    EXPECT_FALSE(p.OnField);
    EXPECT_EQ(p.TransponderID, 0);
}

// The temporary position keeps answering as long as the same time is asked. The first call for
// another time drops it, after which 500 reads slot 5's 10 m.
TEST_F(TransponderStore, TempPositionAnswersOnceForItsTime) {
    MakeIndex(100, 5000);
    SetSlot(5, 10000, 20000, 0);
    SetSlot(6, 10000, 20000, 0);
    tp->SetTempPosition(500, 1.0, 2.0);
    EXPECT_DOUBLE_EQ(tp->IndexPosition(500).XinM, 1.0);
    EXPECT_DOUBLE_EQ(tp->IndexPosition(500).XinM, 1.0);
    EXPECT_DOUBLE_EQ(tp->IndexPosition(501).XinM, 10.0);  // another time clears it
    EXPECT_DOUBLE_EQ(tp->IndexPosition(500).XinM, 10.0);
}

// No cache storage exists until the first CachePosition. Time 39040 falls on the entry of 40, just
// as 39000 falls on that of 0, and the stored time keeps such pairs apart.
TEST_F(TransponderStore, PositionCacheIsAllocatedOnFirstUseAndCleared) {
    RqelCalculatedPosition position;
    EXPECT_FALSE(tp->CachedPosition(40, position));
    EXPECT_FALSE(tp->PositionCacheAllocated());
    RqelCalculatedPosition stored;
    stored.Init(1, 2, 0, 0, 0, 0, 0, true, true);
    tp->CachePosition(40, stored);
    ASSERT_TRUE(tp->CachedPosition(40, position));
    EXPECT_EQ(position.YinM, 2);
    EXPECT_FALSE(tp->CachedPosition(39040, position));  // same entry, another time
    // Entries never written match no time, time 0 among them; a written time 0 is kept.
    for (const int32_t never : {0, 1, 39000, 38999}) {
        EXPECT_FALSE(tp->CachedPosition(never, position)) << never;
    }
    tp->CachePosition(0, stored);
    EXPECT_TRUE(tp->CachedPosition(0, position));
    EXPECT_FALSE(tp->CachedPosition(39000, position));
    // After invalidation every entry misses, and a negative time is never found even right after
    // caching it.
    tp->invalidatePositionCache();
    EXPECT_FALSE(tp->CachedPosition(40, position));
    EXPECT_FALSE(tp->CachedPosition(0, position));
    tp->CachePosition(-3, stored);
    EXPECT_FALSE(tp->CachedPosition(-3, position));
}

TEST_F(TransponderStore, CreationDefaults) {
    EXPECT_EQ(tp->TPIndex(), -1);
    EXPECT_EQ(tp->AthleteName(), "Unknown athlete");
    EXPECT_EQ(tp->AthleteMaxHeartbeat(), 220);
    EXPECT_EQ(tp->AthleteMaxSpeed(), 7.0);
    EXPECT_EQ(tp->AthleteRecon(), 4.0);
    EXPECT_EQ(tp->AthletePreferredArm(), 2);
    EXPECT_EQ(tp->AthleteColor(), 255u);
    EXPECT_TRUE(tp->VisibleIn3D());
    EXPECT_EQ(tp->Role(), roleAthlete);
    // An athlete's default team id is -2; RoleBallTakesItsOwnPositionSettings shows -1 for a ball
    // and 2 for a referee.
    EXPECT_EQ(tp->GetTeamID(0), -2);
    EXPECT_EQ(tp->Calculation()->Transponder(), tp.get());
}

// Setting a property to the value it already holds sends nothing, and a repeated weight counts
// once. A NaN never equals itself, so each NaN height notifies. BadData, formation place and
// shortcut change without any notice.
TEST_F(TransponderStore, PropertySettersNotifyOnlyOnChange) {
    tp->setAthleteName(QStringLiteral("Unknown athlete"));
    tp->setAthleteMaxSpeed(7.0);
    tp->setShirtNumber(0);
    EXPECT_TRUE(log.Take().isEmpty());

    tp->setAthleteName(QStringLiteral("Ann"));
    tp->setAthleteWeight(70);
    tp->setAthleteWeight(70);
    tp->setVisibleIn3D(false);
    EXPECT_EQ(log.Take(), QStringList({Changed(), Changed(), Changed()}));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    tp->setAthleteHeight(nan);
    tp->setAthleteHeight(nan);
    EXPECT_EQ(log.Take(), QStringList({Changed(), Changed()}));

    tp->setBadData(true);
    tp->setFormationPlace(3);
    tp->setShortCutChar(QStringLiteral("A"));
    EXPECT_TRUE(log.Take().isEmpty());
}

// A stored 0 reads as 220 through both getters.
TEST_F(TransponderStore, MaxHeartbeatZeroReads220) {
    tp->setAthleteMaxHeartbeat(0);
    EXPECT_EQ(tp->AthleteMaxHeartbeat(), 220);
    EXPECT_EQ(tp->GetAthleteMaxHeartbeat(), 220);
    tp->setAthleteMaxHeartbeat(185);
    EXPECT_EQ(tp->GetAthleteMaxHeartbeat(), 185);
}

// X grows with i squared, so at 1020, between the samples at 1000 and 1040, the weighted average
// and the linear interpolation differ (checked by ASSERT_NE). The athlete result is cached, yet
// after switching to ball calcPosition gives the linear result, and switching back gives the
// athlete result again.
TEST_F(TransponderStore, ARoleChangeForgetsPositionsOfTheFormerSettings) {
    dataset.setPositionAlgorithm(posWeightedAverage);
    for (int32_t i = 0; i <= 100; ++i) {
        tp->AddSample(i * 40, qel::test::PositionSample(10000 + i * i * 7, 20000));
    }
    dataset.setDurationInMS(60000);
    constexpr int32_t kTime = 1020;
    const RqelCalculatedPosition asAthlete = tp->calcPosition(kTime);
    RqelCalculatedPosition kept;
    ASSERT_TRUE(tp->CachedPosition(kTime, kept));

    tp->setRole(roleBall);
    RqelCalculatedPosition expected;
    ASSERT_TRUE(tp->calcPositionByLinearInterpolation(kTime, expected));
    ASSERT_NE(expected.XinM, asAthlete.XinM);
    EXPECT_EQ(tp->calcPosition(kTime).XinM, expected.XinM);

    tp->setRole(roleAthlete);
    EXPECT_EQ(tp->calcPosition(kTime).XinM, asAthlete.XinM);
}

TEST_F(TransponderStore, RoleBallTakesItsOwnPositionSettings) {
    dataset.setPositionSensitivity(3);
    dataset.setPositionAlgorithm(posWeightedAverage);
    log.Take();  // the dataset's filter notices
    // A transponder built afterwards takes the dataset's sensitivity of 3.
    TqelTransponderData t(&dataset, false);
    EXPECT_EQ(t.PositionSensitivity(), 3);
    // A ball uses its own sensitivity 10 and linear interpolation. A referee goes back to the
    // dataset's 3 and weighted average.
    t.setRole(roleBall);
    EXPECT_EQ(t.PositionSensitivity(), 10);
    EXPECT_EQ(t.PositionAlgorithm(), posLinearInterpolation);
    EXPECT_EQ(t.GetTeamID(0), -1);
    t.setRole(roleReferee);
    EXPECT_EQ(t.PositionSensitivity(), 3);
    EXPECT_EQ(t.PositionAlgorithm(), posWeightedAverage);
    EXPECT_EQ(t.GetTeamID(0), 2);

    // A role change on tp sends exactly one change notice.
    tp->setRole(roleBall);
    EXPECT_EQ(log.Take(), QStringList({Changed()}));
}

// setTPid sends no notice, but the row and the calculation read the new id, and later notices
// carry 12.
TEST_F(TransponderStore, TPidIsSilentAndReachesRowAndCalculation) {
    tp->setTPid(12);
    EXPECT_TRUE(log.Take().isEmpty());
    EXPECT_EQ(tp->DBTransponder().TpID(), 12);
    EXPECT_EQ(tp->Calculation()->TransponderID(), 12);
    tp->setAthleteName(QStringLiteral("B"));
    EXPECT_EQ(log.Take(),
              QStringList({QStringLiteral("S changed %1 12").arg(int(itemTransponder))}));
}

// Each setter writes its row column and sends one notice; setting the same vest id again sends
// none.
TEST_F(TransponderStore, RowColumnsFollowTheirProperties) {
    tp->setVestID(QStringLiteral("V17"));
    tp->setExternalID(QStringLiteral("E1"));
    tp->setSystemID(QStringLiteral("S1"));
    EXPECT_EQ(tp->DBTransponder().VestID(), "V17");
    EXPECT_EQ(tp->DBTransponder().ExternalID(), "E1");
    EXPECT_EQ(tp->DBTransponder().SystemID(), "S1");
    EXPECT_EQ(log.Take().size(), 3);
    tp->setVestID(QStringLiteral("V17"));
    EXPECT_TRUE(log.Take().isEmpty());
}

// GetPlayerID picks up the row's 9. After the row is set to 0, PlayerID still answers 9.
TEST_F(TransponderStore, PlayerIDComesFromTheRow) {
    tp->setPlayerID(5);
    EXPECT_EQ(tp->PlayerID(), 5);
    tp->DBTransponder().setPlrID(9);
    EXPECT_EQ(tp->GetPlayerID(), 9);
    tp->DBTransponder().setPlrID(0);
    EXPECT_EQ(tp->PlayerID(), 9);  // kept from the row
}

// With no dataset, setters take effect without anything to notify. Switching back to athlete
// leaves the ball's sensitivity of 10 in place.
TEST(TransponderWithoutDataset, SettersDoNotNotify) {
    TqelTransponderData t(nullptr, false);
    t.setAthleteName(QStringLiteral("X"));
    t.setRole(roleBall);
    EXPECT_EQ(t.AthleteName(), "X");
    EXPECT_EQ(t.PositionSensitivity(), 10);
    t.setRole(roleAthlete);
    EXPECT_EQ(t.PositionSensitivity(), 10);  // no dataset settings to take again
}

TEST_F(TransponderStore, ToStringKinds) {
    tp->setShirtNumber(7);
    tp->setVestID(QStringLiteral("V3"));
    const std::pair<TqelTransponderToStringType, const char*> cases[] = {
        {ttsName, "Unknown athlete"},
        {ttsNameAndTransponderID, "(V3) Unknown athlete"},
        {ttsNameAndShirtNumber, "Unknown athlete (7)"},
        {ttsTransponderID, "V3"},
        {ttsShirtNumber, "7"},
        {static_cast<TqelTransponderToStringType>(42), "Unknown athlete"},
    };
    for (const auto& [kind, text] : cases) {
        EXPECT_EQ(tp->ToString(kind), QString::fromUtf8(text)) << int(kind);
    }
}

// The first lap stays open (exit -1) and is not announced. The second AddLap closes it at 61000,
// which is also the new lap's entry, and announces it. With two laps, index 2 throws.
TEST_F(TransponderStore, AddLapClosesTheOpenLapAndAnnouncesItThen) {
    TqelLap* first = tp->AddLap(1000);
    EXPECT_EQ(first->LapNumber(), 1);
    EXPECT_EQ(first->ExitInMS(), -1);
    EXPECT_TRUE(log.Take().isEmpty());  // an open lap is not announced

    TqelLap* second = tp->AddLap(61000);
    EXPECT_EQ(first->ExitInMS(), 61000);
    EXPECT_EQ(second->EntryInMS(), 61000);
    EXPECT_EQ(second->ExitInMS(), -1);
    EXPECT_EQ(second->LapNumber(), 2);
    EXPECT_EQ(tp->LapCount(), 2);
    EXPECT_EQ(log.Take(), QStringList({QStringLiteral("S added %1 -1").arg(int(itemLap))}));
    EXPECT_THROW(tp->getLap(2), EArgumentOutOfRangeException);
}

TEST_F(TransponderStore, AddSectorClosesTheOpenSectorAndJoinsItsLap) {
    TqelLap* lap = tp->AddLap(0);
    QList<TqelSector*> seen;
    // The callback captures the local list, so it is reset at the end before that list goes out of
    // scope.
    dataset.OnNewSector = [&seen](TqelSector* aSector) { seen.append(aSector); };
    // The third argument 0 joins the sector to lap 0, while -1 joins none. SectorNr counts
    // sectors, so the second is 2 whatever its second argument. The notices are: first added,
    // first changed when the second closes it at 900, then second added.
    TqelSector* first = tp->AddSector(100, 3, 0);
    TqelSector* second = tp->AddSector(900, 4, -1);
    EXPECT_EQ(first->ExitInMS(), 900);
    EXPECT_EQ(second->SectorNr(), 2);
    EXPECT_EQ(first->Lap(), lap);
    EXPECT_EQ(second->Lap(), nullptr);
    EXPECT_EQ(lap->Sectors(), QList<TqelSector*>({first}));
    EXPECT_EQ(seen, QList<TqelSector*>({first, second}));
    const QString added = QStringLiteral("S added %1 -1").arg(int(itemSector));
    EXPECT_EQ(log.Take(),
              QStringList({added, QStringLiteral("S changed %1 -1").arg(int(itemSector)), added}));
    tp->ResetLapsAndSectors();
    EXPECT_EQ(tp->LapCount() + tp->SectorCount(), 0);
    dataset.OnNewSector = nullptr;
}

// Adding the same group twice keeps one entry. Removing it leaves none, and index 0 then throws.
TEST_F(TransponderStore, GroupsAreKeptOnce) {
    auto* group = reinterpret_cast<TqelGroup*>(0x1000);
    tp->AddedToGroup(group);
    tp->AddedToGroup(group);
    EXPECT_EQ(tp->GroupCount(), 1);
    EXPECT_EQ(tp->getGroup(0), group);
    tp->RemovedFromGroup(group);
    EXPECT_EQ(tp->GroupCount(), 0);
    EXPECT_THROW(tp->getGroup(0), EArgumentOutOfRangeException);
}

// Invalidating a time range marks the dataset's indexes for rebuild.
TEST_F(TransponderStore, InvalidatePositionsAsksForARebuild) {
    tp->InvalidatePositions(0, 1000);
    EXPECT_TRUE(dataset.IndexesNeedsToRebuild());
}

}  // namespace
