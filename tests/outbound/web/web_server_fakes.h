#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTest>
#include <chrono>
#include <functional>
#include <future>

#include "database/database_manager.h"
#include "foundation/net/http_helpers.h"
#include "support/test_files.h"

#include "outbound/web/web_interface_server.h"
#include "outbound/web/web_state.h"

namespace qel::test {

// The main window as the web interface sees it: a state tree a test fills, a log, a count of
// the calls, and hooks that make an operation raise or run events.
class FakeWebCallback : public IqelWebInterfaceServerCallback {
public:
    const TqeldbPrepareRecordings::TPrepareList* GetPrepareRecordings() override {
        return Count(&Preparations);
    }
    TqelPrepareRecording* GetPrepareRecording(int32_t) override { return Count(nullptr); }
    void SaveTransponders(TqelPrepareRecording*) override { Count(); }
    QString StartRecording(int32_t, int32_t) override { return Count(QString()); }
    void StopRecording() override { Count(); }
    void HandleEventFromWeb(uint8_t, const QString&, TDateTime, const QString&) override {
        Count();
    }
    bool SetEventTimestamp(const QString&, int32_t) override { return Count(false); }
    void GetPositions(std::vector<std::unique_ptr<TqeldbPosition>>*, int32_t, int32_t) override {
        Count();
    }
    void LogMessage(const QString& aText) override { Log << aText; }
    TqelStateVaruza* GetDataState() override {
        ++Calls;
        if (OnGetDataState) {
            OnGetDataState();
        }
        return StateAvailable ? &State : nullptr;
    }
    void GetSpeedAndHeartbeat(TqelSpeedAndHeartbeatInfo&) override { Count(); }
    void GetExerciseNames(QStringList&) override { Count(); }
    void GetExerciseInfo(TqelDataSetInfo&, bool) override { Count(); }
    void SetFollowTransponders(const QString&, const QString&) override { Count(); }
    void GetEventInfo(TqelEventInfo&) override { Count(); }
    int32_t ChangeAthletesVest(int32_t, const QString&, const QString&) override {
        return Count(-1);
    }
    int32_t GetTranspondersInfo(TqelTranspondersInfo*& anInfo) override {
        anInfo = &State.FTranspondersInfo;
        return Count(0);
    }
    void TransponderEnable(int32_t, bool) override { Count(); }
    void AddExercise(int32_t, int32_t, const QString&, int32_t) override { Count(); }
    void SetPTZSpeed(const QString&, int32_t, int32_t, int32_t) override { Count(); }
    void GotoPreset(const QString&, const QString&) override { Count(); }
    void GetZoneConfiguration(TqelConfiguration&) override { Count(); }

    TqelStateVaruza State;
    bool StateAvailable = true;
    // Runs inside GetDataState: may raise or run the event loop.
    std::function<void()> OnGetDataState;
    QStringList Log;
    // Operations called, logging left out.
    int Calls = 0;
    TqeldbPrepareRecordings::TPrepareList Preparations;

private:
    void Count() { ++Calls; }
    template <typename T>
    T Count(T aResult) {
        ++Calls;
        return aResult;
    }
};

// The main window's database as the commands reach it through DatabaseManager.
class FixedDatabaseManager : public IqelDatabaseManager {
public:
    explicit FixedDatabaseManager(TqelDatabase* aDatabase) : FDatabase(aDatabase) {}
    ~FixedDatabaseManager() override { ReleaseReferences(); }
    TqelDatabase* GetDatabase() override { return FDatabase; }
    void LogMessage(int32_t, int32_t, const QString&) override {}
    void ConnectionStateChanged(TqelDBConnectionState) override {}

private:
    TqelDatabase* FDatabase;
};

// One request POSTed over HTTP from another thread while this one serves it; the answer's body.
inline QByteArray AskOverHttp(int32_t aPort, const QByteArray& aRequest) {
    qel::HttpRequestSettings settings;
    settings.Method = "POST";
    settings.URL = QStringLiteral("http://127.0.0.1:%1/").arg(aPort);
    settings.HasBody = true;
    settings.Body = aRequest;
    auto result =
        std::async(std::launch::async, [settings] { return qel::PerformHttpRequest(settings); });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        kPatienceMs));
    const qel::HttpResult answer = result.get();
    EXPECT_TRUE(answer.Completed) << answer.ErrorMessage.toStdString();
    return answer.Body;
}

// A server with the local-recording flag on a free port, owned by a TCallback; Ask sends over
// HTTP.
template <typename TCallback>
class WebServerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        server.Start(0, true);
        port = server.ListeningPort();
        ASSERT_NE(port, 0);
    }

    QByteArray Ask(const QByteArray& aRequest) { return AskOverHttp(port, aRequest); }

    TCallback callback;
    TqelWebInterfaceServer server{&callback};
    int32_t port = 0;
};

}  // namespace qel::test
