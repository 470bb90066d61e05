// Feeds arbitrary bytes to the web interface as one connection receives them: the boundary check
// cuts them into messages under small limits (so that refusals are reached), each complete or
// refused message is read as the server reads it, its body checked a few bytes at a time (small
// inputs also as they would arrive in pieces, framed from where the last piece left off), and
// every member of a command request runs as a command of one server whose owner is a fake that
// answers at once. Every fourth command of an input meets an owner that fails (no state tree,
// every operation raises). The server never listens and no event loop runs. A crash, a hang, a
// sanitizer report, a message length outside the bytes given, a request read as another kind
// than its frame, a framing in pieces that differs from the framing at once, a command answer
// that is empty or no JSON object, a tree (read whole or a few bytes at a time) that differs from
// what RapidJSON's own reader reads, a check a few bytes at a time that differs from the check at
// once, or an object's members read one at a time that differ from its parsed tree is a finding.

#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "database/datasets/live_position.h"
#include "database/prepare_recording.h"
#include "foundation/json_text.h"
#include "outbound/web/web_interface_server.h"
#include "outbound/web/web_request.h"
#include "outbound/web/web_request_framing.h"
#include "platform/exception.h"

namespace {

using qel::web::RqelRequestFrame;
using qel::web::RqelWebRequest;

// Small limits: requests beyond them are within reach of the fuzzer's input length.
constexpr qel::web::RqelRequestLimits kLimits{
    .MaxRequestLine = 256, .MaxHeaderBlock = 1024, .MaxBody = 2048};

void WebFuzzCheck(bool aCondition, const char* aWhat) {
    if (!aCondition) {
        std::fprintf(stderr, "%s\n", aWhat);
        std::abort();
    }
}

// A number of any magnitude from two integers of a request, so that request values reach the
// answers' number formatting from the smallest to infinity.
double AnyMagnitude(int32_t aMantissa, int32_t anExponent) {
    return std::ldexp(static_cast<double>(aMantissa), anExponent % 1100);
}

// The main window as the web interface sees it: a filled state tree, one preparation with two
// transponders and two exercises, and operations that return at once without a database. What a
// request hands over comes back in later answers (the last event, the asked time window), so
// that request texts and numbers reach the writers. While Failing, the state tree is missing
// and every operation but the log raises, as an owner's failure reaches a command.
class WebFuzzCallback : public IqelWebInterfaceServerCallback {
public:
    WebFuzzCallback() {
        FillState();
        Restart();
    }

    // Before each input: the preparation as it was, no event, the owner working.
    void Restart() {
        Preparations.clear();
        auto preparation = std::make_unique<TqelPrepareRecording>(nullptr);
        preparation->setPrcID(kPreparationID);
        preparation->setDescription(QStringLiteral("Morning"));
        preparation->setFieldID(3);
        preparation->setFieldName(QStringLiteral("Main pitch"));
        for (const char* vest : {"V11", "V12"}) {
            TqelPrepareTransponder* transponder = preparation->AddTranponder(-1);
            transponder->setVestID(QString::fromLatin1(vest));
            transponder->setAntennaID(1200 + transponder->TPid());
        }
        // The second keeps an empty name: the answer names it "Unknown Athlete".
        preparation->GetTransponder(0)->setAthleteName(QStringLiteral("Ann"));
        preparation->AddExercise(7, QStringLiteral("Sprint"), TqelExpectedParts{2},
                                 TqelExerciseOrder{1});
        preparation->AddExercise(8, QStringLiteral("Rondo"), TqelExpectedParts{1},
                                 TqelExerciseOrder{2});
        Preparations.push_back(std::move(preparation));
        FEvent = TqelEventData();
        Failing = false;
    }

    TqelPrepareRecording& Preparation() { return *Preparations.front(); }

    const TqeldbPrepareRecordings::TPrepareList* GetPrepareRecordings() override {
        Fail();
        return &Preparations;
    }
    TqelPrepareRecording* GetPrepareRecording(int32_t aPrsID) override {
        Fail();
        return aPrsID == 0 || aPrsID == kPreparationID ? &Preparation() : nullptr;
    }
    void SaveTransponders(TqelPrepareRecording*) override { Fail(); }
    QString StartRecording(int32_t aPrsID, int32_t) override {
        Fail();
        return aPrsID == kPreparationID ? QString() : QStringLiteral("Preparation not found");
    }
    void StopRecording() override { Fail(); }
    void HandleEventFromWeb(uint8_t anEventType, const QString& aGUID, TDateTime,
                            const QString& aDescription) override {
        Fail();
        FEvent.FEventType = static_cast<TqelEventTypes>(anEventType);
        FEvent.FGUID = aGUID;
        FEvent.FDescription = aDescription;
    }
    bool SetEventTimestamp(const QString& aGUID, int32_t aTimeInMS) override {
        Fail();
        if (aGUID != FEvent.FGUID) {
            return false;
        }
        FEvent.FBeginTimeMS = aTimeInMS;
        return true;
    }
    void GetPositions(std::vector<std::unique_ptr<TqeldbPosition>>* aPositions,
                      int32_t aBeginTimeInMS, int32_t anEndTimeInMS) override {
        Fail();
        auto position = std::make_unique<TqeldbPosition>(1, 7);
        const double value = AnyMagnitude(aBeginTimeInMS, anEndTimeInMS);
        position->setTimestampMS(anEndTimeInMS);
        position->setAthleteName(QStringLiteral("Ann"));
        position->setVestID(QStringLiteral("V11"));
        position->setx_pos(value);
        position->sety_pos(-value);
        position->setSpeed(value);
        position->setDistanceInM(value);
        position->setHeartbeat(std::nan(""));
        position->setAthleteColor(aBeginTimeInMS);
        position->ActionArray() = {1, aBeginTimeInMS, anEndTimeInMS};
        aPositions->push_back(std::move(position));
    }
    void LogMessage(const QString&) override {}
    TqelStateVaruza* GetDataState() override { return Failing ? nullptr : &State; }
    void GetSpeedAndHeartbeat(TqelSpeedAndHeartbeatInfo& anInfo) override {
        Fail();
        anInfo.DataClear();
        anInfo.DataAdd(anInfo.BeginTimeMS(), 61.5,
                       AnyMagnitude(anInfo.TransponderID(), anInfo.EndTimeMS()));
        anInfo.DataAdd(anInfo.EndTimeMS(), -AnyMagnitude(anInfo.EndTimeMS(), anInfo.BeginTimeMS()),
                       std::nan(""));
    }
    void GetExerciseNames(QStringList& aNames) override {
        Fail();
        aNames << QStringLiteral("sprint=7") << QStringLiteral("Passing=9")
               << QStringLiteral("no id");
    }
    void GetExerciseInfo(TqelDataSetInfo& anInfo, bool) override {
        Fail();
        if (anInfo.ExerciseInfoCount() > 0) {
            return;
        }
        TqelExerciseInfo& exercise = anInfo.ExerciseInfoAdd(QStringLiteral("{E1}"));
        exercise.FExerciseName = QStringLiteral("Sprint");
        TqelExercisePartData& part = exercise.PartAdd(1);
        part.FPartName = QStringLiteral("Part 1");
        TqelExercisePlayerData& player = part.PlayerDataAdd();
        player.FAthletename = QStringLiteral("Ann");
        player.SetValue(soeDistance, 1234.5);
        part.CalculateAverages();
    }
    void SetFollowTransponders(const QString&, const QString&) override { Fail(); }
    void GetEventInfo(TqelEventInfo& anInfo) override {
        Fail();
        anInfo.DataClear();
        if (!FEvent.FGUID.isEmpty() || !FEvent.FDescription.isEmpty()) {
            anInfo.DataAdd() = FEvent;
        }
    }
    int32_t ChangeAthletesVest(int32_t aPrsID, const QString&, const QString&) override {
        Fail();
        // Every answer code, chosen by the preparation asked for.
        return aPrsID % 5 - 1;
    }
    int32_t GetTranspondersInfo(TqelTranspondersInfo*& anInfo) override {
        Fail();
        anInfo = &State.FTranspondersInfo;
        return 0;
    }
    void TransponderEnable(int32_t, bool) override { Fail(); }
    void AddExercise(int32_t, int32_t, const QString&, int32_t) override { Fail(); }
    void SetPTZSpeed(const QString&, int32_t, int32_t, int32_t) override { Fail(); }
    void GotoPreset(const QString&, const QString&) override { Fail(); }
    void GetZoneConfiguration(TqelConfiguration&) override { Fail(); }

    static constexpr int32_t kPreparationID = 5;

    TqelStateVaruza State;
    TqeldbPrepareRecordings::TPrepareList Preparations;
    bool Failing = false;

private:
    void Fail() const {
        if (Failing) {
            throw Exception(QStringLiteral("The owner failed"));
        }
    }

    // A recording with one measurement system, two base stations, two transponders, a camera
    // and a ball-tracking server.
    void FillState() {
        State.FDataState.SetDatasetGUID(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
        State.FDataState.FRecording = true;
        State.FDataState.FDurationInMS = 5000;
        State.FDataState.FRemainingInMS = -1;
        State.FState = stkRecording;
        State.FStateDescription = QStringLiteral("Recording \"Morning\"");
        State.FPreparationID = kPreparationID;
        TqelLPMStateVaruza& lpm = State.GetLPM();
        lpm.FState = stkWarning;
        lpm.FReason = QStringLiteral("1 Basestation(s) failed");
        lpm.FPitch = QStringLiteral("Main pitch");
        lpm.GetBaseStation(QStringLiteral("101"))->FNormValue = -60;
        lpm.GetBaseStation(QStringLiteral("102"))->FFailed = true;
        for (int32_t id : {7, 9}) {
            TqelTransponderStateVaruza& transponder = State.FTranspondersInfo.AddTransponder(id);
            transponder.FAthletename = QStringLiteral("A%1").arg(id);
            transponder.FActive = id == 7 ? 2 : 1;
            transponder.FFollowed = QStringLiteral("0;1");
        }
        TqelCameraStateVaruza& camera = State.FCameras.AddCamera(0, QStringLiteral("Cam 1"), true);
        camera.SetPresets(QStringLiteral("P1;P2"));
        camera.SetFollowing(QStringLiteral("V11; ;V12"));
        camera.FFilesize = 5000000000;
        camera.FState = stkTimeOut;
        State.FBallTrackings.AddBallTracking(4, QStringLiteral("BT")).FConfiguredCameras = 2;
    }

    TqelEventData FEvent;
};

// The application, the owner and the server, made once and never freed: they outlive every
// input.
struct WebFuzzFixture {
    int Argc = 1;
    char Name[19] = "web_request_fuzzer";
    char* Argv[2] = {Name, nullptr};
    QCoreApplication Application{Argc, Argv};
    WebFuzzCallback Callback;
    TqelWebInterfaceServer Server{&Callback, qel::web::RqelWebServerLimits{.Request = kLimits}};
    int32_t Commands = 0;

    WebFuzzFixture() {
        // A port it refuses: the local-recording flag is set (so that SetStartRecording reads
        // its payload), and nothing listens.
        Server.Start(-1, true);
        WebFuzzCheck(Server.ListeningPort() == 0 && Server.CreateQelFile(),
                     "The server listens or has no local recording");
        Server.StorePreparedExercises(&Callback.Preparation());
        Server.AfterConfigChanged();
    }
};

WebFuzzFixture& Fixture() {
    static auto* fixture = new WebFuzzFixture;
    return *fixture;
}

// Runs one member as a command: the answer must be one JSON object.
void RunWebCommand(WebFuzzFixture& aFixture, const QString& aName, const qel::JsonValue& aPayload,
                   qel::JsonWriter::Style aStyle) {
    aFixture.Callback.Failing = aFixture.Commands++ % 4 == 3;
    QByteArray answer;
    // A reply without a connection: the client has left, failures go to the log as they are.
    qel::web::WebReply reply(nullptr, aStyle == qel::JsonWriter::Style::Compact,
                             [](const QString&) {});
    aFixture.Server.RunCommand(aName, aPayload, aStyle, answer, reply);
    aFixture.Callback.Failing = false;
    WebFuzzCheck(!answer.isEmpty(), "An empty answer");
    const qel::JsonDocument parsed = qel::ParseJson(answer);
    if (!parsed || !parsed->isObject()) {
        std::fprintf(stderr, "The answer is no JSON object:\n%s\n", answer.constData());
        std::abort();
    }
}

// Reads one message as the server does and runs its commands.
void ReadWebMessage(WebFuzzFixture& aFixture, const QByteArray& aMessage,
                    const RqelRequestFrame& aFrame) {
    RqelWebRequest request = qel::web::ReadWebRequest(aMessage, aFrame);
    if (request.FKind == RqelWebRequest::Kind::Checking) {
        const qsizetype slice = 1 + static_cast<unsigned char>(aMessage[0]) % 8;
        while (!qel::web::CheckWebRequest(request, slice)) {
        }
    }
    WebFuzzCheck(request.FKind != RqelWebRequest::Kind::Checking && !request.FChecking,
                 "A request still checked after its check");
    WebFuzzCheck(!request.FCommands || request.FKind == RqelWebRequest::Kind::Commands,
                 "Commands of a request that is no command request");
    const bool refused = aFrame.FStatus == RqelRequestFrame::Status::Refused;
    WebFuzzCheck(request.FHttp == aFrame.FHttp, "Read as HTTP and framed as raw, or back");
    WebFuzzCheck((request.FKind == RqelWebRequest::Kind::Refused) == refused,
                 "Refused by the framing or by the reader alone");
    WebFuzzCheck((request.FKind == RqelWebRequest::Kind::Options) ==
                     (!refused && aFrame.FHttp && aFrame.FMethod == "OPTIONS"),
                 "An OPTIONS request read as another kind, or back");
    if (!request.FCommands) {
        return;
    }
    const qel::JsonWriter::Style style =
        request.FHttp ? qel::JsonWriter::Style::Compact : qel::JsonWriter::Style::Indented;
    while (const std::optional<qel::JsonMemberCursor::ParsedMember> member =
               request.FCommands->next()) {
        RunWebCommand(aFixture, member->Name, *member->Value, style);
    }
}

// What a reader reads of a JSON text, in order: a letter per event and its text.
using JsonEvents = std::vector<std::pair<char, QByteArray>>;

// RapidJSON's own reading, with the flags the tree is read with.
class JsonEventRecorder
    : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, JsonEventRecorder> {
public:
    bool Default() { return false; }
    bool Null() { return add('n', {}); }
    bool Bool(bool aValue) { return add(aValue ? 't' : 'f', aValue ? "true" : "false"); }
    bool RawNumber(const char* aText, rapidjson::SizeType aLength, bool) {
        return add('#', QByteArray(aText, aLength));
    }
    bool String(const char* aText, rapidjson::SizeType aLength, bool) {
        return add('s', QByteArray(aText, aLength));
    }
    bool Key(const char* aText, rapidjson::SizeType aLength, bool) {
        return add('k', QByteArray(aText, aLength));
    }
    bool StartObject() { return add('{', {}); }
    bool EndObject(rapidjson::SizeType) { return add('}', {}); }
    bool StartArray() { return add('[', {}); }
    bool EndArray(rapidjson::SizeType) { return add(']', {}); }

    JsonEvents Events;

private:
    bool add(char aKind, QByteArray aText) {
        Events.emplace_back(aKind, std::move(aText));
        return true;
    }
};

// The same events from a tree.
void TreeEvents(const qel::JsonValue& aValue, JsonEvents& anEvents) {
    using Kind = qel::JsonValue::Kind;
    switch (aValue.kind()) {
        case Kind::Null:
            anEvents.emplace_back('n', QByteArray());
            return;
        case Kind::False:
        case Kind::True:
            anEvents.emplace_back(aValue.kind() == Kind::True ? 't' : 'f',
                                  aValue.utf8().toByteArray());
            return;
        case Kind::Number:
            anEvents.emplace_back('#', aValue.utf8().toByteArray());
            return;
        case Kind::String:
            anEvents.emplace_back('s', aValue.utf8().toByteArray());
            return;
        case Kind::Array:
            anEvents.emplace_back('[', QByteArray());
            for (const qel::JsonValue& item : aValue.items()) {
                TreeEvents(item, anEvents);
            }
            anEvents.emplace_back(']', QByteArray());
            return;
        case Kind::Object:
            anEvents.emplace_back('{', QByteArray());
            for (const qel::JsonValue::Member& member : aValue.members()) {
                anEvents.emplace_back('k', member.nameUtf8().toByteArray());
                TreeEvents(member.value(), anEvents);
            }
            anEvents.emplace_back('}', QByteArray());
            return;
    }
}

// The whole input as JSON text: its tree, read at once and a few bytes at a time (as many as
// the input's first byte chooses), is what RapidJSON reads, event for event.
void CheckTreeAgainstReader(const QByteArray& aText) {
    JsonEventRecorder recorder;
    rapidjson::MemoryStream memory(aText.constData(), static_cast<size_t>(aText.size()));
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
    rapidjson::Reader reader;
    constexpr unsigned kFlags = rapidjson::kParseNumbersAsStringsFlag |
                                rapidjson::kParseValidateEncodingFlag |
                                rapidjson::kParseIterativeFlag;
    const bool valid = !reader.Parse<kFlags>(input, recorder).IsError();
    const qel::JsonDocument tree = qel::ParseJson(aText);
    WebFuzzCheck(valid == static_cast<bool>(tree), "The tree's parse and the reader disagree");
    if (!tree) {
        return;
    }
    JsonEvents events;
    TreeEvents(*tree, events);
    WebFuzzCheck(events == recorder.Events, "The tree differs from what the reader read");
    if (aText.isEmpty()) {
        return;
    }
    const qsizetype zero = aText.indexOf('\0');
    const QByteArray whole = zero >= 0 ? aText.first(zero) : aText;
    // Behind the byte order mark's bytes, which the reader skips each alone.
    qsizetype start = 0;
    for (const char mark : {'\xEF', '\xBB', '\xBF'}) {
        if (start < whole.size() && whole[start] == mark) {
            ++start;
        }
    }
    qel::JsonTreeBuilder builder(whole, QByteArrayView(whole).sliced(start));
    const qsizetype slice = 1 + static_cast<unsigned char>(aText[0]) % 8;
    while (!builder.build(slice)) {
    }
    const qel::JsonDocument sliced = builder.take();
    WebFuzzCheck(sliced && *sliced == *tree, "A tree read a few bytes at a time differs");
}

// The whole input as JSON text: the check without a tree accepts what the tree's parse
// accepts, also a few bytes at a time (as many as the input's last byte chooses), and an
// object's members read one at a time are the members of its tree.
void CheckMembersOneAtATime(const QByteArray& aText) {
    const qel::JsonDocument tree = qel::ParseJson(aText);
    const std::optional<qel::JsonValue::Kind> kind = qel::JsonKind(aText);
    WebFuzzCheck(kind.has_value() == static_cast<bool>(tree) && (!tree || *kind == tree->kind()),
                 "The check of a JSON text and its parse disagree");
    qel::JsonKindCheck sliced(aText);
    const qsizetype slice = aText.isEmpty() ? 1 : 1 + static_cast<unsigned char>(aText.back()) % 8;
    while (!sliced.check(slice)) {
    }
    WebFuzzCheck(sliced.kind() == kind, "A check a few bytes at a time differs");
    if (!tree || !tree->isObject()) {
        return;
    }
    qel::JsonMemberCursor cursor(aText);
    size_t count = 0;
    while (const std::optional<qel::JsonMemberCursor::ParsedMember> member = cursor.next()) {
        WebFuzzCheck(count < tree->members().size() &&
                         member->Name == tree->members()[count].name() &&
                         *member->Value == tree->members()[count].value(),
                     "A member read alone differs from the member of the tree");
        ++count;
    }
    WebFuzzCheck(count == tree->members().size(), "Members read alone are missing");
}

// Inputs up to this size are also framed as they would arrive in pieces.
constexpr int32_t kPiecewiseUpTo = 4096;

bool SameFrame(const RqelRequestFrame& aOne, const RqelRequestFrame& anOther) {
    return aOne.FStatus == anOther.FStatus && aOne.FLength == anOther.FLength &&
           aOne.FHttp == anOther.FHttp && aOne.FBodyStart == anOther.FBodyStart &&
           aOne.FBodyLength == anOther.FBodyLength && aOne.FMethod == anOther.FMethod &&
           std::string_view(aOne.FReason) == anOther.FReason;
}

// The bytes arrive in pieces whose sizes the bytes themselves choose; after each, the framing
// that goes on from the last arrival must find what a framing of all bytes so far finds.
void CheckPiecewiseFraming(const char* aBytes, int32_t aSize) {
    qel::web::RqelRequestScan scan;
    int32_t received = 0;
    while (received < aSize) {
        received =
            std::min(aSize, received + 1 + static_cast<unsigned char>(aBytes[received]) % 13);
        const RqelRequestFrame piecewise =
            qel::web::GetRequestLength(aBytes, received, kLimits, scan);
        WebFuzzCheck(SameFrame(piecewise, qel::web::GetRequestLength(aBytes, received, kLimits)),
                     "Framed in pieces, a request differs from the same bytes framed at once");
        if (piecewise.FStatus != RqelRequestFrame::Status::Incomplete) {
            return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    if (aSize > 1 << 20) {
        return 0;
    }
    WebFuzzFixture& fixture = Fixture();
    fixture.Callback.Restart();
    fixture.Commands = 0;
    const auto* bytes = reinterpret_cast<const char*>(aData);
    const auto total = static_cast<int32_t>(aSize);
    CheckTreeAgainstReader(QByteArray::fromRawData(bytes, total));
    CheckMembersOneAtATime(QByteArray::fromRawData(bytes, total));
    int32_t at = 0;
    while (at < total) {
        const RqelRequestFrame frame = qel::web::GetRequestLength(bytes + at, total - at, kLimits);
        if (total - at <= kPiecewiseUpTo) {
            CheckPiecewiseFraming(bytes + at, total - at);
        }
        if (frame.FStatus == RqelRequestFrame::Status::Incomplete) {
            break;
        }
        if (frame.FStatus == RqelRequestFrame::Status::Refused) {
            WebFuzzCheck(frame.FLength == total - at, "A refusal that leaves bytes");
        } else {
            WebFuzzCheck(frame.FLength > 0 && frame.FLength <= total - at,
                         "A message length outside the bytes given");
            WebFuzzCheck(!frame.FHttp || (frame.FBodyStart >= 0 && frame.FBodyLength >= 0 &&
                                          frame.FBodyStart + frame.FBodyLength <= frame.FLength),
                         "A body outside its message");
        }
        const QByteArray message(bytes + at, frame.FLength);
        at += frame.FLength;
        ReadWebMessage(fixture, message, frame);
    }
    return 0;
}
