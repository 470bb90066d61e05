#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <cstdint>
#include <memory>
#include <vector>

#include "cameras/servers/recording_server_types.h"

namespace qel {

// The frames of the recording-server link, both ways: a little-endian uint32 Length that counts
// itself, then the XML document as UTF-8.
struct RecordingServerFrame {
    static constexpr int32_t kHeaderSize = 4;
    // Anything longer is no document of this link: the stream is taken as corrupt.
    static constexpr int64_t kMaxLength = 16 * 1024 * 1024;

    static QByteArray Encode(const QByteArray& aDocument);
    // The link's framing check; raises EConvertError for a Length below 4 or above kMaxLength.
    static void BoundaryCheck(const char* aDatagram, int32_t aDatagramSize, int32_t& aLength);
};

// What a command document holds besides its type.
struct RecordingServerCommand {
    TqelCommandType Type = cmdGetVersion;
    QUuid SenderGuid;
    // Milliseconds since local midnight.
    int64_t TimeStamp = 0;
    const std::vector<std::unique_ptr<TqelDriveMountVaruza>>* DriveMounts = nullptr;
    const std::vector<std::unique_ptr<TqelCameraVaruza>>* Cameras = nullptr;
    const std::vector<std::unique_ptr<TqelStopRecordingEntryVaruza>>* StopEntries = nullptr;
    const TqelJobEntryVaruza* Jobs = nullptr;
};

// The command as UTF-8 text: the declaration, then the indented "Command" element.
QByteArray WriteRecordingServerCommand(const RecordingServerCommand& aCommand);

// A reply as read; Type is empty for a document that cannot be used.
struct RecordingServerReply {
    QString Type;
    bool Succeeded = true;
    std::vector<std::unique_ptr<TqelRecorderEntryVaruza>> Recorders;
    QString Version;
    int32_t RecorderCount = 0;
    QStringList LogLines;
    // Why the document was dropped, when it was.
    QString Error;
};

// Reads a reply document. Broken XML, a document type declaration, a root without Type, an
// unreadable "Succeeded" and a reply that lacks what its type needs give an Error.
RecordingServerReply ReadRecordingServerReply(const QByteArray& aDocument);

}  // namespace qel
