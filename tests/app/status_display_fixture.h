/*
 * Test fixture that builds a main form with two neighbouring pitches and a preparation on North,
 * then lets tests select that pitch, drive GUI update passes by hand and inspect the status
 * display, the published state and the log window. SetUp installs a measurement-system factory
 * that records every driver it creates in drivers. Activate must run before First(), because it
 * clears that list and expects the selection to create at least one driver.
 */
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "app/main_form.h"
#include "app/status_display.h"
#include "fakes/fake_measurement_system.h"
#include "foundation/logging/log_window_core.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "main_form_fixture.h"
#include "outbound/web/web_state.h"

namespace qel::test {

// The root with pitches "North" and "South" measured by fake drivers; Activate activates a
// preparation of North (4: Anna's).
class StatusDisplayTest : public qel::test::MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        AddPitches({"North", "South"});
        // Pitches next to each other, so that South can roam from North.
        Place(North(), {0, 1, 0, 0.999, 0, 1.001});
        Place(South(), {0.001, 1, 0, 1, 0.002, 1});
        // The factory hands ownership of each driver to the form and keeps only a raw pointer, so
        // drivers stays valid only while the form holds those objects.
        form->setMeasurementSystemFactory([this](const TqelFieldSettings&, bool) {
            auto driver = std::make_unique<FakeMeasurementSystem>();
            drivers.push_back(driver.get());
            return driver;
        });
        // The tests run the passes themselves.
        form->setGUIUpdateInterval(3600 * 1000);
        // The factory must be installed before FormCreate so that drivers built during creation
        // are also recorded.
        form->FormCreate();
        AddAnnasPreparation(North().FieldID());
        form->LoadPreparations(North().FieldID());
    }

    // Array order is zero point latitude and longitude, then the negative X point, then the
    // positive X point.
    static void Place(TqelFieldSettings& aPitch, std::array<double, 6> aPoints) {
        aPitch.setGPSZeroPointLat(aPoints[0]);
        aPitch.setGPSZeroPointLon(aPoints[1]);
        aPitch.setGPSPointNegXLat(aPoints[2]);
        aPitch.setGPSPointNegXLon(aPoints[3]);
        aPitch.setGPSPointPosXLat(aPoints[4]);
        aPitch.setGPSPointPosXLon(aPoints[5]);
    }
    // Indices 0 and 1 follow the order AddPitches was given in SetUp.
    static TqelFieldSettings& North() { return *ServerConfig()->FieldSettings(0); }
    static TqelFieldSettings& South() { return *ServerConfig()->FieldSettings(1); }

    // A failing ASSERT here leaves only Activate, so callers keep running and should check
    // HasFatalFailure() before using First().
    void Activate(int32_t aPreparationID = 4) {
        drivers.clear();
        QString error;
        form->SetSelectedField(North().FieldID(), aPreparationID, error);
        ASSERT_EQ(error, QString());
        ASSERT_FALSE(drivers.empty());
    }
    FakeMeasurementSystem& First() { return *drivers.front(); }
    const qel::StatusDisplay& Display() { return form->StatusDisplay(); }
    TqelStateVaruza& Published() { return *form->StateVaruza(); }
    void Pass() { form->timGUIUpdateTimer(); }

    // The returned reference remains valid after the move, because the station stays on the heap
    // inside aSystem.
    TBaseStation& AddStation(FakeMeasurementSystem& aSystem, int32_t aHub, int32_t aPort) {
        auto station = std::make_unique<TBaseStation>();
        station->HUBid = aHub;
        station->PortID = aPort;
        TBaseStation& added = *station;
        aSystem.BaseStationAdd(std::move(station));
        return added;
    }

    QStringList LogLinesWith(TqelShowTextDialog& aLog, const QString& aText) {
        // Pending text is flushed first so that Lines() includes output that has not been
        // displayed yet.
        aLog.DisplayPending();
        QStringList found;
        for (const QString& line : aLog.Lines()) {
            if (line.contains(aText))
                found << line;
        }
        return found;
    }

    std::vector<FakeMeasurementSystem*> drivers;
};

}  // namespace qel::test
