#pragma once

#include <QString>
#include <cstdint>
#include <span>

#include "platform/binary_stream.h"

// Length-prefixed strings of every persistent block: a 32-bit little-endian word; bit 31 set
// means the low 31 bits count UTF-16 code units, bit 31 clear means that many Windows-1252 bytes.
// We always write the UTF-16 form; the byte form is still read so that old data stays readable.

// With aWithLength the word comes first; without it only the code units are written. An empty
// text with length is the word 0x80000000 alone.
void WriteStreamString(qel::BinaryWriter& aStream, const QString& aText, bool aWithLength = true);

// Raises EReadError "Stream Error: String lenght is longer then the data in the stream" when the
// counted data runs past the end of the stream (both forms); the position is then just after
// the length word and nothing has been allocated.
void ReadStreamString(qel::BinaryReader& aStream, QString& aText);
QString ReadStreamString(qel::BinaryReader& aStream);
namespace qel {

// Who may hold a string that a read shares.
enum class StreamShare : uint8_t {
    // Anyone, on any thread: sharing raises its reference count atomically.
    AnyThread,
    // Only objects made by this read on this thread, which no other thread reaches before the
    // read lets go of their lock: sharing raises the count without an atomic operation (an
    // atomic one waits for every pending store to the fresh objects).
    ThisRead,
};

}  // namespace qel

// The same; a string equal to aLikely comes back as aLikely itself, shared instead of allocated
// again (the blocks of one file repeat their names and labels). aShare says who holds aLikely.
QString ReadStreamStringSharing(qel::BinaryReader& aStream, const QString& aLikely,
                                qel::StreamShare aShare = qel::StreamShare::AnyThread);
// The same into aBuffer, without allocating, when the string is UTF-16 and fits there; anything
// else lands in aSpill. The view points into one of the two.
QStringView ReadStreamStringView(qel::BinaryReader& aStream, std::span<char16_t> aBuffer,
                                 QString& aSpill);

// The text as Windows-1252 bytes; with aWithLength preceded by their count (bit 31 clear).
void WriteStreamAnsiString(qel::BinaryWriter& aStream, const QString& aText,
                           bool aWithLength = false);

// aCount Windows-1252 bytes as text; empty for a count of 0 or less. Raises EReadError when
// fewer bytes are left.
QString ReadStreamAnsiChars(qel::BinaryReader& aStream, int32_t aCount);

namespace qel {

// Bit 31 of the length word: the string is UTF-16.
constexpr uint32_t kStreamStringUnicodeFlag = 0x80000000u;

// The short stream strings of one read (the names of a file's objects), kept in shared blocks
// instead of one allocation each. A string read here points into a block and holds it, so the
// block lives while any of its strings does; to its users it is an ordinary QString: terminated
// by '\0', and detached by its first change, since the block is shared.
//
// Threads: one reader, and its strings stay on that thread until the read ends; the block's
// reference count is raised without an atomic operation.
class StreamTextBlock {
public:
    // As ReadStreamString. Long texts, Windows-1252 ones and texts that the stream does not hold
    // in memory get an allocation of their own.
    void Read(BinaryReader& aStream, QString& aText);

private:
    // A block stays below 1 KB, which allocators serve from their fast per-thread lists.
    static constexpr qsizetype kBlockUnits = 480;
    static constexpr qsizetype kLongestUnits = 128;

    QString FBlock;
    qsizetype FUsed = 0;
};

}  // namespace qel
