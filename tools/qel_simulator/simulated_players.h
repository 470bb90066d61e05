#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace qel::sim {

// One transponder the simulated measurement system measures.
struct SimulatedTransponder {
    uint16_t AntennaID = 0;
    QString Label;
    // Empty for the ball.
    QString FirstName;
    QString LastName;
    bool Ball = false;
};

// Twenty athletes (antennas 101 to 120) and a ball (antenna 200).
std::vector<SimulatedTransponder> SimulatedTransponders();

// The pitch: 105 m by 68 m around (0, 0), in mm.
constexpr int32_t kHalfLengthMM = 52500;
constexpr int32_t kHalfWidthMM = 34000;

// The 56-byte LPM position records of every transponder at aTimeMS since the start, in one
// datagram: each athlete runs a loop around a place of its own, the ball crosses the pitch.
// Every position lies on the pitch.
QByteArray PositionDatagram(const std::vector<SimulatedTransponder>& aTransponders,
                            int64_t aTimeMS);

}  // namespace qel::sim
