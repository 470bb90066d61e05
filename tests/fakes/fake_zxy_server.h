#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <array>
#include <cstdint>
#include <vector>

#include "fakes/fake_tcp_peer.h"

namespace qel::test {

// A ZXY tracking system on 127.0.0.1, each link a FakeTcpPeer listening on a port of its own:
// - the daemon link: takes commands (16-byte header of four little-endian int32: length, 0,
//   channel, 0; then the text), checks the login and answers every command of the session and
//   the queries with a reply (header: length, 0, 0, channel; then the text);
// - the data stream and the raw stream: send the lines a test gives them.
// Faults on request: a refused login or session step, "STATUS" lines before every reply,
// replies cut into pieces, bytes slipped in before the next reply (such as a header of length 0
// or below), a silent daemon, a dropped link.
//
// Main thread only, like the driver under test.
class FakeZxyServer : public QObject {
public:
    enum Step { Login, CreateSession, OpenSession, StartSession, BeaconOn, AllOn, StepCount };

    struct Command {
        int32_t Length = 0;
        int32_t Second = 0;
        int32_t Channel = 0;
        int32_t Fourth = 0;
        QByteArray Text;
    };

    static constexpr int32_t kDefaultSessionId = 42;

    // Listens on all three links.
    FakeZxyServer();
    ~FakeZxyServer() override;

    quint16 daemonPort() const { return daemon_.port(); }
    quint16 dataPort() const { return data_.port(); }
    quint16 rawPort() const { return raw_.port(); }
    FakeTcpPeer& daemon() { return daemon_; }
    FakeTcpPeer& data() { return data_; }
    FakeTcpPeer& raw() { return raw_; }

    // What the login must be: user name, a blank, password.
    void setCredentials(const QByteArray& aUser, const QByteArray& aPassword);
    void setSessionId(int32_t anId) { sessionId_ = anId; }
    // The reply to that step says no ("0" as its status item; a login without "Logged in").
    void refuse(Step aStep, bool aRefused = true) { refused_[aStep] = aRefused; }
    // A "STATUS ..." reply on the same channel goes out before every reply, in the same write.
    void setStatusNoise(bool aOn) { statusNoise_ = aOn; }
    // Commands are recorded but not answered.
    void setSilent(bool aOn) { silent_ = aOn; }
    // Every reply goes out in pieces of these sizes (see FakeTcpPeer::send).
    void setReplyPieces(std::vector<int> aPieces) { replyPieces_ = std::move(aPieces); }
    // Sent once, joined in front of the next reply.
    void sendBeforeNextReply(const QByteArray& aBytes) { beforeNextReply_ += aBytes; }
    // Texts of the query replies.
    void setFieldListReply(const QByteArray& aText) { fieldList_ = aText; }
    void setVersionReply(const QByteArray& aText) { version_ = aText; }
    void setTagDataReply(const QByteArray& aText) { tagData_ = aText; }

    // Every command received, over all connections, in order.
    const std::vector<Command>& commands() const { return commands_; }
    QList<QByteArray> commandTexts() const;
    int countOf(const QByteArray& aText) const;
    bool waitForCommand(const QByteArray& aText, int aCount = 1, int aTimeoutMs = 10000);
    // Both streams have a connection.
    bool waitForStreams(int aTimeoutMs = 10000);

    // A reply as it goes out on the daemon link.
    static QByteArray Reply(int32_t aChannel, const QByteArray& aText);
    static QByteArray Header(int32_t aLength, int32_t aChannel);
    void sendReply(int32_t aChannel, const QByteArray& aText);
    void sendData(const QByteArray& aLines, const std::vector<int>& aPieces = {});
    void sendRaw(const QByteArray& aLines, const std::vector<int>& aPieces = {});
    // Resets the daemon link.
    void dropDaemon() { daemon_.abort(); }

private:
    void readCommands();
    void answer(const Command& aCommand);
    void reply(int32_t aChannel, const QByteArray& aText);
    QByteArray status(Step aStep) const { return refused_[aStep] ? "0" : "1"; }

    FakeTcpPeer daemon_;
    FakeTcpPeer data_;
    FakeTcpPeer raw_;
    QByteArray login_ = "user secret";
    int32_t sessionId_ = kDefaultSessionId;
    std::array<bool, StepCount> refused_{};
    bool statusNoise_ = false;
    bool silent_ = false;
    std::vector<int> replyPieces_;
    QByteArray beforeNextReply_;
    QByteArray fieldList_ =
        "list fields;1;1 68 105 10.123 53.456 12.5 Main%20Pitch 1;2 40 60 10.2 53.5 0 Side 0";
    QByteArray version_ = "system get version;1;2.4.1";
    QByteArray tagData_ = "tag data;1;7 00:11:22:33:44:07;8 00:11:22:33:44:08";
    std::vector<Command> commands_;
    // Where the current connection's unread commands begin in daemon_.received().
    qsizetype readFrom_ = 0;
    bool reading_ = false;
};

}  // namespace qel::test
