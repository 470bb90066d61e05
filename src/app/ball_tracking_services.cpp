// The composition root's ball-tracking side: the client's callbacks, its restart for an
// activated pitch and its stops.

#include "app/main_form.h"
#include "cameras/servers/ball_tracking_client.h"
#include "foundation/logging/log_window_core.h"
#include "foundation/settings/ball_tracking_server.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "measurement/clients/lpm_server.h"
#include "outbound/web/web_state.h"

namespace {

// The ball-tracking image for a socket state; aCurrent when the state changes nothing.
int32_t BallTrackingImageIndex(TSocketState aState, int32_t aCurrent) {
    // Open, bound, connected, accepting and listening states all share image 1; wsInvalidState
    // gives 4, wsConnecting 3 and wsClosed 2.
    switch (aState) {
        case wsInvalidState:
            return 4;
        case wsOpened:
        case wsBound:
        case wsSocksConnected:
        case wsConnected:
        case wsAccepting:
        case wsListening:
            return 1;
        case wsConnecting:
            return 3;
        case wsClosed:
            return 2;
        case wsDnsLookup:
            break;
    }
    // wsDnsLookup, and any value not listed, keeps the current image.
    return aCurrent;
}

}  // namespace

namespace qel {

void RootBallTrackingCallbacks::StateChanged(TSocketState aState) {
    // The current index is passed as the fallback, so a state that changes nothing compares equal
    // below and returns early.
    const int32_t image = BallTrackingImageIndex(aState, FRoot.FBallTrackingServerImageIndex);
    // ViewChanged is emitted only when the image really changes; repeated states emit nothing.
    if (image == FRoot.FBallTrackingServerImageIndex)
        return;
    FRoot.FBallTrackingServerImageIndex = image;
    emit FRoot.ViewChanged();
}

void RootBallTrackingCallbacks::LogMessage(const QString& aText) {
    // Without a log window the message is dropped.
    if (FRoot.FBallTrackingLog)
        FRoot.FBallTrackingLog->AddText(aText);
}

void RootBallTrackingCallbacks::PresetList(const QStringList& aPresets) {
    ChoiceList& box = FRoot.FPresetBox;
    // Items are numbered from 1: presets ["A", "B"] give A as 1 and B as 2, and an empty list
    // leaves the box empty.
    box.BeginUpdate();
    box.Clear();
    for (int i = 0; i < aPresets.size(); ++i)
        box.Add(aPresets[i], i + 1);
    box.EndUpdate();
}

void RootBallTrackingCallbacks::StatusText(const QString& aText) {
    // Same text, no update and no ViewChanged.
    if (FRoot.FBallTrackingStatus == aText)
        return;
    FRoot.FBallTrackingStatus = aText;
    emit FRoot.ViewChanged();
}

void RootBallTrackingCallbacks::ServerText(const QString& aText) {
    ChoiceList& box = FRoot.FPresetBox;
    // Already shown, so nothing is selected again.
    if (box.Text() == aText)
        return;
    // The first item whose text matches is chosen; text not in the box leaves the selection as it
    // is.
    for (int i = 0; i < box.Count(); ++i) {
        if (box.Items(i).Text != aText)
            continue;
        // The server chose it: the box's change must not ask the server for it again.
        FRoot.FPresetChangeSuspended = true;
        box.BeginUpdate();
        box.setItemIndex(i);
        box.EndUpdate();
        FRoot.FPresetChangeSuspended = false;
        return;
    }
}

void RootBallTrackingCallbacks::ImageAcquisition(bool aRunning) {
    // While images are acquired, the preset and server boxes are disabled; a false flag enables
    // them again.
    FRoot.FBallTrackingAcquiring = aRunning;
    FRoot.FPresetBox.setEnabled(!aRunning);
    FRoot.FBallTrackingServerBox.setEnabled(!aRunning);
    emit FRoot.ViewChanged();
}

void RootBallTrackingCallbacks::FileProcessed(const QString& aFileName) {
    // The message goes through LogMessage into the ball-tracking log, then to the LPM server when
    // one exists.
    LogMessage(QStringLiteral("Main.BallTrackingPostProcessedFile: ") + aFileName);
    if (TqelLPMServer* server = FRoot.Server())
        server->BallTrackingPostFilePostProcessed(aFileName);
}

}  // namespace qel

// Activation step 25.
void TQelvaniServerMainForm::ReconnectBallTracking() {
    // Logged before the client check, so it appears even without a client.
    LogServerMessage(QStringLiteral("SetSelectedField: Disconnection Balltracking server"));
    if (!FBallTrackingClient)
        return;
    FBallTrackingClient->RequestStop();
    FBallTrackingClient->Disconnect();
    // The predicate also ends the wait if the client is gone while waiting.
    WaitForSocket(
        [this] { return !FBallTrackingClient || FBallTrackingClient->State() == wsClosed; });
    // The form may have closed, or the client gone, during the wait.
    if (FClosed || !FBallTrackingClient)
        return;
    FBallTrackingServerImageIndex = 0;
    UpdateBallTrackingServers(FSelectedFieldID);
    // Cleared before anything is added back, so a pitch without ball tracking, or one that does
    // not start below, ends with an empty list.
    FStateVaruza->FBallTrackings.Clear();
    if (!FField->BallTrackingEnabled())
        return;
    LogServerMessage(QStringLiteral("SetSelectedField: Balltracking is enabled"));
    const TqelServerConfig& settings = *ServerConfig();
    // Only a closed client connects again, to the first enabled server id; if no server has that
    // id, nothing connects and only the state is logged.
    if (FBallTrackingClient->State() == wsClosed) {
        if (const auto server = settings.BallTrackingServerByID(FField->EnabledBTSID(0))) {
            FBallTrackingClient->Connect(server);
            WaitForSocket([this] {
                return !FBallTrackingClient || FBallTrackingClient->State() == wsConnected;
            });
            if (FClosed || !FBallTrackingClient)
                return;
        }
        LogServerMessage(QStringLiteral("SetSelectedField: BallTrackingClient state %1")
                             .arg(static_cast<int>(FBallTrackingClient->State())));
    }
    LogServerMessage(
        QStringLiteral("SetSelectedField: EnabledBTSIDCount %1").arg(FField->EnabledBTSIDCount()));
    // A start is requested only when exactly one server is enabled; with none or several, the call
    // stops here.
    if (FField->EnabledBTSIDCount() != 1)
        return;
    const auto server = settings.BallTrackingServerByID(FField->EnabledBTSID(0));
    // A server id missing from the config adds nothing to the list, but the start is still
    // requested.
    if (server)
        FStateVaruza->FBallTrackings.AddBallTracking(server->ID(), server->Description());
    LogServerMessage(QStringLiteral("SetSelectedField: Balltracking Request Start"));
    FBallTrackingClient->RequestStart(0, 0, 0, 0);
}

void TQelvaniServerMainForm::RequestBallTrackingStop() {
    if (!FBallTrackingClient)
        return;
    LogServerMessage(
        QStringLiteral("TQelvaniServerMainForm.DeactivateMeasurement: "
                       "BallTracking.RequestStop"));
    // Only asks for a stop and leaves the connection open, unlike ReconnectBallTracking;
    // StopBallTracking below does the same with another log text.
    FBallTrackingClient->RequestStop();
}

void TQelvaniServerMainForm::StopBallTracking() {
    if (!FBallTrackingClient)
        return;
    LogServerMessage(QStringLiteral("FormClose: Stop BallTracking"));
    FBallTrackingClient->RequestStop();
}
