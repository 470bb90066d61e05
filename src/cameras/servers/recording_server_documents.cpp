/*
 * Turns the recording-server link's data into bytes and back. Encode and BoundaryCheck frame
 * documents with a little-endian length that counts itself. WriteRecordingServerCommand builds a
 * command document from a RecordingServerCommand, whose list pointers pick what the Start, Stop
 * and VideoEdit types carry. ReadRecordingServerReply walks a reply with a depth counter and fills
 * a RecordingServerReply. Writing is split into helpers for drive mounts, cameras and job batches,
 * and reading uses helpers for Recorder attributes and boolean text; no state is kept between
 * calls.
 */
#include "cameras/servers/recording_server_documents.h"

#include <QBuffer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtEndian>

#include "platform/exception.h"
#include "platform/guid_text.h"

namespace qel {

QByteArray RecordingServerFrame::Encode(const QByteArray& aDocument) {
    // The four header bytes start as zeros and are overwritten in place. The length counts the
    // header too, so a 100-byte document is framed with 104, stored as the bytes 68 00 00 00.
    QByteArray frame(kHeaderSize, '\0');
    qToLittleEndian<uint32_t>(static_cast<uint32_t>(aDocument.size() + kHeaderSize), frame.data());
    frame += aDocument;
    return frame;
}

void RecordingServerFrame::BoundaryCheck(const char* aDatagram, int32_t aDatagramSize,
                                         int32_t& aLength) {
    // With too few bytes to read the header, aLength is left as the caller set it, so no complete
    // frame is reported yet.
    if (aDatagramSize < kHeaderSize) {
        return;
    }
    const auto length = qFromLittleEndian<uint32_t>(aDatagram);
    // Waiting for such a frame would stall the link or buffer without bound.
    if (length < kHeaderSize || length > kMaxLength) {
        throw EConvertError(
            QStringLiteral("Recording server frame with a length of %1 bytes").arg(length));
    }
    // Sets aLength only once the whole frame is present. With 10 bytes buffered and a header of
    // 104 nothing changes; with 110 bytes aLength becomes 104, and the 6 trailing bytes start the
    // next frame.
    if (static_cast<uint32_t>(aDatagramSize) >= length) {
        aLength = static_cast<int32_t>(length);
    }
}

namespace {

QString RecordingServerBool(bool aValue) {
    return aValue ? QStringLiteral("true") : QStringLiteral("false");
}

// Each field goes out as a text child element, and the mount type is sent by its table name, so
// dmtUNC is written as "UNC".
void WriteRecordingServerDriveMount(QXmlStreamWriter& aWriter, const TqelDriveMountVaruza& aMount) {
    aWriter.writeStartElement(QStringLiteral("DriveMount"));
    aWriter.writeTextElement(QStringLiteral("ID"), QString::number(aMount.FID));
    aWriter.writeTextElement(QStringLiteral("Path"), aMount.FPath);
    aWriter.writeTextElement(QStringLiteral("Domain"), aMount.FDomain);
    aWriter.writeTextElement(QStringLiteral("Username"), aMount.FUsername);
    aWriter.writeTextElement(QStringLiteral("Password"), aMount.FPassword);
    aWriter.writeTextElement(QStringLiteral("DriveLetter"), QString(aMount.FDriveLetter));
    aWriter.writeTextElement(QStringLiteral("RecordingServerID"),
                             QString::number(aMount.FRecordingServerID));
    aWriter.writeTextElement(QStringLiteral("Type"), RecordingServerName(aMount.FDriveMountType));
    aWriter.writeEndElement();
}

// The three lambdas only shorten the many text children: numbers go out in decimal and flags as
// "true" or "false". Enumerations go out by their table name, and a value outside its table writes
// an empty element, since QStringList::value returns an empty string then.
void WriteRecordingServerCamera(QXmlStreamWriter& aWriter, const TqelCameraVaruza& aCamera) {
    const auto number = [&](const char* aName, int32_t aValue) {
        aWriter.writeTextElement(QLatin1String(aName), QString::number(aValue));
    };
    const auto flag = [&](const char* aName, bool aValue) {
        aWriter.writeTextElement(QLatin1String(aName), RecordingServerBool(aValue));
    };
    const auto text = [&](const char* aName, const QString& aValue) {
        aWriter.writeTextElement(QLatin1String(aName), aValue);
    };
    aWriter.writeStartElement(QStringLiteral("Camera"));
    number("ID", aCamera.FID);
    text("Manufacturer", RecordingServerName(aCamera.FManufacturer));
    text("Type", RecordingServerName(aCamera.FRecordingType));
    text("IP", aCamera.FIP);
    number("IDSIndex", aCamera.FIDSIndex);
    // Folder and file name are kept apart in the camera and joined only here, so the element holds
    // the full path.
    text("Filename", aCamera.FilenameText());
    text("Username", aCamera.FUsername);
    text("Password", aCamera.FPassword);
    number("StreamIndex", aCamera.FStreamIndex);
    number("Line", aCamera.FLine);
    number("IDSFPS", aCamera.FIDSFPS);
    number("IDSExposureTime", aCamera.FIDSExposureTime);
    flag("IDSUndistortEnabled", aCamera.FIDSUndistortEnabled);
    flag("EnableAudio", aCamera.FEnableAudio);
    text("Muxer", RecordingServerName(aCamera.FMuxer));
    flag("BoschPTZEnabled", aCamera.FBoschPTZEnabled);
    number("RecordingServerID", aCamera.FRecordingServerID);
    // The recording server reads the element twice, in both places.
    flag("BoschPTZEnabled", aCamera.FBoschPTZEnabled);
    flag("Record", aCamera.FRecord);
    flag("Show", aCamera.FShow);
    flag("IsRecording", aCamera.FIsRecording);
    number("RecordingIndex", aCamera.FRecordingIndex);
    text("Name", aCamera.FName);
    flag("EnableTranscoding", aCamera.FEnableTranscoding);
    text("VideoCodec", RecordingServerName(aCamera.FVideoCodec));
    text("AudioCodec", RecordingServerName(aCamera.FAudioCodec));
    number("Bitrate", aCamera.FBitrate);
    text("Resolution", RecordingServerName(aCamera.FResolution));
    number("FPS", aCamera.FFPS);
    number("TimeoutInMS", aCamera.FTimeoutInMS);
    flag("FragmentedHeader", aCamera.FFragmentedHeader);
    number("MinFragDuration", aCamera.FMinFragDuration);
    text("RTSPProtocol", RecordingServerName(aCamera.FRTSPProtocol));
    number("ConnectionTimeout", aCamera.FConnectionTimeout);
    aWriter.writeEndElement();
}

// Writes a batch as flat Job elements: one Cut per entry, then always one Concat, even with no
// cuts, whose SourceFile children are the pieces in FCuts order. With FDeleteTempFiles a Delete
// follows, naming each source and then its piece. Two cuts give two Cut jobs, a Concat with two
// sources and a Delete with four.
void WriteRecordingServerJobs(QXmlStreamWriter& aWriter, const TqelJobEntryVaruza& aJobs) {
    for (const TqelCutFileEntry& cut : aJobs.FCuts) {
        aWriter.writeStartElement(QStringLiteral("Job"));
        aWriter.writeAttribute(QStringLiteral("Type"), QStringLiteral("Cut"));
        aWriter.writeAttribute(QStringLiteral("SourceFile"), cut.Filename);
        aWriter.writeAttribute(QStringLiteral("DestinationFile"), cut.DestinationFile);
        aWriter.writeAttribute(QStringLiteral("StartTimeInMS"), QString::number(cut.StartTimeInMS));
        aWriter.writeAttribute(QStringLiteral("EndTimeInMS"), QString::number(cut.EndTimeInMS));
        aWriter.writeEndElement();
    }
    aWriter.writeStartElement(QStringLiteral("Job"));
    aWriter.writeAttribute(QStringLiteral("Type"), QStringLiteral("Concat"));
    aWriter.writeAttribute(QStringLiteral("DestinationFile"), aJobs.FConcatFilename);
    for (const TqelCutFileEntry& cut : aJobs.FCuts) {
        aWriter.writeTextElement(QStringLiteral("SourceFile"), cut.DestinationFile);
    }
    aWriter.writeEndElement();
    if (aJobs.FDeleteTempFiles) {
        aWriter.writeStartElement(QStringLiteral("Job"));
        aWriter.writeAttribute(QStringLiteral("Type"), QStringLiteral("Delete"));
        for (const TqelCutFileEntry& cut : aJobs.FCuts) {
            aWriter.writeTextElement(QStringLiteral("SourceFile"), cut.Filename);
            aWriter.writeTextElement(QStringLiteral("SourceFile"), cut.DestinationFile);
        }
        aWriter.writeEndElement();
    }
}

}  // namespace

// Every command gets Type, SenderGUID and TimeStamp on its root. Only Start, Stop and VideoEdit
// add children, and a null list pointer just leaves them out, so any other type is an empty
// Command element.
QByteArray WriteRecordingServerCommand(const RecordingServerCommand& aCommand) {
    // Written by hand: the writer's own declaration spells the encoding in upper case. The
    // writer puts the root element on the next line.
    QByteArray document = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    QBuffer buffer(&document);
    // Append starts the writer at the end of the hand-written declaration. Without it, QBuffer
    // would position at 0 and the writer's output would overwrite the declaration.
    buffer.open(QIODevice::WriteOnly | QIODevice::Append);
    QXmlStreamWriter writer(&buffer);
    writer.setAutoFormatting(true);
    writer.writeStartElement(QStringLiteral("Command"));
    writer.writeAttribute(QStringLiteral("Type"), RecordingServerName(aCommand.Type));
    writer.writeAttribute(QStringLiteral("SenderGUID"), GuidToString(aCommand.SenderGuid));
    writer.writeAttribute(QStringLiteral("TimeStamp"), QString::number(aCommand.TimeStamp));
    switch (aCommand.Type) {
        case cmdStart:
            if (aCommand.DriveMounts) {
                for (const auto& mount : *aCommand.DriveMounts) {
                    WriteRecordingServerDriveMount(writer, *mount);
                }
            }
            if (aCommand.Cameras) {
                for (const auto& camera : *aCommand.Cameras) {
                    WriteRecordingServerCamera(writer, *camera);
                }
            }
            break;
        case cmdStop:
            if (aCommand.StopEntries) {
                for (const auto& entry : *aCommand.StopEntries) {
                    // Each stop entry becomes an attribute-only Recorder element; its Filename,
                    // StartDelayInMS and DurationInMS are not written.
                    writer.writeStartElement(QStringLiteral("Recorder"));
                    writer.writeAttribute(QStringLiteral("RecorderID"),
                                          QString::number(entry->RecorderID));
                    writer.writeAttribute(QStringLiteral("CameraID"),
                                          QString::number(entry->CameraID));
                    writer.writeEndElement();
                }
            }
            break;
        case cmdVideoEdit:
            if (aCommand.Jobs) {
                WriteRecordingServerJobs(writer, *aCommand.Jobs);
            }
            break;
        default:
            break;
    }
    // Closing the buffer only ends writing; the bytes stay in document, which is returned.
    writer.writeEndElement();
    buffer.close();
    return document;
}

namespace {

// Accepts true or false in any case, and exactly "1" or "0". Anything else, such as " true" with a
// space or "yes", returns false and leaves aValue unchanged.
bool ReadRecordingServerBool(const QStringView aText, bool& aValue) {
    if (aText.compare(u"true", Qt::CaseInsensitive) == 0 || aText == u"1") {
        aValue = true;
        return true;
    }
    if (aText.compare(u"false", Qt::CaseInsensitive) == 0 || aText == u"0") {
        aValue = false;
        return true;
    }
    return false;
}

std::unique_ptr<TqelRecorderEntryVaruza> ReadRecordingServerRecorder(
    const QXmlStreamAttributes& anAttributes) {
    auto entry = std::make_unique<TqelRecorderEntryVaruza>();
    // An absent or empty attribute keeps the field's default of 0, and text that is not a number
    // also ends as 0, because toLongLong returns 0 on failure. The 64-bit result is cast to the
    // field's own type, which is int64 only for Size.
    const auto integer = [&](const char* aName, auto& aField) {
        const QStringView text = anAttributes.value(QLatin1String(aName));
        if (!text.isEmpty()) {
            aField = static_cast<std::remove_reference_t<decltype(aField)>>(text.toLongLong());
        }
    };
    entry->SenderIP = anAttributes.value(QLatin1String("SenderIP")).toString();
    entry->CameraIP = anAttributes.value(QLatin1String("CameraIP")).toString();
    integer("CameraID", entry->CameraID);
    integer("RecorderID", entry->RecorderID);
    integer("TimeRemaining", entry->TimeRemaining);
    // Only the exact lower-case "true" counts here, unlike Succeeded on the root, so "1" or "True"
    // read as not recording.
    entry->IsRecording = anAttributes.value(QLatin1String("IsRecording")) == u"true";
    integer("Frame", entry->Frame);
    integer("FPS", entry->FPS);
    integer("Size", entry->Size);
    integer("Bitrate", entry->Bitrate);
    entry->FileName = anAttributes.value(QLatin1String("FileName")).toString();
    integer("StartDelay", entry->StartDelay);
    integer("Duration", entry->Duration);
    return entry;
}

}  // namespace

// Tracks element depth by hand: depth 1 is the root, whose name is not checked. Depth 2 holds the
// children that carry the data, and anything deeper is skipped.
RecordingServerReply ReadRecordingServerReply(const QByteArray& aDocument) {
    RecordingServerReply reply;
    QXmlStreamReader reader(aDocument);
    // A failure returns a fresh reply carrying only Error, so Type is empty and whatever was read
    // before is dropped.
    const auto fail = [&](const QString& aWhy) {
        RecordingServerReply failed;
        failed.Error = aWhy;
        return failed;
    };
    int depth = 0;
    bool haveVersion = false;
    bool haveCount = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) {
            // No entity of a document type declaration is ever expanded.
            return fail(QStringLiteral("document type declaration"));
        }
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        ++depth;
        const QStringView name = reader.name();
        if (depth == 1) {
            // Type is required, while Succeeded is optional and stays true when absent.
            reply.Type = reader.attributes().value(QLatin1String("Type")).toString();
            if (reply.Type.isEmpty()) {
                return fail(QStringLiteral("no Type"));
            }
            const QXmlStreamAttributes attributes = reader.attributes();
            if (attributes.hasAttribute(QLatin1String("Succeeded")) &&
                !ReadRecordingServerBool(attributes.value(QLatin1String("Succeeded")),
                                         reply.Succeeded)) {
                return fail(QStringLiteral("unreadable Succeeded"));
            }
            continue;
        }
        if (depth != 2) {
            continue;
        }
        // In a GetLog reply every child, whatever its name, gives one log line that includes the
        // text of its nested elements. readElementText consumes the end tag, so no EndElement
        // token arrives for it, and depth is lowered here instead; the Version and RecorderCount
        // branches do the same for that reason.
        if (reply.Type == u"GetLog") {
            reply.LogLines << reader.readElementText(QXmlStreamReader::IncludeChildElements);
            --depth;
        } else if (name == u"Recorder") {
            // Recorder reads only attributes and leaves its end tag to the loop, which lowers
            // depth in the usual way.
            reply.Recorders.push_back(ReadRecordingServerRecorder(reader.attributes()));
        } else if (name == u"Version") {
            // A repeated Version element overwrites the earlier one.
            reply.Version = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            haveVersion = true;
            --depth;
        } else if (name == u"RecorderCount") {
            bool ok = false;
            // Surrounding whitespace is allowed, and text that is not an integer leaves haveCount
            // false. A child element inside RecorderCount makes the reader raise an error, which
            // fails the whole reply below.
            reply.RecorderCount = reader.readElementText().trimmed().toInt(&ok);
            haveCount = ok;
            --depth;
        }
    }
    // Checked after the loop, so malformed or truncated XML, including an error raised inside
    // readElementText, discards the reply.
    if (reader.hasError()) {
        return fail(reader.errorString());
    }
    if (reply.Type.isEmpty()) {
        return fail(QStringLiteral("no document"));
    }
    // These two types are useless without their value, so a missing value is an error; other types
    // may come with no children at all.
    if ((reply.Type == u"GetVersion" && !haveVersion) ||
        (reply.Type == u"GetRecorderCount" && !haveCount)) {
        return fail(QStringLiteral("reply without its value"));
    }
    return reply;
}

}  // namespace qel
