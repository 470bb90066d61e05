// The web commands that steer the PTZ cameras and publish the zone and category settings.

#include "foundation/settings/client_config.h"
#include "foundation/settings/colors.h"
#include "outbound/web/json_value_readers.h"
#include "outbound/web/web_answer_values.h"
#include "outbound/web/web_interface_server.h"
#include "platform/exception.h"

using qel::JsonValue;
using qel::JsonWriter;
using qel::web::IntegerText;
using qel::web::JsonValueToInteger;
using qel::web::JsonValueToString;
using qel::web::WriteStateAnswer;

namespace {

// Each command that reads members calls this first, inside its WriteStateAnswer lambda, so a
// non-object payload raises before any member is looked up.
void RequireObject(const JsonValue& aPayload) {
    if (!aPayload.isObject()) {
        throw Exception(QStringLiteral("Invalid payload"));
    }
}

// One entry of the client settings' lists, numbered by its position from 1 whatever id it holds.
void WriteNumberedEntry(JsonWriter& aWriter, int32_t aPosition, const QString& aDescription,
                        uint32_t aColor) {
    // aPosition is zero-based; index 2, for example, writes ID "3".
    aWriter.startObject();
    aWriter.member(u"ID", IntegerText(aPosition + 1));
    aWriter.member(u"Description", aDescription);
    aWriter.member(u"Color", qel::ColorToHexString(aColor));
    aWriter.endObject();
}

// Writes the key and then an array; a list with no zones gives an empty array.
void WriteNumberedZones(JsonWriter& aWriter, QStringView aName, const TqelZones& aZones) {
    aWriter.key(aName);
    aWriter.startArray();
    for (int32_t i = 0; i < aZones.Count(); ++i) {
        const TqelZone& zone = aZones.GetZone(i);
        WriteNumberedEntry(aWriter, i, zone.Description, zone.Color);
    }
    aWriter.endArray();
}

// Produces aKind: {"absolute": [...], "relative": [...]}, both numbered by position.
void WriteAbsoluteAndRelativeZones(JsonWriter& aWriter, QStringView aKind,
                                   const TqelZones& anAbsolute, const TqelZones& aRelative) {
    aWriter.key(aKind);
    aWriter.startObject();
    WriteNumberedZones(aWriter, u"absolute", anAbsolute);
    WriteNumberedZones(aWriter, u"relative", aRelative);
    aWriter.endObject();
}

// Works with any list that has size() and operator[] and whose entries have Description and Color;
// the index is narrowed to int32_t for the ID.
template <typename TCategoryList>
void WriteNumberedCategories(JsonWriter& aWriter, QStringView aName,
                             const TCategoryList& aCategories) {
    aWriter.key(aName);
    aWriter.startArray();
    for (qsizetype i = 0; i < aCategories.size(); ++i) {
        WriteNumberedEntry(aWriter, static_cast<int32_t>(i), aCategories[i].Description,
                           aCategories[i].Color);
    }
    aWriter.endArray();
}

// A zone of the server's configuration, with its own id.
void WriteConfiguredZones(JsonWriter& aWriter, QStringView aName, const TqelZones& aZones) {
    aWriter.key(aName);
    aWriter.startArray();
    for (int32_t i = 0; i < aZones.Count(); ++i) {
        const TqelZone& zone = aZones.GetZone(i);
        aWriter.startObject();
        // Unlike WriteNumberedZones, the ID is the zone's own id, and Visible is added as "0" or
        // "1".
        aWriter.member(u"ID", IntegerText(zone.ID));
        aWriter.member(u"Description", zone.Description);
        aWriter.member(u"Visible", qel::web::FlagText(zone.Visible));
        aWriter.member(u"Color", qel::ColorToHexString(zone.Color));
        aWriter.endObject();
    }
    aWriter.endArray();
}

}  // namespace

// The first parameter is ignored. Camera and VestIDs must be present, but a member that is not a
// scalar still passes as an empty text, because the readers' default here is empty.
void TqelWebInterfaceServer::CmdSetFollowTransponders(const QString&, const JsonValue& aPayload,
                                                      JsonWriter& aWriter) {
    WriteStateAnswer(aWriter, u"SetFollowTransponders", [&] {
        RequireObject(aPayload);
        const JsonValue* camera = aPayload.member(u"Camera");
        if (camera == nullptr) {
            throw Exception(QStringLiteral("Property Camera not found"));
        }
        const JsonValue* vests = aPayload.member(u"VestIDs");
        if (vests == nullptr) {
            throw Exception(QStringLiteral("Property VestIDs not found"));
        }
        // Without a callback, the command only writes its answer.
        if (FCallBack != nullptr) {
            FCallBack->SetFollowTransponders(JsonValueToString(camera, QString()),
                                             JsonValueToString(vests, QString()));
        }
    });
}

void TqelWebInterfaceServer::CmdSetPTZSpeed(const QString&, const JsonValue& aPayload,
                                            JsonWriter& aWriter) {
    WriteStateAnswer(aWriter, u"SetPTZSpeed", [&] {
        RequireObject(aPayload);
        if (FCallBack != nullptr) {
            // Nothing is checked here: a missing camera is passed as an empty text and a missing
            // or non-integer speed as 0.
            FCallBack->SetPTZSpeed(JsonValueToString(aPayload.member(u"Camera"), QString()),
                                   JsonValueToInteger(aPayload.member(u"PanSpeed"), 0),
                                   JsonValueToInteger(aPayload.member(u"TiltSpeed"), 0),
                                   JsonValueToInteger(aPayload.member(u"ZoomSpeed"), 0));
        }
    });
}

void TqelWebInterfaceServer::CmdSetCameraPreset(const QString&, const JsonValue& aPayload,
                                                JsonWriter& aWriter) {
    WriteStateAnswer(aWriter, u"SetCameraPreset", [&] {
        RequireObject(aPayload);
        const QString camera = JsonValueToString(aPayload.member(u"Camera"), QString());
        // A Camera that is present but empty or not a scalar also fails with "not present".
        if (camera.isEmpty()) {
            throw Exception(QStringLiteral("Property 'Camera' not present"));
        }
        const QString preset = JsonValueToString(aPayload.member(u"Preset"), QString());
        if (preset.isEmpty()) {
            throw Exception(QStringLiteral("Property 'Preset' not present"));
        }
        if (FCallBack != nullptr) {
            FCallBack->GotoPreset(camera, preset);
        }
    });
}

void TqelWebInterfaceServer::CmdGetZoneDefinitions(const QString&, const JsonValue&,
                                                   JsonWriter& aWriter) {
    // This raises outside any WriteStateAnswer, so the failure leaves the handler to its caller
    // instead of becoming a "Failed" state.
    TqelClientConfig* config = ClientConfig();
    if (config == nullptr) {
        throw Exception(QStringLiteral("Client settings not available"));
    }
    // Five zone kinds, each with absolute and relative lists, are followed in the same object by
    // three category lists.
    aWriter.key(u"GetZoneDefinitions");
    aWriter.startObject();
    WriteAbsoluteAndRelativeZones(aWriter, u"speed", config->AbsoluteSpeedZones(),
                                  config->RelativeSpeedZones());
    WriteAbsoluteAndRelativeZones(aWriter, u"heartbeat", config->AbsoluteHeartbeatZones(),
                                  config->RelativeHeartbeatZones());
    WriteAbsoluteAndRelativeZones(aWriter, u"acceleration", config->AbsoluteAccelerationZones(),
                                  config->RelativeAccelerationZones());
    WriteAbsoluteAndRelativeZones(aWriter, u"deceleration", config->AbsoluteDecelerationZones(),
                                  config->RelativeDecelerationZones());
    WriteAbsoluteAndRelativeZones(aWriter, u"power", config->AbsolutePowerZones(),
                                  config->RelativePowerZones());
    // The pages read these names as they stand.
    WriteNumberedCategories(aWriter, u"sprintcategories", config->SprintCategories());
    WriteNumberedCategories(aWriter, u"acceleratiecategories", config->AccelCategories());
    WriteNumberedCategories(aWriter, u"Deceleratiecategories", config->DecelCategories());
    aWriter.endObject();
}

void TqelWebInterfaceServer::CmdGetConfig(const QString&, const JsonValue&, JsonWriter& aWriter) {
    // Reads the server's own configuration instead of the client settings, with no null check, and
    // writes each zone's configured id.
    aWriter.key(u"GetConfig");
    aWriter.startObject();
    WriteConfiguredZones(aWriter, u"SpeedZones", FConfiguration.FSpeedZones);
    WriteConfiguredZones(aWriter, u"AccelerationZones", FConfiguration.FAccelZones);
    WriteConfiguredZones(aWriter, u"DecelerationZones", FConfiguration.FDecelZones);
    aWriter.endObject();
}
