/*
 * Tests how the dataset hands item notices to its subscribers and keeps its modified flags.
 * LoggingSubscriber writes each delivered notice into a shared SignalLog as text such as "A added
 * 6 4" (subscriber, kind, item type, id), so each test compares delivery order and content
 * directly. The tests cover delivery order, the modified and events-modified rules, loading,
 * update brackets, and notices sent from another thread: most of those are queued until
 * qel::ProcessMessages runs on the main thread and are dropped if their object or the dataset was
 * freed meanwhile.
 */
#include <QFile>
#include <thread>

#include "database/agility/agility_runs.h"
#include "model/dataset/dataset.h"
#include "model/dataset/signal_log.h"
#include "platform/crash_reporter.h"
#include "platform/exception.h"
#include "platform/queued_call.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using qel::test::Item;
using qel::test::LoggingSubscriber;
using qel::test::SignalLog;

using qel::test::kPatienceMs;

class DatasetNotification : public ::testing::Test {
protected:
    DatasetNotification() {
        // The shared item starts initialized, since changes of an uninitialized object are
        // ignored, and the modified flag starts cleared.
        item.setInitialized(true);
        ClearModified();
    }
    // Unsubscribing a subscriber that was never subscribed has no effect, so the destructor can
    // remove all three.
    ~DatasetNotification() override {
        for (auto* subscriber : {&a, &b, &c}) {
            dataset.unsubscribeToSignals(subscriber);
        }
    }
    void SubscribeAll() {
        for (auto* subscriber : {&a, &b, &c}) {
            dataset.subscribeToSignals(subscriber);
        }
    }
    // A deleted-dataset notice clears the modified flag, giving each test a clean start.
    void ClearModified() { dataset.NotifyItemDeleted(itemDataSet, 0); }

    SignalLog log;
    LoggingSubscriber a{QStringLiteral("A"), log};
    LoggingSubscriber b{QStringLiteral("B"), log};
    LoggingSubscriber c{QStringLiteral("C"), log};
    TqelDataset dataset;
    Item item;
};

TEST_F(DatasetNotification, ReachesSubscribersLastFirstAndSelectedFirstFirst) {
    SubscribeAll();
    // Added, changed, deleting, deleted and cleared reach the last subscriber first; selected
    // reaches the first subscriber first. A cleared notice carries ID 0.
    dataset.NotifyItemAdded(&item, itemGame, 4);
    dataset.NotifyItemChanged(&item, itemGame, 4);
    dataset.NotifyItemDeleting(&item, itemGame, 4);
    dataset.NotifyItemDeleted(itemGame, 4);
    dataset.NotifyItemsCleared(itemGame);
    dataset.NotifyItemSelected(&item, itemGame, 4);
    EXPECT_EQ(log.Take(), QStringList({
                              "C added 6 4",
                              "B added 6 4",
                              "A added 6 4",
                              "C changed 6 4",
                              "B changed 6 4",
                              "A changed 6 4",
                              "C deleting 6 4",
                              "B deleting 6 4",
                              "A deleting 6 4",
                              "C deleted 6 4",
                              "B deleted 6 4",
                              "A deleted 6 4",
                              "C cleared 6 0",
                              "B cleared 6 0",
                              "A cleared 6 0",
                              "A selected 6 4",
                              "B selected 6 4",
                              "C selected 6 4",
                          }));
}

TEST_F(DatasetNotification, UnsubscribeRemovesTheFirstEntryOnly) {
    // A, subscribed twice and unsubscribed once, still gets one notice; unsubscribing B, never
    // subscribed, changes nothing.
    dataset.subscribeToSignals(&a);
    dataset.subscribeToSignals(&a);
    dataset.unsubscribeToSignals(&b);
    dataset.unsubscribeToSignals(&a);
    dataset.NotifyItemSelected(nullptr, itemTransponder, 0);
    EXPECT_EQ(log.Take(), QStringList({"A selected 1 0"}));
}

TEST_F(DatasetNotification, AddedWithoutSubscriberMarksModifiedAndInitialized) {
    Item fresh;
    // Even with no subscriber, an added notice marks the dataset modified and the item
    // initialized.
    dataset.NotifyItemAdded(&fresh, itemLap, -1);
    EXPECT_TRUE(dataset.Modified());
    EXPECT_TRUE(fresh.Initialized());
}

TEST_F(DatasetNotification, ChangeOfAnUninitializedObjectDoesNothing) {
    dataset.subscribeToSignals(&a);
    Item fresh;
    // The fresh item is not initialized, so the notice is neither delivered nor counted as a
    // change.
    dataset.NotifyItemChanged(&fresh, itemGame, 1);
    EXPECT_FALSE(dataset.Modified());
    EXPECT_TRUE(log.Take().isEmpty());
}

TEST_F(DatasetNotification, ModifiedFlagRules) {
    struct Case {
        const char* what;
        std::function<void(TqelDataset&, Item&)> notify;
        bool modified;
    };
    // Play position and selection never mark the dataset modified; dataset and recording notices
    // only do with ID 0; item changes, deletions and clears do, the deleting notice does not.
    const Case cases[] = {
        {"play position", [](auto& d, auto&) { d.NotifyItemChanged(&d, itemPlayPos, 10); }, false},
        {"dataset -1", [](auto& d, auto&) { d.NotifyItemChanged(&d, itemDataSet, -1); }, false},
        {"dataset 0", [](auto& d, auto&) { d.NotifyItemChanged(&d, itemDataSet, 0); }, true},
        {"recording 0", [](auto& d, auto&) { d.NotifyItemChanged(&d, itemRecording, 0); }, true},
        {"recording 5", [](auto& d, auto&) { d.NotifyItemChanged(&d, itemRecording, 5); }, false},
        {"lap changed", [](auto& d, auto& i) { d.NotifyItemChanged(&i, itemLap, -1); }, true},
        {"game deleted", [](auto& d, auto&) { d.NotifyItemDeleted(itemGame, 3); }, true},
        {"cleared", [](auto& d, auto&) { d.NotifyItemsCleared(itemMarker); }, true},
        {"deleting", [](auto& d, auto& i) { d.NotifyItemDeleting(&i, itemGame, 3); }, false},
        {"selected", [](auto& d, auto& i) { d.NotifyItemSelected(&i, itemGame, 3); }, false},
    };
    dataset.subscribeToSignals(&a);
    for (const Case& test : cases) {
        ClearModified();
        log.Take();
        test.notify(dataset, item);
        EXPECT_EQ(dataset.Modified(), test.modified) << test.what;
        EXPECT_EQ(log.Take().size(), 1) << test.what << ": delivered once in any case";
    }
    // A later deleted-dataset notice clears the flag that the game change set.
    dataset.NotifyItemChanged(&item, itemGame, 1);
    dataset.NotifyItemDeleted(itemDataSet, 0);
    EXPECT_FALSE(dataset.Modified()) << "a deleted dataset holds nothing to write";
}

TEST_F(DatasetNotification, EventNoticesMarkTheEventsModified) {
    // Added, changed, deleted and cleared notices for events each set the events-modified flag; a
    // marker change leaves it alone.
    const std::function<void(TqelDataset&, Item&)> notices[] = {
        [](auto& d, auto& i) { d.NotifyItemAdded(&i, itemEvent, 1); },
        [](auto& d, auto& i) { d.NotifyItemChanged(&i, itemEvent, 1); },
        [](auto& d, auto&) { d.NotifyItemDeleted(itemEvent, 1); },
        [](auto& d, auto&) { d.NotifyItemsCleared(itemEvent); },
    };
    for (const auto& notify : notices) {
        dataset.SetEventsModified(false);
        notify(dataset, item);
        EXPECT_TRUE(dataset.EventsModified());
    }
    dataset.SetEventsModified(false);
    dataset.NotifyItemChanged(&item, itemMarker, 1);
    EXPECT_FALSE(dataset.EventsModified());
}

TEST_F(DatasetNotification, WhileLoadingOnlyDeletingAndSelectedGoOut) {
    dataset.subscribeToSignals(&a);
    // While loading, only deleting and selected notices are delivered; the others go nowhere,
    // touch neither modified flag, and an added notice leaves its item uninitialized.
    dataset.setLoading(true);
    Item fresh;
    dataset.NotifyItemAdded(&fresh, itemEvent, 1);
    dataset.NotifyItemChanged(&item, itemEvent, 1);
    dataset.NotifyItemDeleted(itemEvent, 1);
    dataset.NotifyItemsCleared(itemEvent);
    dataset.NotifyItemDeleting(&item, itemEvent, 2);
    dataset.NotifyItemSelected(&item, itemEvent, 3);
    EXPECT_EQ(log.Take(), QStringList({"A deleting 2 2", "A selected 2 3"}));
    EXPECT_FALSE(dataset.Modified());
    EXPECT_FALSE(dataset.EventsModified());
    EXPECT_FALSE(fresh.Initialized());
}

TEST_F(DatasetNotification, ChangesInsideUpdateBracketsGiveOneNoticeAtTheEnd) {
    dataset.subscribeToSignals(&a);
    dataset.BeginUpdate();
    // Inside a bracket, setChanged marks the dataset modified at once but holds back the notice;
    // EndUpdate then sends one changed notice for the dataset with ID -1 and clears Changed.
    for (int i = 0; i < 5; ++i) {
        dataset.setChanged(true);
    }
    EXPECT_TRUE(log.Take().isEmpty());
    EXPECT_TRUE(dataset.Modified());
    dataset.EndUpdate();
    EXPECT_EQ(log.Take(), QStringList({"A changed 0 -1"}));
    EXPECT_FALSE(dataset.Changed());

    dataset.BeginUpdate();
    dataset.setChanged(true);
    dataset.setChanged(true);
    // Only the outermost EndUpdate reports, and an inner empty bracket keeps the changes made
    // before it.
    dataset.BeginUpdate();
    for (int i = 0; i < 3; ++i) {
        dataset.setChanged(true);
    }
    dataset.EndUpdate();
    dataset.BeginUpdate();  // a nested bracket must not forget the changes before it
    dataset.EndUpdate();
    EXPECT_TRUE(log.Take().isEmpty());
    dataset.EndUpdate();
    EXPECT_EQ(log.Take(), QStringList({"A changed 0 -1"}));

    dataset.BeginUpdate();
    dataset.EndUpdate();
    EXPECT_TRUE(log.Take().isEmpty()) << "an empty bracket reports nothing";
    // An EndUpdate with no open bracket is an assertion failure.
    EXPECT_THROW(dataset.EndUpdate(), EAssertionFailed);
}

TEST_F(DatasetNotification, FieldAndAgilityNoticesRunAtOnceOnTheCallersThread) {
    SubscribeAll();
    auto run = TqeldbAgilityTest::CreateEmpty();
    run->setTgID(17);
    // Sent from a worker, these notices are still delivered before the worker ends; the field
    // notice goes first-subscriber first and the agility ones last-subscriber first, carrying the
    // run's TgID.
    std::thread worker([&] {
        dataset.NotifyFieldChanged();
        dataset.NotifyAgilityTestChanged(*run);
        dataset.NotifyAgilityTestDeleting(*run);
    });
    worker.join();
    EXPECT_EQ(log.Take(), QStringList({
                              "A changed 9 0",
                              "B changed 9 0",
                              "C changed 9 0",
                              "C changed 19 17",
                              "B changed 19 17",
                              "A changed 19 17",
                              "C deleting 19 17",
                              "B deleting 19 17",
                              "A deleting 19 17",
                          }));
    EXPECT_TRUE(dataset.Modified());
    // The field change also marks the dataset changed; that notice is queued and only arrives
    // here.
    qel::ProcessMessages();
    EXPECT_EQ(log.Take(), QStringList({"C changed 0 -1", "B changed 0 -1", "A changed 0 -1"}))
        << "the field change marks the dataset changed, which is queued";
}

TEST_F(DatasetNotification, WorkerNoticesWaitForTheMainThread) {
    dataset.subscribeToSignals(&a);
    auto run = TqeldbAgilityTest::CreateEmpty();
    run->setTgID(5);
    // On the main thread the notice is delivered before the call returns.
    dataset.NotifyItemChanged(&item, itemLap, -1);
    EXPECT_EQ(log.Take(), QStringList({"A changed 10 -1"})) << "main thread: before returning";

    std::thread worker([&] {
        dataset.NotifyItemChanged(&item, itemLap, -1);
        dataset.NotifyAgilityTestAdded(*run);
        dataset.NotifyItemSelected(nullptr, itemTransponder, 0);
    });
    worker.join();
    // Notices from the worker are queued; ProcessMessages delivers them in the order they were
    // sent.
    EXPECT_TRUE(log.Take().isEmpty());
    qel::ProcessMessages();
    EXPECT_EQ(log.Take(), QStringList({"A changed 10 -1", "A added 19 5", "A selected 1 0"}));
}

TEST_F(DatasetNotification, AQueuedNoticeOfAFreedObjectIsDropped) {
    dataset.subscribeToSignals(&a);
    auto lap = std::make_unique<Item>();
    lap->setInitialized(true);
    std::thread worker([&] {
        dataset.NotifyItemChanged(lap.get(), itemLap, -1);
        dataset.NotifyItemChanged(nullptr, itemLap, -1);
    });
    worker.join();
    // The lap is freed before the queue runs, so its notice is dropped while the one without an
    // object still arrives.
    lap.reset();
    qel::ProcessMessages();
    EXPECT_EQ(log.Take(), QStringList({"A changed 10 -1"})) << "only the notice without object";
}

TEST(DatasetLifetime, QueuedNoticesOfAFreedDatasetAreDropped) {
    SignalLog log;
    LoggingSubscriber a(QStringLiteral("A"), log);
    auto dataset = std::make_unique<TqelDataset>();
    dataset->subscribeToSignals(&a);
    std::thread worker([&] {
        dataset->NotifyItemsCleared(itemLap);
        dataset->NotifyItemChanged(dataset.get(), itemFilter, 0);
    });
    worker.join();
    // Destroying the dataset sends a deleting notice at once and drops the notices still queued
    // for it.
    dataset.reset();
    EXPECT_EQ(log.Take(), QStringList({"A deleting 0 0"}));
    qel::ProcessMessages();
    EXPECT_TRUE(log.Take().isEmpty());
}

// Logs each change it receives and then throws, so tests can see how far a delivery got.
class Thrower : public LoggingSubscriber {
public:
    using LoggingSubscriber::LoggingSubscriber;
    void ItemChanged(TNotifyVaruza* aVaruza, TqelDatasetItemType aType, int32_t anID) override {
        LoggingSubscriber::ItemChanged(aVaruza, aType, anID);
        throw EAssertionFailed(QStringLiteral("listener failed"));
    }
};

TEST_F(DatasetNotification, ASubscribersExceptionEndsTheDelivery) {
    Thrower thrower(QStringLiteral("T"), log);
    dataset.subscribeToSignals(&a);
    dataset.subscribeToSignals(&thrower);
    // T subscribed last, so it is reached first; its exception leaves the call and A never gets
    // the notice.
    EXPECT_THROW(dataset.NotifyItemChanged(&item, itemGame, 1), EAssertionFailed);
    EXPECT_EQ(log.Take(), QStringList({"T changed 6 1"}));

    qel::test::TempFolder folder;
    // The crash reporter writes into the temp folder while the queued delivery runs, and is reset
    // afterwards.
    qel::CrashReporter::SetLogFileName(folder.file(QStringLiteral("crash.log")));
    const int64_t before = qel::CrashReporter::ReportCount();
    // From a worker, the throw happens inside ProcessMessages: it is counted once by the crash
    // reporter instead of reaching the test, and A is still not reached.
    std::thread worker([&] { dataset.NotifyItemChanged(&item, itemGame, 2); });
    worker.join();
    qel::ProcessMessages();
    qel::CrashReporter::SetLogFileName({});
    EXPECT_EQ(qel::CrashReporter::ReportCount(), before + 1);
    EXPECT_EQ(log.Take(), QStringList({"T changed 6 2"}));
    dataset.unsubscribeToSignals(&thrower);
}

}  // namespace
