/*
 * Serializes a transponder's stored samples into one byte array by copying each sample's in-memory
 * bytes, so two transponders' tracks give equal arrays only when every stored sample matches byte
 * for byte.
 */
#pragma once

#include <QByteArray>

#include "model/transponder/transponder_data.h"

namespace qel::test {

// Every stored byte of a transponder's raw, heartbeat and accelerometer samples.
inline QByteArray TrackBytes(TqelTransponderData& aTransponder) {
    // The sections follow one another with no counts or separators: raw samples first, then
    // heartbeats, then accelerometer samples.
    QByteArray bytes;
    for (int32_t i = 0; i < aTransponder.SampleCount(); ++i) {
        bytes.append(reinterpret_cast<const char*>(&aTransponder.GetSample(i)),
                     sizeof(RqelRawSample));
    }
    for (int32_t i = 0; i < aTransponder.HeartbeatCount(); ++i) {
        bytes.append(reinterpret_cast<const char*>(&aTransponder.HeartbeatSample(i)),
                     sizeof(RqelHeartbeatSample));
    }
    for (int32_t i = 0; i < aTransponder.AccelerometerCount(); ++i) {
        bytes.append(reinterpret_cast<const char*>(&aTransponder.AccelerometerSample(i)),
                     sizeof(RqelAccelerometerSample));
    }
    return bytes;
}

}  // namespace qel::test
