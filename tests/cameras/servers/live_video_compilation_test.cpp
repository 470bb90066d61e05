/*
 * Drives the live video compilation through its camera and following events and checks what it
 * orders a recording server to do. A recorder stands in for the server and writes each order as a
 * line, and an owner supplies the recording start time and collects log lines; the fixture wires
 * both to a compilation over three configured cameras. A section is set first, then streams are
 * started and athletes followed, and stopping the section's last camera turns each finished
 * passage into cut, concat and execute orders. Further tests read sections from a preparation
 * stored in a SQLite database and run the compilation against the real client and a fake server.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <memory>
#include <vector>

#include "cameras/servers/live_video_compilation.h"
#include "cameras/servers/recording_server_client.h"
#include "database/database.h"
#include "database/database_test_support.h"
#include "database/prepare_recording.h"
#include "database/query.h"
#include "fakes/fake_recording_server.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/server_config.h"
#include "measurement/control/antenna_list.h"
#include "platform/date_time.h"
#include "platform/ini_file.h"
#include "platform/queued_call.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

// Every order the compilation gives the recording server, one line each; a Start lists the
// cameras it carries.
class LiveCompilationServerCalls : public IqelRecordingServerInterface {
public:
    // Empties only the recorder's camera list; Calls and Cuts keep growing until a test clears
    // them.
    void ClearCameras() override {
        cameras.clear();
        Calls << QStringLiteral("ClearCameras");
    }
    // The returned camera belongs to this recorder and stays valid until the next ClearCameras.
    // Callers may change it before StartRecording reads it, which is why the tests' Start lines
    // show IDs 1000 and 1001 rather than the bare index set here.
    TqelCameraVaruza* AddCamera(const TqelCameraSettings& aCamera) override {
        cameras.push_back(std::make_unique<TqelCameraVaruza>());
        cameras.back()->FID = aCamera.CameraIndex();
        Calls << QStringLiteral("AddCamera(%1)").arg(aCamera.CameraIndex());
        return cameras.back().get();
    }
    // Writes one Start line per camera held right now, so after ClearCameras and one AddCamera it
    // shows just that camera.
    void StartRecording() override {
        for (const auto& camera : cameras) {
            Calls << QStringLiteral("Start(%1|%2|%3)")
                         .arg(camera->FID)
                         .arg(camera->FStreamIndex)
                         .arg(camera->FilenameText());
        }
    }
    void ClearStopRecoringEntries() override { Calls << QStringLiteral("ClearStop"); }
    // Always reports index 0, whatever the number of entries added so far.
    int32_t AddStopRecordingEntry(int32_t aCameraID, int32_t aRecorderID) override {
        Calls << QStringLiteral("AddStop(%1,%2)").arg(aCameraID).arg(aRecorderID);
        return 0;
    }
    void StopRecording() override { Calls << QStringLiteral("Stop"); }
    // Besides the line, it keeps the bare start and end in Cuts, so the cut table can compare
    // times without file names.
    void JobAddCut(const QString& aSourceFile, int32_t aStartTimeInMS,
                   int32_t anEndTimeInMS) override {
        Calls << QStringLiteral("Cut(%1,%2,%3)")
                     .arg(aSourceFile)
                     .arg(aStartTimeInMS)
                     .arg(anEndTimeInMS);
        Cuts.push_back({aStartTimeInMS, anEndTimeInMS});
    }
    void setJobConcatFilename(const QString& aValue) override {
        Calls << QStringLiteral("Concat(%1)").arg(aValue);
    }
    void ExecuteJobs() override { Calls << QStringLiteral("ExecuteJobs"); }

    QStringList Calls;
    std::vector<std::pair<int32_t, int32_t>> Cuts;

private:
    // unique_ptr keeps each camera's address fixed while the vector grows, as the pointers handed
    // out by AddCamera require.
    std::vector<std::unique_ptr<TqelCameraVaruza>> cameras;
};

// Stands in for the compilation's owner: it supplies the time the recording started and collects
// every log line the compilation writes.
class LiveCompilationOwner : public IqelLiveVideoCompilationCallback {
public:
    TDateTime GetRecordingStartedAt() override { return StartedAt; }
    void LogMessage(const QString& aText) override { Logs << aText; }

    // In subdirectory mode the export folder takes its hour and minute from this time. That is why
    // the expected paths read 1159 while the clock reads 12:00:05.
    TDateTime StartedAt = EncodeDateTime(2026, 3, 10, 11, 59, 30, 0);
    QStringList Logs;
};

// A list as one line per entry, so that a failure prints it readably.
std::string LiveCompilationLines(const QStringList& aLines) {
    return aLines.join(u'\n').toStdString();
}

// One section to build: its ID, its description, its lead-in in milliseconds and its camera
// indexes in follow order.
struct LiveCompilationSectionRow {
    int32_t Id;
    const char* Description;
    int32_t LeadIn;
    std::vector<int32_t> Cameras;
};

// Prepared sections as an activation hands them over, the cameras in follow order.
TqelPrepareSections::TVaruzaList LiveCompilationSections(
    std::initializer_list<LiveCompilationSectionRow> aRows) {
    TqelPrepareSections::TVaruzaList sections;
    for (const auto& row : aRows) {
        // Built with a null argument and filled from the row alone.
        auto section = std::make_unique<TqelPrepareSection>(nullptr);
        section->setPrsID(row.Id);
        section->setDescription(QString::fromUtf8(row.Description));
        section->setTimeToAddMS(row.LeadIn);
        for (size_t j = 0; j < row.Cameras.size(); ++j) {
            TqelPrepareCamera camera(nullptr);
            camera.setPrsID(row.Id);
            camera.setCamIndex(row.Cameras[j]);
            // Follow order is the position plus one, so {0, 1} gives camera 0 order 1 and camera 1
            // order 2, with no gap in the numbering.
            camera.setFollowOrder(static_cast<int32_t>(j) + 1);
            section->AddCamera(camera);
        }
        sections.push_back(std::move(section));
    }
    return sections;
}

// Three configured cameras, camera 0 with a 2 s buffer and the others with none; the compilation
// enabled, wired to a recorder of its orders, with Anna (antenna 7, a name with a "/") and Ben
// (antenna 8) in a real antenna list.
class LiveCompilationTest : public ::testing::Test {
protected:
    LiveCompilationTest() {
        // The ini file is not created here, so the three cameras load from a file that does not
        // exist before their buffers are set.
        qel::IniFile none(folder.file(QStringLiteral("none.ini")));
        config.LoadCameras(3, &none);
        config.GetCamera(0)->setVideoBufferInCam(2000);
        config.GetCamera(1)->setVideoBufferInCam(0);
        config.GetCamera(2)->setVideoBufferInCam(0);
        // The recording directory heads the file names of restarted streams, and the export
        // directory heads every concat target expected below.
        config.setRecordingServerRecordingDir(QStringLiteral("D:\\Rec\\"));
        config.setRecordingServerExportDir(QStringLiteral("E:\\Export\\"));
        config.setRecordingServerCreateSubDirs(true);
        compilation.setCallback(&owner);
        // Hands the recorder over as the server; the end-to-end test calls Initialize again with a
        // real client to replace it.
        compilation.Initialize(&server);
        // Must come before SetSections: with compilation off, SetSections leaves no sections, as
        // DisabledCompilationHasNoSections shows.
        compilation.setDoLiveCompilation(true);
        // Antenna numbers 7 and 8 are what the logs and the AntennaID lines print for anna and
        // ben.
        anna = antennas.AddAntenna(nullptr, 7, 1, 1);
        anna->setAthleteName(QStringLiteral("Anna/Lena"));
        ben = antennas.AddAntenna(nullptr, 8, 1, 2);
        ben->setAthleteName(QStringLiteral("Ben"));
    }

    void SetSections(std::initializer_list<LiveCompilationSectionRow> aRows) {
        compilation.SetSections(LiveCompilationSections(aRows));
    }

    // A camera's stream requested at aRequestedMS, its start reply and its status.
    void StartStream(int32_t aCamera, int32_t aRequestedMS, const QString& aFile,
                     int32_t aRecorderID, int32_t aStartDelay = 0) {
        // The three events in the order a stream delivers them. First comes the request with its
        // time of day in milliseconds, then the reply naming the file and the recorder, then the
        // status whose start delay is added to the recording start.
        compilation.CameraStartRecording(aCamera, aRequestedMS);
        compilation.CameraStartedRecording(aCamera, aFile, aRecorderID);
        compilation.CameraRecordingStatus(aCamera, aStartDelay);
    }

    // Times are milliseconds of the day. Stopping to follow is the event that makes the
    // compilation stop and restart the camera's stream.
    void Follow(int32_t aCamera, TqelAntennaData* anAthlete, int32_t aStartMS, int32_t aStopMS) {
        compilation.CameraStartedFollowing(aCamera, anAthlete, aStartMS);
        compilation.CameraStoppedFollowing(aCamera, anAthlete, aStopMS);
    }

    // at() throws for an index past the sections, so a missing section fails the test instead of
    // reading past the end.
    const TqelLiveSection& Section(size_t anIndex) const {
        return *compilation.LiveSections().at(anIndex);
    }

    // Members are built in this order: the folder before the constructor's ini path, the fake
    // clock before the compilation, and the compilation last because it takes config by address.
    // Destruction runs in reverse, compilation first.
    qel::test::TempFolder folder;
    // 12:00:05 is 12 × 3,600,000 + 5,000 = 43,205,000 ms into the day, the start expected for any
    // stream restarted after a hand-over.
    qel::FakeClock clock{EncodeDateTime(2026, 3, 10, 12, 0, 5, 0)};
    qel::ScopedClock scopedClock{clock};
    TqelServerConfig config;
    LiveCompilationServerCalls server;
    LiveCompilationOwner owner;
    TqelAntennaList antennas{nullptr};
    TqelAntennaData* anna = nullptr;
    TqelAntennaData* ben = nullptr;
    TqelLiveVideoCompilation compilation{&config};
};

// Each row sets one section and feeds its recordings in order; stopping the last camera compiles
// them. A cut runs from a hand-over point to the next, minus the stream's recording start
// (requested time + start delay - camera buffer). A hand-over point is the midpoint between one
// camera's follow stop and the next camera's follow start. Only the first cut subtracts the
// lead-in and is clamped to 0; times before the recording start wrap by one day (86,400,000 ms).
TEST_F(LiveCompilationTest, CutTable) {
    struct Recording {
        int32_t Camera;
        int32_t RequestedMS;
        int32_t StartDelay;
        int32_t FollowStart;
        int32_t FollowStop;
    };
    // Overlap: the stop at 20,000 and the next start at 18,000 give a midpoint of 19,000. Gap:
    // 20,000 and 21,000 give 20,500. Three cameras: camera 1 starts at 1,500 + 500 = 2,000, so its
    // cut runs from 19,500 - 2,000 = 17,500 to 30,500 - 2,000 = 28,500.
    const struct {
        const char* Name;
        int32_t LeadIn;
        std::vector<Recording> Recordings;
        std::vector<std::pair<int32_t, int32_t>> Cuts;
    } cases[] = {
        // Rec = 4,000 + 3,000 - camera 0's buffer of 2,000.
        {"one recording", 2000, {{0, 4000, 3000, 10000, 20000}}, {{3000, 15000}}},
        {"overlap",
         0,
         {{1, 0, 0, 10000, 20000}, {2, 0, 0, 18000, 30000}},
         {{10000, 19000}, {19000, 30000}}},
        {"gap",
         0,
         {{1, 0, 0, 10000, 20000}, {2, 0, 0, 21000, 30000}},
         {{10000, 20500}, {20500, 30000}}},
        // Only the first cut is clamped; the second starts before its recording.
        {"lead-in past the start",
         5000,
         {{1, 0, 0, 3000, 9000}, {2, 20000, 0, 10000, 25000}},
         {{0, 9500}, {-10500, 5000}}},
        {"three cameras",
         1000,
         {{0, 0, 2000, 10000, 20000}, {1, 1500, 500, 19000, 30000}, {2, 0, 0, 31000, 40000}},
         {{9000, 19500}, {17500, 28500}, {30500, 40000}}},
        // 23:59:40 .. 23:59:50 .. 00:00:10.
        {"across midnight", 0, {{1, 86380000, 0, 86390000, 10000}}, {{10000, 30000}}},
        // A hand-over gap from 23:59:59.500 to 00:00:00.500.
        {"hand-over at midnight",
         0,
         {{1, 86380000, 0, 86390000, 86399500}, {2, 86395000, 0, 500, 10000}},
         {{10000, 20000}, {5000, 15000}}},
        // The buffer takes the recording's start back before midnight.
        {"start before midnight", 0, {{0, 1000, 0, 5000, 8000}}, {{6000, 9000}}},
    };
    // Hand-over at midnight: the midpoint of 86,399,500 and 500 is midnight, so the first cut ends
    // at 86,400,000 - 86,380,000 = 20,000 and the second starts at 86,400,000 - 86,395,000 =
    // 5,000. Start before midnight: 1,000 - 2,000 = -1,000 wraps to 86,399,000, and 5,000 lies
    // 6,000 after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<int32_t> cameras;
        for (const Recording& r : c.Recordings) {
            cameras.push_back(r.Camera);
        }
        // Sections are set anew for each row, so a row's passages start from a fresh section.
        SetSections({{1, "Track", c.LeadIn, cameras}});
        // Only Cuts is cleared, because only the times are compared here; Calls keeps growing
        // across rows.
        server.Cuts.clear();
        for (const Recording& r : c.Recordings) {
            // Every recording gets the same file and recorder 1, since the row checks times only.
            StartStream(r.Camera, r.RequestedMS, QStringLiteral("cam.mp4"), 1, r.StartDelay);
            Follow(r.Camera, anna, r.FollowStart, r.FollowStop);
        }
        // Only the section's last camera compiles. Stopping an earlier one logs "No one finished"
        // instead, as the hand-over test shows.
        compilation.CameraStoppedRecording(cameras.back());
        EXPECT_EQ(server.Cuts, c.Cuts);
    }
}

TEST_F(LiveCompilationTest, HandOverAlongTheSectionInBothNamingModes) {
    const struct {
        bool SubDirs;
        const char* Target;
    } modes[] = {
        {true, "E:\\Export\\20260310 1159\\AnnaLena\\Run1_Track.mp4"},
        // Flat: today's date and the first camera's follow start (12:00:10).
        {false, "E:\\Export\\AnnaLena_Run2_Track_20260310 1200.mp4"},
    };
    // One section, ID 4, with camera 0 then camera 1 and no lead-in. Both modes reuse it, so the
    // second pass is anna's second run and its expected flat name reads Run2.
    SetSections({{4, "Track", 0, {0, 1}}});
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.Target);
        // The expected cut and start lines are the same in both modes; only the concat target
        // differs.
        config.setRecordingServerCreateSubDirs(mode.SubDirs);
        server.Calls.clear();
        owner.Logs.clear();
        // Both streams are requested at 12:00:00 (43,200,000 ms) with recorders 21 and 22. After
        // its 2,000 ms buffer, camera 0's recording starts at 43,198,000.
        StartStream(0, 43200000, QStringLiteral("D:\\Rec\\a1001.mp4"), 21);
        StartStream(1, 43200000, QStringLiteral("D:\\Rec\\a1002.mp4"), 22);

        // Camera 0's stream is stopped through recorder 21 under ID 1000 and restarted alone on
        // stream index 1, with a file named from the recording directory and the clock. The
        // passage is not finished yet, because camera 1 has not followed.
        Follow(0, anna, 43210000, 43220000);
        EXPECT_EQ(LiveCompilationLines(server.Calls),
                  LiveCompilationLines(QStringList(
                      {"ClearStop", "AddStop(1000,21)", "Stop", "ClearCameras", "AddCamera(0)",
                       "Start(1000|1|D:\\Rec\\20260310 120005_dome1001)"})));
        ASSERT_EQ(Section(0).TPSections().size(), 1u);
        EXPECT_FALSE(Section(0).TPSections()[0]->Finished());
        ASSERT_NE(Section(0).LiveRecording(0), nullptr);
        // A restarted stream starts at the clock's 43,205,000, not at a requested time.
        EXPECT_EQ(Section(0).LiveRecording(0)->FRecordingStartedInMS, 43205000) << "the clock's";
        // Camera 0 is not the last: nothing to compile yet.
        compilation.CameraStoppedRecording(0);
        // This log line is how the test sees that no cut was ordered.
        EXPECT_TRUE(owner.Logs.contains("LiveSection.CreateCompilation - No one finished"));

        server.Calls.clear();
        // Camera 1 starts following at 43,219,000, before camera 0 stopped at 43,220,000; the
        // overlap puts the hand-over at 43,219,500.
        Follow(1, anna, 43219000, 43230000);
        EXPECT_EQ(LiveCompilationLines(server.Calls),
                  LiveCompilationLines(QStringList(
                      {"ClearStop", "AddStop(1001,22)", "Stop", "ClearCameras", "AddCamera(1)",
                       "Start(1001|1|D:\\Rec\\20260310 120005_dome1002)"})));
        // Following by the section's last camera marks the passage finished, ready to compile when
        // that camera's stream stops.
        EXPECT_TRUE(Section(0).TPSections()[0]->Finished());
        EXPECT_TRUE(owner.Logs.contains(
            "TqelLiveSection - Antenna: 7 CamIndex= 1 Filename: D:\\Rec\\a1002.mp4"));

        server.Calls.clear();
        // Camera 0 runs from 43,210,000 - 43,198,000 = 12,000 to 43,219,500 - 43,198,000 = 21,500.
        // Camera 1 runs from 19,500 to 30,000 after 43,200,000. The cuts name the files from the
        // first start replies, not the restarted streams.
        compilation.CameraStoppedRecording(1);
        // Camera 0's 2 s buffer puts its recording's start at 11:59:58.
        EXPECT_EQ(
            LiveCompilationLines(server.Calls),
            LiveCompilationLines(QStringList(
                {"Cut(D:\\Rec\\a1001.mp4,12000,21500)", "Cut(D:\\Rec\\a1002.mp4,19500,30000)",
                 QStringLiteral("Concat(%1)").arg(QLatin1String(mode.Target)), "ExecuteJobs"})));
        // Compiling removes the finished passage, so the next mode's pass starts with none.
        EXPECT_TRUE(Section(0).TPSections().empty());
        // The athlete name loses its "/" in this log line as in the path.
        EXPECT_TRUE(owner.Logs.last().startsWith("CreateCompilation - AntennaID: 7AnnaLena"));
    }
}

TEST_F(LiveCompilationTest, PassagesKeepTheLaterRecordingAndCompileLastToFirst) {
    // The description is empty, so the concat names below end in _4, the section's ID.
    SetSections({{4, "", 0, {0, 1}}});
    StartStream(0, 43200000, QStringLiteral("first.mp4"), 21);
    StartStream(1, 43200000, QStringLiteral("anna1.mp4"), 22);
    // Camera 0 follows Anna twice; its streams after a hand-over start at 12:00:05 by the clock.
    Follow(0, anna, 43210000, 43212000);
    // A new start reply for camera 0 comes between two passages of the same athlete. The later
    // passage, on again.mp4, is the one that gets compiled.
    compilation.CameraStartedRecording(0, QStringLiteral("again.mp4"), 23);
    Follow(0, anna, 43213000, 43220000);
    Follow(1, anna, 43220000, 43230000);
    compilation.CameraStartedRecording(0, QStringLiteral("ben0.mp4"), 24);
    compilation.CameraStartedRecording(1, QStringLiteral("ben1.mp4"), 25);
    Follow(0, ben, 43221000, 43225000);
    Follow(1, ben, 43226000, 43236000);
    // One passage per athlete. anna's holds two recordings, one per camera, so her second pass on
    // camera 0 did not add a third.
    ASSERT_EQ(Section(0).TPSections().size(), 2u);
    EXPECT_EQ(Section(0).TPSections()[0]->Recordings().size(), 2u);

    // A new activation frees the transponders before the Stop reply arrives.
    antennas.Clear();
    server.Calls.clear();
    owner.Logs.clear();
    // ben's passage, the later one, is compiled first and gets its own ExecuteJobs. again.mp4
    // starts at 43,205,000 - 2,000 = 43,203,000, giving 10,000 to 17,000. ben's hand-over is
    // (43,225,000 + 43,226,000) / 2 = 43,225,500, which lies 22,500 into ben0.mp4 and 20,500 into
    // ben1.mp4.
    compilation.CameraStoppedRecording(1);
    EXPECT_EQ(LiveCompilationLines(server.Calls),
              LiveCompilationLines(QStringList(
                  {"Cut(ben0.mp4,18000,22500)", "Cut(ben1.mp4,20500,31000)",
                   "Concat(E:\\Export\\20260310 1159\\Ben\\Run1_4.mp4)", "ExecuteJobs",
                   "Cut(again.mp4,10000,17000)", "Cut(anna1.mp4,20000,30000)",
                   "Concat(E:\\Export\\20260310 1159\\AnnaLena\\Run1_4.mp4)", "ExecuteJobs"})));
    // The export names still carry both athletes' names, although the antenna list was cleared
    // before the stop.
    EXPECT_EQ(LiveCompilationLines(owner.Logs),
              LiveCompilationLines(
                  QStringList({"LiveSection.StopppedRecording camera index 1",
                               "LiveSection.CreateCompilation - Number running compilations: 2",
                               "LiveSection.CreateCompilation - lTPSection: 8",
                               "CreateCompilation - AntennaID: 8Ben\\Run1_4.mp4",
                               "LiveSection.CreateCompilation - lTPSection: 7",
                               "CreateCompilation - AntennaID: 7AnnaLena\\Run1_4.mp4"})));
    EXPECT_TRUE(Section(0).TPSections().empty());
}

TEST_F(LiveCompilationTest, EventsOutsideTheSectionsChangeNothing) {
    SetSections({{4, "Track", 0, {0, 1}}});
    // Camera 2 is configured but in no section, 3 is not configured, and -1 and 1000 are out of
    // range. No event about them may give an order, a log line or a passage.
    for (const int32_t camera : {2, 3, -1, 1000}) {
        SCOPED_TRACE(camera);
        EXPECT_FALSE(compilation.CameraInUse(camera));
        StartStream(camera, 0, QStringLiteral("x.mp4"), 1);
        Follow(camera, anna, 1000, 2000);
        compilation.CameraStoppedRecording(camera);
    }
    EXPECT_TRUE(server.Calls.isEmpty());
    EXPECT_TRUE(owner.Logs.isEmpty());
    EXPECT_TRUE(Section(0).TPSections().empty());

    // A section camera without a stream.
    Follow(0, anna, 1000, 2000);
    // Camera 0 shows as Cam: 1 here. Following without a started stream only logs; no order goes
    // out.
    EXPECT_EQ(LiveCompilationLines(owner.Logs),
              LiveCompilationLines(
                  QStringList({"TqelLiveSection - Cam: 1 Antenna: 7 Stopped following",
                               "TqelLiveSection - Cam: 1 Antenna: 7 No LiveRec Found"})));
    EXPECT_TRUE(server.Calls.isEmpty());
}

TEST_F(LiveCompilationTest, ASecondRecordingReplacesTheCamerasStream) {
    SetSections({{4, "Track", 0, {1}}});
    // The first recording uses recorder 31 and start delay 100. The second replaces it, so only
    // recorder 41 and second.mp4 appear below.
    StartStream(1, 36000000, QStringLiteral("first.mp4"), 31, 100);
    // The second recording of the activation: its reply and status reach the new stream.
    StartStream(1, 43000000, QStringLiteral("second.mp4"), 41, 200);
    // second.mp4 starts at 43,000,000 + 200 = 43,000,200, so these follow times give a cut from
    // 10,000 to 20,000.
    Follow(1, anna, 43010200, 43020200);
    compilation.CameraStoppedRecording(1);
    // The hand-over's stop goes to recorder 41 under ID 1001, not to the replaced recorder 31.
    EXPECT_EQ(LiveCompilationLines(server.Calls.mid(0, 2)),
              LiveCompilationLines(QStringList({"ClearStop", "AddStop(1001,41)"})));
    EXPECT_TRUE(server.Calls.contains("Cut(second.mp4,10000,20000)"))
        << server.Calls.join(u'\n').toStdString();
}

TEST_F(LiveCompilationTest, DisabledCompilationHasNoSections) {
    SetSections({{4, "Track", 0, {0, 1}}});
    // Sections already exist when compilation is switched off. The SetSections that follows leaves
    // the list empty, so the earlier sections do not survive.
    compilation.setDoLiveCompilation(false);
    SetSections({{4, "Track", 0, {0, 1}}});
    EXPECT_TRUE(compilation.LiveSections().empty());
    // No section holds camera 0, so it is not reported in use.
    EXPECT_FALSE(compilation.CameraInUse(0));
}

// ---- Sections from a preparation in the database ---------------------------------------------

TEST(LiveCompilationDatabaseTest, SetSectionsFromAStoredPreparation) {
    qel::test::TempFolder folder;
    auto database = std::make_unique<TqelDatabase>();
    // A SQLite database in the temporary folder, initialized before the rows go in.
    ASSERT_TRUE(database->Initialize(qel::test::ConnectionStringFor(
        qel::test::DatabaseRoad::SQLite, folder.file(QStringLiteral("qel.db")))));
    // Runs one statement on the database's connection without checking the result, so a failed
    // insert shows only in the expectations below.
    const auto Exec = [&](const QString& aSql) {
        TqelQuery query(database->Connection());
        query.setText(aSql);
        query.ExecSQL();
    };
    // Section 1: camera 0 then camera 1 stored with order 3. Section 2 (no description): camera
    // 1 again and camera 5, past the three configured cameras.
    Exec(QStringLiteral(
        "insert into PREPARE_SECTION values (9, 1, 'Straight', 400), (9, 2, '', 0)"));
    // Each camera row begins with preparation 9, camera index, follow order and section ID.
    // Section 1 stores orders 1 and 3, skipping 2, which gives the log line checked below.
    Exec(
        QStringLiteral("insert into PREPARE_CAMERA values (9, 0, 1, 1, 'L1', 0, 'L2', 0), "
                       "(9, 1, 3, 1, 'L2', 0, 'L3', 0), (9, 1, 1, 2, 'L4', 0, 'L5', 0), "
                       "(9, 5, 2, 2, 'L5', 0, 'L6', 0)"));
    TqelServerConfig config;
    qel::IniFile none(folder.file(QStringLiteral("none.ini")));
    config.LoadCameras(3, &none);
    LiveCompilationOwner owner;
    TqelLiveVideoCompilation compilation(&config);
    compilation.setCallback(&owner);
    compilation.setDoLiveCompilation(true);
    {
        // GetCameraSetup fills preparation 9 from the database. The block ends so that the reader
        // and the preparation are destroyed before the checks.
        TqeldbPrepareRecordings preparations(database.get());
        auto preparation = std::make_unique<TqelPrepareRecording>(database.get());
        preparation->setPrcID(9);
        preparations.GetCameraSetup(preparation.get());
        compilation.SetSections(preparation->Sections());
    }
    // The preparation is gone: the sections hold their own values.
    ASSERT_EQ(compilation.LiveSections().size(), 2u);
    const TqelLiveSection& straight = *compilation.LiveSections()[0];
    const TqelLiveSection& second = *compilation.LiveSections()[1];
    EXPECT_EQ(straight.SectionID(), 1);
    EXPECT_EQ(straight.Description(), QStringLiteral("Straight"));
    EXPECT_EQ(straight.TimeBeforeStartFollowingInMS(), 400);
    EXPECT_EQ(straight.Cameras(), (std::vector<int32_t>{0, 1}));
    // An empty description is replaced by the section ID as text.
    EXPECT_EQ(second.Description(), QStringLiteral("2"));
    // Camera 5 stays in the section's list, although only three cameras are configured.
    EXPECT_EQ(second.Cameras(), (std::vector<int32_t>{1, 5}));
    EXPECT_EQ(LiveCompilationLines(owner.Logs),
              LiveCompilationLines(
                  QStringList{"SetSection - Straight - Camera order not stored correct"}));

    EXPECT_EQ(compilation.SectionOfCamera(0), &straight);
    // Camera 1 is in both sections; the lookup returns section 2.
    EXPECT_EQ(compilation.SectionOfCamera(1), &second) << "the later section wins";
    EXPECT_EQ(compilation.SectionOfCamera(2), nullptr);
    // Camera 5 is listed in section 2 but is not among the three configured cameras, so the lookup
    // returns null.
    EXPECT_EQ(compilation.SectionOfCamera(5), nullptr);
}

// ---- End to end with the recording-server client ------------------------------------------------

class LiveCompilationClientCallback : public IqelRecordingServerCallback {
public:
    void Connected(TqelRecordingServerVaruza*) override {}
    void Disconnected(TqelRecordingServerVaruza*) override {}
    void ConnectError(TqelRecordingServerVaruza*, const QString&) override {}
    void StateChanged(TSocketState) override {}
    void StartRecordingReply(TqelRecordingServerVaruza*, bool,
                             const TqelRecorderEntries&) override {}
    void StopRecordingReply(TqelRecordingServerVaruza*, bool, const TqelRecorderEntries&) override {
    }
    void LogReceived(TqelRecordingServerVaruza*, bool, const QStringList&) override {}
    // The version reply is the only event kept; the test waits for it before relying on the
    // connection.
    void VersionReceived(TqelRecordingServerVaruza*, bool, const QString&) override {
        VersionSeen = true;
    }
    void RecorderCountReceived(TqelRecordingServerVaruza*, bool, int32_t) override {}
    void RecordingStatusReceived(TqelRecordingServerVaruza*, bool,
                                 const TqelRecorderEntries&) override {}

    bool VersionSeen = false;
};

TEST_F(LiveCompilationTest, VideoEditsOfTwoAthletesReachTheRecordingServerApart) {
    // Points QSettings's native user scope at the test folder, the store the client's sender GUID
    // is kept in.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    qel::test::FakeRecordingServer fake;
    LiveCompilationClientCallback callback;
    // The client's log lines are dropped.
    TqelRecordingServerVaruza client([](const QString&) {});
    client.setCallback(&callback);
    client.setIP(QStringLiteral("127.0.0.1"));
    client.setPort(fake.port());
    // Replaces the fixture's recorder, so orders travel over the socket to the fake.
    compilation.Initialize(&client);
    SetSections({{4, "Track", 0, {0, 1}}});

    // Anna passes while the recording server is away: her jobs wait as one batch.
    StartStream(0, 43200000, QStringLiteral("anna0.mp4"), 21);
    StartStream(1, 43200000, QStringLiteral("anna1.mp4"), 22);
    Follow(0, anna, 43210000, 43220000);
    Follow(1, anna, 43219000, 43230000);
    compilation.CameraStoppedRecording(1);
    // The count of ExecuteJobs calls held back while the client is not connected.
    EXPECT_EQ(client.WaitingJobBatches(), 1);

    // Connecting lets the held batch go out; the version reply shows that the connection is up.
    client.Connect();
    ASSERT_TRUE(fake.waitForConnection());
    ASSERT_TRUE(
        qel::ProcessMessagesFor(qel::test::kPatienceMs, [&] { return callback.VersionSeen; }));
    // ben's streams begin with a reply alone, without a request or status, so they start at the
    // clock.
    compilation.CameraStartedRecording(0, QStringLiteral("ben0.mp4"), 31);
    compilation.CameraStartedRecording(1, QStringLiteral("ben1.mp4"), 32);
    Follow(0, ben, 43240000, 43250000);
    Follow(1, ben, 43249000, 43260000);
    compilation.CameraStoppedRecording(1);
    // anna's held batch and ben's batch must reach the fake as two separate VideoEdit commands.
    ASSERT_TRUE(qel::ProcessMessagesFor(qel::test::kPatienceMs, [&] {
        return fake.commandsOfType(QStringLiteral("VideoEdit")).size() == 2;
    }));

    const auto edits = fake.commandsOfType(QStringLiteral("VideoEdit"));
    const struct {
        const char* Own;
        const char* Other;
        const char* Concat;
    } expected[] = {
        {"anna", "ben", "E:\\Export\\20260310 1159\\AnnaLena\\Run1_Track.mp4"},
        {"ben", "anna", "E:\\Export\\20260310 1159\\Ben\\Run1_Track.mp4"},
    };
    // Each edit cuts only its own athlete's two files and concatenates into its own folder, so the
    // two batches share no jobs.
    for (size_t i = 0; i < 2; ++i) {
        const QString xml = QString::fromUtf8(edits[i].Xml);
        SCOPED_TRACE(xml.toStdString());
        for (const char* camera : {"0", "1"}) {
            EXPECT_TRUE(
                xml.contains(QStringLiteral("Type=\"Cut\" SourceFile=\"%1%2.mp4\"")
                                 .arg(QLatin1String(expected[i].Own), QLatin1String(camera))));
        }
        EXPECT_FALSE(xml.contains(QLatin1String(expected[i].Other)));
        EXPECT_TRUE(xml.contains(QStringLiteral("Type=\"Concat\" DestinationFile=\"%1\"")
                                     .arg(QLatin1String(expected[i].Concat))));
    }
    // Ben's streams were stopped and restarted as compilation streams of their cameras.
    const auto starts = fake.commandsOfType(QStringLiteral("Start"));
    // anna's restarts happened while disconnected and are not among these two. The first Start
    // sent is camera 0's, as ID 1000 on stream 1.
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_TRUE(starts[0].Xml.contains("<ID>1000</ID>"));
    EXPECT_TRUE(starts[0].Xml.contains("<StreamIndex>1</StreamIndex>"));
}

}  // namespace
