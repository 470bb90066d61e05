#pragma once

// What several units of the LPM driver share. Only the driver's own units include this.

#include <QAbstractSocket>
#include <cstdint>

#include "shared/lpm_client_connection.h"

namespace qel::lpm {

// File ids of MSG_TCP_SEND_FILE.
inline constexpr int32_t kParameterIni = 1;
inline constexpr int32_t kSystemIni = 2;
inline constexpr int32_t kTransponderIni = 3;
inline constexpr int32_t kSystemWlanIni = 4;

inline bool IsConnected(const TlpmClientConnection* aClient) {
    return aClient && aClient->GetSocket() &&
           aClient->GetSocket()->state() == QAbstractSocket::ConnectedState;
}

}  // namespace qel::lpm
