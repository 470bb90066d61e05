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

// Every object sits behind a header that names its chunk, or null for an object made alone; one
// alignment unit, so that the object keeps the alignment of new.
constexpr size_t kSlotHeaderBytes = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
// A fair guess at an object with its header, and the most a chunk is sized for.
constexpr size_t kTypicalSlotBytes = 160;
constexpr size_t kLargestChunkBytes = 32768;

constexpr size_t RoundUp(size_t aBytes) {
    return (aBytes + kSlotHeaderBytes - 1) / kSlotHeaderBytes * kSlotHeaderBytes;
}

using Chunk = qel::FieldVaruzaChunks::Chunk;

Chunk*& ChunkOf(void* anObject) {
    return *reinterpret_cast<Chunk**>(static_cast<std::byte*>(anObject) - kSlotHeaderBytes);
}

}  // namespace

struct qel::FieldVaruzaChunks::Chunk {
    // The live objects, and one more while the maker still fills the chunk.
    size_t Live = 1;
    size_t Bytes = 0;
    size_t Used = 0;

    std::byte* Data() { return reinterpret_cast<std::byte*>(this) + RoundUp(sizeof(Chunk)); }

    static Chunk* Make(size_t aBytes) {
        auto* chunk = new (::operator new(RoundUp(sizeof(Chunk)) + aBytes)) Chunk;
        chunk->Bytes = aBytes;
        ASAN_POISON_MEMORY_REGION(chunk->Data(), aBytes);
        return chunk;
    }
    void Drop() noexcept {
        if (--Live == 0) {
            ASAN_UNPOISON_MEMORY_REGION(Data(), Bytes);
            ::operator delete(this);
        }
    }
};

void* TqelFieldVaruza::operator new(size_t aSize) {
    auto* place = static_cast<std::byte*>(::operator new(kSlotHeaderBytes + aSize));
    *reinterpret_cast<Chunk**>(place) = nullptr;
    return place + kSlotHeaderBytes;
}

void* TqelFieldVaruza::operator new(size_t aSize, qel::FieldVaruzaChunks& aChunks) {
    return aChunks.Take(aSize);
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

void TqelFieldVaruza::operator delete(void* anObject, qel::FieldVaruzaChunks&) noexcept {
    qel::FieldVaruzaChunks::Release(ChunkOf(anObject), anObject, 0);
}

namespace qel {

FieldVaruzaChunks::FieldVaruzaChunks(int32_t anObjectCount)
    : FChunkBytes(
          std::clamp<size_t>(static_cast<size_t>(std::max(anObjectCount, 1)) * kTypicalSlotBytes,
                             kTypicalSlotBytes, kLargestChunkBytes)) {}

FieldVaruzaChunks::~FieldVaruzaChunks() {
    if (FChunk) {
        FChunk->Drop();
    }
}

void* FieldVaruzaChunks::Take(size_t aSize) {
    const size_t slotBytes = kSlotHeaderBytes + RoundUp(aSize);
    if (!FChunk || FChunk->Bytes - FChunk->Used < slotBytes) {
        Chunk* chunk = Chunk::Make(std::max(FChunkBytes, slotBytes));
        if (FChunk) {
            FChunk->Drop();
        }
        FChunk = chunk;
    }
    std::byte* slot = FChunk->Data() + FChunk->Used;
    FChunk->Used += slotBytes;
    ++FChunk->Live;
    ASAN_UNPOISON_MEMORY_REGION(slot, slotBytes);
    *reinterpret_cast<Chunk**>(slot) = FChunk;
    return slot + kSlotHeaderBytes;
}

void FieldVaruzaChunks::Release(Chunk* aChunk, void* anObject, size_t aSize) noexcept {
    // A stale pointer to a freed object is still caught under the address sanitizer.
    ASAN_POISON_MEMORY_REGION(anObject, aSize);
    aChunk->Drop();
}

}  // namespace qel

void TqelFieldVaruza::readFromStream(qel::BinaryReader& aStream, uint16_t aVersion) {
    ReadText(aStream, FName);
    FColor = aStream.readI32();
    FVisible = aStream.readBool();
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
    return static_cast<int32_t>((static_cast<int64_t>(anAngle) + 90) % 360);
}

int32_t RotateAngle(int32_t anAngle, double aDegrees) {
    return static_cast<int32_t>(Round(aDegrees + anAngle) % 360);
}

void CheckListIndex(int64_t anIndex, int64_t aCount) {
    if (anIndex < 0 || anIndex >= aCount) {
        throw EArgumentOutOfRangeException(
            QStringLiteral("List index out of bounds (%1)").arg(anIndex));
    }
}

}  // namespace qel
