/*
 * Picks the hand-shake port; an unset, non-numeric or out-of-range variable, such as 70000, gives
 * 1132.
 */
#include "measurement/drivers/lpm_handshake_port.h"

namespace qel {

QString LPMHandshakePort() {
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("QEL_LPM_HANDSHAKE_PORT", &ok);
    return ok && port > 0 && port <= 65535 ? QString::number(port) : QStringLiteral("1132");
}

}  // namespace qel
