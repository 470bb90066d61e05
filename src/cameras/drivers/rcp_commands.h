#pragma once

#include <QByteArray>
#include <cstdint>

#include "cameras/drivers/rcp_frame.h"
#include "platform/date_time.h"

namespace qel {

// The RCP+ requests the camera driver sends: every one with the write bit, action request,
// session id 0 and the driver's client id. Each builder fills a frame, which it clears first.

// User name and password together must leave the registration within the payload area and its
// one-byte length.
constexpr int32_t kRcpMaxCredentialBytes = 243;

// The client registration with the user name and the password as bytes. False, with the frame
// left cleared, when both together are longer than kRcpMaxCredentialBytes.
bool BuildRcpRegistration(RcpFrame& aFrame, const QByteArray& aUser, const QByteArray& aPassword);
// Bicom auxiliary command: function 1 on, 2 off, 4 set; the number's low byte is sent.
void BuildRcpAuxCommand(RcpFrame& aFrame, uint16_t aClientID, uint8_t aFunction, int32_t aNumber);
// Bicom speed in the camera's steps. A magnitude is cut to 127: it must never reach the
// direction bit.
void BuildRcpSpeed(RcpFrame& aFrame, uint16_t aClientID, int32_t aPan, int32_t aTilt,
                   int32_t aZoom);
void BuildRcpPositionQuery(RcpFrame& aFrame, uint16_t aClientID);
// Pan and tilt in hundredths of a degree, zoom in hundredths of a millimetre.
void BuildRcpAbsolutePosition(RcpFrame& aFrame, uint16_t aClientID, uint16_t aPan, uint16_t aTilt,
                              uint16_t aZoom);
void BuildRcpSpeedModeQuery(RcpFrame& aFrame, uint16_t aClientID);
void BuildRcpReboot(RcpFrame& aFrame, uint16_t aClientID);
// The camera's clock set to aLocalTime, to the second.
void BuildRcpTimeSet(RcpFrame& aFrame, uint16_t aClientID, TDateTime aLocalTime);

// A speed as a sign-magnitude byte: magnitude (at most 127) in bits 0-6, bit 7 set for a
// negative value, or, with aBitMeansPositive, for a value that is not negative.
uint8_t RcpSpeedByte(int32_t aSteps, bool aBitMeansPositive);

// Bicom codes of the replies the driver reads (payload bytes 3 and 4).
constexpr uint16_t kBicomPosition = 0x01D0;
constexpr uint16_t kBicomSpeedMode = 0x0190;

}  // namespace qel
