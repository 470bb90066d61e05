#include <gtest/gtest.h>

#include <QThreadPool>

#include "fakes/fake_sntp_server.h"
#include "foundation/settings/server_config.h"
#include "main_form_fixture.h"
#include "measurement/clients/lpm_server.h"
#include "platform/date_time.h"
#include "platform/queued_call.h"
#include "support/test_files.h"

namespace {

using qel::test::FakeSntpServer;
using qel::test::kPatienceMs;

// 1.5 s in days: 1500 ms / 86 400 000 ms per day ≈ 1.736e-8, the unit GetNTPTimeDifference
// returns.
constexpr double kNtpOneAndAHalfSecond = 1500.0 / 86400000.0;
// Well below a millisecond, in days.
constexpr double kNtpTolerance = 1e-9;

// The root asking the fake SNTP server on loopback, its clock 1.5 s ahead of the fake's time.
class NtpTimeCheckTest : public qel::test::MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        ServerConfig()->setNTPTimeServer(QStringLiteral("127.0.0.1"));
        const QDateTime serverTime(QDate(2026, 12, 12), QTime(14, 30, 5, 250));
        sntp.setTime(serverTime);
        // The clock starts at the server's time and then moves 1500 ms on, so it leads by exactly
        // 1.5 s.
        clock.Set(qel::QDateTimeToDateTime(serverTime));
        clock.Advance(1500);
        form->setNTPPort(sntp.port());
        // The fake answers from the main thread, which FormCreate keeps busy for a while.
        form->setNTPTimeout(kPatienceMs);
    }
    void TearDown() override {
        form.reset();
        // A task still waiting ends while the clock it reads exists.
        QThreadPool::globalInstance()->waitForDone();
    }

    // The server log's NTP lines (without their time) once there are aCount of them; the main
    // thread reads the difference meanwhile, as the client server does.
    QStringList NtpLines(qsizetype aCount = 1) {
        QStringList lines;
        qel::ProcessMessagesFor(kPatienceMs, [&] {
            // Reading the difference on each pass keeps the main thread polling it while the check
            // runs; lastDifference keeps the last value read.
            lastDifference = form->GetNTPTimeDifference();
            lines.clear();
            const QStringList all = ServerLog();
            for (auto line = all.rbegin(); line != all.rend(); ++line) {
                // mid(at + 2) drops the ": " in front, so each kept line begins at the function
                // name and has no time prefix.
                const qsizetype at = line->indexOf(QStringLiteral(": CheckNTPTimeDifference"));
                if (at >= 0)
                    lines << line->mid(at + 2);
            }
            // Stops once aCount lines exist; otherwise ProcessMessagesFor gives up after
            // kPatienceMs with fewer lines, which the callers' size checks catch.
            return lines.size() >= aCount;
        });
        return lines;
    }

    FakeSntpServer sntp;
    qel::FakeClock clock;
    qel::ScopedClock scopedClock{clock};
    double lastDifference = 0;
};

TEST_F(NtpTimeCheckTest, TheServersTimeGivesTheDifferenceTheLogAndTheRecordingsNtpTime) {
    form->FormCreate();
    EXPECT_EQ(NtpLines(), QStringList({"CheckNTPTimeDifference: NTP server: 127.0.0.1 Time: "
                                       "2026-12-12 14:30:05.250 - Time difference: 1500 msec *"}));
    EXPECT_NEAR(form->GetNTPTimeDifference(), kNtpOneAndAHalfSecond, kNtpTolerance);
    ASSERT_EQ(sntp.requests().size(), 1u);
    const QByteArray request = sntp.requests().front();
    // 48 bytes is the size of an SNTP packet; the low three bits of its first byte hold the mode,
    // and 3 means client.
    ASSERT_EQ(request.size(), 48);
    EXPECT_EQ(request[0] & 0x07, 3) << "client mode";

    // A recording started now dates its first sample 1.5 s behind the clock.
    TqelLPMServer& server = *form->Server();
    server.StartRecording(0, false);
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] { return server.Recording(); }));
    RqelPositionRec position{};
    position.AntennaID = 7;
    form->positionReceived(form->MeasurementControl(), position);
    // The first timestamp is the clock minus the difference, Now() − 1.736e-8 days.
    EXPECT_NEAR(server.FirstTimestampNTP(), clock.Now() - kNtpOneAndAHalfSecond, kNtpTolerance);
}

TEST_F(NtpTimeCheckTest, AnAnswerWithoutATimeResetsTheDifference) {
    form->FormCreate();
    ASSERT_EQ(NtpLines().size(), 1);
    const std::pair<FakeSntpServer::Answer, const char*> cases[] = {
        {FakeSntpServer::Answer::Silent, "silent"},
        {FakeSntpServer::Answer::Short, "20 bytes"},
        {FakeSntpServer::Answer::ZeroTime, "transmit time 0"},
        {FakeSntpServer::Answer::ClientMode, "not in server mode"}};
    qsizetype count = 1;
    for (const auto& [answer, name] : cases) {
        // Each case first restores a valid answer, so the difference is non-zero before the
        // failing answer; the later zero then shows that this answer reset it.
        sntp.setAnswer(FakeSntpServer::Answer::Time);
        form->CheckNTPTimeDifference();
        ++count;
        ASSERT_EQ(NtpLines(count).size(), count) << name;
        ASSERT_NE(form->GetNTPTimeDifference(), 0) << name;

        sntp.setAnswer(answer);
        // Only the silent server needs a timeout, and 300 ms keeps that wait short.
        form->setNTPTimeout(answer == FakeSntpServer::Answer::Silent ? 300 : kPatienceMs);
        form->CheckNTPTimeDifference();
        ++count;
        const QStringList lines = NtpLines(count);
        ASSERT_EQ(lines.size(), count) << name;
        EXPECT_EQ(lines.back(), "CheckNTPTimeDifference: NTP server: 127.0.0.1 Time not received *")
            << name;
        EXPECT_EQ(form->GetNTPTimeDifference(), 0) << name;
    }
}

TEST_F(NtpTimeCheckTest, AnotherServerInTheSettingsStartsANewCheck) {
    form->FormCreate();
    ASSERT_EQ(NtpLines().size(), 1);
    // The same server again asks nothing.
    form->ApplyServerConfig();
    ServerConfig()->setNTPTimeServer(QStringLiteral("localhost"));
    form->ApplyServerConfig();
    const QStringList lines = NtpLines(2);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.back().startsWith("CheckNTPTimeDifference: NTP server: localhost Time: "))
        << lines.back().toStdString();
    // Two requests: one from FormCreate and one after the switch to localhost.
    EXPECT_EQ(sntp.requests().size(), 2u);
}

TEST_F(NtpTimeCheckTest, ARootFreedWhileItsCheckWaitsIsNotReached) {
    sntp.setAnswer(FakeSntpServer::Answer::Silent);
    form->setNTPTimeout(300);
    form->FormCreate();
    // Waiting for the request makes sure the check is in flight when the form is freed; the pool
    // wait and the message pass then let the task and any queued call finish without the root.
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] { return !sntp.requests().empty(); }));
    form.reset();
    QThreadPool::globalInstance()->waitForDone();
    qel::ProcessMessages();
}

}  // namespace
