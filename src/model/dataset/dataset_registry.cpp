// The dataset's transponder registry: adding, finding, removing and renumbering transponders,
// with the antenna and id tables kept in step with the list.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "database/athletes.h"
#include "database/available_transponders.h"
#include "database/datasets/player_to_transponder.h"
#include "database/datasets/transponder_rows.h"
#include "database/prepare_recording.h"
#include "foundation/translation.h"
#include "model/dataset/dataset.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/transponder/laps_sectors.h"
#include "model/transponder/transponder_data.h"

namespace {

// An antenna without a prepared transponder that stands for no athlete.
constexpr int32_t UnassignedAntennaID = 16;
// Colors that AssignProperties gives to ball, player-tracking and other inventory roles.
constexpr uint32_t BallColor = 0xFFFFFF;
constexpr uint32_t TrackingColor = 0xFF0000;
constexpr uint32_t AthleteColor = 255;
// A transponder moved to another antenna keeps its last digit.
constexpr int32_t AntennaSearchStep = 10;

// Only ASCII letters count; anything else, including accented letters, digits and '.', ends a word
// in TransponderByLastPartOfName.
bool IsDriveLetter(QChar aChar) {
    const char16_t c = aChar.unicode();
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

int32_t AntennaOfSlot(const TqelTransponderData& aTransponder, int32_t aSlot) {
    // Any slot other than 1 to 3 reads antenna 4.
    switch (aSlot) {
        case 1:
            return aTransponder.Antenna1ID();
        case 2:
            return aTransponder.Antenna2ID();
        case 3:
            return aTransponder.Antenna3ID();
        default:
            return aTransponder.Antenna4ID();
    }
}

// The athlete values an object without a known athlete starts with.
void SetAnonymousAthlete(TqelTransponderData& aTransponder, const QString& aName, uint32_t aColor,
                         int32_t aMaxHeartbeat, double aMaxSpeed) {
    aTransponder.setAthleteName(aName);
    aTransponder.setAthleteCategory(QString());
    aTransponder.setAthleteColor(aColor);
    aTransponder.setAthleteMaxHeartbeat(aMaxHeartbeat);
    aTransponder.setAthleteMaxSpeed(aMaxSpeed);
    // These fixed values apply to every anonymous object, whatever its role.
    aTransponder.setAthleteMaxAcceleration(7);
    aTransponder.setAthleteMaxDeceleration(7);
    aTransponder.setShirtNumber(0);
    aTransponder.setAthleteWeight(80);
    aTransponder.setAthleteHeight(1.8);
    aTransponder.setAthleteFTP(0);
    aTransponder.setAthleteFTPtime(0);
}

}  // namespace

// What AddTransponder settles before the transponder joins the list, so that a refused one
// leaves nothing behind.
struct TqelDataset::NewTransponderPlan {
    // When false, the transponder gets only its antenna and index, with no TPid, vest or athlete.
    bool Registered = true;
    int32_t TPid = 0;
    QString VestID;
    int32_t PlayerID = 0;
    // The antenna id divided by 100; it picks the default player when PlayerID is 0.
    int32_t DefaultPlayerKey = 0;
    // Neither pointer is owned by the plan.
    TqelPrepareTransponder* PrepTP = nullptr;
    TqelAvailableTransponder* Available = nullptr;
};

TqelTransponderData* TqelDataset::AddTransponder(int32_t anAntennaID,
                                                 TqelPrepareTransponder* aPrepTP,
                                                 int32_t aPlayerId) {
    // An antenna outside the table is refused before anything changes.
    if (!qel::AntennaTable::InRange(anAntennaID)) {
        throw qel::ETransponderRefused(QStringLiteral("The antenna id %1 lies outside 0..%2")
                                           .arg(anAntennaID)
                                           .arg(qel::AntennaTable::Size - 1));
    }
    const qel::AntennaEntry entry = FAntennaToTransponderID.Entry(anAntennaID);
    // An antenna already in use returns its transponder unchanged, and aPrepTP and aPlayerId are
    // then ignored.
    if (entry.TransponderIndex != -1) {
        return FTransponders.At(entry.TransponderIndex);
    }
    // Planning comes before the append, so if it throws, the list and the tables stay unchanged.
    const NewTransponderPlan plan = PlanTransponder(anAntennaID, aPrepTP, aPlayerId);

    auto owned = std::make_unique<TqelTransponderData>(this, false);
    TqelTransponderData* transponder = owned.get();
    // Appended but not yet counted; Publish makes it visible later.
    const int32_t index = FTransponders.Append(std::move(owned));
    try {
        transponder->setAntenna1ID(static_cast<uint16_t>(anAntennaID));
        transponder->SetTPIndex(index);
        FAntennaToTransponderID.Set(anAntennaID, {static_cast<int16_t>(index), 1});
        // An unregistered transponder is published at once, without setInitialized, a live
        // position or a notice.
        if (!plan.Registered) {
            FTransponders.Publish();
            return transponder;
        }
        transponder->setVestID(plan.VestID);
        // FMaxTransponderID tracks the highest id handed out, which later planning starts above.
        FMaxTransponderID = std::max(FMaxTransponderID, plan.TPid);
        FTransponderIDToIndex.Set(plan.TPid, index);
        transponder->setTPid(plan.TPid);
        AssignProperties(*transponder, index, plan);
    } catch (...) {
        // Rollback: the antenna entries are cleared, and the pending entry is dropped last.
        UnregisterAntennas(*transponder);
        // If the failure came before the id was mapped, the id may belong to another transponder,
        // and that entry has to stay.
        if (FTransponderIDToIndex.Index(plan.TPid) == index) {
            FTransponderIDToIndex.Set(plan.TPid, -1);
        }
        FTransponders.DropPending();
        throw;
    }
    // Counted only now, complete, for the readers on the cadence thread.
    FTransponders.Publish();
    transponder->setInitialized(true);
    transponder->InitLiveDBPosition();
    NotifyItemAdded(transponder, itemTransponder, plan.TPid);
    return transponder;
}

TqelDataset::NewTransponderPlan TqelDataset::PlanTransponder(int32_t anAntennaID,
                                                             TqelPrepareTransponder* aPrepTP,
                                                             int32_t aPlayerId) {
    NewTransponderPlan plan;
    plan.PrepTP = aPrepTP;
    // Example: antenna 1234 gives key 12.
    plan.DefaultPlayerKey = anAntennaID / 100;
    if (aPrepTP) {
        plan.TPid = aPrepTP->TPid();
        plan.VestID = aPrepTP->VestID();
        plan.PlayerID = aPrepTP->PlrId();
        // The inventory is searched only when the prepared transponder names no player.
        if (plan.PlayerID == 0 && FDBPrepareRecordings) {
            plan.Available = AvailableByAntenna(anAntennaID);
        }
    } else {
        if (anAntennaID == UnassignedAntennaID) {
            plan.Registered = false;
            return plan;
        }
        // The tens digit of the antenna: 1234 gives (34)/10 = 3 and the prefix "3"; a tens digit
        // of 0 gives no prefix.
        const int32_t digit = (anAntennaID % 100) / 10;
        const QString prefix = digit == 0 ? QString() : QString::number(digit);
        if (FDBPrepareRecordings) {
            if (FPrepareRec) {
                // Example: a prepared maximum of 5 and FMaxTransponderID 9 give 6, which is raised
                // to 10, and the search for a free id starts there.
                int32_t tpid = static_cast<uint16_t>(FPrepareRec->MaxTransponderID() + 1);
                if (tpid < FMaxTransponderID) {
                    tpid = FMaxTransponderID + 1;
                }
                plan.TPid = NextFreeTPid(tpid);
            } else {
                plan.TPid = FMaxTransponderID + 1;
            }
            plan.Available = AvailableByAntenna(anAntennaID);
            plan.VestID = plan.Available ? plan.Available->Description()
                                         : prefix + QString::number(plan.TPid);
        } else {
            plan.TPid = NextFreeTPid(1);
            // Example: antenna 1234 with no inventory database gives the vest "3" followed by
            // "12", that is "312".
            plan.VestID = prefix + QString::number(anAntennaID / 100);
        }
        plan.PlayerID = aPlayerId;
    }
    // Checked on every branch, the prepared one included; NextFreeTPid returns MaxID + 1 when
    // every id is taken, and that is refused here.
    if (!qel::TransponderIDTable::InRange(plan.TPid)) {
        throw qel::ETransponderRefused(
            QStringLiteral("The transponder id %1 of antenna %2 lies outside 0..%3")
                .arg(plan.TPid)
                .arg(anAntennaID)
                .arg(qel::TransponderIDTable::MaxID));
    }
    return plan;
}

int32_t TqelDataset::NextFreeTPid(int32_t aFirst) const {
    int32_t tpid = aFirst;
    // Probes upwards one id at a time, with one look-up for each id.
    while (tpid <= qel::TransponderIDTable::MaxID && GetTransponderByTP(tpid)) {
        ++tpid;
    }
    return tpid;
}

// A failing look-up must not stop the transponder from joining: it counts as finding nothing.
TqelAvailableTransponder* TqelDataset::AvailableByAntenna(int32_t anAntennaID) {
    try {
        // Look-up failures are logged and treated as no inventory entry.
        return FDBPrepareRecordings->GetAvailableByAntenna(anAntennaID);
    } catch (const std::exception& e) {
        LogMessage(QStringLiteral("Inventory look-up of antenna %1 failed: %2")
                       .arg(anAntennaID)
                       .arg(QString::fromUtf8(e.what())));
        return nullptr;
    }
}

TqeldbPlayer* TqelDataset::LocatePlayer(int32_t aPlayerID, int32_t aDefaultKey) {
    if (!FDBPlayers) {
        return nullptr;
    }
    try {
        // Player id 0 means the default player for the key.
        return aPlayerID != 0 ? FDBPlayers->Locate(aPlayerID)
                              : FDBPlayers->LocateDefault(aDefaultKey);
    } catch (const std::exception& e) {
        LogMessage(QStringLiteral("Athlete look-up of player %1 failed: %2")
                       .arg(aPlayerID)
                       .arg(QString::fromUtf8(e.what())));
        return nullptr;
    }
}

void TqelDataset::AssignProperties(TqelTransponderData& aTransponder, int32_t anIndex,
                                   const NewTransponderPlan& aPlan) {
    TqelPrepareTransponder* prep = aPlan.PrepTP;
    // Values come from the first source found: a located player, then the inventory entry, then
    // the client defaults for the TPid.
    if (TqeldbPlayer* player = LocatePlayer(aPlan.PlayerID, aPlan.DefaultPlayerKey)) {
        aTransponder.DBTransponder().AssignPlayer(*player);
        AssignPlayerToTransponderData(*player, aTransponder, nrpFirstLast);
        if (!prep) {
            return;
        }
        if (prep->PlrId() != 0) {
            // The prepared name replaces the player's name only when the prepared transponder
            // names a player.
            aTransponder.setAthleteName(prep->AthleteName());
        }
        aTransponder.setShortCutChar(prep->ShortcutChar());
        // Slot 1 is registered again with the prepared first antenna; a combined transponder gets
        // only that one antenna.
        RegisterAntenna(aTransponder, anIndex, 1, prep->Antenna1ID());
        if (!prep->Combined()) {
            RegisterAntenna(aTransponder, anIndex, 2, prep->Antenna2ID());
            RegisterAntenna(aTransponder, anIndex, 3, prep->Antenna3ID());
            RegisterAntenna(aTransponder, anIndex, 4, prep->Antenna4ID());
        }
        return;
    }
    if (const TqelAvailableTransponder* available = aPlan.Available) {
        RegisterAntenna(aTransponder, anIndex, 1, available->Antenna1ID());
        RegisterAntenna(aTransponder, anIndex, 2, available->Antenna2ID());
        RegisterAntenna(aTransponder, anIndex, 3, available->Antenna3ID());
        RegisterAntenna(aTransponder, anIndex, 4, available->Antenna4ID());
        const int32_t role = available->TPRole();
        // A role outside the range still gets the antennas registered above, but role and athlete
        // values stay unchanged.
        if (role < roleAthlete || role > rolePlayerTrackingVaruza) {
            return;
        }
        aTransponder.setRole(static_cast<TqelTransponderRole>(role));
        if (role == roleBall) {
            aTransponder.setAthleteName(qel::Translate("Ball"));
            // The ball gets only a name and a color; its other athlete values stay unchanged.
            aTransponder.setAthleteColor(BallColor);
        } else if (role == rolePlayerTrackingVaruza) {
            SetAnonymousAthlete(aTransponder, QString(), TrackingColor, 0, FMaxSpeed);
        } else {
            // Without a prepared name, the translated "Unknown athlete" is used.
            const QString name = prep && !prep->AthleteName().isEmpty()
                                     ? prep->AthleteName()
                                     : qel::Translate("Unknown athlete");
            SetAnonymousAthlete(aTransponder, name, AthleteColor, 200, FMaxSpeed);
        }
        return;
    }
    const RqelTransponderDefaults defaults =
        ClientConfig()->getTransponderDefault(aTransponder.TPid());
    aTransponder.setRole(defaults.Role);
    aTransponder.setAthleteName(defaults.AthleteName);
    aTransponder.setAthleteCategory(defaults.Category);
    aTransponder.setAthleteColor(defaults.Color);
    aTransponder.setAthleteMaxHeartbeat(defaults.MaxHeartbeat);
    aTransponder.setAthleteMaxSpeed(defaults.MaxSpeed);
    aTransponder.setAthleteMaxAcceleration(defaults.MaxAcceleration);
    aTransponder.setAthleteMaxDeceleration(defaults.MaxAcceleration);
    aTransponder.setShirtNumber(defaults.ShirtNum);
    aTransponder.setAthleteWeight(defaults.Weight);
    aTransponder.setAthleteHeight(defaults.Height);
    aTransponder.setAthleteFTP(defaults.FTP);
    aTransponder.setAthleteFTPtime(defaults.FTPtime);
}

// A further antenna 0 is none; one outside the table cannot be found by, so it is not taken
// either.
void TqelDataset::RegisterAntenna(TqelTransponderData& aTransponder, int32_t anIndex, int32_t aSlot,
                                  int32_t anAntennaID) {
    // Rejected ids leave the slot's previous antenna in place.
    if (anAntennaID == 0 || !qel::AntennaTable::InRange(anAntennaID)) {
        return;
    }
    const auto id = static_cast<uint16_t>(anAntennaID);
    switch (aSlot) {
        case 1:
            aTransponder.setAntenna1ID(id);
            break;
        case 2:
            aTransponder.setAntenna2ID(id);
            break;
        case 3:
            aTransponder.setAntenna3ID(id);
            break;
        default:
            aTransponder.setAntenna4ID(id);
            break;
    }
    // The entry stores both index and slot, so AntennaIndex can report which slot an antenna
    // fills.
    FAntennaToTransponderID.Set(anAntennaID,
                                {static_cast<int16_t>(anIndex), static_cast<uint8_t>(aSlot)});
}

void TqelDataset::UnregisterAntennas(const TqelTransponderData& aTransponder) {
    // Slot 1 is cleared whatever its value; slots 2 to 4 only when set.
    FAntennaToTransponderID.SetIndex(aTransponder.Antenna1ID(), -1);
    for (int32_t slot = 2; slot <= 4; ++slot) {
        if (const int32_t antenna = AntennaOfSlot(aTransponder, slot)) {
            FAntennaToTransponderID.SetIndex(antenna, -1);
        }
    }
}

int32_t TqelDataset::AntennaIndex(int32_t anAntennaID) const {
    // Returns the slot number stored with the antenna's entry.
    return FAntennaToTransponderID.Entry(anAntennaID).Slot;
}

void TqelDataset::setAntennaEntry(int32_t anAntennaID, const qel::AntennaEntry& anEntry) {
    FAntennaToTransponderID.Set(anAntennaID, anEntry);
}

TqelTransponderData* TqelDataset::GetTransponderByAtenna(int32_t anAntennaID) const {
    return FTransponders.At(FAntennaToTransponderID.Entry(anAntennaID).TransponderIndex);
}

TqelTransponderData* TqelDataset::GetTransponderByExternalID(const QString& anExternalID) const {
    for (int32_t i = 0; i < FTransponders.Count(); ++i) {
        TqelTransponderData* transponder = FTransponders.At(i);
        // The comparison ignores case, and the first match in list order wins.
        if (transponder->ExternalID().compare(anExternalID, Qt::CaseInsensitive) == 0) {
            return transponder;
        }
    }
    return nullptr;
}

TqelTransponderData* TqelDataset::GetTransponderByName(const QString& aAthleteName) const {
    for (int32_t i = 0; i < FTransponders.Count(); ++i) {
        TqelTransponderData* transponder = FTransponders.At(i);
        if (transponder->AthleteName().compare(aAthleteName, Qt::CaseInsensitive) == 0) {
            return transponder;
        }
    }
    return nullptr;
}

TqelTransponderData* TqelDataset::TransponderByLastPartOfName(const QString& aAthleteName) const {
    QString text = aAthleteName;
    // Each round drops the trailing word and the character before it, so the text shrinks.
    while (!text.isEmpty()) {
        qsizetype wordStart = text.size();
        // Walks back over the trailing letters to find where the last word starts.
        while (wordStart > 0 && IsDriveLetter(text[wordStart - 1])) {
            --wordStart;
        }
        const QString word = text.mid(wordStart).trimmed();
        // Words shorter than three characters are not searched for.
        if (word.size() >= 3) {
            TqelTransponderData* last = nullptr;
            TqelTransponderData* lastWithInitial = nullptr;
            int32_t candidates = 0;
            for (int32_t i = 0; i < FTransponders.Count(); ++i) {
                TqelTransponderData* transponder = FTransponders.At(i);
                const QString name = transponder->AthleteName();
                // The match is case-sensitive and anywhere in the name.
                if (!name.contains(word, Qt::CaseSensitive)) {
                    continue;
                }
                ++candidates;
                last = transponder;
                // The initial is the first character of the text that remains, not of the original
                // name.
                if (name.startsWith(text[0], Qt::CaseSensitive)) {
                    lastWithInitial = transponder;
                }
            }
            // Example: for "J. Smith", if two names contain "Smith", the last one starting with
            // 'J' wins; otherwise the last match does.
            if (candidates > 1 && lastWithInitial) {
                return lastWithInitial;
            }
            if (last) {
                return last;
            }
        }
        // Example: "J. Smith" with no match becomes "J.", then "J", then empty, and the search
        // ends with nullptr.
        text = wordStart >= 1 ? text.left(wordStart - 1) : QString();
    }
    return nullptr;
}

TqelTransponderSet TqelDataset::ArrayOfAntennaIDsToTransponderSet(
    std::span<const uint16_t> aValue) const {
    TqelTransponderSet result;
    for (const uint16_t antenna : aValue) {
        // Antennas without a transponder are skipped.
        if (const TqelTransponderData* transponder = GetTransponderByAtenna(antenna)) {
            result.include(transponder->TPid());
        }
    }
    return result;
}

int32_t TqelDataset::MaxTPid() const {
    // An empty list gives 0.
    int32_t result = 0;
    for (int32_t i = 0; i < FTransponders.Count(); ++i) {
        result = std::max(result, FTransponders.At(i)->TPid());
    }
    return result;
}

void TqelDataset::removeTransponder(int32_t aTransponderIndex) {
    if (Recording()) {
        throw Exception(QStringLiteral("It is not possible to remove an athlete during recording"));
    }
    TqelTransponderData* transponder = FTransponders.Get(aTransponderIndex);
    // Selection and lap references are cleared before deletion, so neither points at the freed
    // transponder.
    if (FSelectedTransponder == transponder) {
        setSelectedTransponder(nullptr);
    }
    if (FSelectedLap && FSelectedLap->Transponder() == transponder) {
        setSelectedLap(nullptr);
    }
    const int32_t tpid = transponder->TPid();
    // Listeners are told while the transponder is still alive and in the list.
    NotifyItemDeleting(transponder, itemTransponder, tpid);
    {
        std::lock_guard lock(FModelLock);
        // Last group first. An id above 103 can be a member of a group more than once: every
        // one of them leaves.
        while (transponder->GroupCount() > 0) {
            TqelGroup* group = transponder->getGroup(transponder->GroupCount() - 1);
            // Walking backwards lets a deletion leave the unchecked positions unshifted, so every
            // repeated membership is found.
            for (int32_t m = group->MemberCount() - 1; m >= 0; --m) {
                if (group->GetMember(m)->TransponderID() == tpid) {
                    group->DeleteMember(m, false);
                }
            }
            // This drops the group from the transponder's own list, so the outer loop ends.
            transponder->RemovedFromGroup(group);
        }
        // No handball phase may keep using the freed transponder.
        for (const auto& game : FGames) {
            game->ForgetPlayer(transponder);
        }
    }
    UnregisterAntennas(*transponder);
    // The transponder is destroyed only after groups, games and antenna entries have let go of it.
    FTransponders.Extract(aTransponderIndex).reset();
    // Later transponders move down by one, so the id table, the antenna table and each TPIndex are
    // rebuilt.
    RebuildTables();
    NotifyItemDeleted(itemTransponder, tpid);
    SetModified(true);
}

void TqelDataset::RebuildTables() {
    // Keeps the table size and clears every entry.
    FTransponderIDToIndex.Reset(FTransponderIDToIndex.Size());
    for (int32_t i = 0; i < FTransponders.Count(); ++i) {
        TqelTransponderData* transponder = FTransponders.At(i);
        if (qel::TransponderIDTable::InRange(transponder->TPid())) {
            FTransponderIDToIndex.Set(transponder->TPid(), i);
        }
        transponder->SetTPIndex(i);
        // Only the index changes; the slot stored for each antenna stays.
        FAntennaToTransponderID.SetIndex(transponder->Antenna1ID(), i);
        for (int32_t slot = 2; slot <= 4; ++slot) {
            if (const int32_t antenna = AntennaOfSlot(*transponder, slot)) {
                FAntennaToTransponderID.SetIndex(antenna, i);
            }
        }
    }
}

void TqelDataset::RenumberTransponders() {
    {
        std::lock_guard lock(FModelLock);
        for (const auto& group : FGroups) {
            // Group members are found by transponder id, and ids change below, so every group is
            // emptied first.
            group->ClearMembers();
        }
    }
    const int32_t count = FTransponders.Count();
    FTransponderIDToIndex.Reset(count);
    for (int32_t i = 0; i < count; ++i) {
        // Ids become list positions, 0 to count - 1, and the id table is sized to count.
        FTransponders.At(i)->setTPid(i);
        FTransponderIDToIndex.Set(i, i);
    }
}

void TqelDataset::HandleTransponderFromOther(const TqelTransponderData& aTransponder) {
    // Matched by first antenna; a transponder with no local counterpart is ignored.
    TqelTransponderData* local = GetTransponderByAtenna(aTransponder.Antenna1ID());
    if (!local) {
        return;
    }
    local->AssignFromOther(aTransponder);
    notifyTransponderChanged(local);
    // The merged values are saved only while recording with live positions stored and a
    // transponder database open.
    if (Recording() && StoreLivePositions() && FDBTransponders) {
        FDBTransponders->Save(&local->DBTransponder());
    }
}

int32_t TqelDataset::FreeAntennaID(int32_t aFirst, std::span<const int32_t> aAlsoTaken) const {
    // Steps by ten so the last digit stays. Example: if 1203 is taken, 1213 is tried next; a
    // negative start begins at 0; running off the table throws.
    for (int32_t antenna = std::max(aFirst, 0); qel::AntennaTable::InRange(antenna);
         antenna += AntennaSearchStep) {
        const bool taken =
            FAntennaToTransponderID.Entry(antenna).TransponderIndex != -1 ||
            std::find(aAlsoTaken.begin(), aAlsoTaken.end(), antenna) != aAlsoTaken.end();
        if (!taken) {
            return antenna;
        }
    }
    throw qel::ETransponderRefused(QStringLiteral("No free antenna id"));
}

void TqelDataset::MergeTranspondersFromDataset(TqelDataset& aSource, int32_t aSyncMarkerSourceMS,
                                               int32_t aSyncMarkerOwnMS) {
    // Its list would grow under the walk.
    if (&aSource == this) {
        throw qel::ESampleEditRefused(QStringLiteral("A dataset cannot be merged into itself"));
    }
    if (Recording() || aSource.Recording()) {
        throw qel::ESampleEditRefused(
            QStringLiteral("Transponders cannot be merged while a dataset records"));
    }
    // Example: a source marker at 5000 and an own marker at 12000 shift the source samples by
    // +7000 ms.
    const int64_t offset = int64_t{aSyncMarkerOwnMS} - aSyncMarkerSourceMS;
    // The offset is passed on as a 32-bit value, so a difference outside that range is refused.
    if (offset < INT32_MIN || offset > INT32_MAX) {
        throw EArgumentOutOfRangeException(
            QStringLiteral("The sync markers %1 ms and %2 ms lie too far apart")
                .arg(aSyncMarkerSourceMS)
                .arg(aSyncMarkerOwnMS));
    }
    // Every antenna is settled first: all transponders arrive, or none.
    const int32_t count = aSource.TransponderCount();
    std::vector<int32_t> antennas;
    antennas.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // All antennas are reserved first, so if FreeAntennaID throws, no transponder has been
        // added yet.
        antennas.push_back(FreeAntennaID(aSource.getTransponder(i)->Antenna1ID(), antennas));
    }
    for (int32_t i = 0; i < count; ++i) {
        const TqelTransponderData& source = *aSource.getTransponder(i);
        // With no prepared transponder and player 0, each new transponder is planned from its
        // antenna alone.
        TqelTransponderData& local = *AddTransponder(antennas[static_cast<size_t>(i)], nullptr, 0);
        local.AssignFromOther(source);
        // The source samples are appended, shifted by the offset, and the indexes are then rebuilt
        // from the samples.
        local.AppendTransponderData(static_cast<int32_t>(offset), source);
        local.RebuildIndexesFromSamples(false);
    }
}
