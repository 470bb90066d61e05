#pragma once

namespace qel {

// While one lives, Now() on its thread answers the clock's reading taken at the first Now() in
// its scope: the work on one batch of input (the records of one datagram, which arrived
// together) reads the clock once and stamps the batch alike. Nests; the outermost holds.
class HeldClockReading {
public:
    HeldClockReading();
    ~HeldClockReading();
    HeldClockReading(const HeldClockReading&) = delete;
    HeldClockReading& operator=(const HeldClockReading&) = delete;
};

}  // namespace qel
