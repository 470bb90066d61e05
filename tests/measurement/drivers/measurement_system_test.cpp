/*
 * Tests the reporting and base-station parts of the measurement system base class through a driver
 * whose overrides do nothing. Log, status, error and state reports set the driver's last values at
 * once. They reach the owner callback and the log window only when queued messages are processed.
 * The tests check the field-name prefix added to delivered texts, and that each thread's order
 * survives concurrent reports. They also check that deliveries still queued are dropped once the
 * driver is freed, and how base stations report positions and average their values.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include "foundation/logging/log_window_core.h"
#include "foundation/settings/field_settings.h"
#include "measurement/drivers/measurement_system.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/queued_call.h"
#include "support/test_files.h"

namespace {

using qel::test::kPatienceMs;

// The least a driver must implement.
class TestDriver : public TqelMeasurementSystem {
public:
    // Every override does nothing or returns a constant, so the tests observe only what the base
    // class does with reports, base stations and its log.
    void ActivateTransponder(uint16_t) override {}
    void DeactivateTransponder(uint16_t) override {}
    void Stop() override {}
    TqelStartupSequence GetStartUpSequenceInternal() override { return startRunning; }
    void StartDataLogging() override {}
    void Initialize() override {}
    void StopDataLogging() override {}
    void StopMeasurement() override {}
    int32_t MeasurementFrequency() override { return 0; }
    int32_t ReceivingError() override { return 0; }
    int32_t PacketLengthDifferent() override { return 0; }
    int32_t MissedPackets() override { return 0; }
    int32_t NotWholePackedReaded() override { return 0; }
};

// Writes every call down as one text.
class RecordingOwner : public IqelMeasurementSystemCallback {
public:
    void log(TqelMeasurementSystem* aSender, const QString& aText) override {
        Record(aSender, QStringLiteral("log ") + aText);
    }
    void status(TqelMeasurementSystem* aSender, int32_t aMessageID, const QString& aText) override {
        Record(aSender, QStringLiteral("status %1 ").arg(aMessageID) + aText);
    }
    void error(TqelMeasurementSystem* aSender, int32_t aMessageID, const QString& aText) override {
        Record(aSender, QStringLiteral("error %1 ").arg(aMessageID) + aText);
    }
    void stateChanged(TqelMeasurementSystem* aSender, TqelStartupSequence aState) override {
        Record(aSender, QStringLiteral("state %1").arg(aState));
    }
    void positionReceived(TqelMeasurementSystem* aSender, const RqelPositionRec&) override {
        Record(aSender, QStringLiteral("position"));
    }
    void event(TqelMeasurementSystem* aSender, uint8_t anEventCode, int32_t aParameter) override {
        Record(aSender, QStringLiteral("event %1 %2").arg(anEventCode).arg(aParameter));
    }
    TqelAntennaList* getAntennaList() override { return nullptr; }

    // Calls and Senders grow together, so the same index gives a call's text and the driver that
    // sent it.
    QStringList Calls;
    std::vector<TqelMeasurementSystem*> Senders;

private:
    void Record(TqelMeasurementSystem* aSender, const QString& aCall) {
        Calls << aCall;
        Senders.push_back(aSender);
    }
};

class MeasurementSystemTest : public ::testing::Test {
protected:
    MeasurementSystemTest() {
        // This name appears in delivered texts as "Pitch A- " ahead of the message.
        field.setFieldName(QStringLiteral("Pitch A"));
        driver->setCallBack(&owner);
        driver->SetField(&field);
    }

    // The delivery adds to the log, whose own display step is queued again.
    QStringList LogLines(int aCount) {
        TqelShowTextDialog& log = *driver->MeasurementSystemLog();
        // Waits until at least aCount lines exist, since log entries arrive only after queued
        // messages run.
        qel::ProcessMessagesFor(kPatienceMs, [&] { return log.LineCount() >= aCount; });
        QStringList lines;
        for (const QString& line : log.Lines()) {
            // Lines starting "-- " are skipped and the first 14 characters of the others cut off,
            // leaving text such as "Msg: hello".
            if (!line.startsWith(QStringLiteral("-- "))) {
                lines << line.mid(14);
            }
        }
        return lines;
    }

    // Members are built top to bottom, so the fake clock is active before the driver exists. They
    // are destroyed in reverse, so the driver goes before the owner and field it points to.
    qel::FakeClock clock{EncodeDateTime(2026, 3, 14, 18, 45, 0, 0)};
    qel::ScopedClock scopedClock{clock};
    TqelFieldSettings field;
    RecordingOwner owner;
    std::unique_ptr<TestDriver> driver = std::make_unique<TestDriver>();
};

TEST_F(MeasurementSystemTest, ReportIsRecordedAtOnceAndDeliveredLater) {
    driver->StatusMessage(7, QStringLiteral("connected"));
    EXPECT_EQ(driver->LastStatus(), QStringLiteral("connected"));
    // The owner is still empty right after the call, which shows delivery is queued while
    // LastStatus is set at once.
    EXPECT_TRUE(owner.Calls.isEmpty());
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] { return !owner.Calls.isEmpty(); }));
    // The delivered text is the field name, "- ", then the message.
    EXPECT_EQ(owner.Calls, QStringList{QStringLiteral("status 7 Pitch A- connected")});
    EXPECT_EQ(owner.Senders.front(), driver.get());
}

TEST_F(MeasurementSystemTest, EachReportReachesLogAndOwnerInOrder) {
    driver->LogMessage(QStringLiteral("hello"));
    driver->StateChanged(startSendConnect);
    driver->StatusMessage(1, QStringLiteral("up"));
    driver->ErrorMessage(2, QStringLiteral("broken"));
    EXPECT_EQ(driver->LastMessage(), QStringLiteral("hello"));
    EXPECT_EQ(driver->LastState(), startSendConnect);
    EXPECT_EQ(driver->LastError(), QStringLiteral("broken"));

    // The log lists entries newest first. A status report shows as "State:", and only the three
    // text reports leave lines that pass the filter.
    EXPECT_EQ(LogLines(4), QStringList({QStringLiteral("Err: broken"), QStringLiteral("State: up"),
                                        QStringLiteral("Msg: hello")}));
    // The owner receives reports in call order, and the state arrives as its integer value.
    EXPECT_EQ(owner.Calls,
              QStringList({QStringLiteral("log Pitch A- hello"), QStringLiteral("state 3"),
                           QStringLiteral("status 1 Pitch A- up"),
                           QStringLiteral("error 2 Pitch A- broken")}));
}

TEST_F(MeasurementSystemTest, WithoutFieldNoLogCallbackAndAnEmptyFieldName) {
    // With no field, log messages never reach the owner. Status and error texts keep the "- "
    // separator with an empty name.
    driver->SetField(nullptr);
    driver->LogMessage(QStringLiteral("hello"));
    driver->StatusMessage(1, QStringLiteral("up"));
    driver->ErrorMessage(2, QStringLiteral("broken"));
    EXPECT_EQ(LogLines(4), QStringList({QStringLiteral("Err: broken"), QStringLiteral("State: up"),
                                        QStringLiteral("Msg: hello")}));
    EXPECT_EQ(owner.Calls,
              QStringList({QStringLiteral("status 1 - up"), QStringLiteral("error 2 - broken")}));
}

TEST_F(MeasurementSystemTest, ReportsFromTwoThreadsKeepEachThreadsOrder) {
    // Each thread sends kReports log and kReports status reports, so two threads give 4 * kReports
    // = 1200 owner calls.
    constexpr int kReports = 300;
    std::vector<std::thread> threads;
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b")}) {
        threads.emplace_back([this, name] {
            for (int i = 0; i < kReports; ++i) {
                driver->LogMessage(QStringLiteral("%1 %2").arg(name).arg(i));
                driver->StatusMessage(i, name);
            }
        });
    }
    // The main thread reads the last value while the threads write it.
    const bool delivered = qel::ProcessMessagesFor(kPatienceMs, [&] {
        (void)driver->LastStatus();
        return owner.Calls.size() >= 4 * kReports;
    });
    // Threads are joined before any assertion, so none outlives the test even when waiting timed
    // out.
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(delivered);
    ASSERT_EQ(owner.Calls.size(), 4 * kReports);
    int nextA = 0;
    int nextB = 0;
    // Only log calls are order-checked. For "log Pitch A- a 17", section(' ', 4) is "17", so each
    // thread's numbers must arrive as 0, 1, 2 and so on.
    for (const QString& call : owner.Calls) {
        if (call.startsWith(QStringLiteral("log Pitch A- a "))) {
            EXPECT_EQ(call.section(QLatin1Char(' '), 4).toInt(), nextA++);
        } else if (call.startsWith(QStringLiteral("log Pitch A- b "))) {
            EXPECT_EQ(call.section(QLatin1Char(' '), 4).toInt(), nextB++);
        }
    }
    EXPECT_EQ(nextA, kReports);
    EXPECT_EQ(nextB, kReports);
    // The last status is whichever thread wrote last.
    EXPECT_TRUE(driver->LastStatus() == QStringLiteral("a") ||
                driver->LastStatus() == QStringLiteral("b"));
}

TEST_F(MeasurementSystemTest, DeliveriesOfAFreedDriverAreDropped) {
    driver->LogMessage(QStringLiteral("late"));
    driver->StatusMessage(1, QStringLiteral("late"));
    driver->StateChanged(startStopping);
    // The driver is freed with three deliveries still queued. The owner outlives it, so any
    // delivery that got through would be recorded.
    driver.reset();
    // Runs the event loop for 50 with no stop condition.
    qel::ProcessMessagesFor(50);
    EXPECT_TRUE(owner.Calls.isEmpty());
}

TEST_F(MeasurementSystemTest, SystemEventGoesToTheOwnerAndShowLogToTheView) {
    driver->SystemEvent(4, -12);
    // Checked without processing messages, so SystemEvent reaches the owner at once rather than
    // being queued.
    EXPECT_EQ(owner.Calls, QStringList{QStringLiteral("event 4 -12")});

    QSignalSpy shown(driver->MeasurementSystemLog(), &TqelShowTextDialog::ShowRequested);
    driver->ShowLog();
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(driver->MeasurementSystemLog()->LogName(), QStringLiteral("Field Connection log"));
}

TEST_F(MeasurementSystemTest, BaseStationPositionsCarryTheirIdentity) {
    TqelArrayOfPositionRec positions(3);
    // With no stations the call returns 0 and shrinks the array, here from 3 entries to none.
    EXPECT_EQ(driver->GetBaseStationsPos(positions), 0);
    EXPECT_TRUE(positions.isEmpty());

    for (auto [hub, port, x] : {std::tuple{1, 4, 1000}, std::tuple{12, 0, -2500}}) {
        auto station = std::make_unique<TBaseStation>();
        station->HUBid = hub;
        station->PortID = port;
        station->XinMM = x;
        station->YinMM = x + 1;
        station->ZinMM = 3000;
        driver->BaseStationAdd(std::move(station));
    }
    // One entry is left with a marked AntennaID, to see what GetBaseStationsPos overwrites and how
    // it grows the array.
    positions.resize(1);
    positions[0].AntennaID = 77;
    ASSERT_EQ(driver->GetBaseStationsPos(positions), 2);
    ASSERT_EQ(positions.size(), 2);
    // The stamp is HUBid * 100 + PortID: 1 * 100 + 4 = 104, and 12 * 100 + 0 = 1200 below.
    EXPECT_EQ(positions[0].TimeStampInMS, 104);
    EXPECT_EQ(positions[0].XinMM, 1000);
    EXPECT_EQ(positions[0].YinMM, 1001);
    EXPECT_EQ(positions[0].ZinMM, 3000);
    // Only identity and position are written.
    EXPECT_EQ(positions[0].AntennaID, 77);
    EXPECT_EQ(positions[1].TimeStampInMS, 1200);
    EXPECT_EQ(positions[1].XinMM, -2500);

    // Indexes count from zero in adding order, so 1 is the station with HUBid 12, while 2 and -1
    // lie outside.
    EXPECT_EQ(driver->GetBaseStation(1)->HUBid, 12);
    EXPECT_THROW(driver->GetBaseStation(2), EArgumentOutOfRangeException);
    EXPECT_THROW(driver->GetBaseStation(-1), EArgumentOutOfRangeException);
    driver->BaseStationsClear();
    EXPECT_EQ(driver->BaseStationCount(), 0);
}

TEST(BaseStation, AverageCountsZerosAndStampsTheLastNonZeroValue) {
    qel::FakeClock clock(EncodeDateTime(2026, 3, 14, 10, 0, 0, 0));
    qel::ScopedClock scopedClock(clock);
    TBaseStation station;
    // Before any value arrives the average is 0.
    EXPECT_EQ(station.AvgDBValue(), 0);
    station.setDBValue(0);
    clock.Advance(100);
    const TDateTime timeOfTen = Now();
    station.setDBValue(10);
    clock.Advance(100);
    station.setDBValue(0);
    // Zeros are counted: (0 + 10 + 0) / 3 = 3.33 gives 3. LastDBValueReceived keeps the time of
    // the 10, since zeros don't restamp it.
    EXPECT_EQ(station.FilterCount(), 3);
    EXPECT_EQ(station.AvgDBValue(), 3);
    EXPECT_EQ(station.DBValue(), 0);
    EXPECT_EQ(station.LastDBValueReceived(), timeOfTen);
}

TEST(BaseStation, NormValueRestartsTheAverageWhichRoundsHalfToEven) {
    struct Case {
        uint8_t Norm;
        uint8_t Value;
        uint8_t Average;
    };
    // setNormValue drops the earlier 200 and keeps the norm as the only sample, so the next
    // average is the mean of two. (50 + 60) / 2 = 55, 2.5 gives 2, 3.5 gives 4 and 254.5 gives
    // 254, with ties going to the even value.
    for (const Case& c : {Case{50, 60, 55}, Case{2, 3, 2}, Case{3, 4, 4}, Case{255, 254, 254}}) {
        TBaseStation station;
        station.setDBValue(200);
        station.setNormValue(c.Norm);
        EXPECT_EQ(station.FilterCount(), 1);
        station.setDBValue(c.Value);
        EXPECT_EQ(station.AvgDBValue(), c.Average) << int(c.Norm) << " " << int(c.Value);
        EXPECT_EQ(station.NormValue(), c.Norm);
    }
}

}  // namespace
