/*
 * Builds the RCP+ requests of the camera driver into a caller's RcpFrame. Each builder first sets
 * the header through RcpFrame::Build, which clears the frame, and then appends the payload bytes
 * in order. Each Append also updates the payload length in the header. Most command builders share
 * the Bicom header helper; only the numeric descriptor differs between them.
 */
#include "cameras/drivers/rcp_commands.h"

#include <algorithm>
#include <cstdlib>

namespace qel {

namespace {

// The numeric descriptor is 1 for the command builders and 0 for the position query.
void BuildRcpBicom(RcpFrame& aFrame, uint16_t aClientID, uint16_t aNumericDescriptor) {
    aFrame.Build(RcpFrame::kTagBicom, RcpFrame::kTypeOctetString, true, RcpFrame::kActionRequest,
                 aClientID, aNumericDescriptor);
}

}  // namespace

bool BuildRcpRegistration(RcpFrame& aFrame, const QByteArray& aUser, const QByteArray& aPassword) {
    aFrame.Build(RcpFrame::kTagClientRegistration, RcpFrame::kTypeOctetString, true,
                 RcpFrame::kActionRequest, 0, 0);
    // The check comes after Build, so on false the frame holds the registration header with no
    // payload.
    const qsizetype credentials = aUser.size() + aPassword.size();
    if (credentials > kRcpMaxCredentialBytes) {
        return false;
    }
    // The length byte is the credential bytes plus 3: a 2-byte user and a 2-byte password give 7.
    // At the limit of 243 it is 246, which still fits in a byte.
    const uint8_t head[] = {0x01, 0x00, 0x00, 0x00, 0x00, static_cast<uint8_t>(credentials + 3),
                            0x00, 0x01, 0xFF, 0x03, 0x2B};
    aFrame.Append(head, sizeof(head));
    aFrame.Append(reinterpret_cast<const uint8_t*>(aUser.constData()),
                  static_cast<int32_t>(aUser.size()));
    aFrame.Append(0x3A);
    aFrame.Append(reinterpret_cast<const uint8_t*>(aPassword.constData()),
                  static_cast<int32_t>(aPassword.size()));
    aFrame.Append(0x2B);
    return true;
}

void BuildRcpAuxCommand(RcpFrame& aFrame, uint16_t aClientID, uint8_t aFunction, int32_t aNumber) {
    BuildRcpBicom(aFrame, aClientID, 1);
    const uint8_t payload[] = {
        0x80, 0x00, 0x02, 0x01, 0xB0, 0x80, 0x07, aFunction, static_cast<uint8_t>(aNumber)};
    aFrame.Append(payload, sizeof(payload));
}

uint8_t RcpSpeedByte(int32_t aSteps, bool aBitMeansPositive) {
    const bool negative = aSteps < 0;
    // The value is widened to 64 bits before llabs, so the most negative int32_t does not
    // overflow. The cap at 127 keeps bit 7 free for the direction.
    const auto magnitude =
        static_cast<uint8_t>(std::min<int64_t>(std::llabs(int64_t{aSteps}), int64_t{127}));
    // For example, -5 gives 0x85 when aBitMeansPositive is false, and 0x05 when it is true.
    const bool bit = aBitMeansPositive ? !negative : negative;
    return static_cast<uint8_t>(magnitude | (bit ? 0x80 : 0x00));
}

void BuildRcpSpeed(RcpFrame& aFrame, uint16_t aClientID, int32_t aPan, int32_t aTilt,
                   int32_t aZoom) {
    BuildRcpBicom(aFrame, aClientID, 1);
    const uint8_t payload[] = {0x81,
                               0x00,
                               0x06,
                               0x01,
                               0x10,
                               0x89,
                               RcpSpeedByte(aPan, true),
                               RcpSpeedByte(aTilt, false),
                               RcpSpeedByte(aZoom, false)};
    aFrame.Append(payload, sizeof(payload));
}

void BuildRcpPositionQuery(RcpFrame& aFrame, uint16_t aClientID) {
    BuildRcpBicom(aFrame, aClientID, 0);
    const uint8_t payload[] = {0x87, 0x00, 0x06, 0x01, 0xD0, 0x01};
    aFrame.Append(payload, sizeof(payload));
}

void BuildRcpAbsolutePosition(RcpFrame& aFrame, uint16_t aClientID, uint16_t aPan, uint16_t aTilt,
                              uint16_t aZoom) {
    BuildRcpBicom(aFrame, aClientID, 1);
    const uint8_t head[] = {0x87, 0x00, 0x06, 0x01, 0xD0, 0x03};
    aFrame.Append(head, sizeof(head));
    // Each value goes out big-endian, followed by a zero word, giving eight value bytes after the
    // head.
    aFrame.AppendU16(aPan);
    aFrame.AppendU16(aTilt);
    aFrame.AppendU16(aZoom);
    aFrame.AppendU16(0);
}

void BuildRcpSpeedModeQuery(RcpFrame& aFrame, uint16_t aClientID) {
    BuildRcpBicom(aFrame, aClientID, 1);
    const uint8_t payload[] = {0x87, 0x00, 0x06, 0x01, 0x90, 0x01};
    aFrame.Append(payload, sizeof(payload));
}

void BuildRcpReboot(RcpFrame& aFrame, uint16_t aClientID) {
    aFrame.Build(RcpFrame::kTagReboot, RcpFrame::kTypeFlag, true, RcpFrame::kActionRequest,
                 aClientID, 1);
    aFrame.Append(0x01);
}

void BuildRcpTimeSet(RcpFrame& aFrame, uint16_t aClientID, TDateTime aLocalTime) {
    aFrame.Build(RcpFrame::kTagTimeSet, RcpFrame::kTypeOctetString, true, RcpFrame::kActionRequest,
                 aClientID, 0);
    // DecodeDate and DecodeTime fill these by reference.
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliSecond = 0;
    DecodeDate(aLocalTime, year, month, day);
    DecodeTime(aLocalTime, hour, minute, second, milliSecond);
    // The year takes two big-endian bytes, and each other field one byte. Milliseconds are dropped
    // and a zero byte ends the payload.
    aFrame.AppendU16(static_cast<uint16_t>(year));
    const uint8_t rest[] = {static_cast<uint8_t>(month),  static_cast<uint8_t>(day),
                            static_cast<uint8_t>(hour),   static_cast<uint8_t>(minute),
                            static_cast<uint8_t>(second), 0x00};
    aFrame.Append(rest, sizeof(rest));
}

}  // namespace qel
