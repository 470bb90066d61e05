/*
 * Encodes and decodes the client protocol's datagrams. Each one is a header holding a 32-bit type
 * and the 32-bit total length, followed by a body. Encoders hand EncodeDatagram a lambda that
 * writes the body, and decoders hand DecodeDatagram a lambda that reads it. BoundaryCheck,
 * checkDatagramFormat, InitDatagram and formatDatagram find, check and fill in that header. Many
 * decoders choose their layout from the process-wide version in FVersion, so the peer's
 * ProtocolVersion message must be decoded before the messages whose layout depends on it. Most
 * decoders read into locals and assign their outputs only after the reads succeed.
 * EncodeUpdateSamples builds the live-sample message directly from the raw 32-byte samples.
 */
#include "foundation/protocol/client_protocol.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

#include "foundation/protocol/client_protocol_io.h"
#include "platform/guid_text.h"

using qel::BinaryReader;
using qel::BinaryWriter;
using qel::DecodeDatagram;
using qel::EncodeDatagram;
namespace msg = qel::msg;

// Protocol version that decoders branch on, read through Version(). The whole process shares this
// one value, stored with relaxed ordering. encodeProtocolVersion writes our own version into it
// and decodeProtocolVersion writes the peer's, so whichever of the two ran last decides the
// layouts the decoders expect.
std::atomic<int32_t> TqelProtocol::FVersion{0};

namespace {

// Opens a closed buffer for reading and writing. A buffer that is already open keeps its mode, and
// EncodeUpdateSamples inspects that mode to choose its path.
void EnsureOpen(QBuffer& aDatagram) {
    if (!aDatagram.isOpen()) {
        aDatagram.open(QIODevice::ReadWrite);
    }
}

// The state of messages 4 and 5 is the low byte of its 32-bit field.
TqelMeasurementStatus MeasurementStatusOf(int32_t aField) {
    // Only the low byte is range-checked against kLastMeasurementStatus, so a field of 0x00000102
    // reads as status 2.
    return static_cast<TqelMeasurementStatus>(qel::CheckProtocolOrdinal(
        static_cast<uint32_t>(aField) & 0xFF, qel::kLastMeasurementStatus, "measurement state"));
}

}  // namespace

// Framing -------------------------------------------------------------------------------------

void TqelProtocol::BoundaryCheck(const char* aDatagram, int32_t aDatagramSize, int32_t& aLength) {
    // -1 tells the caller that no complete datagram is buffered yet. It stays -1 while fewer bytes
    // than a header have arrived.
    aLength = -1;
    if (aDatagramSize < kHeaderSize) {
        return;
    }
    // The length word follows the 32-bit type and counts the whole datagram, header included, just
    // as formatDatagram writes it.
    const auto length = qFromLittleEndian<int32_t>(aDatagram + 4);
    // Such a length can never be framed: waiting for more bytes would wait for ever.
    if (length < kHeaderSize || length > kMaxDatagramSize) {
        throw EqelProtocolError(
            QStringLiteral("Received datagram header contains length %1, allowed are %2 to %3")
                .arg(length)
                .arg(kHeaderSize)
                .arg(kMaxDatagramSize));
    }
    // A complete datagram may be followed by the start of the next one, so only length <=
    // aDatagramSize is required. With 40 bytes buffered and a length of 32, aLength becomes 32;
    // with a length of 48 it stays -1.
    if (length <= aDatagramSize) {
        aLength = length;
    }
}

// Returns only the low byte of the little-endian type word, which is enough to name the message in
// truncation errors. Returns 0 when the buffer holds four bytes or fewer.
uint8_t TqelProtocol::DatagramType(const QBuffer& aDatagram) {
    const QByteArray& bytes = aDatagram.data();
    if (bytes.size() <= 4) {
        return 0;
    }
    return static_cast<uint8_t>(bytes[0]);
}

void TqelProtocol::checkDatagramFormat(QBuffer& aDatagram, int32_t aType) {
    EnsureOpen(aDatagram);
    const qint64 size = aDatagram.size();
    if (size < kHeaderSize) {
        throw EqelProtocolError(
            QStringLiteral("Received datagram of length %1 has no complete header").arg(size));
    }
    // Reads the header from position 0 whatever the stream's current position. The length must
    // equal the buffer size exactly, so trailing bytes are rejected as well as missing ones.
    BinaryReader reader(aDatagram);
    reader.seek(0);
    const int32_t type = reader.readI32();
    const int32_t length = reader.readI32();
    if (type != aType) {
        throw EqelProtocolError(
            QStringLiteral("Received datagram has incorrect type %1, should be %2")
                .arg(type)
                .arg(aType));
    }
    if (size != length) {
        throw EqelProtocolError(QStringLiteral("Received datagram of length %1, contains length %2")
                                    .arg(size)
                                    .arg(length));
    }
}

// Starts a datagram in a buffer. After this call the body is written from kHeaderSize on, and
// formatDatagram fills in the header at the end.
void TqelProtocol::InitDatagram(QBuffer& aDatagram) {
    EnsureOpen(aDatagram);
    // Keeps the capacity of a reused stream.
    aDatagram.buffer().fill('\0', kHeaderSize);
    aDatagram.seek(kHeaderSize);
}

// Takes the current position as the end of the datagram, so it must be called with the position
// just after the last body byte. It writes the type and that length at offset 0, then moves the
// position back to the end.
void TqelProtocol::formatDatagram(QBuffer& aDatagram, int32_t aType) {
    const qint64 end = aDatagram.pos();
    // Checked before the header is written, so no datagram longer than kMaxDatagramSize is ever
    // framed.
    if (end > kMaxDatagramSize) {
        throw EAssertionFailed(
            QStringLiteral("A datagram of %1 bytes is longer than the protocol allows").arg(end));
    }
    BinaryWriter writer(aDatagram);
    aDatagram.seek(0);
    writer.writeI32(aType);
    writer.writeI32(static_cast<int32_t>(end));
    aDatagram.seek(end);
}

// Primitives ----------------------------------------------------------------------------------

void TqelProtocol::WriteString(QBuffer& aDatagram, const QString& aValue) {
    BinaryWriter writer(aDatagram);
    qel::WriteProtocolString(writer, aValue);
}

// A read past the end of the datagram becomes RaiseTruncated's error, tagged with the datagram's
// type byte. Other exceptions pass through unchanged.
QString TqelProtocol::ReadString(QBuffer& aDatagram) {
    BinaryReader reader(aDatagram);
    try {
        return qel::ReadProtocolString(reader);
    } catch (const EReadError& e) {
        qel::RaiseTruncated(DatagramType(aDatagram), e);
    }
}

void TqelProtocol::WriteArrayOfWord(QBuffer& aDatagram, const TqelArrayOfWord& aValue) {
    BinaryWriter writer(aDatagram);
    qel::WriteProtocolWords(writer, aValue);
}

// Turns EReadError into RaiseTruncated's error in the same way as ReadString.
TqelArrayOfWord TqelProtocol::ReadArrayOfWord(QBuffer& aDatagram) {
    BinaryReader reader(aDatagram);
    try {
        return qel::ReadProtocolWords(reader);
    } catch (const EReadError& e) {
        qel::RaiseTruncated(DatagramType(aDatagram), e);
    }
}

// Measurement and live data -------------------------------------------------------------------

void TqelProtocol::encodeActivateMeasurement(QBuffer& aDatagram, int32_t aFieldID,
                                             int32_t aPrepID) {
    EncodeDatagram(aDatagram, msg::ActivateMeasurement, [&](BinaryWriter& w) {
        // A field id of 0 sends an empty body and drops aPrepID. The decoder reports this case as
        // field 0.
        if (aFieldID != 0) {
            w.writeI32(aFieldID);
            w.writeI32(aPrepID);
        }
    });
}

void TqelProtocol::decodeActivateMeasurement(QBuffer& aDatagram, int32_t& aFieldID,
                                             int32_t& aPrepID) {
    DecodeDatagram(aDatagram, msg::ActivateMeasurement, [&](BinaryReader& r) {
        const int32_t version = Version();
        // Before version 4, two strings precede the ids; they are read and discarded.
        if (version < 4) {
            qel::ReadProtocolString(r);
            qel::ReadProtocolString(r);
        }
        // An empty remainder means no field was given: aFieldID becomes 0 and aPrepID keeps the
        // caller's value.
        if (r.atEnd()) {
            aFieldID = 0;
            return;
        }
        // From version 3 on, field id and prep id follow. Earlier versions carry a single string,
        // which is skipped, and both outputs keep the caller's values.
        if (version >= 3) {
            const int32_t fieldID = r.readI32();
            aPrepID = r.readI32();
            aFieldID = fieldID;
        } else {
            qel::ReadProtocolString(r);
        }
    });
}

void TqelProtocol::encodeActivateMeasurementResponse(QBuffer& aDatagram,
                                                     TqelMeasurementStatus aMeasurementState) {
    EncodeDatagram(aDatagram, msg::ActivateMeasurementResponse,
                   [&](BinaryWriter& w) { w.writeU32(aMeasurementState); });
}

void TqelProtocol::decodeActivateMeasurementResponse(QBuffer& aDatagram,
                                                     TqelMeasurementStatus& aMeasurementState) {
    DecodeDatagram(aDatagram, msg::ActivateMeasurementResponse, [&](BinaryReader& r) {
        const int32_t value = r.readI32();
        // The whole 32-bit value is range-checked here, and anything outside
        // 0..kLastMeasurementStatus maps to imsNone. This differs from MeasurementStatusOf, which
        // checks only the low byte.
        aMeasurementState = value >= 0 && value <= qel::kLastMeasurementStatus
                                ? static_cast<TqelMeasurementStatus>(value)
                                : imsNone;
    });
}

void TqelProtocol::encodeLogout(QBuffer& aDatagram) {
    EncodeDatagram(aDatagram, msg::Logout, [](BinaryWriter&) {});
}

void TqelProtocol::decodeLogout(QBuffer& aDatagram) {
    DecodeDatagram(aDatagram, msg::Logout, [](BinaryReader&) {});
}

void TqelProtocol::encodeCurrenctStatus(QBuffer& aDatagram, int32_t aFieldID,
                                        int32_t aPrepareRecordingID,
                                        TqelMeasurementStatus aMeasurementState,
                                        int32_t aRecordingTimeRemaining,
                                        const QString& aLastLPMError) {
    // Writes the layout that decodeCurrentStatus reads from version 4 on.
    EncodeDatagram(aDatagram, msg::CurrentStatus, [&](BinaryWriter& w) {
        w.writeI32(aFieldID);
        w.writeI32(aPrepareRecordingID);
        w.writeU32(aMeasurementState);
        w.writeI32(aRecordingTimeRemaining);
        qel::WriteProtocolString(w, aLastLPMError);
    });
}

void TqelProtocol::decodeCurrentStatus(QBuffer& aDatagram, int32_t& aFieldID,
                                       int32_t& aPrepareRecordingID,
                                       TqelMeasurementStatus& aMeasurementState,
                                       int32_t& aRecordingTimeRemaining, QString& aLastLPMError) {
    DecodeDatagram(aDatagram, msg::CurrentStatus, [&](BinaryReader& r) {
        const int32_t version = Version();
        // Up to version 2 the message holds one string, which is skipped; every output keeps the
        // caller's value.
        if (version <= 2) {
            qel::ReadProtocolString(r);
            return;
        }
        const int32_t fieldID = r.readI32();
        const int32_t prepareRecordingID = r.readI32();
        const TqelMeasurementStatus state = MeasurementStatusOf(r.readI32());
        // Version 3 has two 32-bit fields where later versions carry the remaining time and the
        // error text. They are skipped, and those two outputs keep their values.
        if (version == 3) {
            r.readI32();
            r.readI32();
        } else {
            const int32_t remaining = r.readI32();
            aLastLPMError = qel::ReadProtocolString(r);
            aRecordingTimeRemaining = remaining;
        }
        // Outputs are assigned only after every read, so a truncated message changes none of them.
        aFieldID = fieldID;
        aPrepareRecordingID = prepareRecordingID;
        aMeasurementState = state;
    });
}

void TqelProtocol::encodeMeasurementStateChanged(QBuffer& aDatagram, TqelMeasurementStatus aState,
                                                 int32_t aRemainingRecordTimeInMS) {
    EncodeDatagram(aDatagram, msg::MeasurementStateChanged, [&](BinaryWriter& w) {
        w.writeU32(aState);
        w.writeI32(aRemainingRecordTimeInMS);
    });
}

void TqelProtocol::decodeMeasurementStateChanged(QBuffer& aDatagram, TqelMeasurementStatus& aState,
                                                 int32_t& aRemainingRecordTimeInMS) {
    DecodeDatagram(aDatagram, msg::MeasurementStateChanged, [&](BinaryReader& r) {
        // The state is held in a local until the last read succeeds, so a truncated message leaves
        // both outputs as they were.
        const TqelMeasurementStatus state = MeasurementStatusOf(r.readI32());
        aRemainingRecordTimeInMS = r.readI32();
        aState = state;
    });
}

void TqelProtocol::encodeAuthenticatedUser(QBuffer& aDatagram, const QString& aUsername) {
    EncodeDatagram(aDatagram, msg::AuthenticatedUser, [&](BinaryWriter& w) {
        qel::WriteProtocolString(w, aUsername);
        // The sender's own kProtocolVersion follows the name. The decoder hands it on without
        // storing it in FVersion.
        w.writeI32(kProtocolVersion);
    });
}

void TqelProtocol::decodeAuthenticatedUser(QBuffer& aDatagram, QString& aUsername,
                                           int32_t& aProtocolVersion) {
    DecodeDatagram(aDatagram, msg::AuthenticatedUser, [&](BinaryReader& r) {
        QString username = qel::ReadProtocolString(r);
        aProtocolVersion = r.readI32();
        aUsername = std::move(username);
    });
}

void TqelProtocol::encodeReconnected(QBuffer& aDatagram, uint32_t aLastLPMTimestamp) {
    EncodeDatagram(aDatagram, msg::Reconnected,
                   [&](BinaryWriter& w) { w.writeU32(aLastLPMTimestamp); });
}

void TqelProtocol::decodeReconnected(QBuffer& aDatagram, uint32_t& aLastLPMTimestamp) {
    DecodeDatagram(aDatagram, msg::Reconnected,
                   [&](BinaryReader& r) { aLastLPMTimestamp = r.readU32(); });
}

void TqelProtocol::encodeGetLastSendLPMTimestamp(QBuffer& aDatagram) {
    EncodeDatagram(aDatagram, msg::GetLastSendLPMTimestamp, [](BinaryWriter&) {});
}

void TqelProtocol::decodeGetLastSendLPMTimestamp(QBuffer& aDatagram) {
    DecodeDatagram(aDatagram, msg::GetLastSendLPMTimestamp, [](BinaryReader&) {});
}

void TqelProtocol::encodeLastSendLPMTimestamp(QBuffer& aDatagram, uint32_t aLPMTimestamp) {
    EncodeDatagram(aDatagram, msg::LastSendLPMTimestamp,
                   [&](BinaryWriter& w) { w.writeU32(aLPMTimestamp); });
}

void TqelProtocol::decodeLastSendLPMTimestamp(QBuffer& aDatagram, uint32_t& aLPMTimestamp) {
    DecodeDatagram(aDatagram, msg::LastSendLPMTimestamp,
                   [&](BinaryReader& r) { aLPMTimestamp = r.readU32(); });
}

void TqelProtocol::encodeUpdate(QBuffer& aDatagram) {
    EncodeDatagram(aDatagram, msg::Update, [](BinaryWriter&) {});
}

void TqelProtocol::decodeUpdate(QBuffer& aDatagram, int32_t& aNumSamples) {
    DecodeDatagram(aDatagram, msg::Update, [&](BinaryReader& r) {
        const int32_t count = r.readI32();
        // The samples themselves are not read here. The count is passed to CheckProtocolCount
        // together with the 32-byte sample size before it is handed on.
        qel::CheckProtocolCount(r, count, sizeof(RqelLPMSample));
        aNumSamples = count;
    });
}

void TqelProtocol::encodeLiveData(QBuffer& aDatagram, int32_t aState) {
    EncodeDatagram(aDatagram, msg::LiveData, [&](BinaryWriter& w) { w.writeI32(aState); });
}

void TqelProtocol::decodeLiveData(QBuffer& aDatagram, int32_t& aState) {
    DecodeDatagram(aDatagram, msg::LiveData, [&](BinaryReader& r) { aState = r.readI32(); });
}

void TqelProtocol::encodeStartRecording(QBuffer& aDatagram, int32_t aLenghtInMin,
                                        bool aRecBallTrackingVideo) {
    EncodeDatagram(aDatagram, msg::StartRecording, [&](BinaryWriter& w) {
        w.writeI32(aLenghtInMin);
        // The Boolean takes a 4-byte field; only its first byte carries it.
        w.writeU32(aRecBallTrackingVideo ? 1 : 0);
    });
}

void TqelProtocol::decodeStartRecording(QBuffer& aDatagram, int32_t& aLenghtInMin,
                                        bool& aRecBallTrackingVideo) {
    DecodeDatagram(aDatagram, msg::StartRecording, [&](BinaryReader& r) {
        const int32_t length = r.readI32();
        // Peers below version 16 send only the length, and aRecBallTrackingVideo then keeps the
        // caller's value.
        if (Version() >= 16) {
            aRecBallTrackingVideo = r.readBool();
        }
        aLenghtInMin = length;
    });
}

void TqelProtocol::encodeStopRecording(QBuffer& aDatagram) {
    EncodeDatagram(aDatagram, msg::StopRecording, [](BinaryWriter&) {});
}

void TqelProtocol::decodeStopRecording(QBuffer& aDatagram) {
    DecodeDatagram(aDatagram, msg::StopRecording, [](BinaryReader&) {});
}

void TqelProtocol::encodeVideoRecording(QBuffer& aDatagram, bool VideoRecordingOn) {
    EncodeDatagram(aDatagram, msg::VideoRecording,
                   [&](BinaryWriter& w) { w.writeBool(VideoRecordingOn); });
}

void TqelProtocol::decodeVideoRecording(QBuffer& aDatagram, bool& VideoRecordingOn) {
    DecodeDatagram(aDatagram, msg::VideoRecording,
                   [&](BinaryReader& r) { VideoRecordingOn = r.readBool(); });
}

void TqelProtocol::encodeMainClientRequest(QBuffer& aDatagram) {
    EncodeDatagram(aDatagram, msg::MainClientRequest, [](BinaryWriter&) {});
}

void TqelProtocol::decodeMainClientRequest(QBuffer& aDatagram) {
    DecodeDatagram(aDatagram, msg::MainClientRequest, [](BinaryReader&) {});
}

void TqelProtocol::encodeMainClientReply(QBuffer& aDatagram, bool aAccepted) {
    EncodeDatagram(aDatagram, msg::MainClientReply,
                   [&](BinaryWriter& w) { w.writeBool(aAccepted); });
}

void TqelProtocol::decodeMainClientReply(QBuffer& aDatagram, bool& aAccepted) {
    DecodeDatagram(aDatagram, msg::MainClientReply,
                   [&](BinaryReader& r) { aAccepted = r.readBool(); });
}

void TqelProtocol::encodeEventMessageText(QBuffer& aDatagram,
                                          TqelEventMessageType aEventMessageType,
                                          const QString& aMessage) {
    EncodeDatagram(aDatagram, msg::EventMessageText, [&](BinaryWriter& w) {
        w.writeU32(aEventMessageType);
        qel::WriteProtocolString(w, aMessage);
    });
}

void TqelProtocol::decodeEventMessageText(QBuffer& aDatagram,
                                          TqelEventMessageType& aEventMessageType,
                                          QString& aMessage) {
    DecodeDatagram(aDatagram, msg::EventMessageText, [&](BinaryReader& r) {
        // Only the low byte of the 4-byte type field is checked against kLastEventMessageType.
        const auto type = static_cast<TqelEventMessageType>(qel::CheckProtocolOrdinal(
            r.readU32() & 0xFF, qel::kLastEventMessageType, "event message type"));
        aMessage = qel::ReadProtocolString(r);
        aEventMessageType = type;
    });
}

void TqelProtocol::encodeProtocolVersion(QBuffer& aDatagram) {
    // Stores our own version before sending it, so decoders use the newest layout until the peer's
    // version is decoded.
    FVersion.store(kProtocolVersion, std::memory_order_relaxed);
    EncodeDatagram(aDatagram, msg::ProtocolVersion,
                   [](BinaryWriter& w) { w.writeI32(kProtocolVersion); });
}

void TqelProtocol::decodeProtocolVersion(QBuffer& aDatagram) {
    // Stores the peer's version without any range check. Every later decoder in the process
    // branches on this value.
    DecodeDatagram(aDatagram, msg::ProtocolVersion,
                   [](BinaryReader& r) { FVersion.store(r.readI32(), std::memory_order_relaxed); });
}

// Cameras -------------------------------------------------------------------------------------

namespace {

// Smallest camera entry of message 19 at a decoder version: every count 0, every string empty.
qint64 MinCamSettingSize(int32_t aVersion) {
    // Each step adds a field that decodeCameraSettings reads from that version on: +2 IP address,
    // +2 state and tracking mode, +1 preset count, +2 manufacturer, +4 line index, +4 user name
    // and password, +4 RTSP stream and GameOn id. Worked: version 0 gives 3 bytes and version 17
    // gives 22. An empty string counts as 2 bytes.
    qint64 size = 3;  // CameraID, antenna count, ZoomLevel
    if (aVersion >= 1)
        size += 2;
    if (aVersion >= 7)
        size += 2;
    if (aVersion >= 8)
        size += 1;
    if (aVersion >= 9)
        size += 2;
    if (aVersion >= 10)
        size += 4;
    if (aVersion >= 12)
        size += 4;
    if (aVersion >= 17)
        size += 4;
    return size;
}

TqelCamConnection CamConnectionOf(uint8_t aValue) {
    // Values above comNotRecording are passed to CheckProtocolOrdinal as out of range.
    return static_cast<TqelCamConnection>(
        qel::CheckProtocolOrdinal(aValue, comNotRecording, "camera state"));
}

TqelTrackingMode TrackingModeOf(uint8_t aValue) {
    // Values above trkAuto are passed to CheckProtocolOrdinal as out of range.
    return static_cast<TqelTrackingMode>(
        qel::CheckProtocolOrdinal(aValue, trkAuto, "tracking mode"));
}

// A count byte followed by that many strings; longer lists go out cut to 255.
void WriteStringList(BinaryWriter& aWriter, const TqelArrayOfString& aValue) {
    // The list is cut at 255: with 300 presets the count byte is 255 and the last 45 are never
    // sent.
    const auto count = static_cast<uint8_t>(std::min<qsizetype>(aValue.size(), 255));
    aWriter.writeU8(count);
    for (int i = 0; i < count; ++i) {
        qel::WriteProtocolString(aWriter, aValue[i]);
    }
}

TqelArrayOfString ReadStringList(BinaryReader& aReader) {
    const uint8_t count = aReader.readU8();
    // Each string takes at least 2 bytes, so the count is checked against the remaining bytes at
    // that size before any string is read.
    qel::CheckProtocolCount(aReader, count, 2);
    TqelArrayOfString result;
    result.reserve(count);
    for (int i = 0; i < count; ++i) {
        result.append(qel::ReadProtocolString(aReader));
    }
    return result;
}

}  // namespace

void TqelProtocol::encodeCamPositon(QBuffer& aDatagram, const RqelCamPosCommunication& aCamPos) {
    EncodeDatagram(aDatagram, msg::CamPosition, [&](BinaryWriter& w) {
        w.writeU8(aCamPos.CameraIndex);
        w.writeU32(aCamPos.TimeStampInMS);
        // Three 4-byte fields, each carrying its value in the first two bytes; the rest holds the
        // next value, as the clients have always received it.
        w.writeU16(aCamPos.PanInRad);
        w.writeU16(aCamPos.Tilt);
        w.writeU16(aCamPos.Tilt);
        w.writeU16(aCamPos.Zoom);
        w.writeU16(aCamPos.Zoom);
        w.writeU16(0);
        qel::WriteProtocolWords(w, aCamPos.Antennas);
    });
}

void TqelProtocol::decodeCamPosition(QBuffer& aDatagram, RqelCamPosCommunication& aCamPos) {
    DecodeDatagram(aDatagram, msg::CamPosition, [&](BinaryReader& r) {
        // Before version 7 the message is not decoded. Only the antenna list is emptied, and every
        // other field keeps the caller's value.
        if (Version() < 7) {
            aCamPos.Antennas.clear();
            return;
        }
        // Filled in a local so that a truncated message leaves aCamPos unchanged.
        RqelCamPosCommunication result;
        result.CameraIndex = r.readU8();
        result.TimeStampInMS = r.readU32();
        // Only the low 16 bits of each 4-byte field are kept, which drops the copy of the next
        // value that the encoder writes into the upper two bytes.
        result.PanInRad = static_cast<uint16_t>(r.readU32());
        result.Tilt = static_cast<uint16_t>(r.readU32());
        result.Zoom = static_cast<uint16_t>(r.readU32());
        result.Antennas = qel::ReadProtocolWords(r);
        aCamPos = std::move(result);
    });
}

void TqelProtocol::encodeCameraGetCount(QBuffer& aDatagram) {
    EncodeDatagram(aDatagram, msg::CameraGetCount, [](BinaryWriter&) {});
}

void TqelProtocol::decodeCameraGetCount(QBuffer& aDatagram) {
    DecodeDatagram(aDatagram, msg::CameraGetCount, [](BinaryReader&) {});
}

void TqelProtocol::encodeCameraSettings(QBuffer& aDatagram, const TqelArrayOfCamSetting& aCameraIDs,
                                        int32_t aProtocolVersion) {
    // aProtocolVersion is the caller's choice, not FVersion. It only decides whether the RTSP
    // stream and GameOn id are sent; every other field is always written.
    EncodeDatagram(aDatagram, msg::CameraSettings, [&](BinaryWriter& w) {
        // The count is a byte: a longer list goes out cut, with only the entries counted.
        const auto count = static_cast<uint8_t>(std::min<qsizetype>(aCameraIDs.size(), 255));
        w.writeU8(count);
        for (int i = 0; i < count; ++i) {
            const TqelCamSetting& camera = aCameraIDs[i];
            w.writeU8(camera.CameraID);
            qel::WriteProtocolWords(w, camera.FollowingAntennaIDs);
            w.writeU8(camera.ZoomLevel);
            qel::WriteProtocolString(w, camera.IPAddress);
            w.writeU8(camera.CamState);
            w.writeU8(camera.TrackingMode);
            WriteStringList(w, camera.Presets);
            qel::WriteProtocolString(w, camera.Manufacturer);
            w.writeI32(camera.LineIndex);
            qel::WriteProtocolString(w, camera.Username);
            qel::WriteProtocolString(w, camera.Password);
            if (aProtocolVersion >= 17) {
                qel::WriteProtocolString(w, camera.RTSPStream);
                qel::WriteProtocolString(w, camera.GameOnID);
            }
        }
    });
}

void TqelProtocol::decodeCameraSettings(QBuffer& aDatagram, TqelArrayOfCamSetting& aCameraIDs) {
    DecodeDatagram(aDatagram, msg::CameraSettings, [&](BinaryReader& r) {
        const int32_t version = Version();
        const uint8_t count = r.readU8();
        // The count is checked against the smallest entry the decoder's version allows before any
        // entry is read.
        qel::CheckProtocolCount(r, count, MinCamSettingSize(version));
        // Entries the caller had keep what Clear keeps (audio, RTSP stream, GameOn id).
        TqelArrayOfCamSetting result = aCameraIDs;
        // Entries beyond the caller's list are default-constructed, and caller entries beyond
        // count are dropped.
        result.resize(count);
        for (TqelCamSetting& camera : result) {
            camera.Clear();
            camera.CameraID = r.readU8();
            camera.FollowingAntennaIDs = qel::ReadProtocolWords(r);
            camera.ZoomLevel = r.readU8();
            if (version >= 1) {
                camera.IPAddress = qel::ReadProtocolString(r);
            }
            if (version >= 7) {
                camera.CamState = CamConnectionOf(r.readU8());
                camera.TrackingMode = TrackingModeOf(r.readU8());
            }
            if (version >= 8) {
                camera.Presets = ReadStringList(r);
            }
            if (version >= 9) {
                camera.Manufacturer = qel::ReadProtocolString(r);
            }
            if (version >= 10) {
                camera.LineIndex = r.readI32();
            }
            if (version >= 12) {
                camera.Username = qel::ReadProtocolString(r);
                camera.Password = qel::ReadProtocolString(r);
            }
            // Before version 17, each entry keeps the RTSPStream and GameOnID of the caller's
            // entry at the same index, because Clear leaves them untouched.
            if (version >= 17) {
                camera.RTSPStream = qel::ReadProtocolString(r);
                camera.GameOnID = qel::ReadProtocolString(r);
            }
            // Message 19 carries no start time, so every decoded entry reports 0.
            camera.LPMStartTime = 0;
        }
        // The caller's list is replaced only after every entry decoded successfully.
        aCameraIDs = std::move(result);
    });
}

void TqelProtocol::encodeCameraFollow(QBuffer& aDatagram, uint8_t aCameraIndex,
                                      const TqelArrayOfWord& aAntennaIDs) {
    EncodeDatagram(aDatagram, msg::CameraFollow, [&](BinaryWriter& w) {
        w.writeU8(aCameraIndex);
        qel::WriteProtocolWords(w, aAntennaIDs);
    });
}

void TqelProtocol::decodeCameraFollow(QBuffer& aDatagram, uint8_t& aCameraIndex,
                                      TqelArrayOfWord& aAntennaIDs) {
    DecodeDatagram(aDatagram, msg::CameraFollow, [&](BinaryReader& r) {
        const uint8_t index = r.readU8();
        aAntennaIDs = qel::ReadProtocolWords(r);
        aCameraIndex = index;
    });
}

void TqelProtocol::encodeCameraFollowing(QBuffer& aDatagram, uint8_t aCameraIndex,
                                         const TqelArrayOfWord& aAntennaIDs,
                                         TqelTrackingMode aTrackMode) {
    EncodeDatagram(aDatagram, msg::CameraFollowing, [&](BinaryWriter& w) {
        w.writeU8(aCameraIndex);
        qel::WriteProtocolWords(w, aAntennaIDs);
        w.writeU8(aTrackMode);
    });
}

void TqelProtocol::decodeCameraFollowing(QBuffer& aDatagram, uint8_t& aCameraIndex,
                                         TqelArrayOfWord& aAntennaIDs,
                                         TqelTrackingMode& aTrackMode) {
    DecodeDatagram(aDatagram, msg::CameraFollowing, [&](BinaryReader& r) {
        const uint8_t index = r.readU8();
        TqelArrayOfWord antennas = qel::ReadProtocolWords(r);
        TqelTrackingMode mode;
        if (Version() >= 7) {
            mode = TrackingModeOf(r.readU8());
        } else {
            // Before version 7 no mode is sent. An empty antenna list then means joystick control,
            // and any antenna means transponder tracking.
            mode = antennas.isEmpty() ? trkJoystick : trkTransponder;
        }
        aCameraIndex = index;
        aAntennaIDs = std::move(antennas);
        aTrackMode = mode;
    });
}

void TqelProtocol::encodeCameraZoom(QBuffer& aDatagram, uint8_t aCamera, uint8_t aRelativeZoom) {
    EncodeDatagram(aDatagram, msg::CameraZoom, [&](BinaryWriter& w) {
        w.writeU8(aCamera);
        w.writeU8(aRelativeZoom);
    });
}

void TqelProtocol::decodeCameraZoom(QBuffer& aDatagram, uint8_t& aCamera, uint8_t& aRelativeZoom) {
    DecodeDatagram(aDatagram, msg::CameraZoom, [&](BinaryReader& r) {
        const uint8_t camera = r.readU8();
        aRelativeZoom = r.readU8();
        aCamera = camera;
    });
}

void TqelProtocol::encodeCameraGetPositions(QBuffer& aDatagram) {
    EncodeDatagram(aDatagram, msg::CameraGetPositions, [](BinaryWriter&) {});
}

void TqelProtocol::decodeCameraGetPositions(QBuffer& aDatagram) {
    DecodeDatagram(aDatagram, msg::CameraGetPositions, [](BinaryReader&) {});
}

void TqelProtocol::encodeCameraPositions(QBuffer& aDatagram, uint8_t lCameraID,
                                         const TqelArrayOfString& aPositions) {
    EncodeDatagram(aDatagram, msg::CameraPositions, [&](BinaryWriter& w) {
        w.writeU8(lCameraID);
        WriteStringList(w, aPositions);
    });
}

void TqelProtocol::decodeCameraPositions(QBuffer& aDatagram, uint8_t& lCameraID,
                                         TqelArrayOfString& aPositions) {
    DecodeDatagram(aDatagram, msg::CameraPositions, [&](BinaryReader& r) {
        const uint8_t camera = r.readU8();
        aPositions = ReadStringList(r);
        lCameraID = camera;
    });
}

void TqelProtocol::encodeCameraGotoPosition(QBuffer& aDatagram, uint8_t aCameraIndex,
                                            const QString& aPosition) {
    EncodeDatagram(aDatagram, msg::CameraGotoPosition, [&](BinaryWriter& w) {
        w.writeU8(aCameraIndex);
        qel::WriteProtocolString(w, aPosition);
    });
}

void TqelProtocol::decodeCameraGotoPosition(QBuffer& aDatagram, uint8_t& aCameraIndex,
                                            QString& aPosition) {
    DecodeDatagram(aDatagram, msg::CameraGotoPosition, [&](BinaryReader& r) {
        const uint8_t index = r.readU8();
        aPosition = qel::ReadProtocolString(r);
        aCameraIndex = index;
    });
}

void TqelProtocol::encodeCameraManuel(QBuffer& aDatagram, uint8_t aCamera) {
    EncodeDatagram(aDatagram, msg::CameraManuel, [&](BinaryWriter& w) { w.writeU8(aCamera); });
}

void TqelProtocol::decodeCameraManuel(QBuffer& aDatagram, uint8_t& aCamera) {
    DecodeDatagram(aDatagram, msg::CameraManuel, [&](BinaryReader& r) { aCamera = r.readU8(); });
}

void TqelProtocol::encodeCameraZoomed(QBuffer& aDatagram, uint8_t aCameraIndex,
                                      uint8_t aRelativeZoom) {
    EncodeDatagram(aDatagram, msg::CameraZoomed, [&](BinaryWriter& w) {
        w.writeU8(aCameraIndex);
        w.writeU8(aRelativeZoom);
    });
}

void TqelProtocol::decodeCameraZoomed(QBuffer& aDatagram, uint8_t& aCameraIndex,
                                      uint8_t& aRelativeZoom) {
    DecodeDatagram(aDatagram, msg::CameraZoomed, [&](BinaryReader& r) {
        const uint8_t index = r.readU8();
        aRelativeZoom = r.readU8();
        aCameraIndex = index;
    });
}

void TqelProtocol::encodeCameraPTZSpeed(QBuffer& aDatagram, uint8_t aCameraIndex, int32_t aPanSpeed,
                                        int32_t aTiltSpeed, int32_t aZoomSpeed) {
    EncodeDatagram(aDatagram, msg::CameraPTZSpeed, [&](BinaryWriter& w) {
        w.writeU8(aCameraIndex);
        w.writeI32(aPanSpeed);
        w.writeI32(aTiltSpeed);
        w.writeI32(aZoomSpeed);
    });
}

void TqelProtocol::decodeCameraPTZSpeed(QBuffer& aDatagram, uint8_t& aCameraIndex,
                                        int32_t& aPanSpeed, int32_t& aTiltSpeed,
                                        int32_t& aZoomSpeed) {
    DecodeDatagram(aDatagram, msg::CameraPTZSpeed, [&](BinaryReader& r) {
        // Index, pan and tilt are held until the last read succeeds, so a truncated message
        // changes no output.
        const uint8_t index = r.readU8();
        const int32_t pan = r.readI32();
        const int32_t tilt = r.readI32();
        aZoomSpeed = r.readI32();
        aCameraIndex = index;
        aPanSpeed = pan;
        aTiltSpeed = tilt;
    });
}

void TqelProtocol::encodeCamRecording(QBuffer& aDatagram, uint8_t aCameraIndex,
                                      TqelCamConnection aCamState, const QString& aFilename,
                                      int32_t aLPMStartTime) {
    EncodeDatagram(aDatagram, msg::CamRecording, [&](BinaryWriter& w) {
        // Writes every field. The decoder reads the state only from version 7 on, the filename
        // from 10 on and the start time from 11 on.
        w.writeU8(aCameraIndex);
        w.writeU8(aCamState);
        qel::WriteProtocolString(w, aFilename);
        w.writeI32(aLPMStartTime);
    });
}

void TqelProtocol::decodeCamRecording(QBuffer& aDatagram, uint8_t& aCameraID,
                                      TqelCamConnection& aCamState, QString& aFilename,
                                      int32_t& aLPMStartTime) {
    DecodeDatagram(aDatagram, msg::CamRecording, [&](BinaryReader& r) {
        const int32_t version = Version();
        const uint8_t camera = r.readU8();
        // State and start time keep the caller's values when the version does not send them. The
        // filename, however, becomes empty before version 10.
        TqelCamConnection state = aCamState;
        QString filename;
        int32_t startTime = aLPMStartTime;
        if (version >= 7) {
            state = CamConnectionOf(r.readU8());
        }
        if (version >= 10) {
            filename = qel::ReadProtocolString(r);
        }
        if (version >= 11) {
            startTime = r.readI32();
        }
        aCameraID = camera;
        aCamState = state;
        aFilename = std::move(filename);
        aLPMStartTime = startTime;
    });
}

// Events, clips, files ------------------------------------------------------------------------

namespace {

void WriteEvent(BinaryWriter& aWriter, const RqelEventFromWeb& anEvent) {
    // The event code takes a 4-byte field; only its first byte carries it.
    aWriter.writeU32(anEvent.EventType);
    aWriter.writeDouble(anEvent.EventTime);
    qel::WriteProtocolString(aWriter, anEvent.EventText);
    aWriter.writeU32(anEvent.EventLPMTime);
    // The GUID travels as text produced by GuidToString, and ReadEvent parses it back with
    // StringToGuid.
    qel::WriteProtocolString(aWriter, qel::GuidToString(anEvent.EventGUID));
}

void ReadEvent(BinaryReader& aReader, RqelEventFromWeb& anEvent) {
    const int32_t version = TqelProtocol::Version();
    // Decoded into a fresh record, so fields an older version does not send come out as defaults:
    // LPM time 0 before version 2 and a null GUID before version 15.
    RqelEventFromWeb result;
    // Only the low byte of the 4-byte event field is kept.
    result.EventType = static_cast<uint8_t>(aReader.readU32());
    result.EventTime = aReader.readDouble();
    result.EventText = qel::ReadProtocolString(aReader);
    if (version >= 2) {
        result.EventLPMTime = aReader.readU32();
    }
    if (version >= 15) {
        result.EventGUID = qel::StringToGuid(qel::ReadProtocolString(aReader));
    }
    anEvent = std::move(result);
}

}  // namespace

void TqelProtocol::encodeEventFromWeb(QBuffer& aDatagram, const RqelEventFromWeb& aEventFromWeb) {
    EncodeDatagram(aDatagram, msg::EventFromWeb,
                   [&](BinaryWriter& w) { WriteEvent(w, aEventFromWeb); });
}

void TqelProtocol::decodeEventFromWeb(QBuffer& aDatagram, RqelEventFromWeb& aEventFromWeb) {
    DecodeDatagram(aDatagram, msg::EventFromWeb,
                   [&](BinaryReader& r) { ReadEvent(r, aEventFromWeb); });
}

void TqelProtocol::encodeEventToClient(QBuffer& aDatagram, const RqelEventFromWeb& aEventFromWeb) {
    // Same layout as EventFromWeb, sent under its own message type.
    EncodeDatagram(aDatagram, msg::EventToClient,
                   [&](BinaryWriter& w) { WriteEvent(w, aEventFromWeb); });
}

void TqelProtocol::decodeEventToClient(QBuffer& aDatagram, RqelEventFromWeb& aEventFromWeb) {
    DecodeDatagram(aDatagram, msg::EventToClient,
                   [&](BinaryReader& r) { ReadEvent(r, aEventFromWeb); });
}

void TqelProtocol::encodePlayListItem(QBuffer& aDatagram, uint8_t aCamera, uint16_t aAntennaID,
                                      int32_t aLPMStartTimeMS, int32_t aLPMEndTimeMS,
                                      int32_t aRunNr, int32_t aSectionNr, int32_t aOrder) {
    EncodeDatagram(aDatagram, msg::PlayListItem, [&](BinaryWriter& w) {
        w.writeU8(aCamera);
        w.writeU16(aAntennaID);
        w.writeI32(aLPMStartTimeMS);
        w.writeI32(aLPMEndTimeMS);
        w.writeI32(aRunNr);
        w.writeI32(aSectionNr);
        w.writeI32(aOrder);
    });
}

void TqelProtocol::decodePlayListItem(QBuffer& aDatagram, uint8_t& aCamera, uint16_t& aAntennaID,
                                      int32_t& aLPMStartTimeMS, int32_t& aLPMEndTimeMS,
                                      int32_t& aRunNr, int32_t& aSectionNr, int32_t& aOrder) {
    DecodeDatagram(aDatagram, msg::PlayListItem, [&](BinaryReader& r) {
        // The reads below write straight into the outputs. The reader is therefore first asked to
        // check for the 23 bytes that all seven fields take together (1 + 2 + 5 x 4), so a short
        // message changes no output.
        r.checkCount(1 + 2 + 5 * 4, 1);
        aCamera = r.readU8();
        aAntennaID = r.readU16();
        aLPMStartTimeMS = r.readI32();
        aLPMEndTimeMS = r.readI32();
        aRunNr = r.readI32();
        aSectionNr = r.readI32();
        aOrder = r.readI32();
    });
}

void TqelProtocol::encodeClipCreated(QBuffer& aDatagram, const QString& aFilename,
                                     uint16_t aAntennaID, int32_t aLPMStartTimeMS, int32_t aRunNr,
                                     int32_t aSectionNr) {
    EncodeDatagram(aDatagram, msg::ClipCreated, [&](BinaryWriter& w) {
        qel::WriteProtocolString(w, aFilename);
        w.writeU16(aAntennaID);
        w.writeI32(aLPMStartTimeMS);
        w.writeI32(aRunNr);
        w.writeI32(aSectionNr);
    });
}

void TqelProtocol::decodeClipCreated(QBuffer& aDatagram, QString& aFilename, uint16_t& aAntennaID,
                                     int32_t& aLPMStartTimeMS, int32_t& aRunNr,
                                     int32_t& aSectionNr) {
    DecodeDatagram(aDatagram, msg::ClipCreated, [&](BinaryReader& r) {
        QString filename = qel::ReadProtocolString(r);
        // After the variable-length filename, the 14 fixed bytes are checked before any output
        // changes.
        r.checkCount(2 + 3 * 4, 1);
        aFilename = std::move(filename);
        aAntennaID = r.readU16();
        aLPMStartTimeMS = r.readI32();
        aRunNr = r.readI32();
        aSectionNr = r.readI32();
    });
}

void TqelProtocol::encodeChangeAthletesVest(QBuffer& aDatagram, const QString& aOldID,
                                            const QString& aNewID) {
    EncodeDatagram(aDatagram, msg::ChangeAthletesVest, [&](BinaryWriter& w) {
        qel::WriteProtocolString(w, aOldID);
        qel::WriteProtocolString(w, aNewID);
    });
}

void TqelProtocol::decodeChangeAthletesVest(QBuffer& aDatagram, QString& aOldID, QString& aNewID) {
    DecodeDatagram(aDatagram, msg::ChangeAthletesVest, [&](BinaryReader& r) {
        // The old id is held until the new id has been read.
        QString oldID = qel::ReadProtocolString(r);
        aNewID = qel::ReadProtocolString(r);
        aOldID = std::move(oldID);
    });
}

void TqelProtocol::encodeBalltrackingPostProcessFile(QBuffer& aDatagram, const QString& aFilename) {
    EncodeDatagram(aDatagram, msg::BalltrackingPostProcessFile,
                   [&](BinaryWriter& w) { qel::WriteProtocolString(w, aFilename); });
}

void TqelProtocol::decodeBalltrackingPostProcessFile(QBuffer& aDatagram, QString& aFilename) {
    DecodeDatagram(aDatagram, msg::BalltrackingPostProcessFile,
                   [&](BinaryReader& r) { aFilename = qel::ReadProtocolString(r); });
}

// Data transfer -------------------------------------------------------------------------------

void TqelProtocol::encodeGameInfoToClients(QBuffer& aDatagram, qel::IGameBlock* aGame) {
    EncodeDatagram(aDatagram, msg::GameInfoToClients, [&](BinaryWriter& w) {
        // Body: the stream version byte and a presence flag, then, only when a game is given, the
        // first LPM time followed by the game's own stream.
        w.writeU8(kStreamVersion);
        w.writeBool(aGame != nullptr);
        if (aGame != nullptr) {
            w.writeI32(aGame->DatasetFirstLPMtime());
            aGame->writeToStream(w, true, false);
        }
    });
}

void TqelProtocol::decodeGameInfoToClients(QBuffer& aDatagram, qel::IGameBlock* aGame) {
    // Game data is decoded only when the peer's version equals ours exactly. With any other
    // version the datagram is ignored without an error.
    if (Version() != kProtocolVersion) {
        return;
    }
    uint8_t streamVersion = 0;
    int32_t firstLPMtime = 0;
    bool present = false;
    // DecodeDatagram reads only the fixed head; the game's stream follows it in the same buffer.
    DecodeDatagram(aDatagram, msg::GameInfoToClients, [&](BinaryReader& r) {
        streamVersion = r.readU8();
        present = r.readBool();
        if (present) {
            firstLPMtime = r.readI32();
        }
    });
    // When the message holds no game or no target is given, the game stream is left unread.
    if (!present || aGame == nullptr) {
        return;
    }
    aGame->SetDatasetFirstLPMtime(firstLPMtime);
    // The game's own errors reach the caller as they are.
    BinaryReader reader(aDatagram);
    // A new reader on the buffer carries on from where the head ended. streamVersion tells
    // readFromStream which layout the sender wrote.
    aGame->readFromStream(reader, streamVersion);
}

void TqelProtocol::encodeTransponderToClients(QBuffer& aDatagram,
                                              qel::ITransponderBlock* aTranponder) {
    EncodeDatagram(aDatagram, msg::TransponderToClients, [&](BinaryWriter& w) {
        // Same head as the game message, without the first LPM time.
        w.writeU8(kStreamVersion);
        w.writeBool(aTranponder != nullptr);
        if (aTranponder != nullptr) {
            aTranponder->writeToStream(w, nullptr, true);
        }
    });
}

void TqelProtocol::decodeTransponderToClients(QBuffer& aDatagram,
                                              qel::ITransponderBlock* aTransponder) {
    // Like the game message, this is decoded only when the peer's version equals ours exactly.
    if (Version() != kProtocolVersion) {
        return;
    }
    uint8_t streamVersion = 0;
    bool present = false;
    DecodeDatagram(aDatagram, msg::TransponderToClients, [&](BinaryReader& r) {
        streamVersion = r.readU8();
        present = r.readBool();
    });
    if (!present || aTransponder == nullptr) {
        return;
    }
    BinaryReader reader(aDatagram);
    aTransponder->readFromStream(reader, streamVersion, nullptr);
}

// Live samples --------------------------------------------------------------------------------

namespace qel {

// Writes the Update message from two runs of samples, so a ring buffer whose live part wraps past
// its end can be sent without joining the runs first. The count is the sum of both runs.
void EncodeUpdateSamples(QBuffer& aDatagram, std::span<const RqelLPMSample> aFirst,
                         std::span<const RqelLPMSample> aSecond) {
    const qint64 count = static_cast<qint64>(aFirst.size() + aSecond.size());
    // Worked: 3 + 2 samples give kHeaderSize + 4 + 5 x 32 bytes, that is the header, the 32-bit
    // count and the samples.
    const qint64 total = TqelProtocol::kHeaderSize + 4 + count * qint64{sizeof(RqelLPMSample)};
    // Checked before anything is written, so an oversized request leaves the buffer as it was.
    if (total > TqelProtocol::kMaxDatagramSize) {
        throw EAssertionFailed(QStringLiteral("%1 samples do not fit one datagram").arg(count));
    }
    EnsureOpen(aDatagram);
    const QIODevice::OpenMode mode = aDatagram.openMode();
    // The direct path needs a writable stream opened without Append or Text, where the raw bytes
    // and the position mean the same as they do for the writer.
    if (!(mode & QIODevice::WriteOnly) || (mode & (QIODevice::Append | QIODevice::Text))) {
        // A stream opened otherwise gets the device's own checks.
        TqelProtocol::encodeUpdate(aDatagram);
        // The room is reserved once encodeUpdate has written its header, so the writes below fit
        // the existing capacity.
        aDatagram.buffer().reserve(total);
        BinaryWriter writer(aDatagram);
        writer.writeI32(static_cast<int32_t>(count));
        writer.writeBytes(aFirst.data(), static_cast<qint64>(aFirst.size_bytes()));
        writer.writeBytes(aSecond.data(), static_cast<qint64>(aSecond.size_bytes()));
        // Rewrites the header with the length that the writes reached.
        TqelProtocol::formatDatagram(aDatagram, msg::Update);
        return;
    }
    // Written straight into the stream's bytes, which keep their room between ticks: a message
    // of a few samples costs little more than copying them. The samples are their wire bytes.
    QByteArray& bytes = aDatagram.buffer();
    // When the new size fits the buffer's existing capacity, resize allocates nothing.
    bytes.resize(static_cast<qsizetype>(total));
    char* out = bytes.data();
    // Same header and count layout that the other path produces, written in little-endian order.
    qToLittleEndian<int32_t>(msg::Update, out);
    qToLittleEndian<int32_t>(static_cast<int32_t>(total), out + 4);
    qToLittleEndian<int32_t>(static_cast<int32_t>(count), out + TqelProtocol::kHeaderSize);
    out += TqelProtocol::kHeaderSize + 4;
    // Empty spans are skipped because their data() may be null, and memcpy must not receive a null
    // pointer even for 0 bytes.
    if (!aFirst.empty()) {
        std::memcpy(out, aFirst.data(), aFirst.size_bytes());
        out += aFirst.size_bytes();
    }
    if (!aSecond.empty()) {
        std::memcpy(out, aSecond.data(), aSecond.size_bytes());
    }
    // Leaves the position at the end, as formatDatagram does.
    aDatagram.seek(total);
}

}  // namespace qel
