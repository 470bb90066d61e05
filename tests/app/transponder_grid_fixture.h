/*
 * Provides the fixture for the transponder grid tests. GridCameraFrames replaces the root's camera
 * frames with two in-use PTZ cameras in transponder tracking mode, and writes every follow-list
 * call as text into Lists so that tests can compare the exact calls. GridPositionRecord patches an
 * antenna ID and an X value into a record from LpmPositionRecord. TransponderGridTest builds the
 * base root, sets the second camera to follow one transponder, adds Bea's transponder and only
 * then installs the fake frames. Its helpers send positions by UDP and wait for the server's
 * sample buffer to move, and they read cells, styles and check states from the grid model.
 */
#pragma once

#include <gtest/gtest.h>

#include <QtEndian>

#include "app/camera_frames.h"
#include "app/transponder_grid_model.h"
#include "camera_frames_root_test.h"
#include "foundation/settings/camera_settings.h"
#include "platform/ini_file.h"

namespace qel::test {

// The camera frames as the grid steers them: every camera in use and a PTZ camera.
class GridCameraFrames : public qel::CameraFrames {
public:
    int32_t Count() const override { return 2; }
    // Camera IDs are one-based: index 0 gives 1 and index 1 gives 2.
    int32_t CameraID(int32_t anIndex) const override { return anIndex + 1; }
    TqelTrackingMode TrackMode(int32_t) const override { return trkTransponder; }
    void PTZSpeed(int32_t, double, double, double) override {}
    void GotoPreset(int32_t, const QString&) override {}
    void SetFollowAntennaIDs(int32_t anIndex, const TqelArrayOfWord& anAntennaIDs) override {
        // Logs the whole list as "index: ids". For example, camera 0 with {7, 8} logs "0: 7,8",
        // and an empty list logs "0: ".
        Lists << QStringLiteral("%1: %2").arg(anIndex).arg(Join(anAntennaIDs));
    }
    void FollowAntennasAdd(int32_t anIndex, uint16_t anAntennaID) override {
        // Adding an ID logs it with a plus sign, for example "0: +8".
        Lists << QStringLiteral("%1: +%2").arg(anIndex).arg(anAntennaID);
    }
    void FollowAntennasDelete(int32_t anIndex, uint16_t anAntennaID) override {
        // Deleting an ID logs it with a minus sign, for example "0: -8".
        Lists << QStringLiteral("%1: -%2").arg(anIndex).arg(anAntennaID);
    }
    bool InUse(int32_t) const override { return true; }
    bool IsPTZ(int32_t) const override { return true; }

    static QString Join(const TqelArrayOfWord& anIDs) {
        QStringList texts;
        for (uint16_t id : anIDs)
            texts << QString::number(id);
        return texts.join(u',');
    }

    // Holds the calls in the order they were made; tests clear it before each step they check.
    QStringList Lists;
};

// One LPM record of antenna anAntennaID at aTime (0.1 ms) with X in mm.
inline QByteArray GridPositionRecord(uint16_t anAntennaID, uint32_t aTime, int32_t anX = 1000) {
    // Writes the antenna ID little-endian into bytes 4–5 and X into bytes 12–15; every other byte
    // keeps the value LpmPositionRecord gave it.
    QByteArray record = qel::test::LpmPositionRecord(aTime);
    auto* p = reinterpret_cast<uchar*>(record.data());
    qToLittleEndian<uint16_t>(anAntennaID, p + 4);
    qToLittleEndian<int32_t>(anX, p + 12);
    return record;
}

// The root on the fake LPM server with preparation 4 of Anna (antenna 7, "Red") and Bea
// (antenna 8, "Blue"), and two PTZ cameras of which the second follows one transponder only;
// the grid steers fake frames in place of the root's.
class TransponderGridTest : public CameraRootTest {
protected:
    void SetUp() override {
        // The base setup runs first because ServerConfig() and form come from it.
        CameraRootTest::SetUp();
        // Camera index 1, the second camera, follows one transponder at a time; the single-follow
        // checks rely on this.
        ServerConfig()->GetCamera(1)->setFollowOnlyOneTP(true);
        AddBeasTransponder();
        // The frames are installed after the transponders are added.
        form->setCameraFrames(&frames);
    }
    void TearDown() override {
        CameraRootTest::TearDown();
        // Turns off the access restriction that the VisibleTo test turns on.
        ServerConfig()->setRestrictAccess(false);
    }

    void OperatorActivation() {
        form->btnActivateFieldClick();
        ASSERT_TRUE(WaitFor([&] { return form->MeasurementStatus() == imsActivated; }));
    }
    void SendPosition(uint16_t anAntennaID, uint32_t aTime, int32_t anX = 1000,
                      int32_t aSystem = 0) {
        auto* lpm =
            dynamic_cast<TqelLPMSystem*>(form->MeasurementControl()->GetMeasurementSystem(aSystem));
        ASSERT_NE(lpm, nullptr);
        // Reads the write position before sending, so that the wait ends only once this record has
        // been stored.
        const int32_t before = form->Server()->SampleBufWritePos();
        // Sends the record to the data port of the measurement system at index aSystem; the cast
        // is null when that system is not an LPM system.
        ASSERT_TRUE(fake.sendUdp(GridPositionRecord(anAntennaID, aTime, anX), lpm->DataPort()));
        ASSERT_TRUE(WaitFor([&] { return form->Server()->SampleBufWritePos() != before; }));
    }
    TqelAntennaData& Antenna(uint16_t anAntennaID) {
        TqelAntennaData* antenna = form->Server()->AntennaList()->ItemByAntennaID(anAntennaID);
        // Uses EXPECT rather than ASSERT because gtest's fatal assertions cannot be used in a
        // function that returns a value.
        EXPECT_NE(antenna, nullptr);
        return *antenna;
    }
    TransponderGridModel& Grid() { return form->TransponderGrid(); }
    QModelIndex Cell(uint16_t anAntennaID, TransponderGridField aField) {
        // Finds the row through the antenna ID and the column through the field.
        return Grid().index(Grid().RowOfAntenna(anAntennaID), Grid().ColumnOf(aField));
    }
    QModelIndex CameraCell(uint16_t anAntennaID, int aCameraIndex) {
        return Grid().index(Grid().RowOfAntenna(anAntennaID), Grid().CameraColumn(aCameraIndex));
    }
    QVariant Value(uint16_t anAntennaID, TransponderGridField aField) {
        // Reads EditRole so that raw values such as doubles, integers and null can be compared.
        return Grid().data(Cell(anAntennaID, aField), Qt::EditRole);
    }
    TransponderGridStyle Style(const QModelIndex& aCell) {
        return static_cast<TransponderGridStyle>(
            Grid().data(aCell, TransponderGridModel::StyleRole).toInt());
    }
    bool Checked(uint16_t anAntennaID, int aCameraIndex) {
        return Grid().data(CameraCell(anAntennaID, aCameraIndex), Qt::CheckStateRole) ==
               Qt::Checked;
    }

    GridCameraFrames frames;
};

}  // namespace qel::test
