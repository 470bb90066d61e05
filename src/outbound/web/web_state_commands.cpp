// The web commands that report the server's state and live data or switch a transponder.

#include <cmath>

#include "database/database.h"
#include "database/database_manager.h"
#include "database/datasets/live_position.h"
#include "database/measurement_pitches.h"
#include "foundation/net/network_utils.h"
#include "foundation/settings/colors.h"
#include "outbound/web/json_value_readers.h"
#include "outbound/web/web_answer_values.h"
#include "outbound/web/web_interface_server.h"
#include "platform/exception.h"
#include "platform/format_text.h"

using qel::JsonValue;
using qel::JsonWriter;
using qel::web::ExceptionMessage;
using qel::web::FlagText;
using qel::web::IntegerText;
using qel::web::JsonValueToInteger;
using qel::web::WriteFailure;
using qel::web::WriteStateKind;

namespace {

// Writes the "Transponders" key and an array with one object per entry, in list order. CmdGetState
// and CmdGetTransponderState both use it, so their transponder arrays share this shape.
void WriteTransponders(JsonWriter& aWriter, const TqelTranspondersInfo& aTransponders) {
    aWriter.key(u"Transponders");
    aWriter.startArray();
    for (int32_t i = 0; i < aTransponders.Count(); ++i) {
        const TqelTransponderStateVaruza& transponder = aTransponders.GetItems(i);
        aWriter.startObject();
        aWriter.member(u"TPID", IntegerText(transponder.FTpID));
        aWriter.member(u"VestID", transponder.FVestID);
        aWriter.member(u"AthleteName", transponder.FAthletename);
        aWriter.member(u"Active", IntegerText(transponder.FActive));
        aWriter.member(u"Frequency", IntegerText(transponder.FFrequency));
        aWriter.member(u"Quality", IntegerText(transponder.FQuality));
        aWriter.member(u"BaseStations", IntegerText(transponder.FBaseStations));
        aWriter.member(u"BatteryValue", IntegerText(transponder.FBatteryValue));
        aWriter.member(u"Followed", transponder.FFollowed);
        aWriter.endObject();
    }
    aWriter.endArray();
}

// Writes the "lpm" object for one measurement system. Its base station count comes from the list's
// length, so it matches the array that follows whenever aBaseStations asks for that array.
void WriteMeasurementSystem(JsonWriter& aWriter, const TqelLPMStateVaruza& aSystem,
                            bool aBaseStations) {
    aWriter.key(u"lpm");
    aWriter.startObject();
    WriteStateKind(aWriter, aSystem.FState);
    aWriter.member(u"Reason", aSystem.FReason);
    aWriter.member(u"Basestation Count", IntegerText(aSystem.BaseStationCount()));
    aWriter.member(u"Failed Basestations", IntegerText(aSystem.FFailedBaseStations));
    aWriter.member(u"Pitch", aSystem.FPitch);
    aWriter.member(u"Preparation", aSystem.FPreparation);
    aWriter.member(u"PreparationID", IntegerText(aSystem.FPreparationID));
    if (aBaseStations) {
        aWriter.key(u"Basestations");
        aWriter.startArray();
        for (int32_t i = 0; i < aSystem.BaseStationCount(); ++i) {
            const TqelBasestationStateVaruza& station = aSystem.BaseStation(i);
            aWriter.startObject();
            aWriter.member(u"Name", station.FBSName);
            aWriter.member(u"NormValue", IntegerText(station.FNormValue));
            aWriter.member(u"Failed", FlagText(station.FFailed));
            aWriter.member(u"DBValue", IntegerText(station.FDBValue));
            aWriter.endObject();
        }
        aWriter.endArray();
    }
    aWriter.endObject();
}

// Writes two sibling members: a "cameraInfo" summary with the list's own state, reason and count,
// then a "cameras" array. Following and Presets are joined back into ";"-delimited texts, so an
// empty list is written as an empty text.
void WriteCameras(JsonWriter& aWriter, const TqelCamerasStateVaruza& aCameras) {
    aWriter.key(u"cameraInfo");
    aWriter.startObject();
    WriteStateKind(aWriter, aCameras.FState);
    aWriter.member(u"Reason", aCameras.FReason);
    aWriter.member(u"Count", IntegerText(aCameras.Count()));
    aWriter.endObject();
    aWriter.key(u"cameras");
    aWriter.startArray();
    for (int32_t i = 0; i < aCameras.Count(); ++i) {
        const TqelCameraStateVaruza& camera = aCameras.GetItems(i);
        aWriter.startObject();
        WriteStateKind(aWriter, camera.FState);
        aWriter.member(u"Reason", camera.FReason);
        aWriter.member(u"ID", IntegerText(camera.FID));
        aWriter.member(u"Camera", camera.FCamera);
        aWriter.member(u"PTZ", FlagText(camera.FPTZ));
        aWriter.member(u"Recording", FlagText(camera.FRecording));
        aWriter.member(u"Filesize", IntegerText(camera.FFilesize));
        aWriter.member(u"Filename", camera.FFilename);
        aWriter.member(u"Following", camera.GetFollowing());
        aWriter.member(u"RTSPStream", camera.FRTSPStream);
        aWriter.member(u"Presets", camera.GetPresets());
        aWriter.endObject();
    }
    aWriter.endArray();
}

// Uses the same layout as the cameras: a "BallTrackingInfo" summary, then a "balltracking" array.
void WriteBallTracking(JsonWriter& aWriter, const TqelBallTrackingServersStateVaruza& aServers) {
    aWriter.key(u"BallTrackingInfo");
    aWriter.startObject();
    WriteStateKind(aWriter, aServers.FState);
    aWriter.member(u"Reason", aServers.FReason);
    // Count is written with number() here, not passed through IntegerText as the camera summary's
    // Count is.
    aWriter.key(u"Count");
    aWriter.number(aServers.Count());
    aWriter.endObject();
    aWriter.key(u"balltracking");
    aWriter.startArray();
    for (int32_t i = 0; i < aServers.Count(); ++i) {
        const TqelBallTrackingStateVaruza& server = aServers.GetItems(i);
        aWriter.startObject();
        aWriter.member(u"ID", IntegerText(server.FID));
        aWriter.member(u"Name", server.FName);
        WriteStateKind(aWriter, server.FState);
        aWriter.member(u"Reason", server.FReason);
        aWriter.member(u"Active", FlagText(server.FActive));
        aWriter.member(u"Recording", FlagText(server.FRecording));
        aWriter.member(u"Cameras", IntegerText(server.FConfiguredCameras));
        aWriter.member(u"ActiveCameras", IntegerText(server.FActiveCameras));
        aWriter.endObject();
    }
    aWriter.endArray();
}

// Writes one object per position, with its members in this fixed order. The integer passed to
// FixedMember before each value differs by key: 3 for x, y and z, 2 for distance, 1 for the speeds
// and accelerations, and 0 for the indexes, hid and heartbeat.
void WritePositionSummary(JsonWriter& aWriter, const TqeldbPosition& aPosition) {
    using qel::web::FixedMember;
    using qel::web::IntegerListMember;
    using qel::web::IntegerMember;
    aWriter.startObject();
    FixedMember(aWriter, u"acceleration", 1, aPosition.Acceleration());
    FixedMember(aWriter, u"distance", 2, aPosition.DistanceInM());
    FixedMember(aWriter, u"accel_index", 0, aPosition.AccelIndex());
    aWriter.member(u"name", aPosition.AthleteName());
    aWriter.member(u"shirt_color",
                   qel::ColorToHexString(static_cast<uint32_t>(aPosition.AthleteColor())));
    IntegerMember(aWriter, u"nr_actions", aPosition.Actions());
    IntegerListMember(aWriter, u"actions_per_cat", aPosition.ActionArray());
    FixedMember(aWriter, u"decel_index", 0, aPosition.DecelIndex());
    IntegerMember(aWriter, u"nr_accel", aPosition.Accelerations());
    IntegerListMember(aWriter, u"accel_per_cat", aPosition.AccelArray());
    FixedMember(aWriter, u"heartrate_index", 0, aPosition.HRIndex());
    IntegerMember(aWriter, u"heartbeat_hi_time", aPosition.HeartbeatHITimeMS());
    IntegerMember(aWriter, u"teamnr", aPosition.TeamID());
    FixedMember(aWriter, u"speed_index", 0, aPosition.SpeedIndex());
    FixedMember(aWriter, u"hid", 0, aPosition.HIDinM());
    IntegerMember(aWriter, u"nr_decel", aPosition.Decelerations());
    IntegerListMember(aWriter, u"decel_per_cat", aPosition.DecelArray());
    FixedMember(aWriter, u"heartbeat", 0, aPosition.Heartbeat());
    FixedMember(aWriter, u"x", 3, aPosition.x_pos());
    FixedMember(aWriter, u"y", 3, aPosition.y_pos());
    FixedMember(aWriter, u"z", 3, aPosition.z_pos());
    FixedMember(aWriter, u"speed", 1, aPosition.Speed());
    IntegerMember(aWriter, u"playerid", aPosition.PlrID());
    aWriter.member(u"vestid", aPosition.VestID());
    IntegerMember(aWriter, u"tpid", aPosition.TpID());
    aWriter.member(u"active", FlagText(aPosition.Active()));
    IntegerMember(aWriter, u"antennaid", aPosition.AntennaID());
    FixedMember(aWriter, u"max_speed", 1, aPosition.MaxSpeed());
    IntegerMember(aWriter, u"max_heartbeat", aPosition.MaxHB());
    FixedMember(aWriter, u"max_acceleration", 1, aPosition.MaxAccel());
    FixedMember(aWriter, u"max_deceleration", 1, aPosition.MaxDecel());
    IntegerMember(aWriter, u"number_shifts", aPosition.NumberIcehockeyShifts());
    IntegerMember(aWriter, u"avg_toi_shift", aPosition.AvgTOIShiftInMS());
    aWriter.endObject();
}

// The description of the measurement server at anIP, from the program's database; empty when
// none has it.
QString MeasurementServerName(const QString& anIP) {
    // A missing database manager and a disconnected database are both reported by throwing;
    // CmdDiscover catches this and writes it as a failure.
    TqelDatabase* database = DatabaseManager ? DatabaseManager->GetDatabase() : nullptr;
    if (database == nullptr || !database->Connected()) {
        throw Exception(QStringLiteral("No database connection"));
    }
    TqelDBMeasurementServers servers(database);
    // Every measurement server is loaded on each call and then looked up by address; an unknown
    // address gives an empty name, and CmdDiscover then falls back to the computer name.
    servers.GetAll();
    const TqelMeasurementServer* server = servers.ServerByIP(anIP);
    return server != nullptr ? server->Description() : QString();
}

}  // namespace

void TqelWebInterfaceServer::CmdGetState(const QString&, const JsonValue& aPayload,
                                         JsonWriter& aWriter) {
    bool baseStations = false;
    bool transponders = false;
    // Both options are read as integers and count when nonzero, so {"Basestations":1} adds the
    // base station array. A payload that is not an object leaves both off.
    if (aPayload.isObject()) {
        baseStations = JsonValueToInteger(aPayload.member(u"Basestations"), 0) != 0;
        transponders = JsonValueToInteger(aPayload.member(u"Transponders"), 0) != 0;
    }
    const TqelStateVaruza& state = RequireDataState();
    aWriter.key(u"GetState");
    aWriter.startObject();
    WriteStateKind(aWriter, state.FState);
    aWriter.member(u"Reason", state.FStateDescription);
    // Only the first measurement system is written, and none when the list is empty; reading it
    // here does not add one, as GetLPM would.
    if (state.FLPMSystems.Count() > 0) {
        WriteMeasurementSystem(aWriter, state.FLPMSystems.GetItems(0), baseStations);
    }
    if (transponders) {
        WriteTransponders(aWriter, state.FTranspondersInfo);
    }
    const TqelDataStateVaruza& data = state.FDataState;
    aWriter.key(u"data");
    aWriter.startObject();
    WriteStateKind(aWriter, data.FState);
    aWriter.member(u"Reason", data.FReason);
    aWriter.member(u"Recording", FlagText(data.FRecording));
    aWriter.member(u"Duration", IntegerText(data.FDurationInMS));
    aWriter.member(u"Remaining", IntegerText(data.FRemainingInMS));
    aWriter.member(u"DatasetGUID", qel::web::GuidTextWithoutBraces(data.DatasetGUID()));
    aWriter.endObject();
    // The cameras and the ball-tracking servers are always written inside the GetState object,
    // each as a summary object followed by an array.
    WriteCameras(aWriter, state.FCameras);
    WriteBallTracking(aWriter, state.FBallTrackings);
    aWriter.endObject();
}

void TqelWebInterfaceServer::CmdGetTransponderState(const QString&, const JsonValue&,
                                                    JsonWriter& aWriter) {
    aWriter.key(u"GetTransponderState");
    aWriter.startObject();
    // Without a callback, or when the callback hands back no list, the answer is an empty
    // "GetTransponderState" object.
    if (FCallBack != nullptr) {
        TqelTranspondersInfo* transponders = nullptr;
        FCallBack->GetTranspondersInfo(transponders);
        if (transponders != nullptr) {
            aWriter.member(u"PreparationID", IntegerText(transponders->PreparationID()));
            WriteTransponders(aWriter, *transponders);
        }
    }
    aWriter.endObject();
}

void TqelWebInterfaceServer::CmdSetTransponderState(const QString&, const JsonValue& aPayload,
                                                    JsonWriter& aWriter) {
    aWriter.key(u"SetTransponderState");
    aWriter.startObject();
    if (FCallBack != nullptr) {
        try {
            // Payload errors are reported inside the same object through WriteFailure. Without a
            // callback nothing is checked and the object stays empty.
            if (!aPayload.isObject()) {
                throw Exception(QStringLiteral("Invalid payload"));
            }
            const JsonValue* tpid = aPayload.member(u"TPid");
            // "TPid" is read as an integer into antennaID. A missing, unreadable or zero value
            // becomes 0 and is refused before the callback runs.
            const int32_t antennaID = JsonValueToInteger(tpid, 0);
            if (antennaID == 0) {
                throw Exception(QStringLiteral("Invalid transponder id"));
            }
            const int32_t active = JsonValueToInteger(aPayload.member(u"Active"), 0);
            // Any nonzero "Active" enables the transponder, so 2 has the same effect as 1.
            FCallBack->TransponderEnable(antennaID, active != 0);
            // The echo is written only after the callback returns, so if the callback throws, the
            // object holds just the failure. TPid is sent back as the text of the value sent, and
            // Active as the integer read.
            aWriter.member(u"TPid", qel::web::JsonValueToString(tpid, QString()));
            aWriter.key(u"Active");
            aWriter.number(active);
        } catch (const std::exception& e) {
            WriteFailure(aWriter, ExceptionMessage(e));
        }
    }
    aWriter.endObject();
}

void TqelWebInterfaceServer::CmdGetPositions(const QString& aName, const JsonValue& aPayload,
                                             JsonWriter& aWriter) {
    aWriter.key(u"GetPositions");
    aWriter.startObject();
    if (FCallBack != nullptr) {
        try {
            int32_t begin = 0;
            int32_t end = 0;
            if (aPayload.isObject()) {
                // A nonzero "timestamp" is the end of the range, and "EndTimeMS" is read only when
                // "timestamp" is zero or missing. Example: {"BeginTimeMS":1000,"EndTimeMS":5000}
                // gives begin 1000 and end 5000.
                end = JsonValueToInteger(aPayload.member(u"timestamp"), 0);
                if (end == 0) {
                    end = JsonValueToInteger(aPayload.member(u"EndTimeMS"), 0);
                }
                begin = JsonValueToInteger(aPayload.member(u"BeginTimeMS"), 0);
            }
            std::vector<std::unique_ptr<TqeldbPosition>> positions;
            FCallBack->GetPositions(&positions, begin, end);
            if (!positions.empty()) {
                // The answer's timestamp is the first returned position's; an empty result writes
                // neither the timestamp nor the array.
                aWriter.member(u"timestamp", IntegerText(positions.front()->TimestampMS()));
                aWriter.key(u"positions");
                aWriter.startArray();
                for (const auto& position : positions) {
                    WritePositionSummary(aWriter, *position);
                }
                aWriter.endArray();
            }
        } catch (const std::exception& e) {
            WriteFailure(aWriter, ExceptionMessage(e));
            // A failure is written into the answer and also logged under the command's name.
            Log(QStringLiteral("TqelWebInterfaceServer.GetPositions: ") + ExceptionMessage(e));
        }
    }
    aWriter.endObject();
    // After the GetPositions object is closed, the ping answer is appended to the same writer, so
    // every GetPositions reply also carries CmdPing's output.
    CmdPing(aName, aPayload, aWriter);
}

void TqelWebInterfaceServer::CmdGetSpeedAndHeartbeat(const QString&, const JsonValue& aPayload,
                                                     JsonWriter& aWriter) {
    aWriter.key(u"GetSpeedAndHeartbeat");
    aWriter.startObject();
    try {
        if (!aPayload.isObject()) {
            throw Exception(QStringLiteral("Invalid payload"));
        }
        // The series is a member of the server and is reused on every call. Its id and times are
        // set here from the payload before the callback fills it.
        TqelSpeedAndHeartbeatInfo& series = FSpeedAndHeartbeatInfo;
        series.SetTransponderID(JsonValueToInteger(aPayload.member(u"tpid"), 0));
        // A missing or zero "tpid" stops the command before the callback runs, so the failure is
        // the only member written.
        if (series.TransponderID() == 0) {
            throw Exception(QStringLiteral("Property \"tpid\" is not found"));
        }
        series.SetBeginTimeMS(JsonValueToInteger(aPayload.member(u"BeginTimeMS"), 0));
        series.SetEndTimeMS(JsonValueToInteger(aPayload.member(u"EndTimeMS"), 0));
        // Without a callback the command still answers, with the id and whatever points the series
        // already holds.
        if (FCallBack != nullptr) {
            FCallBack->GetSpeedAndHeartbeat(series);
        }
        aWriter.member(u"tpid", IntegerText(series.TransponderID()));
        // The answer's BeginTimeMS and EndTimeMS are the times of the first and last points, not
        // the requested range, and both are left out when no point came back.
        if (series.DataCount() > 0) {
            aWriter.member(u"BeginTimeMS", IntegerText(series.GetData(0).FTimeStampInMS));
            aWriter.member(u"EndTimeMS",
                           IntegerText(series.GetData(series.DataCount() - 1).FTimeStampInMS));
        }
        aWriter.key(u"data");
        aWriter.startArray();
        for (int32_t i = 0; i < series.DataCount(); ++i) {
            const TqelSpeedAndHeartbeatData& point = series.GetData(i);
            aWriter.startObject();
            qel::web::IntegerMember(aWriter, u"t", point.FTimeStampInMS);
            qel::web::FixedMember(aWriter, u"s", 2, point.FSpeed);
            qel::web::FixedMember(aWriter, u"h", 2, point.FHeartbeat);
            aWriter.endObject();
        }
        aWriter.endArray();
        // "State":"OK" is written last, so a throw after some members leaves it out, and the
        // failure follows the members already written.
        aWriter.member(u"State", u"OK");
    } catch (const std::exception& e) {
        WriteFailure(aWriter, ExceptionMessage(e));
    }
    aWriter.endObject();
}

void TqelWebInterfaceServer::CmdDiscover(const QString&, const JsonValue& aPayload,
                                         JsonWriter& aWriter) {
    aWriter.key(u"discover");
    aWriter.startObject();
    // A payload that is not an object gets an empty "discover" object.
    if (aPayload.isObject()) {
        try {
            QString name;
            // "IP" is echoed before the database is asked, so a database failure still leaves the
            // address in the answer, next to the failure.
            if (const JsonValue* ip = aPayload.member(u"IP")) {
                const QString address = qel::web::JsonValueToString(ip, QString());
                aWriter.member(u"IP", address);
                name = MeasurementServerName(address);
            }
            // With no "IP" member, an unknown address or a server with an empty description, the
            // computer's own name is sent.
            if (name.isEmpty()) {
                GetComputerNameString(name);
            }
            aWriter.member(u"Name", name);
            aWriter.member(u"State", u"OK");
        } catch (const std::exception& e) {
            WriteFailure(aWriter, ExceptionMessage(e));
        }
    }
    aWriter.endObject();
}
