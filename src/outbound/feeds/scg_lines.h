#pragma once

#include <QtGlobal>
#include <cstdint>

namespace qel {

// The values of a position line ("P|"); metres, m/s, degrees and ms.
struct ScgPositionValues {
    int32_t AntennaID = 0;
    double XinM = 0;
    double YinM = 0;
    double Latitude = 0;
    double Longitude = 0;
    double DistanceM = 0;
    double SpeedMS = 0;
    int32_t Gallops = 0;
    int32_t ElapsedMS = 0;
    int32_t CrossingMS = 0;
    int32_t Crossings = 0;
    double CrossingDistanceM = 0;
};

// The values of an obstacle line ("O|").
struct ScgObstacleValues {
    int32_t AntennaID = 0;
    int32_t Flight = 0;
    int32_t CrossingMS = 0;
    double DistanceM = 0;
    int32_t Gallops = 0;
    int32_t DistanceToJump = 0;
};

// Room a line needs, its CR LF included.
inline constexpr int kScgLineCapacity = 1024;

// The line as ASCII into anOutput (kScgLineCapacity bytes), without CR LF; answers the length.
// Fields are separated by "|", with none after the last. Decimals are written with "." as
// FloatToStrF's fixed format does: metres and speeds with 3 decimals of 7 significant digits,
// degrees with 8 decimals of 15.
qsizetype WriteScgPositionLine(char* anOutput, const ScgPositionValues& aValues);
qsizetype WriteScgObstacleLine(char* anOutput, const ScgObstacleValues& aValues);

}  // namespace qel
