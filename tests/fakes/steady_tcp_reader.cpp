/*
 * Implements the steady reader. connectTo opens a blocking loopback socket with TCP_MAXSEG set
 * before the hand-shake. readSteadily starts a timer whose ticks call readDue. readDue reads
 * without blocking, up to what the average rate allows by then, then peeks for a FIN or a reset
 * and stops the timer at the end. connectTo has to come before readSteadily, and FReceived, FEnded
 * and FReset carry over from one tick to the next.
 */
#include "fakes/steady_tcp_reader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace qel::test {

// A descriptor of -1, left by a failed socket call or by no connectTo at all, is not closed.
SteadyTcpReader::~SteadyTcpReader() {
    if (FDescriptor >= 0) {
        ::close(FDescriptor);
    }
}

bool SteadyTcpReader::connectTo(quint16 aPort, int aSegmentSize) {
    FDescriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The option must be set before connect, since the segment size is announced in the
    // hand-shake; when socket succeeded but setsockopt fails, the descriptor stays open for the
    // destructor to close.
    if (FDescriptor < 0 || ::setsockopt(FDescriptor, IPPROTO_TCP, TCP_MAXSEG, &aSegmentSize,
                                        sizeof(aSegmentSize)) != 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(aPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A listening port on loopback completes the hand-shake in the kernel, before any accept.
    return ::connect(FDescriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) ==
           0;
}

void SteadyTcpReader::readSteadily(qint64 aBytesPerSecond, int aTickMs) {
    FBytesPerSecond = aBytesPerSecond;
    FReadingFor.start();
    QObject::connect(&FTicks, &QTimer::timeout, this, [this] { readDue(); });
    FTicks.start(aTickMs);
}

void SteadyTcpReader::readDue() {
    // What the average allows by now: a tick that came late on a busy machine is made up.
    qint64 due = FBytesPerSecond * FReadingFor.elapsed() / 1000 - FReceived.size();
    char chunk[16 * 1024];
    while (due > 0 && !FEnded) {
        const ssize_t read =
            ::recv(FDescriptor, chunk, std::min<qint64>(due, sizeof(chunk)), MSG_DONTWAIT);
        if (read > 0) {
            FReceived.append(chunk, read);
            due -= read;
        } else if (read == 0) {
            FEnded = true;
        } else if (errno != EINTR) {
            // EINTR retries the recv; EAGAIN only means nothing is queued yet, so the tick ends
            // with the connection still open.
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                FEnded = true;
                FReset = errno == ECONNRESET;
            }
            break;
        }
    }
    // The end shows once everything before it was read.
    if (!FEnded && due > 0) {
        return;
    }
    if (!FEnded) {
        // The quota is used up here, so a one-byte MSG_PEEK looks for a FIN (0) or a reset without
        // taking a byte the rate has not yet allowed.
        char probe = 0;
        const ssize_t peeked = ::recv(FDescriptor, &probe, 1, MSG_DONTWAIT | MSG_PEEK);
        if (peeked == 0) {
            FEnded = true;
        } else if (peeked < 0 && errno == ECONNRESET) {
            FEnded = true;
            FReset = true;
        }
    }
    if (FEnded) {
        // Nothing restarts the timer, so readDue does not run again after the end.
        FTicks.stop();
    }
}

}  // namespace qel::test
