/*
 * Keeps one part of a game: its name, span, class, rest time, field dimensions, guids and the
 * gtPart group holding its members. Setters store under the dataset's model lock and act only when
 * the value changed. The span setters keep the begin no later than the end and pass the begin of
 * part 1 and the end of the last part on to the game. They also notify the dataset, write a begin
 * or end marker while live positions are being stored, and flag each member's most intense
 * distance for a new search.
 */
#include <algorithm>

#include <mutex>

#include "analysis/framework/calculation.h"
#include "analysis/intensity/mip_info.h"
#include "database/database.h"
#include "database/datasets/markers.h"
#include "model/dataset/dataset.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/groups/model_lock.h"
#include "platform/date_time.h"
#include "platform/guid_text.h"

namespace {

constexpr int32_t kBeginMarker = 1;
constexpr int32_t kEndMarker = 2;

// The part's span changed: its members' most intense distances must be searched again.
void MarkMemberDistancesForRecalculation(const TqelGroup* aGroup) {
    if (!aGroup) {
        return;
    }
    for (int32_t i = 0; i < aGroup->MemberCount(); ++i) {
        const TqelGroupMember* member = aGroup->GetMember(i);
        TqelCalculation* calculation = member ? member->Calculation() : nullptr;
        if (!calculation) {
            continue;
        }
        std::lock_guard lock(calculation->ResultLock());
        if (TqelMIPInfo* mip = calculation->GameSpeedInfo()) {
            mip->GameSpeedResultDistance().setRecalculateNeeded(true);
        }
    }
}

QString TimeText(int32_t aTimeInMS) {
    // The milliseconds become a fraction of a day for FormatDateTime: 5,400,000 ms is 0.0625 of a
    // day, an hour and a half.
    return FormatDateTime(QStringLiteral("h:nn:ss"), aTimeInMS / 86400000.0);
}

}  // namespace

TqelGamePart::TqelGamePart(TqelGame* aGame, int32_t aID, bool aCreateGroup)
    : FID(aID), FGame(aGame) {
    // A part made for reading (aCreateGroup false) gets no guids and no group here; readFromStream
    // supplies or generates both.
    if (aCreateGroup) {
        FGUID = qel::GuidToString(qel::NewGuid());
        FEndGUID = qel::NewGuid();
        FBeginGUID = qel::NewGuid();
    }
    setInitialized(true);
    TqelDataset* dataset = Dataset();
    if (aCreateGroup && dataset) {
        FGroup = dataset->addGroup(FGame, gtPart);
        FGroup->setPart(this);
        FGroup->AddTranspondersFromGame();
    }
}

// The part group stays in the dataset; whoever frees the part clears its reference there.
TqelGamePart::~TqelGamePart() {
    FGroup = nullptr;
    FGame = nullptr;
}

TqelDataset* TqelGamePart::Dataset() const {
    return FGame ? FGame->Dataset() : nullptr;
}

void TqelGamePart::NotifyChanged() {
    if (TqelDataset* dataset = Dataset()) {
        dataset->notifyGamePartChanged(this);
    }
}

QString TqelGamePart::PartCode() const {
    auto hex4 = [](int32_t aValue) {
        // Each value becomes at least four upper-case hex digits: game 26, part 3 gives 001A0003;
        // a value above 0xFFFF or a negative one gives more digits.
        return QString::number(static_cast<uint32_t>(aValue), 16).toUpper().rightJustified(4, u'0');
    };
    return hex4(FGame ? FGame->ID() : 0) + hex4(FID);
}

QString TqelGamePart::GamePartName() const {
    return (FGame ? FGame->Name() : QString()) + QStringLiteral("/") + FPartName;
}

template <class T>
void TqelGamePart::StoreNotifying(T& aField, const T& aValue) {
    {
        qel::ModelLockGuard lock(Dataset());
        if (aField == aValue) {
            return;
        }
        aField = aValue;
    }
    NotifyChanged();
}

void TqelGamePart::setPartName(const QString& aValue) {
    StoreNotifying(FPartName, aValue);
}

void TqelGamePart::setPartClass(int32_t aValue) {
    StoreNotifying(FPartClass, aValue);
}

void TqelGamePart::setRestTimeInMS(int32_t aValue) {
    // The rest time is atomic and is swapped without the model lock.
    if (FRestTimeInMS.exchange(aValue) != aValue) {
        NotifyChanged();
    }
}

void TqelGamePart::setFieldDimensions(const QString& aValue) {
    StoreNotifying(FFieldDimensions, aValue);
}

void TqelGamePart::setPartIsEnded(bool aValue) {
    {
        qel::ModelLockGuard lock(Dataset());
        if (FPartIsEnded == aValue) {
            return;
        }
        FPartIsEnded = aValue;
    }
    // Reopening a part reopens the game; ending a part leaves the game as it is.
    if (!aValue && FGame) {
        FGame->setGameIsEnded(false);
    }
}

void TqelGamePart::setBeginTimeInMS(int32_t aValue) {
    TqelDataset* dataset = Dataset();
    qel::ModelLockGuard lock(dataset);
    if (aValue == FBeginTimePartInMS) {
        return;
    }
    FBeginTimePartInMS = aValue;
    // A running part is kept at zero length, its end following the begin. For an ended part from
    // 1,000 to 5,000, a begin of 2,000 keeps the end and the part stays ended; a begin of 6,000
    // pulls the end to 6,000 and reopens it.
    if (!FPartIsEnded) {
        FEndTimeInMS = aValue;
    }
    if (FEndTimeInMS < aValue) {
        setEndTimeInMS(aValue);
    }
    setPartIsEnded(FBeginTimePartInMS < FEndTimeInMS);
    // Only the part with id 1 moves the game's begin.
    if (FID == 1 && FGame) {
        FGame->setBeginTimeInMS(aValue);
    }
    if (dataset) {
        // Rest times are recomputed on every begin change, but on end changes only when not
        // recording.
        dataset->RecalculatePartsRestTime();
        NotifyChanged();
        WriteGameMarker(kBeginMarker, aValue);
    }
    MarkMemberDistancesForRecalculation(FGroup);
}

void TqelGamePart::setEndTimeInMS(int32_t aValue) {
    TqelDataset* dataset = Dataset();
    qel::ModelLockGuard lock(dataset);
    if (aValue == FEndTimeInMS) {
        return;
    }
    // An end of zero or less collapses the part to its begin and reopens it; a positive end below
    // the begin drags the begin down with it.
    if (aValue > 0) {
        FEndTimeInMS = aValue;
        if (aValue < FBeginTimePartInMS) {
            FBeginTimePartInMS = aValue;
        }
        setPartIsEnded(FBeginTimePartInMS < FEndTimeInMS);
    } else {
        FEndTimeInMS = FBeginTimePartInMS;
        setPartIsEnded(false);
    }
    // Only the part whose id is PartCount() - 1 moves the game's end: with parts numbered 0 to 2
    // that is part 2.
    if (FGame && FGame->PartCount() == FID + 1) {
        FGame->setEndTimeInMS(FEndTimeInMS);
    }
    if (dataset) {
        if (!dataset->Recording()) {
            dataset->RecalculatePartsRestTime();
        }
        NotifyChanged();
        WriteGameMarker(kEndMarker, FEndTimeInMS);
    }
    MarkMemberDistancesForRecalculation(FGroup);
}

void TqelGamePart::WriteGameMarker(int32_t aMarkerType, int32_t aTimeInMS) {
    TqelDataset* dataset = Dataset();
    if (!dataset || !dataset->Recording() || !dataset->StoreLivePositions() ||
        !dataset->Database()) {
        return;
    }
    // The live clock moves parts on the cadence thread: the row is written on the main
    // thread, whose connection it is, with the values of now.
    const auto dtsID = static_cast<int32_t>(dataset->DBDtsID());
    const int32_t gameID = FGame->ID();
    const int32_t partID = FID;
    const auto lpmTime = static_cast<int32_t>(dataset->LPMTimeStampMS(aTimeInMS));
    // Part 0 is described by the game's name, any other part by its own name.
    const QString description = FID == 0 ? FGame->Name() : FPartName;
    dataset->CallOnMainThread(
        [dataset, dtsID, gameID, partID, aMarkerType, aTimeInMS, lpmTime, description] {
            // The database is looked up again on the main thread, as it may be gone by the time
            // the call runs.
            if (!dataset->Database()) {
                return;
            }
            TqeldbMarkers markers(dataset->Database());
            TqeldbMarker* marker = markers.AddVaruza();
            marker->setDtsID(dtsID);
            marker->setExrID(gameID);
            marker->setPrtID(partID);
            marker->setMarkerType(aMarkerType);
            marker->setTimestampMS(aTimeInMS);
            marker->setLPMTimeMS(lpmTime);
            marker->setDescription(description);
            markers.SaveGameMarker(marker);
        });
}

void TqelGamePart::AssignFromOther(const TqelGamePart& aPart) {
    TqelDataset* dataset = Dataset();
    qel::ModelLockGuard lock(dataset);
    FID = aPart.FID;
    FGUID = aPart.FGUID;
    FPartName = aPart.FPartName;
    int64_t delta = 0;
    if (FGame && aPart.FGame) {
        // Times are shifted by the gap between the other game's first LPM time and this dataset's
        // first sample tick, in 64-bit arithmetic: 10,000 against 4,000 moves a part from 1,000 to
        // 2,000 to 7,000 to 8,000.
        delta = int64_t{aPart.FGame->DatasetFirstLPMtime()} -
                (dataset ? int64_t{dataset->FirstSampleTick()} : 0);
    }
    // The end is set first and the begin second, each through its setter, so clamping,
    // notifications and markers all apply.
    setEndTimeInMS(static_cast<int32_t>(aPart.FEndTimeInMS + delta));
    setBeginTimeInMS(static_cast<int32_t>(aPart.FBeginTimePartInMS + delta));
    FPartClass = aPart.FPartClass;
}

QString TqelGamePart::ToString() const {
    return FPartName + QStringLiteral(" | ") + TimeText(FBeginTimePartInMS) +
           QStringLiteral(" - ") + TimeText(FEndTimeInMS) + QStringLiteral(" (") +
           TimeText(DurationInMS()) + QStringLiteral(")");
}
