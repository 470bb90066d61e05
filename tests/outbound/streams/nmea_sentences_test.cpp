/*
 * Tests the building of NMEA sentences. NmeaFrame wraps a body as "$", the body, "*", a two-digit
 * checksum and CR LF. GPGGA bodies carry the UTC time and the position in degrees and minutes, and
 * GPVTG bodies carry course and speed. Each sentence is parsed back with the fake receiver's
 * ReadNmeaSentence, and its fields are compared by index.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "fakes/fake_nmea_receiver.h"
#include "outbound/streams/nmea_sentences.h"
#include "platform/date_time.h"
#include "platform/exception.h"

namespace {

using qel::test::NmeaReading;
using qel::test::ReadNmeaSentence;

// Frames the body, parses it, and fails the test if the reader reports any error, such as a bad
// checksum.
NmeaReading NmeaReadFramed(const QByteArray& aBody) {
    NmeaReading reading = ReadNmeaSentence(qel::NmeaFrame(aBody));
    EXPECT_EQ(reading.error.toStdString(), "") << aBody.toStdString();
    return reading;
}

TEST(NmeaSentencesTest, TheChecksumIsTheExclusiveOrOfTheBodyInTwoUpperCaseDigits) {
    // A fix whose checksum is published with it, and one worked out by hand.
    EXPECT_EQ(qel::NmeaChecksum("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
              0x47);
    EXPECT_EQ(qel::NmeaFrame("GPVTG,,T,,M,,N,,K,D"), "$GPVTG,,T,,M,,N,,K,D*26\r\n");
    // "A" is byte 0x41, so its checksum alone is 41; an empty body folds nothing and gives 00.
    EXPECT_EQ(qel::NmeaFrame("A"), "$A*41\r\n");
    EXPECT_EQ(qel::NmeaFrame(""), "$*00\r\n");
}

TEST(NmeaSentencesTest, AFixIsWrittenInDegreesAndMinutesWithItsHemispheres) {
    struct Case {
        double latitude, longitude;
        const char* latitudeText;
        const char* northSouth;
        const char* longitudeText;
        const char* eastWest;
    };
    const Case cases[] = {
        {50.79522501, 6.09358526, "5047.71350060", "N", "00605.61511560", "E"},
        {5.5, 120.25, "0530.00000000", "N", "12015.00000000", "E"},
        {-33.5, -120.25, "3330.00000000", "S", "12015.00000000", "W"},
        // Exactly 0 is south and west.
        {0, 0, "0000.00000000", "S", "00000.00000000", "W"},
        // Minutes that round up to 60 carry into the degrees.
        {5.999999999999, 179.9999999999999, "0600.00000000", "N", "18000.00000000", "E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latitudeText);
        const NmeaReading r = NmeaReadFramed(qel::NmeaGPGGABody(0, c.latitude, c.longitude));
        ASSERT_EQ(r.type, "GPGGA");
        EXPECT_EQ(r.fields[1], c.latitudeText);
        EXPECT_EQ(r.fields[2], c.northSouth);
        EXPECT_EQ(r.fields[3], c.longitudeText);
        EXPECT_EQ(r.fields[4], c.eastWest);
        EXPECT_NEAR(r.latitude, c.latitude, 1e-9);
        EXPECT_NEAR(r.longitude, c.longitude, 1e-9);
    }
    // The fields after the position don't depend on it, so a fixed tail of 35 characters is
    // compared.
    EXPECT_EQ(qel::NmeaGPGGABody(0, 1, 1).right(35), "4,10,1.00,22.64,M,43.00,M,0.00,0000");
}

TEST(NmeaSentencesTest, DegreesThatAreNoPlaceOnEarthRaise) {
    // NaN, a value far past any real degrees, and -361 must each raise EInvalidOp, whether given
    // as latitude or as longitude.
    for (const double degrees : {std::nan(""), 1e300, -361.0}) {
        EXPECT_THROW(qel::NmeaGPGGABody(0, degrees, 0), EInvalidOp);
        EXPECT_THROW(qel::NmeaGPGGABody(0, 0, degrees), EInvalidOp);
    }
}

TEST(NmeaSentencesTest, TheTimeIsUtcWithThreeDigitsOfMilliseconds) {
    const struct {
        QTime time;
        const char* text;
    } cases[] = {{QTime(13, 5, 9, 5), "130509.005"},
                 {QTime(13, 5, 9, 50), "130509.050"},
                 {QTime(23, 59, 59, 780), "235959.780"},
                 {QTime(0, 0, 0, 0), "000000.000"}};
    for (const auto& c : cases) {
        const TDateTime local =
            qel::QDateTimeToDateTime(QDateTime(QDate(2026, 6, 1), c.time, QTimeZone::utc()));
        const int32_t ms = qel::NmeaUtcMsOfDay(local);
        EXPECT_EQ(ms, c.time.msecsSinceStartOfDay());
        EXPECT_EQ(NmeaReadFramed(qel::NmeaGPGGABody(ms, 1, 1)).time, c.text);
    }
}

TEST(NmeaSentencesTest, CourseAndSpeedFieldsAreEmptyUnlessAboveZero) {
    const struct {
        double course, speed;
        const char* courseText;
        const char* knotsText;
        const char* kmhText;
    } cases[] = {
        {0, 10, "", "19.438", "36.000"},
        {5.5, 0, "005.500", "", ""},
        {359.9, 1, "359.900", "1.944", "3.600"},
        {120.0625, 0.0001, "120.063", "0.000", "0.000"},
        {-3, -1, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.course);
        const NmeaReading r = NmeaReadFramed(qel::NmeaGPVTGBody(c.course, c.speed));
        ASSERT_EQ(r.type, "GPVTG");
        EXPECT_EQ(r.fields[0], c.courseText);
        EXPECT_EQ(r.fields[2], c.courseText);
        EXPECT_EQ(r.fields[4], c.knotsText);
        EXPECT_EQ(r.fields[6], c.kmhText);
    }
}

}  // namespace
