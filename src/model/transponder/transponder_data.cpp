/*
 * Implements the transponder's setup and teardown, the release of its recorded samples, the
 * athlete properties, role changes, text forms, group membership, and the lap and sector lists.
 * Property strings and the database row's columns are read and written under FPropertyLock, and
 * the dataset is notified only after that lock is released. New laps and sectors take
 * FDetectionLock before FListLock, and the dataset hears of them outside the list lock. Energy and
 * the speed-distribution text are handed to the metabolic-power and speed-analysis helpers.
 */
#include "model/transponder/transponder_data.h"

#include "analysis/framework/calculation.h"
#include "analysis/framework/speed_info.h"
#include "database/datasets/live_position.h"
#include "database/datasets/transponder_rows.h"
#include "foundation/translation.h"
#include "model/dataset/dataset.h"
#include "model/field/field.h"
#include "model/groups/group.h"
#include "model/transponder/laps_sectors.h"
#include "model/transponder/metabolic_power.h"
#include "platform/exception.h"

namespace {

// Throws EArgumentOutOfRangeException unless 0 <= anIndex < size. For example, index 3 of a
// three-entry list throws, and index 2 passes.
template <class List>
void CheckTransponderListIndex(const List& aList, int32_t anIndex) {
    // Comparing as int32_t makes a negative index fail the first test instead of wrapping to a
    // large unsigned value.
    if (anIndex < 0 || anIndex >= static_cast<int32_t>(aList.size())) {
        throw EArgumentOutOfRangeException(
            QStringLiteral("Index %1 is outside the list of %2").arg(anIndex).arg(aList.size()));
    }
}

}  // namespace

// The calculation is made last, once FDataSet is set. Without a dataset it gets no analysis
// definition.
TqelTransponderData::TqelTransponderData(TqelDataset* aDataSet, bool aReadingFromStream)
    : FDataSet(aDataSet), FDBTransponder(std::make_unique<TqeldbTransponder>(nullptr)) {
    // The kept-link entries are set to their no-link state before any sample can arrive, as the
    // field comment expects of the constructor.
    DropKeptLinks();
    FTempPosition.Clear();
    FLapsSectorsLastPos.Clear();
    // Without a dataset, the row keeps its own dataset id, and the algorithm stays
    // PositionFunctionUnassigned with sensitivity 0 until setRole or SetPositionFunction selects
    // one.
    if (FDataSet) {
        FDBTransponder->setDtsID(static_cast<int32_t>(FDataSet->DBDtsID()));
        TakeDatasetPositionSettings();
    }
    FAthleteName = qel::Translate("Unknown athlete");
    FCalculation = std::make_unique<TqelCalculation>(
        this, FDataSet ? FDataSet->AnalyzeDef() : nullptr, nullptr, aReadingFromStream);
}

// Frees the owned objects in a fixed order: sectors, laps, the group pointers (which are not
// owned), the row, the live position record and finally the calculation.
TqelTransponderData::~TqelTransponderData() {
    FSectors.clear();
    FLaps.clear();
    FGroups.clear();
    FDBTransponder.reset();
    FDBPosition.reset();
    FCalculation.reset();
}

// The counts drop to zero before their blocks are cleared, so a count read afterwards names no
// freed element.
void TqelTransponderData::ReleaseRecordedMemory() {
    FSampleCount = 0;
    FHeartbeatCount = 0;
    FAccelerometerCount = 0;
    FBatteryCount = 0;
    FSampleIdx10HzWritten = 0;
    DropKeptLinks();
    FAccelerometerIdx10HzLast = 0;
    FSamples.Clear();
    FHeartbeat.Clear();
    FAccelerometer.Clear();
    FAccelerometerFiltered.Clear();
    FBatteryStatus.Clear();
    FSampleIdx10Hz.Clear();
    FMIPDist1Hz.Clear();
    FHeartbeatIdx1Hz.Clear();
    FAccelerometerIdx10Hz.Clear();
    // The published address is cleared before the cache is freed, so the batched reads that fetch
    // entries ahead without the lock never reach a freed block.
    FPositionCacheAddress.store(nullptr, std::memory_order_release);
    FPositionCache.reset();
    // -1 means that no time has a cache entry yet.
    FLatestCachedTime = -1;
}

// Needs FDataSet; every caller here checks it first.
void TqelTransponderData::TakeDatasetPositionSettings() {
    FPositionSensitivity = FDataSet->PositionSensitivity();
    SetPositionFunction(FDataSet->PositionAlgorithm());
}

void TqelTransponderData::setDBPos(std::unique_ptr<TqeldbPosition> aValue) {
    FDBPosition = std::move(aValue);
}

// --- Identity and properties ---

void TqelTransponderData::setTPid(int32_t aValue) {
    // The id goes to the atomic, to the row column under the property lock, and then to the
    // calculation outside the lock. Nothing is notified.
    FTPid = aValue;
    {
        std::lock_guard lock(FPropertyLock);
        FDBTransponder->setTpID(aValue);
    }
    FCalculation->setTransponderID(aValue);
}

// Returns a copy taken under the lock, so a reader never sees a string half-assigned by a setter
// on another thread.
QString TqelTransponderData::ReadText(const QString& aField) const {
    std::lock_guard lock(FPropertyLock);
    return aField;
}

QString TqelTransponderData::VestID() const {
    return ReadText(FVestID);
}
QString TqelTransponderData::AthleteName() const {
    return ReadText(FAthleteName);
}
QString TqelTransponderData::AthleteCategory() const {
    return ReadText(FAthleteCategory);
}
QString TqelTransponderData::Remark() const {
    return ReadText(FRemark);
}
QString TqelTransponderData::ShortCutChar() const {
    return ReadText(FShortCutChar);
}
QString TqelTransponderData::ExternalID() const {
    return ReadText(FExternalID);
}
QString TqelTransponderData::SystemID() const {
    return ReadText(FSystemID);
}

void TqelTransponderData::setShortCutChar(const QString& aValue) {
    std::lock_guard lock(FPropertyLock);
    FShortCutChar = aValue;
}

// An equal value returns with no notice. The notice comes after the lock is released:
// FPropertyLock is not recursive, and a dataset handler that reads a property would otherwise
// block on it.
void TqelTransponderData::StoreNotifying(QString& aField, const QString& aValue) {
    {
        std::lock_guard lock(FPropertyLock);
        if (aField == aValue) {
            return;
        }
        aField = aValue;
    }
    notifyChanged();
}

// The field and its row column change in the same locked region, so a locked reader never sees
// them disagree. For example, setVestID("12") while the id is already "12" changes neither of them
// and sends no notice.
void TqelTransponderData::StoreRowText(QString& aField, const QString& aValue,
                                       void (TqeldbTransponder::*aSetColumn)(const QString&)) {
    {
        std::lock_guard lock(FPropertyLock);
        if (aField == aValue) {
            return;
        }
        aField = aValue;
        ((*FDBTransponder).*aSetColumn)(aValue);
    }
    notifyChanged();
}

void TqelTransponderData::setVestID(const QString& aValue) {
    StoreRowText(FVestID, aValue, &TqeldbTransponder::setVestID);
}

void TqelTransponderData::setExternalID(const QString& aValue) {
    StoreRowText(FExternalID, aValue, &TqeldbTransponder::setExternalID);
}

void TqelTransponderData::setSystemID(const QString& aValue) {
    StoreRowText(FSystemID, aValue, &TqeldbTransponder::setSystemID);
}

// Copying from itself returns at once. No notice is sent.
void TqelTransponderData::AssignFromOther(const TqelTransponderData& aTP) {
    if (&aTP == this) {
        return;
    }
    FRole = aTP.Role();
    FPlayerRole = aTP.PlayerRole();
    FAthleteColor = aTP.AthleteColor();
    FVisibleIn3D = aTP.VisibleIn3D();
    // Reads the raw atomic rather than the getter, so an unset 0 is copied as 0 rather than as
    // 220.
    FAthleteMaxHeartbeat = aTP.FAthleteMaxHeartbeat.load();
    FAthleteMaxSpeed = aTP.AthleteMaxSpeed();
    FAthleteMaxAcceleration = aTP.AthleteMaxAcceleration();
    FAthleteMaxDeceleration = aTP.AthleteMaxDeceleration();
    FShirtNumber = aTP.ShirtNumber();
    FAthleteWeight = aTP.AthleteWeight();
    FAthleteHeight = aTP.AthleteHeight();
    FAthleteRecon = aTP.AthleteRecon();
    FAthleteFTP = aTP.AthleteFTP();
    FAthleteFTPtime = aTP.AthleteFTPtime();
    FAthletePreferredArm = aTP.AthletePreferredArm();
    FBadData = aTP.BadData();
    FBadHB = aTP.BadHB();
    // The source's strings are read through its getters, each taking the source's lock, before
    // this lock is taken, so the two property locks are never held together.
    const QString name = aTP.AthleteName();
    const QString externalID = aTP.ExternalID();
    const QString systemID = aTP.SystemID();
    const QString category = aTP.AthleteCategory();
    const QString remark = aTP.Remark();
    // Held to the end of the method, so that the strings and the row columns change as one.
    std::lock_guard lock(FPropertyLock);
    FAthleteName = name;
    FExternalID = externalID;
    FSystemID = systemID;
    FAthleteCategory = category;
    FRemark = remark;
    FDBTransponder->setAthleteName(name);
    FDBTransponder->setSystemID(systemID);
    FDBTransponder->setMaxHB(FAthleteMaxHeartbeat.load());
    FDBTransponder->setColor(static_cast<int32_t>(FAthleteColor.load()));
}

void TqelTransponderData::notifyChanged() {
    if (FDataSet) {
        FDataSet->notifyTransponderChanged(this);
    }
}

void TqelTransponderData::setRole(TqelTransponderRole aValue) {
    // exchange gives the former role: setting the same role returns without a notice.
    if (FRole.exchange(aValue) == aValue) {
        return;
    }
    // The settings are taken before the change, so that the comparison below can tell whether they
    // moved.
    const uint8_t algorithm = FPositionAlgorithm.load();
    const int32_t sensitivity = FPositionSensitivity.load();
    // A ball always uses linear interpolation over 10 steps of 10 ms. Another role takes the
    // dataset's settings; without a dataset, it keeps whatever settings it had.
    if (aValue == roleBall) {
        FPositionSensitivity = 10;
        SetPositionFunction(posLinearInterpolation);
    } else if (FDataSet) {
        TakeDatasetPositionSettings();
    }
    // The positions kept so far were worked out with the former role's settings.
    if (FPositionAlgorithm.load() != algorithm || FPositionSensitivity.load() != sensitivity) {
        invalidatePositionCache();
    }
    notifyChanged();
}

// A nonzero PlrID on the row wins and is copied into FPlayerID. A zero on the row leaves the value
// given to setPlayerID.
int32_t TqelTransponderData::PlayerID() {
    std::lock_guard lock(FPropertyLock);
    if (FDBTransponder->PlrID() != 0) {
        FPlayerID = FDBTransponder->PlrID();
    }
    return FPlayerID;
}

void TqelTransponderData::setDBPlayerID(int32_t aValue) {
    std::lock_guard lock(FPropertyLock);
    FDBTransponder->setPlrID(aValue);
}

// Empty when no player id is known at all, or when the row has no player assigned.
QString TqelTransponderData::PlayerRegistrationID() const {
    std::lock_guard lock(FPropertyLock);
    if (FPlayerID == 0 && FDBTransponder->PlrID() == 0) {
        return {};
    }
    if (!FDBTransponder->PlayerAssigned()) {
        return {};
    }
    return FDBTransponder->Player().RegistrationID();
}

// 0 means "not set" and reads as 220.
int32_t TqelTransponderData::AthleteMaxHeartbeat() const {
    const int32_t value = FAthleteMaxHeartbeat.load();
    return value == 0 ? 220 : value;
}

// Position algorithms: PositionAlgorithm and SetPositionFunction live in
// position_algorithms.cpp.
// End of position algorithms

QString TqelTransponderData::ToString() {
    return ToString(ttsDefault);
}

// ttsDefault is replaced by the client setting. If that setting is ttsDefault or a value not
// listed here, the athlete name is returned. For example, ttsNameAndTransponderID gives "(12)
// Name".
QString TqelTransponderData::ToString(TqelTransponderToStringType aType) {
    if (aType == ttsDefault) {
        aType = ClientConfig()->DefaultTransponderToString();
    }
    switch (aType) {
        case ttsNameAndTransponderID:
            return QStringLiteral("(") + VestID() + QStringLiteral(") ") + AthleteName();
        case ttsNameAndShirtNumber:
            return AthleteName() + QStringLiteral(" (") + QString::number(ShirtNumber()) +
                   QStringLiteral(")");
        case ttsTransponderID:
            return VestID();
        case ttsShirtNumber:
            return QString::number(ShirtNumber());
        default:
            return AthleteName();
    }
}

// --- Groups, laps and sectors ---

void TqelTransponderData::AddedToGroup(TqelGroup* aGroup) {
    // A group already present is not added again, so RemovedFromGroup's single removal takes it
    // out completely.
    std::lock_guard lock(FListLock);
    if (!FGroups.contains(aGroup)) {
        FGroups.append(aGroup);
    }
}

void TqelTransponderData::RemovedFromGroup(TqelGroup* aGroup) {
    std::lock_guard lock(FListLock);
    FGroups.removeOne(aGroup);
}

int32_t TqelTransponderData::GroupCount() const {
    std::lock_guard lock(FListLock);
    return static_cast<int32_t>(FGroups.size());
}

// The check and the read run under the same lock. The returned pointer is not owned by the caller.
TqelGroup* TqelTransponderData::getGroup(int32_t anIndex) const {
    std::lock_guard lock(FListLock);
    CheckTransponderListIndex(FGroups, anIndex);
    return FGroups[anIndex];
}

int32_t TqelTransponderData::LapCount() const {
    std::lock_guard lock(FListLock);
    return static_cast<int32_t>(FLaps.size());
}

// The returned lap stays owned by the list and lives until the laps are cleared.
TqelLap* TqelTransponderData::getLap(int32_t anIndex) const {
    std::lock_guard lock(FListLock);
    CheckTransponderListIndex(FLaps, anIndex);
    return FLaps[static_cast<size_t>(anIndex)].get();
}

int32_t TqelTransponderData::SectorCount() const {
    std::lock_guard lock(FListLock);
    return static_cast<int32_t>(FSectors.size());
}

TqelSector* TqelTransponderData::getSector(int32_t anIndex) const {
    std::lock_guard lock(FListLock);
    CheckTransponderListIndex(FSectors, anIndex);
    return FSectors[static_cast<size_t>(anIndex)].get();
}

// FDetectionLock is taken before FListLock, the same order used everywhere in this file.
TqelLap* TqelTransponderData::AddLap(int32_t aTimeInMS) {
    std::lock_guard detection(FDetectionLock);
    auto lap = std::make_unique<TqelLap>(this);
    lap->setEntryInMS(aTimeInMS);
    TqelLap* const added = lap.get();
    TqelLap* closed = nullptr;
    bool closedChanged = false;
    {
        std::lock_guard lock(FListLock);
        if (!FLaps.empty()) {
            closed = FLaps.back().get();
            // The previous last lap is closed at the new lap's entry time. The returned flag tells
            // whether its exit actually changed.
            closedChanged = closed->StoreExitInMS(aTimeInMS);
        }
        FLaps.push_back(std::move(lap));
        // Lap numbers start at 1 and equal the lap's position in the list: the first lap gets 1.
        added->SetLapNumber(static_cast<int32_t>(FLaps.size()));
    }
    // The dataset is told outside the list lock. A lap is announced once it is complete.
    if (closed) {
        if (closedChanged) {
            closed->NotifyExitChanged();
        }
        if (FDataSet) {
            FDataSet->notifyLapAdded(closed);
        }
    }
    // Every group of the transponder hears of the new lap. Its exit is not known yet, so no
    // race moves and no model lock is taken; the list lock keeps the groups from being freed.
    {
        std::lock_guard lock(FListLock);
        for (TqelGroup* group : FGroups) {
            group->MemberNewLap(*added);
        }
    }
    return added;
}

// Works like AddLap, except that the new sector, not the closed one, is announced. The sector also
// joins its lap while the list lock is held.
TqelSector* TqelTransponderData::AddSector(int32_t aTimeInMS, int32_t aSectorIndex,
                                           int32_t aLapIndex) {
    std::lock_guard detection(FDetectionLock);
    auto sector = std::make_unique<TqelSector>(this, aSectorIndex, aLapIndex);
    sector->setEntryInMS(aTimeInMS);
    TqelSector* const added = sector.get();
    TqelSector* closed = nullptr;
    bool closedChanged = false;
    {
        std::lock_guard lock(FListLock);
        if (!FSectors.empty()) {
            closed = FSectors.back().get();
            closedChanged = closed->StoreExitInMS(aTimeInMS);
        }
        FSectors.push_back(std::move(sector));
        added->SetSectorNr(static_cast<int32_t>(FSectors.size()));
        JoinLap(added);
    }
    if (closedChanged) {
        closed->NotifyExitChanged();
    }
    if (FDataSet) {
        // The dataset's callback sees the sector before the general notice.
        if (FDataSet->OnNewSector) {
            FDataSet->OnNewSector(added);
        }
        FDataSet->notifySectorAdded(added);
    }
    return added;
}

// Takes the locks in the same order as AddLap, so the two cannot deadlock. The single notice uses
// itemLap for both lists.
void TqelTransponderData::clearLapsAndSectors() {
    {
        std::lock_guard detection(FDetectionLock);
        std::lock_guard lock(FListLock);
        FSectors.clear();
        FLaps.clear();
    }
    if (FDataSet) {
        FDataSet->NotifyItemsCleared(itemLap);
    }
}

// The detection lock is held across the clear and the new pass; it is recursive, so
// clearLapsAndSectors may take it again. A timestamp of 0 makes updateLapsAndSectors start from
// the beginning of the data.
void TqelTransponderData::ResetLapsAndSectors() {
    std::lock_guard detection(FDetectionLock);
    clearLapsAndSectors();
    FLapsSectorsLastTimeStamp = 0;
    updateLapsAndSectors();
}

// --- Calculations answered by the position, motion and telemetry algorithms ---

// Position algorithms: calcPosition lives in position_algorithms.cpp.
// End of position algorithms
// Motion values: the speeds, calcAcceleration, calcDistance and isOnField live in
// motion_values.cpp.

// Heart-rate, accelerometer, impact and battery values live in heart_values.cpp.
// Energy
double TqelTransponderData::calcEnergy(double aSpeed, double aAccel, double aECCRF) {
    // Uses the field's power factor, or the library default when there is no dataset or no field.
    const TqelField* field = FDataSet ? FDataSet->Field() : nullptr;
    return qel::MetabolicPower(aSpeed, aAccel, aECCRF,
                               field ? field->PowerFactor() : qel::kDefaultPowerFactor);
}

// Speed analysis
QString TqelTransponderData::calcSpeedDistValue(const qel::FormatSettings& aFormatSetting) const {
    // Passes the calculation pointer to the speed-analysis helper, which returns an empty text
    // when there is no analysis.
    return qel::SpeedDistValue(FCalculation.get(), aFormatSetting);
}
// Speed analysis end
