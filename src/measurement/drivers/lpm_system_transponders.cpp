#include "measurement/drivers/lpm_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>
#include <cerrno>
#include <cstring>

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

// A log file of the LPM server to copy into Target, and to delete there when Plink is given.
struct LogFileMove {
    QString FileName;
    QString Target;
    QString Pscp;
    // pscp's arguments before the local file's name.
    QStringList CopyArguments;
    QString Plink;
    QStringList DeleteArguments;
    int LimitMs = 0;
};

// Why the copy in aPartial is no whole one; empty when it is. pscp's own word is not enough:
// one that exits 0 may have written nothing.
QString CopyFault(const qel::ProgramOutcome& aCopied, const QString& aPartial) {
    if (!aCopied.Succeeded()) {
        return QStringLiteral("pscp ") + aCopied.Failure;
    }
    const QFileInfo copy(aPartial);
    if (!copy.exists()) {
        return QStringLiteral("pscp wrote no copy");
    }
    if (copy.size() == 0) {
        return QStringLiteral("pscp's copy is empty");
    }
    return {};
}

// The copy's name with its number before the extension; the first copy of a second has none.
QString NumberedTarget(const LogFileMove& aMove, int aNumber) {
    if (aNumber < 2) {
        return aMove.Target;
    }
    const qsizetype dot = aMove.FileName.lastIndexOf(u'.');
    const qsizetype extension = dot < 0 ? 0 : aMove.FileName.size() - dot;
    return aMove.Target.chopped(extension) + u'_' + QString::number(aNumber) +
           aMove.Target.right(extension);
}

// Copies the file, then deletes the original: in a pool thread. Returns the line to log, which
// says where the file is now.
QString MoveLogFile(const LogFileMove& aMove) {
    // Names are to the second, and a clock set back repeats them: a copy never replaces a file,
    // not even a part copy that a failed one left. The first number whose name is free and whose
    // part file this copy creates is taken, so two copies at once never write one part file.
    int number = 1;
    QString target = aMove.Target;
    int claimed = 0;
    while (QFileInfo::exists(target) ||
           (claimed = qel::CreateNewFile(target + QStringLiteral(".part"))) == EEXIST) {
        target = NumberedTarget(aMove, ++number);
    }
    // The copy has the final name only when whole: a cut one never passes for a log.
    const QString partial = target + QStringLiteral(".part");
    QString fault;
    if (claimed != 0) {
        fault = QStringLiteral("the copy could not be made in %1 (%2)")
                    .arg(partial, QString::fromLocal8Bit(std::strerror(claimed)));
    } else {
        const qel::ProgramOutcome copied = qel::ExecuteAndWaitOutcome(
            aMove.Pscp, aMove.CopyArguments + QStringList{partial}, aMove.LimitMs);
        fault = CopyFault(copied, partial);
    }
    if (fault.isEmpty()) {
        // Claimed in one step: a file that took the name meanwhile moves the copy on a number.
        int error = 0;
        while ((error = qel::RenameNoReplace(partial, target)) == EEXIST) {
            target = NumberedTarget(aMove, ++number);
        }
        if (error != 0) {
            fault = QStringLiteral("the copy could not be named %1 (%2)")
                        .arg(target, QString::fromLocal8Bit(std::strerror(error)));
        }
    }
    if (!fault.isEmpty()) {
        // The original may be the only whole copy of the raw data: it stays.
        QString local;
        if (QFile::exists(partial) && !QFile::remove(partial)) {
            local = QStringLiteral(", the part copied stays in ") + partial;
        }
        return QStringLiteral(
                   "TdmLPMControl.DoStorePSCPFile not moved %1: %2; the file stays on "
                   "the LPM server%3")
            .arg(aMove.FileName, fault, local);
    }
    const qel::ProgramOutcome deleted =
        aMove.Plink.isEmpty()
            ? qel::ProgramOutcome{0, {}}
            : qel::ExecuteAndWaitOutcome(aMove.Plink, aMove.DeleteArguments, aMove.LimitMs);
    if (!deleted.Succeeded()) {
        return QStringLiteral(
                   "TdmLPMControl.DoStorePSCPFile copied %1 to %2, not deleted on the "
                   "LPM server: plink %3")
            .arg(aMove.FileName, target, deleted.Failure);
    }
    return QStringLiteral("TdmLPMControl.DoStorePSCPFile moved %1 to %2")
        .arg(aMove.FileName, target);
}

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
    LogFileMove move;
    move.FileName = aFileName;
    move.Target = target;
    move.Pscp = QDir(folder).filePath(QStringLiteral("pscp"));
    move.CopyArguments = QStringList{QStringLiteral("-l"), kLogAccount, QStringLiteral("-pw"),
                                     kLogPassword, FIPAbatecServer + QStringLiteral(":") + remote};
    if (aDeleteAfterwards) {
        move.Plink = QDir(folder).filePath(QStringLiteral("plink"));
        move.DeleteArguments =
            QStringList{QStringLiteral("-ssh"),        QStringLiteral("-l"), kLogAccount,
                        QStringLiteral("-pw"),         kLogPassword,         FIPAbatecServer,
                        QStringLiteral("rm ") + remote};
    }
    move.LimitMs = FLogCopyTimeLimitMs > 0 ? FLogCopyTimeLimitMs : qel::kExecuteAndWaitLimitMs;
    QThreadPool::globalInstance()->start([link = FTaskLink, list = FStoringFileList, move] {
        link->Log(MoveLogFile(move));
        list->Remove(move.FileName);
    });
}
