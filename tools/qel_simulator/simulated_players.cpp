/*
 * Produces the simulated measurement system's cast and its LPM position datagrams.
 * SimulatedTransponders lists twenty athletes and a ball. PositionDatagram gives each transponder
 * an elliptic path through Place and Loop, from the time alone, and packs one 56-byte
 * little-endian record per transponder in list order, so the same time always yields the same
 * bytes.
 */
#include "qel_simulator/simulated_players.h"

#include <QtEndian>
#include <cmath>
#include <numbers>

namespace qel::sim {
namespace {

constexpr int kRecordSize = 56;
// The value 8 placed at bit 6 and up of the quality field.
constexpr uint16_t kQualityEightStations = 8 << 6;

struct Point {
    double X = 0;
    double Y = 0;
    double VX = 0;
    double VY = 0;
};

// A loop of radius aRadius around (aX, aY), aPeriod seconds a round; speeds in mm/s.
Point Loop(double aX, double aY, double aRadiusX, double aRadiusY, double aPeriod, double aPhase,
           double aSeconds) {
    // The radii differ in x and y, so the path is an ellipse; the speed is the time derivative of
    // the position.
    const double w = 2 * std::numbers::pi / aPeriod;
    const double a = w * aSeconds + aPhase;
    return {aX + aRadiusX * std::cos(a), aY + aRadiusY * std::sin(a), -aRadiusX * w * std::sin(a),
            aRadiusY * w * std::cos(a)};
}

Point Place(const SimulatedTransponder& aTransponder, int aIndex, double aSeconds) {
    if (aTransponder.Ball)
        return Loop(0, 0, 40000, 25000, 23, 0, aSeconds);
    // Two teams of ten in a 5-by-2 grid on each half, each athlete on a loop of its own.
    const int team = aIndex / 10;
    const int place = aIndex % 10;
    const double x = (team == 0 ? -1 : 1) * (8000.0 + 8000.0 * (place % 5));
    const double y = -15000.0 + 30000.0 * (place / 5);
    // Example: index 7 gives team 0, place 7, centre (-24000, 15000), radii 8100 and 6200, a 19 s
    // period and phase 4.2.
    return Loop(x, y, 6000 + 300 * place, 9000 - 400 * place, 12 + place, 0.6 * aIndex, aSeconds);
}

int16_t Speed(double aMMs) {
    return static_cast<int16_t>(std::clamp(std::lround(aMMs), -32767L, 32767L));
}

}  // namespace

std::vector<SimulatedTransponder> SimulatedTransponders() {
    static const char* const kNames[20][2] = {
        {"Ada", "Alder"},   {"Bo", "Birch"},   {"Cy", "Cedar"},   {"Di", "Dogwood"},
        {"Ed", "Elm"},      {"Fay", "Fir"},    {"Gus", "Gum"},    {"Hal", "Hazel"},
        {"Ivy", "Ilex"},    {"Jo", "Juniper"}, {"Kai", "Kauri"},  {"Lu", "Larch"},
        {"Mo", "Maple"},    {"Ned", "Nutmeg"}, {"Oz", "Oak"},     {"Pia", "Pine"},
        {"Quin", "Quince"}, {"Ria", "Rowan"},  {"Sol", "Spruce"}, {"Tam", "Teak"}};
    std::vector<SimulatedTransponder> transponders;
    for (int i = 0; i < 20; ++i) {
        SimulatedTransponder athlete;
        athlete.AntennaID = static_cast<uint16_t>(101 + i);
        // Example: index 12 becomes label B3 with antenna 113.
        athlete.Label = QStringLiteral("%1%2").arg(i < 10 ? u'A' : u'B').arg(i % 10 + 1);
        athlete.FirstName = QString::fromLatin1(kNames[i][0]);
        athlete.LastName = QString::fromLatin1(kNames[i][1]);
        transponders.push_back(athlete);
    }
    SimulatedTransponder ball;
    ball.AntennaID = 200;
    ball.Label = QStringLiteral("Ball");
    ball.Ball = true;
    transponders.push_back(ball);
    return transponders;
}

QByteArray PositionDatagram(const std::vector<SimulatedTransponder>& aTransponders,
                            int64_t aTimeMS) {
    QByteArray datagram(static_cast<qsizetype>(aTransponders.size()) * kRecordSize, '\0');
    const double seconds = static_cast<double>(aTimeMS) / 1000.0;
    // The LPM clock counts 0.1 ms and wraps as its 32 bits do.
    const auto lpmTime = static_cast<uint32_t>(static_cast<uint64_t>(aTimeMS) * 10u);
    for (size_t i = 0; i < aTransponders.size(); ++i) {
        const Point p = Place(aTransponders[i], static_cast<int>(i), seconds);
        // Bytes 8 to 11 and 28 to 55 of each record stay zero.
        auto* record = reinterpret_cast<uchar*>(datagram.data()) + i * kRecordSize;
        qToLittleEndian<uint32_t>(lpmTime, record + 0);
        // State 0 in the top two bits: a valid position.
        qToLittleEndian<uint16_t>(aTransponders[i].AntennaID & 0x3FFF, record + 4);
        qToLittleEndian<uint16_t>(kQualityEightStations, record + 6);
        qToLittleEndian<int32_t>(static_cast<int32_t>(std::lround(p.X)), record + 12);
        qToLittleEndian<int32_t>(static_cast<int32_t>(std::lround(p.Y)), record + 16);
        // A fixed value at offset 20: 110 for the ball, 1000 for an athlete.
        qToLittleEndian<int32_t>(aTransponders[i].Ball ? 110 : 1000, record + 20);
        qToLittleEndian<int16_t>(Speed(p.VX), record + 24);
        qToLittleEndian<int16_t>(Speed(p.VY), record + 26);
    }
    return datagram;
}

}  // namespace qel::sim
