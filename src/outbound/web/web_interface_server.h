#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "database/prepare_recording.h"
#include "foundation/json_text.h"
#include "foundation/web_info.h"
#include "outbound/web/web_answer_values.h"
#include "outbound/web/web_connections.h"
#include "outbound/web/web_request_framing.h"
#include "outbound/web/web_state.h"
#include "platform/date_time.h"

class TqeldbPosition;

// What the web interface asks of its owner (the main window). Every operation runs on the main
// thread; a failure is raised to the command that called it.
class IqelWebInterfaceServerCallback {
public:
    virtual ~IqelWebInterfaceServerCallback() = default;

    // A list the caller reads but does not own.
    virtual const TqeldbPrepareRecordings::TPrepareList* GetPrepareRecordings() = 0;
    // 0 is the selected preparation; null when unknown. Its prepared transponders are loaded.
    virtual TqelPrepareRecording* GetPrepareRecording(int32_t aPrsID) = 0;
    virtual void SaveTransponders(TqelPrepareRecording* aPrepRec) = 0;
    // The error text; empty when the recording started.
    virtual QString StartRecording(int32_t aPrsID, int32_t aDurationInMinutes) = 0;
    virtual void StopRecording() = 0;
    // aEventTime is 0 when not given; aGUID has braces.
    virtual void HandleEventFromWeb(uint8_t anEventType, const QString& aGUID,
                                    TDateTime anEventTime, const QString& aDescription) = 0;
    // True when the event was moved.
    virtual bool SetEventTimestamp(const QString& aGUID, int32_t aTimeInMS) = 0;
    // Appends one summary per transponder.
    virtual void GetPositions(std::vector<std::unique_ptr<TqeldbPosition>>* aPositions,
                              int32_t aBeginTimeInMS, int32_t anEndTimeInMS) = 0;
    virtual void LogMessage(const QString& aText) = 0;
    // The state tree with a fresh data part; never null while the main window lives.
    virtual TqelStateVaruza* GetDataState() = 0;
    // Transponder id, begin and end are set.
    virtual void GetSpeedAndHeartbeat(TqelSpeedAndHeartbeatInfo& anInfo) = 0;
    // One line per exercise name: name "=" id.
    virtual void GetExerciseNames(QStringList& aNames) = 0;
    virtual void GetExerciseInfo(TqelDataSetInfo& anInfo, bool aPlayerData) = 0;
    // aVestIDs ";"-separated.
    virtual void SetFollowTransponders(const QString& aCamera, const QString& aVestIDs) = 0;
    virtual void GetEventInfo(TqelEventInfo& anInfo) = 0;
    // 0 success, 1, 2, 3 refusals, -1 unknown.
    virtual int32_t ChangeAthletesVest(int32_t aPrsID, const QString& anOldVestID,
                                       const QString& aNewVestID) = 0;
    // The state tree's transponder list (result 0).
    virtual int32_t GetTranspondersInfo(TqelTranspondersInfo*& anInfo) = 0;
    virtual void TransponderEnable(int32_t anAntennaID, bool anEnable) = 0;
    virtual void AddExercise(int32_t aPrsID, int32_t anExnID, const QString& aName,
                             int32_t aNumberOfParts) = 0;
    // Speeds in percent.
    virtual void SetPTZSpeed(const QString& aCamera, int32_t aPan, int32_t aTilt,
                             int32_t aZoom) = 0;
    virtual void GotoPreset(const QString& aCamera, const QString& aPreset) = 0;
    virtual void GetZoneConfiguration(TqelConfiguration& aConfiguration) = 0;
};

namespace qel::web {

// The whole answer to an OPTIONS request.
QByteArray CorsAnswer();
// "State" with the kind's text (null for a time-out).
void WriteStateKind(JsonWriter& aWriter, TqelStateKind aKind);
// The message of a failure a command reports.
QString ExceptionMessage(const std::exception& anException);

// The member aName: an object with what aBody writes and "State" "OK", or, when aBody raises,
// "State" "Failed" with the failure's message as "Reason".
template <typename TBody>
void WriteStateAnswer(JsonWriter& aWriter, QStringView aName, TBody&& aBody) {
    aWriter.key(aName);
    aWriter.startObject();
    try {
        aBody();
        aWriter.member(u"State", u"OK");
    } catch (const std::exception& e) {
        WriteFailure(aWriter, ExceptionMessage(e));
    }
    aWriter.endObject();
}

}  // namespace qel::web

// The JSON command server of web pages, scripts and partner tools: one JSON object per request,
// over HTTP or raw TCP ending in "#", each member run as a command and answered by an object of
// its own. No authentication: whoever reaches the port may steer the server.
//
// The connections (framing, time-outs, the cap, the bound of unsent answers) are FConnections';
// this class dispatches each request's members to the commands and answers them.
//
// Threads: main thread only. The socket's events, the commands and the callback run there; a
// command may run the event loop, so another connection's request can be handled inside it (each
// call keeps its own buffer, writer and reply). No locks.
class TqelWebInterfaceServer : public QObject {
public:
    explicit TqelWebInterfaceServer(IqelWebInterfaceServerCallback* aCallBack,
                                    const qel::web::RqelWebServerLimits& aLimits = {});
    ~TqelWebInterfaceServer() override;

    // Listens on 0.0.0.0 at aPortNr (0 takes a free port, see ListeningPort). A failure is
    // logged, never raised.
    void Start(int32_t aPortNr, bool aCreateQelFile);
    // The port listened on; 0 when not listening.
    int32_t ListeningPort() const;
    // Refills the zone configuration from the owner.
    void AfterConfigChanged();
    // Replaces the prepared exercises with those of aPrepRec, in its order.
    void StorePreparedExercises(const TqelPrepareRecording* aPrepRec);

    bool CreateQelFile() const { return FCreateQelFile; }
    TqelDataSetInfo& DataSetInfo() { return FDataSetInfo; }
    TqelSpeedAndHeartbeatInfo& SpeedAndHeartbeatInfo() { return FSpeedAndHeartbeatInfo; }
    TqelEventInfo& EventInfo() { return FEventInfo; }
    const TqelPreparedExerciseInfo& PreparedExercises() const { return FPreparedExercises; }
    const TqelConfiguration& Configuration() const { return FConfiguration; }
    int32_t ConnectionCount() const;

    // One member's answer object as the dispatcher writes it (failures included), into
    // anAnswer; a failure is logged through aReply.
    void RunCommand(const QString& aName, const qel::JsonValue& aPayload,
                    qel::JsonWriter::Style aStyle, QByteArray& anAnswer,
                    qel::web::WebReply& aReply);

private:
    // One command's handler; writes its own member into the open answer object.
    using CommandHandler = void (TqelWebInterfaceServer::*)(const QString& aName,
                                                            const qel::JsonValue& aPayload,
                                                            qel::JsonWriter& aWriter);

    // Checks the request's body, then runs its commands, until the reply's turn is over (at
    // least a slice of the body or one command a turn); false while some are left for the
    // next turn.
    bool HandleRequest(qel::web::RqelWebRequest& aRequest, qel::web::WebReply& aReply);
    // One command, its answer sent.
    void RunAndSend(const QString& aName, const qel::JsonValue& aPayload,
                    qel::JsonWriter::Style aStyle, qel::web::WebReply& aReply);
    void Log(const QString& aText) const;

    // Commands (web_state_commands.cpp besides Ping and GetTime).
    void CmdPing(const QString& aName, const qel::JsonValue& aPayload, qel::JsonWriter& aWriter);
    void CmdGetTime(const QString& aName, const qel::JsonValue& aPayload, qel::JsonWriter& aWriter);
    void CmdGetState(const QString& aName, const qel::JsonValue& aPayload,
                     qel::JsonWriter& aWriter);
    void CmdGetTransponderState(const QString& aName, const qel::JsonValue& aPayload,
                                qel::JsonWriter& aWriter);
    void CmdSetTransponderState(const QString& aName, const qel::JsonValue& aPayload,
                                qel::JsonWriter& aWriter);
    // GetPositions, then Ping into the same answer.
    void CmdGetPositions(const QString& aName, const qel::JsonValue& aPayload,
                         qel::JsonWriter& aWriter);
    void CmdGetSpeedAndHeartbeat(const QString& aName, const qel::JsonValue& aPayload,
                                 qel::JsonWriter& aWriter);
    void CmdDiscover(const QString& aName, const qel::JsonValue& aPayload,
                     qel::JsonWriter& aWriter);
    // web_preparation_commands.cpp
    void CmdGetPreparations(const QString& aName, const qel::JsonValue& aPayload,
                            qel::JsonWriter& aWriter);
    void CmdGetPlayers(const QString& aName, const qel::JsonValue& aPayload,
                       qel::JsonWriter& aWriter);
    // The whole request is checked before the preparation changes and is saved.
    void CmdSetPlayers(const QString& aName, const qel::JsonValue& aPayload,
                       qel::JsonWriter& aWriter);
    void CmdGetPlayerPicture(const QString& aName, const qel::JsonValue& aPayload,
                             qel::JsonWriter& aWriter);
    void CmdSetAthletesVest(const QString& aName, const qel::JsonValue& aPayload,
                            qel::JsonWriter& aWriter);
    void CmdGetExerciseNames(const QString& aName, const qel::JsonValue& aPayload,
                             qel::JsonWriter& aWriter);
    void CmdGetPreparedExercises(const QString& aName, const qel::JsonValue& aPayload,
                                 qel::JsonWriter& aWriter);
    void CmdSetAddExercise(const QString& aName, const qel::JsonValue& aPayload,
                           qel::JsonWriter& aWriter);
    void CmdGetExerciseInfo(const QString& aName, const qel::JsonValue& aPayload,
                            qel::JsonWriter& aWriter);
    // web_recording_commands.cpp
    void CmdGetEvents(const QString& aName, const qel::JsonValue& aPayload,
                      qel::JsonWriter& aWriter);
    void CmdSetEventTimestamp(const QString& aName, const qel::JsonValue& aPayload,
                              qel::JsonWriter& aWriter);
    // Refused whatever the payload when the server does no local recording.
    void CmdSetStartRecording(const QString& aName, const qel::JsonValue& aPayload,
                              qel::JsonWriter& aWriter);
    void CmdSetStopRecording(const QString& aName, const qel::JsonValue& aPayload,
                             qel::JsonWriter& aWriter);
    void CmdSetStartExercise(const QString& aName, const qel::JsonValue& aPayload,
                             qel::JsonWriter& aWriter);
    void CmdSetStopExercise(const QString& aName, const qel::JsonValue& aPayload,
                            qel::JsonWriter& aWriter);
    void CmdSetMarker(const QString& aName, const qel::JsonValue& aPayload,
                      qel::JsonWriter& aWriter);
    // The marker and exercise commands: the event of anEventType handed to the owner.
    void HandleWebEvent(QStringView anAnswerName, uint8_t anEventType, bool aWithDescription,
                        const qel::JsonValue& aPayload, qel::JsonWriter& aWriter);
    // web_camera_zone_commands.cpp
    void CmdGetZoneDefinitions(const QString& aName, const qel::JsonValue& aPayload,
                               qel::JsonWriter& aWriter);
    void CmdSetFollowTransponders(const QString& aName, const qel::JsonValue& aPayload,
                                  qel::JsonWriter& aWriter);
    void CmdSetPTZSpeed(const QString& aName, const qel::JsonValue& aPayload,
                        qel::JsonWriter& aWriter);
    void CmdSetCameraPreset(const QString& aName, const qel::JsonValue& aPayload,
                            qel::JsonWriter& aWriter);
    void CmdGetConfig(const QString& aName, const qel::JsonValue& aPayload,
                      qel::JsonWriter& aWriter);
    // The owner's state tree; raises what Ping and GetState answer without one.
    const TqelStateVaruza& RequireDataState();
    CommandHandler HandlerOf(const QString& aName) const;

    bool FCreateQelFile = false;
    IqelWebInterfaceServerCallback* FCallBack;
    TqelDataSetInfo FDataSetInfo;
    TqelSpeedAndHeartbeatInfo FSpeedAndHeartbeatInfo;
    TqelEventInfo FEventInfo;
    TqelPreparedExerciseInfo FPreparedExercises;
    TqelConfiguration FConfiguration;
    // Last: freed first, so that no request comes in while the rest goes.
    qel::web::WebConnections FConnections;
};
