/*
 * Reads SCG datagrams from a local UDP socket and checks each one against the line format on its
 * own, keeping one ScgReading per datagram, good or bad, in arrival order. Datagrams are read on
 * readyRead and again by readings, lines and each pass of waitFor, so none of them waits for the
 * next signal.
 */
#include "fakes/fake_scg_receiver.h"

#include <QNetworkDatagram>

#include "platform/queued_call.h"

namespace qel::test {

ScgReading ReadScgDatagram(const QByteArray& aDatagram) {
    ScgReading r;
    r.raw = aDatagram;
    if (!aDatagram.endsWith("\r\n")) {
        r.error = QStringLiteral("no CR LF at the end");
        return r;
    }
    r.line = aDatagram.chopped(2);
    if (r.line.contains('\r') || r.line.contains('\n')) {
        r.error = QStringLiteral("more than one line");
        return r;
    }
    r.fields = r.line.split('|');
    // split returns at least one element, so takeFirst has an element to take even for an empty
    // line, whose empty type is then unknown.
    r.type = r.fields.takeFirst();
    // P lines need 12 fields after the type and O lines need 6: "O|a|b|c|d|e|f" passes, while
    // "O|a|b" reports "2 fields".
    const qsizetype expected = r.type == "P" ? 12 : r.type == "O" ? 6 : -1;
    if (expected < 0) {
        r.error = QStringLiteral("unknown line type");
    } else if (r.fields.size() != expected) {
        r.error = QStringLiteral("%1 fields").arg(r.fields.size());
    } else if (r.fields.contains(QByteArray())) {
        r.error = QStringLiteral("an empty field");
    }
    return r;
}

FakeScgReceiver::FakeScgReceiver() {
    socket_.bind(QHostAddress::LocalHost, 0);
    connect(&socket_, &QUdpSocket::readyRead, this, [this] { readPending(); });
}

void FakeScgReceiver::readPending() {
    while (socket_.hasPendingDatagrams()) {
        readings_.push_back(ReadScgDatagram(socket_.receiveDatagram().data()));
    }
}

// Reads first, so datagrams that arrived before their readyRead was handled are included.
const std::vector<ScgReading>& FakeScgReceiver::readings() {
    readPending();
    return readings_;
}

QList<QByteArray> FakeScgReceiver::lines() {
    QList<QByteArray> result;
    for (const ScgReading& reading : readings()) {
        result << reading.line;
    }
    return result;
}

bool FakeScgReceiver::waitFor(const std::function<bool(const std::vector<ScgReading>&)>& aDone,
                              int aTimeoutMs) {
    return qel::ProcessMessagesFor(aTimeoutMs, [&] {
        readPending();
        return aDone(readings_);
    });
}

bool FakeScgReceiver::waitForCount(size_t aCount, int aTimeoutMs) {
    return waitFor(
        [aCount](const std::vector<ScgReading>& aRead) { return aRead.size() >= aCount; },
        aTimeoutMs);
}

}  // namespace qel::test
