/*
 * Reads a tachymeter survey from CSV and an existing LPM system ini, transposes the surveyed
 * points into field coordinates, and writes the wired or wireless system ini back, with backups
 * and camera positions. The points flow through ParseTachymeterCsv, then ParseOldSystemIni, which
 * merges stations, the reference cell and sections kept as text, then
 * ApplyTachymeterTransposition, which fills the field coordinates, and finally the ini text
 * builders and SaveSystemIni. Helpers on top of that check orientation geometry, folder naming and
 * how camera positions reach the server configuration. Written files are read back with the LPM
 * driver's own parser.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

#include "app/tachymeter_cameras.h"
#include "app/tachymeter_import_callback.h"
#include "app/tachymeter_ini_writer.h"
#include "app/tachymeter_survey.h"
#include "app/tachymeter_transposition.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/server_config.h"
#include "measurement/drivers/lpm_base_station_ini.h"
#include "measurement/drivers/measurement_system.h"
#include "platform/ini_file.h"
#include "support/fake_dialogs.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using qel::test::ReadFileBytes;
using qel::test::WriteFileBytes;

// Text as the ini files hold it: CRLF line ends, "°" as the code-page byte 0xB0.
QByteArray AnsiLines(QByteArray aText) {
    // The expected texts are written in UTF-8 with LF so that they stay readable here, and
    // converted to the bytes the saved file holds.
    aText.replace("\xC2\xB0", "\xB0");
    aText.replace("\n", "\r\n");
    return aText;
}

TEST(TachymeterCsv, RowsAreKeyedSortedAndForgiving) {
    // All the points get hub 5; the rows check naming, quoting and what happens to lines that are
    // too short or hold bad numbers.
    const TachymeterPoints points =
        qel::ParseTachymeterCsv(QStringLiteral("CAM1,1,2,3\r\n"
                                               "\"P,1\",4,5,6\r\n"
                                               "REF,7,8,9\r\n"
                                               "short,1,2\r\n"
                                               "P2,x,2,3\r\n"
                                               "BSx,1,1,1\r\n"
                                               "BS3,10.5,20.25,2.1\r\n"),
                                5);
    struct Expected {
        QString id;
        int32_t key;
        bool master;
        double x;
    };
    const Expected expected[] = {
        {QStringLiteral("BS3"), 3, true, 10.5},   {QStringLiteral("REF"), 1000, false, 7},
        {QStringLiteral("CAM1"), 2001, false, 1}, {QStringLiteral("P,1"), 3001, false, 4},
        {QStringLiteral("P2"), 3004, false, 0},   {QStringLiteral("BSx"), 3005, false, 1},
    };
    ASSERT_EQ(points.size(), std::size(expected));
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(expected[i].id.toStdString());
        EXPECT_EQ(points[i].ID, expected[i].id);
        EXPECT_EQ(points[i].SortKey, expected[i].key);
        EXPECT_EQ(points[i].Master, expected[i].master);
        EXPECT_EQ(points[i].X, expected[i].x);
        EXPECT_EQ(points[i].Hub, 5);
        // The field coordinates stay empty until a transposition fills them.
        EXPECT_FALSE(points[i].XP);
    }
    EXPECT_EQ(points[0].Y, 20.25);
    EXPECT_EQ(points[0].Z, 2.1);
}

TEST(TachymeterCsv, CameraWithoutNumberStopsTheLoad) {
    try {
        // A camera name whose number cannot be read throws instead of being kept as a plain point.
        qel::ParseTachymeterCsv(QStringLiteral("BS1,1,2,3\nCAMx,1,2,3\n"), 1);
        FAIL() << "no conversion error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'x' is not a valid integer value"));
    }
}

TEST(TachymeterCsv, QuotedFieldsKeepCommasAndQuotes) {
    // A doubled quote inside quotes stands for one quote, and an empty field between commas is
    // kept as an empty string.
    EXPECT_EQ(qel::SplitTachymeterCsvLine(QStringLiteral("\"a,b\",\"say \"\"hi\"\"\",,c")),
              QStringList({QStringLiteral("a,b"), QStringLiteral("say \"hi\""), QString(),
                           QStringLiteral("c")}));
    // Inside quotes, the comma acts as a thousands separator of the number.
    const TachymeterPoints points = qel::ParseTachymeterCsv(QStringLiteral("P,\"1,234.5\",0,0"), 1);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].X, 1234.5);
}

TEST(TachymeterCsv, AFileLargerThanAnySurveyIsRefused) {
    qel::test::TempFolder folder;
    QFile file(folder.file(QStringLiteral("huge.csv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte over 16 MiB is enough for the file to be refused with a conversion error.
    ASSERT_TRUE(file.resize(16 * 1024 * 1024 + 1));
    file.close();
    EXPECT_THROW(qel::ReadTachymeterCsv(file.fileName(), 1), EConvertError);
    // A missing file gives an empty list, with no exception.
    EXPECT_TRUE(qel::ReadTachymeterCsv(folder.file(QStringLiteral("missing.csv")), 1).empty());
}

class TachymeterOldIni : public ::testing::Test {
protected:
    QString WriteIni(const QByteArray& aText) {
        const QString name = folder.file(QStringLiteral("old.ini"));
        WriteFileBytes(name, aText);
        return name;
    }
    qel::test::TempFolder folder;
};

TEST_F(TachymeterOldIni, WiredStationsReferenceAndSectionsAreTaken) {
    // Only BS4 and REF come from the survey; BS9 has to come from the ini.
    TachymeterPoints points = qel::ParseTachymeterCsv(QStringLiteral("BS4,1,2,3\nREF,0,0,0\n"), 1);
    TachymeterIniParameters parameters;
    TachymeterOldSections old;
    // Of the four station lines, hub 0 is skipped and the line with only nine fields is skipped;
    // the cell supplies the reference position, the reference and sync IDs and the hub.
    qel::ParseOldSystemIni(
        WriteIni("[Section:Hubs]\r\n"
                 ";ID lowPower\r\n"
                 "  3       85\r\n"
                 "[Section:BaseStations]\r\n"
                 ";hub port x y z\r\n"
                 "   3    4     1500    -2500      500   50       2     120    0      0\r\n"
                 "   3    9     5000     6000     2000   50       2      30    0      1\r\n"
                 "   0    5        1        1        1   50       2       0    0      1\r\n"
                 "   3    6        1        1        1   50       2       0    0\r\n"
                 "[Section:Cells]\r\n"
                 "   300    10000    20000      500     101        0        0        0   3  4 9\r\n"
                 "[Section:Points]\r\n"
                 "; comment\r\n"
                 "   P1   1000   2000   0   0.0   0.0   \r\n"),
        false, points, parameters, old);

    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].ID, QStringLiteral("BS4"));
    // The ini coordinates are in millimetres, so 1500, -2500 and 500 become 1.5, -2.5 and 0.5 m,
    // while the surveyed X of 1 stays as it is.
    EXPECT_EQ(points[0].XP, 1.5);
    EXPECT_EQ(points[0].YP, -2.5);
    EXPECT_EQ(points[0].ZP, 0.5);
    EXPECT_EQ(points[0].Cable, 120);
    EXPECT_FALSE(points[0].Master);
    EXPECT_EQ(points[0].Hub, 3);
    EXPECT_EQ(points[0].X, 1.0);
    EXPECT_EQ(points[1].ID, QStringLiteral("BS9"));  // appended, sorted before REF
    EXPECT_EQ(points[1].SortKey, 9);
    // BS9 is not in the survey, so it has no surveyed X, and its master flag 1 is taken from the
    // file.
    EXPECT_FALSE(points[1].X);
    EXPECT_EQ(points[1].XP, 5.0);
    EXPECT_TRUE(points[1].Master);
    EXPECT_EQ(points[2].ID, QStringLiteral("REF"));
    // REF takes its position from the cell's reference columns: 10000, 20000 and 500 mm.
    EXPECT_EQ(points[2].XP, 10.0);
    EXPECT_EQ(points[2].YP, 20.0);
    EXPECT_EQ(points[2].ZP, 0.5);
    EXPECT_EQ(parameters.HubID, 3);
    EXPECT_EQ(parameters.RefID, 300);
    EXPECT_EQ(parameters.SyncID, 101);
    // The kept sections hold their data lines trimmed, without comment lines.
    EXPECT_EQ(old.Hubs, QStringList{QStringLiteral("3       85")});
    EXPECT_EQ(old.Points, QStringList{QStringLiteral("P1   1000   2000   0   0.0   0.0")});
}

TEST_F(TachymeterOldIni, WirelessStationsNeedNineFieldsAndALanCell) {
    TachymeterPoints points;
    TachymeterIniParameters parameters;
    TachymeterOldSections old;
    // In the wireless layout a station line needs nine fields and a station ID other than 0; the
    // reference comes from the LAN cell, so the wired cell with ID 300 is ignored.
    qel::ParseOldSystemIni(
        WriteIni("[Section:LANBaseStations]\r\n"
                 "    7   192.168.4.7   10001     1000     2000     3000    50     2     1\r\n"
                 "    0   192.168.4.0   10001     1000     2000     3000    50     2     1\r\n"
                 "    8   192.168.4.8   10001     1000     2000     3000    50     2\r\n"
                 "[Section:Cells]\r\n"
                 "   300    10000    20000      500     101        0        0        0   3  4 9\r\n"
                 "[Section:LANCells]\r\n"
                 "   266    -1000        0        0     100        0        0        0   7\r\n"),
        true, points, parameters, old);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].ID, QStringLiteral("BS7"));
    // A wireless station is given hub 1 and no cable length.
    EXPECT_EQ(points[0].Hub, 1);
    EXPECT_EQ(points[0].Cable, 0);
    EXPECT_EQ(points[0].ZP, 3.0);
    EXPECT_TRUE(points[0].Master);
    EXPECT_EQ(points[1].ID, QStringLiteral("REF"));
    EXPECT_EQ(points[1].XP, -1.0);
    EXPECT_EQ(parameters.RefID, 266);
}

TachymeterOrientationPoint SurveyedOrientation(double aX, double aY, double aZ, double aTargetX,
                                               double aTargetY, double aTargetZ) {
    // Builds an orientation point with no ID, its survey coordinates and the field coordinates it
    // has to map to.
    return {QString(), aX, aY, aZ, aTargetX, aTargetY, aTargetZ};
}

TEST(TachymeterTransposition, TwoOrientationPointsTurnAndMove) {
    const auto first = SurveyedOrientation(0, 0, 1, 5, 5, 2);
    const auto second = SurveyedOrientation(10, 0, 1, 5, 15, 4);
    // The survey step (10, 0) has to map onto the field step (0, 10), a turn of 90°; TZ is 2, the
    // mean of the two height differences 1 and 3.
    const TachymeterTransposition t = qel::OrientationTachymeterTransposition(first, second, false);
    EXPECT_NEAR(t.Angle * 180 / M_PI, 90, 1e-9);
    EXPECT_DOUBLE_EQ(t.TZ, 2);
    // Both steps are 10 m long, so the distance difference is 0.
    EXPECT_NEAR(qel::OrientationDistanceDifference(first, second), 0, 1e-9);

    TachymeterPoints points(2);
    points[0].X = 10.0;
    points[0].Y = 0.0;
    points[0].Z = 0.5;
    points[1].XP = 7.0;  // known only from the old file: left as it is
    qel::ApplyTachymeterTransposition(t, points);
    // (10, 0) relative to the first survey point turns into (0, 10) and is moved by the first
    // target (5, 5), giving (5, 15); the height 0.5 plus TZ 2 gives 2.5.
    EXPECT_NEAR(*points[0].XP, 5, 1e-9);
    EXPECT_NEAR(*points[0].YP, 15, 1e-9);
    EXPECT_DOUBLE_EQ(*points[0].ZP, 2.5);
    EXPECT_EQ(points[1].XP, 7.0);

    // With the third argument true, the height shift is dropped.
    EXPECT_EQ(qel::OrientationTachymeterTransposition(first, second, true).TZ, 0);
}

TEST(TachymeterTransposition, DistanceDifferenceAndIdentity) {
    const auto first = SurveyedOrientation(0, 0, 0, 5, 5, 0);
    EXPECT_NEAR(
        qel::OrientationDistanceDifference(first, SurveyedOrientation(10, 0, 0, 5, 16.2, 0)), 1.2,
        1e-9);
    // A second target with all zeros is taken as no orientation at all; moving it by a single
    // metre is enough to make it count.
    EXPECT_TRUE(qel::IsIdentityOrientation(first, SurveyedOrientation(10, 0, 0, 0, 0, 0)));
    EXPECT_FALSE(qel::IsIdentityOrientation(first, SurveyedOrientation(10, 0, 0, 0, 1, 0)));
}

TEST(TachymeterTransposition, ManualValuesTurnAboutTheOrigin) {
    TachymeterPoints points(1);
    points[0].X = 2.0;
    points[0].Y = 0.0;
    points[0].Z = 1.0;
    // Turning (2, 0) by 90° about the origin gives (0, 2); adding (1, 2) gives (1, 4), and the
    // height 1 plus 3 gives 4.
    qel::ApplyTachymeterTransposition(qel::ManualTachymeterTransposition(90, 1, 2, 3), points);
    EXPECT_NEAR(*points[0].XP, 1, 1e-9);
    EXPECT_NEAR(*points[0].YP, 4, 1e-9);
    EXPECT_DOUBLE_EQ(*points[0].ZP, 4);
}

// The survey and the old file of a wired pitch, transposed by identity, as the operator gets
// them from the form.
class TachymeterWiredFile : public TachymeterOldIni {
protected:
    void SetUp() override {
        // BS2's Y of 2,000.5 is quoted with a thousands separator; CAM1 is a camera and never
        // becomes a station line.
        points = qel::ParseTachymeterCsv(QStringLiteral("BS4,12.3456,-0.5,6\n"
                                                        "BS2,1.0625,\"2,000.5\",0\n"
                                                        "REF,10,20,0.5\n"
                                                        "CAM1,1,1,1\n"),
                                         1);
        // The old file adds BS9 on port 9 and gives BS4 a cable of 120, while the zeros it stores
        // for BS4's position lose out to the survey.
        qel::ParseOldSystemIni(
            WriteIni("[Section:Hubs]\r\n"
                     "; comment\r\n"
                     "  1   85\r\n"
                     "  2   85\r\n"
                     "[Section:BaseStations]\r\n"
                     "   1    4        0        0        0   50       2     120    0      1\r\n"
                     "   1    9     5000     6000     2000   50       2      30    0      0\r\n"
                     "[Section:Cells]\r\n"
                     "   300  1 2 3   101   0 0 0   1  4 9\r\n"
                     "[Section:Points]\r\n"
                     "; points\r\n"
                     "P1   1000   2000   0   0.0   0.0\r\n"),
            false, points, parameters, old);
        // An empty transposition copies the survey coordinates into the field coordinates
        // unchanged.
        qel::ApplyTachymeterTransposition({}, points);
    }
    TachymeterPoints points;
    TachymeterIniParameters parameters;
    TachymeterOldSections old;
};

TEST_F(TachymeterWiredFile, IsWrittenLineForLine) {
    const TachymeterIniText ini = qel::WiredSystemIniText(points, parameters, old);
    // BS2 and BS4 come from the survey and BS9 from the old file, so three stations are written.
    EXPECT_EQ(ini.BaseStations, 3);
    // BS2's 1.0625 m is 1062.5 mm and is written as 1062; BS4's 12.3456 m becomes 12346; a station
    // only in the survey is written with cable 0 and as master, while BS4 keeps the cable and
    // master flag from the old file; the cell takes the reference position from the survey and
    // rebuilds its port list from the stations.
    const QByteArray expected = AnsiLines(
        ";*****************************************************************************************"
        "***********\n"
        "; System ini file\n"
        ";\n"
        "; LPM system setup containing hubs, base stations and cells.\n"
        ";\n"
        "; Note: Cells can contain base stations that are already used by other cells!\n"
        "; Note: Use the semicolon ';' to add comments to this file if necessary.\n"
        ";*****************************************************************************************"
        "***********\n"
        "[Section:Hubs]\n"
        ";-----------------------------------------------------------------------------------------"
        "-----------\n"
        "; Field descriptions:\n"
        ";\n"
        "; ID            ID of the hub (coded at hub-main card)\n"
        ";               Valid ID range is 1 to 30\n"
        ";               The order of the hubs in this file represents how the hubs are connected "
        "physically.\n"
        ";               This means the hub that is connected to the LPM server needs to be on top "
        "of\n"
        ";               the list, then comes the hub that is connected to the first one and so "
        "on!\n"
        "; lowPower      [dB] Threshold for low power level\n"
        ";\n"
        ";-----------------------------------------------------------------------------------------"
        "-----------\n"
        ";ID lowPower\n"
        ";-----------------------------------------------------------------------------------------"
        "-----------\n"
        "1   85\n"
        "2   85\n"
        "\n"
        "[Section:BaseStations]\n"
        ";-----------------------------------------------------------------------------------------"
        "-----------\n"
        "; Field descriptions:\n"
        ";\n"
        "; hubID         ID of the hub where the base station is connected\n"
        "; hubPort       Number of the port on the hub where the base station is connected\n"
        "; x             [mm] x position\n"
        "; y             [mm] y position\n"
        "; z             [mm] z position\n"
        "; antDir        [°] Orientation of the antenna\n"
        "; antType       Type of the antenna\n"
        ";                1 .. H+S 11dB +-90°\n"
        ";                2 .. H+S 11dB +-60°\n"
        ";                3 .. Omnidirectional\n"
        "; cable         [m] Length of the fiber cable (max. 4000m)\n"
        "; offset        [mm] Correction value to compensate a fixed base station offset\n"
        "; master        Use as master base station flag\n"
        ";               At least one master base station must be defined. The nearest master base "
        "station\n"
        ";               will be used to activate the measurement transponder.\n"
        ";                0 .. Do not use the base station as master\n"
        ";                1 .. Base station can be master\n"
        ";\n"
        ";-----------------------------------------------------------------------------------------"
        "-----------\n"
        ";hub port        x        y        z antDir antType cable offset master\n"
        ";-----------------------------------------------------------------------------------------"
        "-----------\n"
        "   1    2     1062  2000500        0   50       2       0    0      1\n"
        "   1    4    12346     -500     6000   50       2     120    0      1\n"
        "   1    9     5000     6000     2000   50       2      30    0      0\n"
        "\n"
        "[Section:Cells]\n"
        ";-----------------------------------------------------------------------------------------"
        "-----------\n"
        "; Field descriptions:\n"
        ";-----------------------------------------------------------------------------------------"
        "-----------\n"
        "; refID         ID of the reference transponder for the cell\n"
        "; refX          [mm] x position of the reference transponder\n"
        "; refY          [mm] y position of the reference transponder\n"
        "; refZ          [mm] z position of the reference transponder\n"
        "; syncID        ID of the sync transponder for the cell\n"
        "; syncX         [mm] x position of the sync transponder\n"
        "; syncY         [mm] y position of the sync transponder\n"
        "; syncZ         [mm] z position of the sync transponder\n"
        "; hub           ID of the hub where the base stations for this cell are connected\n"
        "; ports         Ports where the base stations are connected that are used for this cell "
        "(max. 20)\n"
        ";\n"
        ";-----------------------------------------------------------------------------------------"
        "-----------\n"
        ";refId     refX     refY     refZ  syncID    syncX    syncY    syncZ hub  ports\n"
        ";-----------------------------------------------------------------------------------------"
        "-----------\n"
        "   300    10000    20000      500     101        0        0        0   1  2 4 9\n"
        "\n"
        "[Section:Points]\n"
        ";-----------------------------------------------------------------------------------------"
        "-----------\n"
        "; Points for coordinate transofrmation:\n"
        ";-----------------------------------------------------------------------------------------"
        "-----------\n"
        "; point         ID of the point\n"
        "; X             [mm] x position of the point\n"
        "; Y             [mm] y position of the point\n"
        "; Z             [mm] z position of the point (not used for calculations!)\n"
        "; lat           [°] Latitude value in decimal degrees notation (zero value will be "
        "ignored)\n"
        "; lon           [°] Longitude value in decimal degrees notation (zero value will be "
        "ignored)\n"
        ";\n"
        ";-----------------------------------------------------------------------------------------"
        "-----------\n"
        ";point        X        Y        Z           lat           lon\n"
        ";-----------------------------------------------------------------------------------------"
        "-----------\n"
        "P1   1000   2000   0   0.0   0.0\n");

    const QString fileName = qel::TachymeterIniFileName(folder.path(), false);
    qel::SaveSystemIni(fileName, ini.Text);
    EXPECT_EQ(ReadFileBytes(fileName), expected);

    // As the LPM driver reads it.
    const qel::IniFile written(fileName);
    // The written file is read back with the driver's own parser, so the column layout has to
    // match what the driver expects.
    const auto stations = qel::ParseLPMBaseStations(
        written.ReadSectionLines(qel::LPMBaseStationSection(false)), false);
    ASSERT_EQ(stations.size(), 3u);
    EXPECT_EQ(stations[1]->HUBid, 1);
    EXPECT_EQ(stations[1]->PortID, 4);
    EXPECT_EQ(stations[1]->XinMM, 12346);
    EXPECT_EQ(stations[1]->YinMM, -500);
    EXPECT_EQ(stations[1]->ZinMM, 6000);
    EXPECT_EQ(stations[2]->PortID, 9);
    EXPECT_EQ(stations[2]->XinMM, 5000);
}

TEST_F(TachymeterWiredFile, WithoutOldHubsOrPointsWritesTheHubIdAndNoPoints) {
    // Without the kept sections, the hub line is built from the hub ID with the default low-power
    // value, and the wired file then has no points section.
    old = {};
    parameters.HubID = 7;
    const QString text = qel::WiredSystemIniText(points, parameters, old).Text;
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n  7       85\r\n\r\n[Section:BaseStations]")));
    EXPECT_FALSE(text.contains(QStringLiteral("[Section:Points]")));
}

TEST(TachymeterWirelessFile, KeepsThePortColumnAlignedAndReadsBack) {
    TachymeterPoints points(4);
    const char* const ids[] = {"BS7", "BS12", "REF", "BS100"};
    for (size_t i = 0; i < points.size(); ++i) {
        points[i].ID = QString::fromLatin1(ids[i]);
        points[i].XP = 1.0 + double(i);
        points[i].YP = -2.0;
        points[i].ZP = 0.5;
        points[i].Master = i == 0;
    }
    // Empty parameters still lead to a LAN cell with reference ID 266 and sync ID 100, listing the
    // ports 7, 12 and 100.
    const TachymeterIniText ini = qel::WirelessSystemIniText(points, {});
    EXPECT_EQ(ini.BaseStations, 3);
    const QStringList lines = ini.Text.split(QStringLiteral("\r\n"));
    // The numbers and address columns are padded so that the port column starts at the same place
    // whether the station number has one, two or three digits.
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "    7   192.168.4.7   10001     1000    -2000      500    50     2     1")));
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "   12   192.168.4.12  10001     2000    -2000      500    50     2     0")));
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "  100   192.168.4.100 10001     4000    -2000      500    50     2     0")));
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "   266     3000    -2000      500     100        0        0        0   7 12 100")));
    // The points section is always written for (W)LAN.
    EXPECT_TRUE(lines.contains(QStringLiteral("[Section:Points]")));
    // Every line ends with CRLF, so the text ends with one, and splitting leaves an empty last
    // element.
    EXPECT_EQ(lines.last(), QString());

    qel::test::TempFolder folder;
    const QString fileName = qel::TachymeterIniFileName(folder.path(), true);
    EXPECT_TRUE(fileName.endsWith(QStringLiteral("/system_wlan.ini")));
    qel::SaveSystemIni(fileName, ini.Text);
    const qel::IniFile written(fileName);
    const auto stations =
        qel::ParseLPMBaseStations(written.ReadSectionLines(qel::LPMBaseStationSection(true)), true);
    ASSERT_EQ(stations.size(), 3u);
    EXPECT_EQ(stations[1]->PortID, 12);
    EXPECT_EQ(stations[1]->IPAddress, QStringLiteral("192.168.4.12"));
    EXPECT_EQ(stations[1]->XinMM, 2000);
    EXPECT_EQ(stations[1]->YinMM, -2000);
    EXPECT_EQ(stations[1]->ZinMM, 500);
}

TEST(TachymeterSave, OldFileGoesToADatedBackupThatTwoSavesInAMinuteDoNotShare) {
    qel::test::TempFolder folder;
    const QString fileName = qel::TachymeterIniFileName(folder.path(), false);
    const QDateTime modified(QDate(2020, 8, 14), QTime(15, 30, 20));
    // Every version of the file gets the same modification time, so both backups fall into the
    // same minute.
    const auto stamp = [&] {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    };
    WriteFileBytes(fileName, "first");
    stamp();
    qel::SaveSystemIni(fileName, QStringLiteral("second"));
    stamp();
    qel::SaveSystemIni(fileName, QStringLiteral("third"));

    // The backup is named after the old file's modification time down to the minute; the second
    // save in that minute adds " 2" instead of overwriting the first backup.
    EXPECT_EQ(ReadFileBytes(folder.file(QStringLiteral("system 20200814 1530.ini"))), "first");
    EXPECT_EQ(ReadFileBytes(folder.file(QStringLiteral("system 20200814 1530 2.ini"))), "second");
    EXPECT_EQ(ReadFileBytes(fileName), "third");
}

TEST(TachymeterSave, FolderNamesGetTheirSeparator) {
    qel::test::TempFolder folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("lpm")));
    const QString inside = folder.file(QStringLiteral("lpm/system.ini"));
    for (const QString& typed :
         {folder.file(QStringLiteral("lpm")), folder.file(QStringLiteral("lpm/")),
          folder.file(QStringLiteral("lpm\\"))}) {
        SCOPED_TRACE(typed.toStdString());
        // A folder typed with no separator, with a slash or with a backslash all give the same
        // file inside it.
        EXPECT_EQ(qel::TachymeterIniFileName(typed, false), inside);
    }
}

class RecordingTachymeterCallback : public IqelTachymeterImportCallback {
public:
    void CameraPositionChanged(int32_t aCameraIndex) override { changed.push_back(aCameraIndex); }
    std::vector<int32_t> changed;
};

TEST(TachymeterCameras, PositionsGoToTheNumberedCameraAndMissingOnesAreReported) {
    qel::test::TempFolder folder;
    qel::test::FakeDialogs dialogs;
    // Dialogs go to the fake for as long as scoped exists, so the missing camera's message is
    // recorded instead of shown.
    qel::ScopedDialogs scoped(dialogs);
    TqelServerConfig config;
    config.setIniFileName(folder.file(QStringLiteral("server.ini")));
    // Three cameras exist, numbered 1 to 3 with indexes 0 to 2.
    config.LoadCameras(3, nullptr);

    TachymeterPoints points(3);
    points[0].ID = QStringLiteral("CAM9");
    points[1].ID = QStringLiteral("CAM2");
    points[1].XP = 1.0625;
    points[1].YP = -0.0625;
    points[1].ZP = 3.0;
    points[2].ID = QStringLiteral("CAM1");
    points[2].XP = 7.0;
    RecordingTachymeterCallback callback;
    qel::StoreTachymeterCameras(points, config, &callback);

    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].text, QStringLiteral("There is no camera found with number 9"));
    // CAM9 has no camera and gets the one message; CAM2 and CAM1 are reported by index, in the
    // order of the points.
    EXPECT_EQ(callback.changed, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(config.GetCamera(1)->PosXinMM(), 1062);  // 1062.5 to the even neighbour
    // -0.0625 m is -62.5 mm and rounds to the even -62, just as 1062.5 goes to 1062.
    EXPECT_EQ(config.GetCamera(1)->PosYinMM(), -62);
    EXPECT_EQ(config.GetCamera(1)->PosZinMM(), 3000);
    EXPECT_EQ(config.GetCamera(0)->PosXinMM(), 7000);
    // No point names camera 3, so its position stays 0.
    EXPECT_EQ(config.GetCamera(2)->PosXinMM(), 0);
}

}  // namespace
