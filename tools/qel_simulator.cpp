// The simulated measurement system: plays the LPM server computer of the default pitch on
// loopback for a server started on the same settings file, and on request prepares the
// database with its transponders.
//
//   qel_simulator [--prepare-database] settings.ini
//
// The LPM hand-shake port is 1132; QEL_LPM_HANDSHAKE_PORT overrides it (the server reads the
// same variable). The simulator runs until it is terminated, or until the process that
// QEL_SIMULATOR_PARENT names has gone.

#include <signal.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QTimer>
#include <cstdio>

#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "lpm_peer/lpm_server_peer.h"
#include "measurement/drivers/lpm_handshake_port.h"
#include "platform/exception.h"
#include "qel_simulator/simulated_players.h"
#include "qel_simulator/simulated_preparation.h"

namespace {

constexpr int kSampleIntervalMS = 40;

void Say(const QString& aText) {
    std::fprintf(stderr, "qel_simulator: %s\n", aText.toLocal8Bit().constData());
}

// The unnamed pitch, else the first one.
std::shared_ptr<TqelFieldSettings> DefaultPitch() {
    TqelServerConfig& settings = *ServerConfig();
    for (int i = 0; i < settings.FieldSettingsCount(); ++i) {
        if (settings.FieldSettings(i)->FieldName().isEmpty())
            return settings.FieldSettings(i);
    }
    return settings.FieldSettingsCount() > 0 ? settings.FieldSettings(0) : nullptr;
}

int Run(const QStringList& anArguments) {
    const bool prepare = anArguments.contains(QStringLiteral("--prepare-database"));
    QStringList files = anArguments.mid(1);
    files.removeAll(QStringLiteral("--prepare-database"));
    if (files.size() != 1 || !QFileInfo(files.first()).isFile()) {
        Say(QStringLiteral("usage: qel_simulator [--prepare-database] settings.ini"));
        return 2;
    }
    ServerConfig()->load(QFileInfo(files.first()).absoluteFilePath());
    const std::shared_ptr<TqelFieldSettings> pitch = DefaultPitch();
    if (!pitch) {
        Say(QStringLiteral("the settings have no pitch"));
        return 1;
    }
    const std::vector<qel::sim::SimulatedTransponder> transponders =
        qel::sim::SimulatedTransponders();
    if (prepare) {
        const bool written = qel::sim::PrepareDatabase(ServerConfig()->DatabaseConnectionString(),
                                                       pitch->FieldID(), transponders);
        Say(written ? QStringLiteral("database prepared: \"%1\"")
                          .arg(qel::sim::SimulatedPreparationName())
                    : QStringLiteral("database already prepared"));
        return 0;
    }

    qel::LpmServerPeer lpm;
    const QHostAddress address(pitch->IPAbatecServer());
    const quint16 handshakePort = qel::LPMHandshakePort().toUShort();
    if (lpm.listenHandshakes(address, handshakePort) == 0) {
        Say(QStringLiteral("cannot listen on %1:%2").arg(address.toString()).arg(handshakePort));
        return 1;
    }
    lpm.setControlPort(static_cast<quint16>(pitch->LPMPort()));
    const quint16 dataPort = static_cast<quint16>(pitch->UDPListenPort());

    // Positions flow between START and STOP, as from the real server.
    bool measuring = false;
    lpm.setOnRequest([&](const qel::LpmServerPeer::Message& aRequest) {
        if (aRequest.Code == qel::lpm_peer::kStart)
            measuring = true;
        else if (aRequest.Code == qel::lpm_peer::kStop)
            measuring = false;
    });
    QElapsedTimer clock;
    clock.start();
    QTimer sampler;
    sampler.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (!measuring)
            return;
        lpm.sendUdp(qel::sim::PositionDatagram(transponders, clock.elapsed()), dataPort, address);
    });
    sampler.start(kSampleIntervalMS);

    // Started by a script for a server: the simulator ends with it.
    const qint64 parent = qEnvironmentVariableIntValue("QEL_SIMULATOR_PARENT");
    QTimer parentWatch;
    if (parent > 0) {
        QObject::connect(&parentWatch, &QTimer::timeout, [parent] {
            if (::kill(pid_t(parent), 0) != 0)
                QCoreApplication::quit();
        });
        parentWatch.start(500);
    }
    Say(QStringLiteral("LPM server of pitch \"%1\" on %2, hand-shakes on port %3, control port "
                       "%4, positions to UDP port %5")
            .arg(pitch->FieldName(), address.toString())
            .arg(handshakePort)
            .arg(pitch->LPMPort())
            .arg(dataPort));
    return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    try {
        return Run(application.arguments());
    } catch (const std::exception& e) {
        Say(qel::DescribeException(e));
        return 1;
    }
}
