/*
 * Runs the server program's start and finish around a per-instance lock, a restore channel and
 * termination-signal handling. Construction derives the instance name from the program file and
 * creates the lock. Start logs whether the lock is held and opens the channel with that fact. It
 * routes restore requests and signals to the optional OnRestore and OnTerminate callbacks,
 * quitting the application when no OnTerminate is set. It then loads translation, command line and
 * settings in a fixed order, and Finish releases the signals, channel and lock in reverse.
 */
#include "app/server_program.h"

#include <QCoreApplication>
#include <cstdio>

#include "app/parse_command_line.h"
#include "foundation/logging/logger.h"
#include "foundation/settings/client_config.h"
#include "foundation/settings/server_config.h"
#include "foundation/translation.h"
#include "model/field/cam_field_loader.h"
#include "platform/exception.h"

namespace qel {

namespace {

// The camera settings list the line and area names of their field definition through it.
void InstallCamFieldObjectLoader() {
    // A damaged field file leaves the camera settings without names; it must not stop the start.
    SetCamFieldObjectLoader([](const QString& aName, QStringList& aLines, QStringList& aAreas) {
        // Any exception is caught: the lists are cleared so that partial names are not kept, the
        // failure is logged, and false is returned.
        try {
            return LoadCamFieldObjects(aName, aLines, aAreas);
        } catch (const std::exception& e) {
            aLines.clear();
            aAreas.clear();
            Logger().LogMessage(QStringLiteral("Cannot read the camera field definition %1: %2")
                                    .arg(aName, DescribeException(e)));
            return false;
        }
    });
}

}  // namespace

ServerProgram::ServerProgram(const QString& aProgramFile, QObject* aParent)
    : QObject(aParent),
      FInstanceName(qel::InstanceName(aProgramFile)),
      FLock(std::make_unique<InstanceLock>(FInstanceName)) {}

ServerProgram::~ServerProgram() = default;

void ServerProgram::Start(const QString& aLocaleFolder) {
    if (!FLock->IsHeld()) {
        Log(QStringLiteral("Another instance holds the lock %1; this one runs without it")
                .arg(FLock->FileName()));
    }
    // The channel is told whether this instance holds the lock.
    FChannel = std::make_unique<RestoreChannel>(FInstanceName, FLock->IsHeld());
    if (!FChannel->IsListening())
        Log(QStringLiteral("Restore channel %1 not available").arg(FChannel->ServerName()));
    FChannel->OnRestore = [this] {
        Log(QStringLiteral("Restore requested"));
        if (OnRestore)
            OnRestore();
    };
    FSignals = std::make_unique<TerminationSignals>();
    FSignals->OnSignal = [this](int aSignal) {
        Log(QStringLiteral("Signal %1 received: closing").arg(aSignal));
        if (OnTerminate)
            OnTerminate();
        else
            QCoreApplication::quit();
    };

    SetUpTranslation(aLocaleFolder);
    ::ParseCommandLine();
    InstallCamFieldObjectLoader();
    // The server settings load first because the client settings' ini path comes from them.
    ServerConfig()->load();
    ClientConfig()->loadFromIni(ServerConfig()->ClientIni());
    // The loader looks in the client settings' field folder, which was not read yet.
    ServerConfig()->ReloadCamFieldObjects();
    // The language is read from the settings just loaded, so it must follow the load.
    UseLanguage(ServerConfig()->GetSelectedLanguage());
}

void ServerProgram::Finish() {
    // Releases in the reverse order of creation: the signals, then the channel, then the lock.
    FSignals.reset();
    FChannel.reset();
    FLock.reset();
}

void ServerProgram::Log(const QString& aText) const {
    // Each message goes to the log and to stderr.
    Logger().LogMessage(aText);
    std::fprintf(stderr, "%s\n", qUtf8Printable(aText));
}

}  // namespace qel
