#pragma once

#include <QString>

namespace qel {

// The LPM server's hand-shake port: 1132, or the port in the environment variable
// QEL_LPM_HANDSHAKE_PORT (1 to 65535), so that tests and a simulated LPM server on the same
// machine need not take the fixed port.
QString LPMHandshakePort();

}  // namespace qel
