/*
 * Keeps the drivers of the activated pitch in a list: the first measures the base field, and each
 * later one a roaming field placed by GPS into the base field's coordinates. Driver reports reach
 * the owner callback with the driver's list index. Positions go through positionReceived, which
 * transposes and forwards them. With two or more drivers it also records when a transponder was
 * last inside its driver's box, or hands it on to the next driver. The cycle timer hands on
 * transponders that stay silent too long; the first position while receiving is on starts it. Stop
 * and ReleaseDrivers snapshot or swap the list before calling into drivers, because a driver's
 * call may re-enter the control.
 */
#include "measurement/control/measurement_control.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "database/database_manager.h"
#include "database/prepare_recording.h"
#include "foundation/geometry.h"
#include "foundation/settings/field_settings.h"
#include "measurement/control/antenna_data.h"
#include "measurement/control/antenna_list.h"
#include "measurement/control/transponder_hand_over.h"
#include "measurement/drivers/prepared_transponder_ini.h"
#include "platform/exception.h"

namespace {

double ToDegrees(double aRadians) {
    return aRadians * 180.0 / std::numbers::pi;
}

// Both coordinates must be exactly 0; a zero point at 0 on one axis only still counts as
// configured.
bool NoGPSZeroPoint(const TqelFieldSettings& aField) {
    return aField.GPSZeroPointLat() == 0 && aField.GPSZeroPointLon() == 0;
}

// The LPM server's transponder ini of the preparation, read on the main window's database;
// empty without a preparation or a database.
QStringList AbatecTransponderIni(TqelPrepareRecording* aPrepRec, bool anAllDisabled) {
    QStringList lines;
    // Without DatabaseManager, its database or a preparation the list stays empty, and the drivers
    // then get empty text.
    TqelDatabase* database = DatabaseManager ? DatabaseManager->GetDatabase() : nullptr;
    if (aPrepRec && database) {
        TqeldbPrepareRecordings(database).CreateAbatecTPIni(aPrepRec, &lines, anAllDisabled);
    }
    return lines;
}

}  // namespace

// The cycle timer is a child of this object and is not started here; the first position received
// while data receiving is on starts it.
TqelMeasurementControl::TqelMeasurementControl(QObject* aParent,
                                               qel::MeasurementSystemFactory aFactory)
    : QObject(aParent), FCycleTimer(new QTimer(this)), FFactory(std::move(aFactory)) {
    FCycleTimer->setInterval(kCycleIntervalMs);
    connect(FCycleTimer, &QTimer::timeout, this, [this] { CycleTimerTimer(); });
    if (!FFactory) {
        FFactory = qel::CreateMeasurementSystem;
    }
}

TqelMeasurementControl::~TqelMeasurementControl() {
    FCycleTimer->stop();
    // The drivers go first: nothing they do while stopping may reach the owner any more.
    FCallback = nullptr;
    // ReleaseDrivers swaps the list out before releasing, so a driver that calls back while it
    // goes is reported with index -1.
    ReleaseDrivers();
}

void TqelMeasurementControl::MeasurementSystemAdd(TqelFieldSettings* aField) {
    if (!aField) {
        return;
    }
    // The list is non-empty only once a base field is in it, so every field after the first is
    // roaming.
    const bool roaming = !FMeasurementSystems.empty();
    TqelFieldSettings* baseField = roaming ? FMeasurementSystems.front()->Field() : nullptr;
    if (roaming) {
        // These checks come before the duplicate check. With a base field listed, adding a field
        // without a GPS zero point raises even when that field is already listed.
        if (!baseField || NoGPSZeroPoint(*baseField)) {
            throw Exception(
                QStringLiteral("Base Field is not configured to be used in a roaming setting. No "
                               "GPS coordinates"));
        }
        if (NoGPSZeroPoint(*aField)) {
            throw Exception(QStringLiteral("Field \"%1\" is not configured to be used in a roaming "
                                           "setting. No GPS coordinates")
                                .arg(aField->FieldName()));
        }
    }
    // Fields are matched by FieldID, not by pointer, so a second settings object for the same
    // field adds nothing.
    for (const auto& system : FMeasurementSystems) {
        if (system->Field() && system->Field()->FieldID() == aField->FieldID()) {
            return;
        }
    }
    // Held here until appended, so that a field that cannot be placed releases its driver.
    std::unique_ptr<TqelMeasurementSystem> driver = FFactory(*aField, roaming);
    // A system type without a driver adds nothing and raises nothing.
    if (!driver) {
        return;
    }
    // Reports go through the control, which adds the driver's index before passing them to the
    // owner.
    driver->setCallBack(this);
    driver->SetField(aField);

    // Runs before GPStoMetric and GPSFieldAngle are used below and in PlaceRoamingField. The
    // transposition is cleared so the base field stays untransposed; a roaming field gets its own
    // in PlaceRoamingField.
    aField->InitiateGPSOrientation();
    aField->TransposeClear();
    // Logged in mm with the angle rounded to whole degrees; 0.7854 rad logs as 45.
    const RqelPositionRec negativeX = aField->GPStoMetric(
        qel::Latitude(aField->GPSPointNegXLat()), qel::Longitude(aField->GPSPointNegXLon()));
    if (FCallback) {
        FCallback->log(-1,
                       QString::asprintf(
                           "Field \"%s\" Pos Neg X= (%d,%d); Rotation=%d",
                           qUtf8Printable(aField->FieldName()), negativeX.XinMM, negativeX.YinMM,
                           static_cast<int>(std::nearbyint(ToDegrees(aField->GPSFieldAngle())))));
    }
    // If PlaceRoamingField raises, the driver is still held by the local unique_ptr and is freed
    // as the exception leaves, so the list never holds an unplaced field.
    if (roaming) {
        PlaceRoamingField(*aField, *baseField);
    }
    FMeasurementSystems.push_back(std::move(driver));
}

void TqelMeasurementControl::PlaceRoamingField(TqelFieldSettings& aField,
                                               const TqelFieldSettings& aBaseField) {
    // The roaming field's zero point, measured in the base field's metric frame, is its shift in
    // mm. A shift of exactly (0, 0) is refused.
    const RqelPositionRec offset = aBaseField.GPStoMetric(qel::Latitude(aField.GPSZeroPointLat()),
                                                          qel::Longitude(aField.GPSZeroPointLon()));
    if (offset.XinMM == 0 && offset.YinMM == 0) {
        throw Exception(QStringLiteral("Field \"%1\" has the same coordinates as the base field so "
                                       "it can't be used in roaming")
                            .arg(aField.FieldName()));
    }
    // The rotation is the difference of the two GPS field angles, passed through SnapAngleToAxis
    // before it is stored and logged.
    const double rotation = SnapAngleToAxis(aField.GPSFieldAngle() - aBaseField.GPSFieldAngle());
    aField.setTransposeXinMM(offset.XinMM);
    aField.setTransposeYinMM(offset.YinMM);
    aField.setTransposeRotation(rotation);
    if (FCallback) {
        FCallback->log(-1, QString::asprintf("Field \"%s\" Transpose: X=%d; Y=%d; Angle=%3.2f",
                                             qUtf8Printable(aField.FieldName()), offset.XinMM,
                                             offset.YinMM, ToDegrees(rotation)));
    }
}

void TqelMeasurementControl::setPrepareRecording(TqelPrepareRecording* aValue) {
    FPrepareRecording = aValue;
    // Built with each transponder's own enable flag; this is the list driver 0 gets and
    // TransponderIni returns.
    FTransponderIni = AbatecTransponderIni(aValue, false);
    // The file is for outside programs; the drivers still get their lists without it.
    QString why;
    if (!qel::WritePreparedTransponderIni(FTransponderIni, &why) && FCallback) {
        FCallback->log(-1, QStringLiteral("Prepared_Transponder.ini not saved: ") + why);
    }
    // Without drivers the ini is still built and written, and kept for TransponderIni.
    if (FMeasurementSystems.empty()) {
        return;
    }
    const QString lineEnd = QStringLiteral("\r\n");
    // The drivers get the lines as one text joined with CRLF.
    FMeasurementSystems.front()->SetTransponderIni(FTransponderIni.join(lineEnd));
    if (FMeasurementSystems.size() < 2) {
        return;
    }
    // A transponder starts enabled only on the base field's system.
    const QString allDisabled = AbatecTransponderIni(aValue, true).join(lineEnd);
    for (size_t i = 1; i < FMeasurementSystems.size(); ++i) {
        FMeasurementSystems[i]->SetTransponderIni(allDisabled);
    }
}

// Each driver is initialized before receiving goes on. The cycle timer is not started here; it
// waits for the first position.
void TqelMeasurementControl::Startup() {
    for (const auto& system : FMeasurementSystems) {
        system->Initialize();
    }
    SetDataReceiving(true);
}

void TqelMeasurementControl::Stop() {
    SetDataReceiving(false);
    // A driver's stop may let the event loop run, and whatever runs there may clear the list.
    std::vector<QPointer<TqelMeasurementSystem>> systems;
    systems.reserve(FMeasurementSystems.size());
    for (const auto& system : FMeasurementSystems) {
        systems.emplace_back(system.get());
    }
    for (const QPointer<TqelMeasurementSystem>& system : systems) {
        // QPointer catches a driver already deleted; IndexOf also skips one that is still alive
        // but no longer listed.
        if (system && IndexOf(system) >= 0) {
            system->Stop();
        }
    }
}

void TqelMeasurementControl::StopMeasurement() {
    // Receiving goes off first, so positions arriving during the drivers' calls are dropped and
    // the cycle timer is already stopped.
    SetDataReceiving(false);
    for (const auto& system : FMeasurementSystems) {
        system->StopMeasurement();
    }
}

void TqelMeasurementControl::Clear() {
    // Stop runs before the release, so every listed driver gets its Stop call before ownership
    // passes to Release.
    Stop();
    ReleaseDrivers();
}

void TqelMeasurementControl::ReleaseDrivers() {
    std::vector<std::unique_ptr<TqelMeasurementSystem>> systems;
    // The member is empty before any release, so any re-entry during Release sees no drivers.
    systems.swap(FMeasurementSystems);
    for (auto& system : systems) {
        TqelMeasurementSystem::Release(std::move(system));
    }
}

void TqelMeasurementControl::StartDataLogging() {
    for (const auto& system : FMeasurementSystems) {
        system->StartDataLogging();
    }
}

void TqelMeasurementControl::StopDataLogging() {
    for (const auto& system : FMeasurementSystems) {
        system->StopDataLogging();
    }
}

void TqelMeasurementControl::BaseStationsSetNormValues(int32_t aFieldID) {
    for (const auto& system : FMeasurementSystems) {
        // A driver without field settings matches only field id 0.
        if (aFieldID == 0 || (system->Field() && system->Field()->FieldID() == aFieldID)) {
            system->BaseStationsSetNormValues();
        }
    }
}

int32_t TqelMeasurementControl::GetBaseStationsPos(int32_t aFieldID,
                                                   TqelArrayOfPositionRec& aPositions) {
    aPositions.clear();
    for (const auto& system : FMeasurementSystems) {
        // Only the first matching driver answers; with field id 0 that is driver 0.
        if (aFieldID == 0 || (system->Field() && system->Field()->FieldID() == aFieldID)) {
            return system->GetBaseStationsPos(aPositions);
        }
    }
    return 0;
}

TqelMeasurementSystem* TqelMeasurementControl::GetMeasurementSystem(int32_t anIndex) const {
    if (anIndex < 0 || anIndex >= Count()) {
        return nullptr;
    }
    return FMeasurementSystems[static_cast<size_t>(anIndex)].get();
}

TqelStartupSequence TqelMeasurementControl::GetStartUpSequence() const {
    if (FMeasurementSystems.empty()) {
        return startNone;
    }
    // Starts at startFinished and keeps the lowest value, so one driver still at an earlier state
    // holds the whole result back.
    TqelStartupSequence lowest = startFinished;
    for (const auto& system : FMeasurementSystems) {
        lowest = std::min(lowest, system->GetStartUpSequenceInternal());
    }
    return lowest;
}

bool TqelMeasurementControl::CycleTimerActive() const {
    return FCycleTimer->isActive();
}

void TqelMeasurementControl::SetDataReceiving(bool aValue) {
    FDataReceiving = aValue;
    // Turning receiving on does not start the timer; only positionReceived does.
    if (!aValue) {
        FCycleTimer->stop();
    }
}

// Linear search; null or a driver not in the list gives -1.
int32_t TqelMeasurementControl::IndexOf(const TqelMeasurementSystem* aSystem) const {
    for (size_t i = 0; i < FMeasurementSystems.size(); ++i) {
        if (FMeasurementSystems[i].get() == aSystem) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// ---- Positions and hand-over

void TqelMeasurementControl::positionReceived(TqelMeasurementSystem* aSender,
                                              const RqelPositionRec& aPosition) {
    // While receiving is off, positions reach neither the owner nor the hand-over bookkeeping.
    if (!FDataReceiving) {
        return;
    }
    // The first position after receiving goes on starts the hand-over cycle.
    if (!FCycleTimer->isActive()) {
        FCycleTimer->start();
    }
    const TqelFieldSettings* field = aSender ? aSender->Field() : nullptr;
    if (FCallback) {
        // TransposePos keeps a position at (0, 0) as it is.
        FCallback->positionReceived(this, field ? field->TransposePos(aPosition) : aPosition);
    }
    // With a single driver there is nothing to hand over to.
    if (FMeasurementSystems.size() < 2) {
        return;
    }
    TqelAntennaList* antennas = getAntennaList();
    TqelAntennaData* transponder =
        antennas ? antennas->ItemByAntennaID(aPosition.AntennaID) : nullptr;
    if (!transponder) {
        return;
    }
    // Inside the sender's box the time is refreshed. Outside, the transponder moves only after
    // more than kLostAfterMs without a valid position and with quality below 10. Last valid 6 s
    // ago with quality 8 moves; with quality 12 it stays.
    if (field && field->InMeasurementBox(aPosition)) {
        transponder->setMeasurementSystemLastValidAt(Now());
    } else if (qel::LongerAgoThan(transponder->MeasurementSystemLastValidAt(), kLostAfterMs) &&
               transponder->Quality() < kLostBelowQuality) {
        // A sender not in the list gives index -1.
        HandOverTransponder(IndexOf(aSender), aPosition.AntennaID);
    }
}

void TqelMeasurementControl::HandOverTransponder(int32_t anIndex, uint16_t anAntennaID) {
    TqelAntennaList* antennas = getAntennaList();
    TqelAntennaData* transponder = antennas ? antennas->ItemByAntennaID(anAntennaID) : nullptr;
    // Balls and reference transponders stay where they are.
    if (!transponder || transponder->TPRole() != 0) {
        return;
    }
    // The sender counts as the system to leave only when the transponder is recorded on it;
    // otherwise -1 is passed.
    const bool onThatSystem = anIndex >= 0 && transponder->MeasurementSystemIndex() == anIndex;
    qel::MoveToNextSystem(FMeasurementSystems, *transponder, anAntennaID, anIndex,
                          onThatSystem ? anIndex : -1);
}

void TqelMeasurementControl::CycleTimerTimer() {
    // Every tick (kCycleIntervalMs) hands on every enabled transponder with no valid position for
    // more than kCycleAfterMs; HandOverTransponder still skips roles other than 0.
    if (FMeasurementSystems.size() < 2) {
        return;
    }
    TqelAntennaList* antennas = getAntennaList();
    if (!antennas) {
        return;
    }
    for (int32_t i = 0; i < antennas->Count(); ++i) {
        TqelAntennaData* transponder = antennas->GetItems(i);
        if (transponder->Enabled() == 0 ||
            !qel::LongerAgoThan(transponder->MeasurementSystemLastValidAt(), kCycleAfterMs)) {
            continue;
        }
        const int32_t index = transponder->MeasurementSystemIndex();
        // An index outside the list is passed as -1. An index inside it equals
        // MeasurementSystemIndex, so HandOverTransponder treats the transponder as on that system.
        HandOverTransponder(index >= 0 && index < Count() ? index : -1, transponder->AntennaID());
    }
}

// Unlike HandOverTransponder there is no role check, so balls and reference transponders move too.
void TqelMeasurementControl::CycleMeasurementSystem(uint16_t anAntennaID) {
    if (FMeasurementSystems.size() < 2) {
        return;
    }
    TqelAntennaList* antennas = getAntennaList();
    TqelAntennaData* transponder = antennas ? antennas->ItemByAntennaID(anAntennaID) : nullptr;
    if (!transponder) {
        return;
    }
    const int32_t index = transponder->MeasurementSystemIndex();
    qel::MoveToNextSystem(FMeasurementSystems, *transponder, anAntennaID, index,
                          index >= 0 && index < Count() ? index : -1);
}

void TqelMeasurementControl::ActivateTransponder(uint16_t anAntennaID) {
    if (!FMeasurementSystems.empty()) {
        // Index -1 means there is no system to leave. It runs with a single driver as well, unlike
        // the cycle paths.
        HandOverTransponder(-1, anAntennaID);
    }
}

void TqelMeasurementControl::DeactivateTransponder(uint16_t anAntennaID) {
    for (const auto& system : FMeasurementSystems) {
        system->DeactivateTransponder(anAntennaID);
    }
}

// ---- Reports of the drivers

void TqelMeasurementControl::log(TqelMeasurementSystem* aSender, const QString& aText) {
    if (FCallback) {
        // A driver not in the list is reported with index -1.
        FCallback->log(IndexOf(aSender), aText);
    }
}

void TqelMeasurementControl::status(TqelMeasurementSystem* aSender, int32_t aMessageID,
                                    const QString& aText) {
    if (FCallback) {
        FCallback->status(IndexOf(aSender), aMessageID, aText);
    }
}

void TqelMeasurementControl::error(TqelMeasurementSystem* aSender, int32_t aMessageID,
                                   const QString& aText) {
    if (FCallback) {
        FCallback->error(IndexOf(aSender), aMessageID, aText);
    }
}

void TqelMeasurementControl::stateChanged(TqelMeasurementSystem* aSender,
                                          TqelStartupSequence aState) {
    if (FCallback) {
        FCallback->stateChanged(IndexOf(aSender), aState);
    }
}

void TqelMeasurementControl::event(TqelMeasurementSystem* aSender, uint8_t anEventCode,
                                   int32_t aParameter) {
    if (FCallback) {
        // The event carries the sender itself, not its index.
        FCallback->event(aSender, anEventCode, aParameter);
    }
}

TqelAntennaList* TqelMeasurementControl::getAntennaList() {
    // Without a callback there is no antenna list, so every hand-over path returns early.
    return FCallback ? FCallback->getAntennaList() : nullptr;
}
