#pragma once

#include <QByteArray>
#include <cstdint>

#include "lpm_peer/lpm_server_peer.h"

namespace qel::test {

// The LPM server computer of the tests: the same peer the simulated measurement system plays.
using FakeLpmServer = qel::LpmServerPeer;
namespace lpm = qel::lpm_peer;

// A TCP port on 127.0.0.1 that was free a moment ago, for a peer that must be told its port
// before it listens.
quint16 FreeLocalPort();

// One 56-byte LPM record of a valid position: time aTime in 0.1 ms (5 ms by default), antenna 7,
// X 1000 mm, Y 2000 mm, Z 300 mm, no velocity; the bytes nobody reads are 0x5A, not 0.
QByteArray LpmPositionRecord(uint32_t aTime = 50);

}  // namespace qel::test
