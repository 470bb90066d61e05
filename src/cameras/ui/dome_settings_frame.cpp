/*
 * Builds a two-tab editor for one camera's settings and keeps it in step with a TqelCameraSettings
 * object. Each page builder creates its controls and appends Binding pairs to FBindings. In each
 * pair, a load lambda copies settings into controls and a save lambda copies them back; Reload and
 * SaveSettings run them in push order. Watch routes each control's change signal into
 * ValueChanged, which calls OnValueChanged unless a load or a callback is in progress. Initialize
 * sets FCameraIndex, which the argument-less Reload, SaveSettings and UpdatePosition use, loads
 * the field definition and fills the line and area lists.
 */
#include "cameras/ui/dome_settings_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>
#include <tuple>

#include "cameras/control/ffmpeg_recording_texts.h"
#include "foundation/gui_utils.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/client_config.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/dialogs.h"
#include "foundation/system/serial_ports.h"
#include "foundation/translation.h"
#include "foundation/ui/gui_utils_module.h"
#include "model/field/field.h"
#include "model/field/field_line.h"
#include "platform/crash_reporter.h"
#include "platform/exception.h"
#include "platform/format_text.h"
#include "platform/numbers.h"

using qel::Translate;
using qel::TranslateLater;

namespace {

// Tab indices follow the order in which the constructor adds the pages. ApplyPTZCamera hides and
// selects tabs by these numbers.
constexpr int kDomeSettingsPageGeneral = 0;
constexpr int kDomeSettingsPageControl = 1;
// Any larger zoom speed is the camera's fastest.
constexpr int32_t kDomeSettingsFastestZoom = 7;

// Each pair holds the shown caption and the stored value. The value becomes the combo item's data,
// which the save binding writes and which ApplyRecordingType matches against its table ignoring
// case.
const char* const kDomeSettingsRecordingTypes[][2] = {
    {"Bosch SDK", "Autodome"}, {"VLC", "VlcVideo"}, {"FFMpeg", "FFMpeg"}, {"GameOn", "GameOn"}};
// This stored value has no entry in the list above. SelectRecordingType appends it when loaded,
// and ApplyRecordingType's matching row is the only one that shows pnlIDS.
const char kDomeSettingsIDSRecording[] = "IDSuEye";

// Builds combo item lists from Latin-1 literals.
QStringList DomeSettingsList(std::initializer_list<const char*> anItems) {
    QStringList list;
    for (const char* item : anItems) {
        list.append(QString::fromLatin1(item));
    }
    return list;
}

// The spin has no parent; the layout row it is added to adopts it.
QSpinBox* DomeSettingsSpin(int aMinimum, int aMaximum, int aStep = 1) {
    auto* spin = new QSpinBox;
    spin->setRange(aMinimum, aMaximum);
    spin->setSingleStep(aStep);
    return spin;
}

// Example: (0.01, 20, 3, 0.01) gives the position offset box, which runs from 0.010 to 20.000 in
// steps of 0.01.
QDoubleSpinBox* DomeSettingsDoubleSpin(double aMinimum, double aMaximum, int aDecimals,
                                       double aStep) {
    auto* spin = new QDoubleSpinBox;
    spin->setDecimals(aDecimals);
    spin->setRange(aMinimum, aMaximum);
    spin->setSingleStep(aStep);
    return spin;
}

// Editable combos accept names outside their list, such as serial ports, codecs or line names, so
// their items are only suggestions.
QComboBox* DomeSettingsCombo(const QStringList& anItems, bool anEditable) {
    auto* combo = new QComboBox;
    combo->setEditable(anEditable);
    if (anEditable) {
        // Typed text is the value; it is not added to the list.
        combo->setInsertPolicy(QComboBox::NoInsert);
    }
    combo->addItems(anItems);
    return combo;
}

// Metres shown for a stored millimetre value, and back.
double DomeSettingsMetres(int32_t aMillimetres) {
    // Example: a stored 1500 shows as 1.5.
    return aMillimetres / 1000.0;
}
int32_t DomeSettingsMillimetres(double aMetres) {
    // The product is a double and is rounded back to a whole number. Example: 2.75 from the spin
    // is stored as 2750.
    return qel::RoundToInt32(aMetres * 1000);
}

// Selects the item whose data equals the stored direction. If there is none, it selects the item
// carrying -1. If that is also missing, findData returns -1 and the box shows no selection.
void DomeSettingsSelectDirection(QComboBox* aBox, uint8_t aDirection) {
    const int index = aBox->findData(static_cast<int>(aDirection));
    aBox->setCurrentIndex(index >= 0 ? index : aBox->findData(-1));
}

// The chosen direction; "Select direction" keeps the stored one.
uint8_t DomeSettingsChosenDirection(const QComboBox* aBox, uint8_t aStored) {
    // An empty selection or the -1 item keeps aStored. Example: with stored 3 and the -1 item
    // selected, 3 is written again. The index check is needed because the data of an empty
    // selection would read as 0.
    const int value = aBox->currentData().toInt();
    return aBox->currentIndex() >= 0 && value >= 0 ? static_cast<uint8_t>(value) : aStored;
}

}  // namespace

// Builds the group box, the tab widget and both pages. Each builder both lays out its controls and
// registers their bindings and watches.
TqelDomeSettingsFrame::TqelDomeSettingsFrame(QWidget* aParent) : QWidget(aParent) {
    grpCamera = new QGroupBox(Translate("Parameters camera %d"), this);
    grpCamera->setObjectName(QStringLiteral("grpCamera"));
    // FCaption keeps the translated template, because Initialize overwrites the title. It formats
    // the template with aCameraIndex + 1, so index 0 shows as camera 1.
    FCaption = grpCamera->title();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(grpCamera);
    auto* inner = new QVBoxLayout(grpCamera);
    pctrlSettings = new QTabWidget(grpCamera);
    pctrlSettings->setObjectName(QStringLiteral("pctrlSettings"));
    inner->addWidget(pctrlSettings);
    auto* general = new QWidget;
    auto* control = new QWidget;
    pctrlSettings->addTab(general, Translate("General"));
    pctrlSettings->addTab(control, Translate("Control"));
    // Both tabs exist before the builders run. The General bindings are pushed first, so loads
    // fill that page before the Control page.
    BuildGeneralPage(general);
    BuildControlPage(control);
    // The auto-follow panel starts from the server setting. TqelDomeSettingsForm::Initialize later
    // forces it on.
    setAutoFollowing(ServerConfig()->AutoSelectFollowing());
}

TqelDomeSettingsFrame::~TqelDomeSettingsFrame() = default;

void TqelDomeSettingsFrame::BuildGeneralPage(QWidget* aPage) {
    auto* page = new QVBoxLayout(aPage);

    grpConnection = new QGroupBox(Translate("Connection"));
    grpConnection->setObjectName(QStringLiteral("grpConnection"));
    auto* connection = new QFormLayout(grpConnection);
    // The box is ticked for serial PTZ, which is the reverse of the stored IsIPCamera. Both
    // bindings invert it.
    cbxSerialPTZ = new QCheckBox(Translate("PTZ by Serial port"));
    cbxSerialPTZ->setObjectName(QStringLiteral("IsIPCamera"));
    connection->addRow(cbxSerialPTZ);
    pnlSerial = new QWidget;
    auto* serial = new QFormLayout(pnlSerial);
    serial->setContentsMargins(0, 0, 0, 0);
    auto* port = DomeSettingsCombo(qel::SerialPortChoices(), true);
    port->setObjectName(QStringLiteral("Port"));
    serial->addRow(Translate("Port"), port);
    auto* number = DomeSettingsSpin(1, 16383);
    number->setObjectName(QStringLiteral("CameraNumber"));
    serial->addRow(Translate("Number"), number);
    connection->addRow(pnlSerial);
    auto* address = new QLineEdit;
    address->setObjectName(QStringLiteral("IPAddress"));
    connection->addRow(Translate("IP Address"), address);
    page->addWidget(grpConnection);
    // The serial panel follows the box as it is toggled. The load binding also sets the panel
    // directly, because setChecked with an unchanged state emits no toggled.
    connect(cbxSerialPTZ, &QCheckBox::toggled, pnlSerial, &QWidget::setVisible);
    pnlSerial->setVisible(false);
    FBindings.push_back({[=, this](const TqelCameraSettings& s) {
                             cbxSerialPTZ->setChecked(!s.IsIPCamera());
                             pnlSerial->setVisible(!s.IsIPCamera());
                             port->setCurrentText(s.Port());
                             number->setValue(s.IDSIndex());
                             address->setText(s.IPAddress());
                         },
                         [=, this](TqelCameraSettings& s) {
                             s.setIsIPCamera(!cbxSerialPTZ->isChecked());
                             s.setPort(port->currentText());
                             // One spin feeds both CameraNumber and IDSIndex, but loading reads
                             // only IDSIndex. The range 1–16383 fits in uint16_t, so the cast
                             // cannot wrap.
                             s.setCameraNumber(static_cast<uint16_t>(number->value()));
                             s.setIDSIndex(number->value());
                             s.setIPAddress(address->text());
                         }});
    // These controls are watched only after the binding exists; Watch itself does not need the
    // binding.
    for (QObject* c : std::initializer_list<QObject*>{cbxSerialPTZ, port, number, address}) {
        Watch(c);
    }

    auto* options = new QGroupBox(Translate("Camera"));
    auto* optionsForm = new QFormLayout(options);
    struct CheckOption {
        const char* Caption;
        const char* Name;
        bool (TqelCameraSettings::*Get)() const;
        void (TqelCameraSettings::*Set)(bool);
    };
    // Each row yields one check box plus a binding that reads and writes through the getter and
    // setter member pointers. Captions are only marked by TranslateLater and are translated when
    // the box is created.
    const CheckOption checks[] = {
        {TranslateLater("Daily calibrate home position at first start"), "DailyHomingAtFirstStart",
         &TqelCameraSettings::DailyHomingAtFirstStart,
         &TqelCameraSettings::setDailyHomingAtFirstStart},
        {TranslateLater("Inverse picture"), "InversePicture", &TqelCameraSettings::InversePicture,
         &TqelCameraSettings::setInversePicture},
        {TranslateLater("Only one transponder can be followed at the time"), "FollowOnlyOneTP",
         &TqelCameraSettings::FollowOnlyOneTP, &TqelCameraSettings::setFollowOnlyOneTP},
        {TranslateLater("Calibrate time"), "CalibrateTime", &TqelCameraSettings::CalibrateTime,
         &TqelCameraSettings::setCalibrateTime},
    };
    for (const CheckOption& option : checks) {
        auto* check = new QCheckBox(Translate(option.Caption));
        check->setObjectName(QString::fromLatin1(option.Name));
        optionsForm->addRow(check);
        // Each lambda copies its own pointer-to-member, because option refers into a local array
        // that ends with this function.
        FBindings.push_back(
            {[check, get = option.Get](const TqelCameraSettings& s) {
                 check->setChecked((s.*get)());
             },
             [check, set = option.Set](TqelCameraSettings& s) { (s.*set)(check->isChecked()); }});
        Watch(check);
    }
    cbxPTZCamera = new QCheckBox(Translate("PTZ camera"));
    cbxPTZCamera->setObjectName(QStringLiteral("PTZCamera"));
    optionsForm->addRow(cbxPTZCamera);
    // ApplyPTZCamera runs on every toggle, including during loads. The load binding calls it again
    // because an unchanged state emits nothing.
    connect(cbxPTZCamera, &QCheckBox::toggled, this, &TqelDomeSettingsFrame::ApplyPTZCamera);
    cbxManufacturer =
        DomeSettingsCombo(DomeSettingsList({"Bosch", "Axis", "Hikvision", "Pixellot"}), false);
    cbxManufacturer->setObjectName(QStringLiteral("Manufacturer"));
    optionsForm->addRow(Translate("Camera manufacturer"), cbxManufacturer);
    FBindings.push_back({[this](const TqelCameraSettings& s) {
                             cbxPTZCamera->setChecked(s.PTZCamera());
                             ApplyPTZCamera(s.PTZCamera());
                             // With exact matching, a stored name outside the four entries gives
                             // index -1, so the box shows no selection and the save binding skips
                             // it.
                             cbxManufacturer->setCurrentIndex(
                                 cbxManufacturer->findText(s.Manufacturer(), Qt::MatchExactly));
                         },
                         [this](TqelCameraSettings& s) {
                             s.setPTZCamera(cbxPTZCamera->isChecked());
                             // A name the list lacks stays as stored.
                             if (cbxManufacturer->currentIndex() >= 0) {
                                 s.setManufacturer(cbxManufacturer->currentText());
                             }
                         }});
    Watch(cbxPTZCamera);
    Watch(cbxManufacturer);
    page->addWidget(options);

    auto* recording = new QGroupBox(Translate("Recording"));
    auto* recordingForm = new QFormLayout(recording);
    cbxRecordingType = new QComboBox;
    cbxRecordingType->setObjectName(QStringLiteral("RecordingType"));
    // Item text is the caption and item data is the stored value, so the save binding reads
    // currentData rather than the text.
    for (const auto& item : kDomeSettingsRecordingTypes) {
        cbxRecordingType->addItem(QString::fromLatin1(item[0]), QString::fromLatin1(item[1]));
    }
    recordingForm->addRow(Translate("Recording Type"), cbxRecordingType);
    // Only user choices arrive here. SelectRecordingType blocks the combo's signals while loading.
    connect(cbxRecordingType, &QComboBox::currentIndexChanged, this,
            &TqelDomeSettingsFrame::RecordingTypeChosen);
    cbxMuxer = DomeSettingsCombo(DomeSettingsList({"mp4", "ts"}), true);
    cbxMuxer->setObjectName(QStringLiteral("Muxer"));
    recordingForm->addRow(Translate("Muxer"), cbxMuxer);
    auto* username = new QLineEdit;
    username->setObjectName(QStringLiteral("RTSPUsername"));
    recordingForm->addRow(Translate("Username"), username);
    auto* password = new QLineEdit;
    password->setObjectName(QStringLiteral("RTSPPassword"));
    password->setEchoMode(QLineEdit::Password);
    recordingForm->addRow(Translate("Password"), password);
    auto* streamIndex = DomeSettingsSpin(1, 99);
    streamIndex->setObjectName(QStringLiteral("StreamIndex"));
    auto* lineIndex = DomeSettingsSpin(1, 99);
    lineIndex->setObjectName(QStringLiteral("LineIndex"));
    lineIndex->setToolTip(Translate("Only for VideoJet"));
    auto* indexes = new QHBoxLayout;
    indexes->addWidget(streamIndex);
    indexes->addWidget(lineIndex);
    recordingForm->addRow(Translate("Stream index / Line index"), indexes);
    cbxEnableAudio = new QCheckBox(Translate("Enable audio"));
    cbxEnableAudio->setObjectName(QStringLiteral("EnableAudio"));
    recordingForm->addRow(cbxEnableAudio);

    // The IDS panel starts hidden. Only ApplyRecordingType makes it visible, and only for the IDS
    // row.
    pnlIDS = new QWidget;
    pnlIDS->setObjectName(QStringLiteral("pnlIDS"));
    auto* ids = new QFormLayout(pnlIDS);
    ids->setContentsMargins(0, 0, 0, 0);
    auto* idsFPS = DomeSettingsSpin(1, 60);
    idsFPS->setObjectName(QStringLiteral("IDSFPS"));
    ids->addRow(Translate("FPS"), idsFPS);
    auto* exposure = DomeSettingsSpin(0, 1000000);
    exposure->setObjectName(QStringLiteral("IDSExposureTime"));
    ids->addRow(Translate("Exposure time"), exposure);
    auto* undistort = new QCheckBox(Translate("Undistortion"));
    undistort->setObjectName(QStringLiteral("IDSUndistortEnabled"));
    ids->addRow(undistort);
    recordingForm->addRow(pnlIDS);
    pnlIDS->setVisible(false);

    cbxEnableTranscoding = new QCheckBox(Translate("Enable Transcoding"));
    cbxEnableTranscoding->setObjectName(QStringLiteral("VLCEnableTranscoding"));
    recordingForm->addRow(cbxEnableTranscoding);
    pnlTranscoding = new QWidget;
    pnlTranscoding->setObjectName(QStringLiteral("pnlTranscoding"));
    auto* transcoding = new QFormLayout(pnlTranscoding);
    transcoding->setContentsMargins(0, 0, 0, 0);
    auto* videoCodec = DomeSettingsCombo(
        DomeSettingsList({"AASC", "cvid", "CYUV", "DVDv", "DVSD", "FLIC", "FLV1", "H263", "H264",
                          "HFYU", "IV20", "IV40", "MJPG", "mp1v", "mp2v", "mp4v", "MRLE", "QPEG",
                          "RV10", "SVQ1", "SVQ3", "theo", "VP31", "VP8",  "WMV1", "WMV2", "WMV3"}),
        true);
    videoCodec->setObjectName(QStringLiteral("VLCTranscodeVideoCodec"));
    transcoding->addRow(Translate("Video codec"), videoCodec);
    auto* audioCodec = DomeSettingsCombo(
        DomeSettingsList({"mpga", "mp3", "mp4a", "a52", "vorb", "spx", "flac"}), true);
    audioCodec->setObjectName(QStringLiteral("VLCTranscodeAudioCodec"));
    transcoding->addRow(Translate("Audio Codec"), audioCodec);
    auto* bitrate = DomeSettingsSpin(0, 1000000);
    bitrate->setObjectName(QStringLiteral("VLCTranscodeBitrate"));
    transcoding->addRow(Translate("Bitrate"), bitrate);
    auto* resolution = DomeSettingsCombo(
        DomeSettingsList({"1920x1080", "1600x900", "1366x768", "1280x720", "720x480"}), true);
    resolution->setObjectName(QStringLiteral("VLCTranscodeResolution"));
    transcoding->addRow(Translate("Resolution"), resolution);
    auto* transcodeFPS = DomeSettingsSpin(1, 60);
    transcodeFPS->setObjectName(QStringLiteral("VLCTranscodeFPS"));
    transcoding->addRow(Translate("FPS"), transcodeFPS);
    recordingForm->addRow(pnlTranscoding);
    pnlTranscoding->setVisible(false);
    // The transcoding panel follows the box live. The load binding sets it directly for the same
    // reason as the serial panel.
    connect(cbxEnableTranscoding, &QCheckBox::toggled, pnlTranscoding, &QWidget::setVisible);

    pnlFFMpeg = new QWidget;
    pnlFFMpeg->setObjectName(QStringLiteral("pnlFFMpeg"));
    auto* ffmpeg = new QFormLayout(pnlFFMpeg);
    ffmpeg->setContentsMargins(0, 0, 0, 0);
    // The spin shows whole seconds while the setting holds milliseconds. Example: a stored 2500
    // shows 2, and a save writes 2000.
    auto* timeout = DomeSettingsSpin(0, 60);
    timeout->setObjectName(QStringLiteral("FFMpegTimeoutMS"));
    ffmpeg->addRow(Translate("Connection timeout"), timeout);
    auto* buffer = DomeSettingsSpin(0, 1000000);
    buffer->setObjectName(QStringLiteral("VideoBufferInCam"));
    ffmpeg->addRow(Translate("Videobuffer in cam"), buffer);
    auto* transport = DomeSettingsCombo(
        DomeSettingsList({"UDP", "TCP", "UDPMulticast", "HTTP", "Default"}), true);
    transport->setObjectName(QStringLiteral("FFMpegTransport"));
    ffmpeg->addRow(Translate("Transport protocol"), transport);
    // A transport ffmpeg does not know is refused: typed into the command, it would become
    // options of its own. The last one accepted comes back.
    auto acceptedTransport = std::make_shared<QString>();
    // Runs when the edit loses focus or Return is pressed. An accepted text is remembered. A
    // refused one is replaced with the last accepted text before the error is shown, and that
    // replacement itself raises a watched change.
    connect(transport->lineEdit(), &QLineEdit::editingFinished, this,
            [transport, acceptedTransport] {
                const QString typed = transport->currentText();
                if (qel::FFmpegRtspTransport(typed)) {
                    *acceptedTransport = typed;
                    return;
                }
                transport->setCurrentText(*acceptedTransport);
                qel::Dialogs().Message(
                    qel::MessageKind::Error, Translate("qelServer"),
                    qel::Format(Translate("Unknown transport protocol: %s"), {typed}), qel::mbOK,
                    qel::mbOK);
            });
    recordingForm->addRow(pnlFFMpeg);

    pnlGameOn = new QWidget;
    pnlGameOn->setObjectName(QStringLiteral("pnlGameOn"));
    auto* gameOn = new QFormLayout(pnlGameOn);
    gameOn->setContentsMargins(0, 0, 0, 0);
    auto* gameOnID = new QLineEdit;
    gameOnID->setObjectName(QStringLiteral("GameOnID"));
    gameOn->addRow(Translate("GameOn ID"), gameOnID);
    recordingForm->addRow(pnlGameOn);
    page->addWidget(recording);
    page->addStretch();

    // The recording type first: its table sets the muxer and switches that the stored values
    // then replace.
    FBindings.push_back({[=, this](const TqelCameraSettings& s) {
                             // Loads run with FInitializing set, so the muxer and panel changes
                             // the table makes raise no notifications.
                             SelectRecordingType(s.RecordingType());
                             cbxMuxer->setCurrentText(s.Muxer());
                             username->setText(s.RTSPUsername());
                             password->setText(s.RTSPPassword());
                             streamIndex->setValue(s.StreamIndex());
                             lineIndex->setValue(s.LineIndex());
                             cbxEnableAudio->setChecked(s.EnableAudio());
                             idsFPS->setValue(s.IDSFPS());
                             exposure->setValue(s.IDSExposureTime());
                             undistort->setChecked(s.IDSUndistortEnabled());
                             cbxEnableTranscoding->setChecked(s.VLCEnableTranscoding());
                             pnlTranscoding->setVisible(s.VLCEnableTranscoding());
                             videoCodec->setCurrentText(s.VLCTranscodeVideoCodec());
                             audioCodec->setCurrentText(s.VLCTranscodeAudioCodec());
                             bitrate->setValue(s.VLCTranscodeBitrate());
                             resolution->setCurrentText(s.VLCTranscodeResolution());
                             transcodeFPS->setValue(s.VLCTranscodeFPS());
                             // Integer division drops the sub-second part of the stored
                             // milliseconds.
                             timeout->setValue(s.FFMpegTimeoutMS() / 1000);
                             buffer->setValue(s.VideoBufferInCam());
                             transport->setCurrentText(s.FFMpegTransport());
                             *acceptedTransport = s.FFMpegTransport();
                             gameOnID->setText(s.GameOnID());
                         },
                         [=, this](TqelCameraSettings& s) {
                             // The data is saved rather than the caption, so an appended unknown
                             // value round-trips unchanged.
                             s.setRecordingType(cbxRecordingType->currentData().toString());
                             s.setMuxer(cbxMuxer->currentText());
                             s.setRTSPUsername(username->text());
                             s.setRTSPPassword(password->text());
                             s.setStreamIndex(streamIndex->value());
                             s.setLineIndex(lineIndex->value());
                             s.setEnableAudio(cbxEnableAudio->isChecked());
                             s.setIDSFPS(idsFPS->value());
                             s.setIDSExposureTime(exposure->value());
                             s.setIDSUndistortEnabled(undistort->isChecked());
                             s.setVLCEnableTranscoding(cbxEnableTranscoding->isChecked());
                             s.setVLCTranscodeVideoCodec(videoCodec->currentText());
                             s.setVLCTranscodeAudioCodec(audioCodec->currentText());
                             s.setVLCTranscodeBitrate(bitrate->value());
                             s.setVLCTranscodeResolution(resolution->currentText());
                             s.setVLCTranscodeFPS(transcodeFPS->value());
                             // Converts seconds back to milliseconds. Example: 5 is stored as
                             // 5000.
                             s.setFFMpegTimeoutMS(timeout->value() * 1000);
                             s.setVideoBufferInCam(buffer->value());
                             // A refused transport is not written; the stored one stays.
                             if (qel::FFmpegRtspTransport(transport->currentText())) {
                                 s.setFFMpegTransport(transport->currentText());
                             }
                             s.setGameOnID(gameOnID->text());
                         }});
    // cbxRecordingType is left out because RecordingTypeChosen raises one notification of its own
    // after the table has switched the other controls.
    for (QObject* c : std::initializer_list<QObject*>{
             cbxMuxer, username, password, streamIndex, lineIndex, cbxEnableAudio, idsFPS, exposure,
             undistort, cbxEnableTranscoding, videoCodec, audioCodec, bitrate, resolution,
             transcodeFPS, timeout, buffer, transport, gameOnID}) {
        Watch(c);
    }
}

// Builds the Control tab: speed factors, zoom, auto-follow lines and area, offsets, position and
// zoom lengths. All of them go into one binding except the factors, which get one binding each.
void TqelDomeSettingsFrame::BuildControlPage(QWidget* aPage) {
    auto* page = new QFormLayout(aPage);
    struct FactorOption {
        const char* Caption;
        const char* Name;
        double Minimum;
        double (TqelCameraSettings::*Get)() const;
        void (TqelCameraSettings::*Set)(double);
    };
    const FactorOption factors[] = {
        {TranslateLater("Pan Cam Position factor"), "PanCamSpeedFactor", -20,
         &TqelCameraSettings::PanCamSpeedFactor, &TqelCameraSettings::setPanCamSpeedFactor},
        {TranslateLater("Pan TP Speed factor"), "PanTPSpeedFactor", 0.1,
         &TqelCameraSettings::PanTPSpeedFactor, &TqelCameraSettings::setPanTPSpeedFactor},
        {TranslateLater("Tilt TP Speed factor"), "TiltTPSpeedFactor", 0.1,
         &TqelCameraSettings::TiltTPSpeedFactor, &TqelCameraSettings::setTiltTPSpeedFactor},
        {TranslateLater("Tilt Cam Speed factor"), "TiltCamSpeedFactor", 0.1,
         &TqelCameraSettings::TiltCamSpeedFactor, &TqelCameraSettings::setTiltCamSpeedFactor},
        {TranslateLater("Zoom TP speed factor"), "ZoomTPSpeedFactor", 0.1,
         &TqelCameraSettings::ZoomTPSpeedFactor, &TqelCameraSettings::setZoomTPSpeedFactor},
        {TranslateLater("Zoom Cam speed factor"), "ZoomCamSpeedFactor", 0.1,
         &TqelCameraSettings::ZoomCamSpeedFactor, &TqelCameraSettings::setZoomCamSpeedFactor},
    };
    for (const FactorOption& option : factors) {
        // Every factor runs from its Minimum to 20 with two decimals in steps of 0.1. Only the pan
        // cam position factor may go below zero, down to -20.
        auto* spin = DomeSettingsDoubleSpin(option.Minimum, 20, 2, 0.1);
        spin->setObjectName(QString::fromLatin1(option.Name));
        page->addRow(Translate(option.Caption), spin);
        FBindings.push_back(
            {[spin, get = option.Get](const TqelCameraSettings& s) { spin->setValue((s.*get)()); },
             [spin, set = option.Set](TqelCameraSettings& s) { (s.*set)(spin->value()); }});
        Watch(spin);
    }

    // The range is 1 to 7. A stored value outside it is clamped by the spin when loaded.
    auto* zoomSpeed = DomeSettingsSpin(1, kDomeSettingsFastestZoom);
    zoomSpeed->setObjectName(QStringLiteral("MaxZoomSpeed"));
    page->addRow(Translate("Max Zoom speed"), zoomSpeed);
    auto* posOffset = DomeSettingsDoubleSpin(0.01, 20, 3, 0.01);
    posOffset->setObjectName(QStringLiteral("MinPosOffset"));
    page->addRow(Translate("Position offset"), posOffset);
    auto* autoFollowMode = new QCheckBox(Translate("Auto follow when crossing line"));
    autoFollowMode->setObjectName(QStringLiteral("AutoFollowMode"));
    page->addRow(autoFollowMode);

    pnlAutoFollow = new QWidget;
    pnlAutoFollow->setObjectName(QStringLiteral("pnlAutoFollow"));
    auto* autoFollow = new QFormLayout(pnlAutoFollow);
    autoFollow->setContentsMargins(0, 0, 0, 0);
    // The line and area combos start empty. Initialize fills them through AssignFieldLines and
    // AssignFieldRectangles.
    cbxStartLine = DomeSettingsCombo({}, true);
    cbxStartLine->setObjectName(QStringLiteral("StartLine"));
    cbxStartDirection = new QComboBox;
    cbxStartDirection->setObjectName(QStringLiteral("StartLineDirection"));
    auto* startHeight = DomeSettingsDoubleSpin(-1000, 1000, 3, 0.1);
    startHeight->setObjectName(QStringLiteral("StartLineHeightInMM"));
    cbxFinishLine = DomeSettingsCombo({}, true);
    cbxFinishLine->setObjectName(QStringLiteral("FinishLine"));
    cbxFinishDirection = new QComboBox;
    cbxFinishDirection->setObjectName(QStringLiteral("FinishLineDirection"));
    auto* finishHeight = DomeSettingsDoubleSpin(-1000, 1000, 3, 0.1);
    finishHeight->setObjectName(QStringLiteral("FinishLineHeightInMM"));
    // For both the start and finish rows, lays out line, direction and height with stretch 2:2:1.
    // FillDirections with an empty name fills each direction box with the full list, since no line
    // ends are known.
    for (auto [caption, line, direction, height] :
         {std::tuple{TranslateLater("Start line"), cbxStartLine, cbxStartDirection, startHeight},
          std::tuple{TranslateLater("Finish line"), cbxFinishLine, cbxFinishDirection,
                     finishHeight}}) {
        auto* row = new QHBoxLayout;
        row->addWidget(line, 2);
        row->addWidget(direction, 2);
        row->addWidget(height, 1);
        autoFollow->addRow(Translate(caption), row);
        FillDirections(direction, QString());
    }
    cbxArea = DomeSettingsCombo({}, true);
    cbxArea->setObjectName(QStringLiteral("CamAreaName"));
    autoFollow->addRow(Translate("Area"), cbxArea);
    page->addRow(pnlAutoFollow);
    // The line boxes are not watched. LineChosen records a non-empty name and refills the
    // direction box before notifying.
    connect(cbxStartLine, &QComboBox::currentTextChanged, this,
            [this] { LineChosen(cbxStartLine, cbxStartDirection, FStartLine); });
    connect(cbxFinishLine, &QComboBox::currentTextChanged, this,
            [this] { LineChosen(cbxFinishLine, cbxFinishDirection, FFinishLine); });
    // FCamArea keeps the last non-empty area name so ReplaceNames can restore it. This connection
    // is made before Watch(cbxArea), so FCamArea is updated before the change is reported.
    connect(cbxArea, &QComboBox::currentTextChanged, this, [this](const QString& aText) {
        if (!aText.isEmpty()) {
            FCamArea = aText;
        }
    });

    auto* panOffset = DomeSettingsDoubleSpin(0, 359, 1, 0.1);
    panOffset->setObjectName(QStringLiteral("PanOffset"));
    page->addRow(Translate("Pan Offset"), panOffset);
    auto* tiltOffset = DomeSettingsDoubleSpin(-359, 359, 1, 0.1);
    tiltOffset->setObjectName(QStringLiteral("TiltOffset"));
    page->addRow(Translate("Tilt Offset"), tiltOffset);
    auto* minZoomAt = DomeSettingsSpin(0, 359);
    minZoomAt->setObjectName(QStringLiteral("MinZoomAtInMM"));
    page->addRow(Translate("Min zoom at"), minZoomAt);
    auto* maxZoomAt = DomeSettingsSpin(0, 359);
    maxZoomAt->setObjectName(QStringLiteral("MaxZoomAtInMM"));
    page->addRow(Translate("Max zoom at"), maxZoomAt);
    // The lambdas below capture the array by value with [=], which copies its three spin pointers.
    QSpinBox* position[3];
    const char* const positionNames[3][2] = {{TranslateLater("Position X"), "PosXinMM"},
                                             {TranslateLater("Position Y"), "PosYinMM"},
                                             {TranslateLater("Position Z"), "PosZinMM"}};
    for (int i = 0; i < 3; ++i) {
        // The step of 1000 moves a coordinate by a thousand of its stored units per click.
        position[i] = DomeSettingsSpin(-100000000, 100000000, 1000);
        position[i]->setObjectName(QString::fromLatin1(positionNames[i][1]));
        page->addRow(Translate(positionNames[i][0]), position[i]);
    }
    auto* vertAngleX = DomeSettingsSpin(-100000000, 100000000);
    vertAngleX->setObjectName(QStringLiteral("VertAngleX"));
    page->addRow(Translate("Vertical angle X"), vertAngleX);
    auto* vertAngleY = DomeSettingsSpin(-100000000, 100000000);
    vertAngleY->setObjectName(QStringLiteral("VertAngleY"));
    page->addRow(Translate("Vertical angle Y"), vertAngleY);
    // The zoom spins show a tenth of the stored value. Example: a stored 345 shows 34.5, and a
    // save rounds 34.5 × 10 back to 345.
    auto* minZoom = DomeSettingsDoubleSpin(0.1, 792, 1, 0.1);
    minZoom->setObjectName(QStringLiteral("MinZoomLength"));
    page->addRow(Translate("Min zoom"), minZoom);
    auto* maxZoom = DomeSettingsDoubleSpin(3.4, 792, 1, 0.1);
    maxZoom->setObjectName(QStringLiteral("MaxZoomLength"));
    page->addRow(Translate("Max zoom"), maxZoom);

    FBindings.push_back(
        {[=, this](const TqelCameraSettings& s) {
             zoomSpeed->setValue(s.MaxZoomSpeed());
             posOffset->setValue(s.MinPosOffset());
             autoFollowMode->setChecked(s.AutoFollowMode());
             // The line first: choosing it refills its direction box.
             cbxStartLine->setCurrentText(s.StartLine());
             DomeSettingsSelectDirection(cbxStartDirection, s.StartLineDirection());
             startHeight->setValue(DomeSettingsMetres(s.StartLineHeightInMM()));
             cbxFinishLine->setCurrentText(s.FinishLine());
             DomeSettingsSelectDirection(cbxFinishDirection, s.FinishLineDirection());
             finishHeight->setValue(DomeSettingsMetres(s.FinishLineHeightInMM()));
             cbxArea->setCurrentText(s.CamAreaName());
             panOffset->setValue(s.PanOffset());
             tiltOffset->setValue(s.TiltOffset());
             // Only whole thousands survive. Example: a stored 2500 shows 2 and is written back as
             // 2000.
             minZoomAt->setValue(s.MinZoomAtInMM() / 1000);
             maxZoomAt->setValue(s.MaxZoomAtInMM() / 1000);
             position[0]->setValue(s.PosXinMM());
             position[1]->setValue(s.PosYinMM());
             position[2]->setValue(s.PosZinMM());
             vertAngleX->setValue(s.VertAngleX());
             vertAngleY->setValue(s.VertAngleY());
             minZoom->setValue(s.MinZoomLength() / 10.0);
             maxZoom->setValue(s.MaxZoomLength() / 10.0);
         },
         [=, this](TqelCameraSettings& s) {
             // With the spin limited to 1–7, only 7 takes the first branch and is written as
             // kDomeSettingsFastestZoom. Example: 4 stays 4.
             const int32_t speed = zoomSpeed->value();
             s.setMaxZoomSpeed(speed > kDomeSettingsFastestZoom - 1 ? kDomeSettingsFastestZoom
                                                                    : speed);
             s.setMinPosOffset(posOffset->value());
             s.setAutoFollowMode(autoFollowMode->isChecked());
             s.setStartLine(cbxStartLine->currentText());
             // The direction currently stored is passed as the fallback, so the -1 item or an
             // empty box leaves it as it is.
             s.setStartLineDirection(
                 DomeSettingsChosenDirection(cbxStartDirection, s.StartLineDirection()));
             s.setStartLineHeightInMM(DomeSettingsMillimetres(startHeight->value()));
             s.setFinishLine(cbxFinishLine->currentText());
             s.setFinishLineDirection(
                 DomeSettingsChosenDirection(cbxFinishDirection, s.FinishLineDirection()));
             s.setFinishLineHeightInMM(DomeSettingsMillimetres(finishHeight->value()));
             s.setCamAreaName(cbxArea->currentText());
             s.setPanOffset(panOffset->value());
             s.setTiltOffset(tiltOffset->value());
             s.setMinZoomAtInMM(minZoomAt->value() * 1000);
             s.setMaxZoomAtInMM(maxZoomAt->value() * 1000);
             s.setPosXinMM(position[0]->value());
             s.setPosYinMM(position[1]->value());
             s.setPosZinMM(position[2]->value());
             s.setVertAngleX(vertAngleX->value());
             s.setVertAngleY(vertAngleY->value());
             s.setMinZoomLength(qel::RoundToInt32(minZoom->value() * 10));
             s.setMaxZoomLength(qel::RoundToInt32(maxZoom->value() * 10));
         }});
    // The line boxes are left out because LineChosen notifies for them.
    for (QObject* c : std::initializer_list<QObject*>{
             zoomSpeed, posOffset, autoFollowMode, cbxStartDirection, startHeight,
             cbxFinishDirection, finishHeight, cbxArea, panOffset, tiltOffset, minZoomAt, maxZoomAt,
             position[0], position[1], position[2], vertAngleX, vertAngleY, minZoom, maxZoom}) {
        Watch(c);
    }
}

// The control's type picks the signal it is connected to. A control of any other type gets no
// connection. The lambda captures aControl so the callback learns which control changed. Using
// this as the context ends the connection with the frame.
void TqelDomeSettingsFrame::Watch(QObject* aControl) {
    const auto changed = [this, aControl] { ValueChanged(aControl); };
    if (auto* check = qobject_cast<QCheckBox*>(aControl)) {
        connect(check, &QCheckBox::toggled, this, changed);
    } else if (auto* spin = qobject_cast<QSpinBox*>(aControl)) {
        connect(spin, &QSpinBox::valueChanged, this, changed);
    } else if (auto* doubleSpin = qobject_cast<QDoubleSpinBox*>(aControl)) {
        connect(doubleSpin, &QDoubleSpinBox::valueChanged, this, changed);
    } else if (auto* combo = qobject_cast<QComboBox*>(aControl)) {
        connect(combo, &QComboBox::currentTextChanged, this, changed);
    } else if (auto* edit = qobject_cast<QLineEdit*>(aControl)) {
        connect(edit, &QLineEdit::textChanged, this, changed);
    }
}

// Returns without notifying when there is no callback, during loads, or while a callback is
// already running. FChanging stops re-entry when the callback causes further change signals.
// Exceptions are reported instead of propagating into Qt's signal dispatch, so FChanging is always
// reset afterwards.
void TqelDomeSettingsFrame::ValueChanged(QObject* aSender) {
    if (!OnValueChanged || FInitializing || FChanging) {
        return;
    }
    FChanging = true;
    try {
        OnValueChanged(aSender);
    } catch (const std::exception& e) {
        qel::CrashReporter::Report(e, QStringLiteral("Dome settings"));
    } catch (...) {
        qel::CrashReporter::ReportUnknown(QStringLiteral("Dome settings"));
    }
    FChanging = false;
}

void TqelDomeSettingsFrame::Initialize(int32_t aCameraIndex, const TqelCameraSettings* aSettings,
                                       const QStringList* aFieldLines,
                                       const QStringList* aFieldAreas) {
    // Kept set throughout, so filling lists, loading the field and loading the settings notify
    // nothing.
    FInitializing = true;
    FCameraIndex = aCameraIndex;
    LoadCamField();
    // Null list pointers fall back to the server configuration's lists; the form passes the names
    // from its field definition.
    const QStringList lines = aFieldLines ? *aFieldLines : ServerConfig()->CamFieldLines();
    const QStringList areas = aFieldAreas ? *aFieldAreas : ServerConfig()->CamFieldAreas();
    AssignFieldLines(&lines);
    AssignFieldRectangles(&areas);
    grpCamera->setTitle(qel::Format(FCaption, {aCameraIndex + 1}));
    // With null settings, the values come from the camera stored in the server configuration at
    // FCameraIndex.
    if (aSettings) {
        Reload(*aSettings);
    } else {
        Reload();
    }
    FInitializing = false;
}

// Resets first, so an empty name, a missing file or a failed parse leaves no field from an earlier
// call. The path is FieldDir plus the name when a client configuration exists, and the name alone
// otherwise.
void TqelDomeSettingsFrame::LoadCamField() {
    FCamField.reset();
    const QString name = ServerConfig()->CamFieldDef();
    const TqelClientConfig* client = ClientConfig();
    const QString path = client ? client->FieldDir() + name : name;
    if (name.isEmpty() || !QFileInfo(path).isFile()) {
        return;
    }
    try {
        FCamField = std::make_unique<TqelField>(path);
    } catch (const std::exception& e) {
        // Without it the direction boxes offer every direction.
        qel::CrashReporter::Report(e, QStringLiteral("Camera field definition ") + path);
    }
}

void TqelDomeSettingsFrame::Reload() {
    // Without a camera at FCameraIndex, the controls stay as they are.
    const std::shared_ptr<TqelCameraSettings> settings = ServerConfig()->GetCamera(FCameraIndex);
    if (settings) {
        Reload(*settings);
    }
}

// Skipped while a change callback runs, so a reload it triggers does not overwrite controls that
// are mid-edit. The previous FInitializing is saved and restored, so a call inside Initialize
// leaves it set.
void TqelDomeSettingsFrame::Reload(const TqelCameraSettings& aSettings) {
    if (FChanging) {
        return;
    }
    const bool initializing = FInitializing;
    FInitializing = true;
    for (const Binding& binding : FBindings) {
        binding.Load(aSettings);
    }
    FInitializing = initializing;
}

void TqelDomeSettingsFrame::SaveSettings() {
    // Writes into the settings object GetCamera returns. Nothing happens if it returns null.
    const std::shared_ptr<TqelCameraSettings> settings = ServerConfig()->GetCamera(FCameraIndex);
    if (settings) {
        SaveSettings(*settings);
    }
}

// The bindings run first. The four assignments after them then set Bosch PTZ off, recording server
// -1, and recording and showing on, whatever the controls held.
void TqelDomeSettingsFrame::SaveSettings(TqelCameraSettings& aSettings) {
    for (const Binding& binding : FBindings) {
        binding.Save(aSettings);
    }
    aSettings.setBoschPTZEnabled(false);
    aSettings.setRecordingServerID(-1);
    aSettings.setDoRecord(true);
    aSettings.setDoShow(true);
}

// Refreshes only the three position spins from the server configuration, finding them by object
// name. FInitializing suppresses notifications, so the refresh is not written back.
void TqelDomeSettingsFrame::UpdatePosition() {
    const std::shared_ptr<TqelCameraSettings> settings = ServerConfig()->GetCamera(FCameraIndex);
    if (!settings) {
        return;
    }
    const bool initializing = FInitializing;
    FInitializing = true;
    findChild<QSpinBox*>(QStringLiteral("PosXinMM"))->setValue(settings->PosXinMM());
    findChild<QSpinBox*>(QStringLiteral("PosYinMM"))->setValue(settings->PosYinMM());
    findChild<QSpinBox*>(QStringLiteral("PosZinMM"))->setValue(settings->PosZinMM());
    FInitializing = initializing;
}

// Signals are blocked, so clearing and refilling trigger neither LineChosen, the area handler nor
// Watch, and FStartLine, FFinishLine and FCamArea survive. Because the combos are editable,
// setCurrentText restores the remembered name even if the new list lacks it.
void TqelDomeSettingsFrame::ReplaceNames(QComboBox* aBox, const QStringList* aNames,
                                         const QString& aChosen) {
    const QSignalBlocker blocker(aBox);
    aBox->clear();
    if (aNames) {
        aBox->addItems(*aNames);
    }
    aBox->setCurrentText(aChosen);
}

void TqelDomeSettingsFrame::AssignFieldLines(const QStringList* aFieldLines) {
    ReplaceNames(cbxStartLine, aFieldLines, FStartLine);
    ReplaceNames(cbxFinishLine, aFieldLines, FFinishLine);
}

void TqelDomeSettingsFrame::AssignFieldRectangles(const QStringList* aFieldRectangles) {
    ReplaceNames(cbxArea, aFieldRectangles, FCamArea);
}

void TqelDomeSettingsFrame::setAutoFollowing(bool aValue) {
    FAutoFollowing = aValue;
    pnlAutoFollow->setVisible(aValue);
}

// With a field and a name, the named line's end points restrict the directions, and a name that is
// not a line returns early. Without a field, a non-empty name returns and keeps the current items.
// An empty name fills the full list.
void TqelDomeSettingsFrame::FillDirections(QComboBox* aDirectionBox, const QString& aLineName) {
    std::optional<qel::LineEnds> ends;
    if (FCamField && !aLineName.isEmpty()) {
        const auto* line =
            dynamic_cast<const TqelFieldLineVaruza*>(FCamField->FieldVaruzaByName(aLineName));
        if (!line) {
            // A name the definition lacks keeps the directions offered.
            return;
        }
        const RqelFieldPosition start = line->StartPoint();
        const RqelFieldPosition end = line->EndPoint();
        ends = qel::LineEnds{start.XinMM, start.YinMM, end.XinMM, end.YinMM};
    } else if (!aLineName.isEmpty()) {
        return;
    }
    // The refill is silent. The GUI utilities module fills the box when it is available; otherwise
    // the items come from LineDirectionItems.
    const QSignalBlocker blocker(aDirectionBox);
    if (const qel::TdmGuiUtils* module = qel::dmGuiUtils()) {
        module->FillLineDirectionCombo(aDirectionBox, ends);
        return;
    }
    aDirectionBox->clear();
    for (const qel::DirectionItem& item : qel::LineDirectionItems(ends)) {
        aDirectionBox->addItem(item.Text, item.Value);
    }
}

// An empty text, such as one left by clearing the edit, is not remembered and keeps the directions
// offered, but it is still reported as a change.
void TqelDomeSettingsFrame::LineChosen(QComboBox* aLineBox, QComboBox* aDirectionBox,
                                       QString& aChosen) {
    const QString text = aLineBox->currentText();
    if (!text.isEmpty()) {
        aChosen = text;
        FillDirections(aDirectionBox, text);
    }
    ValueChanged(aLineBox);
}

void TqelDomeSettingsFrame::SelectRecordingType(const QString& aValue) {
    const QSignalBlocker blocker(cbxRecordingType);
    // MatchFixedString compares strings without regard to case. Example: a stored "ffmpeg" selects
    // the FFMpeg item.
    int index = cbxRecordingType->findData(aValue, Qt::UserRole, Qt::MatchFixedString);
    if (index < 0) {
        // "IDSuEye" and values of older files: shown as stored, so saving keeps them.
        cbxRecordingType->addItem(aValue, aValue);
        index = cbxRecordingType->count() - 1;
    }
    cbxRecordingType->setCurrentIndex(index);
    // Signals stay blocked here, so RecordingTypeChosen does not run and loading raises no
    // notification for the type.
    ApplyRecordingType(cbxRecordingType->currentData().toString());
}

void TqelDomeSettingsFrame::RecordingTypeChosen() {
    // The controls the table switches make no notifications of their own: one for the choice.
    const bool initializing = FInitializing;
    FInitializing = true;
    ApplyRecordingType(cbxRecordingType->currentData().toString());
    FInitializing = initializing;
    ValueChanged(cbxRecordingType);
}

// Switches the muxer, audio, transcoding, FFmpeg, GameOn and IDS controls to suit one recording
// value. Example: Autodome sets the muxer to asf and disables its box, hides and unticks audio and
// transcoding, hides the FFmpeg panel and leaves the GameOn panel as it was.
void TqelDomeSettingsFrame::ApplyRecordingType(const QString& aValue) {
    struct Row {
        const char* Value;
        const char* Muxer;
        bool MuxerEditable;
        int Audio;        // 0 hidden, 1 shown, 2 hidden and cleared
        int Transcoding;  // as Audio; -1 unchanged
        bool FFMpeg;
        int GameOn;  // 0 hidden, 1 shown, -1 unchanged
    };
    static const Row rows[] = {
        {"Autodome", "asf", false, 2, 2, false, -1},
        {"VlcVideo", "mp4", true, 1, 1, false, 0},
        {"FFMpeg", "mp4", true, 1, 0, true, 0},
        {"GameOn", "mp4", true, 0, -1, false, 1},
        {kDomeSettingsIDSRecording, "ts", false, 0, 0, false, 0},
    };
    const Row* row = nullptr;
    // There is no break, so the last matching row wins. The values are distinct, so at most one
    // row matches.
    for (const Row& candidate : rows) {
        if (aValue.compare(QLatin1String(candidate.Value), Qt::CaseInsensitive) == 0) {
            row = &candidate;
        }
    }
    // An unknown value leaves every switched control as it was.
    if (!row) {
        return;
    }
    cbxMuxer->setCurrentText(QString::fromLatin1(row->Muxer));
    cbxMuxer->setEnabled(row->MuxerEditable);
    cbxEnableAudio->setVisible(row->Audio == 1);
    if (row->Audio == 2) {
        cbxEnableAudio->setChecked(false);
    }
    if (row->Transcoding >= 0) {
        cbxEnableTranscoding->setVisible(row->Transcoding == 1);
        if (row->Transcoding == 2) {
            cbxEnableTranscoding->setChecked(false);
        }
    }
    pnlFFMpeg->setVisible(row->FFMpeg);
    if (row->GameOn >= 0) {
        pnlGameOn->setVisible(row->GameOn == 1);
    }
    // The IDS panel is identified by the row's address, so it shows only for the IDS row and every
    // other matching row hides it.
    pnlIDS->setVisible(row == &rows[4]);
}

// When there is no PTZ, the Control tab is hidden and General is selected. The tab bar is hidden
// as well, since only one tab is left.
void TqelDomeSettingsFrame::ApplyPTZCamera(bool aPTZ) {
    pctrlSettings->setTabVisible(kDomeSettingsPageControl, aPTZ);
    if (!aPTZ) {
        pctrlSettings->setCurrentIndex(kDomeSettingsPageGeneral);
    }
    pctrlSettings->tabBar()->setVisible(aPTZ);
}
