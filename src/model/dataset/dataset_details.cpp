// Details of a recording: the preparation it is recorded for.

#include <QFileInfo>

#include "database/athletes.h"
#include "database/prepare_children.h"
#include "database/prepare_recording.h"
#include "foundation/translation.h"
#include "model/dataset/dataset.h"
#include "model/transponder/transponder_data.h"
#include "platform/exception.h"

void TqelDataset::setPrepareRecordingID(int32_t aValue) {
    if (!FDatabase) {
        throw Exception(qel::Translate("No database connection is active"));
    }
    if (aValue == FPrepareRecordingID) {
        return;
    }
    FAntennaToTransponderID.Reset();
    FTransponders.Clear();
    FTransponderIDToIndex.Reset();
    FPrepareRecordingID = aValue;

    if (!FPrepareRec) {
        FPrepareRec = std::make_unique<TqelPrepareRecording>(FDatabase);
    }
    if (!FDBPrepareRecordings) {
        FDBPrepareRecordings = std::make_unique<TqeldbPrepareRecordings>(FDatabase);
    }
    FDBPrepareRecordings->GetPrepareRecordingAndAntennas(aValue, FPrepareRec.get());
    FDBPrepareRecordings->GetCameraSetup(FPrepareRec.get());
    if (FTeamID == 0) {
        setTeamID(FPrepareRec->TeamID());
    }
    if (FRecordingType == 0) {
        FRecordingType = FPrepareRec->DatasetType();
    }
    if (FDBPlayers) {
        FDBPlayers->LoadPrepareRec(aValue);
        if (FDBPlayers->Count() == 0 && FTeamID != 0) {
            FDBPlayers->Find(FTeamID, QString(), QString(), QString(), true, QString());
        }
    }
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
        if (!prepared->Enabled()) {
            continue;
        }
        // One unusable antenna id must not cost the recording the other transponders.
        try {
            AddTransponder(prepared->Antenna1ID(), prepared.get(), 0);
        } catch (const qel::ETransponderRefused& e) {
            LogMessage(QStringLiteral("TqelDataset.PrepareRecordingID: %1").arg(e.Message()));
        }
    }
}
