/*
 * Opens a non-blocking, close-on-exec IPv4 UDP socket on all local addresses and reads back the
 * port the system granted. A Qt read notifier watches the descriptor and calls OnReadable on each
 * activation. Bind always closes any earlier socket first. Close removes the notifier before
 * closing the descriptor. PauseReports and ResumeReports only switch the notifier and leave the
 * socket and its queued datagrams as they are.
 */
#include "foundation/net/datagram_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>

namespace qel {

DatagramSocket::DatagramSocket() = default;

DatagramSocket::~DatagramSocket() {
    Close();
}

bool DatagramSocket::Bind(uint16_t aPort) {
    // Rebinding first drops the earlier descriptor and notifier, so a failed Bind leaves the
    // object closed.
    Close();
    const int descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        FError = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(aPort);
    // With aPort 0 the system picks a free port, and getsockname reads the actual one back into
    // address, so LocalPort reports it rather than 0.
    socklen_t length = sizeof(address);
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        FError = QString::fromLocal8Bit(std::strerror(errno));
        ::close(descriptor);
        return false;
    }
    FDescriptor = descriptor;
    FPort = ntohs(address.sin_port);
    FError.clear();
    FNotifier = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
    // The notifier is also the connection's context, so resetting it in Close ends the connection
    // along with it.
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, FNotifier.get(), [this] {
        if (OnReadable) {
            OnReadable();
        }
    });
    return true;
}

void DatagramSocket::Close() {
    if (FDescriptor < 0) {
        return;
    }
    // The notifier leaves the event loop before its descriptor can be given to another file.
    FNotifier.reset();
    ::close(FDescriptor);
    FDescriptor = -1;
    FPort = 0;
}

void DatagramSocket::PauseReports() {
    if (FNotifier) {
        FNotifier->setEnabled(false);
    }
}

void DatagramSocket::ResumeReports() {
    if (FNotifier && !FNotifier->isEnabled()) {
        FNotifier->setEnabled(true);
    }
}

}  // namespace qel
