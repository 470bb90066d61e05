#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QUdpSocket>
#include <vector>

namespace qel::test {

// An SNTP server on 127.0.0.1 (port 0), answering on the main thread's event loop. It answers
// each request with its set time, or fails as asked.
class FakeSntpServer : public QObject {
public:
    enum class Answer {
        Time,       // a server-mode packet with the set time as its transmit time
        Silent,     // no answer
        Short,      // 20 bytes
        ZeroTime,   // a server-mode packet whose transmit time is 0
        ClientMode  // a full packet in client mode with the set time
    };

    FakeSntpServer();

    quint16 port() const { return socket_.localPort(); }
    void setTime(const QDateTime& aTime) { time_ = aTime; }
    void setAnswer(Answer anAnswer) { answer_ = anAnswer; }
    // The requests received, as they came.
    const std::vector<QByteArray>& requests() const { return requests_; }

private:
    void readPending();
    QByteArray packet(uint8_t aMode, bool aWithTime) const;

    QUdpSocket socket_;
    QDateTime time_;
    Answer answer_ = Answer::Time;
    std::vector<QByteArray> requests_;
};

}  // namespace qel::test
