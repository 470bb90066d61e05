/*
 * Checks the text parsers for ISAPI answers: the PTZ status reader, the proportional-pan flag and
 * the PTZ channel speed settings. The status reader gets documents in the camera's layout as well
 * as malformed, refused and empty answers. Any value it cannot find, or cannot read as a whole
 * integer, is expected as 0. The configuration parsers return optionals, so a missing or unclosed
 * block leaves a value unset rather than false or a default.
 */
#include "cameras/drivers/isapi_documents.h"

#include <gtest/gtest.h>

namespace {

using qel::IsapiStatus;

// The status document as the camera sends it, around the given inner lines.
QString HikStatusDocument(const QString& anInner) {
    // The XML declaration and CRLF line ends put the inner tags well past the first ten
    // characters. This matters for the case without this envelope, whose azimuth is not seen.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PTZStatus version=\"2.0\">"
               "\r\n<AbsoluteHigh>\r\n") +
           anInner + QStringLiteral("</AbsoluteHigh>\r\n</PTZStatus>\r\n");
}

TEST(IsapiStatusParse, ReadsEachValueBehindTheClosingTagFoundBefore) {
    struct Case {
        const char* name;
        QString answer;
        IsapiStatus expected;
    };
    // Expected values are listed as elevation, azimuth and zoom, the field order of IsapiStatus.
    const Case cases[] = {
        {"full",
         HikStatusDocument("<elevation>450</elevation>\r\n<azimuth>2700</azimuth>\r\n"
                           "<absoluteZoom>123</absoluteZoom>\r\n"),
         {450, 2700, 123}},
        {"negative elevation",
         HikStatusDocument("<elevation>-50</elevation><azimuth>0</azimuth>"
                           "<absoluteZoom>10</absoluteZoom>"),
         {-50, 0, 10}},
        {"no elevation",
         HikStatusDocument("<azimuth>900</azimuth>\r\n<absoluteZoom>40</absoluteZoom>\r\n"),
         {0, 900, 40}},
        {"no zoom", HikStatusDocument("<elevation>1</elevation><azimuth>2</azimuth>"), {1, 2, 0}},
        {"not numbers",
         HikStatusDocument("<elevation>abc</elevation><azimuth>1.5</azimuth>"
                           "<absoluteZoom></absoluteZoom>"),
         {0, 0, 0}},
        {"elevation not closed: the azimuth is searched from the 11th character",
         HikStatusDocument("<elevation>450<azimuth>900</azimuth><absoluteZoom>7</absoluteZoom>"),
         {0, 900, 7}},
        {"azimuth within the first ten characters is not seen",
         "<azimuth>900</azimuth><absoluteZoom>7</absoluteZoom>",
         {0, 0, 7}},
        {"zoom before the azimuth is not seen",
         HikStatusDocument("<absoluteZoom>7</absoluteZoom><elevation>1</elevation>"
                           "<azimuth>2</azimuth>"),
         {1, 2, 0}},
        {"refusal page", "<title>Document Error: Unauthorized</title>", {0, 0, 0}},
        {"empty", "", {0, 0, 0}},
    };
    // A negative sign is kept, but 1.5, abc and an empty tag all read as 0, so only whole integers
    // count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IsapiStatus status = qel::ParseIsapiStatus(c.answer);
        EXPECT_EQ(status.Elevation, c.expected.Elevation);
        EXPECT_EQ(status.Azimuth, c.expected.Azimuth);
        EXPECT_EQ(status.AbsoluteZoom, c.expected.AbsoluteZoom);
    }
}

TEST(IsapiConfigurationParse, ReadsTheFlagAndTheSpeedsAndLeavesWhatIsMissing) {
    EXPECT_EQ(qel::ParseIsapiProportionalPan(
                  "<proportionalpan version=\"2.0\">\r\n<enabled>true</enabled>\r\n"
                  "</proportionalpan>"),
              true);
    // The comparison is exact: TRUE, unlike true, gives false rather than an unset value.
    EXPECT_EQ(qel::ParseIsapiProportionalPan("<proportionalpan><enabled>TRUE</enabled>"
                                             "</proportionalpan>"),
              false);
    // An enabled tag outside the block, or a block that is not closed, changes nothing.
    EXPECT_EQ(qel::ParseIsapiProportionalPan(
                  "<proportionalpan></proportionalpan><enabled>true</enabled>"),
              std::nullopt);
    EXPECT_EQ(qel::ParseIsapiProportionalPan("<proportionalpan><enabled>true</enabled>"),
              std::nullopt);

    struct Case {
        QString keyboard;
        QString manual;
        THikKeyboardControlSpeed expectedKeyboard;
        THikManualControlSpeed expectedManual;
    };
    // Keyboard speeds must match high, low or medium exactly; fast, High and an empty tag all fall
    // to hikkcsMedium. For the manual curve, both selfadaptive and selfAdaptive give
    // hikmcsSelfAdaptive.
    const Case cases[] = {
        {"high", "selfadaptive", hikkcsHigh, hikmcsSelfAdaptive},
        {"low", "motorVehicle", hikkcsLow, hikmcsMotorVehicle},
        {"medium", "nonMotorVehicle", hikkcsMedium, hikmcsNonMotorVehicle},
        {"fast", "pedestrian", hikkcsMedium, hikmcsPedestrian},
        {"High", "compatible", hikkcsMedium, hikmcsCompatible},
        {"", "selfAdaptive", hikkcsMedium, hikmcsSelfAdaptive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.keyboard + " " + c.manual).toStdString());
        const qel::IsapiSpeedConfig config = qel::ParseIsapiSpeedConfig(
            "<PTZChannel version=\"2.0\"><id>1</id><keyBoardControlSpeed>" + c.keyboard +
            "</keyBoardControlSpeed><manualControlSpeed>" + c.manual +
            "</manualControlSpeed></PTZChannel>");
        EXPECT_EQ(config.KeyboardControlSpeed, c.expectedKeyboard);
        EXPECT_EQ(config.ManualControlSpeed, c.expectedManual);
    }
    // With no keyBoardControlSpeed tag the keyboard value stays unset, unlike an unknown value,
    // which gives medium.
    const qel::IsapiSpeedConfig partial = qel::ParseIsapiSpeedConfig(
        "<PTZChannel><manualControlSpeed>pedestrian</manualControlSpeed></PTZChannel>");
    EXPECT_EQ(partial.KeyboardControlSpeed, std::nullopt);
    EXPECT_EQ(partial.ManualControlSpeed, hikmcsPedestrian);
    // Only a PTZ channel document counts.
    const qel::IsapiSpeedConfig other =
        qel::ParseIsapiSpeedConfig("<keyBoardControlSpeed>high</keyBoardControlSpeed>");
    EXPECT_EQ(other.KeyboardControlSpeed, std::nullopt);
}

}  // namespace
