#pragma once

#include <sanitizer/asan_interface.h>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "model/field/field_position.h"
#include "model/transponder/field_records.h"
#include "platform/binary_stream.h"

class TqelField;

namespace qel {
class FieldVaruzaChunks;
}

// The kind of a field object, one byte in front of its block in the field stream.
enum TqelFieldVaruzaType : uint8_t {
    fotLine,
    fotCircle,
    fotMultiLine,
    fotPlane,
    fotText,
    fotFreeForm,
    fotSoccerGoal,
    fotPylon,
    fotBasket,
    fotNet,
    fotPole,
    fotRectangle,
    fotCamera
};
constexpr int kFieldVaruzaTypeCount = 13;

// Stored as int32; a stored value outside these reads as solid.
enum TqelLinePattern : uint8_t { lnpSolid, lnpDotted, lnpDashes, lnpDotDash };

// How client programs draw a surface; one byte in the field stream.
enum TqelMaterialType : uint8_t {
    matNone,
    matGrassDark,
    matGrassLight,
    matIce,
    matConcrete,
    matRedClay,
    matGrassDarkLight,
    matWood,
    matSand,
    matCustom
};

// Base of the field's drawing objects. The field's object list owns every object that names the
// field as its owner (TqelField::addFieldVaruza); an object made without an owner is the caller's.
// Objects made by new stand alone; those of a field read share chunks (FieldVaruzaChunks). Either
// kind is freed by delete, one by one.
//
// Threads: an object belongs to its field and is made, changed and freed on the thread that
// changes the field (the main thread for a dataset's field, before the recording starts).
class TqelFieldVaruza {
public:
    virtual ~TqelFieldVaruza() = default;
    TqelFieldVaruza(const TqelFieldVaruza&) = delete;
    TqelFieldVaruza& operator=(const TqelFieldVaruza&) = delete;

    static void* operator new(size_t aSize);
    static void* operator new(size_t aSize, qel::FieldVaruzaChunks& aChunks);
    static void operator delete(void* anObject, size_t aSize) noexcept;
    // For a constructor that raises.
    static void operator delete(void* anObject, qel::FieldVaruzaChunks& aChunks) noexcept;

    TqelField* Field() const { return FField; }
    TqelFieldVaruzaType VaruzaType() const { return FVaruzaType; }
    const QString& Name() const { return FName; }
    void setName(const QString& aValue) { FName = aValue; }
    int32_t Color() const { return FColor; }
    void setColor(int32_t aValue) { FColor = aValue; }
    bool Visible() const { return FVisible; }
    void setVisible(bool aValue) { FVisible = aValue; }
    // Not stored in the stream.
    bool AutoCreated() const { return FAutoCreated; }
    void setAutoCreated(bool aValue) { FAutoCreated = aValue; }

    // The block of the kind (base block first); aVersion is the field stream's version.
    virtual void readFromStream(qel::BinaryReader& aStream, uint16_t aVersion);
    virtual void writeToStream(qel::BinaryWriter& aStream) const;

    // A quarter turn counter-clockwise, a rotation by whole or broken degrees counter-clockwise,
    // and a shift, all about the field's origin.
    virtual void Rotate90Deg() = 0;
    virtual void Rotate(double aDegrees) = 0;
    virtual void Transpose(int32_t aXOffsetInMM, int32_t aYOffsetInMM) = 0;

protected:
    // Only records the owner: the owner's list takes the object in addFieldVaruza.
    TqelFieldVaruza(TqelField* aOwner, TqelFieldVaruzaType aType)
        : FField(aOwner), FVaruzaType(aType) {}

    // The field's Modified := true, when the object has a field.
    void MarkFieldModified() const;
    // A stream string of the object's block; while its field reads a stream, kept with the
    // read's other texts instead of allocated alone.
    void ReadText(qel::BinaryReader& aStream, QString& aText) const;
    // The base block in two steps, for kinds that take the fixed values after the name in one
    // run: the name, then the colour and visibility at the head of that run.
    static constexpr size_t kBaseValueBytes = 5;
    void ReadName(qel::BinaryReader& aStream) { ReadText(aStream, FName); }
    template <size_t N>
    void TakeBaseValues(qel::BinaryRun<N>& aRun) {
        FColor = aRun.readI32();
        FVisible = aRun.readBool();
    }

private:
    friend class TqelField;

    TqelField* FField = nullptr;
    TqelFieldVaruzaType FVaruzaType;
    QString FName;
    int32_t FColor = 0xFFFFFF;
    bool FVisible = true;
    bool FAutoCreated = false;
};

namespace qel {

// The memory of the objects of one field read: made one after another in chunks instead of one
// allocation each. A chunk counts its live objects and is given back with the last of them, so
// objects still go one by one (an edit deletes one); the place of a deleted object is not reused.
//
// Threads: the objects of a chunk are made and freed on their field's thread; the counts are
// plain.
class FieldVaruzaChunks {
public:
    // Room for about anObjectCount objects in the first chunk.
    explicit FieldVaruzaChunks(int32_t anObjectCount);
    ~FieldVaruzaChunks();
    FieldVaruzaChunks(const FieldVaruzaChunks&) = delete;
    FieldVaruzaChunks& operator=(const FieldVaruzaChunks&) = delete;

    // Every object sits behind a header that names its chunk, or null for an object made alone;
    // one alignment unit, so that the object keeps the alignment of new.
    static constexpr size_t kSlotHeaderBytes = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

    static constexpr size_t RoundUp(size_t aBytes) {
        return (aBytes + kSlotHeaderBytes - 1) / kSlotHeaderBytes * kSlotHeaderBytes;
    }

    struct Chunk {
        // The live objects, and one more while the maker still fills the chunk.
        size_t Live = 1;
        size_t Bytes = 0;
        size_t Used = 0;

        std::byte* Data() { return reinterpret_cast<std::byte*>(this) + RoundUp(sizeof(Chunk)); }
    };

    // aSize bytes aligned for any object, behind the slot header that TqelFieldVaruza's delete
    // reads. Inline: every object of a read takes one.
    [[gnu::always_inline]] void* Take(size_t aSize) {
        const size_t slotBytes = kSlotHeaderBytes + RoundUp(aSize);
        if (!FChunk || FChunk->Bytes - FChunk->Used < slotBytes) [[unlikely]] {
            StartChunk(slotBytes);
        }
        std::byte* slot = FChunk->Data() + FChunk->Used;
        FChunk->Used += slotBytes;
        ++FChunk->Live;
        ASAN_UNPOISON_MEMORY_REGION(slot, slotBytes);
        *reinterpret_cast<Chunk**>(slot) = FChunk;
        return slot + kSlotHeaderBytes;
    }

    // One object of aChunk freed.
    static void Release(Chunk* aChunk, void* anObject, size_t aSize) noexcept;

private:
    // A new chunk with room for at least aSlotBytes; the old one is let go.
    void StartChunk(size_t aSlotBytes);

    size_t FChunkBytes;
    // Held by this maker as well, so that it outlives the objects made so far.
    Chunk* FChunk = nullptr;
};

}  // namespace qel

[[gnu::always_inline]] inline void* TqelFieldVaruza::operator new(size_t aSize,
                                                                  qel::FieldVaruzaChunks& aChunks) {
    return aChunks.Take(aSize);
}

namespace qel {

// Points and boxes of the field stream: int32 X then Y; a box left, top, right, bottom. The reads
// are inline: every object block reads several.
inline RqelFieldPosition ReadFieldPosition(BinaryReader& aStream) {
    RqelFieldPosition result;
    result.XinMM = aStream.readI32();
    result.YinMM = aStream.readI32();
    return result;
}
template <size_t N>
RqelFieldPosition TakeFieldPosition(BinaryRun<N>& aRun) {
    RqelFieldPosition result;
    result.XinMM = aRun.readI32();
    result.YinMM = aRun.readI32();
    return result;
}
void WriteFieldPosition(BinaryWriter& aStream, const RqelFieldPosition& aPosition);
inline RqelFieldBox ReadFieldBox(BinaryReader& aStream) {
    RqelFieldBox result;
    result.LeftTop = ReadFieldPosition(aStream);
    result.RightBottom = ReadFieldPosition(aStream);
    return result;
}
void WriteFieldBox(BinaryWriter& aStream, const RqelFieldBox& aBox);

// A stored line pattern: values outside the known patterns, negative ones included, are solid.
inline TqelLinePattern LinePatternFromStream(int32_t aValue) {
    return aValue >= lnpSolid && aValue <= lnpDotDash ? static_cast<TqelLinePattern>(aValue)
                                                      : lnpSolid;
}

// Whole-degree angles of the objects: a quarter turn, and a rotation by aDegrees rounded half to
// even; both reduced modulo 360 with the sign of the dividend (-10 stays -10).
int32_t TurnAngle90(int32_t anAngle);
int32_t RotateAngle(int32_t anAngle, double aDegrees);

// Raises the list's range error unless 0 <= anIndex < aCount.
void CheckListIndex(int64_t anIndex, int64_t aCount);

}  // namespace qel
