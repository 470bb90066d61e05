/*
 * Collects received bytes in a buffer between a read index (FRdPtr) and a write index (FWrPtr),
 * and cuts them into messages. readInputAndFrame and injectRawData append at the write index,
 * using makeRoom to compact or double the buffer up to the cap. frameInput then asks the boundary
 * check for each message's length and hands the message to the datagram or frame handler. Every
 * step that calls a handler holds a QPointer to the port, because a handler may free it, and
 * returns false so its callers stop. Pausing holds framing and shrinks the socket's read-ahead.
 * Deletion waits until no socket signal runs and no answer is open.
 */
#include "shared/lpm_port.h"

#include <cxxabi.h>
#include <QAbstractSocket>
#include <QPointer>
#include <QScopeGuard>
#include <algorithm>
#include <cstring>
#include <typeinfo>
#include <utility>

#include "foundation/logging/logger.h"
#include "foundation/net/tcp_send.h"
#include "platform/exception.h"
#include "platform/tick_count.h"

namespace {

// Shared by all ports; main thread only.
int32_t portIdCounter = 0;

// Uses the project Exception's own Message() when the exception derives from it; any other
// std::exception falls back to what(), read as UTF-8.
QString ExceptionMessage(const std::exception& anException) {
    if (const auto* own = dynamic_cast<const Exception*>(&anException)) {
        return own->Message();
    }
    return QString::fromUtf8(anException.what());
}

QString DemangledClassName(const std::type_info& aType) {
    int status = 0;
    // __cxa_demangle allocates with malloc, so the result is released with std::free; a nonzero
    // status or a null result returns the mangled name unchanged.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(aType.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? QString::fromLatin1(name.get())
                               : QString::fromLatin1(aType.name());
}

}  // namespace

TlpmPort::TlpmPort(TlpmProcessDatagramEvent aProcessDatagramEvent,
                   TlpmDatagramBoundaryCheckProc aBoundaryChecker, int32_t aPortId) {
    qel::Assert(
        static_cast<bool>(aProcessDatagramEvent),
        QStringLiteral("A TlpmPort can only be created with a valid ProcessDatagramEvent."));
    initialize(std::move(aBoundaryChecker), aPortId);
    FOnProcessDatagram = std::move(aProcessDatagramEvent);
    // Opened here so the first message already finds a writable stream.
    FDatagram.open(QIODevice::ReadWrite);
}

TlpmPort::TlpmPort(TlpmFramesInPlace, TlpmProcessFrameEvent aProcessFrameEvent,
                   TlpmDatagramBoundaryCheckProc aBoundaryChecker, int32_t aPortId) {
    qel::Assert(static_cast<bool>(aProcessFrameEvent),
                QStringLiteral("A TlpmPort can only be created with a valid ProcessFrameEvent."));
    initialize(std::move(aBoundaryChecker), aPortId);
    // No stream is opened on this path: with a frame handler fillDatagram is never called.
    FOnProcessFrame = std::move(aProcessFrameEvent);
}

void TlpmPort::initialize(TlpmDatagramBoundaryCheckProc aBoundaryChecker, int32_t aPortId) {
    qel::Assert(static_cast<bool>(aBoundaryChecker),
                QStringLiteral("A TlpmPort can only be created with a valid BoundaryCheckProc."));
    FBuffer = std::make_unique_for_overwrite<char[]>(kInitialBufferSize);
    FBufferSize = kInitialBufferSize;
    FOnBoundaryCheck = std::move(aBoundaryChecker);
    // An explicit id does not advance the counter. Example: ports made with ids 0, 7, 0 get 1, 7,
    // 2.
    FPortId = aPortId != 0 ? aPortId : ++portIdCounter;
}

TlpmPort::~TlpmPort() = default;

QString TlpmPort::DisplayName() const {
    // The dynamic class is only known once construction is over, so the default is made here.
    return FDisplayName.isEmpty() ? DemangledClassName(typeid(*this)) : FDisplayName;
}

void TlpmPort::deleteLaterWhenIdle(QObject* aSocket) {
    // Deleting now would free the port under a running handler or before an open answer ends. The
    // request is stored instead, and deleteIfAskedAndIdle repeats this call when the last of them
    // finishes.
    if (InSocketSignal() || Answering()) {
        FDeleteWhenIdle = true;
        FSocketToDelete = aSocket;
        return;
    }
    if (aSocket) {
        aSocket->deleteLater();
    }
    deleteLater();
}

void TlpmPort::deleteIfAskedAndIdle() {
    if (FDeleteWhenIdle && !InSocketSignal() && !Answering()) {
        // Cleared before the repeated call, so that call deletes instead of storing the request
        // again. FSocketToDelete is a QPointer, so a socket freed meanwhile arrives as null and is
        // skipped.
        FDeleteWhenIdle = false;
        deleteLaterWhenIdle(FSocketToDelete);
    }
}

void TlpmPort::endAnswer() {
    // Extra endAnswer calls leave the count at 0 instead of making it negative.
    if (FOpenAnswers > 0) {
        --FOpenAnswers;
    }
    deleteIfAskedAndIdle();
}

void TlpmPort::setMaxBufferSize(int32_t aValue) {
    // Example: setMaxBufferSize(1000) yields 16384. A larger buffer already allocated is not
    // shrunk here.
    FMaxBufferSize = std::max(aValue, kInitialBufferSize);
}

void TlpmPort::clearInput() {
    FRdPtr = 0;
    FWrPtr = 0;
    // Both indices are zero at this point, so a buffer grown above kShrinkAbove goes back to the
    // initial size.
    releaseLargeBuffers();
}

namespace {

// Logs a connection whose peer does not read and aborts it from the event loop, once: later
// writes before the abort are dropped without another line.
void PortAbortUnread(QAbstractSocket* aSocket, const QString& aName) {
    static const char* const kCutOff = "qelCutOff";
    // The mark is a dynamic property on the socket itself, so every caller writing to that socket
    // sees it.
    if (aSocket->property(kCutOff).toBool()) {
        return;
    }
    aSocket->setProperty(kCutOff, true);
    Logger().error(QStringLiteral("%1: %2 bytes wait to be sent, the peer does not read: closing")
                       .arg(aName)
                       .arg(aSocket->bytesToWrite()));
    // The abort is queued because the caller may be looping over connections. The QPointer makes
    // the queued call do nothing if the socket is freed before it runs.
    QPointer<QAbstractSocket> socket = aSocket;
    QMetaObject::invokeMethod(
        aSocket,
        [socket] {
            if (socket) {
                qel::AbortWithReset(*socket);
            }
        },
        Qt::QueuedConnection);
}

}  // namespace

bool TlpmPort::WriteBounded(QAbstractSocket* aSocket, const QByteArray& aData, qint64 aLimit,
                            const QString& aName) {
    // Example: 60 MB waiting plus a 5 MB message against a 64 MB limit fails; after the peer
    // drains to 50 MB, the same message is queued.
    if (aSocket->bytesToWrite() + aData.size() <= aLimit) {
        aSocket->write(aData);
        return true;
    }
    PortAbortUnread(aSocket, aName);
    return false;
}

bool TlpmPort::WriteBounded(QAbstractSocket* aSocket, const char* aData, qint64 aSize,
                            qint64 aLimit, const QString& aName) {
    if (aSocket->bytesToWrite() + aSize <= aLimit) {
        aSocket->write(aData, aSize);
        return true;
    }
    PortAbortUnread(aSocket, aName);
    return false;
}

void TlpmPort::dropInput() {
    clearInput();
}

bool TlpmPort::hasInput() const {
    QAbstractSocket* socket = GetSocket();
    // No socket counts as no input, which ends readInputAndFrame's loop.
    return socket && socket->bytesAvailable() > 0;
}

qint64 TlpmPort::readInput(char* aBuffer, qint64 aMaxSize) {
    QAbstractSocket* socket = GetSocket();
    // Without a socket this returns -1; readInputAndFrame treats any count of 0 or less as the end
    // of reading.
    return socket ? socket->read(aBuffer, aMaxSize) : -1;
}

void TlpmPort::doBackgroundException(const std::exception& anException) {
    Logger().bug(QStringLiteral("Background exception occurred in %1: %2")
                     .arg(DisplayName(), qel::ExceptionClassName(anException) +
                                             QStringLiteral(": ") + ExceptionMessage(anException)));
    // Runs after the log line so that DisplayName and the exception are reported before the
    // buffered bytes are lost.
    dropInput();
}

bool TlpmPort::makeRoom(qint64 aWanted) {
    // Room must be strictly greater than aWanted.
    if (FBufferSize - FWrPtr > aWanted) {
        return true;
    }
    // Compacts first: the unconsumed bytes move to the front, reclaiming the space of delivered
    // messages before any growth is considered.
    if (FRdPtr > 0) {
        std::memmove(FBuffer.get(), FBuffer.get() + FRdPtr, static_cast<size_t>(FWrPtr - FRdPtr));
        FWrPtr -= FRdPtr;
        FRdPtr = 0;
    }
    if (FBufferSize - FWrPtr <= aWanted && FBufferSize < FMaxBufferSize) {
        int64_t size = FBufferSize;
        // Example: a 16384-byte buffer holding 10000 bytes, with 16384 wanted. At 16384 only 6384
        // bytes are free; at 32768, 22768 are free, which is more than 16384, so the buffer
        // becomes 32768. Each doubling is clipped to FMaxBufferSize.
        while (size - FWrPtr <= aWanted && size < FMaxBufferSize) {
            size = std::min<int64_t>(size * 2, FMaxBufferSize);
        }
        auto grown = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(size));
        // FRdPtr is 0 here, so [0, FWrPtr) is exactly the unconsumed data.
        std::memcpy(grown.get(), FBuffer.get(), static_cast<size_t>(FWrPtr));
        FBuffer = std::move(grown);
        FBufferSize = static_cast<int32_t>(size);
    }
    // At the cap, the room may be less than wanted but still counts as success; false only when
    // the write index reached the end of a buffer that cannot grow.
    return FBufferSize > FWrPtr;
}

void TlpmPort::overflow() {
    Logger().error(QStringLiteral("%1 dropped its input: a message does not fit into %2 bytes")
                       .arg(DisplayName())
                       .arg(FMaxBufferSize));
    dropInput();
}

void TlpmPort::releaseLargeBuffers() {
    // Only an empty receive buffer is replaced, so no unconsumed bytes are lost.
    if (FWrPtr == 0 && FBufferSize > kShrinkAbove) {
        FBuffer = std::make_unique_for_overwrite<char[]>(kInitialBufferSize);
        FBufferSize = kInitialBufferSize;
    }
    // The message stream keeps the capacity of the largest message ever copied into it, so it is
    // dropped separately.
    if (FDatagram.buffer().capacity() > kShrinkAbove) {
        FDatagram.buffer() = QByteArray();
        FDatagram.seek(0);
    }
}

void TlpmPort::doDataAvailable(int anError) {
    if (anError != 0) {
        Logger().error(QStringLiteral("Winsock error %1 in doDataAvailable(..)").arg(anError));
    }
    // Lets the catch tell whether a handler freed the port before dropInput touches it.
    QPointer<TlpmPort> self(this);
    try {
        FLastReceiveTick = qel::TickCount();
        readInputAndFrame();
    } catch (const std::exception& e) {
        Logger().bug(
            QStringLiteral("Problem in onDataAvailable(..): (%1)").arg(qel::DescribeException(e)));
        if (self) {
            dropInput();
        }
    }
}

bool TlpmPort::readInputAndFrame() {
    QPointer<TlpmPort> self(this);
    while (!FCloseRequested && hasInput()) {
        // Fails only when the buffer is full at its cap.
        if (!makeRoom(nextInputSize())) {
            if (FFramingPaused) {
                // Not framed yet, so not too large: the rest waits in the socket and in TCP.
                FInputHeldBack = true;
                break;
            }
            // Unpaused, a full buffer means no message fits: the input is dropped and the loop
            // retries with an empty buffer.
            overflow();
            continue;
        }
        const int32_t start = FWrPtr;
        // Reads as much as fits, not only nextInputSize bytes.
        const qint64 count = readInput(FBuffer.get() + start, FBufferSize - start);
        if (count <= 0) {
            break;
        }
        FWrPtr += static_cast<int32_t>(count);
        if (FOnRawDataEvent) {
            FOnRawDataEvent(this, FLastReceiveTick, FBuffer.get() + start,
                            static_cast<int32_t>(count));
            // The raw data handler may have freed the port.
            if (!self) {
                return false;
            }
        }
        if (!frameInput()) {
            return false;
        }
    }
    return true;
}

void TlpmPort::injectRawData(uint32_t aTick, const char* aBuffer, int32_t aSize) {
    QPointer<TlpmPort> self(this);
    try {
        if (FOnRawDataEvent) {
            FOnRawDataEvent(this, aTick, aBuffer, aSize);
            if (!self) {
                return;
            }
        }
        // A block larger than the free room goes in as several, framed one after the other.
        int32_t done = 0;
        while (done < aSize && !FCloseRequested) {
            if (!makeRoom(kInjectRoom)) {
                overflow();
                // overflow drops the buffered input and the loop tries again with the remaining
                // bytes.
                continue;
            }
            // Example: injecting 40000 bytes with 16384 free copies 16384 and frames them; the
            // rest follows once makeRoom has compacted or grown the buffer.
            const int32_t count = std::min(aSize - done, FBufferSize - FWrPtr);
            std::memcpy(FBuffer.get() + FWrPtr, aBuffer + done, static_cast<size_t>(count));
            FWrPtr += count;
            done += count;
            if (!frameInput()) {
                return;
            }
        }
    } catch (const std::exception& e) {
        Logger().bug(
            QStringLiteral("Problem in injectRawData(..): (%1)").arg(qel::DescribeException(e)));
        if (self) {
            dropInput();
        }
    }
}

void TlpmPort::fillDatagram(int32_t aStart, int32_t aLength) {
    QByteArray& bytes = FDatagram.buffer();
    // Afterwards the stream holds exactly this message and sits at its end, as
    // TlpmProcessDatagramEvent describes.
    bytes.resize(aLength);
    std::memcpy(bytes.data(), FBuffer.get() + aStart, static_cast<size_t>(aLength));
    // Reopened if closed, so that seek can position it.
    if (!FDatagram.isOpen()) {
        FDatagram.open(QIODevice::ReadWrite);
    }
    FDatagram.seek(aLength);
}

void TlpmPort::setFramingReadAhead(qint64 aBytes) {
    FFramingReadAhead = aBytes;
    QAbstractSocket* socket = GetSocket();
    // While paused, the socket keeps kPausedReadAhead; the stored value is applied again by
    // resumeFraming.
    if (socket && !FFramingPaused) {
        socket->setReadBufferSize(FFramingReadAhead);
    }
}

void TlpmPort::pauseFraming() {
    FFramingPaused = true;
    if (QAbstractSocket* socket = GetSocket()) {
        socket->setReadBufferSize(kPausedReadAhead);
    }
}

void TlpmPort::resumeFraming() {
    // Resuming a port that is not paused does nothing.
    if (!std::exchange(FFramingPaused, false)) {
        return;
    }
    FInputHeldBack = false;
    if (QAbstractSocket* socket = GetSocket()) {
        socket->setReadBufferSize(FFramingReadAhead);
    }
    if (FFraming) {
        // A framing loop on the stack (a handler waiting in a nested event loop) goes on by
        // itself.
        return;
    }
    // The bytes the socket held back while the framing paused are read now: it signals only
    // for new ones.
    socketSignal([this] {
        if (frameInput()) {
            readInputAndFrame();
        }
    });
}

bool TlpmPort::frameInput() {
    if (FFraming) {
        // Bytes added from inside a handler: the running loop frames them.
        return true;
    }
    QPointer<TlpmPort> self(this);
    FFraming = true;
    // Clears FFraming on every exit, but not when a handler freed the port, whose members must
    // then not be touched.
    const auto framingDone = qScopeGuard([&] {
        if (self) {
            FFraming = false;
        }
    });
    while (!FCloseRequested && !FFramingPaused && FWrPtr > FRdPtr) {
        const int32_t available = FWrPtr - FRdPtr;
        int32_t length = -1;
        // The check sees only the unconsumed bytes, starting at the first undelivered message.
        FOnBoundaryCheck(FBuffer.get() + FRdPtr, available, length);
        if (length <= 0) {
            break;
        }
        // Example: 100 bytes available and a length of 120: the check claimed bytes it was not
        // given.
        if (length > available) {
            Logger().error(
                QStringLiteral("%1 dropped its input: the boundary check found %2 bytes in %3")
                    .arg(DisplayName())
                    .arg(length)
                    .arg(available));
            dropInput();
            break;
        }
        const int32_t start = FRdPtr;
        if (!FOnProcessFrame) {
            // Copied before FRdPtr moves on.
            fillDatagram(start, length);
        }
        // Advanced before the handler runs, so a nested makeRoom may compact over this message.
        // This is why in-place frames are valid only until the handler injects data or lets the
        // event loop run.
        FRdPtr += length;
        try {
            if (FOnProcessFrame) {
                FOnProcessFrame(this, FBuffer.get() + start, length);
            } else {
                FOnProcessDatagram(this, FDatagram);
            }
        } catch (const std::exception& e) {
            Logger().error(QStringLiteral("Problem in processDatagram event (%1)")
                               .arg(qel::DescribeException(e)));
        }
        if (!self) {
            return false;
        }
    }
    // Everything is delivered, so resetting the indices puts the next read at the buffer's front
    // and may shrink a large buffer.
    if (FRdPtr == FWrPtr) {
        clearInput();
    }
    return true;
}
