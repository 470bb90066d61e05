// The web commands that start and stop a recording and read or set its events and markers.

#include <algorithm>

#include "outbound/web/json_value_readers.h"
#include "outbound/web/web_answer_values.h"
#include "outbound/web/web_interface_server.h"
#include "platform/exception.h"

using qel::JsonValue;
using qel::JsonWriter;
using qel::web::GuidTextWithoutBraces;
using qel::web::IntegerText;
using qel::web::JsonValueToInteger;
using qel::web::WriteFailure;
using qel::web::WriteStateAnswer;

namespace {

// Minutes a recording runs when the request names no usable duration, and the most it may ask.
constexpr int32_t kDefaultRecordingMinutes = 240;
constexpr int32_t kLongestRecordingMinutes = 480;

// Turns the request's Duration into minutes. 240 is the default handed to JsonValueToInteger, 0 or
// less also becomes 240, and more than 480 is cut to 480: 600 gives 480, while 90 stays 90.
int32_t RecordingMinutes(const JsonValue* aDuration) {
    const int32_t minutes = JsonValueToInteger(aDuration, kDefaultRecordingMinutes);
    if (minutes <= 0) {
        return kDefaultRecordingMinutes;
    }
    return std::min(minutes, kLongestRecordingMinutes);
}

// The web event types the owner hands on to the recording.
constexpr uint8_t kWebEventMarker = 0;
constexpr uint8_t kWebEventStartExercise = 1;
constexpr uint8_t kWebEventStopExercise = 2;

}  // namespace

// Lists the events of FEventInfo with ID, GUID, type name, description, and begin and end in
// milliseconds.
void TqelWebInterfaceServer::CmdGetEvents(const QString&, const JsonValue&, JsonWriter& aWriter) {
    // Refilled only while something is recorded: otherwise the last recording's events stay.
    if (FCallBack != nullptr) {
        FCallBack->GetEventInfo(FEventInfo);
    }
    aWriter.key(u"GetEvents");
    aWriter.startArray();
    for (int32_t i = 0; i < FEventInfo.DataCount(); ++i) {
        const TqelEventData& event = FEventInfo.GetData(i);
        // An event type beyond EventTypeNames gives an empty type text.
        const char* type =
            event.FEventType < EventTypeNames.size() ? EventTypeNames[event.FEventType] : "";
        aWriter.startObject();
        aWriter.member(u"ID", IntegerText(event.FID));
        aWriter.member(u"GUID", GuidTextWithoutBraces(event.FGUID));
        aWriter.member(u"Type", QString::fromLatin1(type));
        aWriter.member(u"Description", event.FDescription);
        aWriter.member(u"BeginTimeMS", IntegerText(event.FBeginTimeMS));
        aWriter.member(u"EndTimeMS", IntegerText(event.FEndTimeMS));
        aWriter.endObject();
    }
    aWriter.endArray();
}

// Asks the callback to move the event with the given GUID to TimestampMS, and echoes both when it
// did. A payload that is no object, a missing callback or an empty GUID leave the answer without
// them.
void TqelWebInterfaceServer::CmdSetEventTimestamp(const QString&, const JsonValue& aPayload,
                                                  JsonWriter& aWriter) {
    WriteStateAnswer(aWriter, u"SetEventTimestamp", [&] {
        if (!aPayload.isObject() || FCallBack == nullptr) {
            return;
        }
        const QString guid = qel::web::JsonValueToGuidText(aPayload.member(u"GUID"), QString());
        const int32_t timeInMS = JsonValueToInteger(aPayload.member(u"TimestampMS"), 0);
        // Whether the event moved shows only in the echo: the state is "OK" either way.
        if (!guid.isEmpty() && FCallBack->SetEventTimestamp(guid, timeInMS)) {
            aWriter.member(u"GUID", GuidTextWithoutBraces(guid));
            aWriter.member(u"TimestampMS", IntegerText(timeInMS));
        }
    });
}

// Starts a recording for PreparationID with the duration from RecordingMinutes. It fails when the
// server makes no local recording file, when PreparationID is missing, or with the callback's
// error text.
void TqelWebInterfaceServer::CmdSetStartRecording(const QString&, const JsonValue& aPayload,
                                                  JsonWriter& aWriter) {
    aWriter.key(u"SetStartRecording");
    aWriter.startObject();
    if (!FCreateQelFile) {
        const QString reason = QStringLiteral("Server is not configured to do a local recording");
        Log(QStringLiteral("TqelWebInterfaceServer.StartRecording: ") + reason);
        WriteFailure(aWriter, reason);
    } else if (aPayload.isObject()) {
        const JsonValue* preparation = aPayload.member(u"PreparationID");
        if (preparation == nullptr) {
            Log(QStringLiteral(
                "TqelWebInterfaceServer.StartRecording: Property PreparationID not found"));
            WriteFailure(aWriter, QStringLiteral("PreparationID not found"));
        } else if (FCallBack != nullptr) {
            // An empty text from StartRecording means the recording started; any other text is the
            // failure passed on.
            const QString error = FCallBack->StartRecording(
                JsonValueToInteger(preparation, 0), RecordingMinutes(aPayload.member(u"Duration")));
            if (error.isEmpty()) {
                aWriter.member(u"State", u"OK");
                aWriter.member(u"Reason", u"Started");
            } else {
                WriteFailure(aWriter, error);
            }
        }
    }
    aWriter.endObject();
}

// Asks the callback to stop the recording and answers "Stopped"; only a missing callback gives a
// failure.
void TqelWebInterfaceServer::CmdSetStopRecording(const QString&, const JsonValue&,
                                                 JsonWriter& aWriter) {
    Log(QStringLiteral("TqelWebInterfaceServer.StopRecording: received"));
    aWriter.key(u"SetStopRecording");
    aWriter.startObject();
    if (FCallBack != nullptr) {
        // Also when nothing records: the page only asks for the recording to be over.
        FCallBack->StopRecording();
        aWriter.member(u"State", u"OK");
        aWriter.member(u"Reason", u"Stopped");
    } else {
        WriteFailure(aWriter, QStringLiteral("Unknown"));
    }
    aWriter.endObject();
}

// Shared by the marker and exercise commands. Inside the answer named anAnswerName, it passes
// anEventType, the GUID, the Timestamp and, when aWithDescription, the DESCRIPTION to the
// callback.
void TqelWebInterfaceServer::HandleWebEvent(QStringView anAnswerName, uint8_t anEventType,
                                            bool aWithDescription, const JsonValue& aPayload,
                                            JsonWriter& aWriter) {
    WriteStateAnswer(aWriter, anAnswerName, [&] {
        // A payload that is no object throws inside the WriteStateAnswer body; a missing callback
        // returns without passing anything on.
        if (!aPayload.isObject()) {
            throw Exception(QStringLiteral("Invalid payload"));
        }
        if (FCallBack == nullptr) {
            return;
        }
        // Without aWithDescription an empty description is passed, whatever the payload holds.
        const QString description =
            aWithDescription
                ? qel::web::JsonValueToString(aPayload.member(u"DESCRIPTION"), QString())
                : QString();
        FCallBack->HandleEventFromWeb(
            anEventType, qel::web::JsonValueToGuidText(aPayload.member(u"GUID"), QString()),
            qel::web::JsonValueToDateTime(aPayload.member(u"Timestamp"), 0), description);
    });
}

void TqelWebInterfaceServer::CmdSetMarker(const QString&, const JsonValue& aPayload,
                                          JsonWriter& aWriter) {
    HandleWebEvent(u"SetMarker", kWebEventMarker, true, aPayload, aWriter);
}

void TqelWebInterfaceServer::CmdSetStartExercise(const QString&, const JsonValue& aPayload,
                                                 JsonWriter& aWriter) {
    HandleWebEvent(u"SetStartExercise", kWebEventStartExercise, true, aPayload, aWriter);
}

void TqelWebInterfaceServer::CmdSetStopExercise(const QString&, const JsonValue& aPayload,
                                                JsonWriter& aWriter) {
    // Stopping an exercise passes no description.
    HandleWebEvent(u"SetStopExercise", kWebEventStopExercise, false, aPayload, aWriter);
}
