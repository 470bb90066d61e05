#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace qel {

// A UDP socket on every IPv4 address of this host, for a receiver that reads its datagrams with
// the system's own calls (DatagramReceiver) in passes of its own.
//
// It cannot go deaf: its notifier is level-triggered and the socket's own. While the socket is
// open and its reports are not paused, every turn of the event loop that finds a datagram
// waiting reports it, however the earlier reports ended (read, left for a later pass, or found
// nothing because another pass took the datagrams first). Qt's datagram socket keeps a mark
// "reported, not read" that only its own reads clear and stops reporting at the next report
// with the mark set, which a reader in bounded passes cannot always keep.
//
// Belongs to the thread that created it.
class DatagramSocket {
public:
    DatagramSocket();
    ~DatagramSocket();
    DatagramSocket(const DatagramSocket&) = delete;
    DatagramSocket& operator=(const DatagramSocket&) = delete;

    // Called while a datagram waits and the reports are not paused. It may close the socket.
    std::function<void()> OnReadable;

    // Binds to aPort (0: any free one), not shared: a second receiver on the port would silently
    // take datagrams away. False, with ErrorText(), when the system refuses.
    bool Bind(uint16_t aPort);
    void Close();
    bool IsOpen() const { return FDescriptor >= 0; }
    // -1 while closed.
    int Descriptor() const { return FDescriptor; }
    // 0 while closed.
    uint16_t LocalPort() const { return FPort; }
    // Why the last Bind failed.
    const QString& ErrorText() const { return FError; }

    // For a reader whose pass is under way further down the stack (a callback of it lets
    // messages run): no reports until that pass ends and resumes them. A datagram still waiting
    // then is reported at the next turn.
    void PauseReports();
    void ResumeReports();

private:
    int FDescriptor = -1;
    uint16_t FPort = 0;
    std::unique_ptr<QSocketNotifier> FNotifier;
    QString FError;
};

}  // namespace qel
