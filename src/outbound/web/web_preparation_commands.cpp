// The web commands that read and change session preparations and report the recording's
// exercises.

#include <QStringList>

#include "database/athletes.h"
#include "database/database.h"
#include "database/database_manager.h"
#include "database/prepare_recording.h"
#include "foundation/translation.h"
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
using qel::web::JsonValueToString;
using qel::web::WriteFailure;

namespace {

// A line "name=id" split at its last "=": the ID is a number, the name may hold "=".
struct NameLine {
    QString Name;
    QString ID;
};

// Splits at the last "=", so "Sprint = 2x=10=17" gives the name "Sprint = 2x=10" and the ID "17".
// A line without "=" becomes the name as a whole, with an empty ID.
NameLine SplitNameLine(const QString& aLine) {
    const qsizetype equals = aLine.lastIndexOf(QLatin1Char('='));
    if (equals < 0) {
        return {aLine, QString()};
    }
    return {aLine.left(equals), aLine.mid(equals + 1)};
}

// Writes one {ID, Name} object from a "name=id" line. With aWithOrder it adds Order and
// ExpectedParts as the text "0", the shape CmdGetPreparedExercises gives exercises that are not
// prepared.
void WriteNameLine(JsonWriter& aWriter, const QString& aLine, bool aWithOrder) {
    const NameLine line = SplitNameLine(aLine);
    aWriter.startObject();
    aWriter.member(u"ID", line.ID);
    aWriter.member(u"Name", line.Name);
    if (aWithOrder) {
        aWriter.member(u"Order", u"0");
        aWriter.member(u"ExpectedParts", u"0");
    }
    aWriter.endObject();
}

// Base64 with a CR LF after every 76 characters, as mail and the web pages expect it.
QString PictureText(const QByteArray& aBytes) {
    // For 100 bytes the Base64 text has 136 characters, cut into pieces of 76 and 60 with one CR
    // LF between them; empty bytes give an empty text.
    const QByteArray encoded = aBytes.toBase64();
    QByteArray text;
    // Room for two extra bytes per full 76 characters. This is an upper bound: a text of exactly
    // 152 characters gets only one CR LF.
    text.reserve(encoded.size() + encoded.size() / 76 * 2);
    for (qsizetype at = 0; at < encoded.size(); at += 76) {
        text.append(encoded.mid(at, 76));
        // No line break after the last piece, also when that piece is exactly 76 characters long.
        if (at + 76 < encoded.size()) {
            text.append("\r\n");
        }
    }
    return QString::fromLatin1(text);
}

// One element of SetPlayers' list, checked before anything changes.
struct PlayerUpdate {
    QString VestID;
    QString AthleteName;
    int32_t PlayerID = 0;
    // Set from the element's Active text: only "1" counts as active, and any other text leaves it
    // false.
    bool Active = false;
};

// Reads every element of aPlayers into a list before the caller changes anything, so one bad
// element rejects the whole request. The position counts from 1 for the error text.
std::vector<PlayerUpdate> CheckedPlayers(const JsonValue& aPlayers) {
    std::vector<PlayerUpdate> updates;
    int position = 0;
    for (const JsonValue& element : aPlayers.items()) {
        ++position;
        const JsonValue* vest = element.member(u"VestID");
        const JsonValue* name = element.member(u"AthleteName");
        const JsonValue* player = element.member(u"PlayerID");
        const JsonValue* active = element.member(u"Active");
        // Each element must be an object holding all four members. Their types are not checked
        // here: they are read by JsonValueToString and JsonValueToInteger, with an empty text or 0
        // as default.
        if (!element.isObject() || !vest || !name || !player || !active) {
            throw Exception(QStringLiteral("Invalid player at position %1").arg(position));
        }
        updates.push_back({JsonValueToString(vest, QString()), JsonValueToString(name, QString()),
                           JsonValueToInteger(player, 0),
                           JsonValueToString(active, QString()) == QStringLiteral("1")});
    }
    return updates;
}

}  // namespace

// Lists the callback's preparations as objects of ID, description and pitch. Without a callback or
// a preparation list, the array is empty.
void TqelWebInterfaceServer::CmdGetPreparations(const QString&, const JsonValue&,
                                                JsonWriter& aWriter) {
    aWriter.key(u"GetPreparations");
    aWriter.startArray();
    const TqeldbPrepareRecordings::TPrepareList* preparations =
        FCallBack != nullptr ? FCallBack->GetPrepareRecordings() : nullptr;
    if (preparations != nullptr) {
        for (const auto& preparation : *preparations) {
            aWriter.startObject();
            aWriter.member(u"ID", IntegerText(preparation->PrcID()));
            aWriter.member(u"Description", preparation->Description());
            aWriter.member(u"PitchID", IntegerText(preparation->FieldID()));
            aWriter.member(u"PitchName", preparation->FieldName());
            aWriter.endObject();
        }
    }
    aWriter.endArray();
}

// Lists the transponders of the preparation named by PreparationID, one object each. A payload
// that is no object reads as ID 0, and an unknown ID is logged and answered with an empty array.
void TqelWebInterfaceServer::CmdGetPlayers(const QString&, const JsonValue& aPayload,
                                           JsonWriter& aWriter) {
    aWriter.key(u"GetPlayers");
    aWriter.startArray();
    if (FCallBack != nullptr) {
        const int32_t id =
            aPayload.isObject() ? JsonValueToInteger(aPayload.member(u"PreparationID"), 0) : 0;
        const TqelPrepareRecording* preparation = FCallBack->GetPrepareRecording(id);
        if (preparation == nullptr) {
            Log(QStringLiteral("TqelWebInterfaceServer.GetPlayers: PreparationID %1 not found")
                    .arg(id));
        } else {
            for (const auto& transponder : preparation->Transponders()) {
                QString name = transponder->AthleteName();
                // A transponder without an athlete name shows as the translated "Unknown Athlete"
                // followed by its vest in brackets, e.g. "Unknown Athlete (12)" for vest 12.
                if (name.isEmpty()) {
                    name = qel::Translate("Unknown Athlete") + QStringLiteral(" (") +
                           transponder->VestID() + QLatin1Char(')');
                }
                aWriter.startObject();
                aWriter.member(u"TPID", IntegerText(transponder->TPid()));
                aWriter.member(u"VestID", transponder->VestID());
                aWriter.key(u"AntennaID");
                // AntennaID and MaxHB go out as JSON numbers; the IDs and Active go out as texts.
                aWriter.number(transponder->AntennaID());
                aWriter.member(u"PlayerID", IntegerText(transponder->PlrId()));
                aWriter.member(u"AthleteName", name);
                aWriter.key(u"MaxHB");
                aWriter.number(transponder->MaxHB());
                aWriter.member(u"Active", transponder->Enabled() ? u"1" : u"0");
                aWriter.endObject();
            }
        }
    }
    aWriter.endArray();
}

// Applies the Players list to the transponders of one preparation and saves them. The answer holds
// State "Finished", or the failure that stopped the request.
void TqelWebInterfaceServer::CmdSetPlayers(const QString&, const JsonValue& aPayload,
                                           JsonWriter& aWriter) {
    aWriter.key(u"SetPlayers");
    aWriter.startObject();
    try {
        // The whole request is checked before the preparation changes: a bad element must not
        // leave half a request in the main window's preparation.
        if (!aPayload.isObject()) {
            throw Exception(QStringLiteral("Invalid payload"));
        }
        const JsonValue* idValue = aPayload.member(u"PreparationID");
        if (idValue == nullptr) {
            throw Exception(QStringLiteral("Property 'PreparationID' not found"));
        }
        Log(QStringLiteral("TqelWebInterfaceServer.SetPlayers: Preparation ") +
            JsonValueToString(idValue, QString()));
        // The ID is logged as the client sent it, before it is turned into a number with 0 as
        // default.
        const int32_t id = JsonValueToInteger(idValue, 0);
        TqelPrepareRecording* preparation =
            FCallBack != nullptr ? FCallBack->GetPrepareRecording(id) : nullptr;
        if (preparation == nullptr) {
            throw Exception(QStringLiteral("PreparationID %1 not found").arg(id));
        }
        const JsonValue* players = aPayload.member(u"Players");
        if (players == nullptr) {
            throw Exception(QStringLiteral("Property 'Players' not found"));
        }
        if (!players->isArray()) {
            throw Exception(QStringLiteral("Unknown structure of players property"));
        }
        // Elements apply in order, so when two elements name the same vest, the later one's values
        // stay.
        for (const PlayerUpdate& update : CheckedPlayers(*players)) {
            TqelPrepareTransponder* transponder = preparation->TransponderByVest(update.VestID);
            // Vests that the preparation does not hold are skipped without a failure.
            if (transponder == nullptr) {
                continue;
            }
            transponder->setAthleteName(update.AthleteName);
            transponder->setPlrId(update.PlayerID);
            transponder->setEnabled(update.Active);
        }
        // FCallBack is not null here, because the preparation was found through it. Saving happens
        // once, after all elements, also when no vest matched.
        FCallBack->SaveTransponders(preparation);
        aWriter.member(u"State", u"Finished");
    } catch (const std::exception& e) {
        Log(QStringLiteral("TqelWebInterfaceServer.SetPlayers: ") + ExceptionMessage(e));
        WriteFailure(aWriter, ExceptionMessage(e));
    }
    aWriter.endObject();
}

// Answers whether the player named by PlayerID has a picture, with the picture as line-broken
// Base64 text when it has. A payload that is no object gets only State "OK".
void TqelWebInterfaceServer::CmdGetPlayerPicture(const QString&, const JsonValue& aPayload,
                                                 JsonWriter& aWriter) {
    aWriter.key(u"GetPlayerPicture");
    aWriter.startObject();
    try {
        if (aPayload.isObject()) {
            const JsonValue* idValue = aPayload.member(u"PlayerID");
            if (idValue == nullptr) {
                throw Exception(QStringLiteral("Property PlayerID not found"));
            }
            // PlayerID is echoed before the database is checked, so a failure answer still names
            // the player asked for.
            aWriter.member(u"PlayerID", JsonValueToString(idValue, QString()));
            TqelDatabase* database = DatabaseManager ? DatabaseManager->GetDatabase() : nullptr;
            if (database == nullptr || !database->Connected()) {
                throw Exception(QStringLiteral("No database connection"));
            }
            TqeldbPlayers players(database);
            // Only the ID is set on player; the result of GetPicture decides between Exists "1"
            // with the picture and Exists "0".
            TqeldbPlayer player;
            player.setID(JsonValueToInteger(idValue, 0));
            if (players.GetPicture(&player)) {
                aWriter.member(u"Exists", u"1");
                aWriter.member(u"Picture", PictureText(player.Picture().data()));
            } else {
                aWriter.member(u"Exists", u"0");
            }
        }
        aWriter.member(u"State", u"OK");
    } catch (const std::exception& e) {
        Log(QStringLiteral("TqelWebInterfaceServer.GetPlayerPicture: ") + ExceptionMessage(e));
        WriteFailure(aWriter, ExceptionMessage(e));
    }
    aWriter.endObject();
}

// Asks the callback to move a preparation's athlete from one vest to another, and turns its result
// code into the answer.
void TqelWebInterfaceServer::CmdSetAthletesVest(const QString&, const JsonValue& aPayload,
                                                JsonWriter& aWriter) {
    aWriter.key(u"SetAthleteVest");
    aWriter.startObject();
    try {
        // -2 stands for a payload that is no object or a missing callback, and gets its own
        // failure text below.
        int32_t code = -2;
        if (aPayload.isObject() && FCallBack != nullptr) {
            code = FCallBack->ChangeAthletesVest(
                JsonValueToInteger(aPayload.member(u"PreperationID"), 0),
                JsonValueToString(aPayload.member(u"OldVestID"), QString()),
                JsonValueToString(aPayload.member(u"NewVestID"), QString()));
        }
        // 0 is success; 1, 2, 3 and -2 map to their failure texts, and any other code maps to
        // "Unknown".
        switch (code) {
            case 0:
                aWriter.member(u"State", u"OK");
                break;
            case 1:
                WriteFailure(aWriter, QStringLiteral("Save prepare transponder failed"));
                break;
            case 2:
                WriteFailure(aWriter,
                             QStringLiteral("Not old and new vests where found in database"));
                break;
            case 3:
                WriteFailure(aWriter, QStringLiteral("Preparation ID not found"));
                break;
            case -2:
                WriteFailure(aWriter, QStringLiteral("No payload is found"));
                break;
            default:
                WriteFailure(aWriter, QStringLiteral("Unknown"));
                break;
        }
    } catch (const std::exception& e) {
        WriteFailure(aWriter, ExceptionMessage(e));
    }
    aWriter.endObject();
}

// Lists the callback's exercise names, writing each "name=id" line as an object of ID and Name.
void TqelWebInterfaceServer::CmdGetExerciseNames(const QString&, const JsonValue&,
                                                 JsonWriter& aWriter) {
    QStringList names;
    if (FCallBack != nullptr) {
        FCallBack->GetExerciseNames(names);
    }
    aWriter.key(u"GetExerciseNames");
    aWriter.startArray();
    for (const QString& line : names) {
        WriteNameLine(aWriter, line, false);
    }
    aWriter.endArray();
}

// Lists the prepared exercises first, then every exercise name not yet prepared, with Order and
// ExpectedParts "0". names is a local list filled by the callback, so removing from it changes
// nothing outside.
void TqelWebInterfaceServer::CmdGetPreparedExercises(const QString&, const JsonValue&,
                                                     JsonWriter& aWriter) {
    QStringList names;
    if (FCallBack != nullptr) {
        FCallBack->GetExerciseNames(names);
    }
    aWriter.key(u"GetPreparedExercises");
    aWriter.startArray();
    for (int32_t i = 0; i < FPreparedExercises.Count(); ++i) {
        const TqelPreparedExercise& exercise = FPreparedExercises.GetItem(i);
        // Each prepared exercise removes at most the first name whose part before the last "="
        // equals its description, ignoring case. With names "Sprint=4" and "sprint=9", one
        // prepared "SPRINT" removes only "Sprint=4".
        for (qsizetype n = 0; n < names.size(); ++n) {
            if (SplitNameLine(names[n]).Name.compare(exercise.FDescription, Qt::CaseInsensitive) ==
                0) {
                names.removeAt(n);
                break;
            }
        }
        aWriter.startObject();
        aWriter.member(u"ID", IntegerText(exercise.FExnID));
        aWriter.member(u"Name", exercise.FDescription);
        aWriter.member(u"Order", IntegerText(exercise.FOrder));
        aWriter.member(u"ExpectedParts", IntegerText(exercise.FParts));
        aWriter.endObject();
    }
    // What remains are the names that no prepared exercise matched.
    for (const QString& line : names) {
        WriteNameLine(aWriter, line, true);
    }
    aWriter.endArray();
}

// Hands PreparationID, ExerciseID, Name and Parts to the callback, with default 1 for Parts and 0
// for the IDs. Without a callback the answer is still "OK".
void TqelWebInterfaceServer::CmdSetAddExercise(const QString&, const JsonValue& aPayload,
                                               JsonWriter& aWriter) {
    aWriter.key(u"SetAddExercise");
    aWriter.startObject();
    try {
        if (!aPayload.isObject()) {
            throw Exception(QStringLiteral("Invalid payload"));
        }
        if (FCallBack != nullptr) {
            FCallBack->AddExercise(JsonValueToInteger(aPayload.member(u"PreparationID"), 0),
                                   JsonValueToInteger(aPayload.member(u"ExerciseID"), 0),
                                   JsonValueToString(aPayload.member(u"Name"), QString()),
                                   JsonValueToInteger(aPayload.member(u"Parts"), 1));
        }
        aWriter.member(u"State", u"OK");
    } catch (const std::exception& e) {
        WriteFailure(aWriter, ExceptionMessage(e));
    }
    aWriter.endObject();
}

// Fills FDataSetInfo from the callback, then writes the recording's date, times, weather, surface
// and exercises with their parts. Player values and averages are written only when "Info Only" is
// absent or 0.
void TqelWebInterfaceServer::CmdGetExerciseInfo(const QString&, const JsonValue& aPayload,
                                                JsonWriter& aWriter) {
    // A payload that is no object counts as a full request.
    const bool infoOnly =
        aPayload.isObject() && JsonValueToInteger(aPayload.member(u"Info Only"), 0) != 0;
    if (FCallBack != nullptr) {
        // Without a callback, FDataSetInfo keeps what an earlier call filled, and that is what is
        // written.
        FCallBack->GetExerciseInfo(FDataSetInfo, !infoOnly);
    }
    const TqelDataSetInfo& info = FDataSetInfo;
    aWriter.key(u"GetExerciseInfo");
    aWriter.startObject();
    aWriter.key(u"DatasetInfo");
    aWriter.startObject();
    aWriter.member(u"Date", FormatDateTime(QStringLiteral("yyyy-mm-dd"), info.RecordingDate()));
    aWriter.member(u"BeginTime", FormatDateTime(QStringLiteral("hh:nn:ss"), info.GetBeginTime()));
    aWriter.member(u"EndTime", FormatDateTime(QStringLiteral("hh:nn:ss"), info.GetEndTime()));
    aWriter.key(u"Temperature");
    aWriter.number(info.FTemperature);
    aWriter.key(u"Humidity");
    aWriter.number(info.FHumidity);
    aWriter.member(u"Surface", info.FSurface);
    aWriter.key(u"Exercises");
    aWriter.startArray();
    // The format text handed to qel::FormatFloat for every average and player value.
    const QString average = QStringLiteral("0.0");
    for (int32_t e = 0; e < info.ExerciseInfoCount(); ++e) {
        const TqelExerciseInfo& exercise = info.GetExerciseInfo(e);
        aWriter.startObject();
        aWriter.member(u"GUID", qel::web::GuidTextWithoutBraces(exercise.FGUID));
        aWriter.key(u"ID");
        aWriter.number(exercise.ID());
        aWriter.member(u"Name", exercise.FExerciseName);
        aWriter.member(u"BeginTimeInMS", IntegerText(exercise.BeginTimeInMS()));
        aWriter.member(u"EndTimeInMS", IntegerText(exercise.EndTimeInMS()));
        aWriter.key(u"Parts");
        aWriter.startArray();
        for (int32_t p = 0; p < exercise.PartCount(); ++p) {
            const TqelExercisePartData& part = exercise.GetPart(p);
            aWriter.startObject();
            // Parts are numbered from 1 in the answer, while GetPart counts from 0.
            aWriter.member(u"Number", IntegerText(p + 1));
            aWriter.member(u"Name", part.FPartName);
            aWriter.member(u"BeginTimeMS", IntegerText(part.BeginTimeInMS()));
            aWriter.member(u"EndTimeMS", IntegerText(part.EndTimeInMS()));
            aWriter.member(u"Duration", IntegerText(part.DurationInMS()));
            aWriter.member(u"RestTime", IntegerText(part.FRestTimeInMS));
            aWriter.member(u"Dimensions", part.FDimensions);
            if (!infoOnly) {
                // One member per summary value from soeDistance to soeMIPStamina, named "Avg" plus
                // its SummaryValueKeys entry, for the part.
                for (int32_t v = soeDistance; v <= soeMIPStamina; ++v) {
                    const auto kind = static_cast<TqelSummaryValuesEnum>(v);
                    aWriter.member(QStringLiteral("Avg") + QLatin1String(SummaryValueKeys[v]),
                                   qel::FormatFloat(average, part.GetAverage(kind)));
                }
                aWriter.key(u"PlayerData");
                aWriter.startArray();
                for (int32_t n = 0; n < part.PlayerDataCount(); ++n) {
                    const TqelExercisePlayerData& player = part.GetPlayerData(n);
                    aWriter.startObject();
                    aWriter.member(u"TPID", IntegerText(player.FTpID));
                    aWriter.member(u"PlayerID", IntegerText(player.FPlayerID));
                    aWriter.member(u"Name", player.FAthletename);
                    for (int32_t v = soeDistance; v <= soeMIPStamina; ++v) {
                        const auto kind = static_cast<TqelSummaryValuesEnum>(v);
                        // Per player, the same summary values go out under their plain
                        // SummaryValueKeys names.
                        aWriter.member(QString::fromLatin1(SummaryValueKeys[v]),
                                       qel::FormatFloat(average, player.GetValue(kind)));
                    }
                    aWriter.endObject();
                }
                aWriter.endArray();
            }
            aWriter.endObject();
        }
        aWriter.endArray();
        aWriter.endObject();
    }
    aWriter.endArray();
    aWriter.endObject();
    aWriter.endObject();
}
