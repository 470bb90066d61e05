/*
 * Keeps the driver's base-station list and each station's signal-level norm. The list comes from
 * the system ini file, and norms are read from the database on a pool thread. Results return to
 * the owner's thread through FTaskLink, and a generation counter drops any result that is out of
 * date. Levels arriving from the data stream update the stations and can set a missing norm, and
 * StoreBaseStationValues writes them back. A failure report that leaves every station failed
 * queues a Stop; ResetHUB then power-cycles the hub switch on a pool thread, and FinishHUBReset
 * resumes start-up.
 */
#include "measurement/drivers/lpm_system.h"

#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <algorithm>

#include "database/database.h"
#include "database/database_manager.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/power_control_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/translation.h"
#include "measurement/drivers/lpm_base_station_ini.h"
#include "measurement/drivers/power_switch.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/format_text.h"
#include "platform/ini_file.h"
#include "platform/queued_call.h"

// --- Base stations ---

void TqelLPMSystem::LoadSystemIni() {
    // The count is rebuilt by the next BaseStationEnabled report, even when the file is missing
    // and the list stays unchanged.
    FBaseStationsFailed = 0;
    const QString fileName = SettingsFile(qel::LPMBaseStationIniName(FWirelessSystem));
    if (QFile::exists(fileName)) {
        try {
            const qel::IniFile ini(fileName);
            auto stations = qel::ParseLPMBaseStations(
                ini.ReadSectionLines(qel::LPMBaseStationSection(FWirelessSystem)), FWirelessSystem);
            // The list is cleared only after parsing has succeeded, so a parse exception leaves
            // the previous stations in place.
            BaseStationsClear();
            for (auto& station : stations) {
                BaseStationAdd(std::move(station));
            }
        } catch (const std::exception& e) {
            // The stations stay as they were, as for a missing file.
            LogMessage(QStringLiteral("TqelLPMSystem.LoadSystemIni: ") + qel::DescribeException(e));
        }
    }
    // Runs even when the file is missing or unreadable, so the current stations get their norms
    // either way.
    LoadBaseStationNormValues();
}

void TqelLPMSystem::LoadBaseStationNormValues() {
    // The counter is raised before the early return, so even a skipped load invalidates any
    // earlier read still running. For example, if load 3 is still reading when load 4 starts,
    // ApplyNormValues later gets aLoad 3 against 4 and drops that result.
    const uint32_t load = ++FNormValueLoad;
    const TqelFieldSettings* field = Field();
    const QString connectionString = FConfig.DatabaseConnectionString();
    // Without a field ID or a connection string there is nothing to read, and the stations keep
    // their norms.
    if (!field || field->FieldID() == 0 || connectionString.isEmpty()) {
        return;
    }
    std::vector<TBaseStation> stations;
    stations.reserve(static_cast<size_t>(BaseStationCount()));
    for (int32_t i = 0; i < BaseStationCount(); ++i) {
        stations.push_back(*GetBaseStation(i));
    }
    // The task has copies only: the stations may change or go while it runs.
    QThreadPool::globalInstance()->start([this, link = FTaskLink, load, connectionString,
                                          fieldID = field->FieldID(),
                                          stations = std::move(stations)] {
        try {
            // A connection belongs to the thread that opened it: this one is the task's own.
            TqelDatabase database;
            if (!database.Initialize(connectionString)) {
                return;
            }
            auto values = qel::ReadLPMNormValues(database, fieldID, stations);
            link->Queue(
                [this, load, values = std::move(values)] { ApplyNormValues(load, values); });
        } catch (...) {
            // The stations keep no norm; the next load tries again.
        }
    });
}

void TqelLPMSystem::ApplyNormValues(uint32_t aLoad, const std::vector<qel::LPMNormValue>& aValues) {
    // The result of a load that a newer load has replaced.
    if (aLoad != FNormValueLoad) {
        return;
    }
    for (int32_t i = 0; i < BaseStationCount(); ++i) {
        TBaseStation* station = GetBaseStation(i);
        // A station is matched on both HUBid and PortID; a station with no matching value keeps
        // its current norm and flag.
        const auto value = std::find_if(aValues.begin(), aValues.end(), [station](const auto& v) {
            return v.HUBid == station->HUBid && v.PortID == station->PortID;
        });
        if (value == aValues.end()) {
            continue;
        }
        station->NormValueSet = value->Set;
        // An unset value gives norm 0, so BaseStationDBValue can later adopt a settled average
        // that exceeds it.
        station->setNormValue(value->Set ? value->Value : 0);
    }
    FBaseStationDBValuesReceived = false;
}

void TqelLPMSystem::BaseStationDBValue(uint8_t aPortIndex, uint8_t aDBValue) {
    // The top bit is masked off, so 0x85 and 0x05 both address port 5. Only PortID is compared,
    // and only the first matching station is updated.
    const int32_t port = aPortIndex & 0x7F;
    for (int32_t i = 0; i < BaseStationCount(); ++i) {
        TBaseStation* station = GetBaseStation(i);
        if (station->PortID != port) {
            continue;
        }
        station->setDBValue(aDBValue);
        // A station without a norm takes a settled average that is above its norm.
        if (!station->NormValueSet && station->FilterCount() > 1000 &&
            station->NormValue() < station->AvgDBValue()) {
            station->setNormValue(station->AvgDBValue());
        }
        FBaseStationDBValuesReceived = true;
        return;
    }
}

void TqelLPMSystem::BaseStationsSetNormValues() {
    for (int32_t i = 0; i < BaseStationCount(); ++i) {
        TBaseStation* station = GetBaseStation(i);
        // Failed stations keep their previous norm.
        if (!station->Failed) {
            // Written with today's date at the next Stop.
            station->NormValueSet = false;
            station->setNormValue(station->AvgDBValue());
        }
    }
}

void TqelLPMSystem::StoreBaseStationValues() {
    const TqelFieldSettings* field = Field();
    // Unlike the norm load, this uses the manager's database on the calling thread.
    TqelDatabase* database = DatabaseManager ? DatabaseManager->GetDatabase() : nullptr;
    if (!field || field->FieldID() == 0 || !database) {
        return;
    }
    try {
        std::vector<const TBaseStation*> stations;
        for (int32_t i = 0; i < BaseStationCount(); ++i) {
            stations.push_back(GetBaseStation(i));
        }
        qel::StoreLPMBaseStations(*database, field->FieldID(), stations, Now());
        // Cleared only when the store succeeded; after an exception the flag stays set.
        FBaseStationDBValuesReceived = false;
    } catch (const std::exception& e) {
        // Stop goes on: the levels of this run are lost, the link is not.
        LogMessage(QStringLiteral("TqelLPMSystem.StoreBaseStationValues: ") +
                   qel::DescribeException(e));
    }
}

bool TqelLPMSystem::BaseStationEnabled(int32_t aHUBid, int32_t aPortID, bool aFailed) {
    // Recounted over all stations on every report, not just adjusted for the station named.
    FBaseStationsFailed = 0;
    bool found = false;
    for (int32_t i = 0; i < BaseStationCount(); ++i) {
        TBaseStation* station = GetBaseStation(i);
        // A wireless system matches on the port alone. Every matching station is updated, not only
        // the first.
        if ((FWirelessSystem || station->HUBid == aHUBid) && station->PortID == aPortID) {
            found = true;
            station->Failed = aFailed;
        }
        if (station->Failed) {
            ++FBaseStationsFailed;
        }
    }
    // Without stations "all failed" would hold for any report.
    if (aFailed && BaseStationCount() > 0 && FBaseStationsFailed == BaseStationCount() && Field() &&
        !Field()->EPCHUB().isEmpty()) {
        RequestHUBReset();
    }
    return found;
}

// --- Hub power cycle ---

void TqelLPMSystem::RequestHUBReset() {
    // Set before Stop is queued, so the flag already holds while Stop runs.
    FHUBResetting = true;
    // Outside the message handling, with the driver as context so that it dies with it.
    qel::QueueCall(this, [this] { Stop(); });
}

void TqelLPMSystem::ResetHUB(const QString& aDeviceName) {
    // Only one power cycle runs at a time; a request during a cycle is dropped.
    if (FHUBCycleRunning) {
        return;
    }
    const std::shared_ptr<TqelEPCConfig> entry = FConfig.ExpertPowerControlByName(aDeviceName);
    if (!entry) {
        // The cycle stays pending until the field is applied again.
        return;
    }
    FHUBCycleRunning = true;
    QThreadPool::globalInstance()->start(
        [this, link = FTaskLink, name = aDeviceName, host = entry->IPAddress(),
         outlet = entry->PortNumber(), password = entry->UserPassword(),
         useOVhtml = entry->UseOVhtml(), wait = FPowerCycleWaitMs] {
            bool switched = false;
            try {
                link->Log(qel::Format(qel::Translate("Do power cycle switch \"%s\""), {name}));
                TqelExpertPowerControl control;
                control.setHostname(host);
                control.setPortNumber(outlet);
                control.setUserName(QStringLiteral("User"));
                control.setPassword(password);
                control.setUseOVhtml(useOVhtml);
                if (control.SwitchOff() != swrPowerOff) {
                    link->Log(qel::Format(qel::Translate("Power switch \"%s\" is not switched OFF"),
                                          {name}));
                }
                // A negative wait is treated as no pause.
                QThread::msleep(static_cast<unsigned long>(std::max(wait, 0)));
                if (control.SwitchOn() != swrPowerOn) {
                    link->Log(qel::Format(qel::Translate("Power switch \"%s\" is not switched ON"),
                                          {name}));
                }
                // Set even when a switch reported the wrong state; only an exception leaves it
                // false.
                switched = true;
            } catch (const std::exception& e) {
                link->Log(qel::Format(qel::Translate("Error switching power device \"%s\", %s"),
                                      {name, QString::fromUtf8(e.what())}));
            }
            // Queued in every case, so FHUBCycleRunning is always cleared on the owner's thread.
            link->Queue([this, switched] { FinishHUBReset(switched); });
        });
}

void TqelLPMSystem::FinishHUBReset(bool aSwitched) {
    FHUBCycleRunning = false;
    // A failed cycle stays pending, as an unknown switch does.
    if (!aSwitched) {
        return;
    }
    FHUBResetting = false;
    // Start-up resumes only if a sequence was under way.
    if (FStartUpSequenceInternal != startNone) {
        Startup(false);
    }
}
