/*
 * Checks what the dataset reports about its games and athletes: the exercise summary with per-part
 * player values, the event list of markers and part bounds, the speed-and-heartbeat series read
 * from a transponder's 10 Hz index, and the summary callbacks. SummaryScenario builds one match
 * with three parts and one drill, and fills athlete 1's index with values that rise linearly per
 * slot. Record and Replay switch between recording and playback before each query. The Rows
 * helpers flatten an info object into strings so a whole result compares in one assertion. Several
 * tests query twice to show when entries are kept and when they are built again.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "database/athletes.h"
#include "database/datasets/transponder_rows.h"
#include "foundation/web_info.h"
#include "model/dataset/dataset_signals.h"
#include "model/groups/game.h"
#include "model/groups/groups_fixture.h"
#include "model/groups/marker.h"
#include "platform/binary_stream.h"
#include "platform/guid_text.h"
#include "platform/numbers.h"

namespace {

using qel::test::GroupsFixture;

// A dataset of 100 s with athletes 1..4:
//   game 1, match "Match" (team 1: athlete 1, team 2: athlete 2), parts 1 "First" 0-20 s and
//   2 "Second" 25-40 s ended, part 3 "Third" running since 45 s;
//   game 2, exercise "Drill" of its whole part 50-70 s (team: athlete 3), ended, the last part.
// Athlete 1 has index slots up to 100 s and the short name "Jo" in its row; athlete 2 a row
// athlete without a short name.
class SummaryScenario : public GroupsFixture {
protected:
    // Game IDs follow the order of addGame, so the match reports as exercise 1 and the drill as 2.
    // A part whose begin equals its end and which is not ended counts as running, which is how the
    // third part stays open from 45 s.
    SummaryScenario() {
        dataset.setDurationInMS(100'000);
        UpTo(4);
        match = dataset.addGame(0, gameMatch, -1, QStringLiteral("Match"));
        match->AddPart(QStringLiteral("First"), -1, 0, 20'000, true);
        match->AddPart(QStringLiteral("Second"), -1, 25'000, 40'000, true);
        match->AddPart(QStringLiteral("Third"), -1, 45'000, 45'000, false);
        match->GetTeam(0)->NewMember(1);
        match->GetTeam(1)->NewMember(2);
        drill = dataset.addGame(50'000, gameExercise, -1, QStringLiteral("Drill"));
        drill->setEndTimeInMS(70'000);
        drill->setGameIsEnded(true);
        drill->GetTeam(0)->NewMember(3);

        // The summary shows athlete 1 by its short name "Jo" rather than by its athlete name, and
        // the expected rows in the tests below rely on that.
        TqelTransponderData* first = dataset.GetTransponderByTP(1);
        first->DBTransponder().Player().setShortName(QStringLiteral("Jo"));
        first->setAthleteName(QStringLiteral("Johanna"));
        // Calling Player() alone gives athlete 2 a row with no short name, so its summary falls
        // back to the athlete name "Second". Athlete 3 shows its athlete name "Third" the same
        // way.
        dataset.GetTransponderByTP(2)->DBTransponder().Player();
        dataset.GetTransponderByTP(2)->setAthleteName(QStringLiteral("Second"));
        dataset.GetTransponderByTP(3)->setAthleteName(QStringLiteral("Third"));
        // 1001 slots at 10 Hz cover 0 to 100 s inclusive, and the live update time matches the
        // last of them.
        FillSlots(*first, 1001);
        first->setLiveUpdateTimestamp(100'000);
    }

    // Each cumulative counter grows by a fixed step per slot, so a window's total is proportional
    // to its length. For example, slot 200 holds 70000 mm, so 0 to 20 s covers 70 m. Speed is k
    // mm/s, wrapping at 7000. The heartbeat field holds hundredths: 120 plus k/100 beats, wrapping
    // every 3000 slots.
    static void FillSlots(TqelTransponderData& aTransponder, int32_t aCount) {
        // The index has to be grown first. Get10HzSlot's result is held in a local, so changes
        // reach the index only through Set10HzSlot.
        aTransponder.Grow10HzIndex(aCount);
        for (int32_t k = 0; k < aCount; ++k) {
            RqelSampleIdx10Hz slot = aTransponder.Get10HzSlot(k);
            slot.SetStatus(RqelSampleIdx10Hz::ValidBit);
            slot.setCumDistanceInMM(k * 350);
            slot.setCumHIDInMM(k * 40);
            slot.setCumSpeedIndex(k * 1200);
            slot.setCumAccelIndex(k * 300);
            slot.setCumDecelIndex(k * 250);
            slot.setCumHIHBTimeMS(k * 20);
            slot.setCumHMLDinMM(k * 60);
            slot.setFSpeedMMS(static_cast<uint16_t>(k % 7000));
            slot.setFHeartbeat(static_cast<uint16_t>(12000 + k % 3000));
            aTransponder.Set10HzSlot(k, slot);
        }
    }

    // Recording takes the dataset duration as the current time, so the duration is set together
    // with the flag.
    void Record(int32_t aDurationInMS) {
        dataset.setRecording(true);
        dataset.setDurationInMS(aDurationInMS);
    }
    // Playback measures everything up to the play position; the recording flag is left as it is.
    void Replay(int32_t aPlayPosInMS) { dataset.setPlayposInMS(aPlayPosInMS); }

    // "E<id> <begin>-<end> <name>", each part below as "  P<id> <name> <begin>-<end> d<duration>
    // r<rest>" and its players as " <TP id>:<name>".
    static QStringList Rows(const TqelDataSetInfo& anInfo) {
        QStringList rows;
        for (int32_t i = 0; i < anInfo.ExerciseInfoCount(); ++i) {
            const TqelExerciseInfo& exercise = anInfo.GetExerciseInfo(i);
            rows << QStringLiteral("E%1 %2-%3 %4")
                        .arg(exercise.ID())
                        .arg(exercise.BeginTimeInMS())
                        .arg(exercise.EndTimeInMS())
                        .arg(exercise.FExerciseName);
            for (int32_t j = 0; j < exercise.PartCount(); ++j) {
                const TqelExercisePartData& part = exercise.GetPart(j);
                QString row = QStringLiteral("  P%1 %2 %3-%4 d%5 r%6")
                                  .arg(part.PartID())
                                  .arg(part.FPartName)
                                  .arg(part.BeginTimeInMS())
                                  .arg(part.EndTimeInMS())
                                  .arg(part.DurationInMS())
                                  .arg(part.FRestTimeInMS);
                // Players appear only when the query asked for player data or kept them from an
                // earlier call.
                for (int32_t k = 0; k < part.PlayerDataCount(); ++k) {
                    const TqelExercisePlayerData& player = part.GetPlayerData(k);
                    row += QStringLiteral(" %1:%2").arg(player.FTpID).arg(player.FAthletename);
                }
                rows << row;
            }
        }
        return rows;
    }

    // "<type> <id> <begin>-<end> <description>" for each event.
    static QStringList Rows(const TqelEventInfo& anInfo) {
        QStringList rows;
        for (int32_t i = 0; i < anInfo.DataCount(); ++i) {
            const TqelEventData& event = anInfo.GetData(i);
            // EventTypeNames is indexed directly by the event type, which gives names such as
            // Marker or GameBegin.
            rows << QStringLiteral("%1 %2 %3-%4 %5")
                        .arg(QString::fromLatin1(EventTypeNames[event.FEventType]))
                        .arg(event.FID)
                        .arg(event.FBeginTimeMS)
                        .arg(event.FEndTimeMS)
                        .arg(event.FDescription);
        }
        return rows;
    }

    // Owned by the dataset; the tests use them to find part GUIDs and the game parts behind
    // summary entries.
    TqelGame* match = nullptr;
    TqelGame* drill = nullptr;
    // One summary object is reused across calls, which is what lets the tests tell kept entries
    // from rebuilt ones.
    TqelDataSetInfo info;
};

// The query asks for player data during recording. The running third part shows end 0 and lasts up
// to the duration: 100000 - 45000 = 55000 ms, with no rest. Ended parts rest until the next part
// begins: 25000 - 20000 = 5000. The drill's single part, "Whole exercise", rests 100000 - 70000 =
// 30000.
TEST_F(SummaryScenario, ExercisesWhileRecording) {
    Record(100'000);
    dataset.GetExerciseInfo(info, true);
    EXPECT_EQ(Rows(info), (QStringList{
                              "E1 0-100000 Match",
                              "  P1 First 0-20000 d20000 r5000 1:Jo 2:Second",
                              "  P2 Second 25000-40000 d15000 r5000 1:Jo 2:Second",
                              "  P3 Third 45000-0 d55000 r0 1:Jo 2:Second",
                              "E2 50000-70000 Drill",
                              "  P0 Whole exercise 50000-70000 d20000 r30000 3:Third",
                          }));
    EXPECT_EQ(info.FDuarationInMS, 100'000);
    EXPECT_EQ(info.DatasetGUID(), qel::GuidToString(dataset.DatasetGUID()));
    EXPECT_EQ(info.RecordingDate(), dataset.Timestamp());

    // Earlier in the recording: the third part and the drill had not begun.
    dataset.setDurationInMS(42'000);
    // This call asks for no player data. The players shown were kept from the first call because
    // the first two parts did not change.
    dataset.GetExerciseInfo(info, false);
    EXPECT_EQ(Rows(info), (QStringList{
                              "E1 0-42000 Match",
                              "  P1 First 0-20000 d20000 r5000 1:Jo 2:Second",
                              "  P2 Second 25000-40000 d15000 r5000 1:Jo 2:Second",
                          }))
        << "unchanged parts keep their players";
}

// In playback the open third part shows begin and end both at 45 s with no duration, and the match
// ends with its last ended part at 40 s. At 60 s the drill is running, so its part end is 0 and it
// lasts 60000 - 50000 = 10000 ms. At 30 s the second part has run 5000 ms and the third has not
// begun. No player data is asked for, so no row lists players.
TEST_F(SummaryScenario, ExercisesInPlayback) {
    struct Case {
        int32_t playPos;
        QStringList rows;
    };
    const Case cases[] = {
        // The open third part left the game's end at the second's.
        {60'000,
         {"E1 0-40000 Match", "  P1 First 0-20000 d20000 r5000",
          "  P2 Second 25000-40000 d15000 r5000", "  P3 Third 45000-45000 d0 r5000",
          "E2 50000-60000 Drill", "  P0 Whole exercise 50000-0 d10000 r0"}},
        // After the drill's end the exercise ends with the game.
        {80'000,
         {"E1 0-40000 Match", "  P1 First 0-20000 d20000 r5000",
          "  P2 Second 25000-40000 d15000 r5000", "  P3 Third 45000-45000 d0 r5000",
          "E2 50000-70000 Drill", "  P0 Whole exercise 50000-70000 d20000 r30000"}},
        {30'000,
         {"E1 0-30000 Match", "  P1 First 0-20000 d20000 r5000", "  P2 Second 25000-0 d5000 r0"}},
    };
    for (const Case& c : cases) {
        Replay(c.playPos);
        dataset.GetExerciseInfo(info, false);
        EXPECT_EQ(Rows(info), c.rows) << c.playPos;
    }
}

TEST_F(SummaryScenario, PlaybackBackwardsAndAnotherRecordingBuildTheExercisesAgain) {
    Replay(80'000);
    dataset.GetExerciseInfo(info, false);
    // FDimensions serves as a tag: it survives only if the summary entries are kept, so its
    // presence tells a reused entry from a rebuilt one.
    auto mark = [this] { info.GetExerciseInfo(0).GetPart(0).FDimensions = QStringLiteral("mark"); };
    auto marked = [this] {
        return info.ExerciseInfoCount() > 0 &&
               info.GetExerciseInfo(0).GetPart(0).FDimensions == QStringLiteral("mark");
    };
    mark();
    Replay(90'000);
    dataset.GetExerciseInfo(info, false);
    EXPECT_TRUE(marked()) << "forward keeps the entries";

    // Moving the play position back rebuilds the list from scratch, yet the same two exercises
    // come back.
    Replay(85'000);
    dataset.GetExerciseInfo(info, false);
    EXPECT_FALSE(marked()) << "backwards empties them";
    EXPECT_EQ(info.ExerciseInfoCount(), 2);

    mark();
    // The flag is cleared first, so the assertion below shows that this call set it.
    info.SetRecordingChanged(false);
    // Any change of the recording timestamp makes the next call discard the entries.
    dataset.setTimestamp(dataset.Timestamp() + 1);
    dataset.GetExerciseInfo(info, false);
    EXPECT_FALSE(marked()) << "another recording date";
    EXPECT_TRUE(info.RecordingChanged());

    // A fresh dataset with no games empties the summary, and the summary takes over that dataset's
    // GUID.
    TqelDataset other;
    other.GetExerciseInfo(info, false);
    EXPECT_EQ(info.ExerciseInfoCount(), 0) << "another dataset";
    EXPECT_EQ(info.DatasetGUID(), qel::GuidToString(other.DatasetGUID()));
}

// Each player value must equal the transponder's own reader over the part's window. Rounded
// readers are compared after Round. The heart-rate percentage is the average times 100 over the
// athlete's maximum, rounded. The two MIP values take the game part instead of a time window.
TEST_F(SummaryScenario, PlayerValuesComeFromTheSpanReadersOverThePartWindow) {
    Record(100'000);
    dataset.GetExerciseInfo(info, true);
    TqelTransponderData& athlete = *dataset.GetTransponderByTP(1);
    const TqelExerciseInfo& exercise = info.GetExerciseInfo(0);
    ASSERT_EQ(exercise.PartCount(), 3);
    for (int32_t j = 0; j < exercise.PartCount(); ++j) {
        const TqelExercisePartData& part = exercise.GetPart(j);
        SCOPED_TRACE(part.FPartName.toStdString());
        const TqelGamePart* source = match->FindPartByID(part.PartID());
        const int32_t b = part.BeginTimeInMS();
        // A part end of 0 means the part is still running, so its window reaches the current 100
        // s.
        const int32_t e = part.EndTimeInMS() == 0 ? 100'000 : part.EndTimeInMS();
        const TqelExercisePlayerData& player = part.GetPlayerData(0);
        ASSERT_EQ(player.FTpID, 1);
        EXPECT_EQ(player.FPlayerID, athlete.PlayerID());
        const double heart = athlete.calcAverageHeartbeat(b, e);
        const double expected[kSummaryValueCount] = {
            0,
            double(Round(athlete.calcDistance(b, e))),
            double(Round(athlete.calcHIDinM(b, e))),
            double(athlete.calcNumberActions(b, e, 0)),
            double(athlete.calcNumberAccelerations(b, e, 0)),
            double(athlete.calcNumberDecelerations(b, e, 0)),
            double(Round(athlete.calcSpeedIndex(b, e))),
            double(Round(athlete.calcAccelIndex(b, e))),
            double(Round(athlete.calcDecelIndex(b, e))),
            athlete.calcAvgMaxAccAction(b, e),
            double(Round(heart * 100 / athlete.AthleteMaxHeartbeat())),
            double(Round(heart)),
            double(athlete.calcHIHBTime(b, e)),
            double(Round(athlete.calcHMLDistanceInM(b, e))),
            0,
            double(athlete.calcNumberIcehockeyShifts(b, e)),
            double(athlete.calcAvgTOIPerShift(b, e)),
            double(athlete.calcMIPPeakOutput(source)),
            double(athlete.calcMIPStamina(source)),
        };
        // Values are looked up by enum value, so the expected array must keep the order of
        // TqelSummaryValuesEnum.
        for (int32_t v = soeDistance; v <= soeMIPStamina; ++v) {
            EXPECT_EQ(player.GetValue(TqelSummaryValuesEnum(v)), expected[v])
                << SummaryValueKeys[v];
        }
        EXPECT_GT(player.GetValue(soeDistance), 0) << "the window holds distance";
        EXPECT_GT(player.GetValue(soeSpeedIntensity), 0);
        EXPECT_EQ(part.GetAverage(soeDistance), player.GetValue(soeDistance))
            << "the second athlete has no slots: its zeros stay out of the average";
        // A part just computed with player data is not flagged Modified.
        EXPECT_FALSE(part.Modified());
    }
}

// A sentinel distance of -1 is written into every first player, and it survives a second full
// query. This shows that unchanged parts are left as they are rather than computed again, in
// playback and in recording alike.
TEST_F(SummaryScenario, UnchangedPartsAreNotComputedAgain) {
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "recording" : "playback");
        if (recording) {
            Record(100'000);
        } else {
            Replay(90'000);
        }
        dataset.GetExerciseInfo(info, true);
        for (int32_t i = 0; i < info.ExerciseInfoCount(); ++i) {
            for (int32_t j = 0; j < info.GetExerciseInfo(i).PartCount(); ++j) {
                info.GetExerciseInfo(i).GetPart(j).GetPlayerData(0).SetValue(soeDistance, -1);
            }
        }
        dataset.GetExerciseInfo(info, true);
        for (int32_t i = 0; i < info.ExerciseInfoCount(); ++i) {
            for (int32_t j = 0; j < info.GetExerciseInfo(i).PartCount(); ++j) {
                EXPECT_EQ(info.GetExerciseInfo(i).GetPart(j).GetPlayerData(0).GetValue(soeDistance),
                          -1);
            }
        }
        // Emptied so that the recording pass starts without the playback entries.
        info.ExerciseInfoClear();
    }
}

// Two queries without player data leave every part with no players and flagged Modified, unlike
// the parts computed in the earlier tests.
TEST_F(SummaryScenario, WithoutPlayerDataEveryListStaysEmptyAndEveryPartModified) {
    Replay(90'000);
    dataset.GetExerciseInfo(info, false);
    dataset.GetExerciseInfo(info, false);
    ASSERT_EQ(info.ExerciseInfoCount(), 2);
    for (int32_t i = 0; i < info.ExerciseInfoCount(); ++i) {
        for (int32_t j = 0; j < info.GetExerciseInfo(i).PartCount(); ++j) {
            EXPECT_EQ(info.GetExerciseInfo(i).GetPart(j).PlayerDataCount(), 0);
            EXPECT_TRUE(info.GetExerciseInfo(i).GetPart(j).Modified());
        }
    }
}

// Markers count only up to the current time, so Late at 70 s is missing at play position 60 s.
// Each part gives a begin and an end event whose ID holds the game in the upper 16 bits and the
// part in the lower 16. For example, game 1 part 1 is 65537, and the drill's whole part 0 is 2 <<
// 16 = 131072.
TEST_F(SummaryScenario, EventsListMarkersUpToNowAndTheBeginsAndEndsOfTheParts) {
    TqelMarker* kick = dataset.addMarker(10'000, QStringLiteral("Kick"), 0, 0, QString());
    dataset.addMarker(70'000, QStringLiteral("Late"), 0, 0, QString());
    TqelEventInfo events;
    // A leftover entry is added beforehand; it must not appear, because the query replaces the
    // list.
    events.DataAdd();

    Replay(60'000);
    dataset.GetEventInfo(&events);
    EXPECT_EQ(Rows(events), (QStringList{
                                QStringLiteral("Marker %1 10000-10000 Kick").arg(kick->ID()),
                                "GameBegin 65537 0-0 Match/First/Begin",
                                "GameEnd 65537 20000-20000 Match/First/End",
                                "GameBegin 65538 25000-25000 Match/Second/Begin",
                                "GameEnd 65538 40000-40000 Match/Second/End",
                                "GameBegin 65539 45000-45000 Match/Third/Begin",
                                "GameEnd 65539 45000-45000 Match/Third/End",
                                "ExerciseBegin 131072 50000-50000 Drill/Whole exercise/Begin",
                            }));
    EXPECT_EQ(events.GetData(0).FGUID, qel::GuidToString(kick->GUID()));
    const TqelGamePart* first = match->FindPartByID(1);
    EXPECT_EQ(events.GetData(1).FGUID, qel::GuidToString(first->BeginGUID()));
    EXPECT_EQ(events.GetData(2).FGUID, qel::GuidToString(first->EndGUID()));

    // While recording the flags tell which parts ended.
    Record(100'000);
    // Now there are 9 rows: both markers, begin and end of the two ended match parts and of the
    // drill, and only the begin of the still running third part.
    dataset.GetEventInfo(&events);
    const QStringList rows = Rows(events);
    EXPECT_EQ(rows.size(), 9);
    EXPECT_FALSE(rows.contains("GameEnd 65539 45000-45000 Match/Third/End"));
    EXPECT_EQ(rows.last(), "ExerciseEnd 131072 70000-70000 Drill/Whole exercise/End");
    // A null target is passed as well; nothing is checked beyond the call returning.
    dataset.GetEventInfo(nullptr);
}

// Game IDs follow addGame order, so One is 1 and Two is 2. The stream block below gives Far the ID
// 0x8001.
TEST_F(GroupsFixture, SummaryEventIdsAreGameAndPartInThirtyTwoBits) {
    dataset.addGame(0, gameMatch, 0, QStringLiteral("One"));
    TqelGame* two = dataset.addGame(0, gameMatch, 0, QStringLiteral("Two"));
    two->AddPart(QString(), 3, 1000, 2000, true);

    // Game 0x8001 through its stream block, as another server would send it.
    TqelGame* far = dataset.addGame(0, gameExercise, 0, QStringLiteral("Far"));
    QByteArray block;
    {
        QBuffer buffer(&block);
        buffer.open(QIODevice::WriteOnly);
        qel::BinaryWriter writer(buffer);
        far->writeToStream(writer, false, false);
    }
    // The block starts with the game ID in little-endian order, so these two bytes make it 0x8001,
    // as the assertion below confirms.
    block[0] = char(0x01);
    block[1] = char(0x80);
    {
        QBuffer buffer(&block);
        buffer.open(QIODevice::ReadOnly);
        qel::BinaryReader reader(buffer);
        far->readFromStream(reader, TqelGame::StreamVersion);
    }
    ASSERT_EQ(far->ID(), 0x8001);

    dataset.setPlayposInMS(5000);
    TqelEventInfo events;
    dataset.GetEventInfo(&events);
    QList<int32_t> ids;
    for (int32_t i = 0; i < events.DataCount(); ++i) {
        ids << events.GetData(i).FID;
    }
    // Each whole part of a game without periods counts as ended in playback, its end at 0.
    EXPECT_EQ(ids, (QList<int32_t>{65536, 65536, 131'075, 131'075, int32_t(0x8001'0000u),
                                   int32_t(0x8001'0000u)}));
    // One has no parts, so its whole part 0 gives 1 << 16 = 65536, and Two's part 3 gives 2 << 16
    // | 3 = 131075. Game 0x8001 shifted into the upper 16 bits sets the sign bit, so its 32-bit ID
    // turns negative.
    EXPECT_LT(ids.last(), 0);
}

// Athlete 1's slots carry speed k mm/s and heart rate 120 + k / 100 at slot k.
class SpeedAndHeartbeat : public SummaryScenario {
protected:
    // The 6001 slots cover 0 to 600 s, and the duration of 900 s lies beyond them.
    SpeedAndHeartbeat() {
        dataset.setDurationInMS(900'000);
        FillSlots(*dataset.GetTransponderByTP(1), 6001);
        request.SetTransponderID(1);
    }
    // An end of 0 asks for the series up to the current time.
    void Ask(int32_t aBegin, int32_t anEnd) {
        request.SetBeginTimeMS(aBegin);
        request.SetEndTimeMS(anEnd);
        dataset.GetSpeedAndHeartbeat(request);
    }
    // "<time>/<speed mm/s>/<heart rate x 100>" of point i.
    QString Point(int32_t anIndex) const {
        const TqelSpeedAndHeartbeatData& point = request.GetData(anIndex);
        return QStringLiteral("%1/%2/%3")
            .arg(point.FTimeStampInMS)
            .arg(Round(point.FSpeed * 1000))
            .arg(Round(point.FHeartbeat * 100));
    }

    TqelSpeedAndHeartbeatInfo request;
};

// At play position 600 s the span split into 1000 steps gives 600 ms steps, so there are 1001
// points from 0 to 600000. Point 1 reads slot 6: speed 6 mm/s, heart rate 120.06. Point 1000 reads
// slot 6000: speed 6000, heart rate back at 120. A 60 s span would give 60 ms steps, which are
// raised to 100 ms, so it has 601 points.
TEST_F(SpeedAndHeartbeat, ThousandStepsOverTheSpanAndTheLastPointAtItsEnd) {
    Replay(600'000);
    Ask(0, 0);
    ASSERT_EQ(request.DataCount(), 1001);
    EXPECT_EQ(Point(1), "600/6/12006") << "a step of 600 ms";
    EXPECT_EQ(Point(1000), "600000/6000/12000") << "the end";

    Ask(0, 60'000);
    ASSERT_EQ(request.DataCount(), 601) << "a step of at least 100 ms";
    EXPECT_EQ(Point(1), "100/1/12001");
    EXPECT_EQ(Point(600), "60000/600/12600");

    Ask(60'150, 60'000);
    EXPECT_EQ(request.DataCount(), 0) << "an end before the begin";
}

TEST_F(SpeedAndHeartbeat, AWindowPastTheIndexOrBeforeTheStartStaysInside) {
    // The index has whole blocks of slots: the play position lies 100 s past its last slot.
    const int32_t slotCount = dataset.GetTransponderByTP(1)->Sample10HzCount();
    // The play position lies 100 s past the last slot. The final check allows the last point to
    // fall short of the last slot by less than one step, which is about end / 1000 ms.
    const int32_t end = slotCount * 100 + 100'000;
    dataset.setDurationInMS(end);
    Replay(end);
    Ask(-5000, 0);
    ASSERT_GT(request.DataCount(), 0);
    EXPECT_EQ(request.GetData(0).FTimeStampInMS, 0) << "a negative begin counts as 0";
    const int32_t last = request.GetData(request.DataCount() - 1).FTimeStampInMS;
    EXPECT_LT(last / 100, slotCount) << "no point past the index";
    EXPECT_GT(last + end / 1000, (slotCount - 1) * 100) << "every step inside it";

    request.SetTransponderID(99);
    dataset.GetSpeedAndHeartbeat(request);
    EXPECT_EQ(request.DataCount(), 0) << "an unknown transponder";
}

// The live time of 30050 ends the series. 30050 / 1000 is below 100, so the step is 100 ms and the
// last step lands on 30000, which gives 301 points.
TEST_F(SpeedAndHeartbeat, WhileRecordingTheSeriesEndsAtTheLiveUpdate) {
    Record(900'000);
    dataset.GetTransponderByTP(1)->setLiveUpdateTimestamp(30'050);
    Ask(0, 0);
    ASSERT_EQ(request.DataCount(), 301);
    EXPECT_EQ(Point(300), "30000/300/12300");
}

// Run under ThreadSanitizer too: a cadence thread grows the index and moves the live time on
// while the main thread reads series.
TEST_F(SpeedAndHeartbeat, SeriesReadBesideTheGrowingIndex) {
    // Athlete 2 starts without slots. The thread adds them one at a time up to 8000, each with its
    // index as speed, while this thread reads series.
    Record(900'000);
    TqelTransponderData& athlete = *dataset.GetTransponderByTP(2);
    request.SetTransponderID(2);
    std::atomic<bool> done{false};
    std::thread cadence([&] {
        for (int32_t slot = 0; slot < 8000; ++slot) {
            athlete.Grow10HzIndex(slot + 1);
            RqelSampleIdx10Hz entry = athlete.Get10HzSlot(slot);
            entry.setFSpeedMMS(static_cast<uint16_t>(slot));
            athlete.Set10HzSlot(slot, entry);
            // The live time may run ahead of the index, as after a pause of the update.
            athlete.setLiveUpdateTimestamp(slot * 100 + 5000);
        }
        done = true;
    });
    int32_t calls = 0;
    int32_t largest = 0;
    // The calls == 0 condition forces at least one read even if the thread finishes before the
    // first one.
    while (!done || calls == 0) {
        Ask(0, 0);
        ++calls;
        largest = std::max(largest, request.DataCount());
        // A series holds the index lock throughout: asked back to back, as no web page does,
        // it would keep the cadence thread out.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Even when the live time nears 805 s, a series may exceed 1001 points only by the few that
    // the downward rounding of the step adds.
    cadence.join();
    // The step is rounded down (at least 100 ms): a few more than a thousand points.
    EXPECT_LE(largest, 1011);
}

// Records which transponders' summaries reach the owner.
class SummaryCallBack : public IqelDataSetCallBack {
public:
    // Only the player and transponder IDs are kept, as "tp:player" strings in call order.
    void SendSummaryData(int32_t, int32_t aPlrID, int32_t, double, int32_t aTPID) override {
        Seen << QStringLiteral("%1:%2").arg(aTPID).arg(aPlrID);
    }
    // Event reports are not recorded.
    void ReportEventToAllClients(uint8_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    QStringList Seen;
};

// Transponder 2 gets no player ID and is skipped. Transponder 3 is given its player first, yet the
// calls follow list order, 1 then 3. A second call at the unchanged 5 s duration sends nothing.
TEST_F(GroupsFixture, SummaryDataGoesOutForEveryTransponderWithAnAthleteInListOrder) {
    SummaryCallBack callBack;
    dataset.setCallBack(&callBack);
    dataset.setDurationInMS(5000);
    dataset.setSpeedFrameInterval(0);
    UpTo(3);
    dataset.GetTransponderByTP(3)->setPlayerID(33);
    dataset.GetTransponderByTP(1)->setPlayerID(11);

    dataset.SendSummaryData();
    EXPECT_EQ(callBack.Seen, (QStringList{"1:11", "3:33"}));
    dataset.SendSummaryData();
    EXPECT_EQ(callBack.Seen.size(), 2) << "nothing new at the same duration";
    // The callback is a local that is destroyed before the fixture's dataset, so it is detached
    // here.
    dataset.setCallBack(nullptr);
}

}  // namespace
