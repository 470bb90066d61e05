// Details of a recording: its times, its database key and the preparation it is recorded for.

#include <QFileInfo>
#include <mutex>

#include "analysis/framework/calculation.h"
#include "database/athletes.h"
#include "database/datasets/transponder_rows.h"
#include "database/prepare_children.h"
#include "database/prepare_recording.h"
#include "foundation/translation.h"
#include "model/blocks/time_on_ice.h"
#include "model/dataset/dataset.h"
#include "model/groups/game.h"
#include "model/transponder/transponder_data.h"
#include "platform/exception.h"

namespace {

// Timestamps here count in days, so dividing milliseconds by this adds a fraction of a day:
// 43200000 ms adds 0.5.
constexpr double kDetailsMSPerDay = 86400000.0;

}  // namespace

void TqelDataset::SetDatasetDetails(TDateTime aStartTime, int32_t aDurationInMS,
                                    bool aFirstSampleSet) {
    // The timestamp is set first because the training times below are offsets from Timestamp().
    setTimestamp(aStartTime);
    const TqelGame* first = nullptr;
    const TqelGame* last = nullptr;
    {
        std::lock_guard lock(FModelLock);
        // Strict comparisons: among equal times the first game in the list counts.
        for (const auto& game : FGames) {
            // The earliest begin and the latest end may come from different games.
            if (!first || game->BeginTimeInMS() < first->BeginTimeInMS()) {
                first = game.get();
            }
            if (!last || game->EndTimeInMS() > last->EndTimeInMS()) {
                last = game.get();
            }
        }
        // With no games, the training begin and end stay as they were.
        if (first) {
            setBeginTraining(TimeOf(Timestamp() + first->BeginTimeInMS() / kDetailsMSPerDay));
            setEndTraining(TimeOf(Timestamp() + last->EndTimeInMS() / kDetailsMSPerDay));
        }
    }
    FDurationInMS = aDurationInMS;
    FFirstSampleSet = aFirstSampleSet;
    FTimeStampSet = true;
}

void TqelDataset::setRecordingType(int32_t aValue) {
    // A notice goes out only when the value actually changes.
    if (FRecordingType != aValue) {
        FRecordingType = aValue;
        NotifyItemChanged(this, itemDataSet, 0);
    }
}

void TqelDataset::ClockDataToDatabase(IlpmProgress& lProgress) {
    FTimeOnIce->CalculateClockData(lProgress, true);
}

void TqelDataset::SetDBDtsID(int32_t Value) {
    // The whole 64-bit key counts: a file's key with high bits differs from its low 32 bits.
    if (FDatabaseID.load() == int64_t{Value}) {
        return;
    }
    // The new key is pushed into every transponder's database row and into its calculation, if it
    // has one.
    FDatabaseID = int64_t{Value};
    for (int32_t i = 0; i < FTransponders.Count(); ++i) {
        TqelTransponderData* transponder = FTransponders.At(i);
        transponder->DBTransponder().setDtsID(Value);
        if (TqelCalculation* calculation = transponder->Calculation()) {
            // The cadence thread reads the key while it steps the calculation.
            std::lock_guard lock(calculation->ResultLock());
            calculation->setDtsID(Value);
        }
    }
    setChanged(true);
}

void TqelDataset::setPrepareRecordingID(int32_t aValue) {
    // It throws before any state is touched, so a missing connection changes nothing.
    if (!FDatabase) {
        throw Exception(qel::Translate("No database connection is active"));
    }
    // The same id reloads nothing, and the current transponders are kept.
    if (aValue == FPrepareRecordingID) {
        return;
    }
    // The antenna map, the transponder list and the id index are emptied before the new
    // preparation loads; the loop at the end fills the list again.
    FAntennaToTransponderID.Reset();
    FTransponders.Clear();
    FTransponderIDToIndex.Reset();
    FPrepareRecordingID = aValue;

    // Both helpers are created on the first call and reused afterwards.
    if (!FPrepareRec) {
        FPrepareRec = std::make_unique<TqelPrepareRecording>(FDatabase);
    }
    if (!FDBPrepareRecordings) {
        FDBPrepareRecordings = std::make_unique<TqeldbPrepareRecordings>(FDatabase);
    }
    FDBPrepareRecordings->GetPrepareRecordingAndAntennas(aValue, FPrepareRec.get());
    FDBPrepareRecordings->GetCameraSetup(FPrepareRec.get());
    // The team and the recording type come from the preparation only while they are still 0.
    if (FTeamID == 0) {
        setTeamID(FPrepareRec->TeamID());
    }
    if (FRecordingType == 0) {
        FRecordingType = FPrepareRec->DatasetType();
    }
    if (FDBPlayers) {
        FDBPlayers->LoadPrepareRec(aValue);
        // When the preparation lists no players, the players of the dataset's team are searched
        // instead.
        if (FDBPlayers->Count() == 0 && FTeamID != 0) {
            FDBPlayers->Find(FTeamID, QString(), QString(), QString(), true, QString());
        }
    }
    // A field is loaded only if none is set yet. The default field is used when the preparation
    // names none or the named path is not a file.
    if (FFieldDefinitionFile.isEmpty()) {
        TqelClientConfig* config = ClientConfig();
        QString fieldFile;
        if (!FPrepareRec->FieldName().isEmpty()) {
            fieldFile = config->FieldDir() + FPrepareRec->FieldName();
        }
        if (fieldFile.isEmpty() || !QFileInfo(fieldFile).isFile()) {
            fieldFile = config->DefaultField();
        }
        LoadFieldDefinition(fieldFile);
    }
    FDBPrepareRecordings->GetConnectedAgilityTests(FPrepareRec.get());
    for (const auto& test : FPrepareRec->AgilityTests()) {
        AddAgilityDef(test->AglID());
    }
    for (const auto& prepared : FPrepareRec->Transponders()) {
        // Disabled preparation entries get no transponder.
        if (!prepared->Enabled()) {
            continue;
        }
        // One unusable antenna id must not cost the recording the other transponders.
        try {
            // Only the first antenna id is passed when adding the transponder.
            AddTransponder(prepared->Antenna1ID(), prepared.get(), 0);
        } catch (const qel::ETransponderRefused& e) {
            LogMessage(QStringLiteral("TqelDataset.PrepareRecordingID: %1").arg(e.Message()));
        }
    }
}
