/*
 * Checks the main form's server log and its server callbacks. Lines logged from a worker thread
 * reach the log later than direct calls, end in " *", and keep their order. Camera callbacks for
 * camera 0 and 4 post no window message. The fixture creates the form before each test. LinesWith
 * drops everything up to the first ": " of a line.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <thread>

#include "app/main_form.h"
#include "main_form_fixture.h"
#include "measurement/clients/server_callbacks.h"
#include "platform/queued_call.h"

namespace {

class ServerLogTest : public qel::test::MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        form->FormCreate();
    }

    // The server log's lines that hold aPart, oldest first, without their time stamps.
    QStringList LinesWith(const QString& aPart) {
        QStringList found;
        const QStringList lines = ServerLog();
        // Walking the list backwards reverses it; the oldest-first result depends on that.
        for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
            if (line->contains(aPart))
                found << line->mid(line->indexOf(QStringLiteral(": ")) + 2);
        }
        return found;
    }
};

TEST_F(ServerLogTest, LinesFromAnotherThreadEndWithAStarAndKeepTheirOrder) {
    form->LogServerMessage(QStringLiteral("main 1"));
    std::thread worker([this] {
        for (int i = 1; i <= 20; ++i)
            form->LogServerMessage(QStringLiteral("pool %1").arg(i));
    });
    worker.join();
    // Through the callback interface, as the client server logs.
    static_cast<IqelServerCallbacks&>(*form).LogMessage(QStringLiteral("main 2"));
    // Lines from the worker arrive through the message queue, so messages are processed for up to
    // 5000 ms until all 20 are in.
    ASSERT_TRUE(qel::ProcessMessagesFor(5000, [&] { return LinesWith("pool ").size() == 20; }));

    QStringList expected;
    for (int i = 1; i <= 20; ++i)
        expected << QStringLiteral("pool %1 *").arg(i);
    EXPECT_EQ(LinesWith("pool "), expected);
    // The main-thread lines carry no star and stay in call order.
    EXPECT_EQ(LinesWith("main "), QStringList({"main 1", "main 2"}));
}

// Counts the window messages posted to the root.
class PostedMessages : public QObject {
public:
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override {
        // Only post-message events are counted; returning false still lets every event reach the
        // form.
        if (qel::PostMessageEvent::From(anEvent))
            ++count;
        return false;
    }
    int count = 0;
};

TEST_F(ServerLogTest, CameraSlotsWithAnIndexPastTheFramesPostNothing) {
    PostedMessages posted;
    form->installEventFilter(&posted);
    IqelServerCallbacks& callbacks = *form;
    // Each of the four slot callbacks is called for both camera values.
    for (const uint8_t camera : {0, 4}) {
        callbacks.SetFollowAntennaIDs(camera, {7, 8});
        callbacks.GotoPreset(camera, QStringLiteral("Home"));
        callbacks.SetPTZSpeed(camera, 127, -127, 7);
        callbacks.ZoomChanged(camera, 50);
    }
    TqelArrayOfCamSetting cameras(2);
    EXPECT_EQ(callbacks.GetCameraInfo(cameras), 0);
    EXPECT_TRUE(cameras.empty());
    // A message posted after them arrives after anything they posted.
    qel::PostMessage(form.get(), 0x7FFF, 0, 0);
    ASSERT_TRUE(qel::ProcessMessagesFor(5000, [&] { return posted.count > 0; }));
    EXPECT_EQ(posted.count, 1);
    form->removeEventFilter(&posted);
}

}  // namespace
