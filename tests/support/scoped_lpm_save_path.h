#pragma once

#include <QString>

#include "foundation/settings/server_config.h"

namespace qel::test {

// Points the server settings' LPM save path, where the drivers write their logs, at a folder of
// the test while it lives. Once another test has loaded the settings, the path names the test
// program's own folder: a driver started from the global settings would log there.
class ScopedLPMSavePath {
public:
    explicit ScopedLPMSavePath(const QString& aFolder) : FSaved(ServerConfig()->LPMSavePath()) {
        ServerConfig()->setLPMSavePath(aFolder);
    }
    ~ScopedLPMSavePath() { ServerConfig()->setLPMSavePath(FSaved); }
    ScopedLPMSavePath(const ScopedLPMSavePath&) = delete;
    ScopedLPMSavePath& operator=(const ScopedLPMSavePath&) = delete;

private:
    QString FSaved;
};

}  // namespace qel::test
