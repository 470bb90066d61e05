/*
 * Runs three FakeTcpPeers, and only the daemon link is parsed. Its onReceived hook drives
 * readCommands, which cuts length-prefixed commands out of the daemon's byte log from readFrom_
 * and records each one in commands_. Unless silent, answer matches the exact text and reply sends
 * the framed answer, optionally preceded by queued bytes and a STATUS reply. The data and raw
 * links only send what a test passes them.
 */
#include "fakes/fake_zxy_server.h"

#include <QtEndian>

#include "platform/queued_call.h"

namespace qel::test {

namespace {

// Four little-endian int32 fields, shared by commands and replies.
constexpr qsizetype kZxyFakeHeader = 16;

}  // namespace

FakeZxyServer::FakeZxyServer() {
    daemon_.listen();
    data_.listen();
    raw_.listen();
    // Parsing restarts at the end of the log for each new connection, so a partial command from
    // the old connection is not mixed with new bytes.
    daemon_.onAccepted = [this] { readFrom_ = daemon_.received().size(); };
    daemon_.onReceived = [this] { readCommands(); };
}

FakeZxyServer::~FakeZxyServer() {
    // Clears the hooks that capture this, so none is left on the peers while they are destroyed.
    daemon_.onAccepted = nullptr;
    daemon_.onReceived = nullptr;
}

void FakeZxyServer::setCredentials(const QByteArray& aUser, const QByteArray& aPassword) {
    // Compared as a whole with the text of each channel 0 command.
    login_ = aUser + ' ' + aPassword;
}

QList<QByteArray> FakeZxyServer::commandTexts() const {
    QList<QByteArray> texts;
    for (const Command& command : commands_) {
        texts << command.Text;
    }
    return texts;
}

int FakeZxyServer::countOf(const QByteArray& aText) const {
    // Counts exact matches only.
    return static_cast<int>(commandTexts().count(aText));
}

bool FakeZxyServer::waitForCommand(const QByteArray& aText, int aCount, int aTimeoutMs) {
    return ProcessMessagesFor(aTimeoutMs, [&] { return countOf(aText) >= aCount; });
}

bool FakeZxyServer::waitForStreams(int aTimeoutMs) {
    return ProcessMessagesFor(aTimeoutMs,
                              [this] { return data_.isConnected() && raw_.isConnected(); });
}

// The channel goes at offset 12 with bytes 4–11 zero, unlike commands, which carry it at 8. For
// example, Header(5, 2) gives 05 00 00 00, eight zero bytes, then 02 00 00 00.
QByteArray FakeZxyServer::Header(int32_t aLength, int32_t aChannel) {
    QByteArray header(kZxyFakeHeader, '\0');
    qToLittleEndian<int32_t>(aLength, header.data());
    qToLittleEndian<int32_t>(aChannel, header.data() + 12);
    return header;
}

QByteArray FakeZxyServer::Reply(int32_t aChannel, const QByteArray& aText) {
    return Header(static_cast<int32_t>(aText.size()), aChannel) + aText;
}

void FakeZxyServer::sendReply(int32_t aChannel, const QByteArray& aText) {
    // Uses replyPieces_ but neither the STATUS noise nor the bytes queued by sendBeforeNextReply.
    daemon_.send(Reply(aChannel, aText), replyPieces_);
}

void FakeZxyServer::sendData(const QByteArray& aLines, const std::vector<int>& aPieces) {
    data_.send(aLines, aPieces);
}

void FakeZxyServer::sendRaw(const QByteArray& aLines, const std::vector<int>& aPieces) {
    raw_.send(aLines, aPieces);
}

void FakeZxyServer::readCommands() {
    // Sending in pieces lets the event loop run, which may bring more bytes: the loop below
    // reads them.
    if (reading_) {
        return;
    }
    // answer sends, and a piecewise send runs the event loop, which can re-enter this method
    // through onReceived. The guard turns that re-entry into a no-op, and the loop below picks up
    // the new bytes.
    reading_ = true;
    for (;;) {
        // Fetched again on each pass, so bytes that arrived during the previous answer are seen.
        const QByteArray& bytes = daemon_.received();
        if (bytes.size() - readFrom_ < kZxyFakeHeader) {
            break;
        }
        const char* at = bytes.constData() + readFrom_;
        Command command;
        command.Length = qFromLittleEndian<int32_t>(at);
        command.Second = qFromLittleEndian<int32_t>(at + 4);
        command.Channel = qFromLittleEndian<int32_t>(at + 8);
        command.Fourth = qFromLittleEndian<int32_t>(at + 12);
        // A negative length, or text not fully arrived, stops parsing without moving readFrom_.
        // For example, a length of 10 needs 26 bytes from readFrom_ before the command is taken.
        if (command.Length < 0 || bytes.size() - readFrom_ - kZxyFakeHeader < command.Length) {
            break;
        }
        command.Text = bytes.mid(readFrom_ + kZxyFakeHeader, command.Length);
        readFrom_ += kZxyFakeHeader + command.Length;
        commands_.push_back(command);
        // Silent mode still records the command and advances readFrom_.
        if (!silent_) {
            answer(command);
        }
    }
    reading_ = false;
}

void FakeZxyServer::reply(int32_t aChannel, const QByteArray& aText) {
    // The queued bytes are taken and emptied, so they go out once, in the same send as this reply.
    QByteArray bytes = std::exchange(beforeNextReply_, QByteArray());
    if (statusNoise_) {
        bytes += Reply(aChannel, "STATUS " + QByteArray::number(aChannel) + " tags ok");
    }
    bytes += Reply(aChannel, aText);
    daemon_.send(bytes, replyPieces_);
}

void FakeZxyServer::answer(const Command& aCommand) {
    const QByteArray id = QByteArray::number(sessionId_);
    const QByteArray& text = aCommand.Text;
    // Channel 0 is the login. On success the reply names the part before the blank, so "user
    // secret" gets "Logged in as user".
    if (aCommand.Channel == 0) {
        reply(0, text == login_ && !refused_[Login] ? "Logged in as " + text.left(text.indexOf(' '))
                                                    : QByteArray("Login failed"));
    } else if (text == "system create session 1 qelvani 0 0 0") {
        reply(1, "system create session,ok," + status(CreateSession) + ',' +
                     (refused_[CreateSession] ? QByteArray("0") : id));
    } else if (text == "system open session " + id) {
        reply(2, "session set," + id + ',' + status(OpenSession) + ',' +
                     (refused_[OpenSession] ? "failed" : "finished"));
    } else if (text == "session start") {
        reply(2, "session start," + id + ',' + status(StartSession) + ",started");
    } else if (text == "beacon on " + id) {
        reply(3, refused_[BeaconOn] ? "beacon," + id + ",0" : "beacon on," + id + ",1");
    } else if (text == "all on") {
        reply(3, refused_[AllOn] ? QByteArray("all,0") : QByteArray("all on,1"));
    } else if (text == "session stop") {
        // Two replies, each in a send of its own.
        reply(2, "session stop," + id + ",1");
        reply(1, "system close session," + id + ",1");
    } else if (text == "list fields") {
        reply(1, fieldList_);
    } else if (text == "system get version") {
        reply(1, version_);
    } else if (text == "tag data") {
        reply(2, tagData_);
    }
}

}  // namespace qel::test
