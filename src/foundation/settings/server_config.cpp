/*
 * Loads the server's settings from an INI file next to the executable and saves them back, moving
 * keys from older file layouts into their current places. It also holds the lists of fields, power
 * controls, ball-tracking servers, cameras and users behind FListLock. load reads the file version
 * first, because password reading depends on it. It then reads the sections in a fixed order that
 * fills a FieldSectionDefaults, which the numbered field sections use for keys they lack. Save
 * writes version 1, removes the carried-over keys and renumbers the list sections from 1.
 * ServerConfig creates one process-wide instance on first call and frees it when static objects
 * are torn down.
 */
#include "foundation/settings/server_config.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QVariant>
#include <algorithm>
#include <array>

#include "foundation/settings/client_config.h"
#include "foundation/settings/settings_write_rules.h"
#include "foundation/system/relative_paths.h"
#include "foundation/text_utils.h"
#include "platform/exception.h"
#include "platform/ini_file.h"
#include "platform/text_compare.h"

namespace {

// Fixed section names; kOldLPM and kOldServer are older sections whose ports load moves into
// [General], and both load and Save erase them afterwards.
const QString kGeneral = QStringLiteral("General");
const QString kControl = QStringLiteral("Control");
const QString kFiles = QStringLiteral("Files");
const QString kStartSignal = QStringLiteral("Start Signal");
const QString kDatabase = QStringLiteral("Qelvani Database Connection");
const QString kOldLPM = QStringLiteral("LPM");
const QString kOldServer = QStringLiteral("Server");

// Templates for numbered sections; %1 takes a 1-based list position, so the first field is read
// from and written to "Field 1".
const QString kFieldSection = QStringLiteral("Field %1");
const QString kPowerControlSection = QStringLiteral("Power control %1");
const QString kBallTrackingSection = QStringLiteral("BallTracking server %1");
const QString kCameraSection = QStringLiteral("Dome %1");

// Fallbacks used when the key is missing, and also when the port read is 0.
constexpr int32_t kDefaultServerPort = 2378;
constexpr int32_t kDefaultUDPListenPort = 70;
constexpr int32_t kDefaultLPMDataProtocol = 2;
// Sections beyond the count are erased up to this number when the lists are saved.
constexpr int kErasedSectionLimit = 100;
// Placeholder text written in place of a password; ReadPassword answers it with the caller's
// default rather than a password.
const QString kHiddenPassword = QStringLiteral("******");

// The rates of TBaudRate from br110 on.
constexpr std::array<int32_t, 15> kBaudRates = {110,   300,   600,    1200,   2400,
                                                4800,  9600,  14400,  19200,  38400,
                                                56000, 57600, 115200, 128000, 256000};

// The four [Control] keys of the older form with a single ball-tracking server; load turns them
// into one server entry and both load and Save delete them.
const QString kOldBallTrackingKeys[] = {
    QStringLiteral("Balltracking Enabled"), QStringLiteral("Balltracking server IP"),
    QStringLiteral("Balltracking server Port"), QStringLiteral("Balltracking Record Ball Data")};

// gLoaderLock covers only copying and swapping gCamFieldObjectLoader, never the call to the loader
// itself.
std::mutex gLoaderLock;
qel::CamFieldObjectLoader gCamFieldObjectLoader;

// With a trailing delimiter, as the folder defaults of the file are.
QString ExecutableFolderPath() {
    QString folder = qel::ExecutableFolder();
    // Either delimiter counts, so a path already ending in a backslash does not get a second
    // delimiter.
    if (!folder.endsWith(u'/') && !folder.endsWith(u'\\')) {
        folder += u'/';
    }
    return folder;
}

bool FileExists(const QString& aFileName) {
    // An empty name is rejected before QFileInfo is asked; a directory with the given name does
    // not count as a file.
    return !aFileName.isEmpty() && QFileInfo(aFileName).isFile();
}

int32_t Bounded(int32_t aCount, int32_t aLimit) {
    // Negative counts from a damaged file become 0, so the loading loops run no times; a count
    // above the limit is cut to the limit.
    return std::clamp(aCount, 0, aLimit);
}

bool IsDefaultField(const std::shared_ptr<TqelFieldSettings>& aField) {
    // A field with an empty name is the default field; load and DefaultField look for it with this
    // test.
    return aField->FieldName().isEmpty();
}

void SortByFieldName(std::vector<std::shared_ptr<TqelFieldSettings>>& aFields) {
    // Stable sort, so fields whose names compare equal under qel::CompareText keep the order they
    // had in the file.
    std::stable_sort(aFields.begin(), aFields.end(), [](const auto& aLeft, const auto& aRight) {
        return qel::CompareText(aLeft->FieldName(), aRight->FieldName()) < 0;
    });
}

template <typename TList>
void CheckIndex(const TList& aList, int aIndex, const char* aListName) {
    // The sign is tested before the cast, so a negative index cannot wrap to a large size_t; for
    // an empty list the message reads "0..-1".
    if (aIndex < 0 || static_cast<size_t>(aIndex) >= aList.size()) {
        throw EArgumentOutOfRangeException(QStringLiteral("%1 index %2 is outside 0..%3")
                                               .arg(QLatin1String(aListName))
                                               .arg(aIndex)
                                               .arg(static_cast<qsizetype>(aList.size()) - 1));
    }
}

}  // namespace

namespace qel {

CamFieldObjectLoader SetCamFieldObjectLoader(CamFieldObjectLoader aLoader) {
    // The new loader goes in and the old one comes out in one step under the lock; the previous
    // loader is returned so a caller can put it back.
    std::lock_guard lock(gLoaderLock);
    std::swap(gCamFieldObjectLoader, aLoader);
    return aLoader;
}

QChar SystemDecimalSeparator() {
    // Only ',' or '.' are returned: a locale whose decimal point starts with anything else gets
    // '.'.
    return QLocale::system().decimalPoint().startsWith(u',') ? QChar(u',') : QChar(u'.');
}

}  // namespace qel

// The separator is fixed once here from the system locale and later used to read and write
// "Position Change".
TqelServerConfig::TqelServerConfig() : FDecimalSeparator(qel::SystemDecimalSeparator().unicode()) {
    const QString folder = ExecutableFolderPath();
    // The executable's name with ".ini" in place of its extension, in its folder.
    FIniFileName.set(folder +
                     QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() +
                     QStringLiteral(".ini"));
    // All folder defaults are the executable folder with a trailing delimiter, so they hold usable
    // values before load runs.
    FQelFileLocation.set(folder);
    FFieldDirectory.set(folder);
    FLPMSavePath.set(folder);
    initCameraControlFolders();
}

TqelServerConfig::~TqelServerConfig() = default;

// --- Setters with rules of their own ---

void TqelServerConfig::setServerPort(const QString& aValue) {
    // The text goes through VarToIntDef with kDefaultServerPort as the fallback value.
    store(FServerPort, VarToIntDef(QVariant(aValue), kDefaultServerPort));
}

void TqelServerConfig::setStoreLiveDataInterval(int32_t aValue) {
    // An equal value returns before rounding, so setting the same interval again does not mark the
    // object modified.
    if (FStoreLiveDataInterval == aValue) {
        return;
    }
    // Multiples of 100, halves upward; 64-bit so that the largest values cannot overflow.
    const int64_t rounded = aValue < 100 ? 100 : (int64_t{aValue} + 50) / 100 * 100;
    // Worked values: 99 gives 100, 149 gives (149+50)/100*100 = 100, 150 gives 200; INT32_MAX
    // rounds to 2147483700, which is cut to INT32_MAX/100*100 = 2147483600.
    FStoreLiveDataInterval =
        static_cast<int32_t>(std::min<int64_t>(rounded, INT32_MAX / 100 * 100));
    markModified();
}

void TqelServerConfig::storeFolder(qel::SharedText& aField, const QString& aValue) {
    // The comparison is made with the value as given, before a delimiter is added.
    if (aField.get() == aValue) {
        return;
    }
    // Either delimiter ends a folder: the file may come from a Windows installation.
    const bool delimited = aValue.endsWith(u'/') || aValue.endsWith(u'\\');
    aField.set(delimited ? aValue : aValue + u'/');
    markModified();
}

void TqelServerConfig::setCamFieldDef(const QString& aValue) {
    if (FCamFieldDef.get() == aValue) {
        return;
    }
    FCamFieldDef.set(aValue);
    // Marked modified also when there is no such file: the name has changed.
    markModified();
    // Reloaded at once, so FCamFieldLines and FCamFieldAreas always belong to the current name;
    // load calls this after LoadCameras.
    ReloadCamFieldObjects();
}

void TqelServerConfig::ReloadCamFieldObjects() {
    // Cleared first, so with no loader installed or a failed load both lists end up empty instead
    // of keeping the previous file's objects.
    FCamFieldLines.set({});
    FCamFieldAreas.set({});
    qel::CamFieldObjectLoader loader;
    {
        std::lock_guard lock(gLoaderLock);
        // Copied under the lock and called outside it, so a slow loader does not hold gLoaderLock
        // and SetCamFieldObjectLoader can run meanwhile.
        loader = gCamFieldObjectLoader;
    }
    QStringList lines;
    QStringList areas;
    const QString name = FCamFieldDef.get();
    const TqelClientConfig* client = ClientConfig();
    // The name is appended to the client's FieldDir with no delimiter added, e.g. "D:/fields/" +
    // "pitch.def"; with no client configuration the name is used as it stands.
    const QString path = client ? client->FieldDir() + name : name;
    // Both lists are filled only when the loader reports success.
    if (loader && loader(path, lines, areas)) {
        FCamFieldLines.set(lines);
        FCamFieldAreas.set(areas);
    }
}

QString TqelServerConfig::GetSelectedLanguage() const {
    // The fallback order is the selected language, then the default language, then "en" when both
    // are empty.
    QString language = SelectedLanguage();
    if (language.isEmpty()) {
        language = DefaultLanguage();
    }
    return language.isEmpty() ? QStringLiteral("en") : language;
}

QString TqelServerConfig::UserFile() const {
    // The stored name stays as written and is only expanded when read, so saveFileKeys can write
    // relative names back unchanged.
    return ExpandRelativeFileName(FUserFile.get());
}

QString TqelServerConfig::TransponderFile() const {
    return ExpandRelativeFileName(FTransponderFile.get());
}

// --- Passwords ---

QString TqelServerConfig::ReadPassword(const qel::IniFile& aIni, const QString& aSection,
                                       const QString& aKey, const QString& aDefault) const {
    // Files before version 1 hold the scrambled text without base64; a missing key reads as the
    // placeholder and therefore also gives aDefault.
    if (FileVersion() < 1) {
        const QString text = aIni.ReadString(aSection, aKey, kHiddenPassword);
        return text == kHiddenPassword ? aDefault : ScrambleText(text);
    }
    // From version 1 on, a missing key and the placeholder give aDefault, while an empty value
    // gives an empty password.
    if (!aIni.ValueExists(aSection, aKey)) {
        return aDefault;
    }
    const QString text = aIni.ReadString(aSection, aKey, QString());
    if (text.isEmpty()) {
        return QString();
    }
    if (text == kHiddenPassword) {
        return aDefault;
    }
    // The stored text is decoded from base64, read as UTF-8 and then passed through ScrambleText.
    return ScrambleText(QString::fromUtf8(QByteArray::fromBase64(text.toLatin1())));
}

void TqelServerConfig::WritePassword(qel::IniFile& aIni, const QString& aSection,
                                     const QString& aKey, const QString& Value) const {
    // Always written in the version-1 form: scrambled, UTF-8 bytes, then base64 stored as Latin-1
    // text; Save writes version 1 so that the next load reads it that way.
    const QString scrambled = qel::ScramblePasswordForFile(aSection, aKey, Value);
    aIni.WriteString(aSection, aKey, QString::fromLatin1(scrambled.toUtf8().toBase64()));
}

// --- load ---

void TqelServerConfig::load(const QString& aFileName) {
    if (!aFileName.isEmpty()) {
        // An empty name keeps the current IniFileName.
        setIniFileName(aFileName);
    }
    // Changes to this copy (the carried-over old keys) are never written by load.
    qel::IniFile ini(IniFileName());
    // Read before anything else, because ReadPassword, used while the sections are read, branches
    // on FileVersion.
    FFileVersion = ini.ReadInteger(kGeneral, QStringLiteral("Server IniFile Version"), 0);

    // Collects values that the numbered field sections use where their own keys are missing; the
    // steps below fill it, so they must run before loadFieldSettings.
    qel::FieldSectionDefaults defaults;
    // In an older file the UDP port lives in [LPM]; it is copied into [General] in the in-memory
    // copy, and the data protocol takes its default because that form has no protocol key.
    if (ini.ValueExists(kOldLPM, QStringLiteral("Port"))) {
        defaults.UDPListenPort = ini.ReadInteger(kOldLPM, QStringLiteral("Port"), 70);
        ini.WriteInteger(kGeneral, QStringLiteral("UDP Listen Port"), defaults.UDPListenPort);
        ini.DeleteKey(kOldLPM, QStringLiteral("Port"));
        defaults.LPMDataProtocol = kDefaultLPMDataProtocol;
    } else {
        defaults.UDPListenPort =
            ini.ReadInteger(kGeneral, QStringLiteral("UDP Listen Port"), kDefaultUDPListenPort);
        defaults.LPMDataProtocol =
            ini.ReadInteger(kGeneral, QStringLiteral("LPM Data protocol"), kDefaultLPMDataProtocol);
    }
    // A port of 0 counts as missing.
    if (defaults.UDPListenPort == 0) {
        defaults.UDPListenPort = kDefaultUDPListenPort;
    }
    // Erased only in the in-memory copy; Save's removeCarriedOverKeys does the same in the file.
    ini.EraseSection(kOldLPM);

    // Starts from the current FServerPort, so when neither key exists the port is kept.
    int32_t port = FServerPort;
    if (ini.ValueExists(kOldServer, QStringLiteral("Port"))) {
        port = ini.ReadInteger(kOldServer, QStringLiteral("Port"), port);
        ini.WriteInteger(kGeneral, QStringLiteral("TCP Server Port"), port);
        ini.DeleteKey(kOldServer, QStringLiteral("Port"));
    } else {
        port = ini.ReadInteger(kGeneral, QStringLiteral("TCP Server Port"), port);
    }
    FServerPort = port == 0 ? kDefaultServerPort : port;
    ini.EraseSection(kOldServer);

    // Two steps: first the qelClient.ini in the executable folder if it exists, otherwise empty;
    // then the file's "Client Ini Location", which defaults to that value, replaces it only when
    // the path resolved by ProgramRelativePath names an existing file.
    QString clientIni = ExecutableFolderPath() + QStringLiteral("qelClient.ini");
    setClientIni(FileExists(clientIni) ? clientIni : QString());
    clientIni = ini.ReadString(kGeneral, QStringLiteral("Client Ini Location"), FClientIni.get());
    if (FileExists(qel::ProgramRelativePath(clientIni))) {
        setClientIni(clientIni);
    }

    // The order matters: loadControlKeys puts the IP addresses into defaults, and
    // loadBallTrackingServers records the carried-over server's ID, both before loadFieldSettings
    // reads the field sections.
    loadGeneralKeys(ini, defaults);
    loadControlKeys(ini, defaults);
    loadFileKeys(ini, defaults);
    loadStartSignalKeys(ini);
    setDatabaseConnectionString(
        ini.ReadString(kDatabase, QStringLiteral("ConnectionString"), QString()));
    loadPartnerKeys(ini, defaults);

    // The same open copy is passed on, so camera sections see the keys as changed above;
    // LoadCameras clamps the count again.
    LoadCameras(
        Bounded(ini.ReadInteger(kGeneral, QStringLiteral("Camera Count"), 0), qel::kMaxCameraCount),
        &ini);
    // Set after the cameras are loaded; setCamFieldDef reloads the camera field objects when the
    // name differs.
    setCamFieldDef(
        ini.ReadString(kGeneral, QStringLiteral("Camera Field Definition Field"), QString()));
    loadBallTrackingServers(ini, defaults);
    loadFieldSettings(ini, defaults);
    loadPowerControls(ini);
    // Cleared last, because the setters above mark the object modified.
    setModified(false);
}

void TqelServerConfig::loadGeneralKeys(const qel::IniFile& aIni,
                                       qel::FieldSectionDefaults& aDefaults) {
    // Some keys default to the current value, so a missing key keeps what the object holds; others
    // default to fixed values such as false and reset it.
    setCreateQelfile(aIni.ReadBool(kGeneral, QStringLiteral("Create QEL-file"), false));
    setQelFileLocation(
        aIni.ReadString(kGeneral, QStringLiteral("Qel File Location"), ExecutableFolderPath()));
    setAllClientsCanBeMain(
        aIni.ReadBool(kGeneral, QStringLiteral("All Client Can Be Main"), AllClientsCanBeMain()));
    setPositionSensitivity(
        aIni.ReadInteger(kGeneral, QStringLiteral("Position Sensitivity"), PositionSensitivity()));
    setPositionOffsetCOM(
        aIni.ReadInteger(kGeneral, QStringLiteral("Position Offset"), PositionOffsetCOM()));
    setPositionOffsetIP(
        aIni.ReadInteger(kGeneral, QStringLiteral("Position Offset IP"), PositionOffsetIP()));
    setPositionIntervalCOM(
        aIni.ReadInteger(kGeneral, QStringLiteral("Position Interval"), PositionIntervalCOM()));
    setPositionIntervalIP(
        aIni.ReadInteger(kGeneral, QStringLiteral("Position Interval IP"), PositionIntervalIP()));
    setPositionChange(aIni.ReadFloat(kGeneral, QStringLiteral("Position Change"), PositionChange(),
                                     DecimalSeparator()));
    setMinMovementInMM(
        aIni.ReadInteger(kGeneral, QStringLiteral("Minimal movement"), MinMovementInMM()));
    setSendPositionData(
        aIni.ReadBool(kGeneral, QStringLiteral("Send Position Data"), SendPositionData()));
    setUseSingleComPort(
        aIni.ReadBool(kGeneral, QStringLiteral("Use Single Comport"), UseSingleComPort()));
    setSingleComPort(aIni.ReadString(kGeneral, QStringLiteral("Single Comport"), SingleComPort()));
    setAccelerometer(aIni.ReadBool(kGeneral, QStringLiteral("Accelerometer"), Accelerometer()));
    setShowTelemetryAsHosand(
        aIni.ReadBool(kGeneral, QStringLiteral("Show hosand"), ShowTelemetryAsHosand()));
    setHosandModulesInSystem(
        aIni.ReadBool(kGeneral, QStringLiteral("Hosand in system"), HosandModulesInSystem()));
    setTransponderHeightinMM(
        aIni.ReadInteger(kGeneral, QStringLiteral("Transponder height"), TransponderHeightinMM()));
    setRestrictAccess(
        aIni.ReadBool(kGeneral, QStringLiteral("Restricted Access"), RestrictAccess()));
    setFieldDirectory(
        aIni.ReadString(kGeneral, QStringLiteral("Field directory"), FieldDirectory()));
    setFieldSelectionRequired(
        aIni.ReadBool(kGeneral, QStringLiteral("Field selection required"), false));
    setAutoActivateDefaultPreparation(
        aIni.ReadBool(kGeneral, QStringLiteral("Auto activate default preparation"), false));
    setDefaultLanguage(
        aIni.ReadString(kGeneral, QStringLiteral("Default Language"), DefaultLanguage()));
    // An empty selected language takes the default language just read.
    if (SelectedLanguage().isEmpty()) {
        setSelectedLanguage(DefaultLanguage());
    }
    // This default is a fixed number rather than the current value, so a missing key resets the
    // port.
    setWebServerInterfacePort(aIni.ReadInteger(kGeneral, QStringLiteral("WebServer Port"), 12345));
    setNTPTimeServer(aIni.ReadString(kGeneral, QStringLiteral("NTP Timeserver"), NTPTimeServer()));
    setAutoSelectFollowing(aIni.ReadBool(kGeneral, QStringLiteral("AutoSelectFollowing"), false));
}

void TqelServerConfig::loadControlKeys(const qel::IniFile& aIni,
                                       qel::FieldSectionDefaults& aDefaults) {
    setIPAbatecServer(
        aIni.ReadString(kControl, QStringLiteral("IP Abatec server"), IPAbatecServer()));
    setIPControlePC(aIni.ReadString(kControl, QStringLiteral("IP Control PC"), IPControlePC()));
    setIPUPDReceiverPC(
        aIni.ReadString(kControl, QStringLiteral("IP Data Receiver"), IPUPDReceiverPC()));
    // Copied after the setters ran, so the field defaults carry the addresses as the setters
    // stored them.
    aDefaults.IPAbatecServer = IPAbatecServer();
    aDefaults.IPControlePC = IPControlePC();
    aDefaults.IPDataReceiver = IPUPDReceiverPC();
    setEnableRemoteControl(
        aIni.ReadBool(kControl, QStringLiteral("Enable remote control"), EnableRemoteControl()));
    setLogCommunication(
        aIni.ReadBool(kControl, QStringLiteral("Log communication"), LogCommunication()));
    setLPMPauseTimeInMS(aIni.ReadInteger(kControl, QStringLiteral("Transponder Pause Time in MS"),
                                         LPMPauseTimeInMS()));
    setLPMTPInFieldMM(
        aIni.ReadInteger(kControl, QStringLiteral("Transponder In Field mm"), LPMTPInFieldMM()));
    setLPMTPOffFieldMM(
        aIni.ReadInteger(kControl, QStringLiteral("Transponder Off Field mm"), LPMTPOffFieldMM()));
    setLPMTPOffFieldTimeMS(aIni.ReadInteger(
        kControl, QStringLiteral("Transponder off-field time ms"), LPMTPOffFieldTimeMS()));
    // These two flags reset to false when their keys are missing.
    setLPMTransponder3D(aIni.ReadBool(kControl, QStringLiteral("LPM Transponder 3D"), false));
    setLPMStoreDataLog(aIni.ReadBool(kControl, QStringLiteral("LPM Store Data.log"), false));
    setLPMSavePath(
        aIni.ReadString(kControl, QStringLiteral("LPM Save path"), ExecutableFolderPath()));
}

void TqelServerConfig::loadFileKeys(const qel::IniFile& aIni,
                                    qel::FieldSectionDefaults& aDefaults) {
    setUserFile(aIni.ReadString(kFiles, QStringLiteral("Users"), FUserFile.get()));
    setTransponderFile(
        aIni.ReadString(kFiles, QStringLiteral("Transponders"), FTransponderFile.get()));
    setVideoDir(aIni.ReadString(kFiles, QStringLiteral("VideoDir"), FVideoDir.get()));
    setCleanupVideo(
        aIni.ReadBool(kFiles, QStringLiteral("Cleanup after recording"), CleanupVideo()));
    setCleanupLPMFiles(
        aIni.ReadBool(kFiles, QStringLiteral("Cleanup LPM files"), CleanupLPMFiles()));
    // Read only into the field-section defaults; nothing else in this file uses it.
    aDefaults.StoreLiveData = aIni.ReadBool(kFiles, QStringLiteral("Store Livedata"), false);
    // Taken as read: the setter's rounding is for the operator's input.
    FStoreLiveDataInterval = aIni.ReadInteger(kFiles, QStringLiteral("Store Livedata Interval"),
                                              StoreLiveDataInterval());
}

void TqelServerConfig::loadStartSignalKeys(const qel::IniFile& aIni) {
    setStartSignalEnabled(aIni.ReadBool(kStartSignal, QStringLiteral("Enabled"), false));
    setStartSignalComPort(aIni.ReadString(kStartSignal, QStringLiteral("Comport"), QString()));
    // Only 5 to 8 are accepted and mapped to ordinals 0 to 3, e.g. 8 gives 3; any other value
    // leaves the current setting, and saveStartSignalKeys adds 5 back.
    const int32_t dataBits = aIni.ReadInteger(kStartSignal, QStringLiteral("Databits"), 8);
    if (dataBits >= 5 && dataBits <= 8) {
        setStartSignalDataBits(static_cast<TDataBits>(dataBits - 5));
    }
    // The rate must match a table entry exactly; its position is the offset from br110, e.g. 9600
    // at position 6 gives br110+6, while an unlisted rate such as 9601 gives br57600.
    const int32_t rate = aIni.ReadInteger(kStartSignal, QStringLiteral("BaudRate"), 57600);
    const auto found = std::find(kBaudRates.begin(), kBaudRates.end(), rate);
    setStartSignalBaudRate(found == kBaudRates.end()
                               ? br57600
                               : static_cast<TBaudRate>(br110 + (found - kBaudRates.begin())));
    // An ordinal outside the type is damage: it gives the default like any other bad number.
    const int32_t parity = aIni.ReadInteger(kStartSignal, QStringLiteral("PartityBits"), 0);
    setStartSignalParity(parity >= prNone && parity <= prSpace ? static_cast<TParityBits>(parity)
                                                               : prNone);
    // The same rule as for parity: an ordinal outside sbOneStopBit..sbTwoStopBits gives
    // sbOneStopBit.
    const int32_t stopBits = aIni.ReadInteger(kStartSignal, QStringLiteral("StopBits"), 0);
    setStartSignalStopBits(stopBits >= sbOneStopBit && stopBits <= sbTwoStopBits
                               ? static_cast<TStopBits>(stopBits)
                               : sbOneStopBit);
}

void TqelServerConfig::loadBallTrackingServers(qel::IniFile& aIni,
                                               qel::FieldSectionDefaults& aDefaults) {
    std::vector<std::shared_ptr<TqelBallTrackingServer>> servers;
    // The older single-server form becomes the first list entry with ID 1, the list size just
    // after it is added; its ID goes into defaults and its keys are deleted from the in-memory
    // copy.
    if (aIni.ReadBool(kControl, QStringLiteral("Balltracking Enabled"), false)) {
        const auto carried = servers.emplace_back(std::make_shared<TqelBallTrackingServer>());
        carried->setID(static_cast<int32_t>(servers.size()));
        carried->setIPAddress(
            aIni.ReadString(kControl, QStringLiteral("Balltracking server IP"), QString()));
        carried->setPortNr(
            aIni.ReadInteger(kControl, QStringLiteral("Balltracking server Port"), 0));
        carried->setRecordBallData(
            aIni.ReadBool(kControl, QStringLiteral("Balltracking Record Ball Data"), false));
        carried->setDescription(QStringLiteral("Balltracking server"));
        aDefaults.CarriedOverBallTrackingServerID = carried->ID();
        for (const QString& key : kOldBallTrackingKeys) {
            aIni.DeleteKey(kControl, key);
        }
    }
    // Missing numbered sections are skipped, so the list may be shorter than the count; Save then
    // writes the servers back numbered from 1 with no gaps.
    const int32_t count =
        Bounded(aIni.ReadInteger(kGeneral, QStringLiteral("BallTrackingServers"), 0),
                qel::kMaxListSectionCount);
    for (int32_t n = 1; n <= count; ++n) {
        const QString section = kBallTrackingSection.arg(n);
        if (!aIni.SectionExists(section)) {
            continue;
        }
        const auto added = servers.emplace_back(std::make_shared<TqelBallTrackingServer>());
        added->readFromIni(aIni, section, static_cast<int32_t>(servers.size()) + 1, *this);
    }
    // The lock is declared after the vector, so it is released before the vector, now holding the
    // old servers, is destroyed.
    std::lock_guard lock(FListLock);
    FBallTrackingServers.swap(servers);
}

void TqelServerConfig::loadFieldSettings(const qel::IniFile& aIni,
                                         const qel::FieldSectionDefaults& aDefaults) {
    setDefaultMeasurementPitch(
        aIni.ReadString(kGeneral, QStringLiteral("Default MeasurementPitch"), QString()));
    // The raw count, not the clamped one, chooses the default: more than one field means the
    // measurement pitch may change.
    const int32_t fieldCount = aIni.ReadInteger(kGeneral, QStringLiteral("Fieldcount"), 0);
    setMeasurementPitchCanChange(
        aIni.ReadBool(kGeneral, QStringLiteral("Measurement Pitch Can Change"), fieldCount > 1));
    std::vector<std::shared_ptr<TqelFieldSettings>> fields;
    const int32_t count = Bounded(fieldCount, qel::kMaxListSectionCount);
    for (int32_t n = 1; n <= count; ++n) {
        const QString section = kFieldSection.arg(n);
        if (aIni.SectionExists(section)) {
            fields.emplace_back(std::make_shared<TqelFieldSettings>())
                ->readFromIni(aIni, section, aDefaults, *this);
        }
    }
    SortByFieldName(fields);

    // A default field is added only when field selection is not required and none was loaded; it
    // is appended after sorting, so it sits last, and only its settings directory is set here.
    if (!FieldSelectionRequired() && std::none_of(fields.begin(), fields.end(), IsDefaultField)) {
        fields.emplace_back(std::make_shared<TqelFieldSettings>())
            ->setAbatecSettingsDirectory(
                aIni.ReadString(kControl, QStringLiteral("Abatec Inifiles location"), QString()));
    }
    std::lock_guard lock(FListLock);
    FFieldSettings.swap(fields);
}

void TqelServerConfig::loadPowerControls(const qel::IniFile& aIni) {
    std::vector<std::shared_ptr<TqelEPCConfig>> controls;
    const int32_t count =
        Bounded(aIni.ReadInteger(kGeneral, QStringLiteral("Power Control count"), 0),
                qel::kMaxListSectionCount);
    // Sections are read in number order and missing ones skipped; the new list replaces the old
    // one in a single swap under FListLock.
    for (int32_t n = 1; n <= count; ++n) {
        const QString section = kPowerControlSection.arg(n);
        if (aIni.SectionExists(section)) {
            controls.emplace_back(std::make_shared<TqelEPCConfig>())
                ->readFromIni(aIni, section, *this);
        }
    }
    std::lock_guard lock(FListLock);
    FExpertPowerControls.swap(controls);
}

void TqelServerConfig::LoadCameras(int32_t aCamCount, qel::IniFile* aIni) {
    // With an unchanged count the existing camera objects are kept and their sections are not read
    // again.
    const int32_t count = Bounded(aCamCount, qel::kMaxCameraCount);
    if (CamCount() == count) {
        return;
    }
    markModified();
    std::unique_ptr<qel::IniFile> opened;
    // Without a file given, one is opened from IniFileName and owned by opened until the method
    // returns.
    if (!aIni) {
        opened = std::make_unique<qel::IniFile>(IniFileName());
        aIni = opened.get();
    }
    // Built apart and swapped in, so that readers never meet a half-built list; on an error
    // the cameras built so far replace the old ones all the same.
    std::vector<std::shared_ptr<TqelCameraSettings>> cameras;
    const auto swapIn = [this, &cameras] {
        std::lock_guard lock(FListLock);
        FCameras.swap(cameras);
    };
    try {
        for (int32_t n = 1; n <= count; ++n) {
            const auto camera = std::make_shared<TqelCameraSettings>(this);
            camera->readFromIni(*aIni, kCameraSection.arg(n), *this);
            // The index is 0-based while sections are 1-based: "Dome 1" gives index 0.
            camera->setCameraIndex(static_cast<uint8_t>(n - 1));
            cameras.push_back(camera);
        }
    } catch (...) {
        swapIn();
        throw;
    }
    swapIn();
}

// --- Save ---

void TqelServerConfig::Save() {
    const QString fileName = IniFileName();
    // A failed backup must not keep the settings from being saved.
    qel::BackupIniFile(fileName);
    qel::IniFile ini(fileName);
    // Version 1 matches the form WritePassword uses for every password written below.
    ini.WriteInteger(kGeneral, QStringLiteral("Server IniFile Version"), 1);
    saveGeneralKeys(ini);
    saveControlKeys(ini);
    saveFileKeys(ini);
    saveStartSignalKeys(ini);
    ini.WriteString(kDatabase, QStringLiteral("ConnectionString"), DatabaseConnectionString());
    savePartnerKeys(ini);
    // Load never writes its in-memory copy, so older keys still in the file are moved or removed
    // here.
    removeCarriedOverKeys(ini);
    saveBallTrackingServers(ini);
    ini.WriteString(kGeneral, QStringLiteral("Camera Field Definition Field"), CamFieldDef());
    saveCameras(ini);
    saveFieldSettings(ini);
    savePowerControls(ini);
    // The changes reach the file with this call; the version and the modified flag are only
    // updated after it.
    ini.UpdateFile();
    // Passwords read later from this file (by LoadCameras) are in the form just written.
    FFileVersion = 1;
    setModified(false);
}

void TqelServerConfig::saveGeneralKeys(qel::IniFile& aIni) const {
    // The field is written directly, i.e. the port actually in use after load's carry-over and
    // zero handling.
    aIni.WriteInteger(kGeneral, QStringLiteral("TCP Server Port"), FServerPort);
    aIni.WriteString(kGeneral, QStringLiteral("Client Ini Location"), FClientIni.get());
    aIni.WriteBool(kGeneral, QStringLiteral("Create QEL-file"), CreateQelfile());
    aIni.WriteString(kGeneral, QStringLiteral("Qel File Location"), FQelFileLocation.get());
    aIni.WriteBool(kGeneral, QStringLiteral("All Client Can Be Main"), AllClientsCanBeMain());
    aIni.WriteInteger(kGeneral, QStringLiteral("Position Sensitivity"), PositionSensitivity());
    aIni.WriteInteger(kGeneral, QStringLiteral("Position Offset"), PositionOffsetCOM());
    aIni.WriteInteger(kGeneral, QStringLiteral("Position Offset IP"), PositionOffsetIP());
    aIni.WriteInteger(kGeneral, QStringLiteral("Position Interval"), PositionIntervalCOM());
    aIni.WriteInteger(kGeneral, QStringLiteral("Position Interval IP"), PositionIntervalIP());
    aIni.WriteFloat(kGeneral, QStringLiteral("Position Change"), PositionChange(),
                    DecimalSeparator());
    aIni.WriteInteger(kGeneral, QStringLiteral("Minimal movement"), MinMovementInMM());
    aIni.WriteBool(kGeneral, QStringLiteral("Send Position Data"), SendPositionData());
    aIni.WriteBool(kGeneral, QStringLiteral("Use Single Comport"), UseSingleComPort());
    aIni.WriteString(kGeneral, QStringLiteral("Single Comport"), SingleComPort());
    aIni.WriteBool(kGeneral, QStringLiteral("Accelerometer"), Accelerometer());
    aIni.WriteBool(kGeneral, QStringLiteral("Show hosand"), ShowTelemetryAsHosand());
    aIni.WriteBool(kGeneral, QStringLiteral("Hosand in system"), HosandModulesInSystem());
    aIni.WriteInteger(kGeneral, QStringLiteral("Transponder height"), TransponderHeightinMM());
    aIni.WriteBool(kGeneral, QStringLiteral("Restricted Access"), RestrictAccess());
    aIni.WriteString(kGeneral, QStringLiteral("Field Directory"), FieldDirectory());
    aIni.WriteBool(kGeneral, QStringLiteral("Field selection required"), FieldSelectionRequired());
    // Written as false whenever field selection is required, so the file never holds both as true.
    aIni.WriteBool(kGeneral, QStringLiteral("Auto activate default preparation"),
                   AutoActivateDefaultPreparation() && !FieldSelectionRequired());
    aIni.WriteString(kGeneral, QStringLiteral("Default Language"), DefaultLanguage());
    aIni.WriteInteger(kGeneral, QStringLiteral("WebServer Port"), WebServerInterfacePort());
    aIni.WriteString(kGeneral, QStringLiteral("NTP Timeserver"), NTPTimeServer());
    aIni.WriteBool(kGeneral, QStringLiteral("AutoSelectFollowing"), AutoSelectFollowing());
}

void TqelServerConfig::saveControlKeys(qel::IniFile& aIni) const {
    aIni.WriteString(kControl, QStringLiteral("IP Abatec server"), IPAbatecServer());
    aIni.WriteString(kControl, QStringLiteral("IP Control PC"), IPControlePC());
    aIni.WriteString(kControl, QStringLiteral("IP Data Receiver"), IPUPDReceiverPC());
    aIni.WriteBool(kControl, QStringLiteral("Enable remote control"), EnableRemoteControl());
    aIni.WriteBool(kControl, QStringLiteral("Log communication"), LogCommunication());
    aIni.WriteInteger(kControl, QStringLiteral("Transponder Pause Time in MS"), LPMPauseTimeInMS());
    aIni.WriteInteger(kControl, QStringLiteral("Transponder In Field mm"), LPMTPInFieldMM());
    aIni.WriteInteger(kControl, QStringLiteral("Transponder Off Field mm"), LPMTPOffFieldMM());
    aIni.WriteInteger(kControl, QStringLiteral("Transponder off-field time ms"),
                      LPMTPOffFieldTimeMS());
    aIni.WriteBool(kControl, QStringLiteral("LPM Transponder 3D"), LPMTransponder3D());
    aIni.WriteBool(kControl, QStringLiteral("LPM Store Data.log"), LPMStoreDataLog());
    aIni.WriteString(kControl, QStringLiteral("LPM Save path"), FLPMSavePath.get());
}

void TqelServerConfig::saveFileKeys(qel::IniFile& aIni) const {
    // The names as stored, so that relative names stay relative.
    aIni.WriteString(kFiles, QStringLiteral("Users"), FUserFile.get());
    aIni.WriteString(kFiles, QStringLiteral("Transponders"), FTransponderFile.get());
    aIni.WriteString(kFiles, QStringLiteral("VideoDir"), FVideoDir.get());
    aIni.WriteBool(kFiles, QStringLiteral("Cleanup after recording"), CleanupVideo());
    aIni.WriteBool(kFiles, QStringLiteral("Cleanup LPM files"), CleanupLPMFiles());
    aIni.WriteInteger(kFiles, QStringLiteral("Store Livedata Interval"), StoreLiveDataInterval());
}

void TqelServerConfig::saveStartSignalKeys(qel::IniFile& aIni) const {
    aIni.WriteBool(kStartSignal, QStringLiteral("Enabled"), StartSignalEnabled());
    aIni.WriteString(kStartSignal, QStringLiteral("Comport"), StartSignalComPort());
    // The ordinal gets 5 added back, e.g. ordinal 3 is written as 8.
    aIni.WriteInteger(kStartSignal, QStringLiteral("Databits"), StartSignalDataBits() + 5);
    const TBaudRate rate = StartSignalBaudRate();
    aIni.WriteInteger(kStartSignal, QStringLiteral("BaudRate"),
                      rate == brCustom ? 57600 : kBaudRates[rate - br110]);
    aIni.WriteInteger(kStartSignal, QStringLiteral("PartityBits"), StartSignalParity());
    aIni.WriteInteger(kStartSignal, QStringLiteral("StopBits"), StartSignalStopBits());
}

void TqelServerConfig::removeCarriedOverKeys(qel::IniFile& aIni) const {
    // What load would carry over from [LPM] goes where load looks when [LPM] is gone.
    if (aIni.ValueExists(kOldLPM, QStringLiteral("Port"))) {
        aIni.WriteInteger(kGeneral, QStringLiteral("UDP Listen Port"),
                          aIni.ReadInteger(kOldLPM, QStringLiteral("Port"), kDefaultUDPListenPort));
        aIni.WriteInteger(kGeneral, QStringLiteral("LPM Data protocol"), kDefaultLPMDataProtocol);
    }
    aIni.EraseSection(kOldLPM);
    // "TCP Server Port" holds the port in use, which came from [Server] when it was there.
    aIni.EraseSection(kOldServer);
    // The carried-over server is saved as a server section like the others.
    for (const QString& key : kOldBallTrackingKeys) {
        aIni.DeleteKey(kControl, key);
    }
}

void TqelServerConfig::saveBallTrackingServers(qel::IniFile& aIni) const {
    // The lock is held across all writes, so the list cannot change between writing the count and
    // numbering the sections.
    std::lock_guard lock(FListLock);
    aIni.WriteInteger(kGeneral, QStringLiteral("BallTrackingServers"),
                      static_cast<int32_t>(FBallTrackingServers.size()));
    for (size_t i = 0; i < FBallTrackingServers.size(); ++i) {
        // Sections are numbered i+1, so the first server is "BallTracking server 1".
        FBallTrackingServers[i]->writeToIni(aIni, kBallTrackingSection.arg(i + 1), *this);
    }
}

void TqelServerConfig::saveCameras(qel::IniFile& aIni) const {
    std::lock_guard lock(FListLock);
    aIni.WriteInteger(kGeneral, QStringLiteral("Camera count"),
                      static_cast<int32_t>(FCameras.size()));
    for (size_t i = 0; i < FCameras.size(); ++i) {
        FCameras[i]->writeToIni(aIni, kCameraSection.arg(i + 1), *this);
    }
}

void TqelServerConfig::saveFieldSettings(qel::IniFile& aIni) const {
    aIni.WriteString(kGeneral, QStringLiteral("Default MeasurementPitch"),
                     DefaultMeasurementPitch());
    aIni.WriteBool(kGeneral, QStringLiteral("Measurement Pitch Can Change"),
                   MeasurementPitchCanChange());
    std::lock_guard lock(FListLock);
    const int count = static_cast<int>(FFieldSettings.size());
    aIni.WriteInteger(kGeneral, QStringLiteral("Fieldcount"), count);
    for (int i = 0; i < count; ++i) {
        FFieldSettings[i]->writeToIni(aIni, kFieldSection.arg(i + 1), *this);
    }
    // Numbers above the count up to kErasedSectionLimit are erased so stale sections do not
    // linger; e.g. with 3 fields, "Field 4" to "Field 100" are removed.
    for (int k = count + 1; k <= kErasedSectionLimit; ++k) {
        aIni.EraseSection(kFieldSection.arg(k));
    }
}

void TqelServerConfig::savePowerControls(qel::IniFile& aIni) const {
    std::lock_guard lock(FListLock);
    const int count = static_cast<int>(FExpertPowerControls.size());
    aIni.WriteInteger(kGeneral, QStringLiteral("Power Control count"), count);
    for (int i = 0; i < count; ++i) {
        FExpertPowerControls[i]->writeToIni(aIni, kPowerControlSection.arg(i + 1), *this);
    }
    // The same clean-up as for fields: sections count+1 to kErasedSectionLimit are erased.
    for (int k = count + 1; k <= kErasedSectionLimit; ++k) {
        aIni.EraseSection(kPowerControlSection.arg(k));
    }
}

// --- Pitches ---

int TqelServerConfig::FieldSettingsCount() const {
    std::lock_guard lock(FListLock);
    return static_cast<int>(FFieldSettings.size());
}

// A shared_ptr is returned, so the object stays alive for the caller even after it is deleted from
// the list.
std::shared_ptr<TqelFieldSettings> TqelServerConfig::FieldSettings(int aIndex) const {
    std::lock_guard lock(FListLock);
    CheckIndex(FFieldSettings, aIndex, "FieldSettings");
    return FFieldSettings[aIndex];
}

std::shared_ptr<TqelFieldSettings> TqelServerConfig::AddFieldSetting() {
    std::lock_guard lock(FListLock);
    // Appended at the end without re-sorting; SortFieldSettings puts the list back in name order.
    return FFieldSettings.emplace_back(std::make_shared<TqelFieldSettings>());
}

std::shared_ptr<TqelFieldSettings> TqelServerConfig::GetFieldSettings(int32_t aFieldID) const {
    std::lock_guard lock(FListLock);
    // The first field with a matching FieldID wins; nullptr when there is none.
    for (const auto& field : FFieldSettings) {
        if (field->FieldID() == aFieldID) {
            return field;
        }
    }
    return nullptr;
}

std::shared_ptr<TqelFieldSettings> TqelServerConfig::DefaultField() {
    std::lock_guard lock(FListLock);
    const auto found = std::find_if(FFieldSettings.begin(), FFieldSettings.end(), IsDefaultField);
    // Returns the first field with an empty name; when there is none, a new field is appended and
    // returned.
    return found != FFieldSettings.end() ? *found : AddFieldSetting();
}

void TqelServerConfig::DeleteFieldSetting(int aIndex) {
    std::lock_guard lock(FListLock);
    CheckIndex(FFieldSettings, aIndex, "FieldSettings");
    // Fields after the erased one move down by one index.
    FFieldSettings.erase(FFieldSettings.begin() + aIndex);
}

void TqelServerConfig::SortFieldSettings() {
    std::lock_guard lock(FListLock);
    SortByFieldName(FFieldSettings);
}

// --- Power controls ---

int TqelServerConfig::ExpertPowerControlCount() const {
    std::lock_guard lock(FListLock);
    return static_cast<int>(FExpertPowerControls.size());
}

std::shared_ptr<TqelEPCConfig> TqelServerConfig::GetExpertPowerControl(int aIndex) const {
    std::lock_guard lock(FListLock);
    CheckIndex(FExpertPowerControls, aIndex, "ExpertPowerControls");
    return FExpertPowerControls[aIndex];
}

std::shared_ptr<TqelEPCConfig> TqelServerConfig::AddPowerControl() {
    std::lock_guard lock(FListLock);
    return FExpertPowerControls.emplace_back(std::make_shared<TqelEPCConfig>());
}

std::shared_ptr<TqelEPCConfig> TqelServerConfig::ExpertPowerControlByName(
    const QString& aDescription) const {
    std::lock_guard lock(FListLock);
    for (const auto& control : FExpertPowerControls) {
        // Exact comparison with ==, unlike GetPowerControl, which uses qel::SameText.
        if (control->DeviceName() == aDescription) {
            return control;
        }
    }
    return nullptr;
}

std::shared_ptr<TqelEPCConfig> TqelServerConfig::GetPowerControl(const QString& aDeviceName) const {
    std::lock_guard lock(FListLock);
    for (const auto& control : FExpertPowerControls) {
        // Compared with qel::SameText; the first match in list order is returned, nullptr when
        // none matches.
        if (qel::SameText(control->DeviceName(), aDeviceName)) {
            return control;
        }
    }
    return nullptr;
}

void TqelServerConfig::DeletePowerControl(int aIndex) {
    std::lock_guard lock(FListLock);
    CheckIndex(FExpertPowerControls, aIndex, "ExpertPowerControls");
    // Controls after the erased one move down by one index; the sections are renumbered on the
    // next Save.
    FExpertPowerControls.erase(FExpertPowerControls.begin() + aIndex);
}

// --- Ball-tracking servers ---

int TqelServerConfig::BallTrackingserverCount() const {
    std::lock_guard lock(FListLock);
    return static_cast<int>(FBallTrackingServers.size());
}

std::shared_ptr<TqelBallTrackingServer> TqelServerConfig::GetBallTrackingServer(int aIndex) const {
    std::lock_guard lock(FListLock);
    CheckIndex(FBallTrackingServers, aIndex, "BallTrackingServers");
    return FBallTrackingServers[aIndex];
}

std::shared_ptr<TqelBallTrackingServer> TqelServerConfig::BallTrackingServerAdd() {
    std::lock_guard lock(FListLock);
    int32_t highest = 0;
    for (const auto& server : FBallTrackingServers) {
        // The new ID is one above the highest, so an empty list gives 1 and IDs freed by deletion
        // are not reused; at INT32_MAX the ID stays at INT32_MAX.
        highest = std::max(highest, server->ID());
    }
    const auto server =
        FBallTrackingServers.emplace_back(std::make_shared<TqelBallTrackingServer>());
    server->setID(highest == INT32_MAX ? highest : highest + 1);
    return server;
}

std::shared_ptr<TqelBallTrackingServer> TqelServerConfig::BallTrackingServerByID(
    int32_t aID) const {
    std::lock_guard lock(FListLock);
    for (const auto& server : FBallTrackingServers) {
        // Matched by ID, not by list position; the first match is returned, nullptr when none
        // matches.
        if (server->ID() == aID) {
            return server;
        }
    }
    return nullptr;
}

bool TqelServerConfig::BallTrackingServerDelete(int aIndex) {
    std::lock_guard lock(FListLock);
    // An index out of range returns false here instead of throwing as the other delete methods do.
    if (aIndex < 0 || static_cast<size_t>(aIndex) >= FBallTrackingServers.size()) {
        return false;
    }
    FBallTrackingServers.erase(FBallTrackingServers.begin() + aIndex);
    return true;
}

// --- Cameras ---

int TqelServerConfig::CamCount() const {
    std::lock_guard lock(FListLock);
    return static_cast<int>(FCameras.size());
}

std::shared_ptr<TqelCameraSettings> TqelServerConfig::GetCamera(int aIndex) const {
    std::lock_guard lock(FListLock);
    CheckIndex(FCameras, aIndex, "Cameras");
    // The camera list is replaced only as a whole by LoadCameras; no single camera is added or
    // deleted here.
    return FCameras[aIndex];
}

// --- Users ---

int TqelServerConfig::UserCount() const {
    std::lock_guard lock(FListLock);
    return static_cast<int>(FUsers.size());
}

TqelUser* TqelServerConfig::GetUser(int aIndex) const {
    std::lock_guard lock(FListLock);
    CheckIndex(FUsers, aIndex, "Users");
    // The user stays owned by FUsers; the raw pointer is valid until DeleteUser removes that user
    // or the list is destroyed.
    return FUsers[aIndex].get();
}

TqelUser* TqelServerConfig::AddUser() {
    std::lock_guard lock(FListLock);
    // The unique_ptr in FUsers owns the new user; only a raw pointer is handed out.
    FUsers.push_back(std::make_unique<TqelUser>());
    return FUsers.back().get();
}

TqelUser* TqelServerConfig::FindUser(const QString& aUsername) const {
    std::lock_guard lock(FListLock);
    for (const auto& user : FUsers) {
        // Names are compared with qel::SameText and the first match is returned.
        if (qel::SameText(user->Username(), aUsername)) {
            return user.get();
        }
    }
    return nullptr;
}

void TqelServerConfig::DeleteUser(const QString& aUsername) {
    std::lock_guard lock(FListLock);
    const auto found = std::find_if(FUsers.begin(), FUsers.end(), [&aUsername](const auto& aUser) {
        return qel::SameText(aUser->Username(), aUsername);
    });
    // Only the first matching user is removed; a name with no match leaves the list unchanged.
    if (found != FUsers.end()) {
        FUsers.erase(found);
    }
}

// --- The process-wide object ---

namespace {

// Constant-initialised, so they are valid before any constructor and after every destructor.
constinit std::mutex gSingletonLock;
// Stays null until the first ServerConfig call creates the object.
constinit TqelServerConfig* gServerConfig = nullptr;
// Set to false by the finalizer, so that no new object is created during or after static teardown.
constinit bool gServerConfigAllowed = true;

// Frees the object when the program's static objects are torn down; later calls get nullptr.
struct ServerConfigFinalizer {
    ~ServerConfigFinalizer() {
        // Done under the lock, so a concurrent ServerConfig call sees either the live object or
        // nullptr, never a deleted pointer.
        std::lock_guard lock(gSingletonLock);
        gServerConfigAllowed = false;
        delete gServerConfig;
        gServerConfig = nullptr;
    }
} gServerConfigFinalizer;

}  // namespace

TqelServerConfig* ServerConfig() {
    std::lock_guard lock(gSingletonLock);
    // Created on the first call; once the finalizer has run the flag is false, so later calls
    // return nullptr instead of creating a new object.
    if (!gServerConfig && gServerConfigAllowed) {
        gServerConfig = new TqelServerConfig();
    }
    return gServerConfig;
}
