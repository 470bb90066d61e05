#pragma once

#include <QString>
#include <cstdint>

#include "platform/date_time.h"

namespace qel {

constexpr uint16_t kSntpPort = 123;
// An SNTP packet without authentication.
constexpr int kSntpPacketSize = 48;

// Asks an SNTP server (a name or an address) for its time with one client request and waits at
// most aTimeoutMs for its answer. Blocks: a worker thread's call, it needs no event loop. Returns
// the server's transmit time as a local date-time, or 0 when no time was received: no answer in
// time, an unknown name, or an answer from the server that is shorter than a packet, not in
// server mode or carries a transmit time of 0. Datagrams from other addresses are ignored.
TDateTime QuerySntpTime(const QString& aServer, uint16_t aPort, int aTimeoutMs);

// An NTP time stamp (seconds since 1900-01-01 UTC in the high 32 bits, their fraction in the
// low ones) as a local date-time. Seconds below 2^31 count from the next era (2036-02-07 on),
// as SNTP clients read them.
TDateTime NtpTimestampToDateTime(uint64_t aTimestamp);

}  // namespace qel
