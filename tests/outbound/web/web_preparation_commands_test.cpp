/*
 * Drives the web interface server over real HTTP and checks its JSON answers for preparations,
 * players, vest changes, exercise names, prepared exercises, exercise info and player pictures.
 * PreparationCallback extends FakeWebCallback with preparations it owns plus switches and request
 * lists, so a test can choose the owner's answers and see what the server asked of it.
 * WebPreparationCommandsTest starts the server on port 0 with the second Start argument true,
 * reads back the real port, and seeds preparation 5 with two transponders and preparation 6 with
 * none. WebPlayerPictureTest instead points the global DatabaseManager at a manager over the
 * SQLite file fixture and clears it again in TearDown, because the picture command reads from the
 * database.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "database/athletes.h"
#include "database/database_manager.h"
#include "database/prepare_recording.h"
#include "database/sqlite_file_fixture.h"
#include "foundation/translation.h"
#include "outbound/web/web_interface_server.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "web_server_fakes.h"

namespace {

using qel::test::AskOverHttp;
using qel::test::FakeWebCallback;

// The owner's preparations and exercises on top of the fake.
class PreparationCallback : public FakeWebCallback {
public:
    // Linear search by PrcID over the owned preparations; an unknown ID gives nullptr, which the
    // server reports as not found (77 in the tests). Every owner method bumps Calls, so a test can
    // show that a refused request never reached the owner.
    TqelPrepareRecording* GetPrepareRecording(int32_t aPrsID) override {
        ++Calls;
        for (const auto& preparation : Preparations) {
            if (preparation->PrcID() == aPrsID) {
                return preparation.get();
            }
        }
        return nullptr;
    }
    // Counts every save. When SaveFails is set it throws, and the server turns the exception text
    // into the Failed reason and a log line, as the "disk full" case checks.
    void SaveTransponders(TqelPrepareRecording*) override {
        ++Calls;
        ++Saves;
        if (SaveFails) {
            throw Exception(QStringLiteral("disk full"));
        }
    }
    // Records each request as "prs old new" in arrival order and returns VestCode, which the
    // server maps to a fixed reason. VestFails makes it throw instead.
    int32_t ChangeAthletesVest(int32_t aPrsID, const QString& anOld, const QString& aNew) override {
        ++Calls;
        VestRequests << QStringLiteral("%1 %2 %3").arg(aPrsID).arg(anOld, aNew);
        if (VestFails) {
            throw Exception(QStringLiteral("locked"));
        }
        return VestCode;
    }
    // Hands back ExerciseNames as set, in the "name=id" form the server splits.
    void GetExerciseNames(QStringList& aNames) override {
        ++Calls;
        aNames = ExerciseNames;
    }
    // Logs each call as "prs exn name parts", so the defaults the server fills in for absent
    // fields show up in Added.
    void AddExercise(int32_t aPrsID, int32_t anExnID, const QString& aName,
                     int32_t aParts) override {
        ++Calls;
        Added << QStringLiteral("%1 %2 %3 %4").arg(aPrsID).arg(anExnID).arg(aName).arg(aParts);
    }
    // Leaves the info untouched, so the server answers from its own DataSetInfo. Only the
    // player-data flag is kept, for the check with and without "Info Only".
    void GetExerciseInfo(TqelDataSetInfo&, bool aPlayerData) override {
        ++Calls;
        AskedPlayerData = aPlayerData;
    }

    // The field ID is ten times the ID and the field name is "Pitch <id>", so ID 5 gives PitchID
    // 50 and "Pitch 5". The vector owns the preparation, and the returned reference lets SetUp add
    // transponders.
    TqelPrepareRecording& AddPreparation(int32_t anID, const QString& aDescription) {
        auto preparation = std::make_unique<TqelPrepareRecording>(nullptr);
        preparation->setPrcID(anID);
        preparation->setDescription(aDescription);
        preparation->setFieldID(anID * 10);
        preparation->setFieldName(QStringLiteral("Pitch %1").arg(anID));
        Preparations.push_back(std::move(preparation));
        return *Preparations.back();
    }

    // Switches and records the tests set or read: the Fails flags and VestCode choose the owner's
    // answer, and the lists capture requests in arrival order.
    int Saves = 0;
    bool SaveFails = false;
    int32_t VestCode = 0;
    bool VestFails = false;
    QStringList VestRequests;
    QStringList ExerciseNames;
    QStringList Added;
    bool AskedPlayerData = false;
};

class WebPreparationCommandsTest : public ::testing::Test {
protected:
    // Transponders are added with -1 and their TPid is read back afterwards, giving antenna IDs of
    // 1200 plus that TPid. Only the first transponder gets athlete Ann, player 44 and enabled, so
    // the two rows differ in every checked field.
    void SetUp() override {
        server.Start(0, true);
        port = server.ListeningPort();
        TqelPrepareRecording& morning = callback.AddPreparation(5, QStringLiteral("Morning"));
        for (const char* vest : {"V11", "V12"}) {
            TqelPrepareTransponder* transponder = morning.AddTranponder(-1);
            transponder->setVestID(QString::fromLatin1(vest));
            transponder->setAntennaID(1200 + transponder->TPid());
        }
        morning.GetTransponder(0)->setAthleteName(QStringLiteral("Ann"));
        morning.GetTransponder(0)->setPlrId(44);
        morning.GetTransponder(0)->setEnabled(true);
        callback.AddPreparation(6, QStringLiteral("Evening"));
    }

    QByteArray Ask(const QByteArray& aRequest) { return AskOverHttp(port, aRequest); }

    // The transponders of preparation 5 as "vest name player enabled".
    QStringList Transponders() {
        QStringList rows;
        // Always reads the first preparation, which SetUp made preparation 5.
        for (const auto& t : callback.Preparations.front()->Transponders()) {
            rows << QStringLiteral("%1 %2 %3 %4")
                        .arg(t->VestID(), t->AthleteName())
                        .arg(t->PlrId())
                        .arg(t->Enabled());
        }
        return rows;
    }

    // Declared before the server so it exists when the server takes its address. It is destroyed
    // after the server, because members are destroyed in reverse order.
    PreparationCallback callback;
    TqelWebInterfaceServer server{&callback};
    int32_t port = 0;
};

// IDs come back as strings while AntennaID and MaxHB are numbers. The second transponder has no
// athlete, so its name falls back to "Unknown Athlete (V12)", with player "0" and Active "0".
TEST_F(WebPreparationCommandsTest, PreparationsAndPlayers) {
    EXPECT_EQ(Ask(R"({"GetPreparations":0})"),
              R"({"GetPreparations":[{"ID":"5","Description":"Morning","PitchID":"50",)"
              R"("PitchName":"Pitch 5"},{"ID":"6","Description":"Evening","PitchID":"60",)"
              R"("PitchName":"Pitch 6"}]})");
    // TPids are assigned at run time, so the expected JSON is formatted with them instead of fixed
    // numbers.
    const int32_t tp1 = callback.Preparations.front()->GetTransponder(0)->TPid();
    const int32_t tp2 = callback.Preparations.front()->GetTransponder(1)->TPid();
    EXPECT_EQ(
        Ask(R"({"GetPlayers":{"PreparationID":5}})"),
        QStringLiteral("{\"GetPlayers\":[{\"TPID\":\"%1\",\"VestID\":\"V11\",\"AntennaID\":%2,"
                       "\"PlayerID\":\"44\",\"AthleteName\":\"Ann\",\"MaxHB\":0,\"Active\":"
                       "\"1\"},{\"TPID\":\"%3\",\"VestID\":\"V12\",\"AntennaID\":%4,"
                       "\"PlayerID\":\"0\",\"AthleteName\":\"Unknown Athlete (V12)\","
                       "\"MaxHB\":0,\"Active\":\"0\"}]}")
            .arg(tp1)
            .arg(1200 + tp1)
            .arg(tp2)
            .arg(1200 + tp2)
            .toUtf8());
    // An unknown preparation gives an empty list, not a Failed answer; the only trace is the log
    // line.
    EXPECT_EQ(Ask(R"({"GetPlayers":{"PreparationID":77}})"), R"({"GetPlayers":[]})");
    EXPECT_TRUE(callback.Log.contains(
        QStringLiteral("TqelWebInterfaceServer.GetPlayers: PreparationID 77 not found")));

    // Without an owner the server still answers, with an empty list.
    TqelWebInterfaceServer withoutOwner(nullptr);
    withoutOwner.Start(0, false);
    EXPECT_EQ(AskOverHttp(withoutOwner.ListeningPort(), R"({"GetPreparations":0})"),
              R"({"GetPreparations":[]})");
}

// After every refused payload the transponders must be unchanged and no save may have run. A valid
// first player followed by a bad second one is refused at position 2 (counted from 1), and the
// first player is not applied.
TEST_F(WebPreparationCommandsTest, SetPlayersChecksTheWholeRequestFirst) {
    const QStringList before = Transponders();
    struct Refused {
        const char* Payload;
        const char* Reason;
    };
    const Refused refused[] = {
        {R"("5")", "Invalid payload"},
        {R"({"Players":[]})", "Property 'PreparationID' not found"},
        {R"({"PreparationID":77,"Players":[]})", "PreparationID 77 not found"},
        {R"({"PreparationID":5})", "Property 'Players' not found"},
        {R"({"PreparationID":5,"Players":{}})", "Unknown structure of players property"},
        {R"({"PreparationID":5,"Players":[{"VestID":"V11","AthleteName":"Bo","PlayerID":1,)"
         R"("Active":1},{"AthleteName":"x","PlayerID":1,"Active":1}]})",
         "Invalid player at position 2"},
        {R"({"PreparationID":5,"Players":[{"VestID":"V11","AthleteName":"Bo","PlayerID":1,)"
         R"("Active":1},"V12"]})",
         "Invalid player at position 2"},
    };
    for (const Refused& r : refused) {
        EXPECT_EQ(
            Ask(QByteArray("{\"SetPlayers\":") + r.Payload + "}"),
            QByteArray("{\"SetPlayers\":{\"State\":\"Failed\",\"Reason\":\"") + r.Reason + "\"}}")
            << r.Payload;
    }
    EXPECT_EQ(Transponders(), before);
    EXPECT_EQ(callback.Saves, 0);

    struct Applied {
        const char* Active;
        const char* PlayerID;
        const char* Row;
    };
    // Active counts as set only for 1 or "1"; true, "true" and 2 all give 0. A non-numeric
    // PlayerID such as "x9" becomes 0, while quoted and bare numbers are read alike.
    const Applied applied[] = {{"1", "7", "V12 Bo 7 1"},       {R"("1")", R"("8")", "V12 Bo 8 1"},
                               {"true", "9", "V12 Bo 9 0"},    {R"("true")", "9", "V12 Bo 9 0"},
                               {"1", R"("x9")", "V12 Bo 0 1"}, {"2", "3", "V12 Bo 3 0"}};
    for (const Applied& a : applied) {
        // Vest V99 matches no transponder and is skipped without failing the request.
        // PreparationID is sent as a string here.
        const QByteArray request =
            QByteArray(R"({"SetPlayers":{"PreparationID":"5","Players":[)") +
            R"({"VestID":"V99","AthleteName":"Nobody","PlayerID":1,"Active":1},)" +
            R"({"VestID":"V12","AthleteName":"Bo","PlayerID":)" + a.PlayerID +
            ",\"Active\":" + a.Active + "}]}}";
        EXPECT_EQ(Ask(request), R"({"SetPlayers":{"State":"Finished"}})") << a.Active;
        EXPECT_EQ(Transponders().at(1), QString::fromLatin1(a.Row)) << a.Active << a.PlayerID;
    }
    // One save per applied request, six in all.
    EXPECT_EQ(callback.Saves, 6);
    // V11 is never named, so Ann's row stays as SetUp left it.
    EXPECT_EQ(Transponders().at(0), before.at(0));
    EXPECT_TRUE(
        callback.Log.contains(QStringLiteral("TqelWebInterfaceServer.SetPlayers: Preparation 5")));

    // An empty player list still reaches the save, so the thrown text becomes the reason and
    // appears in the log.
    callback.SaveFails = true;
    EXPECT_EQ(Ask(R"({"SetPlayers":{"PreparationID":5,"Players":[]}})"),
              R"({"SetPlayers":{"State":"Failed","Reason":"disk full"}})");
    EXPECT_TRUE(
        callback.Log.contains(QStringLiteral("TqelWebInterfaceServer.SetPlayers: disk full")));
}

// Codes 0 to 3 map to fixed answers and any other code to "Unknown". The answer key is
// SetAthleteVest even though the request key is SetAthletesVest.
TEST_F(WebPreparationCommandsTest, SetAthletesVestCodes) {
    struct Case {
        int32_t Code;
        const char* Answer;
    };
    const Case cases[] = {
        {0, R"({"State":"OK"})"},
        {1, R"({"State":"Failed","Reason":"Save prepare transponder failed"})"},
        {2, R"({"State":"Failed","Reason":"Not old and new vests where found in database"})"},
        {3, R"({"State":"Failed","Reason":"Preparation ID not found"})"},
        {-1, R"({"State":"Failed","Reason":"Unknown"})"},
    };
    // The request carries both PreperationID 5 and PreparationID 6. The owner receives 5, which
    // shows the server reads the PreperationID key.
    const QByteArray request =
        R"({"SetAthletesVest":{"PreperationID":5,"PreparationID":6,"OldVestID":"V1","NewVestID":"V2"}})";
    for (const Case& c : cases) {
        callback.VestCode = c.Code;
        EXPECT_EQ(Ask(request), QByteArray("{\"SetAthleteVest\":") + c.Answer + "}") << c.Code;
    }
    EXPECT_EQ(callback.VestRequests.first(), QStringLiteral("5 V1 V2"));
    callback.VestFails = true;
    EXPECT_EQ(Ask(request), R"({"SetAthleteVest":{"State":"Failed","Reason":"locked"}})");
    // A non-object payload is refused before the owner is called, so Calls must not change.
    const int calls = callback.Calls;
    EXPECT_EQ(Ask(R"({"SetAthletesVest":"V1"})"),
              R"({"SetAthleteVest":{"State":"Failed","Reason":"No payload is found"}})");
    EXPECT_EQ(callback.Calls, calls);
}

TEST_F(WebPreparationCommandsTest, ExerciseNamesAndPreparedExercises) {
    // The ID is a number after the last "="; a name may hold "=" itself.
    callback.ExerciseNames = {QStringLiteral("Alpha=1"), QStringLiteral("beta=2"),
                              QStringLiteral("Gamma=3"), QStringLiteral("x=y=4")};
    // Names keep the owner's order, with the ID split off after the last "=".
    EXPECT_EQ(Ask(R"({"GetExerciseNames":0})"),
              R"({"GetExerciseNames":[{"ID":"1","Name":"Alpha"},{"ID":"2","Name":"beta"},)"
              R"({"ID":"3","Name":"Gamma"},{"ID":"4","Name":"x=y"}]})");

    TqelPrepareRecording& preparation = *callback.Preparations.front();
    preparation.AddExercise(2, QStringLiteral("BETA"), TqelExpectedParts{3}, TqelExerciseOrder{1});
    preparation.AddExercise(4, QStringLiteral("X=Y"), TqelExpectedParts{2}, TqelExerciseOrder{2});
    // GetPreparedExercises answers from what StorePreparedExercises stored, so the store must come
    // first. Prepared exercises are listed first with their order and parts. The owner's other
    // names follow with order and parts "0", and names already prepared (IDs 2 and 4) are not
    // repeated.
    server.StorePreparedExercises(&preparation);
    EXPECT_EQ(Ask(R"({"GetPreparedExercises":0})"),
              R"({"GetPreparedExercises":[{"ID":"2","Name":"BETA","Order":"1",)"
              R"("ExpectedParts":"3"},{"ID":"4","Name":"X=Y","Order":"2","ExpectedParts":"2"},)"
              R"({"ID":"1","Name":"Alpha","Order":"0","ExpectedParts":"0"},)"
              R"({"ID":"3","Name":"Gamma","Order":"0","ExpectedParts":"0"}]})");

    // Absent fields default to preparation 0, exercise 0 and one part, as the first entry of Added
    // shows.
    EXPECT_EQ(Ask(R"({"SetAddExercise":{"Name":"Delta"}})"),
              R"({"SetAddExercise":{"State":"OK"}})");
    EXPECT_EQ(
        Ask(R"({"SetAddExercise":{"Name":"Eps","Parts":4,"ExerciseID":9,"PreparationID":6}})"),
        R"({"SetAddExercise":{"State":"OK"}})");
    EXPECT_EQ(callback.Added, (QStringList{"0 0 Delta 1", "6 9 Eps 4"}));
    // A bare number is refused without reaching AddExercise, so Added keeps two entries.
    EXPECT_EQ(Ask(R"({"SetAddExercise":12})"),
              R"({"SetAddExercise":{"State":"Failed","Reason":"Invalid payload"}})");
    EXPECT_EQ(callback.Added.size(), 2);
}

TEST_F(WebPreparationCommandsTest, ExerciseInfoWithAndWithoutPlayerData) {
    // Fills the server's own DataSetInfo directly, because the fake owner's GetExerciseInfo adds
    // nothing.
    TqelDataSetInfo& info = server.DataSetInfo();
    // EndTime is the begin time plus FDuarationInMS, so 23:30:05 plus 3600000 ms wraps to
    // 00:30:05. The Date is taken from the begin time only.
    info.SetRecordingDate(EncodeDateTime(2026, 12, 10, 23, 30, 5, 0));
    info.FDuarationInMS = 3600000;
    info.FTemperature = 12;
    info.FHumidity = 80;
    info.FSurface = QStringLiteral("grass");
    // The braces around the GUID are dropped in the answer, which shows "E1".
    TqelExerciseInfo& exercise = info.ExerciseInfoAdd(QStringLiteral("{E1}"));
    exercise.SetID(3);
    exercise.FExerciseName = QStringLiteral("Match");
    exercise.SetEndTimeInMS(90000);
    for (int32_t id : {1, 2}) {
        TqelExercisePartData& part = exercise.PartAdd(id);
        part.FPartName = QStringLiteral("Half %1").arg(id);
        part.SetBeginTimeInMS((id - 1) * 45000);
        part.SetEndTimeInMS(id * 45000);
        part.SetDurationInMS(45000);
        part.FRestTimeInMS = id == 1 ? 600 : 0;
    }
    TqelExercisePartData& first = exercise.GetPart(0);
    // Integer truncation turns distances 1000.25 and 2000.0 into TPIDs 1 and 2. Values print with
    // one decimal, so 1000.25 shows as 1000.3, the average 1500.125 as 1500.1, and stamina 0.05 as
    // 0.1.
    for (double distance : {1000.25, 2000.0}) {
        TqelExercisePlayerData& player = first.PlayerDataAdd();
        player.FTpID = static_cast<int32_t>(distance / 1000);
        player.FAthletename = QStringLiteral("P%1").arg(player.FTpID);
        player.SetValue(soeDistance, distance);
        player.SetValue(soeMIPStamina, 0.05);
    }
    // Averages are computed only for the first part. The second part has no players and reports
    // 0.0 for every key.
    first.CalculateAverages();

    // The averages or values of every key, Distance and mip_stamina as given.
    const auto values = [](const char* aPrefix, const char* aDistance, const char* aStamina) {
        QByteArray text;
        // Walks every key from soeDistance to soeMIPStamina, relying on that range being
        // contiguous and indexing SummaryValueKeys.
        for (int32_t v = soeDistance; v <= soeMIPStamina; ++v) {
            const char* value = v == soeDistance     ? aDistance
                                : v == soeMIPStamina ? aStamina
                                                     : "0.0";
            text += QByteArray(",\"") + aPrefix + SummaryValueKeys[v] + "\":\"" + value + "\"";
        }
        return text;
    };
    const QByteArray head =
        R"({"GetExerciseInfo":{"DatasetInfo":{"Date":"2026-12-10","BeginTime":"23:30:05",)"
        R"("EndTime":"00:30:05","Temperature":12,"Humidity":80,"Surface":"grass",)"
        R"("Exercises":[{"GUID":"E1","ID":3,"Name":"Match","BeginTimeInMS":"0",)"
        R"("EndTimeInMS":"90000","Parts":[)";
    const QByteArray part1 = R"({"Number":"1","Name":"Half 1","BeginTimeMS":"0",)"
                             R"("EndTimeMS":"45000","Duration":"45000","RestTime":"600",)"
                             R"("Dimensions":"")";
    const QByteArray part2 = R"({"Number":"2","Name":"Half 2","BeginTimeMS":"45000",)"
                             R"("EndTimeMS":"90000","Duration":"45000","RestTime":"0",)"
                             R"("Dimensions":"")";
    // An empty object asks the owner for player data and adds averages and PlayerData to every
    // part. With "Info Only" set, both are dropped and the owner is asked without player data.
    EXPECT_EQ(Ask(R"({"GetExerciseInfo":{}})"),
              head + part1 + values("Avg", "1500.1", "0.1") + R"(,"PlayerData":[)" +
                  R"({"TPID":"1","PlayerID":"0","Name":"P1")" + values("", "1000.3", "0.1") +
                  R"(},{"TPID":"2","PlayerID":"0","Name":"P2")" + values("", "2000.0", "0.1") +
                  "}]}," + part2 + values("Avg", "0.0", "0.0") + R"(,"PlayerData":[]}]}]}}})");
    EXPECT_TRUE(callback.AskedPlayerData);
    EXPECT_EQ(Ask(R"({"GetExerciseInfo":{"Info Only":1}})"),
              head + part1 + "}," + part2 + "}]}]}}}");
    EXPECT_FALSE(callback.AskedPlayerData);
}

class WebPlayerPictureTest : public qel::test::SqliteFileTest {
protected:
    // The base SetUp must run first so the fixture's database exists before the server is started.
    void SetUp() override {
        SqliteFileTest::SetUp();
        ::DatabaseManager = &manager;
        server.Start(0, false);
    }
    void TearDown() override { ::DatabaseManager = nullptr; }

    qel::test::FixedDatabaseManager manager{database.get()};
    FakeWebCallback callback;
    TqelWebInterfaceServer server{&callback};
};

TEST_F(WebPlayerPictureTest, PictureInLinesOf76) {
    // 200 bytes encode to 268 base64 characters. The answer therefore holds three 76-character
    // lines, each followed by an escaped CRLF, and a last line of 40.
    QByteArray picture(200, '\0');
    for (int i = 0; i < picture.size(); ++i) {
        picture[i] = static_cast<char>(i * 7);
    }
    TqeldbPlayers players(database.get());
    TqeldbPlayer player;
    player.setID(21);
    player.Picture().write(picture);
    players.SavePicture(&player);

    const int32_t port = server.ListeningPort();
    const QByteArray answer = AskOverHttp(port, R"({"GetPlayerPicture":{"PlayerID":"21"}})");
    const QByteArray base64 = picture.toBase64();
    EXPECT_EQ(answer, R"({"GetPlayerPicture":{"PlayerID":"21","Exists":"1","Picture":")" +
                          base64.mid(0, 76) + "\\r\\n" + base64.mid(76, 76) + "\\r\\n" +
                          base64.mid(152, 76) + "\\r\\n" + base64.mid(228) + R"(","State":"OK"}})");
    // A player without a stored picture gives Exists "0" with State OK. The ID comes back as a
    // string whether it was sent as a number or a string.
    EXPECT_EQ(AskOverHttp(port, R"({"GetPlayerPicture":{"PlayerID":22}})"),
              R"({"GetPlayerPicture":{"PlayerID":"22","Exists":"0","State":"OK"}})");
    EXPECT_EQ(AskOverHttp(port, R"({"GetPlayerPicture":{}})"),
              R"({"GetPlayerPicture":{"State":"Failed","Reason":"Property PlayerID not found"}})");
    // A non-object payload answers OK with no other fields.
    EXPECT_EQ(AskOverHttp(port, R"({"GetPlayerPicture":"21"})"),
              R"({"GetPlayerPicture":{"State":"OK"}})");
    ::DatabaseManager = nullptr;
    // With DatabaseManager cleared the answer fails with a reason, still echoes the ID, and logs
    // the same reason.
    EXPECT_EQ(AskOverHttp(port, R"({"GetPlayerPicture":{"PlayerID":21}})"),
              R"({"GetPlayerPicture":{"PlayerID":"21","State":"Failed",)"
              R"("Reason":"No database connection"}})");
    EXPECT_TRUE(callback.Log.contains(
        QStringLiteral("TqelWebInterfaceServer.GetPlayerPicture: No database connection")));
}

}  // namespace
