#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

#include "platform/date_time.h"

struct RqelGPSPosition;
struct RqelPositionRec;

// NMEA 0183 sentences and the conversion of pitch positions into GPS fixes, as pure functions
// over plain values. Numbers are written with "." whatever the locale.
namespace qel {

// Exclusive-or of all characters of the body (the part between "$" and "*").
uint8_t NmeaChecksum(QByteArrayView aBody);
// "$", the body, "*", the checksum as two upper-case hexadecimal digits, CR LF.
QByteArray NmeaFrame(QByteArrayView aBody);

// The absolute value in degrees and minutes: whole degrees × 100 plus the minutes, 8 decimals,
// the integer part zero-padded to anIntegerDigits (4 for a latitude, 5 for a longitude). Raises
// EInvalidOp beyond 360 degrees or for a value that is not a number.
QByteArray NmeaDegreesMinutes(double aDegrees, int anIntegerDigits);

// "GPGGA,hhmmss.zzz,lat,N|S,lon,E|W,4,10,1.00,22.64,M,43.00,M,0.00,0000" for a UTC time of day
// in ms. Exactly 0 counts as south and west.
QByteArray NmeaGPGGABody(int32_t aUtcMsOfDay, double aLatitude, double aLongitude);
// "GPVTG,course,T,course,M,knots,N,kmh,K,D"; the course fields are empty for a course not above
// 0, the speed fields for a speed (m/s) not above 0.
QByteArray NmeaGPVTGBody(double aCourseDeg, double aSpeedMS);

// The UTC millisecond of the day of a local time.
int32_t NmeaUtcMsOfDay(TDateTime aLocalTime);

// How pitch millimetres become degrees: the pitch's X axis turned against east (radians,
// counter-clockwise), degrees per metre and the pitch's GPS origin.
struct NmeaGeoReference {
    static constexpr double EarthRadiusM = 6371000.0;

    double FieldAngle = 0;
    double LatDegM = 0;
    double LongDegM = 0;
    double ZeroLatitude = 0;
    double ZeroLongitude = 0;

    // Origin 0, 0, angle 0 and the equator's degrees per metre.
    static NmeaGeoReference Unplaced();
    // From the pitch's GPS origin and its two reference points along the X axis.
    static NmeaGeoReference FromPoints(const RqelGPSPosition& aZero, const RqelGPSPosition& aPoint1,
                                       const RqelGPSPosition& aPoint2);
};

struct NmeaFix {
    double Latitude = 0;
    double Longitude = 0;
};

// The position turned onto the compass and scaled into degrees. Raises EInvalidOp when the
// turned millimetres do not fit 32 bits.
NmeaFix NmeaConvert(const NmeaGeoReference& aReference, const RqelPositionRec& aPosition);

struct NmeaMotion {
    double CourseDeg = 0;
    double SpeedMS = 0;
};

// Compass course (clockwise from north, degrees) and speed over ground between the oldest and
// the newest known position. The speed is the distance over the two samples' time apart (on the
// day's circle); without both positions valid, or without a positive time apart, it is 0. Below
// 1 km/h aLastCourseDeg stands; otherwise it becomes the new course.
NmeaMotion NmeaCourseAndSpeed(const RqelPositionRec& aFirst, const RqelPositionRec& aLast,
                              double aFieldAngle, double& aLastCourseDeg);

}  // namespace qel
