/*
 * Handles the reader's slow paths, the writer's device writes and the 10-byte extended-float codec
 * for little-endian binary streams. Reads normally come from a window: either a QBuffer's own
 * bytes, used in place, or a 64 KiB block read ahead into FBlock. readBeyondWindow empties the
 * window, refills it through fillWindow, and reads straight from the device when no window can be
 * had. syncDevice is the one step that hands the reader's position back to the device. seek, skip
 * and fillWindow all call it first, so the device stands where the reader does before it is
 * touched. Every failure raises EReadError or EWriteError.
 */
#include "platform/binary_stream.h"

#include <QBuffer>
#include <algorithm>
#include <cmath>
#include <limits>

namespace qel {
namespace {

const QString kReadErrorText = QStringLiteral("Stream read error");
const QString kWriteErrorText = QStringLiteral("Stream write error");
// Exponent bias of the extended format: 1.0 has the biased exponent 16383, stored as 0x3FFF in
// bytes 8 and 9.
constexpr int kExtendedBias = 16383;
// What a reader reads ahead from a device that is not memory.
constexpr qint64 kReadAheadBytes = 64 * 1024;

}  // namespace

qint64 BinaryReader::position() const {
    if (hasWindow()) {
        // FEndOffset is the device offset just past the window, so the reader stands the unread
        // count before it. Example: after a 64 KiB block read from offset 0 with 10 bytes
        // consumed, this gives 65536 - 65526 = 10.
        return FEndOffset - (FEnd - FNext);
    }
    return FDevice.pos();
}

qint64 BinaryReader::bytesLeftBeyondWindow() const {
    if (hasWindow()) {
        return FDevice.size() - position();
    }
    // A sequential device has no size to subtract from, so only what it already buffers counts as
    // left.
    if (FDevice.isSequential()) {
        return FDevice.bytesAvailable();
    }
    return FDevice.size() - FDevice.pos();
}

void BinaryReader::seek(qint64 aPosition) {
    syncDevice();
    // syncDevice runs first so the window is dropped and the next read refills from the new place.
    // Positions below 0 or past the device's size raise instead of being passed on.
    if (aPosition < 0 || aPosition > FDevice.size() || !FDevice.seek(aPosition)) {
        throw EReadError(kReadErrorText);
    }
}

void BinaryReader::skip(qint64 aCount) {
    // Raises on a negative count or one past what is left before anything moves.
    checkCount(aCount, 1);
    // A skip that the window covers costs only a pointer move; a skip of 0 changes nothing.
    if (aCount <= FEnd - FNext) {
        if (aCount > 0) {
            advance(aCount);
        }
        return;
    }
    syncDevice();
    if (FDevice.isSequential()) {
        if (FDevice.skip(aCount) != aCount) {
            throw EReadError(kReadErrorText);
        }
        return;
    }
    seek(FDevice.pos() + aCount);
}

void BinaryReader::syncDevice() noexcept {
    if (!hasWindow()) {
        return;
    }
    // The position must be read before the pointers are cleared, because position() is computed
    // from them.
    const qint64 offset = position();
    FNext = nullptr;
    FEnd = nullptr;
    // The seek is left out when the device already stands at the offset, as after a block has been
    // read to its end. Its result is ignored so this can stay noexcept, and a closed device is
    // left alone.
    if (offset != FDeviceOffset && FDevice.isOpen()) {
        FDevice.seek(offset);
    }
}

bool BinaryReader::fillWindow(qint64 aWanted) {
    syncDevice();
    if (!FDevice.isReadable() || FDevice.isSequential() || FDevice.isTransactionStarted()) {
        return false;
    }
    // A QBuffer is windowed over its own bytes, up to the end of its data, without copying. The
    // device's position is not moved, which is why FDeviceOffset records where it stands.
    if (const auto* buffer = qobject_cast<const QBuffer*>(&FDevice)) {
        const QByteArray& data = buffer->data();
        const qint64 at = FDevice.pos();
        if (at >= data.size()) {
            return false;
        }
        FNext = data.constData() + at;
        FEnd = data.constData() + data.size();
        FEndOffset = data.size();
        FDeviceOffset = at;
        FWindowReachesEnd = true;
        return true;
    }
    // A large read goes straight into its target.
    if (aWanted >= kReadAheadBytes) {
        // Returning false sends readBeyondWindow to read the whole count straight from the device.
        return false;
    }
    if (!FBlock) {
        FBlock = std::make_unique_for_overwrite<char[]>(kReadAheadBytes);
    }
    // Fills the block from the device's position and moves the device to the block's end, which
    // FDeviceOffset records.
    const qint64 got = FDevice.read(FBlock.get(), kReadAheadBytes);
    if (got <= 0) {
        return false;
    }
    FNext = FBlock.get();
    FEnd = FNext + got;
    FEndOffset = FDevice.pos();
    FDeviceOffset = FEndOffset;
    FWindowReachesEnd = false;
    return true;
}

void BinaryReader::readBeyondWindow(char* aTarget, qint64 aCount) {
    if (aCount < 0) {
        throw EReadError(kReadErrorText);
    }
    for (;;) {
        // Example: 100 bytes are wanted and 30 are left in the window. The 30 are copied, advance
        // drops the spent window, fillWindow(70) reads a new block, and the next pass copies the
        // other 70.
        const qint64 take = std::min(aCount, static_cast<qint64>(FEnd - FNext));
        if (take > 0) {
            std::memcpy(aTarget, FNext, static_cast<size_t>(take));
            advance(take);
            aTarget += take;
            aCount -= take;
        }
        if (aCount == 0) {
            return;
        }
        if (!fillWindow(aCount)) {
            break;
        }
    }
    // No window to be had: the device itself, which stands at the reader's position.
    if (FDevice.read(aTarget, aCount) != aCount) {
        throw EReadError(kReadErrorText);
    }
}

QByteArray BinaryReader::readBytes(qint64 aCount) {
    // Because the count is checked first, a huge count read from a damaged stream raises before
    // the array is allocated.
    checkCount(aCount, 1);
    QByteArray result(aCount, Qt::Uninitialized);
    // data() would allocate even an empty array.
    if (aCount > 0) {
        readExact(result.data(), aCount);
    }
    return result;
}

void BinaryReader::throwReadError() {
    throw EReadError(kReadErrorText);
}

long double BinaryReader::readExtended() {
    unsigned char bytes[10];
    readExact(bytes, sizeof bytes);
    return DecodeExtended(bytes);
}

void BinaryWriter::writeBytes(const void* aData, qint64 aCount) {
    if (aCount <= 0) {
        return;
    }
    if (FDevice.write(static_cast<const char*>(aData), aCount) != aCount) {
        throw EWriteError(kWriteErrorText);
    }
}

void BinaryWriter::writeExtended(long double aValue) {
    unsigned char bytes[10];
    EncodeExtended(aValue, bytes);
    writeBytes(bytes, sizeof bytes);
}

void EncodeExtended(long double aValue, unsigned char aBytes[10]) {
    uint64_t significand = 0;
    // The sign is taken from signbit, so -0.0 and negative NaN keep it.
    uint16_t exponentAndSign = std::signbit(aValue) ? 0x8000 : 0;
    if (std::isnan(aValue)) {
        exponentAndSign |= 0x7FFF;
        significand = 0xC000000000000000ULL;  // the default quiet NaN
    } else if (std::isinf(aValue)) {
        exponentAndSign |= 0x7FFF;
        significand = 0x8000000000000000ULL;
    } else if (aValue != 0) {
        int exponent = 0;
        const long double fraction = std::frexp(std::fabs(aValue), &exponent);  // [0.5, 1)
        // Example: 1.0 gives fraction 0.5 and exponent 1. So biased is 16383 and the significand
        // is 0.5·2^64 = 0x8000000000000000, whose top bit is the explicit integer bit.
        int biased = exponent - 1 + kExtendedBias;
        int shift = 64;
        if (biased <= 0) {
            // Denormal: the exponent field is 0 and the significand loses its integer bit.
            shift = 64 + biased - 1;
            biased = 0;
        }
        significand = shift > 0 ? static_cast<uint64_t>(std::ldexp(fraction, shift)) : 0;
        exponentAndSign |= static_cast<uint16_t>(biased);
    }
    // The significand fills bytes 0–7, low byte first, and the exponent with its sign fills bytes
    // 8–9.
    for (int i = 0; i < 8; ++i) {
        aBytes[i] = static_cast<unsigned char>(significand >> (8 * i));
    }
    aBytes[8] = static_cast<unsigned char>(exponentAndSign);
    aBytes[9] = static_cast<unsigned char>(exponentAndSign >> 8);
}

long double DecodeExtended(const unsigned char aBytes[10]) {
    uint64_t significand = 0;
    for (int i = 0; i < 8; ++i) {
        significand |= static_cast<uint64_t>(aBytes[i]) << (8 * i);
    }
    const uint16_t exponentAndSign = static_cast<uint16_t>(aBytes[8] | (aBytes[9] << 8));
    const bool negative = (exponentAndSign & 0x8000) != 0;
    const int biased = exponentAndSign & 0x7FFF;
    long double value;
    if (biased == 0x7FFF) {
        // The shift drops the integer bit, so only a zero fraction means infinity. Any other
        // pattern decodes as a quiet NaN, whatever its payload.
        value = (significand << 1) == 0 ? std::numeric_limits<long double>::infinity()
                                        : std::numeric_limits<long double>::quiet_NaN();
    } else if (biased == 0) {
        // Denormals are scaled by exponent 1 minus the bias, the same scale that EncodeExtended
        // uses when it stores them with a zero exponent field.
        value = std::ldexp(static_cast<long double>(significand), 1 - kExtendedBias - 63);
    } else {
        // The extra 63 places the integer bit at 2^0. Example: 0x8000000000000000 with biased
        // 16383 gives 2^63·2^-63 = 1.
        value = std::ldexp(static_cast<long double>(significand), biased - kExtendedBias - 63);
    }
    return negative ? -value : value;
}

}  // namespace qel
