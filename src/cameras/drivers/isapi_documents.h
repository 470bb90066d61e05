#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "platform/date_time.h"

// The camera's manual-control speed curve; selects the column of the speed table.
enum THikManualControlSpeed : uint8_t {
    hikmcsCompatible,
    hikmcsPedestrian,
    hikmcsNonMotorVehicle,
    hikmcsMotorVehicle,
    hikmcsSelfAdaptive
};

// The camera's keyboard speed; scales the requested speed.
enum THikKeyboardControlSpeed : uint8_t { hikkcsLow, hikkcsMedium, hikkcsHigh };

// The resources of the camera's HTTP interface that the driver uses, and the texts it sends and
// reads. The camera's answers are read by plain text search, not as XML: tags missing or out of
// place leave a value at its default.
namespace qel {

// Paths relative to "http://<address>/". Only the two configuration reads carry "ISAPI/".
inline const QString kIsapiRebootPath = QStringLiteral("System/reboot");
inline const QString kIsapiHomePath = QStringLiteral("PTZCtrl/channels/1/homeposition/goto");
inline const QString kIsapiProportionalPanPath = QStringLiteral("Image/channels/1/proportionalpan");
inline const QString kIsapiProportionalPanReadPath =
    QStringLiteral("ISAPI/Image/channels/1/proportionalpan");
inline const QString kIsapiPTZChannelReadPath = QStringLiteral("ISAPI/PTZCtrl/channels/1");
inline const QString kIsapiAbsolutePath = QStringLiteral("PTZCtrl/channels/1/absolute");
inline const QString kIsapiStatusPath = QStringLiteral("PTZCtrl/channels/1/status");
inline const QString kIsapiContinuousPath = QStringLiteral("PTZCtrl/channels/1/continuous");
inline const QString kIsapiLocalTimePath = QStringLiteral("System/time/localTime");

// The camera's refusal page, recognised by this text whatever its HTTP status.
inline const QString kIsapiUnauthorizedText = QStringLiteral("Document Error: Unauthorized");

QString IsapiProportionalPanBody(bool anEnabled);
// Elevation and azimuth in tenths of a degree, zoom in the camera's absoluteZoom unit.
QString IsapiAbsoluteBody(int32_t anElevation, int32_t anAzimuth, int32_t anAbsoluteZoom);
// Pan, tilt and zoom speeds in percent.
QString IsapiContinuousBody(int32_t aPan, int32_t aTilt, int32_t aZoom);
// "yyyy-mm-ddThh:nn:ss" of the local time.
QString IsapiLocalTimeBody(TDateTime aNow);

// What a status answer gives; 0 for a value that is missing or not a number.
struct IsapiStatus {
    int32_t Elevation = 0;
    int32_t Azimuth = 0;
    int32_t AbsoluteZoom = 0;
};
// Each tag is searched behind the closing tag found before it, the first from the start.
IsapiStatus ParseIsapiStatus(const QString& anAnswer);

// The proportional-pan flag of the camera's answer; empty when its tags are not found.
std::optional<bool> ParseIsapiProportionalPan(const QString& anAnswer);

// The speed settings of a PTZ channel answer; a value is empty when its tag pair is not found
// or the answer is no "PTZChannel" document.
struct IsapiSpeedConfig {
    std::optional<THikKeyboardControlSpeed> KeyboardControlSpeed;
    std::optional<THikManualControlSpeed> ManualControlSpeed;
};
IsapiSpeedConfig ParseIsapiSpeedConfig(const QString& anAnswer);

}  // namespace qel
