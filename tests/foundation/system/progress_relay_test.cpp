#include "foundation/system/progress_relay.h"

#include <gtest/gtest.h>

#include <QThread>
#include <thread>

#include "platform/queued_call.h"
#include "support/fake_dialogs.h"

namespace qel {
namespace {

// A display that notes the thread of its calls and, once asked, lets its relay go while it
// draws a message, as a display whose wait lets the owner free it would.
class WatchedDisplay : public test::FakeProgress {
public:
    WatchedDisplay(bool& aFreed, bool& aOffMainThread) : FFreed(aFreed), FOffMain(aOffMainThread) {}
    ~WatchedDisplay() override { FFreed = true; }
    void updateMessage(const QString& aMessage) override {
        Note();
        FakeProgress::updateMessage(aMessage);
        if (LetGo) {
            LetGo->reset();
            *FreedWhileDrawing = FFreed;
        }
    }
    void updateProgress(int64_t aPosition) override {
        Note();
        FakeProgress::updateProgress(aPosition);
    }

    std::shared_ptr<ProgressRelay>* LetGo = nullptr;
    bool* FreedWhileDrawing = nullptr;

private:
    void Note() { FOffMain = FOffMain || QThread::currentThread() != qApp->thread(); }

    bool& FFreed;
    bool& FOffMain;
};

// However fast the worker reports, the display gets each whole percent at most once, on the
// main thread, and ends with the newest state.
TEST(ProgressRelay, AFastWorkersProgressReachesTheDisplayOnTheMainThreadNewestLast) {
    bool freed = false;
    bool offMain = false;
    auto owned = std::make_unique<WatchedDisplay>(freed, offMain);
    WatchedDisplay& display = *owned;
    auto relay = std::make_shared<ProgressRelay>(std::move(owned));
    constexpr int kSteps = 200000;
    std::thread worker([&] {
        IlpmProgress& progress = relay->Reporter();
        progress.beginSection(0, kSteps);
        for (int i = 0; i < kSteps; ++i) {
            if (i % 1000 == 0) {
                progress.updateMessage(QStringLiteral("step %1").arg(i));
            }
            progress.updateProgress(i + 1);
        }
        progress.updateDetails(QStringLiteral("done"));
        progress.endSection();
    });
    worker.join();
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return !display.details.isEmpty(); }));

    EXPECT_FALSE(offMain);
    ASSERT_FALSE(display.positions.empty());
    EXPECT_LE(display.positions.size(), 100u);
    EXPECT_EQ(display.positions.back(), 100);
    EXPECT_LE(display.messages.size(), 200);
    EXPECT_EQ(display.messages.back(), QStringLiteral("step 199000"));
    EXPECT_EQ(display.details, QStringList{QStringLiteral("done")});
    relay.reset();
    EXPECT_TRUE(freed);
}

// A relay let go of drops its queued call; one let go of while its display draws lives until
// the drawing is over.
TEST(ProgressRelay, ARelayLetGoOfDropsItsCallsAndOutlivesTheDrawingThatFreedIt) {
    bool freed = false;
    bool offMain = false;
    auto relay = std::make_shared<ProgressRelay>(std::make_unique<WatchedDisplay>(freed, offMain));
    std::thread([&] { relay->Reporter().updateMessage(QStringLiteral("queued")); }).join();
    relay.reset();
    EXPECT_TRUE(freed);
    ProcessMessagesFor(50);

    freed = false;
    bool freedWhileDrawing = true;
    auto owned = std::make_unique<WatchedDisplay>(freed, offMain);
    owned->LetGo = &relay;
    owned->FreedWhileDrawing = &freedWhileDrawing;
    relay = std::make_shared<ProgressRelay>(std::move(owned));
    std::thread([&] { relay->Reporter().updateMessage(QStringLiteral("drawn")); }).join();
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return freed; }));
    EXPECT_FALSE(freedWhileDrawing);
}

}  // namespace
}  // namespace qel
