#include "foundation/stream_strings.h"

#include <QByteArray>
#include <QtEndian>
#include <bit>
#include <cstring>
#include <memory>
#include <span>

#include "foundation/text_utils.h"
#include "platform/ansi_codec.h"

namespace {

const QString kStringTooLong =
    QStringLiteral("Stream Error: String lenght is longer then the data in the stream");
const QString kStringTooLongToWrite =
    QStringLiteral("Stream Error: String is too long for a stream string");

[[noreturn]] void ThrowStringTooLong() {
    throw EReadError(kStringTooLong);
}

// Compared in 64 bits: a count near 2^31 code units must not wrap before the check. Inline at
// every string of a block; the raise is out of line.
inline void CheckStringFits(const qel::BinaryReader& aStream, int64_t aByteCount) {
    if (aByteCount > aStream.bytesLeft()) [[unlikely]] {
        ThrowStringTooLong();
    }
}

}  // namespace

void WriteStreamString(qel::BinaryWriter& aStream, const QString& aText, bool aWithLength) {
    const qsizetype count = aText.size();
    if (count > static_cast<qsizetype>(~qel::kStreamStringUnicodeFlag)) {
        throw EWriteError(kStringTooLongToWrite);
    }
    if (aWithLength) {
        aStream.writeU32(static_cast<uint32_t>(count) | qel::kStreamStringUnicodeFlag);
    }
    if (count == 0) {
        return;
    }
    QByteArray bytes(count * 2, Qt::Uninitialized);
    const QChar* units = aText.constData();
    for (qsizetype i = 0; i < count; ++i) {
        bytes[2 * i] = static_cast<char>(units[i].unicode() & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(units[i].unicode() >> 8);
    }
    aStream.writeBytes(bytes);
}

namespace {

// The library's one empty text: nothing allocated, and copied without a call.
const QString& EmptyText() {
    static const QString empty(0, Qt::Uninitialized);
    return empty;
}

// aText := aValue. The text of a new object holds no data, so there is nothing to let go: made in
// place instead of through the library's assignment or a temporary whose destructor is a call.
template <typename T>
void SetText(QString& aText, T&& aValue) {
    if (aText.data_ptr().d_ptr() == nullptr) {
        std::construct_at(&aText, std::forward<T>(aValue));
    } else {
        aText = std::forward<T>(aValue);
    }
}

// The rest of a stream string, after its length word.
void ReadStringAfterWord(qel::BinaryReader& aStream, uint32_t aWord, QString& aText) {
    const int64_t count = aWord & ~qel::kStreamStringUnicodeFlag;
    if ((aWord & qel::kStreamStringUnicodeFlag) == 0) {
        CheckStringFits(aStream, count);
        aText = qel::FromWindows1252(aStream.readBytes(count));
        return;
    }
    if (count == 0) {
        SetText(aText, EmptyText());
        return;
    }
    CheckStringFits(aStream, 2 * count);
    // A text of our own with room enough takes the units in place, without an allocation; only
    // from memory, so that a failing device cannot leave it half overwritten.
    if (count > 0 && aText.isDetached() && aText.capacity() >= count &&
        2 * count <= aStream.bufferedBytes()) {
        aText.resize(count);
        aStream.readExact(aText.data(), 2 * count);
        if constexpr (std::endian::native != std::endian::little) {
            qFromLittleEndian<uint16_t>(aText.data(), count, aText.data());
        }
        return;
    }
    // Read straight into the string's own units; data() would allocate even an empty one.
    QString text(count, Qt::Uninitialized);
    if (count > 0) {
        aStream.readExact(text.data(), 2 * count);
        if constexpr (std::endian::native != std::endian::little) {
            qFromLittleEndian<uint16_t>(text.data(), count, text.data());
        }
    }
    aText = std::move(text);
}

// The units of a text that the window holds. Out of line: inlined where the length is known to
// be short, the copy becomes a string instruction that costs more than the call for a name.
[[gnu::noinline]] void ReadBufferedUnits(qel::BinaryReader& aStream, char16_t* aUnits,
                                         int64_t aCount) {
    aStream.readExact(aUnits, 2 * aCount);
}

// Short texts that ReadStreamStringSharing(aStream, aLikely) compares without allocating.
constexpr qsizetype kLikelyUnits = 128;

// A string of aCount units at aUnits inside the data of aHolder, which it shares. Every holder of
// that data is on this thread: the count is raised without an atomic operation.
QString ShareUnitsOnThisThread(QString& aHolder, char16_t* aUnits, qsizetype aCount) {
    auto* header = aHolder.data_ptr().d_ptr();
    if (header) {
        header->ref_.storeRelaxed(header->ref_.loadRelaxed() + 1);
    }
    return QString(QString::DataPointer(header, aUnits, aCount));
}

// A copy of aText, held by this read alone (see StreamShare::ThisRead).
QString ShareInRead(const QString& aText) {
    // Only the count changes, as it does for every const copy.
    auto& holder = const_cast<QString&>(aText);
    return ShareUnitsOnThisThread(holder, holder.data_ptr().data(), aText.size());
}

}  // namespace

void ReadStreamString(qel::BinaryReader& aStream, QString& aText) {
    ReadStringAfterWord(aStream, aStream.readU32(), aText);
}

QString ReadStreamString(qel::BinaryReader& aStream) {
    QString text;
    ReadStreamString(aStream, text);
    return text;
}

namespace {

// ReadStreamStringView after the length word.
QStringView ReadStringViewAfterWord(qel::BinaryReader& aStream, uint32_t aWord,
                                    std::span<char16_t> aBuffer, QString& aSpill) {
    const int64_t count = aWord & ~qel::kStreamStringUnicodeFlag;
    if ((aWord & qel::kStreamStringUnicodeFlag) == 0 ||
        count > static_cast<int64_t>(aBuffer.size())) {
        ReadStringAfterWord(aStream, aWord, aSpill);
        return aSpill;
    }
    CheckStringFits(aStream, 2 * count);
    aStream.readExact(aBuffer.data(), 2 * count);
    if constexpr (std::endian::native != std::endian::little) {
        qFromLittleEndian<uint16_t>(aBuffer.data(), count, aBuffer.data());
    }
    return QStringView(aBuffer.data(), static_cast<qsizetype>(count));
}

// aLikely as a read that found it again hands it out (see StreamShare).
QString ShareLikely(const QString& aLikely, qel::StreamShare aShare) {
    return aShare == qel::StreamShare::ThisRead ? ShareInRead(aLikely) : aLikely;
}

// The short UTF-16 text of aCount units that the window holds, compared with aLikely where it
// lies and copied only when it differs: most texts of a file equal the one before.
QString ShareOrCopyBuffered(qel::BinaryReader& aStream, int64_t aCount, const QString& aLikely,
                            qel::StreamShare aShare) {
    const int64_t bytes = 2 * aCount;
    const char* units = aStream.buffered();
    if (aCount == aLikely.size() && qel::SameUnitsAt(units, aLikely)) {
        aStream.skipBuffered(bytes);
        return ShareLikely(aLikely, aShare);
    }
    QString text(static_cast<qsizetype>(aCount), Qt::Uninitialized);
    std::memcpy(text.data(), units, static_cast<size_t>(bytes));
    aStream.skipBuffered(bytes);
    return text;
}

}  // namespace

QStringView ReadStreamStringView(qel::BinaryReader& aStream, std::span<char16_t> aBuffer,
                                 QString& aSpill) {
    return ReadStringViewAfterWord(aStream, aStream.readU32(), aBuffer, aSpill);
}

namespace {

// ReadStreamStringSharing for a text the window does not hold whole: copied out, then compared.
// Out of line, so that the common path does not set up its buffer.
[[gnu::noinline]] QString ReadSharingFromCopy(qel::BinaryReader& aStream, uint32_t aWord,
                                              const QString& aLikely, qel::StreamShare aShare) {
    char16_t buffer[kLikelyUnits];
    QString spill;
    const QStringView text = ReadStringViewAfterWord(aStream, aWord, buffer, spill);
    if (text.utf16() != buffer) {
        return spill;
    }
    if (text.isEmpty()) {
        return EmptyText();
    }
    if (qel::SameUnits(text, aLikely)) {
        return ShareLikely(aLikely, aShare);
    }
    return text.toString();
}

}  // namespace

QString ReadStreamStringSharing(qel::BinaryReader& aStream, const QString& aLikely,
                                qel::StreamShare aShare) {
    const uint32_t word = aStream.readU32();
    if (word == qel::kStreamStringUnicodeFlag) {
        // An empty text, as most of a file's optional names are.
        return EmptyText();
    }
    const int64_t count = word & ~qel::kStreamStringUnicodeFlag;
    if ((word & qel::kStreamStringUnicodeFlag) != 0 && count > 0 && count <= kLikelyUnits &&
        std::endian::native == std::endian::little && 2 * count <= aStream.bufferedBytes()) {
        return ShareOrCopyBuffered(aStream, count, aLikely, aShare);
    }
    return ReadSharingFromCopy(aStream, word, aLikely, aShare);
}

namespace qel {

void StreamTextBlock::Read(BinaryReader& aStream, QString& aText) {
    const uint32_t word = aStream.readU32();
    const int64_t count = word & ~kStreamStringUnicodeFlag;
    if ((word & kStreamStringUnicodeFlag) == 0 || count == 0 || count > kLongestUnits ||
        2 * count > aStream.bufferedBytes()) {
        ReadStringAfterWord(aStream, word, aText);
        return;
    }
    if (FBlock.isNull() || FUsed + count + 1 > FBlock.size()) {
        // The strings of the old block keep it.
        FBlock = QString(kBlockUnits, Qt::Uninitialized);
        FUsed = 0;
    }
    // Written past every string handed out so far, through the pointer: data() would detach.
    QString::DataPointer& block = FBlock.data_ptr();
    char16_t* units = block.data() + FUsed;
    ReadBufferedUnits(aStream, units, count);
    if constexpr (std::endian::native != std::endian::little) {
        qFromLittleEndian<uint16_t>(units, count, units);
    }
    units[count] = u'\0';
    FUsed += count + 1;
    // Every holder of the block is on this thread (see the class comment).
    SetText(aText, ShareUnitsOnThisThread(FBlock, units, static_cast<qsizetype>(count)));
}

}  // namespace qel

void WriteStreamAnsiString(qel::BinaryWriter& aStream, const QString& aText, bool aWithLength) {
    const QByteArray bytes = qel::ToWindows1252(aText);
    if (aWithLength) {
        if (bytes.size() > static_cast<qsizetype>(~qel::kStreamStringUnicodeFlag)) {
            throw EWriteError(kStringTooLongToWrite);
        }
        aStream.writeU32(static_cast<uint32_t>(bytes.size()));
    }
    aStream.writeBytes(bytes);
}

QString ReadStreamAnsiChars(qel::BinaryReader& aStream, int32_t aCount) {
    if (aCount <= 0) {
        return {};
    }
    return qel::FromWindows1252(aStream.readBytes(aCount));
}
