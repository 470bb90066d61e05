#include "measurement/drivers/lpm_system.h"

#include <QDir>
#include <QThreadPool>
#include <QTimer>

#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/file_utils.h"
#include "foundation/system/processes.h"
#include "foundation/system/relative_paths.h"
#include "measurement/control/antenna_list.h"
#include "measurement/drivers/lpm_message_codes.h"
#include "platform/date_time.h"

namespace {

// A transponder not heard for this long before the newest sample has no position for the
// on-pitch check.
constexpr int64_t kOnPitchHeardMS = 5000;

// The LPM server computer's account for the log copies; it accepts no other.
const QString kLogAccount = QStringLiteral("vozarad");
const QString kLogPassword = QStringLiteral(";:qartwen;:");

}  // namespace

namespace qel {

bool LPMStoringFileList::TryAdd(const QString& aName) {
    const std::lock_guard lock(FLock);
    if (FNames.contains(aName)) {
        return false;
    }
    FNames << aName;
    return true;
}

void LPMStoringFileList::Remove(const QString& aName) {
    const std::lock_guard lock(FLock);
    FNames.removeAll(aName);
}

}  // namespace qel

// --- Transponders and data logging ---

void TqelLPMSystem::ActivateTransponder(uint16_t anAntennaID) {
    if (anAntennaID != kUncommandedAntenna) {
        SendLPMMessageToAll(MSG_TCP_TP_ACTIVATE, anAntennaID, 0);
    }
}

void TqelLPMSystem::DeactivateTransponder(uint16_t anAntennaID) {
    if (anAntennaID != kUncommandedAntenna) {
        SendLPMMessageToAll(MSG_TCP_TP_DEACTIVATE, anAntennaID, 0);
    }
}

void TqelLPMSystem::PauseTransponder(uint16_t anAntennaID) {
    if (anAntennaID == kUncommandedAntenna) {
        return;
    }
    ++FPauseModeDisabledCount;
    if (FPauseModeDisabledCount > kMaxUnacknowledgedPauses) {
        return;
    }
    SendLPMMessageToAll(MSG_TCP_TP_PAUSE, anAntennaID, static_cast<int32_t>(FPauseTimeInMS));
}

void TqelLPMSystem::SetTransponderStateAfterStart() {
    TqelAntennaList* list = CallBack() ? CallBack()->getAntennaList() : nullptr;
    if (!list) {
        return;
    }
    for (int32_t i = 0; i < list->Count(); ++i) {
        TqelAntennaData* antenna = list->GetItems(i);
        switch (antenna->Enabled()) {
            case 0:
                DeactivateTransponder(antenna->AntennaID());
                break;
            case 1:
                ActivateTransponder(antenna->AntennaID());
                break;
            case 2:
                PauseTransponder(antenna->AntennaID());
                break;
            default:
                break;
        }
    }
}

void TqelLPMSystem::SetAntennaState(uint16_t anAntennaID, int32_t anEnabled) {
    if (FStartUpSequenceInternal != startRunning) {
        return;
    }
    TqelAntennaList* list = CallBack() ? CallBack()->getAntennaList() : nullptr;
    TqelAntennaData* antenna = list ? list->ItemByAntennaID(anAntennaID) : nullptr;
    if (antenna) {
        antenna->setEnabled(anEnabled);
    }
}

void TqelLPMSystem::StartDataLogging() {
    if (FStartUpSequenceInternal != startRunning) {
        FDataLogging = true;
        return;
    }
    FDataLogging = false;
    SendLPMMessageToAll(MSG_TCP_DATALOG_ENABLE, 0, 0);
}

void TqelLPMSystem::StopDataLogging() {
    SendLPMMessageToAll(MSG_TCP_DATALOG_DISABLE, 0, 0);
}

// --- On-pitch check and log copies ---

void TqelLPMSystem::tmrOnPitchTimer() {
    TqelAntennaList* antennas = CallBack() ? CallBack()->getAntennaList() : nullptr;
    if (!Field() || !antennas) {
        return;
    }
    FtmrOnPitch->stop();
    try {
        CheckOnPitch(*antennas);
    } catch (...) {
        // A failed pass is tried again with the next one.
    }
    FtmrOnPitch->start();
}

// Pauses transponders that have been off the pitch for longer than the off-field time or that
// have no valid position, and activates paused ones whose last position is well inside the
// pitch again. Ages are taken on the day's circle, so a pass holds across midnight.
void TqelLPMSystem::CheckOnPitch(TqelAntennaList& anAntennas) {
    const TqelFieldSettings& field = *Field();
    const int64_t left = field.FieldBoxXLeft();
    const int64_t right = field.FieldBoxXRight();
    const int64_t bottom = field.FieldBoxYBottom();
    const int64_t top = field.FieldBoxYTop();
    const int64_t in = FConfig.LPMTPInFieldMM();
    const int64_t off = FConfig.LPMTPOffFieldMM();
    const auto now = static_cast<int32_t>(MilliSecondOfTheDay(Now()));
    // The newest sample's time on the base of the transponders' times (the LPM server's own
    // clock is unrelated to the time of day); none before the first sample since the start.
    const bool sampled = FLPMTime.LastTimeStampInMS() > 0;
    const int32_t lastSample =
        sampled ? FLPMTime.ToDateTimestamp(static_cast<uint32_t>(FLPMTime.LastTimeStampInMS()),
                                           FFirstMeasurementTimestampMS)
                : 0;
    for (int32_t i = 0; i < anAntennas.Count(); ++i) {
        TqelAntennaData* antenna = anAntennas.GetItems(i);
        if (!antenna || antenna->Enabled() == 0) {
            continue;
        }
        const uint16_t id = antenna->AntennaID();
        if (antenna->InPauseMode()) {
            const RqelPositionRec p = antenna->LastKnown();
            if ((p.XinMM != 0 || p.YinMM != 0) && left + in < p.XinMM && p.XinMM < right - in &&
                bottom + in < p.YinMM && p.YinMM < top - in) {
                antenna->setLastOnFieldTime(now);
                ActivateTransponder(id);
            }
            continue;
        }
        RqelPositionRec p = RqelPositionRec::Create();
        if (sampled && qel::MsOfDayDiff(lastSample, antenna->LastTimestamp()) < kOnPitchHeardMS) {
            p = antenna->Weighted(0);
        }
        if (!p.Valid) {
            PauseTransponder(id);
            continue;
        }
        if ((p.XinMM != 0 || p.YinMM != 0) && left - off <= p.XinMM && p.XinMM <= right + off &&
            bottom - off <= p.YinMM && p.YinMM <= top + off) {
            antenna->setLastOnFieldTime(now);
            continue;
        }
        // Off the pitch: counted from the last time on it, or from the first check for one
        // never seen on it (or whose time lies ahead, after a clock change).
        const int64_t offFor = qel::MsOfDayDiff(now, antenna->LastOnFieldTime());
        if (antenna->LastOnFieldTime() == 0 || offFor < 0) {
            antenna->setLastOnFieldTime(now);
        } else if (offFor > FTPOffFieldTimeMS) {
            PauseTransponder(id);
        }
    }
}

void TqelLPMSystem::DoStorePSCPFile(const QString& aFileName, bool aDeleteAfterwards) {
    // Nothing is copied once the program closes: the close ends the copies under way.
    if (!FConfig.LPMStoreDataLog() || qel::ChildProcessesRefused() ||
        !FStoringFileList->TryAdd(aFileName)) {
        return;
    }
    QString savePath = FConfig.LPMSavePath();
    QDir().mkpath(savePath);
    if (!savePath.endsWith(u'/')) {
        savePath += u'/';
    }
    const QString fieldName = Field() ? Field()->FieldName() : QString();
    const QString remote = QStringLiteral("//lpm/") + FLPMLinuxPath + aFileName;
    const QString target = savePath + FormatDateTime(QStringLiteral("yyyymmdd_hhnnss"), Now()) +
                           u'_' + RemoveInvalidFileNameChars(fieldName) + u'_' + aFileName;
    const QString folder = qel::ExecutableFolder();
    const QString pscp = QDir(folder).filePath(QStringLiteral("pscp"));
    const QStringList copy{QStringLiteral("-l"),
                           kLogAccount,
                           QStringLiteral("-pw"),
                           kLogPassword,
                           FIPAbatecServer + QStringLiteral(":") + remote,
                           target};
    const QString plink = QDir(folder).filePath(QStringLiteral("plink"));
    const QStringList remove{QStringLiteral("-ssh"),        QStringLiteral("-l"), kLogAccount,
                             QStringLiteral("-pw"),         kLogPassword,         FIPAbatecServer,
                             QStringLiteral("rm ") + remote};
    const int limitMs = FLogCopyTimeLimitMs > 0 ? FLogCopyTimeLimitMs : qel::kExecuteAndWaitLimitMs;
    QThreadPool::globalInstance()->start([link = FTaskLink, list = FStoringFileList, aFileName,
                                          aDeleteAfterwards, pscp, copy, plink, remove, limitMs] {
        // The original may be the only whole copy of the raw data: it goes only after pscp
        // ended by itself with status 0, not after a failed copy, nor one cut short by the time
        // limit or the close.
        const qel::ProgramOutcome copied = qel::ExecuteAndWaitOutcome(pscp, copy, limitMs);
        if (!copied.Succeeded()) {
            link->Log(QStringLiteral("TdmLPMControl.DoStorePSCPFile not moved %1: pscp %2; the "
                                     "file stays on the LPM server")
                          .arg(aFileName, copied.Failure));
        } else {
            const qel::ProgramOutcome deleted =
                aDeleteAfterwards ? qel::ExecuteAndWaitOutcome(plink, remove, limitMs)
                                  : qel::ProgramOutcome{0, {}};
            link->Log(deleted.Succeeded()
                          ? QStringLiteral("TdmLPMControl.DoStorePSCPFile moved ") + aFileName
                          : QStringLiteral("TdmLPMControl.DoStorePSCPFile copied %1, not deleted "
                                           "on the LPM server: plink %2")
                                .arg(aFileName, deleted.Failure));
        }
        list->Remove(aFileName);
    });
}
