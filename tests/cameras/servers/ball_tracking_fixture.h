#pragma once

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <memory>
#include <ostream>

#include "cameras/servers/ball_tracking_client.h"
#include "fakes/fake_ball_tracking_server.h"
#include "foundation/settings/ball_tracking_server.h"
#include "foundation/settings/server_config.h"
#include "platform/queued_call.h"
#include "shared/lpm_client_socket.h"
#include "support/test_files.h"

// Readable failure messages for texts.
inline void PrintTo(const QString& aText, std::ostream* aStream) {
    *aStream << '"' << aText.toStdString() << '"';
}

namespace qel::test {

// The owner of a ball-tracking client: every call becomes one line "Kind:value", in order.
class BallTrackingOwner : public IqelBallTrackingCallbacks {
public:
    void StateChanged(TSocketState aState) override {
        Events << QStringLiteral("State:%1").arg(aState);
    }
    void LogMessage(const QString& aText) override {
        Logs << aText;
        Events << QStringLiteral("Log:") + aText;
    }
    void PresetList(const QStringList& aPresets) override {
        Events << QStringLiteral("Presets:[") + aPresets.join(u',') + u']';
    }
    void StatusText(const QString& aText) override { Events << QStringLiteral("Status:") + aText; }
    void ServerText(const QString& aText) override { Events << QStringLiteral("Server:") + aText; }
    void ImageAcquisition(bool aRunning) override {
        Events << QStringLiteral("Image:%1").arg(aRunning ? 1 : 0);
    }
    void FileProcessed(const QString& aFileName) override {
        ProcessedOnMainThread = QThread::currentThread() == qApp->thread();
        Processed << aFileName;
        Events << QStringLiteral("Processed:") + aFileName;
    }

    bool HasLogStartingWith(const QString& aText) const {
        for (const QString& log : Logs) {
            if (log.startsWith(aText)) {
                return true;
            }
        }
        return false;
    }
    bool WaitForLogStartingWith(const QString& aText) {
        return ProcessMessagesFor(kPatienceMs, [&] { return HasLogStartingWith(aText); });
    }

    QStringList Events;
    QStringList Logs;
    QStringList Processed;
    bool ProcessedOnMainThread = false;
};

// A client with its owner and the settings of a server on 127.0.0.1.
class BallTrackingClientTest : public ::testing::Test {
protected:
    BallTrackingClientTest() {
        server->setIPAddress(QStringLiteral("127.0.0.1"));
        client->setCallBack(&owner);
    }
    ~BallTrackingClientTest() override {
        // Pool tasks of the test end before its folders and settings go.
        client.reset();
        QThreadPool::globalInstance()->waitForDone(kPatienceMs);
    }

    // Bytes as if the server had sent them, one call per piece.
    void Inject(const QList<QByteArray>& aPieces) {
        for (const QByteArray& piece : aPieces) {
            client->Socket().injectRawData(0, piece.constData(),
                                           static_cast<int32_t>(piece.size()));
        }
    }

    TqelServerConfig config;
    std::shared_ptr<TqelBallTrackingServer> server = std::make_shared<TqelBallTrackingServer>();
    BallTrackingOwner owner;
    std::unique_ptr<TqelBallTrackingClient> client =
        std::make_unique<TqelBallTrackingClient>(config);
};

// The client connected to the fake server, the requests of its connect received.
class BallTrackingLoopbackTest : public BallTrackingClientTest {
protected:
    void ConnectClient() {
        server->setPortNr(fake.port());
        client->Connect(server);
        ASSERT_TRUE(fake.waitForConnection());
        ASSERT_TRUE(fake.waitForRequests(TqelBallTrackingClient::kRequestStatus, 1));
    }

    FakeBallTrackingServer fake;
};

}  // namespace qel::test
