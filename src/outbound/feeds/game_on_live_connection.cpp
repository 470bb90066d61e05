#include "outbound/feeds/game_on_live_connection.h"

#include <QFileInfo>
#include <QThreadPool>

#include "foundation/system/io_pools.h"
#include "measurement/control/game_on_requests.h"
#include "model/dataset/dataset.h"
#include "model/dataset/dataset_signals_adapter.h"
#include "platform/ansi_codec.h"
#include "platform/binary_stream.h"
#include "platform/queued_call.h"
#include "platform/save_file.h"

namespace {

const QString kGameOnExerciseError = QStringLiteral("CreateExerciseFile - Error: ");

// The recording id names a folder in the share: it must not lead out of it.
bool GameOnIsFolderName(const QString& aName) {
    return !aName.isEmpty() && aName != u'.' && aName != QLatin1StringView("..") &&
           !aName.contains(u'/') && !aName.contains(u'\\');
}

// The lines as the Windows programs of the share read them; raises when the file cannot be
// written (the old one stays then).
void GameOnWriteLines(const QString& aFileName, const QStringList& aLines) {
    QString error;
    if (!qel::ReplaceFileContent(aFileName, qel::ToWindows1252(qel::FeedFileText(aLines)),
                                 &error)) {
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(aFileName, error));
    }
}

}  // namespace

TqelGameOnLiveConnection::TqelGameOnLiveConnection(TqelDataset* aDataset, TqelLogMessageEvent aLog,
                                                   const QString& aGameonHost)
    : PartnerFeedThread(aDataset, std::move(aLog)),
      FGameonHost(aGameonHost),
      FExercise(std::make_shared<ExerciseState>()),
      FMainContext(std::make_unique<QObject>()) {
    DatasetSignals().setOnGameChanged([this](TNotifyVaruza*) { GameChanged(); });
}

TqelGameOnLiveConnection::~TqelGameOnLiveConnection() {
    StopWalk();
    DatasetSignals().setOnGameChanged({});
    // Drops a list not yet built; a task under way ends on its own, its post cut short.
    FExercise->Cancelled = true;
    FMainContext.reset();
}

void TqelGameOnLiveConnection::Execute() {
    PartnerFeedThread::Execute();
    // The walk has ended: an exercise post in flight goes no further.
    FExercise->Cancelled = true;
}

QString TqelGameOnLiveConnection::RecordingFolder() const {
    return FDirectory + FRecordingGUID;
}

QString TqelGameOnLiveConnection::SensorDirectory() const {
    return RecordingFolder() + QStringLiteral("/tmp_sensors/");
}

QString TqelGameOnLiveConnection::ExerciseFileName() const {
    return RecordingFolder() + QStringLiteral("/exercises.txt");
}

QString TqelGameOnLiveConnection::BatchURL(int32_t aBatch) const {
    return qel::GameOnSensorDataURL(FGameonHost, FRecordingGUID, aBatch);
}

void TqelGameOnLiveConnection::ExecuteStarting() {
    FDirExists = false;
    FExercise->Writing = false;
    FShareExists = true;
    FExercise->Written = false;
    if (FDirectory.length() < 3 || !QFileInfo(FDirectory).isDir()) {
        FShareExists = false;
        LogMessage(QStringLiteral("TqelGameOnLiveConnection.Execute: Directory does not exist: ") +
                   FDirectory);
    }
}

bool TqelGameOnLiveConnection::PassReady() {
    QString guid;
    ReadDataset([&guid](const TqelDataset& aDataset) { guid = aDataset.RecordingGUID(); });
    if (guid.isEmpty()) {
        return false;
    }
    FRecordingGUID = guid;
    if (FShareExists) {
        if (!GameOnIsFolderName(guid)) {
            LogFailure(QStringLiteral("Recording id is no folder name: ") + guid);
            return false;
        }
        if (!FDirExists) {
            const QString directory = SensorDirectory();
            if (!QFileInfo(directory).isDir()) {
                // Waits for the share to make it, logged once.
                LogFailure(QStringLiteral("Directory does not exist: ") + directory);
                return false;
            }
            FDirExists = true;
            LogMessage(QStringLiteral("TqelGameOnLiveConnection.Execute: Directory exists: ") +
                       directory);
        }
    }
    CreateExerciseFile(ExerciseFileName());
    return true;
}

void TqelGameOnLiveConnection::SendBatch(const QStringList& aLines, int32_t aBatch) {
    if (FDirExists) {
        GameOnWriteLines(SensorDirectory() + QStringLiteral("segment") +
                             qel::GameOnSegmentText(aBatch) + QStringLiteral(".txt"),
                         aLines);
    } else {
        PostBatch(aLines, aBatch);
    }
}

void TqelGameOnLiveConnection::CreateExerciseFile(const QString& aFileName) {
    if (FExercise->Writing || FExercise->Written || !ReadDataset([](const TqelDataset&) {})) {
        return;
    }
    FExercise->Writing = true;
    const QString url = qel::GameOnExercisesURL(FGameonHost, FRecordingGUID);
    if (!qel::QueueCall(FMainContext.get(),
                        [this, aFileName, url] { StartExerciseTask(aFileName, url); })) {
        FExercise->Writing = false;
    }
}

void TqelGameOnLiveConnection::StartExerciseTask(const QString& aFileName, const QString& aURL) {
    // The main thread is the one that takes the dataset away, so it stays for this call.
    const TqelDataset* dataset = DataSet();
    if (!dataset || FExercise->Cancelled) {
        FExercise->Writing = false;
        return;
    }
    const uint32_t changes = FExercise->GameChanges;
    QStringList lines;
    try {
        dataset->CreateExerciseFile(&lines);
    } catch (const std::exception& e) {
        // The list stays unhandled: the next pass tries again.
        LogMessage(kGameOnExerciseError + FailureText(e));
        FExercise->Writing = false;
        return;
    }
    // The task holds nothing of the feed: a share that hangs cannot hold the feed's end.
    qel::PartnerIoPool().start(
        [state = FExercise, log = LogEvent(), share = FShareExists.load(), aFileName, aURL, lines,
         changes] { RunExerciseTask(*state, log, share, aFileName, aURL, lines, changes); });
}

void TqelGameOnLiveConnection::RunExerciseTask(ExerciseState& aState,
                                               const TqelLogMessageEvent& aLog, bool aShareExists,
                                               const QString& aFileName, const QString& aURL,
                                               const QStringList& aLines, uint32_t aGameChanges) {
    const auto log = [&aLog](const QString& aText) {
        if (aLog) {
            aLog(aText);
        }
    };
    try {
        if (aShareExists) {
            log(QStringLiteral("TqelGameOnLiveConnection.CreateExerciseFile: ") + aFileName);
            try {
                GameOnWriteLines(aFileName, aLines);
            } catch (const std::exception& e) {
                log(kGameOnExerciseError + FailureText(e));
            }
        }
        log(QStringLiteral("TqelGameOnLiveConnection.CreateExerciseFile: JSON Post"));
        const QString error = PostJson(aURL, qel::FeedBatchText(aLines),
                                       [&aState] { return aState.Cancelled.load(); });
        if (!error.isEmpty()) {
            log(kGameOnExerciseError + error);
        }
        // Handled, unless the games changed meanwhile: a change after this store sets it back
        // itself, one before it is seen here.
        aState.Written = true;
        if (aState.GameChanges != aGameChanges) {
            aState.Written = false;
        }
    } catch (const std::exception& e) {
        log(kGameOnExerciseError + FailureText(e));
    } catch (...) {
        log(kGameOnExerciseError + QStringLiteral("Unknown exception"));
    }
    aState.Writing = false;
}

void TqelGameOnLiveConnection::GameChanged() {
    ++FExercise->GameChanges;
    FExercise->Written = false;
}
