// Dataset files of every version from 1 to 151, laid down by a writer that follows the gates of
// the container tables, read to their values and kept through store and retrieve.

#include "dataset_file_support.h"
#include "model/blocks/play_list.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/groups/marker.h"
#include "model/transponder/old_transponder_block.h"
#include "model/transponder/transponder_data.h"

namespace {

using qel::test::Hex;
using qel::test::RetrieveBytes;
using qel::test::StoredBytes;

// File timestamp, and from 126 also the weather start; the test expects Timestamp to return it
// unchanged in every version, and the NTP timestamp to fall back to it below 129.
constexpr TDateTime kStamp = 46000.25;
// With a 10 ms ball-possession frame this gives 1500 / 10 + 1 = 151 slots.
constexpr int32_t kDurationMS = 1500;

// Values OldFile writes into the settings of the versions that store them; the defaults give the
// results the version test expects.
struct OldFileOptions {
    int32_t SportOrdinal = 1;
    int32_t StoredSensitivity = 250;  // versions 12 and 13 store ten times the value
    // Written only by version 14, as its position algorithm byte.
    uint8_t Algorithm14 = 2;
    // Goes into the version-9 field block.
    bool TeamPursuit = false;
    // Duration written into every header; the lap test raises it far past the samples.
    int32_t DurationMS = kDurationMS;
};

// A version-9 field block: it carries no sport, so the dataset keeps the one it read.
QByteArray Version9Field(bool aTeamPursuit) {
    FieldBytes b;
    // The block's own version number is 9 whatever file version wraps it.
    b.u16(9).i32(0x008000).u8(2).box(-50000, 30000, 50000, -30000).i32(0).i32(0);
    b.pos(0, 0).pos(0, 0).u8(0).u8(0).pos(0, 0).pos(0, 0).i32(0).i32(0).i32(0).u8(0);
    // The last byte of this row carries the team pursuit option.
    b.pos(0, 0).pos(0, 0).i32(0).i32(0).u8(aTeamPursuit ? 1 : 0);
    b.i32(0).i32(0).i32(0).i32(0);  // lanes, sectors, field sectors, objects
    b.box(-50000, 30000, 50000, -30000).u8(0);
    return b.data();
}

// One exercise record; aParent only from version 30.
void Exercise(FieldBytes& b, int v, int32_t anID, const QString& aName, int32_t aBegin,
              int32_t anEnd, uint8_t aFirstMemberByte, int32_t aParent) {
    // The first member byte is followed by twelve zero bytes, thirteen member bytes in all; the
    // test expects 0x08 in the first one to make transponder 3 a member of the exercise.
    b.i32(anID).str(aName).i32(aBegin).i32(anEnd).i32(0).u8(aFirstMemberByte);
    for (int i = 1; i < 13; ++i) {
        b.u8(0);
    }
    // Before version 30 there is no parent, so the reader cannot join a part to its exercise.
    if (v >= 30) {
        b.i32(aParent);
    }
}

// Items 1 to 54 of version v with distinct header values, one transponder, one marker, the
// legacy lists of their versions, a playlist and ball-possession slots; the other lists empty.
QByteArray OldFile(int v, const OldFileOptions& o = {}) {
    FieldBytes b;
    // Five signature bytes, then the version as a single byte, so every version up to 151 fits.
    b.raw("VODED", 5).u8(static_cast<uint8_t>(v));
    if (v >= 20) {
        // The test expects 11 back as the last event id and 14 as the last video stream id; below
        // 20 both stay 0.
        b.i32(11).i32(0).i32(0).i32(13).i32(14);
    }
    if (v >= 56) {
        // Expected back as the last stitch file id.
        b.i32(15);
    }
    if (v >= 94) {
        // 17 is expected back as the last viewer option id.
        b.i32(16).i32(17);
    }
    b.f64(kStamp);
    if (v >= 129) {
        // LPM timestamp 1234 and an NTP timestamp one more than kStamp.
        b.i32(1234).f64(kStamp + 1);
    }
    if (v >= 107) {
        // Below 107 the test expects DBDtsID derived from kStamp by DateTimeToFileDate.
        b.i32(0x7654321);
    }
    if (v >= 110) {
        b.str(QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"));
    }
    if (v >= 74) {
        // First sample tick; FirstSampleSet is expected only when this is present.
        b.u32(777);
    }
    b.i32(o.DurationMS);
    if (v >= 41) {
        b.u8(1);
    }
    if (v >= 42) {
        // Sport ordinal; before 42 the dataset keeps the configured sport.
        b.i32(o.SportOrdinal);
    }
    if (v >= 54) {
        b.i32(nrpLastName);
    }
    if (v >= 141) {
        b.str(QStringLiteral("X1"));
    }
    if (v >= 139) {
        b.i32(4);
    }
    // Versions 8 to 13: 99, then the heartbeat interval 3000 from 10 and the sensitivity from 12,
    // stored tenfold, so 250 reads as 25.
    if (v >= 8 && v <= 13) {
        b.i32(99);
        if (v >= 10) {
            b.i32(3000);
        }
        if (v >= 12) {
            b.i32(o.StoredSensitivity);
        }
    } else if (v == 14) {
        // Version 14: the algorithm byte, three values and the heartbeat interval.
        b.u8(o.Algorithm14).i32(1).i32(2).i32(3).i32(3000);
    } else if (v >= 15) {
        // From 15 the algorithm and the sensitivity 25 are stored as they are.
        b.u8(posLinearInterpolation).i32(25);
        if (v <= 27) {
            // Four values that only 15 to 27 carry; none of them appears in the expectations.
            b.u8(9).i32(9).u8(9).i32(9);
        }
        b.i32(3000);
        if (v >= 18) {
            // Distance interval; below 18 the test expects the default 20.
            b.i32(30);
        }
        if (v >= 29) {
            b.i32(300);
        }
        if (v >= 35) {
            // Turns on UseLastKnownRawIn3DViewer.
            b.u8(1);
        }
    }
    if (v >= 58) {
        // Recording type.
        b.i32(3);
    }
    if (v >= 78) {
        // Maximum power; below 78 the test expects 50.
        b.f64(60.0);
    }
    if (v >= 124) {
        // Humidity 55 is the last of these three values.
        b.u8(1).i32(21).i32(55);
    }
    if (v >= 128) {
        // Clouds 4 is the last of these three values.
        b.f64(2.5).i32(90).i32(4);
    }
    if (v >= 126) {
        b.f64(kStamp).f64(kStamp + 0.05).str(QStringLiteral("Sunny"));
    }
    if (v >= 145) {
        b.raw(qel::test::EmptyMatchInfoBlock());
    }
    if (v >= 11 && v <= 25) {
        // A record in 11 to 25 that the reader consumes; "dropped" is expected nowhere.
        b.i32(1).f64(1).f64(2).str(QStringLiteral("dropped"));
    }
    if (v >= 80) {
        b.u8(1);
    }
    if (v >= 86) {
        // Team name, then the external id from 147 and the system id from 148.
        b.str(QStringLiteral("Team A"));
        if (v >= 147) {
            b.str(QStringLiteral("TE"));
        }
        if (v >= 148) {
            b.str(QStringLiteral("TS"));
        }
    }
    if (v >= 3) {
        b.raw(Version9Field(o.TeamPursuit));
    }
    if (v >= 87) {
        b.u8(3).i32(0);
    }
    if (v >= 77) {
        // From 77 a count and one transponder block; the test expects TPid 9 and vest "V9" from
        // it.
        b.i32(1).raw(OldBlock(v));
    } else {
        if (v >= 15) {
            b.i32(42);  // read and ignored
        }
        // Before 77 there are 100 slots, each with a presence byte; only slot 3 holds a block, and
        // the test then expects TPid 3 and vest "3".
        for (int slot = 0; slot < 100; ++slot) {
            b.u8(slot == 3 ? 1 : 0);
            if (slot == 3) {
                b.raw(OldBlock(v));
            }
        }
    }
    b.i32(0);  // groups
    b.i32(1);  // one marker
    if (v >= 20) {
        // Marker id; without it the test expects id 1 and last marker id 2.
        b.i32(21);
    }
    // Marker time 300 ms.
    b.i32(300);
    if (v >= 3) {
        b.str(QStringLiteral("M"));
    }
    if (v >= 7) {
        b.i32(4);
    }
    if (v >= 32) {
        b.i32(TqelMarker::StartMarker);
    }
    // Versions 24 to 41 carry the legacy exercise list: exercise 1 spanning 100 to 900 ms and
    // record 2, whose parent 1 is written only from 30, making it part P1.
    if (v >= 24 && v <= 41) {
        b.i32(2);
        Exercise(b, v, 1, QStringLiteral("Ex"), 100, 900, 0x08, -1);
        Exercise(b, v, 2, QStringLiteral("P1"), 200, 400, 0, 1);
    }
    if (v >= 17) {
        // Empty list; from 144 a following byte 1 sets EventsModified.
        b.i32(0);
        if (v >= 144) {
            b.u8(1);
        }
    }
    if (v >= 81) {
        // Playlist 6 under the root with item 3 ("x", 10..20 ms of video 1).
        b.i32(1).i32(6);
        if (v >= 85) {
            b.i32(8).i32(0);
        }
        b.str(QStringLiteral("L")).i32(1).i32(3);
        if (v >= 101) {
            // Item description, which the test expects back only from 102 on.
            b.str(QStringLiteral("x"));
        }
        if (v >= 102) {
            b.u8(0);
        }
        b.i32(1).i32(10).i32(20);
    }
    // Counts of empty lists, each gated by its own version.
    if (v >= 9) {
        b.i32(0);
    }
    if (v >= 56) {
        b.i32(0);
    }
    if (v >= 19) {
        b.i32(0);
    }
    if (v >= 33) {
        b.i32(0);
    }
    if (v >= 49) {
        // Ball-possession data from 49: count 3, time frame 10, then three four-byte slots; the
        // third starts with 7, which the test expects as slot 2's transponder.
        b.i32(3).i32(10).u8(1).u8(2).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(7).u8(1).u8(1).u8(0);
    }
    if (v >= 140) {
        // From 140 two four-byte external entries at framerate 40.
        b.i32(2).i32(40).u8(0).u8(3).u8(0).u8(1).u8(0).u8(0).u8(0).u8(0);
    }
    if (v >= 51) {
        b.i32(0);
    }
    if (v >= 63) {
        b.i32(0);
    }
    if (v >= 64) {
        b.u8(0);
    }
    if (v >= 94) {
        b.i32(0);
    }
    if (v >= 99) {
        b.i32(0);
    }
    return b.data();
}

// Builds a dataset with only the three settings copied and compares weights at four times, so the
// kernels after reading must match those derived from the settings alone.
void ExpectKernelsOf(const TqelDataset& aDataset) {
    TqelDataset expected;
    expected.setPositionAlgorithm(aDataset.PositionAlgorithm());
    expected.setPositionSensitivity(aDataset.PositionSensitivity());
    expected.setHeartbeatInterval(aDataset.HeartbeatInterval());
    for (int32_t t : {0, 40, 250, 900}) {
        EXPECT_EQ(aDataset.getPositionWeight(t), expected.getPositionWeight(t)) << t;
        EXPECT_EQ(aDataset.getHeartbeatWeight(t), expected.getHeartbeatWeight(t)) << t;
    }
}

TEST(DatasetFileVersions, EveryVersionReadsToItsValuesAndComesBackThroughStore) {
    // Expected sport for files before 42, which store none.
    const TqelSports configSport = ClientConfig()->Sport();
    // Defaults for the settings that older versions do not store.
    const TqelDataset fresh;
    for (int v = 1; v <= 151; ++v) {
        SCOPED_TRACE(v);
        TqelDataset target;
        const QByteArray file = OldFile(v);
        // Only these versions are written out as seed files.
        if (v == 1 || v == 14 || v == 30 || v == 76 || v == 77 || v == 106 || v == 140) {
            qel::test::WriteSeed(QStringLiteral("version_%1.qel").arg(v), file);
        }
        ASSERT_EQ(RetrieveBytes(target, file), 0);
        EXPECT_EQ(target.StoredVersion(), v);
        // Only files below 80 are flagged as modified once read.
        EXPECT_EQ(target.Modified(), v < 80);
        EXPECT_TRUE(target.IndexesNeedsToRebuild());
        EXPECT_EQ(target.Timestamp(), kStamp);
        EXPECT_EQ(target.LastEventID(), v >= 20 ? 11 : 0);
        EXPECT_EQ(target.LastVideoStreamID(), v >= 20 ? 14 : 0);
        EXPECT_EQ(target.LastStitchFileID(), v >= 56 ? 15 : 0);
        EXPECT_EQ(target.LastViewerOptionID(), v >= 94 ? 17 : 0);
        EXPECT_EQ(target.SynchronisationLPMTimestamp(), v >= 129 ? 1234 : 0);
        EXPECT_EQ(target.SynchronisationNTPTimestamp(), v >= 129 ? kStamp + 1 : kStamp);
        EXPECT_EQ(target.DBDtsID(), v >= 107 ? 0x7654321 : DateTimeToFileDate(kStamp));
        EXPECT_EQ(
            target.DatasetGUID() == QUuid(QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}")),
            v >= 110);
        EXPECT_EQ(target.FirstSampleTick(), v >= 74 ? 777u : 0u);
        EXPECT_EQ(target.FirstSampleSet(), v >= 74);
        EXPECT_EQ(target.DurationInMS(), kDurationMS);
        EXPECT_EQ(target.UseTelemetryIDs(), v >= 41);
        EXPECT_EQ(target.SportType(), v >= 42 ? sportSoccer : configSport);
        EXPECT_EQ(target.ExternalID(), v >= 141 ? QStringLiteral("X1") : QString());
        EXPECT_EQ(target.DataSource(), v >= 139 ? 4 : 1);
        // Version 14 reads its default byte 2 as linear interpolation too.
        EXPECT_EQ(target.PositionAlgorithm(),
                  v >= 15 ? posLinearInterpolation
                          : (v == 14 ? posLinearInterpolation : fresh.PositionAlgorithm()));
        // Versions 12 and 13 store 250, read back divided by ten.
        EXPECT_EQ(target.PositionSensitivity(),
                  v >= 15 ? 25 : (v >= 12 && v <= 13 ? 25 : fresh.PositionSensitivity()));
        EXPECT_EQ(target.HeartbeatInterval(), v >= 10 ? 3000 : fresh.HeartbeatInterval());
        EXPECT_EQ(target.DistanceInterval(), v >= 18 ? 30 : 20);
        EXPECT_EQ(target.UseLastKnownRawIn3DViewer(), v >= 35);
        EXPECT_EQ(target.RecordingType(), v >= 58 ? 3 : 0);
        EXPECT_EQ(target.MaxPower(), v >= 78 ? 60.0 : 50.0);
        EXPECT_EQ(target.Humidity(), v >= 124 ? 55 : -1);
        EXPECT_EQ(target.Clouds(), v >= 128 ? 4 : -1);
        EXPECT_EQ(target.Weather(), v >= 126 ? QStringLiteral("Sunny") : QString());
        EXPECT_EQ(target.TeamName(), v >= 86 ? QStringLiteral("Team A") : QString());
        EXPECT_EQ(target.TeamExternalID(), v >= 147 ? QStringLiteral("TE") : QString());
        EXPECT_EQ(target.TeamSystemID(), v >= 148 ? QStringLiteral("TS") : QString());
        EXPECT_EQ(target.EventsModified(), v >= 144);
        ExpectKernelsOf(target);

        ASSERT_EQ(target.TransponderCount(), 1);
        const TqelTransponderData* tp = target.getTransponder(0);
        // 9 from the block of 77 on, 3 from the slot position before.
        EXPECT_EQ(tp->TPid(), v >= 77 ? 9 : 3);
        EXPECT_EQ(tp->VestID(), v >= 77 ? QStringLiteral("V9") : QStringLiteral("3"));
        EXPECT_EQ(tp->SampleCount(), 2);
        EXPECT_EQ(target.GetTransponderByTP(tp->TPid()), tp);

        ASSERT_EQ(target.MarkerCount(), 1);
        EXPECT_EQ(target.getMarker(0)->TimeposInMS(), 300);
        EXPECT_EQ(target.getMarker(0)->ID(), v >= 20 ? 21 : 1);
        // Below 20 the marker gets id 1 and the last marker id moves to 2.
        EXPECT_EQ(target.LastMarkerID(), v >= 20 ? 21 : 2);
        EXPECT_EQ(target.getMarker(0)->Description(), v >= 3 ? QStringLiteral("M") : QString());

        if (v >= 30 && v <= 41) {
            ASSERT_EQ(target.GameCount(), 1);
            TqelGame* game = target.getGame(0);
            EXPECT_EQ(game->Name(), QStringLiteral("Ex"));
            EXPECT_EQ(game->GameType(), gameExercise);
            ASSERT_EQ(game->TeamCount(), 1);
            EXPECT_EQ(game->GetTeam(0)->Name(), QStringLiteral("Members"));
            EXPECT_TRUE(game->GetTeam(0)->Members().contains(3));
            ASSERT_NE(game->PartCount(), 0);
            // Part 1 carries the game's span from then on.
            const TqelGamePart* part = game->GetPart(game->PartCount() - 1);
            EXPECT_EQ(part->PartName(), QStringLiteral("P1"));
            EXPECT_EQ(part->BeginTimeInMS(), 200);
            EXPECT_EQ(part->EndTimeInMS(), 400);
            EXPECT_FALSE(part->PartIsEnded());
            EXPECT_EQ(target.LastGameID(), 1);
        } else if (v >= 24 && v <= 29) {
            // Without parents both records are exercises of their own.
            EXPECT_EQ(target.GameCount(), 2);
        } else {
            EXPECT_EQ(target.GameCount(), 0);
        }

        ASSERT_EQ(target.PlayListCount(), v >= 81 ? 1 : 0);
        if (v >= 85) {
            // Below 102 the items under the root take their default descriptions.
            const TqelPlayListItem* item = target.GetPlaylist(0)->GetItem(0);
            EXPECT_EQ(item->Description(),
                      v >= 102 ? QStringLiteral("x") : item->DefaultDescription());
            EXPECT_NE(item->DefaultDescription(), QStringLiteral("x"));
        }

        EXPECT_EQ(target.BallPossesionTimeFrame(), 10);
        const TqelDataset::BallDataCopy ball = target.CopyBallData();
        // 1500 / 10 + 1 = 151 slots.
        ASSERT_EQ(ball.Slots.size(), size_t{kDurationMS / 10 + 1});
        EXPECT_EQ(ball.Slots[2].TransponderID, v >= 49 ? 7 : 0);
        EXPECT_EQ(ball.External.size(), v >= 140 ? 2u : 0u);
        EXPECT_EQ(target.BallPossessionExternalFramerate(), v >= 140 ? 40 : 0);

        // Store and reread: each checked value must survive the current writer.
        const QByteArray stored = StoredBytes(target);
        TqelDataset again;
        ASSERT_EQ(RetrieveBytes(again, stored), 0);
        EXPECT_EQ(again.Timestamp(), target.Timestamp());
        EXPECT_EQ(again.DBDtsID(), target.DBDtsID());
        EXPECT_EQ(again.SportType(), target.SportType());
        EXPECT_EQ(again.PositionSensitivity(), target.PositionSensitivity());
        EXPECT_EQ(again.TeamSystemID(), target.TeamSystemID());
        EXPECT_EQ(again.getTransponder(0)->TPid(), tp->TPid());
        EXPECT_EQ(again.getMarker(0)->ID(), target.getMarker(0)->ID());
        EXPECT_EQ(again.GameCount(), target.GameCount());
        EXPECT_EQ(again.GroupCount(), target.GroupCount());
        // A dataset read from a freshly stored file is not modified.
        EXPECT_FALSE(again.Modified());
        ExpectKernelsOf(again);
        // From the first store on the file stays the same (the reread settles the group
        // counter and, below 64, the transponder's rebuilt accelerometer index).
        const QByteArray settled = StoredBytes(again);
        TqelDataset third;
        ASSERT_EQ(RetrieveBytes(third, settled), 0);
        // The second and third store must be byte for byte equal.
        EXPECT_EQ(Hex(StoredBytes(third)), Hex(settled));
    }
}

TEST(DatasetFileVersions, OldSettingsAreMappedAsTheirVersionsStoredThem) {
    struct Case {
        int Version;
        OldFileOptions Options;
        int32_t Sensitivity;
        TqelPositionAlgorithm Algorithm;
        TqelSports Sport;
    };
    // Sensitivity 5 stored tenfold reads as 0 and is expected as 1; 2000 reads as 200 and is
    // expected as 100, so the result stays within 1 to 100. A -1 leaves the sensitivity unchecked.
    // Ordinal 3 means hockey at 58 but handball at 59.
    const Case cases[] = {
        {13, {.StoredSensitivity = 5}, 1, posLastKnown, sportGeneric},
        {13, {.StoredSensitivity = 2000}, 100, posLastKnown, sportGeneric},
        {14, {.Algorithm14 = 7}, -1, posWeightedAverage, sportGeneric},
        {58, {.SportOrdinal = 3}, 25, posLinearInterpolation, sportHockey},
        {58, {.SportOrdinal = 5}, 25, posLinearInterpolation, sportHandball},
        {58, {.SportOrdinal = 4}, 25, posLinearInterpolation, sportIceHockey},
        {58, {.SportOrdinal = 9}, 25, posLinearInterpolation, static_cast<TqelSports>(9)},
        {59, {.SportOrdinal = 3}, 25, posLinearInterpolation, sportHandball},
        {59, {.SportOrdinal = 0x104}, 25, posLinearInterpolation, sportHockey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Version);
        TqelDataset target;
        const TqelPositionAlgorithm before = target.PositionAlgorithm();
        ASSERT_EQ(RetrieveBytes(target, OldFile(c.Version, c.Options)), 0);
        if (c.Sensitivity >= 0) {
            EXPECT_EQ(target.PositionSensitivity(), c.Sensitivity);
        }
        // Version 13 stores no algorithm, so the one the dataset had before reading stays.
        EXPECT_EQ(target.PositionAlgorithm(), c.Version == 13 ? before : c.Algorithm);
        // Sport is only stored from 42.
        if (c.Version >= 42) {
            EXPECT_EQ(target.SportType(), c.Sport);
        }
        ExpectKernelsOf(target);
    }
}

TEST(DatasetFileVersions, TeamPursuitFieldsLoadWithTheirExercises) {
    TqelDataset target;
    // Version 35 has the team pursuit byte set in the field block.
    ASSERT_EQ(RetrieveBytes(target, OldFile(35, {.TeamPursuit = true})), 0);
    EXPECT_EQ(target.GameCount(), 1);
    // The group count must be at least one.
    EXPECT_GE(target.GroupCount(), 1);
}

// Files before laps were stored detect them on reading. One may claim a duration far past its
// samples: the detection steps over the samples' reach alone, and the claim is kept.
TEST(DatasetFileVersions, ADurationFarPastTheSamplesIsNotSteppedThroughOnReading) {
    // Hours: the 1 Hz heartbeat index of a longer claim exceeds its store and is refused.
    for (const int32_t duration : {60000, 7 * 3600 * 1000}) {
        // Two versions on either side of the exercise list's end at 41.
        for (const int v : {30, 59}) {
            SCOPED_TRACE(testing::Message() << v << " " << duration);
            TqelDataset target;
            ASSERT_EQ(RetrieveBytes(target, OldFile(v, {.DurationMS = duration})), 0);
            EXPECT_EQ(target.DurationInMS(), duration);
            ASSERT_EQ(target.TransponderCount(), 1);
            // The claimed duration adds no samples: only the two written ones stay.
            EXPECT_EQ(target.getTransponder(0)->SampleCount(), 2);
            // The samples at 100 and 200 ms: a position (by linear interpolation, which counts
            // them) is worked out for each step of their reach, in 100 ms steps.
            EXPECT_LT(target.GaussianCalculationCount(), 100);
        }
    }
}

}  // namespace
