/*
 * Implements the shared driver base: base-station storage with running signal averages, reporting
 * of last values that queues deliveries to the log and the owner, and the wait bookkeeping that
 * lets an owner release a driver mid-wait. WaitForEvents opens a WaitScope, which counts nested
 * waits. Release marks a waiting driver and leaves its deletion to the outermost scope.
 * ReportLinkState maps socket states onto start-up states and status texts.
 */
#include "measurement/drivers/measurement_system.h"

#include "foundation/logging/log_window_core.h"
#include "foundation/settings/field_settings.h"
#include "foundation/translation.h"
#include "platform/exception.h"
#include "platform/numbers.h"
#include "platform/queued_call.h"
#include "shared/socket_errors.h"

void TBaseStation::setDBValue(uint8_t aValue) {
    if (aValue != 0) {
        // A zero value does not stamp the reception time, but it still lowers the average.
        FLastDBReceived = Now();
    }
    FDBValue = aValue;
    // FFilterdDBValue is a running sum, not an average; AvgDBValue divides it by FFilterCount.
    FFilterdDBValue += aValue;
    ++FFilterCount;
}

uint8_t TBaseStation::AvgDBValue() const {
    if (FFilterCount == 0) {
        return 0;
    }
    // Division in double: values 10 and 15 give 25 / 2 = 12.5 before Round.
    return static_cast<uint8_t>(Round(FFilterdDBValue / FFilterCount));
}

void TBaseStation::setNormValue(uint8_t aValue) {
    FNormValue = aValue;
    // Seeds the sum with the norm value as one sample. Norm 20 followed by value 30 averages to
    // 25.
    FFilterdDBValue = aValue;
    FFilterCount = 1;
}

TqelMeasurementSystem::TqelMeasurementSystem(QObject* aParent)
    : QObject(aParent),
      FMeasurementSystemLog(
          std::make_unique<TqelShowTextDialog>(qel::Translate("Field Connection log"))) {}

TqelMeasurementSystem::~TqelMeasurementSystem() {
    // The log is freed first, then the stations are cleared.
    FMeasurementSystemLog.reset();
    BaseStationsClear();
}

void TqelMeasurementSystem::Release(std::unique_ptr<TqelMeasurementSystem> aDriver) {
    // A driver that is not waiting is deleted when aDriver leaves scope at return. A null pointer
    // does nothing.
    if (aDriver && aDriver->Waiting()) {
        // The callback is cleared so nothing reaches the owner that let go. release() gives up
        // ownership without deleting, and the outermost WaitScope deletes the driver instead.
        aDriver->FCallback = nullptr;
        aDriver->FReleasedInWait = true;
        // Freed by the outermost wait when it returns.
        aDriver.release();
    }
}

TqelMeasurementSystem::WaitScope::WaitScope(TqelMeasurementSystem& aDriver) : FDriver(aDriver) {
    ++FDriver.FWaitDepth;
}

TqelMeasurementSystem::WaitScope::~WaitScope() {
    // Later, not at once: the driver's code that held the wait goes on from here.
    if (--FDriver.FWaitDepth == 0 && FDriver.FReleasedInWait) {
        FDriver.deleteLater();
    }
}

bool TqelMeasurementSystem::WaitForEvents(int aMilliseconds, const std::function<bool()>& aDone) {
    // The scope spans the whole message pass, so a Release made inside it defers deletion until
    // this returns.
    const WaitScope wait(*this);
    return qel::ProcessMessagesFor(aMilliseconds, aDone);
}

void TqelMeasurementSystem::SystemEvent(uint8_t anEventCode, int32_t aParameter) {
    if (FCallback) {
        FCallback->event(this, anEventCode, aParameter);
    }
}

void TqelMeasurementSystem::SetField(TqelFieldSettings* aField) {
    FField = aField;
}

int32_t TqelMeasurementSystem::GetBaseStationsPos(TqelArrayOfPositionRec& aPositions) {
    // Resized to the station count, so entries left over from a longer earlier call are dropped.
    aPositions.resize(static_cast<qsizetype>(FBaseStations.size()));
    for (size_t i = 0; i < FBaseStations.size(); ++i) {
        const TBaseStation& station = *FBaseStations[i];
        RqelPositionRec& position = aPositions[static_cast<qsizetype>(i)];
        // Example: HUBid 3 and PortID 7 give the time stamp 307.
        position.TimeStampInMS = station.HUBid * 100 + station.PortID;
        position.XinMM = station.XinMM;
        position.YinMM = station.YinMM;
        position.ZinMM = station.ZinMM;
    }
    return BaseStationCount();
}

void TqelMeasurementSystem::Startup(bool aSendTransponderState) {
    // The base only resets the first-measurement stamp.
    FFirstMeasurementTimestampMS = 0;
}

void TqelMeasurementSystem::BaseStationAdd(std::unique_ptr<TBaseStation> aBaseStation) {
    FBaseStations.push_back(std::move(aBaseStation));
}

TBaseStation* TqelMeasurementSystem::GetBaseStation(int32_t anIndex) const {
    // Valid indexes run from 0 to BaseStationCount() - 1.
    if (anIndex < 0 || anIndex >= BaseStationCount()) {
        throw EArgumentOutOfRangeException(
            QStringLiteral("List index out of bounds (%1)").arg(anIndex));
    }
    return FBaseStations[static_cast<size_t>(anIndex)].get();
}

void TqelMeasurementSystem::BaseStationsClear() {
    FBaseStations.clear();
}

QString TqelMeasurementSystem::LastMessage() const {
    // Copied out under the lock, because reporters on other threads write these fields.
    std::lock_guard lock(FLastLock);
    return FLastMessage;
}

QString TqelMeasurementSystem::LastStatus() const {
    std::lock_guard lock(FLastLock);
    return FLastStatus;
}

QString TqelMeasurementSystem::LastError() const {
    std::lock_guard lock(FLastLock);
    return FLastError;
}

TqelStartupSequence TqelMeasurementSystem::LastState() const {
    std::lock_guard lock(FLastLock);
    return FLastState;
}

void TqelMeasurementSystem::ShowLog() {
    if (FMeasurementSystemLog) {
        FMeasurementSystemLog->Show();
    }
}

QString TqelMeasurementSystem::FieldPrefixed(const QString& aText) const {
    // Example: field "A" and text "x" give "A- x".
    return (FField ? FField->FieldName() : QString()) + QStringLiteral("- ") + aText;
}

void TqelMeasurementSystem::AddToLog(const QString& aText) {
    if (FMeasurementSystemLog) {
        FMeasurementSystemLog->AddText(aText);
    }
}

// Each report is recorded at once and delivered later, also when made on the main thread, so
// the owner never runs inside the driver's own handler and sees the reports in order.

void TqelMeasurementSystem::LogMessage(const QString& aText) {
    {
        // Recorded at once under the lock, so LastMessage reflects the call even before the queued
        // delivery runs.
        std::lock_guard lock(FLastLock);
        FLastMessage = aText;
    }
    // aText is captured by value, so the delivery does not depend on the caller's string.
    qel::QueueCall(this, [this, aText] {
        AddToLog(QStringLiteral("Msg: ") + aText);
        // Unlike status and error, a log text reaches the owner only when a field is set.
        if (FCallback && FField) {
            FCallback->log(this, FieldPrefixed(aText));
        }
    });
}

void TqelMeasurementSystem::StatusMessage(int32_t aMessageID, const QString& aText) {
    NumberedReport(&TqelMeasurementSystem::FLastStatus, QStringLiteral("State: "),
                   &IqelMeasurementSystemCallback::status, aMessageID, aText);
}

void TqelMeasurementSystem::ErrorMessage(int32_t aMessageID, const QString& aText) {
    NumberedReport(&TqelMeasurementSystem::FLastError, QStringLiteral("Err: "),
                   &IqelMeasurementSystemCallback::error, aMessageID, aText);
}

// Only the callback is checked: without a field the text gets an empty field name.
void TqelMeasurementSystem::NumberedReport(QString TqelMeasurementSystem::*aLast,
                                           const QString& aLogPrefix, NumberedCall aCall,
                                           int32_t aMessageID, const QString& aText) {
    {
        std::lock_guard lock(FLastLock);
        // The member pointer selects which field receives the text, FLastStatus or FLastError.
        this->*aLast = aText;
    }
    // The member-function pointer selects status or error on the callback. FCallback is read at
    // delivery time, so a callback cleared by Release in between gets nothing.
    qel::QueueCall(this, [this, aLogPrefix, aCall, aMessageID, aText] {
        AddToLog(aLogPrefix + aText);
        if (FCallback) {
            (FCallback->*aCall)(this, aMessageID, FieldPrefixed(aText));
        }
    });
}

void TqelMeasurementSystem::StateChanged(TqelStartupSequence aState) {
    {
        std::lock_guard lock(FLastLock);
        FLastState = aState;
    }
    qel::QueueCall(this, [this, aState] {
        if (FCallback) {
            FCallback->stateChanged(this, aState);
        }
    });
}

void TqelMeasurementSystem::ReportLinkState(qel::SocketState aState, const char* aConnecting,
                                            const char* aConnected, const char* aClosed) {
    using S = qel::SocketState;
    const char* status = nullptr;
    // Invalid changes only the state, with no status text. The listed intermediate socket states
    // count as running, and any other value resets to startNone.
    switch (aState) {
        case S::Invalid:
            StateChanged(startDisconnected);
            break;
        case S::Connecting:
            StateChanged(startSendInitialize);
            status = aConnecting;
            break;
        case S::Connected:
            StateChanged(startRunning);
            status = aConnected;
            break;
        case S::Closed:
            StateChanged(startNone);
            status = aClosed;
            break;
        case S::Opened:
        case S::Bound:
        case S::SocksConnected:
        case S::Accepting:
        case S::Listening:
        case S::NameLookup:
            StateChanged(startRunning);
            break;
        default:
            StateChanged(startNone);
            break;
    }
    // Only Connecting, Connected and Closed set a text, and a null text sends nothing. The status
    // goes out with message ID 0.
    if (status) {
        StatusMessage(0, qel::Translate(status));
    }
}
