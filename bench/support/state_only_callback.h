/*
 * Stands in for the web server's callback in the benchmarks. Only the data state, its transponder
 * info and the stored positions are real; every other call does nothing or returns an empty, null,
 * false or zero value.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "database/datasets/live_position.h"
#include "outbound/web/web_interface_server.h"
#include "outbound/web/web_state.h"

namespace qel::bench {

// The main window's part: a state tree and nothing else.
class StateOnlyCallback : public IqelWebInterfaceServerCallback {
public:
    // Nothing in this class changes the state after construction; callers can change it through
    // the pointer GetDataState returns.
    StateOnlyCallback() {
        FState.FState = stkOK;
        FState.FStateDescription = QStringLiteral("Ok");
    }
    const TqeldbPrepareRecordings::TPrepareList* GetPrepareRecordings() override { return nullptr; }
    TqelPrepareRecording* GetPrepareRecording(int32_t) override { return nullptr; }
    void SaveTransponders(TqelPrepareRecording*) override {}
    QString StartRecording(int32_t, int32_t) override { return {}; }
    void StopRecording() override {}
    void HandleEventFromWeb(uint8_t, const QString&, TDateTime, const QString&) override {}
    bool SetEventTimestamp(const QString&, int32_t) override { return false; }
    // Ignores both integers and, on each call, appends a fresh heap copy of every stored position,
    // which the caller's vector owns; Positions stays unchanged, and an empty Positions adds
    // nothing.
    void GetPositions(std::vector<std::unique_ptr<TqeldbPosition>>* aPositions, int32_t,
                      int32_t) override {
        for (const TqeldbPosition& position : Positions) {
            aPositions->push_back(std::make_unique<TqeldbPosition>(position));
        }
    }
    void LogMessage(const QString&) override {}
    // Returns the same object each time, so changes made through it last across calls.
    TqelStateVaruza* GetDataState() override { return &FState; }
    void GetSpeedAndHeartbeat(TqelSpeedAndHeartbeatInfo&) override {}
    void GetExerciseNames(QStringList&) override {}
    void GetExerciseInfo(TqelDataSetInfo&, bool) override {}
    void SetFollowTransponders(const QString&, const QString&) override {}
    void GetEventInfo(TqelEventInfo&) override {}
    int32_t ChangeAthletesVest(int32_t, const QString&, const QString&) override { return 0; }
    // Points into FState, so the pointer stays valid only while this object lives; the result is
    // always 0.
    int32_t GetTranspondersInfo(TqelTranspondersInfo*& anInfo) override {
        anInfo = &FState.FTranspondersInfo;
        return 0;
    }
    void TransponderEnable(int32_t, bool) override {}
    void AddExercise(int32_t, int32_t, const QString&, int32_t) override {}
    void SetPTZSpeed(const QString&, int32_t, int32_t, int32_t) override {}
    void GotoPreset(const QString&, const QString&) override {}
    void GetZoneConfiguration(TqelConfiguration&) override {}

    // The benchmark fills this directly before any GetPositions call.
    std::vector<TqeldbPosition> Positions;

private:
    TqelStateVaruza FState;
};

}  // namespace qel::bench
