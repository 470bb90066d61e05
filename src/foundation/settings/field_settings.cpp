/*
 * Holds one field's measurement-system settings and the geometry derived from them. GPS
 * coordinates become field millimetres once InitiateGPSOrientation has derived an angle and a
 * scale from the reference points. Positions are transposed and reverted through a rotation and an
 * offset, and lists of enabled cameras, ball-tracking server IDs and power-control entries are
 * kept. Separate mutexes guard the GPS values, the transposition and the lists, and each accessor
 * locks only its own group. readFromIni and writeToIni move every setting to and from one ini
 * section, and Assign copies another instance while reporting whether anything differed.
 */
#include "foundation/settings/field_settings.h"

#include <QVariant>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "foundation/geometry.h"
#include "foundation/settings/server_config.h"
#include "foundation/settings/settings_write_rules.h"
#include "foundation/text_utils.h"
#include "platform/exception.h"
#include "platform/ini_file.h"
#include "platform/numbers.h"

namespace {

// The Earth's radius in metres, used to turn degrees into metres.
constexpr double kEarthRadiusM = 6371000.0;
// Quotes the whole power-control text; a quote inside it is doubled.
constexpr QChar kQuote = u'\'';

// An item's integer (0 when it is none), taken modulo 256.
uint8_t ListItemByte(const QString& aItem) {
    // "3" gives 3, "260" gives 4, "-1" gives 255, and "x" gives 0.
    return static_cast<uint8_t>(VarToIntDef(QVariant(aItem), 0) & 0xFF);
}

// The types the measurement control knows, -1 ("none") included; anything else is damage and
// reads as none, which starts no driver either.
TqelSystemType SystemTypeFromInt(int32_t aValue) {
    return aValue >= mstNone && aValue <= mstSTSP ? static_cast<TqelSystemType>(aValue) : mstNone;
}

// Adds in 64 bits so an overflow can be seen: 2147483647 + 1 raises EInvalidOp instead of
// wrapping.
int32_t CheckedSum(int64_t aLeft, int64_t aRight, const char* aWhat) {
    const int64_t sum = aLeft + aRight;
    if (sum < std::numeric_limits<int32_t>::min() || sum > std::numeric_limits<int32_t>::max()) {
        throw EInvalidOp(
            QStringLiteral("%1: %2 does not fit 32 bits").arg(QLatin1String(aWhat)).arg(sum));
    }
    return static_cast<int32_t>(sum);
}

// The name of a power-control entry, before its first "=".
QString EntryName(const QString& anEntry) {
    // "Pump=1" gives "Pump"; an entry without "=" is all name.
    const qsizetype equals = anEntry.indexOf(u'=');
    return equals < 0 ? anEntry : anEntry.left(equals);
}

// Returns the index of the first entry whose name matches, ignoring case, or -1.
qsizetype FindEntry(const QStringList& anEntries, const QString& aName) {
    for (qsizetype i = 0; i < anEntries.size(); ++i) {
        if (QString::compare(EntryName(anEntries[i]), aName, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

// A NaN never equals anything, so a value that is no number always counts as changed.
bool Differs(double aLeft, double aRight) {
    // Assign uses this for the GPS values, so two NaNs count as a change.
    return !(aLeft == aRight);
}

}  // namespace

// A trailing backslash is added when missing: "D:\data" becomes "D:\data\". An empty value stays
// empty, so it never becomes a lone "\".
void TqelFieldSettings::setAbatecSettingsDirectory(const QString& aValue) {
    if (!aValue.isEmpty() && !aValue.endsWith(u'\\')) {
        FAbatecSettingsDirectory.set(aValue + u'\\');
    } else {
        FAbatecSettingsDirectory.set(aValue);
    }
}

// Protocols without a case here, dtpMiddleDataFormat among them, give 56.
int32_t TqelFieldSettings::LPMDataSize() const {
    switch (LPMDataProtocol()) {
        case dtpDisabled:
            return 0;
        case dtpShortDataformat:
            return 24;
        case dtpLongDataFormat:
            return 304;
        case dtpDebugDataFormat:
            return 368;
        default:
            return 56;
    }
}

// The bounds are inclusive and an invalid position is never inside. When left exceeds right, or
// bottom exceeds top, no position is inside.
bool TqelFieldSettings::InMeasurementBox(const RqelPositionRec& aPos) const {
    return aPos.Valid && MeasurementBoxXLeft() <= aPos.XinMM &&
           aPos.XinMM <= MeasurementBoxXRight() && MeasurementBoxYBottom() <= aPos.YinMM &&
           aPos.YinMM <= MeasurementBoxYTop();
}

// --- GPS ---

double TqelFieldSettings::GPSFieldAngle() const {
    // Read under FGPSLock, like every derived GPS value.
    std::lock_guard lock(FGPSLock);
    return FGPSFieldAngle;
}

// Derives, from the zero point's latitude, how many degrees one metre spans north and east. It
// also derives the angle of the field's x axis from the line that runs from the negative-X to the
// positive-X reference point. Run it after the GPS points are set, and again after they change;
// GPStoMetric raises until it has run once. The results are stored together under the lock, so a
// reader never sees a mix of old and new values.
void TqelFieldSettings::InitiateGPSOrientation() {
    const double zeroLat = GPSZeroPointLat();
    double cosZeroLat = std::cos(zeroLat * std::numbers::pi / 180.0);
    // On a pole every longitude is the same place: no east-west metres at all.
    const bool onPole = std::abs(cosZeroLat) < 1e-12;
    if (onPole) {
        cosZeroLat = 0;
    }
    // About 8.993e-6 degrees of latitude per metre, whatever the latitude.
    const double latDegreesPerM = 360.0 / (2 * std::numbers::pi * kEarthRadiusM);
    // At 60° latitude the cosine is 0.5, so about 1.80e-5 degrees of longitude per metre.
    const double lonDegreesPerM =
        onPole ? 0.0 : 360.0 / (cosZeroLat * 2 * std::numbers::pi * kEarthRadiusM);

    // a and b are the east and north metres from the negative-X point to the positive-X point.
    const double a = cosZeroLat * (GPSPointPosXLon() - GPSPointNegXLon()) * kEarthRadiusM *
                     std::numbers::pi / 180.0;
    const double b =
        (GPSPointPosXLat() - GPSPointNegXLat()) * kEarthRadiusM * std::numbers::pi / 180.0;
    // a < 0 adds π so the angle covers the whole circle: a = -1, b = 0 gives π. The results span
    // [-π/2, 3π/2).
    double angle = 0;
    if (a == 0) {
        angle = b >= 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    } else if (a > 0) {
        angle = std::atan(b / a);
    } else if (a < 0) {
        angle = std::atan(b / a) + std::numbers::pi;
    }
    std::lock_guard lock(FGPSLock);
    FGPSFieldAngle = angle;
    FGPSLatDegreesPerM = latDegreesPerM;
    FGPSLonDegreesPerM = lonDegreesPerM;
    FGPSInitiated = true;
}

// Takes the point's offset from the zero point in degrees, divides it by the degrees per metre and
// multiplies by 1000 to get millimetres. It then rotates by -angle so the x axis runs along the
// reference line. A point 0.0001° north of the zero point with angle 0 gives Y ≈ 0.0001 / 8.993e-6
// m ≈ 11120 mm.
RqelPositionRec TqelFieldSettings::GPStoMetric(qel::Latitude aLatitude,
                                               qel::Longitude aLongitude) const {
    double angle = 0;
    double latDegreesPerM = 0;
    double lonDegreesPerM = 0;
    {
        std::lock_guard lock(FGPSLock);
        if (!FGPSInitiated) {
            throw EInvalidOp(QStringLiteral("GPStoMetric: the GPS orientation is not initiated"));
        }
        angle = FGPSFieldAngle;
        latDegreesPerM = FGPSLatDegreesPerM;
        lonDegreesPerM = FGPSLonDegreesPerM;
    }
    // On a pole the east-west scale is 0 and x stays 0.
    double x = lonDegreesPerM == 0
                   ? 0.0
                   : (aLongitude.Degrees - GPSZeroPointLon()) * 1000.0 / lonDegreesPerM;
    double y = (aLatitude.Degrees - GPSZeroPointLat()) * 1000.0 / latDegreesPerM;
    RotatePointF(x, y, -angle);
    RqelPositionRec result = RqelPositionRec::Create();
    result.Clear();
    result.XinMM = qel::RoundToInt32(x);
    result.YinMM = qel::RoundToInt32(y);
    return result;
}

// --- Transposition ---

double TqelFieldSettings::TransposeRotation() const {
    std::lock_guard lock(FTransposeLock);
    return FTransposeRotation;
}

// Radians. The cosine and sine are cached with the angle under the same lock, so TransposePos does
// not recompute them.
void TqelFieldSettings::setTransposeRotation(double aValue) {
    std::lock_guard lock(FTransposeLock);
    FTransposeRotation = aValue;
    FTransposeCos = std::cos(aValue);
    FTransposeSin = std::sin(aValue);
}

int32_t TqelFieldSettings::TransposeXinMM() const {
    std::lock_guard lock(FTransposeLock);
    return FTransposeXinMM;
}

void TqelFieldSettings::setTransposeXinMM(int32_t aValue) {
    std::lock_guard lock(FTransposeLock);
    FTransposeXinMM = aValue;
}

int32_t TqelFieldSettings::TransposeYinMM() const {
    std::lock_guard lock(FTransposeLock);
    return FTransposeYinMM;
}

void TqelFieldSettings::setTransposeYinMM(int32_t aValue) {
    std::lock_guard lock(FTransposeLock);
    FTransposeYinMM = aValue;
}

// Rotates first, then shifts: with rotation 0 and offset (1000, 0), (500, 200) becomes (1500,
// 200). A position at exactly (0, 0) is returned unchanged, neither rotated nor shifted.
RqelPositionRec TqelFieldSettings::TransposePos(const RqelPositionRec& aPos) const {
    RqelPositionRec result = aPos;
    if (aPos.XinMM == 0 && aPos.YinMM == 0) {
        return result;
    }
    std::lock_guard lock(FTransposeLock);
    result.Rotate(FTransposeCos, FTransposeSin);
    // Raises EInvalidOp when the shifted coordinate leaves the int32 range.
    result.XinMM = CheckedSum(result.XinMM, FTransposeXinMM, "TransposePos");
    result.YinMM = CheckedSum(result.YinMM, FTransposeYinMM, "TransposePos");
    return result;
}

// Undoes TransposePos in reverse order: it removes the offset first, then rotates back by the
// negated rotation.
RqelPositionRec TqelFieldSettings::RevertePos(const RqelPositionRec& aPos) const {
    RqelPositionRec result = aPos;
    std::lock_guard lock(FTransposeLock);
    // Negated in 64 bits, so an offset of INT32_MIN does not overflow when negated.
    result.XinMM = CheckedSum(result.XinMM, -int64_t{FTransposeXinMM}, "RevertePos");
    result.YinMM = CheckedSum(result.YinMM, -int64_t{FTransposeYinMM}, "RevertePos");
    result.RotateRAD(-FTransposeRotation);
    return result;
}

// Sets the identity transform (cos 1, sin 0, no offset), after which TransposePos returns
// positions unchanged.
void TqelFieldSettings::TransposeClear() {
    std::lock_guard lock(FTransposeLock);
    FTransposeRotation = 0;
    FTransposeCos = 1;
    FTransposeSin = 0;
    FTransposeXinMM = 0;
    FTransposeYinMM = 0;
}

// --- Cameras and ball-tracking servers ---

qel::CameraIndexSet TqelFieldSettings::EnabledCameraIndexes() const {
    // Returns a copy, so callers can use it without the lock.
    std::lock_guard lock(FListLock);
    return FEnabledCameraIndexes;
}

void TqelFieldSettings::setEnabledCameraIndexes(const qel::CameraIndexSet& aValue) {
    std::lock_guard lock(FListLock);
    FEnabledCameraIndexes = aValue;
}

// The set ignores a camera that is already enabled.
void TqelFieldSettings::EnableCamera(uint8_t aCameraIndex) {
    std::lock_guard lock(FListLock);
    FEnabledCameraIndexes.include(aCameraIndex);
}

void TqelFieldSettings::ClearBTS() {
    std::lock_guard lock(FListLock);
    FBTSIds.clear();
}

// ID 0 is ignored, which lets EnabledBTSID use 0 for none; an ID already in the list is ignored
// too. The list keeps the order in which IDs were first enabled.
void TqelFieldSettings::EnableBTS(uint8_t aBTSId) {
    std::lock_guard lock(FListLock);
    if (aBTSId != 0 && std::find(FBTSIds.begin(), FBTSIds.end(), aBTSId) == FBTSIds.end()) {
        FBTSIds.push_back(aBTSId);
    }
}

// An index out of range gives 0.
uint8_t TqelFieldSettings::EnabledBTSID(int aIndex) const {
    std::lock_guard lock(FListLock);
    return aIndex >= 0 && static_cast<size_t>(aIndex) < FBTSIds.size() ? FBTSIds[aIndex] : 0;
}

int TqelFieldSettings::EnabledBTSIDCount() const {
    std::lock_guard lock(FListLock);
    return static_cast<int>(FBTSIds.size());
}

// Takes one locked copy through btsIds, then builds the set from it without the lock.
qel::CameraIndexSet TqelFieldSettings::EnabledBTSIDs() const {
    qel::CameraIndexSet result;
    for (uint8_t id : btsIds()) {
        result.include(id);
    }
    return result;
}

std::vector<uint8_t> TqelFieldSettings::btsIds() const {
    std::lock_guard lock(FListLock);
    return FBTSIds;
}

// Gives null for an index out of range or when ServerConfig() gives none; otherwise it returns
// whatever BallTrackingServerByID returns.
std::shared_ptr<TqelBallTrackingServer> TqelFieldSettings::GetBallTrackingServer(int aIndex) const {
    const uint8_t id = EnabledBTSID(aIndex);
    TqelServerConfig* config = ServerConfig();
    return id != 0 && config ? config->BallTrackingServerByID(id) : nullptr;
}

// --- Power controls ---

QString TqelFieldSettings::EnabledPowerControls() const {
    QString text;
    {
        std::lock_guard lock(FListLock);
        text = FPowerControls.join(u';');
    }
    text.replace(kQuote, QStringLiteral("''"));
    return kQuote + text + kQuote;
}

// Text that starts with a quote is read up to its closing quote, with doubled quotes turned back
// into one; anything after the closing quote is ignored. Each name without "=" gets "=1", so
// 'a;b=0' gives a=1 and b=0. Empty text or a bare pair of quotes gives an empty list.
void TqelFieldSettings::setEnabledPowerControls(const QString& aValue) {
    QString text = aValue;
    if (text.startsWith(kQuote)) {
        QString inner;
        for (qsizetype i = 1; i < text.size(); ++i) {
            if (text[i] == kQuote) {
                if (i + 1 < text.size() && text[i + 1] == kQuote) {
                    inner += kQuote;
                    ++i;
                    continue;
                }
                break;
            }
            inner += text[i];
        }
        // When the quotes held nothing, the text is kept as given, and the check for a bare pair
        // of quotes below then gives an empty list.
        if (!inner.isEmpty()) {
            text = inner;
        }
    }
    QStringList entries;
    if (!text.isEmpty() && text != QStringLiteral("''")) {
        entries = text.split(u';');
        for (QString& entry : entries) {
            if (!entry.contains(u'=')) {
                entry += QStringLiteral("=1");  // a name alone is switched on
            }
        }
    }
    std::lock_guard lock(FListLock);
    FPowerControls = entries;
}

void TqelFieldSettings::ClearPowerControls() {
    std::lock_guard lock(FListLock);
    FPowerControls.clear();
}

// Returns -1 when no entry has this name, or when the value after the first "=" is not an integer.
int32_t TqelFieldSettings::GetPowerControlState(const QString& aDeviceName) const {
    std::lock_guard lock(FListLock);
    const qsizetype index = FindEntry(FPowerControls, aDeviceName);
    if (index < 0) {
        return -1;
    }
    const QString& entry = FPowerControls[index];
    return VarToIntDef(QVariant(entry.mid(entry.indexOf(u'=') + 1)), -1);
}

// Replaces the first entry whose name matches, ignoring case, and takes on the new name's case;
// otherwise the entry is appended.
void TqelFieldSettings::SetPowerControlState(const QString& aDeviceName, int32_t Value) {
    const QString entry = aDeviceName + u'=' + QString::number(Value);
    std::lock_guard lock(FListLock);
    const qsizetype index = FindEntry(FPowerControls, aDeviceName);
    if (index < 0) {
        FPowerControls.append(entry);
    } else {
        FPowerControls[index] = entry;
    }
}

// --- Assign ---

bool TqelFieldSettings::Assign(const TqelFieldSettings& Value) {
    // The three lists are copied first, each through its own lock, so the same snapshot is both
    // compared and copied.
    const qel::CameraIndexSet cameras = Value.EnabledCameraIndexes();
    const QString powerControls = Value.EnabledPowerControls();
    const std::vector<uint8_t> servers = Value.btsIds();

    // Power controls are compared in their quoted text form. Server IDs are compared as ordered
    // lists, so the same IDs in another order count as a change. The GPS doubles go through
    // Differs.
    const bool differs =
        cameras != EnabledCameraIndexes() ||
        Value.AbatecSettingsDirectory() != AbatecSettingsDirectory() ||
        Value.FieldName() != FieldName() || Value.FieldID() != FieldID() ||
        powerControls != EnabledPowerControls() || Value.FieldBoxXLeft() != FieldBoxXLeft() ||
        Value.FieldBoxYBottom() != FieldBoxYBottom() ||
        Value.FieldBoxXRight() != FieldBoxXRight() || Value.FieldBoxYTop() != FieldBoxYTop() ||
        Value.SystemType() != SystemType() || servers != btsIds() ||
        Value.PosiStageNetEnabled() != PosiStageNetEnabled() ||
        Value.GameOnEnabled() != GameOnEnabled() || Value.StoreLiveData() != StoreLiveData() ||
        Value.SCGEnabled() != SCGEnabled() || Value.NokiaEnabled() != NokiaEnabled() ||
        Value.QualogyEnabled() != QualogyEnabled() || Value.AMQPEnabled() != AMQPEnabled() ||
        Value.IPAbatecServer() != IPAbatecServer() || Value.IPDataReceiver() != IPDataReceiver() ||
        Value.IPControlePC() != IPControlePC() ||
        Value.NumberOfBaseStations() != NumberOfBaseStations() || Value.EPCHUB() != EPCHUB() ||
        Value.LPMPathLinux() != LPMPathLinux() || Value.LPMPort() != LPMPort() ||
        Value.MeasurementBoxXLeft() != MeasurementBoxXLeft() ||
        Value.MeasurementBoxYBottom() != MeasurementBoxYBottom() ||
        Value.MeasurementBoxXRight() != MeasurementBoxXRight() ||
        Value.MeasurementBoxYTop() != MeasurementBoxYTop() ||
        Differs(Value.GPSZeroPointLat(), GPSZeroPointLat()) ||
        Differs(Value.GPSZeroPointLon(), GPSZeroPointLon()) ||
        Differs(Value.GPSPointNegXLat(), GPSPointNegXLat()) ||
        Differs(Value.GPSPointNegXLon(), GPSPointNegXLon()) ||
        Differs(Value.GPSPointPosXLat(), GPSPointPosXLat()) ||
        Differs(Value.GPSPointPosXLon(), GPSPointPosXLon()) ||
        Value.UDPListenPort() != UDPListenPort() || Value.LPMDataProtocol() != LPMDataProtocol() ||
        Value.ZXYUsername() != ZXYUsername() || Value.ZXYPassword() != ZXYPassword() ||
        Value.ZXYDataPort() != ZXYDataPort() || Value.ZXYControlPort() != ZXYControlPort() ||
        Value.ZXYServerIPAddress() != ZXYServerIPAddress() ||
        Value.STSPServerIPAddress() != STSPServerIPAddress() ||
        Value.STSPDataPort() != STSPDataPort();

    // Every value is copied through its setter, so the directory's trailing backslash and the
    // power-control parsing apply again. Assign does not call InitiateGPSOrientation and does not
    // touch the transposition.
    setEnabledCameraIndexes(cameras);
    setAbatecSettingsDirectory(Value.AbatecSettingsDirectory());
    setFieldName(Value.FieldName());
    setFieldID(Value.FieldID());
    setEnabledPowerControls(powerControls);
    setFieldBoxXLeft(Value.FieldBoxXLeft());
    setFieldBoxYBottom(Value.FieldBoxYBottom());
    setFieldBoxXRight(Value.FieldBoxXRight());
    setFieldBoxYTop(Value.FieldBoxYTop());
    setSystemType(Value.SystemType());
    // Rebuilding through EnableBTS keeps the order and drops 0 and duplicates.
    ClearBTS();
    for (uint8_t id : servers) {
        EnableBTS(id);
    }
    setPosiStageNetEnabled(Value.PosiStageNetEnabled());
    setGameOnEnabled(Value.GameOnEnabled());
    setStoreLiveData(Value.StoreLiveData());
    setSCGEnabled(Value.SCGEnabled());
    setNokiaEnabled(Value.NokiaEnabled());
    setQualogyEnabled(Value.QualogyEnabled());
    setAMQPEnabled(Value.AMQPEnabled());
    setIPAbatecServer(Value.IPAbatecServer());
    setIPDataReceiver(Value.IPDataReceiver());
    setIPControlePC(Value.IPControlePC());
    setNumberOfBaseStations(Value.NumberOfBaseStations());
    setEPCHUB(Value.EPCHUB());
    setLPMPathLinux(Value.LPMPathLinux());
    setLPMPort(Value.LPMPort());
    setMeasurementBoxXLeft(Value.MeasurementBoxXLeft());
    setMeasurementBoxYBottom(Value.MeasurementBoxYBottom());
    setMeasurementBoxXRight(Value.MeasurementBoxXRight());
    setMeasurementBoxYTop(Value.MeasurementBoxYTop());
    setGPSZeroPointLat(Value.GPSZeroPointLat());
    setGPSZeroPointLon(Value.GPSZeroPointLon());
    setGPSPointNegXLat(Value.GPSPointNegXLat());
    setGPSPointNegXLon(Value.GPSPointNegXLon());
    setGPSPointPosXLat(Value.GPSPointPosXLat());
    setGPSPointPosXLon(Value.GPSPointPosXLon());
    setUDPListenPort(Value.UDPListenPort());
    setLPMDataProtocol(Value.LPMDataProtocol());
    setZXYUsername(Value.ZXYUsername());
    setZXYPassword(Value.ZXYPassword());
    setZXYDataPort(Value.ZXYDataPort());
    setZXYControlPort(Value.ZXYControlPort());
    setZXYServerIPAddress(Value.ZXYServerIPAddress());
    setSTSPServerIPAddress(Value.STSPServerIPAddress());
    setSTSPDataPort(Value.STSPDataPort());
    return differs;
}

// --- Ini section ---

void TqelFieldSettings::readFromIni(const qel::IniFile& aIni, const QString& aSection,
                                    const qel::FieldSectionDefaults& aDefaults,
                                    const TqelServerConfig& aConfig) {
    // The lambdas bind aSection, so each read names only its key and default.
    const auto readString = [&](const char* aKey, const QString& aDefault) {
        return aIni.ReadString(aSection, QLatin1String(aKey), aDefault);
    };
    const auto readInteger = [&](const char* aKey, int32_t aDefault) {
        return aIni.ReadInteger(aSection, QLatin1String(aKey), aDefault);
    };
    const auto readBool = [&](const char* aKey, bool aDefault) {
        return aIni.ReadBool(aSection, QLatin1String(aKey), aDefault);
    };
    // A missing GPS value gives 0.0. The number is read with the server configuration's decimal
    // separator, as writeToIni writes it.
    const auto readFloat = [&](const char* aKey) {
        return aIni.ReadFloat(aSection, QLatin1String(aKey), 0.0, aConfig.DecimalSeparator());
    };

    setFieldName(readString("FieldName", QString()));
    setFieldID(readInteger("FieldID", 0));
    setAbatecSettingsDirectory(readString("Abatec settings Directory", QString()));
    // WirelessSystem only picks SystemType's default for a file that has no SystemType key.
    const bool wireless = readBool("WirelessSystem", false);
    setSystemType(SystemTypeFromInt(readInteger("SystemType", wireless ? mstLPMWireless : mstLPM)));
    setIPAbatecServer(readString("IP Abatec server", aDefaults.IPAbatecServer));
    setIPControlePC(readString("IP Control PC", aDefaults.IPControlePC));
    setIPDataReceiver(readString("IP Data Receiver", aDefaults.IPDataReceiver));
    // A missing port gives 1134 and a missing base-station count gives 12.
    setLPMPort(readInteger("LPM Port", 1134));
    setLPMPathLinux(readString("LPM Linux Path", QString()));
    setNumberOfBaseStations(readInteger("Number Of Basestations", 12));
    setPosiStageNetEnabled(readBool("PosiStageEnabled", false));
    setGameOnEnabled(readBool("GameOnEnabled", aDefaults.GameOnEnabled));
    setStoreLiveData(readBool("StoreLiveData", aDefaults.StoreLiveData));
    setSCGEnabled(readBool("SCGEnabled", false));
    setNokiaEnabled(readBool("NokiaEnabled", false));
    setQualogyEnabled(readBool("QualogyEnabled", false));
    setAMQPEnabled(readBool("AMQPEnabled", false));
    setEPCHUB(readString("EPC HUB", QString()));
    setEnabledPowerControls(readString("Enabled powercontrols", QString()));
    setFieldBoxXLeft(readInteger("FieldBox X Left", 0));
    setFieldBoxYBottom(readInteger("FieldBox Y Bottom", 0));
    setFieldBoxXRight(readInteger("FieldBox X Right", 0));
    setFieldBoxYTop(readInteger("FieldBox Y Top", 0));
    setMeasurementBoxXLeft(readInteger("MeasurementBox X Left", 0));
    setMeasurementBoxYBottom(readInteger("MeasurementBox Y Bottom", 0));
    setMeasurementBoxXRight(readInteger("MeasurementBox X Right", 0));
    setMeasurementBoxYTop(readInteger("MeasurementBox Y Top", 0));
    // The reference points are only stored here; InitiateGPSOrientation is not run.
    setGPSZeroPointLat(readFloat("GPS Zero Point Lat"));
    setGPSZeroPointLon(readFloat("GPS Zero Point Lon"));
    setGPSPointNegXLat(readFloat("GPS Point Neg X Lat"));
    setGPSPointNegXLon(readFloat("GPS Point Neg X Lon"));
    setGPSPointPosXLat(readFloat("GPS Point Pos X Lat"));
    setGPSPointPosXLon(readFloat("GPS Point Pos X Lon"));
    setUDPListenPort(readInteger("UDP Listen Port", aDefaults.UDPListenPort));
    // The protocol is read as an ordinal, with the caller's default.
    const int32_t protocol = readInteger("LPM Data Protocol", aDefaults.LPMDataProtocol);
    // An ordinal outside the type is damage and gives the file's usual format.
    setLPMDataProtocol(protocol >= dtpDisabled && protocol <= dtpOldShortDataformat
                           ? static_cast<TlpmDataProtocol>(protocol)
                           : dtpMiddleDataFormat);
    // The ZXY and STSP keys default to the LPM values just read.
    setZXYServerIPAddress(readString("ZXY Server IP Address", IPAbatecServer()));
    setZXYDataPort(readInteger("ZXY DataPort", UDPListenPort()));
    setZXYControlPort(readInteger("ZXY ControlPort", LPMPort()));
    setZXYUsername(readString("ZXY Username", QString()));
    // The password read from the file goes through ScrambleText; writeToIni stores it through
    // ScramblePasswordForFile.
    setZXYPassword(ScrambleText(readString("ZXY Password", QString())));
    setSTSPServerIPAddress(readString("STSP Server IP Address", IPAbatecServer()));
    setSTSPDataPort(readInteger("STSP DataPort", LPMPort()));

    // The camera set is emptied first, then each item's low byte is enabled: "1;3" enables cameras
    // 1 and 3.
    setEnabledCameraIndexes({});
    for (const QString& item :
         qel::SplitDelimitedText(readString("Enabled cameras", QString()), u';', false)) {
        EnableCamera(ListItemByte(item));
    }
    ClearBTS();
    // A carried-over server ID is enabled before the file's own IDs, so it comes first in the
    // order. Only its low byte counts, and a file item with the same ID is dropped as a duplicate.
    if (aDefaults.CarriedOverBallTrackingServerID != 0) {
        EnableBTS(static_cast<uint8_t>(aDefaults.CarriedOverBallTrackingServerID & 0xFF));
    }
    for (const QString& item : qel::SplitDelimitedText(
             readString("Enabled balltracking servers", QString()), u';', false)) {
        EnableBTS(ListItemByte(item));
    }
}

// Every key is written unconditionally, defaults included. Floats use the configuration's decimal
// separator, and SystemType and the protocol are written as ordinals.
void TqelFieldSettings::writeToIni(qel::IniFile& aIni, const QString& aSection,
                                   const TqelServerConfig& aConfig) const {
    const auto writeString = [&](const char* aKey, const QString& aValue) {
        aIni.WriteString(aSection, QLatin1String(aKey), aValue);
    };
    const auto writeInteger = [&](const char* aKey, int32_t aValue) {
        aIni.WriteInteger(aSection, QLatin1String(aKey), aValue);
    };
    const auto writeBool = [&](const char* aKey, bool aValue) {
        aIni.WriteBool(aSection, QLatin1String(aKey), aValue);
    };
    const auto writeFloat = [&](const char* aKey, double aValue) {
        aIni.WriteFloat(aSection, QLatin1String(aKey), aValue, aConfig.DecimalSeparator());
    };

    writeString("FieldName", FieldName());
    writeInteger("FieldID", FieldID());
    writeString("Abatec settings Directory", AbatecSettingsDirectory());
    writeInteger("SystemType", SystemType());
    writeString("IP Abatec server", IPAbatecServer());
    writeString("IP Control PC", IPControlePC());
    writeString("IP Data Receiver", IPDataReceiver());
    writeInteger("LPM Port", LPMPort());
    writeString("LPM Linux Path", LPMPathLinux());
    writeInteger("Number Of Basestations", NumberOfBaseStations());
    writeBool("PosiStageEnabled", PosiStageNetEnabled());
    writeBool("GameOnEnabled", GameOnEnabled());
    writeBool("StoreLiveData", StoreLiveData());
    writeBool("SCGEnabled", SCGEnabled());
    writeBool("NokiaEnabled", NokiaEnabled());
    writeBool("QualogyEnabled", QualogyEnabled());
    writeBool("AMQPEnabled", AMQPEnabled());
    writeString("EPC HUB", EPCHUB());
    // Written in the quoted form that setEnabledPowerControls reads back.
    writeString("Enabled powercontrols", EnabledPowerControls());
    writeInteger("FieldBox X Left", FieldBoxXLeft());
    writeInteger("FieldBox Y Bottom", FieldBoxYBottom());
    writeInteger("FieldBox X Right", FieldBoxXRight());
    writeInteger("FieldBox Y Top", FieldBoxYTop());
    writeInteger("MeasurementBox X Left", MeasurementBoxXLeft());
    writeInteger("MeasurementBox Y Bottom", MeasurementBoxYBottom());
    writeInteger("MeasurementBox X Right", MeasurementBoxXRight());
    writeInteger("MeasurementBox Y Top", MeasurementBoxYTop());
    writeFloat("GPS Zero Point Lat", GPSZeroPointLat());
    writeFloat("GPS Zero Point Lon", GPSZeroPointLon());
    writeFloat("GPS Point Neg X Lat", GPSPointNegXLat());
    writeFloat("GPS Point Neg X Lon", GPSPointNegXLon());
    writeFloat("GPS Point Pos X Lat", GPSPointPosXLat());
    writeFloat("GPS Point Pos X Lon", GPSPointPosXLon());
    writeInteger("UDP Listen Port", UDPListenPort());
    writeInteger("LPM Data Protocol", LPMDataProtocol());
    writeString("ZXY Server IP Address", ZXYServerIPAddress());
    writeInteger("ZXY DataPort", ZXYDataPort());
    writeInteger("ZXY ControlPort", ZXYControlPort());
    writeString("ZXY Username", ZXYUsername());
    writeString("ZXY Password", qel::ScramblePasswordForFile(
                                    aSection, QStringLiteral("ZXY Password"), ZXYPassword()));
    writeString("STSP Server IP Address", STSPServerIPAddress());
    writeInteger("STSP DataPort", STSPDataPort());

    // Indexes at or beyond the camera count name no camera and are dropped.
    const qel::CameraIndexSet cameras = EnabledCameraIndexes();
    QStringList cameraItems;
    // Only indexes below both CamCount and the set's capacity are written: with a CamCount of 4,
    // {1, 5} is written as "1".
    const int cameraCount = std::min(aConfig.CamCount(), qel::CameraIndexSet::Capacity);
    for (int i = 0; i < cameraCount; ++i) {
        if (cameras.contains(i)) {
            cameraItems.append(QString::number(i));
        }
    }
    writeString("Enabled cameras", cameraItems.join(u';'));
    QStringList serverItems;
    // Server IDs are written in the order they were enabled, so a reload keeps that order.
    for (uint8_t id : btsIds()) {
        serverItems.append(QString::number(id));
    }
    writeString("Enabled balltracking servers", serverItems.join(u';'));
}
