/*
 * Decodes LPM UDP position records and keeps the state around them. LPMRecordStep picks how a
 * datagram is cut into records. LPMReassemblyBuffer holds the bytes and carries a record cut
 * across datagrams over to the next datagram from the same sender. DecodeLPMRecord turns each
 * record into a reused RqelPositionRec, filling the telemetry fields last, and LPMTimeBookkeeping
 * maps the LPM clock onto the time of day. All fields are read little-endian at fixed offsets.
 */
#include "measurement/drivers/lpm_position_data.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/text_utils.h"
#include "platform/date_time.h"
#include "platform/numbers.h"

namespace qel {

namespace {

// Offsets of the record's fields.
constexpr int kTimeStamp = 0;
constexpr int kAntennaWord = 4;
constexpr int kQualityWord = 6;
constexpr int kTelemetry = 8;
constexpr int kX = 12;
constexpr int kY = 16;
constexpr int kZ = 20;
constexpr int kVX = 24;
constexpr int kVY = 26;
constexpr int kVZ = 28;
constexpr int kVelocityEnd = 30;

// The antenna id is the word's low 14 bits and the state is its top two bits: 0xC005 gives antenna
// 5 and state 3.
constexpr uint16_t kAntennaMask = 0x3FFF;
constexpr int kStateShift = 14;
// The base-station count is bits 6 to 10 of the quality word: 0x0140 gives 5.
constexpr int kBaseStationShift = 6;
constexpr uint16_t kBaseStationMask = 0x1F;

// Gaps and steps back of the LPM clock, in ms.
constexpr int64_t kLPMClockRestart = 100;
constexpr int64_t kLPMSampleGap = 10;
// A heart-rate value is the beat period in 1/1024 min.
constexpr double kHeartRateDividend = 61440.0;

int32_t I32(const uint8_t* aAt) {
    return qFromLittleEndian<int32_t>(aAt);
}

int16_t I16(const uint8_t* aAt) {
    return qFromLittleEndian<int16_t>(aAt);
}

uint16_t U16(const uint8_t* aAt) {
    return qFromLittleEndian<uint16_t>(aAt);
}

void DecodeTelemetry(const LPMDecodeContext& aContext, RqelPositionRec& aPosition) {
    const RqelTelemetry& telemetry = aPosition.Telemetry;
    const uint8_t subValue = telemetry.Type_() & 3;
    switch (telemetry.TelemetryType() & 0x3F) {
        case TelemetryTypeBattery:
            // A battery reading is taken only when the check byte passes; otherwise the fields
            // keep the defaults that DecodeLPMRecord set.
            if (TelemetryCheckByte(telemetry)) {
                aPosition.BatteryState = subValue;
                aPosition.BatteryPerc =
                    static_cast<uint16_t>(Round(BatteryPercentFromMilliVolts(telemetry.Data())));
            }
            break;
        case TelemetryTypeHeartRate:
            // Data 1024 gives 61440 / 1024 = 60; data 0 gives 0 instead of dividing by zero.
            aPosition.Heartbeat =
                telemetry.Data() == 0
                    ? 0
                    : static_cast<uint16_t>(Round(kHeartRateDividend / telemetry.Data()));
            break;
        case TelemetryTypeData:
            aPosition.Heartbeat = telemetry.Data() >> 8;
            break;
        case TelemetryTypeAccelerometer:
            // X is the data's high byte, Y its low byte, Z the check byte's place.
            aPosition.Accel.SetData(static_cast<int32_t>(aContext.AccelTimeMS),
                                    static_cast<int8_t>(telemetry.Byte2()),
                                    static_cast<int8_t>(telemetry.Byte1()),
                                    static_cast<int8_t>(telemetry.Byte0()), subValue == 0);
            break;
        default:
            break;
    }
}

}  // namespace

// With aDataSize 24, a 56-byte datagram (56 % 24 = 8) is a single middle record and is cut at 56,
// while a 48-byte or a 50-byte datagram is cut at 24. A data size of 0 gives step 0, with which
// Next yields no record.
int64_t LPMRecordStep(int64_t aLength, int32_t aDataSize) {
    if (aDataSize > 0 && aLength % aDataSize != 0 &&
        (aLength == kLPMMiddleRecord || aLength == kLPMLongRecord || aLength == kLPMDebugRecord)) {
        return aLength;
    }
    return aDataSize;
}

uint32_t LPMRecordTimeMS(const uint8_t* aRecord) {
    // Integer division: a stamp of 12345 tenths gives 1234 ms.
    return qFromLittleEndian<uint32_t>(aRecord + kTimeStamp) / 10u;
}

uint8_t LPMRecordState(const uint8_t* aRecord) {
    return static_cast<uint8_t>(U16(aRecord + kAntennaWord) >> kStateShift);
}

void DecodeLPMRecord(const uint8_t* aRecord, int32_t aSize, const LPMDecodeContext& aContext,
                     RqelPositionRec& aPosition) {
    const uint16_t antennaWord = U16(aRecord + kAntennaWord);
    const uint16_t quality = U16(aRecord + kQualityWord);
    const int32_t x = I32(aRecord + kX);
    const int32_t y = I32(aRecord + kY);
    uint8_t state = static_cast<uint8_t>(antennaWord >> kStateShift);
    // A state-0 record whose X and Y are both 0 is marked ldsAllZeroCoords, so it counts as not
    // valid.
    if (state == 0 && x == 0 && y == 0) {
        state = ldsAllZeroCoords;
    }

    aPosition.AntennaID = antennaWord & kAntennaMask;
    aPosition.TimeStampInMS = aContext.TimeStampInMS;
    aPosition.XinMM = x;
    aPosition.YinMM = y;
    aPosition.ZinMM = aContext.Transponder3D ? I32(aRecord + kZ) : aContext.TransponderHeightinMM;
    // A 24-byte record ends before offset 30, so its velocities are 0 rather than bytes read from
    // past the record.
    const bool hasVelocity = aSize >= kVelocityEnd;
    aPosition.VXinMMS = hasVelocity ? I16(aRecord + kVX) : 0;
    aPosition.VYinMMS = hasVelocity ? I16(aRecord + kVY) : 0;
    aPosition.VZinMMS = hasVelocity ? I16(aRecord + kVZ) : 0;
    aPosition.Quality = quality;
    aPosition.Valid = state == 0;
    std::memcpy(aPosition.Telemetry.bytes, aRecord + kTelemetry, sizeof(RqelTelemetry));
    // aPosition is reused across records, so every field is reset here before the telemetry may
    // set some of them again.
    aPosition.Accel.Clear();
    aPosition.Heartbeat = 0;
    aPosition.BatteryPerc = 0;
    aPosition.BatteryState = RqelPositionRec::NoBatteryState;
    aPosition.DataState = static_cast<TqelDataStatus>(state);
    aPosition.NumberBS = (quality >> kBaseStationShift) & kBaseStationMask;
    aPosition.DistanceInMM = 0;
    // At most sqrt(3) * 32768: fits.
    aPosition.SpeedInMMS = static_cast<uint16_t>(aPosition.Velocity());
    aPosition.AccelInMMss = 0;
    DecodeTelemetry(aContext, aPosition);
}

// --- LPMTimeBookkeeping ---

void LPMTimeBookkeeping::Reset() {
    FLastTimeStampInMS = 0;
    FFirstLPMDatetime = 0;
    FMissedPackets = 0;
}

void LPMTimeBookkeeping::Note(uint32_t aTimeMS, int32_t& aFirstMeasurementMS) {
    const int64_t t = aTimeMS;
    // The base is taken once per start, at the first non-zero time; aFirstMeasurementMS stays 0
    // until then.
    if (aFirstMeasurementMS == 0 && t != 0) {
        aFirstMeasurementMS = static_cast<int32_t>(aTimeMS);
        const TDateTime now = Now();
        const int64_t day = DateTimeToMs(DateOf(now)) / kMSecsPerDay;
        // FFirstBaseDay survives Reset, so a restart at 00:05 on the next day gives 300000 +
        // 86400000 ms and the times keep rising.
        if (FFirstBaseDay < 0) {
            FFirstBaseDay = day;
        }
        FFirstLPMDatetime = MilliSecondOfTheDay(now) + (day - FFirstBaseDay) * kMSecsPerDay;
    }
    // A time more than 100 ms below the newest is taken as a clock restart and followed down: with
    // a newest time of 5000, t 4800 sets 4800, while t 4950 changes nothing.
    if (t + kLPMClockRestart < FLastTimeStampInMS) {
        FLastTimeStampInMS = t;
    }
    if (FLastTimeStampInMS < t) {
        // With a newest time of 1000, t 1015 is a 15 ms step, which is over 10 ms, so one missed
        // packet is counted.
        if (FLastTimeStampInMS < t - kLPMSampleGap) {
            ++FMissedPackets;
        }
        FLastTimeStampInMS = t;
    }
}

// Example: a base of 36000000 (10:00), a first sample at 1000 and a time of 4000 give 36003000.
int32_t LPMTimeBookkeeping::ToDateTimestamp(uint32_t aTimeMS, int32_t aFirstMeasurementMS) const {
    // Wraps as the position's 32-bit time does.
    return static_cast<int32_t>(FFirstLPMDatetime + static_cast<int64_t>(aTimeMS) -
                                aFirstMeasurementMS);
}

// --- LPMReassemblyBuffer ---

LPMReassemblyBuffer::LPMReassemblyBuffer() : FBuffer(kInitialSize) {}

bool LPMReassemblyBuffer::Received(int64_t aLength, uint32_t aSender, const uint8_t* anOverflow,
                                   int64_t aStep) {
    // Example: with size 16384, 16000 bytes written and a 1000-byte datagram, 384 bytes landed in
    // place, the buffer grows to 17000, and the other 616 bytes are copied from anOverflow. The
    // resize keeps the bytes already there.
    const int64_t inPlace = std::min(aLength, Room());
    if (aLength > inPlace) {
        FBuffer.resize(static_cast<size_t>(FWritten + aLength));
        std::memcpy(FBuffer.data() + FWritten + inPlace, anOverflow,
                    static_cast<size_t>(aLength - inPlace));
    }
    bool dropped = false;
    const bool wholeRecords = aStep > 0 && aLength > 0 && aLength % aStep == 0;
    // The remainder is dropped by moving the new datagram over it to the front; read and write
    // restart at 0, and only the datagram's bytes count. FRead is 0 here, as Finish leaves it.
    if (Remainder() > 0 && (aSender != FRemainderSender || wholeRecords)) {
        std::memmove(FBuffer.data(), FBuffer.data() + FWritten, static_cast<size_t>(aLength));
        FRead = FWritten = 0;
        dropped = true;
    }
    FRemainderSender = aSender;
    FWritten += aLength;
    return dropped;
}

const uint8_t* LPMReassemblyBuffer::Next(int64_t aStep) const {
    return aStep > 0 && FWritten - FRead >= aStep ? FBuffer.data() + FRead : nullptr;
}

bool LPMReassemblyBuffer::Finish() {
    const int64_t left = Remainder();
    // Example: with 100 bytes written and 96 read, the last 4 bytes move to offset 0, leaving 4
    // written and 0 read, and the result is true.
    if (left > 0 && FRead > 0) {
        std::memmove(FBuffer.data(), FBuffer.data() + FRead, static_cast<size_t>(left));
    }
    FRead = 0;
    FWritten = left;
    return left > 0;
}

}  // namespace qel
