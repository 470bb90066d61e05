/*
 * Builds a dataset and carries it to its end, and routes its notices and position statistics. The
 * constructor makes the database objects, copies the client's settings and builds the smoothing
 * kernels before announcing itself. Every NotifyItem call goes through Post: it is delivered at
 * once on the main thread, or queued there against FQueueContext with the object's alive token.
 * Kernels and the smoothing counters go to the thread's qel::CalculationScope for this dataset
 * when there is one, and to the locked pointer or relaxed atomics otherwise. LetGoBeforeFreeing,
 * or else the destructor, sends the deleting notice exactly once.
 */
#include "model/dataset/dataset.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include "analysis/framework/calculation.h"
#include "database/agility/agility_definition.h"
#include "database/agility/agility_definitions.h"
#include "database/agility/agility_runs.h"
#include "database/analysis/analyze_definitions.h"
#include "database/athletes.h"
#include "database/database.h"
#include "database/database_manager.h"
#include "database/datasets/dataset_rows.h"
#include "database/datasets/exercise_names.h"
#include "database/datasets/transponder_rows.h"
#include "database/prepare_recording.h"
#include "database/teams.h"
#include "model/blocks/block_objects.h"
#include "model/blocks/camera.h"
#include "model/blocks/match_info.h"
#include "model/blocks/time_on_ice.h"
#include "model/blocks/time_recorder.h"
#include "model/blocks/video_stream.h"
#include "model/dataset/calculation_scope.h"
#include "model/dataset/dataset_signals.h"
#include "model/field/field.h"
#include "model/groups/group_objects.h"
#include "model/transponder/laps_sectors.h"
#include "model/transponder/transponder_data.h"
#include "platform/crash_reporter.h"
#include "platform/exception.h"
#include "platform/queued_call.h"

namespace {

using Order = qel::DatasetSubscribers::Order;

// True also when no application object exists, so code run before one is made delivers its notices
// at once instead of queuing them.
bool OnMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

}  // namespace

// The steps run in dependency order: settings are copied before the kernels are built, because the
// builders read the algorithm, sensitivity and heartbeat values, and before MaxSpeed, which needs
// the sport.
TqelDataset::TqelDataset(TqelDatabase* aDatabase) : FQueueContext(std::make_unique<QObject>()) {
    if (const QCoreApplication* app = QCoreApplication::instance()) {
        // Queued calls with this context run on the thread that owns the object, so moving it to
        // the application's thread makes every queued notice run on the main thread.
        FQueueContext->moveToThread(app->thread());
    }
    FDatabase = aDatabase;
    // Without a database and without a manager, FDatabase stays null and CreateDatabaseObjects
    // makes only the agility definitions.
    if (!FDatabase && DatabaseManager) {
        FDatabase = DatabaseManager->GetDatabase();
    }
    FDBDataset = std::make_unique<TqeldbDataset>();
    CreateDatabaseObjects();
    FField = std::make_unique<TqelField>(this);
    FPlayListRoot = std::make_unique<TqelPlayList>(this, 0, -1);
    FTimeOnIce = std::make_unique<TqelTimeOnIce>(this);
    FTimer = std::make_unique<TqelTimeRecorder>(this);

    FTimestamp = Now();
    // The packed file date is a signed 32-bit value: its sign carries into the 64-bit key.
    FDatabaseID = static_cast<int64_t>(DateTimeToFileDate(FTimestamp));
    FDatasetGUID = QUuid::createUuid();
    // LPM time 0 is paired with the creation time until a recording or a file supplies the real
    // pair.
    SetSynchonisationData(0, FTimestamp);
    FRecordingStartedAt = Now();
    CopyClientSettings();
    FFilename = QStringLiteral("new.qel");
    // The current set is still empty here, so the position builder gets a null base. The heartbeat
    // build that follows takes the set just published as its base.
    BuildPositionWeights();
    BuildHeartbeatWeights();
    FMaxSpeed = qel::MaxSpeedOfSport(FSportType);

    // The dataset has to be initialized before it is announced: NotifyItemChanged drops the
    // changes of an item that is not initialized.
    NotifyItemAdded(this, itemDataSet, 0);
    FMatchInfo = std::make_unique<TqelMatchInfo>();
    setInitialized(true);
}

// FLetGo is set only by LetGoBeforeFreeing, which has already sent the deleting notice, so the
// check keeps it from going out twice.
TqelDataset::~TqelDataset() {
    // Ends the program: freed elsewhere, queued notices could still reach the freed dataset.
    qel::Assert(OnMainThread(), QStringLiteral("A dataset must be freed on the main thread"));
    if (!FLetGo) {
        TellDeleting();
    }
    // Selections are cleared before their lists free the objects they point to.
    FSelectedTransponder = nullptr;
    FTransponders.Clear();
    FMatchInfo.reset();
    FMarkers.clear();
    FEvents.clear();
    FGroups.clear();
    FGames.clear();
    FVideoStreams.clear();
    FStitchFiles.clear();
    FField.reset();
    FCameras.clear();
    FDBDataset.reset();
    FTimeOnIce.reset();
    FTimer.reset();
    FSelectedPlayListItem = nullptr;
    FSelectedPlayList = nullptr;
    FPlaylists.clear();
    FPlayListRoot.reset();
    FViewerOptionSets.clear();
    FPaths.clear();
    FExtrenalClock.reset();
    FExerciseNames.reset();
    FPrepareRec.reset();
    FDBPrepareRecordings.reset();
    FDBPlayers.reset();
    FDBTransponders.reset();
    FDBDts.reset();
    FAgilityDefs.reset();
    FAnalyzeDef = nullptr;
    FDBAnalyzeDefinitions.reset();
    FDBTeams.reset();
    // Freed last; its queued deliveries die with it, so no notice still pending can reach the
    // freed members.
    FQueueContext.reset();
}

// Delivery happens at once, because the dataset is on the main thread when this runs.
void TqelDataset::TellDeleting() noexcept {
    // Nothing may leave a destructor: a failing listener is reported like a queued one.
    try {
        NotifyItemDeleting(this, itemDataSet, 0);
    } catch (const std::exception& e) {
        qel::CrashReporter::Report(e, QStringLiteral("Dataset deleting notice"));
    } catch (...) {
        qel::CrashReporter::ReportUnknown(QStringLiteral("Dataset deleting notice"));
    }
}

// Can be called more than once; only the first call does anything. The order matters: the notice
// goes out while queuing still works, FLetGo then makes Post drop everything, and only then is the
// queue context freed.
void TqelDataset::LetGoBeforeFreeing() {
    qel::Assert(OnMainThread(), QStringLiteral("A dataset is let go of on the main thread"));
    if (FLetGo) {
        return;
    }
    TellDeleting();
    FLetGo = true;
    // Queued notices would reach the dataset while another thread has it.
    FQueueContext.reset();
}

// Walks every transponder by index.
void TqelDataset::ReleaseRecordedMemory() {
    for (int32_t i = 0; i < FTransponders.Count(); ++i) {
        FTransponders.At(i)->ReleaseRecordedMemory();
    }
}

// Without a database only the agility definitions exist, with no connection, so the getters for
// the other database objects return null.
void TqelDataset::CreateDatabaseObjects() {
    if (!FDatabase) {
        FAgilityDefs = std::make_unique<TqeldbAgilityDefinitions>(nullptr);
        return;
    }
    TqelDatabaseConnection* connection = FDatabase->Connection();
    FExerciseNames = std::make_unique<TqeldbExerciseNames>(connection);
    FDBPlayers = std::make_unique<TqeldbPlayers>(FDatabase);
    FDBTransponders = std::make_unique<TqeldbTransponders>(FDatabase);
    FDBAnalyzeDefinitions = std::make_unique<TqeldbAnalyzeDefinitions>(FDatabase);
    FDBAnalyzeDefinitions->Open(false);
    if (FDBAnalyzeDefinitions->Count() > 0) {
        // FAnalyzeDef is the first definition of the list and is not owned; it stays null when the
        // list is empty, and AnalyzeDefID then gives 0.
        FAnalyzeDef = FDBAnalyzeDefinitions->GetVaruzas(0);
    }
    FDBTeams = std::make_unique<TqeldbTeams>(FDatabase);
    FAgilityDefs = std::make_unique<TqeldbAgilityDefinitions>(connection);
    FDBDts = std::make_unique<TqeldbDatasets>(FDatabase);
}

void TqelDataset::CopyClientSettings() {
    TqelClientConfig* config = ClientConfig();
    FUseTelemetryIDs = config->UseAccelerometer();
    FSportType = config->Sport();
    // The algorithm is stored as its byte value in an atomic, so the cadence thread can read it.
    FPositionAlgorithm = static_cast<uint8_t>(config->PositionAlgorithm());
    FPositionSensitivity = config->PositionSensitivity();
    FMaxPower = config->MaxPower();
    FHeartbeatInterval = config->CalcHeartbeatInterval();
    FHeartbeatSensitivity = config->HeartbeatSensitivity();
    FSpeedFrameInterval = config->CalcSpeedFrameInterval();
    FNameRepresenting = config->NameRepresenting();
}

// Position algorithms

std::shared_ptr<const qel::SmoothingKernels> TqelDataset::Kernels() const {
    // Inside a scope the set taken when the scope began is returned without any lock. Outside one,
    // the shared pointer is copied under FKernelLock, so the caller keeps its set alive even if a
    // build replaces it.
    if (const qel::CalculationScope* scope = qel::CalculationScope::Of(this)) {
        return scope->Kernels();
    }
    std::lock_guard lock(FKernelLock);
    return FKernels;
}

void TqelDataset::PublishKernels(std::shared_ptr<const qel::SmoothingKernels> aKernels) {
    // Swapping under the lock keeps the old set's release, and anything it triggers, outside the
    // locked section.
    std::lock_guard lock(FKernelLock);
    FKernels.swap(aKernels);
    // The replaced set leaves with aKernels once the lock is released: freed then, unless a
    // computation still holds it.
}

void TqelDataset::BuildPositionWeights() {
    // Builders run one at a time because each builds on the current set. If a position build and a
    // heartbeat build both read set S, the later publish would lose the other's new kernel.
    std::lock_guard lock(FKernelBuildLock);
    PublishKernels(qel::SmoothingKernels::WithPositionKernels(Kernels().get(), PositionAlgorithm(),
                                                              PositionSensitivity()));
    // What the live steps remember of their walks was weighted with the former kernel.
    qel::ForgetRememberedPositions();
}

void TqelDataset::BuildHeartbeatWeights() {
    std::lock_guard lock(FKernelBuildLock);
    PublishKernels(qel::SmoothingKernels::WithHeartbeatKernel(Kernels().get(), HeartbeatInterval(),
                                                              HeartbeatSensitivity()));
}

// Each call takes the set again, by lock or scope lookup. A loop over many times should take
// Kernels() once and read from it.
double TqelDataset::getPositionWeight(int32_t aTimePos) const {
    return Kernels()->PositionWeight(aTimePos);
}

double TqelDataset::getAccelerometerWeight(int32_t aTimePos) const {
    return Kernels()->AccelerometerWeight(aTimePos);
}

double TqelDataset::getHeartbeatWeight(int32_t aTimePos) const {
    return Kernels()->HeartbeatWeight(aTimePos);
}

// Inside a scope the count goes to the scope's plain counter and reaches the dataset when the
// scope ends. Otherwise it is a relaxed atomic add, because a statistic needs no ordering.
void TqelDataset::incGaussianCalculationCount(int32_t aNumber) {
    if (qel::CalculationScope* scope = qel::CalculationScope::Of(this)) {
        scope->AddGaussianCalculations(aNumber);
        return;
    }
    FGaussianCalculationCount.fetch_add(aNumber, std::memory_order_relaxed);
}

void TqelDataset::incGaussianUsedSamplesCount(int32_t aNumber) {
    if (qel::CalculationScope* scope = qel::CalculationScope::Of(this)) {
        scope->AddGaussianUsedSamples(aNumber);
        return;
    }
    FGaussianUsedSamplesCount.fetch_add(aNumber, std::memory_order_relaxed);
}

// Called with a scope's totals when the outermost scope for this dataset ends.
void TqelDataset::addGaussianCounts(int64_t aCalculations, int64_t aUsedSamples) {
    FGaussianCalculationCount.fetch_add(aCalculations, std::memory_order_relaxed);
    FGaussianUsedSamplesCount.fetch_add(aUsedSamples, std::memory_order_relaxed);
}

void TqelDataset::resetGaussianStats() {
    FGaussianCalculationCount.store(0, std::memory_order_relaxed);
    FGaussianUsedSamplesCount.store(0, std::memory_order_relaxed);
}

// End of position algorithms

QString TqelDataset::ToString() const {
    return QFileInfo(FFilename).fileName();
}

int32_t TqelDataset::AnalyzeDefID() const {
    return FAnalyzeDef ? FAnalyzeDef->ID() : 0;
}

// The catch-all swallows every exception, not only std::exception.
void TqelDataset::LogMessage(const QString& aMessage) {
    // A log line must never break what the dataset was doing.
    try {
        if (OnLogMessage) {
            OnLogMessage(aMessage);
        }
    } catch (...) {
    }
}

void TqelDataset::setDBPrepareRecordings(std::unique_ptr<TqeldbPrepareRecordings> aValue) {
    FDBPrepareRecordings = std::move(aValue);
}

void TqelDataset::setPrepareRec(std::unique_ptr<TqelPrepareRecording> aValue) {
    FPrepareRec = std::move(aValue);
}

// Inside an update bracket the change only sets the base class's Changed flag and marks the
// dataset modified. For example, after two setChanged(true) calls inside a bracket, a later
// setChanged(false) outside it sees Changed, sends one dataset notice and clears the flag.
void TqelDataset::setChanged(bool aValue) {
    if (UpdateCount() > 0) {
        if (aValue) {
            SetModified(true);
            TNotifyVaruza::setChanged(true);
        }
        return;
    }
    if (aValue || Changed()) {
        SetModified(true);
        // This notice is one of the kinds that leave Modified alone, so the flag set just above is
        // not touched again.
        NotifyItemChanged(this, itemDataSet, -1);
        TNotifyVaruza::setChanged(false);
    }
}

void TqelDataset::subscribeToSignals(IqelDatasetSignals* aSubscriber) {
    FSubscribers.Subscribe(aSubscriber);
}

void TqelDataset::unsubscribeToSignals(IqelDatasetSignals* aSubscriber) {
    FSubscribers.Unsubscribe(aSubscriber);
}

// Marking the item initialized here lets its later NotifyItemChanged calls through the filter in
// NotifyItemChanged.
void TqelDataset::NotifyItemAdded(TNotifyVaruza* aVaruza, TqelDatasetItemType anItemType,
                                  int32_t anID) {
    if (FLoading) {
        return;
    }
    SetModified(true);
    if (anItemType == itemEvent) {
        SetEventsModified(true);
    }
    if (aVaruza) {
        aVaruza->setInitialized(true);
    }
    if (!FSubscribers.Empty()) {
        Post({dtssAdded, aVaruza, anItemType, anID});
    }
}

void TqelDataset::NotifyItemChanged(TNotifyVaruza* aVaruza, TqelDatasetItemType anItemType,
                                    int32_t anID) {
    // Changes of an item that was never announced are dropped, as are all changes while a file
    // loads.
    if (FLoading || (aVaruza && !aVaruza->Initialized())) {
        return;
    }
    if (anItemType == itemEvent) {
        SetEventsModified(true);
    }
    // Play-position notices, the dataset's own -1 notice and recording notices with a nonzero id
    // report state, not edits, so they leave the modified flag as it is.
    const bool keepsModified = anItemType == itemPlayPos ||
                               (anItemType == itemDataSet && anID == -1) ||
                               (anItemType == itemRecording && anID != 0);
    if (!keepsModified) {
        SetModified(true);
    }
    if (!FSubscribers.Empty()) {
        Post({dtssChanged, aVaruza, anItemType, anID});
    }
}

// Not filtered by loading and does not touch the modified flag, so a deleting notice goes out even
// while a file loads.
void TqelDataset::NotifyItemDeleting(TNotifyVaruza* aVaruza, TqelDatasetItemType anItemType,
                                     int32_t anID) {
    if (!FSubscribers.Empty()) {
        Post({dtssDeleting, aVaruza, anItemType, anID});
    }
}

void TqelDataset::NotifyItemDeleted(TqelDatasetItemType anItemType, int32_t anID) {
    if (FLoading) {
        return;
    }
    // Deleting the dataset itself clears the modified flag; deleting any other item sets it.
    SetModified(anItemType != itemDataSet);
    if (anItemType == itemEvent) {
        SetEventsModified(true);
    }
    if (!FSubscribers.Empty()) {
        Post({dtssDeleted, nullptr, anItemType, anID});
    }
}

void TqelDataset::NotifyItemsCleared(TqelDatasetItemType anItemType) {
    if (FLoading) {
        return;
    }
    SetModified(true);
    if (anItemType == itemEvent) {
        SetEventsModified(true);
    }
    if (!FSubscribers.Empty()) {
        Post({dtssCleared, nullptr, anItemType, 0});
    }
}

// Selection changes neither the modified flag nor depends on loading.
void TqelDataset::NotifyItemSelected(TNotifyVaruza* aVaruza, TqelDatasetItemType anItemType,
                                     int32_t anID) {
    if (!FSubscribers.Empty()) {
        Post({dtssSelected, aVaruza, anItemType, anID});
    }
}

void TqelDataset::NotifyAgilityTestAdded(const TqeldbAgilityTest& aAgilityTest) {
    // Neither the loading state nor the modified flag play a part here.
    const int32_t id = aAgilityTest.TgID();
    // The id is captured by value, because the run record may be gone by the time the queued call
    // runs.
    auto deliver = [this, id] {
        FSubscribers.Deliver(Order::LastToFirst, [id](IqelDatasetSignals* subscriber) {
            subscriber->ItemAdded(nullptr, itemAgilityTest, id);
        });
    };
    if (OnMainThread()) {
        deliver();
    } else {
        qel::QueueCall(FQueueContext.get(), std::move(deliver));
    }
}

// No queuing: subscribers are called on the raising thread.
void TqelDataset::NotifyAgilityTestChanged(const TqeldbAgilityTest& aAgilityTest) {
    const int32_t id = aAgilityTest.TgID();
    FSubscribers.Deliver(Order::LastToFirst, [id](IqelDatasetSignals* subscriber) {
        subscriber->ItemChanged(nullptr, itemAgilityTest, id);
    });
}

void TqelDataset::NotifyAgilityTestDeleting(const TqeldbAgilityTest& aAgilityTest) {
    const int32_t id = aAgilityTest.TgID();
    FSubscribers.Deliver(Order::LastToFirst, [id](IqelDatasetSignals* subscriber) {
        subscriber->ItemDeleting(nullptr, itemAgilityTest, id);
    });
}

void TqelDataset::NotifyFieldChanged() {
    // setChanged sends its own dataset notice through Post, while the field notice below is called
    // directly, first subscriber first.
    setChanged(true);
    FSubscribers.Deliver(Order::FirstToLast, [this](IqelDatasetSignals* subscriber) {
        subscriber->ItemChanged(this, itemField, 0);
    });
}

void TqelDataset::LoadFieldDefinition(const QString& aFieldDefinition) {
    if (QFileInfo(aFieldDefinition).isFile()) {
        // Remembered once read: a refused or broken file is not the field's definition.
        FField->LoadFromFile(aFieldDefinition);
        FFieldDefinitionFile = aFieldDefinition;
    }
    // The courses find their lines on the field as it is now.
    std::vector<int32_t> agilityIDs;
    for (int32_t i = 0; FAgilityDefs && i < FAgilityDefs->Count(); ++i) {
        agilityIDs.push_back(FAgilityDefs->Definition(i)->AgilityID());
    }
    for (const int32_t agilityID : agilityIDs) {
        AddAgilityDef(agilityID);
    }
}

void TqelDataset::CallOnMainThread(std::function<void()> aCall) {
    if (OnMainThread()) {
        aCall();
    } else {
        qel::QueueCall(FQueueContext.get(), std::move(aCall));
    }
}

// A notice that carries no object, such as deleted or cleared, is always delivered from the queue.
// One that carries an object is skipped once the object's token has expired.
void TqelDataset::Post(const TqelDataSetSignalMessage& aMessage) {
    if (FLetGo) {
        return;
    }
    if (OnMainThread()) {
        Deliver(aMessage);
        return;
    }
    // The object may be freed before the main thread gets to the notice (a lap of the cadence
    // thread, say): its token tells.
    std::weak_ptr<void> alive;
    if (aMessage.SignalVaruza) {
        alive = aMessage.SignalVaruza->AliveToken();
    }
    qel::QueueCall(FQueueContext.get(), [this, aMessage, alive] {
        if (aMessage.SignalVaruza && alive.expired()) {
            return;
        }
        Deliver(aMessage);
    });
}

// Loading is checked at delivery time, so a queued added, changed or deleted notice is dropped if
// loading began after it was posted. Deleting and cleared notices always go out. Selection runs
// first to last; the other notices run last to first.
void TqelDataset::Deliver(const TqelDataSetSignalMessage& aMessage) {
    TNotifyVaruza* const item = aMessage.SignalVaruza;
    const TqelDatasetItemType type = aMessage.ItemType;
    const int32_t id = aMessage.ID;
    switch (aMessage.SignalType) {
        case dtssAdded:
            if (!FLoading) {
                // Capturing by reference is enough here, because Deliver calls the subscribers
                // before it returns.
                FSubscribers.Deliver(Order::LastToFirst, [&](IqelDatasetSignals* subscriber) {
                    subscriber->ItemAdded(item, type, id);
                });
            }
            break;
        case dtssChanged:
            if (!FLoading) {
                FSubscribers.Deliver(Order::LastToFirst, [&](IqelDatasetSignals* subscriber) {
                    subscriber->ItemChanged(item, type, id);
                });
            }
            break;
        case dtssDeleting:
            FSubscribers.Deliver(Order::LastToFirst, [&](IqelDatasetSignals* subscriber) {
                subscriber->ItemDeleting(item, type, id);
            });
            break;
        case dtssDeleted:
            if (!FLoading) {
                FSubscribers.Deliver(Order::LastToFirst, [&](IqelDatasetSignals* subscriber) {
                    subscriber->ItemDeleted(type, id);
                });
            }
            break;
        case dtssCleared:
            FSubscribers.Deliver(Order::LastToFirst, [&](IqelDatasetSignals* subscriber) {
                subscriber->ItemsCleared(type);
            });
            break;
        case dtssSelected:
            FSubscribers.Deliver(Order::FirstToLast, [&](IqelDatasetSignals* subscriber) {
                subscriber->ItemSelected(item, type, id);
            });
            break;
        case dtssNone:
            break;
    }
}

// Transponder store

void TqelDataset::notifyTransponderChanged(TqelTransponderData* aTransponder) {
    NotifyItemChanged(aTransponder, itemTransponder, aTransponder->TPid());
}

void TqelDataset::notifyLapAdded(TqelLap* aLap) {
    // Laps and sectors carry no id of their own: their notices use -1 and subscribers identify
    // them by the object.
    NotifyItemAdded(aLap, itemLap, -1);
}

void TqelDataset::notifySectorAdded(TqelSector* aSector) {
    NotifyItemAdded(aSector, itemSector, -1);
}

// Laps and sectors

void TqelDataset::notifyLapChanged(TqelLap* aLap) {
    NotifyItemChanged(aLap, itemLap, -1);
}

void TqelDataset::notifySectorChanged(TqelSector* aSector) {
    NotifyItemChanged(aSector, itemSector, -1);
}

void TqelDataset::clearLapsAndSectors() {
    // The selection is cleared first, so it cannot point at a lap that is about to be freed. A
    // single itemLap cleared notice then covers all transponders.
    if (FSelectedLap) {
        setSelectedLap(nullptr);
    }
    for (int32_t i = 0; i < TransponderCount(); ++i) {
        FTransponders.At(i)->clearLapsAndSectors();
    }
    NotifyItemsCleared(itemLap);
}

// Unlike clearLapsAndSectors, this sends no cleared notice.
void TqelDataset::RecalculateLapsAndSectors() {
    if (FSelectedLap) {
        setSelectedLap(nullptr);
    }
    for (int32_t i = 0; i < TransponderCount(); ++i) {
        FTransponders.At(i)->ResetLapsAndSectors();
    }
}

// Each transponder continues from its own point; no selection is touched and no notice is sent
// here.
void TqelDataset::updateLapsAndSectorsFilterd() {
    for (int32_t i = 0; i < TransponderCount(); ++i) {
        FTransponders.At(i)->updateLapsAndSectors();
    }
}

// End of laps and sectors

// End of transponder store
