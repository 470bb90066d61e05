#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "app/bounded_number.h"
#include "foundation/settings/field_settings.h"

namespace qel {

// The borders of a pitch, mm.
inline constexpr int32_t kPitchBorderLimit = 320000;
// Base stations an LPM system has at most.
inline constexpr int32_t kMaxBaseStations = 20;

// A row of the pitch page's power-control states: a power switch and the pitch's state of it.
struct PitchPowerState {
    QString DeviceName;
    int32_t State = -1;  // 1 on, 0 off, -1 not applicable
};

// A ball-tracking item of the pitch page: a server by its ID.
struct PitchBallTrackingItem {
    int32_t Tag = 0;  // the server's ID
    QString Caption;  // its description
    bool Checked = false;
};

// A tab of the pitch page: a pitch copy by its FieldID.
struct PitchTab {
    QString Caption;
    int32_t FieldID = 0;
};

// An item of the default-pitch list.
struct DefaultPitchItem {
    QString Text;
    int32_t FieldID = 0;
};

// The sheet of the shown pitch's measurement system.
enum class PitchSheet : uint8_t { LPM, ZXY, STSP };

// The per-pitch controls of the pitch page, named after the pitch settings they edit.
struct PitchValues {
    int32_t FieldID = 0;
    TqelSystemType SystemType = mstLPM;
    // LPM
    QString IPAbatecServer;
    QString IPControlePC;
    QString IPDataReceiver;
    QString AbatecSettingsDirectory;
    BoundedNumber NumberOfBaseStations{0, kMaxBaseStations};
    QString EPCHUB;  // empty: "None"
    QString LPMPathLinux;
    BoundedNumber LPMPort{0, 65535};
    BoundedNumber UDPListenPort{0, 65535};
    TlpmDataProtocol LPMDataProtocol = dtpLongDataFormat;
    // ZXY
    QString ZXYServerIPAddress;
    BoundedNumber ZXYDataPort{0, 65535};
    BoundedNumber ZXYControlPort{0, 65535};
    QString ZXYUsername;
    QString ZXYPassword;
    // STSP
    QString STSPServerIPAddress;
    BoundedNumber STSPDataPort{0, 65535};
    // Connected systems
    bool GameOnEnabled = false;
    bool PosiStageNetEnabled = false;
    bool SCGEnabled = false;
    // Never shown: loaded and stored unchanged.
    bool StoreLiveData = false;
    bool NokiaEnabled = false;
    bool QualogyEnabled = false;
    bool AMQPEnabled = false;
    // Borders, mm
    BoundedNumber MeasurementBoxXLeft{-kPitchBorderLimit, kPitchBorderLimit};
    BoundedNumber MeasurementBoxXRight{-kPitchBorderLimit, kPitchBorderLimit};
    BoundedNumber MeasurementBoxYBottom{-kPitchBorderLimit, kPitchBorderLimit};
    BoundedNumber MeasurementBoxYTop{-kPitchBorderLimit, kPitchBorderLimit};
    BoundedNumber FieldBoxXLeft{-kPitchBorderLimit, kPitchBorderLimit};
    BoundedNumber FieldBoxXRight{-kPitchBorderLimit, kPitchBorderLimit};
    BoundedNumber FieldBoxYBottom{-kPitchBorderLimit, kPitchBorderLimit};
    BoundedNumber FieldBoxYTop{-kPitchBorderLimit, kPitchBorderLimit};
    // GPS reference, degrees
    double GPSZeroPointLat = 0;
    double GPSZeroPointLon = 0;
    double GPSPointNegXLat = 0;
    double GPSPointNegXLon = 0;
    double GPSPointPosXLat = 0;
    double GPSPointPosXLon = 0;
    // One per camera item ("Camera 1" ...), by camera index.
    std::vector<bool> EnabledCameras;
    // One per power switch, sorted by name.
    std::vector<PitchPowerState> PowerStates;
    // One per ball-tracking server.
    std::vector<PitchBallTrackingItem> BallTracking;
};

}  // namespace qel
