#pragma once

#include <gtest/gtest.h>

#include <QSet>
#include <QUdpSocket>
#include <atomic>
#include <memory>
#include <mutex>

#include "analysis/framework/calculation.h"
#include "analysis/probe_calculation.h"
#include "analysis/sport/agility_calc.h"
#include "analysis/sport/agility_info.h"
#include "analysis/sport/equestrian_info.h"
#include "database/agility/agility_definition.h"
#include "database/agility/agility_definitions.h"
#include "database/analysis/analyze_definitions.h"
#include "fakes/fake_scg_receiver.h"
#include "foundation/geometry.h"
#include "foundation/system/relative_paths.h"
#include "model/dataset/dataset.h"
#include "model/dataset/signal_log.h"
#include "model/field/field.h"
#include "model/field/field_bytes.h"
#include "model/field/field_line.h"
#include "model/transponder/transponder_data.h"
#include "outbound/feeds/partner_feed_fixture.h"
#include "outbound/feeds/scg_connection_thread.h"
#include "outbound/streams/posistagenet_thread.h"
#include "support/temp_folder.h"

namespace qel::test {

// A gate of a course across the ride at aX metres, from y = -10 m to 10 m.
inline void ScgAddGate(TqelField& aField, const QString& aName, double aX) {
    auto* line = aField.NewVaruza<TqelFieldLineVaruza>();
    line->setName(aName);
    const auto x = static_cast<int32_t>(aX * 1000);
    line->setStartPoint(x, -10000);
    line->setEndPoint(x, 10000);
}

// An equestrian item as the analysis's block holds it: start, end, type, peak, maximum, distance
// to the jump.
inline QByteArray ScgItem(int32_t aStart, int32_t anEnd, TqelImpactType aType,
                          int32_t aDistanceToJump = 0) {
    return FieldBytes()
        .i32(aStart)
        .i32(anEnd)
        .i32(aType)
        .i32(aStart)
        .i32(3000)
        .i32(aDistanceToJump)
        .data();
}

// A recording dataset on a 100 m × 60 m field with gates at x = 0 (START), 10 (GATE), 15 (WALL),
// 20 (FINISH) and 40 (FAR); riders are added and their courses stepped by the test. The feed is
// made unstarted with readers the test scripts (position x = time / 100, y = antenna; off the
// field at the times in offField), and a pass is run with the test's own socket towards the fake
// receiver. The executable folder, where the data log goes, is a temporary one.
class ScgFeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetExecutableFolderForTests(folder.path());
        dataset->setRecording(true);
        TqelField& field = *dataset->Field();
        field.setFieldBox({{-50000, 30000}, {50000, -30000}});
        ScgAddGate(field, QStringLiteral("START"), 0);
        ScgAddGate(field, QStringLiteral("GATE"), 10);
        ScgAddGate(field, QStringLiteral("WALL"), 15);
        ScgAddGate(field, QStringLiteral("FINISH"), 20);
        ScgAddGate(field, QStringLiteral("FAR"), 40);
    }
    void TearDown() override {
        feed.reset();
        if (dataset) {
            dataset->unsubscribeToSignals(&subscriber);
        }
        dataset.reset();
        SetExecutableFolderForTests({});
    }

    // A course of anID over the named gates, each crossed towards +X.
    void AddCourse(int32_t anID, std::initializer_list<const char*> aGates) {
        TqeldbAgilityDef* course = dataset->AgilityDefs()->AddDefinition();
        course->setAgilityID(anID);
        course->setMaxDurationInMS(TqeldbAgilityDef::kDefaultMaxDurationInMS);
        course->setCanRunMultiple(true);
        int32_t lineID = 0;
        for (const char* gate : aGates) {
            TqeldbAgilityLine* line = course->AddLine();
            line->setLineID(++lineID);
            line->setLineName(QString::fromLatin1(gate));
            line->setCrossingDirection(qel::CrossPositiveX);
        }
    }
    // Riders of the antennas, then the courses on every one of them, stepped every 10 ms.
    void AddRiders(std::initializer_list<int32_t> anAntennas,
                   std::initializer_list<int32_t> aCourses) {
        for (const int32_t antenna : anAntennas) {
            dataset->AddTransponder(antenna, nullptr, 0);
        }
        for (const int32_t course : aCourses) {
            dataset->AddAgilityDef(course);
        }
        for (int32_t i = 0; i < dataset->TransponderCount(); ++i) {
            dataset->getTransponder(i)->Calculation()->setTimeFrame(10);
        }
        dataset->subscribeToSignals(&subscriber);
    }
    // The equestrian items of the rider, before its courses are added (the block replaces the
    // calculation's objects).
    void GiveItems(int32_t aRider, int32_t aCount, const QByteArray& anItems) {
        TqelTransponderData& rider = *dataset->getTransponder(aRider);
        TqeldbAnalyzeDef definition(nullptr);
        TqelCalculation source(&rider, &definition, {}, false);
        ASSERT_NE(source.EquestrianInfo(), nullptr);
        ASSERT_TRUE(ReadObject(*source.EquestrianInfo(),
                               FieldBytes().i32(aCount).raw(anItems).data(), 151));
        ASSERT_TRUE(ReadBlock(*rider.Calculation(), WrittenBlock(source), 151));
        ASSERT_NE(rider.Calculation()->EquestrianInfo(), nullptr);
    }
    TqelCalculation& CalculationOf(int32_t aRider) const {
        return *dataset->getTransponder(aRider)->Calculation();
    }
    TqelAgilityCalc& Course(int32_t aRider, int32_t aCourse) const {
        return *CalculationOf(aRider).AgilityInfo()->GetItem(aCourse);
    }
    // One step of every course of the rider at aX metres, y 0, as the cadence thread makes it.
    void Step(int32_t aRider, int32_t aTimeMS, double aX) {
        TqelCalculation& calculation = CalculationOf(aRider);
        {
            std::lock_guard lock(calculation.ResultLock());
            RqelCalculatedPosition pos;
            pos.XinM = aX;
            pos.OnField = true;
            const TqelAgilityInfo& info = *calculation.AgilityInfo();
            for (int32_t c = 0; c < info.Count(); ++c) {
                info.GetItem(c)->ProcessTimeFrame(aTimeMS, true, pos, 0, 6, 6, 0, 0, 0, false,
                                                  pldNone, true, true);
            }
        }
        calculation.RunPendingAgilityCalls();
    }
    // Over the start line 0.5 m each side: the run's entry is aEntryMS.
    void Start(int32_t aRider, int32_t aEntryMS) {
        Step(aRider, aEntryMS - 5, -0.5);
        Step(aRider, aEntryMS + 5, 0.5);
    }
    // Over the gate at aX, crossed at aCrossingMS.
    void Cross(int32_t aRider, int32_t aCrossingMS, double aX) {
        Step(aRider, aCrossingMS - 5, aX - 0.5);
        Step(aRider, aCrossingMS + 5, aX + 0.5);
    }
    const TqeldbAgilityTest& Running(int32_t aRider, int32_t aCourse = 0, size_t anIndex = 0) {
        return *Course(aRider, aCourse).RunningTests().at(anIndex);
    }

    TqelSCGConnectionThread& MakeFeed(quint16 aPort = 0) {
        feed = std::make_unique<TqelSCGConnectionThread>(
            dataset.get(), log.Event(), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"),
            aPort ? aPort : receiver.port());
        TqelSCGConnectionThread::TransponderReaders readers;
        readers.LiveUpdateTime = [this](TqelTransponderData&) { return liveUpdate.load(); };
        readers.Position = [this](TqelTransponderData& aRider, int32_t aTimeMS) {
            RqelCalculatedPosition pos;
            pos.XinM = aTimeMS / 100.0;
            pos.YinM = aRider.Antenna1ID();
            std::lock_guard lock(offFieldLock);
            pos.OnField = !offField.contains(aTimeMS);
            return pos;
        };
        readers.Speed = [](TqelTransponderData&, int32_t aTimeMS) { return aTimeMS / 1000.0; };
        readers.Distance = [](TqelTransponderData&, int32_t aFromMS, int32_t aToMS) {
            return (aToMS - aFromMS) / 200.0;
        };
        feed->setTransponderReaders(readers);
        return *feed;
    }
    // One pass; answers the lines it sent.
    QList<QByteArray> Pass() {
        const size_t before = receiver.readings().size();
        qel::PSNSender sender(out, QStringLiteral("127.0.0.1"), receiver.port());
        feed->RunPass(sender);
        QList<QByteArray> lines = receiver.lines();
        for (const ScgReading& reading : receiver.readings()) {
            EXPECT_TRUE(reading.error.isEmpty())
                << reading.error.toStdString() << " " << reading.raw.toStdString();
        }
        return lines.mid(static_cast<qsizetype>(before));
    }
    // The listed fields of each line, joined by "|".
    static QList<QByteArray> Fields(const QList<QByteArray>& aLines,
                                    std::initializer_list<int> aFields) {
        QList<QByteArray> result;
        for (const QByteArray& line : aLines) {
            const QList<QByteArray> all = line.split('|');
            QList<QByteArray> chosen;
            for (const int field : aFields) {
                chosen << all.value(field);
            }
            result << chosen.join('|');
        }
        return result;
    }

    TempFolder folder;
    FeedLogLines log;
    SignalLog notices;
    LoggingSubscriber subscriber{QStringLiteral("S"), notices};
    std::unique_ptr<TqelDataset> dataset = std::make_unique<TqelDataset>();
    FakeScgReceiver receiver;
    QUdpSocket out;
    std::atomic<int32_t> liveUpdate{0};
    std::mutex offFieldLock;
    QSet<int32_t> offField;
    std::unique_ptr<TqelSCGConnectionThread> feed;
};

}  // namespace qel::test
