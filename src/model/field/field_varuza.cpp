/*
 * Allocates and frees field drawing objects, either alone or in FieldVaruzaChunks, and holds the
 * base object's stream code and small helpers for points, angles and list indexes. Each object
 * sits behind a header one alignment unit wide that holds its chunk pointer, or null for an object
 * made by plain new. The class's delete reads that header to choose between freeing the whole
 * block and dropping one chunk count. A chunk starts with Live = 1 for its maker and gains one for
 * each Take. It is freed when the count reaches zero, so objects may outlive the maker and the
 * maker may outlive its objects.
 */
#include "model/field/field_varuza.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <new>

#include "foundation/stream_strings.h"
#include "model/field/field.h"
#include "platform/binary_stream.h"
#include "platform/exception.h"
#include "platform/numbers.h"

namespace {

using qel::FieldVaruzaChunks;
using Chunk = FieldVaruzaChunks::Chunk;
constexpr size_t kSlotHeaderBytes = FieldVaruzaChunks::kSlotHeaderBytes;
// A fair guess at an object with its header, and the most a chunk is sized for.
constexpr size_t kTypicalSlotBytes = 160;
constexpr size_t kLargestChunkBytes = 32768;

// The chunk pointer in the header just before anObject, returned as a reference to the header's
// own bytes.
Chunk*& ChunkOf(void* anObject) {
    return *reinterpret_cast<Chunk**>(static_cast<std::byte*>(anObject) - kSlotHeaderBytes);
}

Chunk* MakeChunk(size_t aBytes) {
    // The header is rounded up to the alignment unit so that Data(), which adds the same rounded
    // size, starts aligned for any object; for example, a 24-byte Chunk with a 16-byte unit takes
    // 32 bytes before the data area.
    auto* chunk = new (::operator new(FieldVaruzaChunks::RoundUp(sizeof(Chunk)) + aBytes)) Chunk;
    chunk->Bytes = aBytes;
    // The whole data area stays poisoned until Take unpoisons each slot it hands out.
    ASAN_POISON_MEMORY_REGION(chunk->Data(), aBytes);
    return chunk;
}

void DropChunk(Chunk* aChunk) noexcept {
    // Each caller gives up one count, so the chunk goes only once the maker and every object in it
    // are gone; the area is unpoisoned before the memory goes back.
    if (--aChunk->Live == 0) {
        ASAN_UNPOISON_MEMORY_REGION(aChunk->Data(), aChunk->Bytes);
        ::operator delete(aChunk);
    }
}

}  // namespace

// Alone: the header is set to null so that delete knows to free the block itself, starting
// kSlotHeaderBytes before the object.
void* TqelFieldVaruza::operator new(size_t aSize) {
    auto* place = static_cast<std::byte*>(::operator new(kSlotHeaderBytes + aSize));
    *reinterpret_cast<Chunk**>(place) = nullptr;
    return place + kSlotHeaderBytes;
}

void TqelFieldVaruza::operator delete(void* anObject, size_t aSize) noexcept {
    if (!anObject) {
        return;
    }
    if (Chunk* chunk = ChunkOf(anObject)) {
        qel::FieldVaruzaChunks::Release(chunk, anObject, aSize);
    } else {
        ::operator delete(static_cast<std::byte*>(anObject) - kSlotHeaderBytes);
    }
}

// Runs when a constructor raises after placement in a chunk; Take already counted the slot, so
// Release gives that count back, and size 0 poisons nothing.
void TqelFieldVaruza::operator delete(void* anObject, qel::FieldVaruzaChunks&) noexcept {
    qel::FieldVaruzaChunks::Release(ChunkOf(anObject), anObject, 0);
}

namespace qel {

// Clamped to 160 through 32768 bytes: 50 objects give 8000 bytes, a count of 0 or below is taken
// as 1 and gives 160, and 300 objects give 32768.
FieldVaruzaChunks::FieldVaruzaChunks(int32_t anObjectCount)
    : FChunkBytes(
          std::clamp<size_t>(static_cast<size_t>(std::max(anObjectCount, 1)) * kTypicalSlotBytes,
                             kTypicalSlotBytes, kLargestChunkBytes)) {}

// Drops only the maker's extra count; the chunk itself stays while any of its objects lives.
FieldVaruzaChunks::~FieldVaruzaChunks() {
    if (FChunk) {
        DropChunk(FChunk);
    }
}

void FieldVaruzaChunks::StartChunk(size_t aSlotBytes) {
    // A slot larger than the usual chunk gets a chunk of its own size. The new chunk is made
    // before the old count is dropped, so a failing allocation leaves FChunk as it was.
    Chunk* chunk = MakeChunk(std::max(FChunkBytes, aSlotBytes));
    if (FChunk) {
        DropChunk(FChunk);
    }
    FChunk = chunk;
}

void FieldVaruzaChunks::Release(Chunk* aChunk, void* anObject, size_t aSize) noexcept {
    // A stale pointer to a freed object is still caught under the address sanitizer.
    ASAN_POISON_MEMORY_REGION(anObject, aSize);
    DropChunk(aChunk);
}

}  // namespace qel

// The same bytes writeToStream puts out: the name, then colour (int32) and visibility (bool) taken
// as one run of kBaseValueBytes.
void TqelFieldVaruza::readFromStream(qel::BinaryReader& aStream, uint16_t aVersion) {
    ReadName(aStream);
    qel::BinaryRun<kBaseValueBytes> run(aStream);
    TakeBaseValues(run);
}

void TqelFieldVaruza::writeToStream(qel::BinaryWriter& aStream) const {
    WriteStreamString(aStream, FName);
    aStream.writeI32(FColor);
    aStream.writeBool(FVisible);
}

void TqelFieldVaruza::ReadText(qel::BinaryReader& aStream, QString& aText) const {
    if (FField && FField->FReadTexts) {
        FField->FReadTexts->Read(aStream, aText);
    } else {
        ReadStreamString(aStream, aText);
    }
}

void TqelFieldVaruza::MarkFieldModified() const {
    if (FField) {
        FField->setModified(true);
    }
}

namespace qel {

void WriteFieldPosition(BinaryWriter& aStream, const RqelFieldPosition& aPosition) {
    aStream.writeI32(aPosition.XinMM);
    aStream.writeI32(aPosition.YinMM);
}

void WriteFieldBox(BinaryWriter& aStream, const RqelFieldBox& aBox) {
    WriteFieldPosition(aStream, aBox.LeftTop);
    WriteFieldPosition(aStream, aBox.RightBottom);
}

int32_t TurnAngle90(int32_t anAngle) {
    // Widened to 64 bits so that adding 90 cannot overflow; % keeps the dividend's sign, so 300
    // gives 30 and -100 gives -10.
    return static_cast<int32_t>((static_cast<int64_t>(anAngle) + 90) % 360);
}

int32_t RotateAngle(int32_t anAngle, double aDegrees) {
    // For example, 350 rotated by 20.0 gives 370, then 10.
    return static_cast<int32_t>(Round(aDegrees + anAngle) % 360);
}

void CheckListIndex(int64_t anIndex, int64_t aCount) {
    if (anIndex < 0 || anIndex >= aCount) {
        throw EArgumentOutOfRangeException(
            QStringLiteral("List index out of bounds (%1)").arg(anIndex));
    }
}

}  // namespace qel
