/*
 * Turns pitch positions into NMEA GPS sentences. NmeaGeoReference holds the pitch's turn, origin
 * and degrees-per-metre scales, and NmeaConvert applies them to a position in millimetres.
 * NmeaCourseAndSpeed derives course and speed from two positions, and the caller carries the last
 * course between calls through its reference argument. The body builders write GPGGA and GPVTG
 * text, and NmeaFrame wraps a body with "$", its checksum and CR LF.
 */
#include "outbound/streams/nmea_sentences.h"

#include <QDateTime>
#include <QTime>
#include <cmath>
#include <numbers>

#include "foundation/geometry.h"
#include "foundation/position_records.h"
#include "model/transponder/field_records.h"
#include "platform/exception.h"
#include "platform/format_text.h"

namespace {

constexpr double kNmeaTwoPi = 2 * std::numbers::pi;
// 1 km/h: slower movement keeps the last course.
constexpr double kNmeaMinCourseSpeedMS = 0.278;
constexpr int64_t kNmeaMinuteUnits = 100000000;  // 8 decimals of a minute

// Pads the text on the left with zeros so the part before the point has at least anIntegerDigits
// characters, taking the text to end in the point and aDecimals decimals. For example, 5.5 with 3
// decimals gives "5.500", length 5 and point 1, and two zeros make it "005.500".
void NmeaAppendFixed(QByteArray& aText, double aValue, int aDecimals, int anIntegerDigits = 1) {
    char digits[qel::kFixedTextCapacity];
    const qsizetype length = qel::FormatFixed(digits, aValue, aDecimals, false);
    const qsizetype point = aDecimals > 0 ? length - aDecimals - 1 : length;
    for (qsizetype i = point; i < anIntegerDigits; ++i)
        aText.append('0');
    aText.append(digits, length);
}

void NmeaAppendTwoDigits(QByteArray& aText, int aValue) {
    aText.append(static_cast<char>('0' + aValue / 10));
    aText.append(static_cast<char>('0' + aValue % 10));
}

// Degrees of a great circle per metre, about 8.99e-6.
double NmeaDegreesPerMetre() {
    return 360.0 / (kNmeaTwoPi * qel::NmeaGeoReference::EarthRadiusM);
}

}  // namespace

namespace qel {

uint8_t NmeaChecksum(QByteArrayView aBody) {
    uint8_t sum = 0;
    for (const char c : aBody)
        sum ^= static_cast<uint8_t>(c);
    return sum;
}

QByteArray NmeaFrame(QByteArrayView aBody) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The two hex digits are the checksum's high and low four bits, so 0x0A is written as "0A".
    const uint8_t sum = NmeaChecksum(aBody);
    QByteArray sentence;
    // Six bytes more than the body: "$", "*", two hex digits, CR and LF.
    sentence.reserve(aBody.size() + 6);
    sentence.append('$');
    sentence.append(aBody);
    sentence.append('*');
    sentence.append(kHex[sum >> 4]);
    sentence.append(kHex[sum & 0xF]);
    sentence.append("\r\n");
    return sentence;
}

QByteArray NmeaDegreesMinutes(double aDegrees, int anIntegerDigits) {
    // A pitch far off its GPS points (or one placed at a pole) gives no fix worth sending.
    if (!(std::fabs(aDegrees) <= 360))
        throw EInvalidOp(QStringLiteral("No GPS degrees: %1").arg(aDegrees));
    // Counted in whole units of the last decimal, so that minutes never round up to 60.
    const auto units =
        static_cast<int64_t>(std::llround(std::fabs(aDegrees) * 60 * kNmeaMinuteUnits));
    // For example, 47.5 degrees gives 285000000000 units, which split into 47 degrees and
    // 3000000000 minute units and are written as "4730.00000000" for a latitude.
    const int64_t degrees = units / (60 * kNmeaMinuteUnits);
    const int64_t minuteUnits = units % (60 * kNmeaMinuteUnits);
    QByteArray integerPart = QByteArray::number(degrees * 100 + minuteUnits / kNmeaMinuteUnits)
                                 .rightJustified(anIntegerDigits, '0');
    QByteArray fraction = QByteArray::number(minuteUnits % kNmeaMinuteUnits).rightJustified(8, '0');
    return integerPart + '.' + fraction;
}

QByteArray NmeaGPGGABody(int32_t aUtcMsOfDay, double aLatitude, double aLongitude) {
    // Brings any value, negatives included, into one day: -1000 becomes 86399000, which is written
    // as 235959.000.
    const int32_t ms = ((aUtcMsOfDay % 86400000) + 86400000) % 86400000;
    QByteArray body;
    body.reserve(96);
    body.append("GPGGA,");
    NmeaAppendTwoDigits(body, ms / 3600000);
    NmeaAppendTwoDigits(body, ms / 60000 % 60);
    NmeaAppendTwoDigits(body, ms / 1000 % 60);
    body.append('.');
    body.append(QByteArray::number(ms % 1000).rightJustified(3, '0'));
    body.append(',');
    body.append(NmeaDegreesMinutes(aLatitude, 4));
    body.append(aLatitude > 0 ? ",N," : ",S,");
    body.append(NmeaDegreesMinutes(aLongitude, 5));
    body.append(aLongitude > 0 ? ",E," : ",W,");
    // The remaining fields are fixed text, the same in every sentence.
    body.append("4,10,1.00,22.64,M,43.00,M,0.00,0000");
    return body;
}

QByteArray NmeaGPVTGBody(double aCourseDeg, double aSpeedMS) {
    QByteArray course;
    // Built once and written into both the true and the magnetic course fields.
    if (aCourseDeg > 0)
        NmeaAppendFixed(course, aCourseDeg, 3, 3);
    QByteArray body;
    body.reserve(64);
    body.append("GPVTG,");
    body.append(course);
    body.append(",T,");
    body.append(course);
    body.append(",M,");
    if (aSpeedMS > 0)
        NmeaAppendFixed(body, aSpeedMS * 3.6 / 1.852, 3);
    body.append(",N,");
    if (aSpeedMS > 0)
        NmeaAppendFixed(body, aSpeedMS * 3.6, 3);
    body.append(",K,D");
    return body;
}

int32_t NmeaUtcMsOfDay(TDateTime aLocalTime) {
    return DateTimeToQDateTime(aLocalTime).toUTC().time().msecsSinceStartOfDay();
}

NmeaGeoReference NmeaGeoReference::Unplaced() {
    NmeaGeoReference reference;
    reference.LatDegM = NmeaDegreesPerMetre();
    reference.LongDegM = reference.LatDegM;
    return reference;
}

NmeaGeoReference NmeaGeoReference::FromPoints(const RqelGPSPosition& aZero,
                                              const RqelGPSPosition& aPoint1,
                                              const RqelGPSPosition& aPoint2) {
    NmeaGeoReference reference = Unplaced();
    reference.ZeroLatitude = aZero.Latitude();
    reference.ZeroLongitude = aZero.Longitude();
    const double latitude0 = aZero.Latitude() * std::numbers::pi / 180;
    // Longitude degrees per metre grow with 1/cos of the origin's latitude; at 60 degrees they are
    // twice the equator's.
    reference.LongDegM = 360.0 / (std::cos(latitude0) * kNmeaTwoPi * EarthRadiusM);
    const double metresPerDegree = EarthRadiusM * std::numbers::pi / 180;
    // The two points' offset in metres east and north, with the east part shrunk by the same
    // cosine.
    const double east =
        std::cos(latitude0) * (aPoint2.Longitude() - aPoint1.Longitude()) * metresPerDegree;
    const double north = (aPoint2.Latitude() - aPoint1.Latitude()) * metresPerDegree;
    // The offset's angle from east, between -π/2 and 3π/2: a purely vertical offset gives ±π/2,
    // equal points give π/2, and a westward offset gets π added.
    if (east == 0)
        reference.FieldAngle = north >= 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    else if (east > 0)
        reference.FieldAngle = std::atan(north / east);
    else
        reference.FieldAngle = std::atan(north / east) + std::numbers::pi;
    return reference;
}

NmeaFix NmeaConvert(const NmeaGeoReference& aReference, const RqelPositionRec& aPosition) {
    int32_t x = aPosition.XinMM;
    int32_t y = aPosition.YinMM;
    // The pitch millimetres are turned by the field angle before scaling; x then gives the
    // longitude and y the latitude.
    RotatePoint(x, y, aReference.FieldAngle);
    NmeaFix fix;
    fix.Longitude = x / 1000.0 * aReference.LongDegM + aReference.ZeroLongitude;
    fix.Latitude = y / 1000.0 * aReference.LatDegM + aReference.ZeroLatitude;
    return fix;
}

NmeaMotion NmeaCourseAndSpeed(const RqelPositionRec& aFirst, const RqelPositionRec& aLast,
                              double aFieldAngle, double& aLastCourseDeg) {
    NmeaMotion motion;
    motion.CourseDeg = aLastCourseDeg;
    if (aFirst.Valid && aLast.Valid) {
        // π/2 minus the summed angle, so a sum of 0 gives 90 degrees and a sum of π/2 gives 0.
        double course = std::numbers::pi / 2 - (CalcBearingMM(aFirst, aLast) + aFieldAngle);
        // Two steps at most: the bearing and the field angle each lie within one turn.
        for (int i = 0; i < 3 && course < 0; ++i)
            course += kNmeaTwoPi;
        for (int i = 0; i < 3 && course >= kNmeaTwoPi; ++i)
            course -= kNmeaTwoPi;
        motion.CourseDeg = course * 180 / std::numbers::pi;
        const int64_t apartMS = MsOfDayDiff(aLast.TimeStampInMS, aFirst.TimeStampInMS);
        if (apartMS > 0)
            motion.SpeedMS = Distance2DMM(aFirst, aLast) / 1000.0 / (apartMS / 1000.0);
    }
    // Also reached without two valid positions; there the speed of 0 keeps the last course.
    if (motion.SpeedMS >= kNmeaMinCourseSpeedMS)
        aLastCourseDeg = motion.CourseDeg;
    else
        motion.CourseDeg = aLastCourseDeg;
    return motion;
}

}  // namespace qel
