#pragma once

#include <QByteArray>
#include <QIODevice>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "platform/exception.h"

QEL_DECLARE_EXCEPTION(EStreamError, Exception);
// A read that finds fewer bytes than it needs, or a count larger than what is left.
QEL_DECLARE_EXCEPTION(EReadError, EStreamError);
QEL_DECLARE_EXCEPTION(EWriteError, EStreamError);
// A file that cannot be created or opened.
QEL_DECLARE_EXCEPTION(EFCreateError, EStreamError);
QEL_DECLARE_EXCEPTION(EFOpenError, EStreamError);

namespace qel {

// Little-endian reader over a QIODevice (QBuffer for memory, QFile for files). Every read is
// exact: a short read raises EReadError and consumes nothing the caller can rely on.
//
// Values are taken from a window instead of one device call each: the QBuffer's own bytes, or a
// block read ahead from another random-access device (sequential devices are read call by call).
// While the reader holds a window, the device's own position lags behind or runs ahead of the
// reader's; syncDevice(), the destructor and reading a window to its end bring it to the
// reader's position, so code that goes on with the device itself, or the next reader, starts
// where this one stopped, and a QBuffer is at its end exactly when the reader is. The device
// must not be written or moved by others while the reader holds a window.
class BinaryReader {
public:
    explicit BinaryReader(QIODevice& aDevice) : FDevice(aDevice) {}
    ~BinaryReader() { syncDevice(); }
    BinaryReader(const BinaryReader&) = delete;
    BinaryReader& operator=(const BinaryReader&) = delete;

    QIODevice& device() const { return FDevice; }
    qint64 position() const;
    // Bytes between the position and the end (what is buffered, for sequential devices).
    qint64 bytesLeft() const {
        // Inlined for the count and string checks of every block: a QBuffer's window is exact.
        if (hasWindow() && FWindowReachesEnd) [[likely]] {
            return FEnd - FNext;
        }
        return bytesLeftBeyondWindow();
    }
    bool atEnd() const { return bytesLeft() <= 0; }
    // Bytes held in memory ahead of the position: a read of at most this many cannot fail.
    qint64 bufferedBytes() const { return FEnd - FNext; }
    // Those bytes, to be looked at in place (unaligned) and then consumed with skipBuffered():
    // a caller that only compares them saves copying them out first.
    const char* buffered() const { return FNext; }
    // Consumes aCount bytes of those bufferedBytes() holds.
    void skipBuffered(qint64 aCount) {
        assert(aCount >= 0 && aCount <= bufferedBytes());
        advance(aCount);
    }
    void seek(qint64 aPosition);
    void skip(qint64 aCount);
    // Moves the device to the reader's position and lets go of the window.
    void syncDevice() noexcept;

    uint8_t readU8() { return readScalar<uint8_t>(); }
    int8_t readI8() { return readScalar<int8_t>(); }
    uint16_t readU16() { return readScalar<uint16_t>(); }
    int16_t readI16() { return readScalar<int16_t>(); }
    uint32_t readU32() { return readScalar<uint32_t>(); }
    int32_t readI32() { return readScalar<int32_t>(); }
    uint64_t readU64() { return readScalar<uint64_t>(); }
    int64_t readI64() { return readScalar<int64_t>(); }
    float readSingle() { return readScalar<float>(); }
    double readDouble() { return readScalar<double>(); }
    // One byte; any value but 0 is true.
    bool readBool() { return readU8() != 0; }
    // The 10-byte x87 extended format.
    long double readExtended();

    void readExact(void* aBuffer, qint64 aCount) {
        if (aCount >= 0 && aCount <= FEnd - FNext) {
            if (aCount > 0) {
                std::memcpy(aBuffer, FNext, static_cast<size_t>(aCount));
                advance(aCount);
            }
            return;
        }
        readBeyondWindow(static_cast<char*>(aBuffer), aCount);
    }
    // aCount bytes; checked against what is left before anything is allocated.
    QByteArray readBytes(qint64 aCount);

    // Raises unless aCount elements of aElementSize bytes each can still be read. Call it before
    // sizing a container from a count that came from the stream.
    void checkCount(qint64 aCount, qint64 aElementSize) const {
        // Divide instead of multiplying so that a huge count cannot overflow the check.
        if (aCount < 0 || aElementSize < 0 ||
            (aElementSize > 0 && aCount > bytesLeft() / aElementSize)) [[unlikely]] {
            throwReadError();
        }
    }

    // A packed record stored as its bytes (trivially copyable, size fixed by static_assert).
    template <typename T>
    T readRecord() {
        static_assert(std::is_trivially_copyable_v<T>);
        T value;
        readExact(&value, sizeof(T));
        return value;
    }

private:
    template <size_t N>
    friend class BinaryRun;

    // Inlined at every call: a block reads dozens of values, and the window check with one load
    // is cheaper than the call.
    template <typename T>
    [[gnu::always_inline]] T readScalar() {
        static_assert(std::is_arithmetic_v<T>);
        if (FEnd - FNext > static_cast<qint64>(sizeof(T))) [[likely]] {
            const T value = FromLittleEndian<T>(FNext);
            FNext += sizeof(T);
            return value;
        }
        return readScalarAtWindowEnd<T>();
    }
    // The value that ends the window or lies partly or wholly beyond it.
    template <typename T>
    [[gnu::noinline]] T readScalarAtWindowEnd() {
        unsigned char bytes[sizeof(T)];
        readExact(bytes, sizeof(T));
        return FromLittleEndian<T>(bytes);
    }

    template <typename T>
    [[gnu::always_inline]] static T FromLittleEndian(const void* aBytes) {
        T value;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&value, aBytes, sizeof(T));
        } else {
            using U = std::conditional_t<
                sizeof(T) == 1, uint8_t,
                std::conditional_t<sizeof(T) == 2, uint16_t,
                                   std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
            const auto* bytes = static_cast<const unsigned char*>(aBytes);
            U bits = 0;
            for (size_t i = 0; i < sizeof(T); ++i) {
                bits |= static_cast<U>(static_cast<U>(bytes[i]) << (8 * i));
            }
            std::memcpy(&value, &bits, sizeof(T));
        }
        return value;
    }

    // A window read to its end is let go at once, so that the device stands at the end too.
    void advance(qint64 aCount) {
        FNext += aCount;
        if (FNext == FEnd) {
            syncDevice();
        }
    }
    qint64 bytesLeftBeyondWindow() const;
    [[noreturn]] static void throwReadError();
    // The read that the window cannot serve whole: what the window holds, then the device.
    void readBeyondWindow(char* aTarget, qint64 aCount);
    // A new window at the device's position; false when none can be had (sequential devices,
    // a device that is not a readable QBuffer and not random access, or nothing left).
    bool fillWindow(qint64 aWanted);
    bool hasWindow() const { return FEnd != nullptr; }

    QIODevice& FDevice;
    // The unread part of the window; empty when both are null.
    const char* FNext = nullptr;
    const char* FEnd = nullptr;
    // The device offset of FEnd, and where the device itself stands while the window is held.
    qint64 FEndOffset = 0;
    qint64 FDeviceOffset = 0;
    // True when the window ends where the device's data does (a QBuffer's bytes).
    bool FWindowReachesEnd = false;
    // The read-ahead block for devices that are not memory; allocated on first use.
    std::unique_ptr<char[]> FBlock;
};

// A run of N bytes of fixed-size values, taken from the reader with one check and one copy and
// then decoded in the order written without further checks: for the long fixed parts of a block,
// where a check per value costs more than the value. A short stream raises EReadError before any
// value is decoded. The values taken must add up to N exactly.
template <size_t N>
class BinaryRun {
public:
    explicit BinaryRun(BinaryReader& aReader) {
        // The run's own address is never handed to a call: so the compiler keeps the offsets
        // as constants and decodes from fixed places.
        if (aReader.bufferedBytes() >= static_cast<qint64>(N)) [[likely]] {
            std::memcpy(FBytes, aReader.FNext, N);
            aReader.advance(N);
        } else {
            unsigned char bytes[N];
            aReader.readExact(bytes, N);
            std::memcpy(FBytes, bytes, N);
        }
    }
    ~BinaryRun() { assert(FAt == N); }
    BinaryRun(const BinaryRun&) = delete;
    BinaryRun& operator=(const BinaryRun&) = delete;

    uint8_t readU8() { return take<uint8_t>(); }
    int8_t readI8() { return take<int8_t>(); }
    uint16_t readU16() { return take<uint16_t>(); }
    int32_t readI32() { return take<int32_t>(); }
    uint32_t readU32() { return take<uint32_t>(); }
    double readDouble() { return take<double>(); }
    bool readBool() { return readU8() != 0; }

private:
    template <typename T>
    T take() {
        assert(FAt + sizeof(T) <= N);
        const T value = BinaryReader::FromLittleEndian<T>(FBytes + FAt);
        FAt += sizeof(T);
        return value;
    }

    unsigned char FBytes[N];
    size_t FAt = 0;
};

// Little-endian writer over a QIODevice; a write that the device does not take whole raises
// EWriteError.
class BinaryWriter {
public:
    explicit BinaryWriter(QIODevice& aDevice) : FDevice(aDevice) {}

    QIODevice& device() const { return FDevice; }

    void writeU8(uint8_t aValue) { writeScalar(aValue); }
    void writeI8(int8_t aValue) { writeScalar(aValue); }
    void writeU16(uint16_t aValue) { writeScalar(aValue); }
    void writeI16(int16_t aValue) { writeScalar(aValue); }
    void writeU32(uint32_t aValue) { writeScalar(aValue); }
    void writeI32(int32_t aValue) { writeScalar(aValue); }
    void writeU64(uint64_t aValue) { writeScalar(aValue); }
    void writeI64(int64_t aValue) { writeScalar(aValue); }
    void writeSingle(float aValue) { writeScalar(aValue); }
    void writeDouble(double aValue) { writeScalar(aValue); }
    // Written as 0 or 1.
    void writeBool(bool aValue) { writeU8(aValue ? 1 : 0); }
    void writeExtended(long double aValue);

    void writeBytes(const void* aData, qint64 aCount);
    void writeBytes(const QByteArray& aData) { writeBytes(aData.constData(), aData.size()); }

    template <typename T>
    void writeRecord(const T& aValue) {
        static_assert(std::is_trivially_copyable_v<T>);
        writeBytes(&aValue, sizeof(T));
    }

private:
    template <typename T>
    void writeScalar(T aValue) {
        static_assert(std::is_arithmetic_v<T>);
        using U = std::conditional_t<
            sizeof(T) == 1, uint8_t,
            std::conditional_t<sizeof(T) == 2, uint16_t,
                               std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
        U bits;
        std::memcpy(&bits, &aValue, sizeof(T));
        unsigned char bytes[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); ++i) {
            bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
        }
        writeBytes(bytes, sizeof(T));
    }

    QIODevice& FDevice;
};

// The 10-byte x87 extended format: 64-bit significand with its explicit integer bit, then a
// 15-bit exponent biased by 16383 with the sign in the top bit. Portable: built from the value's
// parts, not from the host's memory layout.
void EncodeExtended(long double aValue, unsigned char aBytes[10]);
long double DecodeExtended(const unsigned char aBytes[10]);

}  // namespace qel
