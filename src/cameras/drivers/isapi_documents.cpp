/*
 * Builds the XML bodies the driver sends by string formatting and reads the camera's answers by
 * substring search, not XML parsing. IsapiTextBetween serves the configuration answers, taking the
 * first match of each tag pair. ReadIsapiTag serves the status answer, where ParseIsapiStatus
 * starts each search from where the previous closing tag was found.
 */
#include "cameras/drivers/isapi_documents.h"

#include "platform/numbers.h"

namespace qel {

namespace {

// The text between anOpen and the next aClose after it; empty when either is missing.
std::optional<QString> IsapiTextBetween(const QString& aText, const QString& anOpen,
                                        const QString& aClose) {
    // Only the first opening tag counts: <a>1</a><a>2</a> gives 1; a tag pair with nothing between
    // gives an empty string, not nullopt.
    const qsizetype open = aText.indexOf(anOpen);
    if (open < 0) {
        return std::nullopt;
    }
    const qsizetype valueStart = open + anOpen.size();
    // The close is searched after the value, so a closing tag earlier in the text does not match.
    const qsizetype close = aText.indexOf(aClose, valueStart);
    if (close < 0) {
        return std::nullopt;
    }
    return aText.mid(valueStart, close - valueStart);
}

// A number between two tags of a status answer.
struct IsapiTag {
    bool Opened = false;     // the opening tag was found
    qsizetype CloseAt = -1;  // where the closing tag starts; -1 when it is missing
    int32_t Value = 0;       // 0 when missing or not a number
};

IsapiTag ReadIsapiTag(const QString& aText, const QString& anOpen, const QString& aClose,
                      qsizetype aFrom) {
    IsapiTag tag;
    // Callers pass 0 or at least 8, so the search start is never negative.
    const qsizetype open = aText.indexOf(anOpen, aFrom);
    if (open < 0) {
        return tag;
    }
    tag.Opened = true;
    const qsizetype valueStart = open + anOpen.size();
    const qsizetype close = aText.indexOf(aClose, valueStart);
    if (close < 0) {
        return tag;
    }
    tag.CloseAt = close;
    // Value is set only when both tags are found; text that TryStrToInt rejects leaves 0.
    tag.Value = TryStrToInt(aText.mid(valueStart, close - valueStart)).value_or(0);
    return tag;
}

}  // namespace

QString IsapiProportionalPanBody(bool anEnabled) {
    return QStringLiteral("<proportionalpan><enabled>") +
           (anEnabled ? QStringLiteral("true") : QStringLiteral("false")) +
           QStringLiteral("</enabled></proportionalpan>");
}

QString IsapiAbsoluteBody(int32_t anElevation, int32_t anAzimuth, int32_t anAbsoluteZoom) {
    // E.g. 300, 900, 10 put 300 in elevation, 900 in azimuth and 10 in absoluteZoom; negative
    // values are written with their minus sign.
    return QStringLiteral(
               "<PTZData><AbsoluteHigh><elevation>%1</elevation><azimuth>%2</azimuth>"
               "<absoluteZoom>%3</absoluteZoom></AbsoluteHigh></PTZData>")
        .arg(anElevation)
        .arg(anAzimuth)
        .arg(anAbsoluteZoom);
}

QString IsapiContinuousBody(int32_t aPan, int32_t aTilt, int32_t aZoom) {
    return QStringLiteral("<PTZData><pan>%1</pan><tilt>%2</tilt><zoom>%3</zoom></PTZData>")
        .arg(aPan)
        .arg(aTilt)
        .arg(aZoom);
}

QString IsapiLocalTimeBody(TDateTime aNow) {
    return FormatDateTime(QStringLiteral("yyyy-mm-dd'T'hh:nn:ss"), aNow);
}

IsapiStatus ParseIsapiStatus(const QString& anAnswer) {
    // The camera's reader counts from 1 and starts each search inside the closing tag found
    // last (S, 0 when missing): from S + 11 for the azimuth, S + 9 for the zoom. closeAt is that
    // S counted from 0, so -1 stands for the reader's 0.
    IsapiStatus status;
    qsizetype closeAt = -1;
    const IsapiTag elevation =
        ReadIsapiTag(anAnswer, QStringLiteral("<elevation>"), QStringLiteral("</elevation>"), 0);
    status.Elevation = elevation.Value;
    // An opened tag moves closeAt even when its close is missing, resetting it to -1. In
    // <elevation>45</elevation><azimuth>... the close is at 13, so the azimuth search starts at
    // 24, on the last character of </elevation>, and finds <azimuth> at 25. Without an elevation
    // tag it starts at 10.
    if (elevation.Opened) {
        closeAt = elevation.CloseAt;
    }
    const IsapiTag azimuth = ReadIsapiTag(anAnswer, QStringLiteral("<azimuth>"),
                                          QStringLiteral("</azimuth>"), closeAt + 11);
    status.Azimuth = azimuth.Value;
    if (azimuth.Opened) {
        closeAt = azimuth.CloseAt;
    }
    // With no azimuth tag the zoom is searched from 9 past the elevation's close.
    status.AbsoluteZoom = ReadIsapiTag(anAnswer, QStringLiteral("<absoluteZoom>"),
                                       QStringLiteral("</absoluteZoom>"), closeAt + 9)
                              .Value;
    return status;
}

std::optional<bool> ParseIsapiProportionalPan(const QString& anAnswer) {
    // The opening tag is matched without its closing bracket, so one carrying attributes is found
    // too; the enabled tags are then searched inside the block.
    const auto block = IsapiTextBetween(anAnswer, QStringLiteral("<proportionalpan"),
                                        QStringLiteral("</proportionalpan>"));
    if (!block) {
        return std::nullopt;
    }
    const auto enabled =
        IsapiTextBetween(*block, QStringLiteral("<enabled>"), QStringLiteral("</enabled>"));
    if (!enabled) {
        return std::nullopt;
    }
    // Only the exact text true gives true; True or a padded value give false.
    return *enabled == QStringLiteral("true");
}

IsapiSpeedConfig ParseIsapiSpeedConfig(const QString& anAnswer) {
    IsapiSpeedConfig config;
    // Without PTZChannel anywhere in the answer both values stay empty, whatever tags are present.
    if (!anAnswer.contains(QStringLiteral("PTZChannel"))) {
        return config;
    }
    if (const auto keyboard = IsapiTextBetween(anAnswer, QStringLiteral("<keyBoardControlSpeed>"),
                                               QStringLiteral("</keyBoardControlSpeed>"))) {
        // A present tag with any other text gives medium, not an empty value.
        config.KeyboardControlSpeed = *keyboard == QStringLiteral("high")  ? hikkcsHigh
                                      : *keyboard == QStringLiteral("low") ? hikkcsLow
                                                                           : hikkcsMedium;
    }
    if (const auto manual = IsapiTextBetween(anAnswer, QStringLiteral("<manualControlSpeed>"),
                                             QStringLiteral("</manualControlSpeed>"))) {
        const QString& curve = *manual;
        // Likewise an unrecognised curve gives self-adaptive.
        config.ManualControlSpeed = curve == QStringLiteral("motorVehicle") ? hikmcsMotorVehicle
                                    : curve == QStringLiteral("nonMotorVehicle")
                                        ? hikmcsNonMotorVehicle
                                    : curve == QStringLiteral("pedestrian") ? hikmcsPedestrian
                                    : curve == QStringLiteral("compatible") ? hikmcsCompatible
                                                                            : hikmcsSelfAdaptive;
    }
    return config;
}

}  // namespace qel
