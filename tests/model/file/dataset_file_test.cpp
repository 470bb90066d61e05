// The dataset file's container: the hand-written empty dataset, a filled round trip, result
// codes and texts, the progress order, and damaged files and failing saves.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <algorithm>

#include "dataset_file_support.h"
#include "model/blocks/camera.h"
#include "model/blocks/match_info.h"
#include "model/blocks/play_list.h"
#include "model/blocks/time_on_ice.h"
#include "model/blocks/time_recorder.h"
#include "model/blocks/video_stream.h"
#include "model/blocks/viewer_option_set.h"
#include "model/field/field.h"
#include "model/file/dataset_file.h"
#include "model/groups/event.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/groups/marker.h"
#include "model/transponder/transponder_data.h"
#include "support/file_size_limit.h"
#include "support/temp_folder.h"

namespace {

using qel::test::Hex;
using qel::test::kFixtureGuid;
using qel::test::kFixtureTimestamp;
using qel::test::RecordingProgress;
using qel::test::RetrieveBytes;
using qel::test::StoredBytes;

// Settings every fixture dataset carries, so that nothing depends on the client settings.
void FixSettings(TqelDataset& aDataset) {
    // The timestamp, synchronisation time, GUID and database id are fixed because the file writes
    // them, and EmptyDatasetFixture lays down the same values byte for byte.
    aDataset.setTimestamp(kFixtureTimestamp);
    aDataset.SetSynchonisationData(0, kFixtureTimestamp);
    aDataset.setDatasetGUID(kFixtureGuid);
    aDataset.setDBDtsID(0x1234567);
    aDataset.setUseTelemetryIDs(true);
    aDataset.Field()->setSportType(sportSoccer);
    aDataset.setNameRepresenting(nrpLastName);
    aDataset.setPositionAlgorithm(posWeightedAverage);
    aDataset.setPositionSensitivity(30);
    aDataset.setHeartbeatInterval(5000);
    aDataset.setSpeedFrameInterval(400);
    aDataset.setMaxPower(50.0);
}

// Items 48 and 49: the slot length F and its slots, the outside length E and its slots, the
// slots as hex text of four bytes each.
QByteArray BallItems(int32_t aFrame, const char* aSlotsHex, int32_t anExternalFrame,
                     const char* anExternalHex) {
    // Each slot is four bytes, so the slot count written before the frame is the hex byte count
    // over four; for example "00010000" "00020100" gives 8 bytes and a count of 2.
    FieldBytes b;
    const QByteArray slotBytes = QByteArray::fromHex(aSlotsHex);
    const QByteArray external = QByteArray::fromHex(anExternalHex);
    b.i32(static_cast<int32_t>(slotBytes.size() / 4)).i32(aFrame).raw(slotBytes);
    b.i32(static_cast<int32_t>(external.size() / 4)).i32(anExternalFrame).raw(external);
    return b.data();
}

// Items 1 to 54 of an empty dataset with FixSettings, from the container table.
QByteArray EmptyDatasetFixture(const QByteArray& aBallItems = BallItems(10, "", 0, "")) {
    // Starts with the five-letter magic and the version byte 151, which the reader reports back as
    // StoredVersion.
    FieldBytes b;
    b.raw("VODED", 5).u8(151);
    b.i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0);  // items 3 to 10
    b.f64(kFixtureTimestamp).i32(0).f64(kFixtureTimestamp);     // 11 to 13
    // The GUID is written as its 38-character text with braces, which is why kDurationOffset
    // counts 2 * 38 bytes for it.
    b.i32(0x1234567).str(QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"));
    b.u32(0).i32(0);                                                    // first tick, duration
    b.u8(1).i32(sportSoccer).i32(nrpLastName);                          // 18 to 20
    b.str(QString()).i32(1);                                            // external id, data source
    b.u8(posWeightedAverage).i32(30).i32(5000).i32(20).i32(400).u8(0);  // 23
    b.i32(0).f64(50.0);                                                 // recording type, max power
    b.u8(0).i32(0).i32(-1);          // weather received, temperature, humidity
    b.f64(-1.0).i32(-1).i32(-1);     // wind speed, direction, clouds
    b.f64(0).f64(0).str(QString());  // training times, weather
    b.raw(qel::test::EmptyMatchInfoBlock());
    b.u8(1).str(QString()).str(QString()).str(QString());  // 31 to 34
    b.raw(qel::test::NewFieldBlock(sportSoccer));
    b.u8(3).i32(0);                                                          // agility definitions
    b.i32(0).i32(0).i32(0).i32(0).u8(0).i32(0).i32(0).i32(0).i32(0).i32(0);  // 37 to 47
    // By default the ball possession slot length is 10 with no slots and no outside slots, which
    // is what an empty dataset stores.
    b.raw(aBallItems);                                                       // ball possession
    b.i32(0).i32(0).u8(0).i32(0).i32(0);  // cameras to time recorder
    return b.data();
}

// Each test gets its own temporary folder for real files and one progress sink that the tests and
// FailingSave's checks share.
class DatasetFile : public ::testing::Test {
protected:
    qel::test::TempFolder folder;
    RecordingProgress progress;
};

// Only a file brings a slot length of 0 or an outside one below 0: every lookup divides by them.
TEST_F(DatasetFile, BallFramesOfZeroAndBelowReadAsTheDefaults) {
    // The file brings a slot length of 0 and an outside length of -1, and the reader replaces them
    // with 10 and 0 as the expectations below show.
    const QByteArray file = EmptyDatasetFixture(BallItems(0,
                                                          "00010000"
                                                          "00020100",
                                                          -1, "00030001"));
    TqelDataset target;
    ASSERT_EQ(RetrieveBytes(target, file), 0);
    EXPECT_EQ(target.BallPossesionTimeFrame(), 10);
    EXPECT_EQ(target.BallPossessionExternalFramerate(), 0);
    // With a slot length of 10, time 19 falls in slot 1, and time 20 lies past the two slots and
    // reads as bpNone.
    EXPECT_EQ(target.BallPossesion(0), bpHome);
    EXPECT_EQ(target.BallPossesion(19), bpA2H);
    EXPECT_EQ(target.BallPossesion(20), bpNone);
    EXPECT_EQ(target.PlayerWithBall(0), nullptr);
    EXPECT_EQ(target.BallPossTeamExtern(0), 0);
    EXPECT_EQ(target.BallAliveExtern(0), 0);
    // Writes go through the outside slots and the transition on the loaded data; the transition
    // set at time 0 changes slot 0 to bpH2A.
    target.BallPossessionExternal(0, 4, 1);
    target.SetTransition(0, 0, 2);
    EXPECT_EQ(target.BallPossesion(0), bpH2A);
    // Stored again with the lengths it now uses; the outside slot is kept.
    const QByteArray again = StoredBytes(target);
    // The search for a substring, not the whole file, is enough: the ball items must show length
    // 10, an outside length of 0, the changed first slot and the outside slot kept as read.
    EXPECT_TRUE(again.contains(BallItems(10,
                                         "00010200"
                                         "00020100",
                                         0, "00030001")))
        << Hex(again);
}

// store to a path under folders that do not exist yet; the path must be created, and the bytes
// must equal the hand-written fixture exactly.
TEST_F(DatasetFile, EmptyDatasetIsTheHandWrittenFixtureAndReadsBack) {
    TqelDataset source;
    FixSettings(source);
    const QString path = folder.file(QStringLiteral("sub/dir/empty.qel"));
    source.store(path, &progress);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared as hex text so that a mismatch shows the offset where the written and hand-written
    // bytes part.
    EXPECT_EQ(Hex(file.readAll()), Hex(EmptyDatasetFixture()));
    EXPECT_EQ(source.StoredVersion(), 151);
    EXPECT_FALSE(source.Modified());
    // After a store the dataset is unmodified but still reports that its indexes need a rebuild,
    // and it remembers the path as its file name.
    EXPECT_TRUE(source.IndexesNeedsToRebuild());
    EXPECT_EQ(source.Filename(), path);

    TqelDataset target;
    RecordingProgress readProgress;
    // retrieve returns 0 on success; the checks below show that every setting FixSettings made
    // survives the round trip.
    ASSERT_EQ(target.retrieve(path, &readProgress), 0);
    EXPECT_EQ(target.Timestamp(), kFixtureTimestamp);
    EXPECT_EQ(target.SynchronisationNTPTimestamp(), kFixtureTimestamp);
    EXPECT_EQ(target.DatasetGUID(), kFixtureGuid);
    EXPECT_EQ(target.DBDtsID(), 0x1234567);
    EXPECT_TRUE(target.UseTelemetryIDs());
    EXPECT_EQ(target.SportType(), sportSoccer);
    EXPECT_EQ(target.NameRepresenting(), nrpLastName);
    EXPECT_EQ(target.PositionAlgorithm(), posWeightedAverage);
    EXPECT_EQ(target.PositionSensitivity(), 30);
    EXPECT_EQ(target.HeartbeatInterval(), 5000);
    EXPECT_EQ(target.SpeedFrameInterval(), 400);
    EXPECT_EQ(target.MaxPower(), 50.0);
    EXPECT_EQ(target.TransponderCount(), 0);
    EXPECT_EQ(target.StoredVersion(), 151);
    EXPECT_FALSE(target.Modified());
    EXPECT_TRUE(target.IndexesNeedsToRebuild());
    EXPECT_FALSE(target.Loading());
    EXPECT_TRUE(target.Initialized());
    // open counts begin calls minus end calls, so 0 means every section the reader began was
    // closed.
    EXPECT_EQ(readProgress.open, 0);
    // The kernels are those of the file's settings.
    TqelDataset expected;
    expected.setPositionSensitivity(30);
    expected.setPositionAlgorithm(posWeightedAverage);
    expected.setHeartbeatInterval(5000);
    for (int32_t t : {0, 40, 300, 900}) {
        EXPECT_EQ(target.getPositionWeight(t), expected.getPositionWeight(t)) << t;
        EXPECT_EQ(target.getHeartbeatWeight(t), expected.getHeartbeatWeight(t)) << t;
    }
    // The reader sizes the possession slots from the duration: one slot for 0 ms, which the
    // next store carries; from then on the file stays the same.
    ASSERT_EQ(target.CopyBallData().Slots.size(), 1u);
    // The first store after reading may differ from the fixture, since it now carries the one
    // slot; the third dataset, read from it, must write identical bytes.
    const QByteArray again = StoredBytes(target);
    TqelDataset third;
    ASSERT_EQ(RetrieveBytes(third, again), 0);
    EXPECT_EQ(Hex(StoredBytes(third)), Hex(again));
}

TEST_F(DatasetFile, DatabaseIdKeepsItsLow32BitsAndZeroBecomesTheDosDate) {
    // 0x1'8000'0001 has a bit above 32, so 0x8000'0001 comes back; an id of 0 comes back as the
    // DOS file date of the fixture timestamp instead.
    for (const int64_t id : {int64_t{0}, int64_t{0x1'8000'0001}}) {
        TqelDataset source;
        FixSettings(source);
        source.setDBDtsID(id);
        TqelDataset target;
        ASSERT_EQ(RetrieveBytes(target, StoredBytes(source)), 0);
        EXPECT_EQ(target.DBDtsID(),
                  id == 0 ? DateTimeToFileDate(kFixtureTimestamp) : int64_t{0x8000'0001});
    }
}

// One of each list and block the file carries.
void Fill(TqelDataset& d) {
    FixSettings(d);
    d.setDurationInMS(2000);
    d.setExternalID(QStringLiteral("ext-1"));
    d.setDataSource(4);
    d.setTeamExternalID(QStringLiteral("T-ext"));
    d.setBeginTraining(kFixtureTimestamp);
    d.setEndTraining(kFixtureTimestamp + 0.1);
    d.setWindSpeed(3.5);
    d.setClouds(2);
    d.MatchInfo()->setMatchID(QStringLiteral("M-9"));
    d.MatchInfo()->setMatchDay(12);
    // Transponder 1301 with vest "9" is added first, and the round-trip test expects it to stay at
    // index 0.
    for (const auto& [antenna, vest] : {std::pair{1301, "9"}, std::pair{1201, "10"}}) {
        TqelTransponderData* tp = d.AddTransponder(antenna, nullptr, 0);
        tp->setVestID(QString::fromLatin1(vest));
        tp->setAthleteName(QStringLiteral("Athlete %1").arg(vest));
        // Samples every 40 ms from 0 to 1960 give 50 per transponder, the SampleCount the round
        // trip checks.
        for (int32_t t = 0; t < 2000; t += 40) {
            RqelLPMSample sample;
            sample.setAntennaID(static_cast<uint16_t>(antenna));
            sample.setXinMM(1000 + t);
            sample.setYinMM(-500 + t / 2);
            sample.setZinMM(1200);
            tp->AddSample(t, sample);
        }
        tp->Grow10HzIndex(21);
    }
    TqelGame* game = d.addGame(0, gameMatch, -1, QStringLiteral("Final"));
    game->GetTeam(0)->NewMember(1);
    game->GetTeam(1)->NewMember(2);
    game->AddPart(QStringLiteral("First half"), -1, 0, 1000, true);
    TqelGroup* group = d.addGroup(nullptr, gtGroup);
    group->setName(QStringLiteral("Forwards"));
    group->NewMember(1);
    // Race counts of 0 read back as 1: the file keeps what it reads.
    for (int32_t i = 0; i < d.GroupCount(); ++i) {
        d.getGroup(i)->setNumberOfLaps(1);
        d.getGroup(i)->setMembersToFinish(1);
    }
    d.addMarker(500, QStringLiteral("Kick-off"), TqelMarker::StartMarker, 3, QString());
    d.AddEvent(1, 700, 900, 1, 2, QStringLiteral("Pass"), 1.5, -2.5, 1);
    d.SetEventsModified(true);
    TqelPlayList* list = d.PlayListAdd(QStringLiteral("Highlights"), -1, 0);
    d.setSelectedPlayList(list);
    d.PlayListItemAdd(false, 1, QStringLiteral("Goal"), -1, 100, 900);
    d.addVideoStream(QStringLiteral("cam"), QStringLiteral("x_dome2.mp4"), -40);
    d.addStitchFile(QStringLiteral("stitch"), QStringLiteral("s.pto"), 15);
    d.CameraAdd(3);
    d.addViewerOptionSet()->setDescription(QStringLiteral("Coach"));
    RqelClockSample clock;
    clock.SetValues(600, 42, 1, 2, 1, true);
    d.TimeOnIce()->AddRecord(clock);
    d.Timer()->AddTime(100, kFixtureTimestamp);
    // These calls set up slots the round trip checks: with slot length 10 and duration 2000 there
    // are 201 slots, time 50 is slot 5 with transponder 7, time 60 is slot 6 with transition 1,
    // and team 2 covers time 0 to 2000.
    d.SetPlayerWithBall(50, 50, 7);
    d.SetTeamWithBall(0, 2000, 2);
    d.SetTransition(60, 60, 1);
    // An outside frame rate of 25 gives an outside slot length of 1000 / 25 = 40 ms, hence 2000 /
    // 40 + 1 = 51 outside slots, and time 80 falls in outside slot 2.
    d.setBallPossessionExternalFramerate(25);
    d.BallPossessionExternal(80, 3, 1);
}

QByteArray FilledFile() {
    TqelDataset source;
    Fill(source);
    return StoredBytes(source);
}

TEST_F(DatasetFile, FilledDatasetStoredRetrievedAndStoredAgainIsIdentical) {
    TqelDataset source;
    Fill(source);
    const QByteArray first = StoredBytes(source);
    // The filled and empty files are also written as fuzzer seeds when QEL_DATASET_SEEDS names a
    // folder.
    qel::test::WriteSeed(QStringLiteral("filled_151.qel"), first);
    qel::test::WriteSeed(QStringLiteral("empty_151.qel"), EmptyDatasetFixture());
    TqelDataset target;
    ASSERT_EQ(RetrieveBytes(target, first), 0);
    EXPECT_EQ(target.TransponderCount(), 2);
    EXPECT_EQ(target.getTransponder(0)->VestID(), QStringLiteral("9"));
    EXPECT_EQ(target.getTransponder(1)->SampleCount(), 50);
    ASSERT_EQ(target.GameCount(), 1);
    EXPECT_EQ(target.getGame(0)->Name(), QStringLiteral("Final"));
    EXPECT_EQ(target.getGame(0)->TeamCount(), 2);
    EXPECT_EQ(target.GroupCount(), source.GroupCount());
    EXPECT_NE(target.GroupByName(QStringLiteral("Forwards")), nullptr);
    EXPECT_EQ(target.MarkerCount(), 1);
    EXPECT_EQ(target.EventCount(), 1);
    EXPECT_TRUE(target.EventsModified());
    EXPECT_EQ(target.PlayListCount(), 1);
    EXPECT_EQ(target.VideoStreamCount(), 1);
    EXPECT_EQ(target.StitchFileCount(), 1);
    EXPECT_EQ(target.CameraCount(), 1);
    EXPECT_EQ(target.GetCamera(0)->ID(), 1);
    EXPECT_EQ(target.ViewerOptionSetCount(), 1);
    EXPECT_EQ(target.TimeOnIce()->ClockSampleCount(), 1);
    EXPECT_EQ(target.MatchInfo()->MatchID(), QStringLiteral("M-9"));
    EXPECT_EQ(target.ExternalID(), QStringLiteral("ext-1"));
    EXPECT_EQ(target.DataSource(), 4);
    // The slots byte for byte.
    const TqelDataset::BallDataCopy sourceBall = source.CopyBallData();
    const TqelDataset::BallDataCopy targetBall = target.CopyBallData();
    ASSERT_EQ(targetBall.Slots.size(), 201u);
    // Slots are compared as raw memory, four bytes each, so every field of every slot must
    // survive, not only the ones checked below.
    EXPECT_EQ(memcmp(targetBall.Slots.data(), sourceBall.Slots.data(), 201 * 4), 0);
    EXPECT_EQ(targetBall.Slots[5].TransponderID, 7);
    EXPECT_EQ(targetBall.Slots[6].Transition, 1);
    EXPECT_EQ(targetBall.Slots[199].TeamID, 2);
    EXPECT_EQ(targetBall.ExternalFrame, 40);
    ASSERT_EQ(targetBall.External.size(), 51u);
    EXPECT_EQ(memcmp(targetBall.External.data(), sourceBall.External.data(), 51 * 4), 0);
    EXPECT_EQ(target.BallAliveExtern(80), 1);
    EXPECT_EQ(target.BallPossTeamExtern(80), 3);
    // The decisive check: the dataset read back must store exactly the bytes it was read from.
    EXPECT_EQ(Hex(StoredBytes(target)), Hex(first));
}

TEST_F(DatasetFile, ResultCodesAndTexts) {
    {
        TqelDataset d;
        // A missing file gives result 1 with its own message, and no progress section is ever
        // begun.
        EXPECT_EQ(d.retrieve(folder.file(QStringLiteral("none.qel")), &progress), 1);
        EXPECT_EQ(progress.lastError, QStringLiteral("The file you try to load doesn't exists"));
        EXPECT_TRUE(progress.Of(QStringLiteral("begin")).isEmpty());
        EXPECT_FALSE(d.Loading());
    }
    // A lowercase magic, a magic cut short, and no bytes at all each give result 2, both when
    // padded with 40 zero bytes and when the file ends right there.
    for (const QByteArray& start : {QByteArray("voded\x97", 6), QByteArray("VOD"), QByteArray()}) {
        TqelDataset d;
        RecordingProgress p;
        EXPECT_EQ(RetrieveBytes(d, start + QByteArray(40, '\0'), &p), 2);
        EXPECT_EQ(RetrieveBytes(d, start, &p), 2);
        EXPECT_EQ(p.lastError, QStringLiteral("The file you try to load is not an qel-file. File "
                                              "can not be loaded"));
        EXPECT_EQ(p.open, 0);
    }
    {
        TqelDataset d;
        const TDateTime before = d.Timestamp();
        RecordingProgress p;
        // A valid magic with version byte 152, one above the 151 this code writes, followed by a
        // field block.
        QByteArray newer = qel::test::NewFieldBlock();
        newer.prepend(QByteArray("VODED\x98", 6));
        // Result 4; the version read is kept, but the timestamp is untouched because reading stops
        // before any dataset item.
        EXPECT_EQ(RetrieveBytes(d, newer, &p), 4);
        EXPECT_EQ(d.StoredVersion(), 152);
        EXPECT_EQ(d.Timestamp(), before);
        EXPECT_EQ(p.lastError, QStringLiteral("You try to load a file which is created with a "
                                              "newer version. Please update your version"));
        EXPECT_EQ(p.open, 0);
    }
}

TEST_F(DatasetFile, ProgressFollowsThePartsOrder) {
    TqelDataset source;
    Fill(source);
    RecordingProgress storing;
    QByteArray data;
    {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        source.store(buffer, &storing);
    }
    // The store opens an outer section of 100 steps, then a section for the two transponders that
    // ends at step 90, before writing transponder 0.
    const QStringList expected = {
        "begin end=0 size=100",
        "begin end=90 size=2",
        "message Writing transponder 0",
    };
    ASSERT_GE(storing.calls.size(), 3);
    EXPECT_EQ(storing.calls.mid(0, 3), expected);
    QStringList tail;
    const qsizetype from = storing.calls.indexOf(QStringLiteral("message Writing transponder 1"));
    ASSERT_GE(from, 0);
    // Only details calls are dropped, except the empty one and the camera ones, which belong to
    // the dataset's own sequence.
    for (qsizetype i = from; i < storing.calls.size(); ++i) {
        // The transponder block reports its own details in between.
        if (!storing.calls[i].startsWith(QStringLiteral("details ")) ||
            storing.calls[i] == QStringLiteral("details ") ||
            storing.calls[i].startsWith(QStringLiteral("details camera"))) {
            tail << storing.calls[i];
        }
    }
    // After transponder 1, progress 2 closes the transponder section, and each remaining part
    // reports its message and then a position on the 100-step outer section.
    const QStringList expectedTail = {
        "message Writing transponder 1",
        "progress 2",
        "end",
        "details ",
        "message Writing groups",
        "progress 92",
        "message Writing markers",
        "progress 95",
        "message Writing events",
        "progress 96",
        "message Writing Playlists",
        "progress 97",
        "message Writing videostream connections",
        "message Writing StitchFile connections",
        "progress 98",
        "message Writing games",
        "message Writing camara data",
        "details camera 0",
        "progress 99",
        "progress 100",
        "end",
    };
    EXPECT_EQ(tail, expectedTail);
    EXPECT_EQ(storing.open, 0);

    TqelDataset target;
    RecordingProgress reading;
    ASSERT_EQ(RetrieveBytes(target, data, &reading), 0);
    // The reader reports its message first, then a single section whose size is the byte count of
    // the data read.
    EXPECT_EQ(reading.calls.value(0), QStringLiteral("message loading dataset..."));
    EXPECT_EQ(reading.calls.value(1), QStringLiteral("begin end=0 size=%1").arg(data.size()));
    const QStringList messages = reading.Of(QStringLiteral("message"));
    EXPECT_TRUE(messages.contains(QStringLiteral("loading transponder 1")));
    EXPECT_TRUE(messages.contains(QStringLiteral("Read groups")));
    EXPECT_LT(messages.indexOf(QStringLiteral("loading transponder 0")),
              messages.indexOf(QStringLiteral("Read groups")));
    EXPECT_EQ(reading.calls.last(), QStringLiteral("end"));
    EXPECT_EQ(reading.open, 0);
    // Positions only grow and end inside the file.
    int64_t last = -1;
    // The positions read back must never decrease and must never pass the file's size.
    for (const QString& position : reading.Of(QStringLiteral("progress"))) {
        EXPECT_GE(position.toLongLong(), last);
        last = position.toLongLong();
    }
    EXPECT_LE(last, data.size());
}

// Looks an object up by address, so a copy or a freed object at another address is never counted
// as held.
template <class T, class List>
bool ListHolds(const List& aList, const T* anItem) {
    return std::find(aList.begin(), aList.end(), anItem) != aList.end();
}

// Every group a transponder lists, and every game and part a group points at, is the dataset's.
void ExpectOnlyHeldObjects(const TqelDataset& aDataset, qsizetype aCut) {
    // The addresses of all groups, games and game parts the dataset holds, against which every
    // pointer is checked; aCut only labels a failure.
    std::vector<const TqelGroup*> groups;
    for (int32_t i = 0; i < aDataset.GroupCount(); ++i) {
        groups.push_back(aDataset.getGroup(i));
    }
    std::vector<const TqelGame*> games;
    std::vector<const TqelGamePart*> parts;
    for (int32_t i = 0; i < aDataset.GameCount(); ++i) {
        const TqelGame* game = aDataset.getGame(i);
        games.push_back(game);
        for (int32_t p = 0; p < game->PartCount(); ++p) {
            parts.push_back(game->GetPart(p));
        }
    }
    for (int32_t i = 0; i < aDataset.TransponderCount(); ++i) {
        const TqelTransponderData* transponder = aDataset.getTransponder(i);
        for (int32_t g = 0; g < transponder->GroupCount(); ++g) {
            EXPECT_TRUE(ListHolds(groups, transponder->getGroup(g))) << aCut;
        }
    }
    for (const TqelGroup* group : groups) {
        EXPECT_TRUE(!group->Game() || ListHolds(games, group->Game())) << aCut;
        EXPECT_TRUE(!group->Part() || ListHolds(parts, group->Part())) << aCut;
    }
}

// What was read stays and the dataset stays usable: nothing it holds points at an object freed
// with the failing block (AddressSanitizer sees a use of one).
TEST_F(DatasetFile, EveryCutOfTheFilledFileRaisesThroughTheFailurePath) {
    // Every prefix from the 6-byte header up to one byte short of the whole file must throw
    // EStreamError and leave the dataset initialised, not loading, and with all sections closed.
    const QByteArray whole = FilledFile();
    for (qsizetype cut = 6; cut < whole.size(); ++cut) {
        TqelDataset target;
        RecordingProgress p;
        EXPECT_THROW(RetrieveBytes(target, whole.left(cut), &p), EStreamError) << cut;
        EXPECT_FALSE(target.Loading()) << cut;
        EXPECT_TRUE(target.Initialized()) << cut;
        EXPECT_EQ(p.open, 0) << cut;
        // The error text names the source and the byte position where reading failed.
        EXPECT_TRUE(p.lastError.startsWith(QStringLiteral("memory.qel at byte "))) << cut;
        ExpectOnlyHeldObjects(target, cut);
        for (int32_t i = 0; i < target.GroupCount(); ++i) {
            // Turning each group into text follows its game and part pointers, and removing every
            // transponder walks their groups, so a freed object would be touched here.
            target.getGroup(i)->ToString(gtsGameAndName);
        }
        while (target.TransponderCount() > 0) {
            target.removeTransponder(target.TransponderCount() - 1);
        }
    }
}

// The filled file with one int32 replaced, at the offset where aValue was stored.
QByteArray Patched(QByteArray aData, qsizetype anOffset, int32_t aValue) {
    // Writes aValue little-endian, low byte first, matching the qFromLittleEndian read below; -1,
    // for example, becomes four bytes of 0xFF.
    for (int i = 0; i < 4; ++i) {
        aData[anOffset + i] = static_cast<char>((static_cast<uint32_t>(aValue) >> (8 * i)) & 0xFF);
    }
    return aData;
}

// Offset of the duration (item 17) in a file of FixSettings: after the 38-character GUID.
constexpr qsizetype kDurationOffset = 6 + 8 * 4 + 8 + 4 + 8 + 4 + 4 + 2 * 38 + 4;

TEST_F(DatasetFile, CorruptDurationsAreRefusedOrBounded) {
    const QByteArray whole = FilledFile();
    // kDurationOffset works out to 146: header 6, eight int32 items 32, timestamp 8, int32 4,
    // timestamp 8, database id 4, GUID length 4 and text 76, first tick 4. The 2000 found there
    // confirms it.
    ASSERT_EQ(qFromLittleEndian<int32_t>(whole.constData() + kDurationOffset), 2000);
    {
        TqelDataset target;
        // A negative duration throws EDatasetFileCorrupt instead of returning a result code.
        EXPECT_THROW(RetrieveBytes(target, Patched(whole, kDurationOffset, -1)),
                     EDatasetFileCorrupt);
    }
    {
        TqelDataset target;
        // The largest duration loads and is kept as read, while the slot array has only 2684355
        // slots at a slot length of 10.
        EXPECT_EQ(RetrieveBytes(target, Patched(whole, kDurationOffset, INT32_MAX)), 0);
        // Sized up to the latest sample time, not to 2^31 - 1 ms.
        EXPECT_EQ(target.CopyBallData().Slots.size(), 26843545u / 10 + 1);
        EXPECT_EQ(target.DurationInMS(), INT32_MAX);
    }
}

// A recording dataset can be neither stored nor loaded: both throw, and the store leaves no file
// behind.
TEST_F(DatasetFile, RecordingDatasetsAreRefused) {
    TqelDataset d;
    d.setRecording(true);
    EXPECT_THROW(d.store(folder.file(QStringLiteral("r.qel")), &progress), Exception);
    EXPECT_THROW(RetrieveBytes(d, FilledFile()), Exception);
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("r.qel"))));
    d.setRecording(false);
}

class FailingSave : public DatasetFile {
protected:
    // Before every FailingSave test, keep/old.qel holds known text, so each test can check that a
    // failed store leaves it as it was.
    void SetUp() override {
        path = folder.file(QStringLiteral("keep/old.qel"));
        QDir().mkpath(folder.file(QStringLiteral("keep")));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    // The old file must keep its content and stay the only file in its folder, so a failed store
    // leaves no other file there, and every progress section must be closed.
    void ExpectOldFileKept() {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), old);
        EXPECT_EQ(QDir(folder.file(QStringLiteral("keep"))).entryList(QDir::Files),
                  QStringList{QStringLiteral("old.qel")});
        EXPECT_EQ(progress.open, 0);
    }
    // The message of the EStreamError that the store raises.
    QString StoreFailure(TqelDataset& aDataset, const QString& aFileName) {
        try {
            aDataset.store(aFileName, &progress);
        } catch (const EStreamError& e) {
            return e.Message();
        }
        return QStringLiteral("stored");
    }
    QString path;
    const QByteArray old = QByteArray("the old dataset file");
};

TEST_F(FailingSave, ReadOnlyFolderKeepsTheOldFile) {
    const QString keep = folder.file(QStringLiteral("keep"));
    // The folder is made read-only; if a probe file can still be written there, permissions do not
    // bind this user, so they are restored and the test is skipped.
    QFile::setPermissions(keep, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile probe(keep + QStringLiteral("/probe"));
    if (probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        QFile::setPermissions(
            keep, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        GTEST_SKIP() << "folder permissions do not bind this user";
    }
    TqelDataset source;
    Fill(source);
    EXPECT_THROW(source.store(path, &progress), EStreamError);
    // Write permission is restored before the checks, so the folder is writable again whatever the
    // checks find.
    QFile::setPermissions(keep,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ExpectOldFileKept();
}

TEST_F(FailingSave, FolderThatCannotBeMadeIsAnError) {
    // An ordinary file named "blocker" stands where a folder is needed, so creating "blocker/sub"
    // fails, and the system reports "Not a directory".
    QFile blocker(folder.file(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TqelDataset source;
    // The message names the folder and the system's reason.
    EXPECT_EQ(StoreFailure(source, folder.file(QStringLiteral("blocker/sub/x.qel"))),
              QStringLiteral("Cannot create the folder \"%1\". Not a directory")
                  .arg(folder.file(QStringLiteral("blocker/sub"))));
    EXPECT_EQ(progress.open, 0);
}

// The file size limit of the process makes the device fail part-way, as a full disk would.
TEST_F(FailingSave, DeviceFailingPartWayKeepsTheOldFile) {
    TqelDataset source;
    Fill(source);
    const qsizetype size = StoredBytes(source).size();
    ASSERT_GT(size, 1000);
    {
        // The process may write only half of the file's size, so the store fails part-way with
        // "File too large"; the limit ends with the block, before the old file is checked.
        qel::test::FileSizeLimit limit(static_cast<rlim_t>(size / 2));
        ASSERT_TRUE(limit.Active());
        EXPECT_EQ(StoreFailure(source, path),
                  QStringLiteral("Cannot write file \"%1\". File too large").arg(path));
    }
    ExpectOldFileKept();
}

}  // namespace
