/*
 * Two test doubles around the measurement control. FakeMeasurementSystem stands in for a driver:
 * it records the calls the control makes in public fields, and it reports the startup state and
 * link counters a test writes into those fields. FakeControlOwner stands in for the control's
 * callback owner: it stores every log, status, error, state change, event and position in arrival
 * order and hands out its own antenna list. Deliver pushes a record through the driver's
 * CallBack(). Nothing here locks.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "measurement/control/antenna_list.h"
#include "measurement/control/measurement_control.h"
#include "measurement/drivers/measurement_system.h"

namespace qel::test {

// A driver that records what the control asks of it and reports what a test tells it to.
class FakeMeasurementSystem : public TqelMeasurementSystem {
public:
    // When Destroyed points to a counter, deleting the fake increments it. A test can thereby see
    // that a driver it handed over was deleted, provided the counter outlives the fake.
    ~FakeMeasurementSystem() override {
        if (Destroyed) {
            ++*Destroyed;
        }
    }

    // Activations and deactivations go to separate vectors in call order, with repeats kept.
    void ActivateTransponder(uint16_t anAntennaID) override { Activated.push_back(anAntennaID); }
    void DeactivateTransponder(uint16_t anAntennaID) override {
        Deactivated.push_back(anAntennaID);
    }
    void BaseStationsSetNormValues() override { ++NormValueCalls; }
    // Stop, StartDataLogging, Initialize, StopDataLogging and StopMeasurement all land in the one
    // Calls list by name, so a test can check their order against each other.
    void Stop() override { Calls << QStringLiteral("Stop"); }
    // Returns whatever a test wrote into State.
    TqelStartupSequence GetStartUpSequenceInternal() override { return State; }
    void SetTransponderIni(const QString& aText) override { TransponderIni = aText; }
    void StartDataLogging() override { Calls << QStringLiteral("StartDataLogging"); }
    void Initialize() override { Calls << QStringLiteral("Initialize"); }
    void StopDataLogging() override { Calls << QStringLiteral("StopDataLogging"); }
    void StopMeasurement() override { Calls << QStringLiteral("StopMeasurement"); }
    // Always reports a frequency of 0.
    int32_t MeasurementFrequency() override { return 0; }
    int32_t ReceivingError() override { return ReceivingErrors; }
    int32_t PacketLengthDifferent() override { return PacketLengthDifferences; }
    int32_t MissedPackets() override { return Missed; }
    int32_t NotWholePackedReaded() override { return Incomplete; }
    // Writes FBaseStationsFailed, which is not declared in this class and so is inherited from
    // TqelMeasurementSystem.
    void setBaseStationsFailed(int32_t aCount) { FBaseStationsFailed = aCount; }

    // As the driver's socket event hands a decoded record on.
    void Deliver(const RqelPositionRec& aPosition) {
        // CallBack() is dereferenced, so a callback must be registered before Deliver is called;
        // the fake itself is passed as the sender.
        CallBack()->positionReceived(this, aPosition);
    }

    TqelStartupSequence State = startNone;
    std::vector<uint16_t> Activated;
    std::vector<uint16_t> Deactivated;
    QStringList Calls;
    QString TransponderIni;
    int NormValueCalls = 0;
    // The link's counters as a test sets them.
    int32_t ReceivingErrors = 0;
    int32_t PacketLengthDifferences = 0;
    int32_t Missed = 0;
    int32_t Incomplete = 0;
    // Counts the fake's destruction when set.
    int* Destroyed = nullptr;
};

// The main window as the control sees it: keeps the antenna list and records every call.
class FakeControlOwner : public IqelMeasurementControlCallBack {
public:
    void log(int32_t aSystemIndex, const QString& aText) override {
        Logs.emplace_back(aSystemIndex, aText);
    }
    // The second argument is dropped for status and error alike; only the index and the text are
    // kept.
    void status(int32_t aSystemIndex, int32_t, const QString& aText) override {
        Statuses.emplace_back(aSystemIndex, aText);
    }
    void error(int32_t aSystemIndex, int32_t, const QString& aText) override {
        Errors.emplace_back(aSystemIndex, aText);
    }
    void stateChanged(int32_t aSystemIndex, TqelStartupSequence aState) override {
        States.emplace_back(aSystemIndex, aState);
    }
    // Only the sender and the event code are kept; the last argument is dropped.
    void event(TqelMeasurementSystem* aSender, uint8_t anEventCode, int32_t) override {
        Events.emplace_back(aSender, anEventCode);
    }
    // The control pointer is ignored; positions are kept in the order they arrive.
    void positionReceived(IqelMeasurementControl*, const RqelPositionRec& aPosition) override {
        Positions.push_back(aPosition);
    }
    // The returned pointer refers to a member, so it is valid only while this owner lives.
    TqelAntennaList* getAntennaList() override { return &Antennas; }

    // The texts logged under that index.
    QStringList LogsOf(int32_t aSystemIndex) const {
        // Keeps the logging order. For example, Logs (0,"a"), (1,"b"), (0,"c") gives ["a", "c"]
        // for index 0.
        QStringList texts;
        for (const auto& [index, text] : Logs) {
            if (index == aSystemIndex) {
                texts << text;
            }
        }
        return texts;
    }

    TqelAntennaList Antennas{nullptr};
    std::vector<std::pair<int32_t, QString>> Logs;
    std::vector<std::pair<int32_t, QString>> Statuses;
    std::vector<std::pair<int32_t, QString>> Errors;
    std::vector<std::pair<int32_t, TqelStartupSequence>> States;
    std::vector<std::pair<TqelMeasurementSystem*, uint8_t>> Events;
    std::vector<RqelPositionRec> Positions;
};

}  // namespace qel::test
