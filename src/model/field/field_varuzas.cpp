/*
 * Reads, writes and moves each kind of drawing object except the line, and builds one from its
 * type byte during a field read. ReadFieldVaruza picks the class from the byte, places the object
 * in the read's FieldVaruzaChunks and calls that class's readFromStream directly. Each
 * readFromStream takes the base block first, then the kind's values, some of them only from a
 * given stream version on; writeToStream writes every value with no version test. The shared bases
 * carry the moves: FieldPointsVaruza moves each point, FieldPlacedVaruza its position, and
 * FieldAngledVaruza its angle as well.
 */
#include "model/field/field_varuzas.h"

#include <bit>
#include <type_traits>

#include "foundation/stream_strings.h"
#include "model/dataset/dataset.h"
#include "model/field/field.h"
#include "model/field/field_line.h"
#include "model/transponder/packed_record.h"
#include "platform/binary_stream.h"
#include "platform/numbers.h"

namespace {

// The least a point takes in the stream: X and Y.
constexpr qint64 kPointBytes = 8;

}  // namespace

// Circle

TqelFieldCircleVaruza::TqelFieldCircleVaruza(TqelField* aOwner)
    : TqelFieldVaruza(aOwner, fotCircle) {}

// Example: an arc of 300..400 turned by 90 comes in as 390..490 and is stored as 30..130. Only one
// 360 is taken off, and an end at or past 360 or a negative start is kept as it is.
void TqelFieldCircleVaruza::SetArc(int64_t aStartAngle, int64_t anEndAngle) {
    if (aStartAngle >= 360) {
        aStartAngle -= 360;
        anEndAngle -= 360;
    }
    // Angles are taken unchecked: an arc beyond the 32-bit range wraps as the stored value does.
    FStartAngle = static_cast<int32_t>(aStartAngle);
    FEndAngle = static_cast<int32_t>(anEndAngle);
}

void TqelFieldCircleVaruza::readFromStream(qel::BinaryReader& aStream, uint16_t aVersion) {
    // From version 7 the block also carries pattern and width, so the fixed values after the name
    // (5 base bytes plus seven int32s, 28 bytes) are taken in one run.
    if (aVersion >= 7) {
        // Everything after the name in one run.
        ReadName(aStream);
        qel::BinaryRun<kBaseValueBytes + 28> run(aStream);
        TakeBaseValues(run);
        FCenterPoint = qel::TakeFieldPosition(run);
        FRadiusInMM = run.readI32();
        FStartAngle = run.readI32();
        FEndAngle = run.readI32();
        FLinePattern = qel::LinePatternFromStream(run.readI32());
        FLineWidth = run.readI32();
        return;
    }
    // Before version 7 the block ends with the end angle, and pattern and width keep their
    // defaults.
    TqelFieldVaruza::readFromStream(aStream, aVersion);
    FCenterPoint = qel::ReadFieldPosition(aStream);
    FRadiusInMM = aStream.readI32();
    FStartAngle = aStream.readI32();
    FEndAngle = aStream.readI32();
}

// Always the version-7 layout, pattern and width included.
void TqelFieldCircleVaruza::writeToStream(qel::BinaryWriter& aStream) const {
    TqelFieldVaruza::writeToStream(aStream);
    qel::WriteFieldPosition(aStream, FCenterPoint);
    aStream.writeI32(FRadiusInMM);
    aStream.writeI32(FStartAngle);
    aStream.writeI32(FEndAngle);
    aStream.writeI32(FLinePattern);
    aStream.writeI32(FLineWidth);
}

void TqelFieldCircleVaruza::Rotate90Deg() {
    FCenterPoint.Rotate90Deg();
    // A full circle keeps 0..360; a turn would make it 90..450, which no longer counts as full.
    if (!IsFullCircle()) {
        SetArc(static_cast<int64_t>(FStartAngle) + 90, static_cast<int64_t>(FEndAngle) + 90);
    }
}

void TqelFieldCircleVaruza::Rotate(double aDegrees) {
    FCenterPoint.Rotate(aDegrees);
    if (!IsFullCircle()) {
        // The degrees are added before rounding, so each angle is rounded once; for example,
        // 10..100 rotated by 45.0 becomes 55..145.
        SetArc(qel::RoundToInt32(aDegrees + FStartAngle), qel::RoundToInt32(aDegrees + FEndAngle));
    }
}

void TqelFieldCircleVaruza::Transpose(int32_t aXOffsetInMM, int32_t aYOffsetInMM) {
    FCenterPoint.Transpose(aXOffsetInMM, aYOffsetInMM);
}

// Points of the multi-line and the plane

namespace qel {

void FieldPointsVaruza::SetPoint(int32_t anIndex, int32_t aXinMM, int32_t aYinMM) {
    getPoint(anIndex) = {aXinMM, aYinMM};
}

RqelFieldPosition& FieldPointsVaruza::getPoint(int32_t anIndex) {
    // Checked against the count first, so a bad index raises before any element is touched.
    CheckListIndex(anIndex, PointCount());
    return FPoints[static_cast<size_t>(anIndex)];
}

const RqelFieldPosition& FieldPointsVaruza::getPoint(int32_t anIndex) const {
    CheckListIndex(anIndex, PointCount());
    return FPoints[static_cast<size_t>(anIndex)];
}

void FieldPointsVaruza::Rotate90Deg() {
    for (RqelFieldPosition& point : FPoints) {
        point.Rotate90Deg();
    }
}

void FieldPointsVaruza::Rotate(double aDegrees) {
    for (RqelFieldPosition& point : FPoints) {
        point.Rotate(aDegrees);
    }
}

void FieldPointsVaruza::Transpose(int32_t aXOffsetInMM, int32_t aYOffsetInMM) {
    for (RqelFieldPosition& point : FPoints) {
        point.Transpose(aXOffsetInMM, aYOffsetInMM);
    }
}

void FieldPointsVaruza::ReadPoints(BinaryReader& aStream) {
    const int32_t count = aStream.readI32();
    // The count is checked at 8 bytes per point before the old points are cleared or any room is
    // made.
    aStream.checkCount(count, kPointBytes);
    FPoints.clear();
    // On a little-endian host the whole array comes in one read (3 points take 24 bytes); on other
    // hosts each pair is read as two int32s.
    if constexpr (std::endian::native == std::endian::little) {
        // The stream's X, Y pairs are the points' own bytes: one read for all of them.
        static_assert(std::is_trivially_copyable_v<RqelFieldPosition> &&
                      sizeof(RqelFieldPosition) == kPointBytes);
        // resize need not zero the new points, because readExact overwrites every byte of them.
        FPoints.resize(static_cast<size_t>(count));
        aStream.readExact(FPoints.data(), count * kPointBytes);
    } else {
        FPoints.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            FPoints.push_back(ReadFieldPosition(aStream));
        }
    }
}

void FieldPointsVaruza::WritePoints(BinaryWriter& aStream) const {
    // An int32 count, then X and Y for each point: the layout ReadPoints reads.
    aStream.writeI32(PointCount());
    for (const RqelFieldPosition& point : FPoints) {
        WriteFieldPosition(aStream, point);
    }
}

void FieldAngledVaruza::Rotate90Deg() {
    FieldPlacedVaruza::Rotate90Deg();
    // The angle turns with the position, and TurnAngle90 reduces it modulo 360.
    FAngle = TurnAngle90(FAngle);
}

void FieldAngledVaruza::Rotate(double aDegrees) {
    FieldPlacedVaruza::Rotate(aDegrees);
    FAngle = RotateAngle(FAngle, aDegrees);
}

FieldPostVaruza::FieldPostVaruza(TqelField* aOwner, TqelFieldVaruzaType aType, int32_t aColor)
    : FieldPlacedVaruza(aOwner, aType, {1000, 0}) {
    // Each post kind starts at the base position with its own colour, set after construction.
    setColor(aColor);
}

void FieldPostVaruza::setPosition(int32_t aXinMM, int32_t aYinMM) {
    FPosition = {aXinMM, aYinMM};
    MarkFieldModified();
}

}  // namespace qel

// Multi-line

TqelFieldMultiLineVaruza::TqelFieldMultiLineVaruza(TqelField* aOwner)
    : FieldPointsVaruza(aOwner, fotMultiLine) {}

void TqelFieldMultiLineVaruza::readFromStream(qel::BinaryReader& aStream, uint16_t aVersion) {
    TqelFieldVaruza::readFromStream(aStream, aVersion);
    ReadPoints(aStream);
    if (aVersion >= 7) {
        // Before version 7 the block ends after the points, and pattern and width keep their
        // defaults.
        FLinePattern = qel::LinePatternFromStream(aStream.readI32());
        FLineWidth = aStream.readI32();
    }
}

void TqelFieldMultiLineVaruza::writeToStream(qel::BinaryWriter& aStream) const {
    TqelFieldVaruza::writeToStream(aStream);
    WritePoints(aStream);
    aStream.writeI32(FLinePattern);
    aStream.writeI32(FLineWidth);
}

// Plane

TqelFieldPlaneVaruza::TqelFieldPlaneVaruza(TqelField* aOwner)
    : FieldPointsVaruza(aOwner, fotPlane) {}

void TqelFieldPlaneVaruza::readFromStream(qel::BinaryReader& aStream, uint16_t aVersion) {
    TqelFieldVaruza::readFromStream(aStream, aVersion);
    // Unlike the multi-line's values after the points, the plane's material byte comes before
    // them; the byte is cast as stored, with no range test.
    FMaterial = static_cast<TqelMaterialType>(aStream.readU8());
    ReadPoints(aStream);
}

void TqelFieldPlaneVaruza::writeToStream(qel::BinaryWriter& aStream) const {
    TqelFieldVaruza::writeToStream(aStream);
    aStream.writeU8(FMaterial);
    WritePoints(aStream);
}

// Text

TqelFieldTextVaruza::TqelFieldTextVaruza(TqelField* aOwner)
    : FieldAngledVaruza(aOwner, fotText, {}) {}

void TqelFieldTextVaruza::readFromStream(qel::BinaryReader& aStream, uint16_t aVersion) {
    TqelFieldVaruza::readFromStream(aStream, aVersion);
    FPosition = qel::ReadFieldPosition(aStream);
    ReadText(aStream, FText);
    FAngle = aStream.readI32();
    // Streams before version 16 have no scale, so 100 is used.
    FScale = aVersion >= 16 ? aStream.readI32() : 100;
}

void TqelFieldTextVaruza::writeToStream(qel::BinaryWriter& aStream) const {
    TqelFieldVaruza::writeToStream(aStream);
    qel::WriteFieldPosition(aStream, FPosition);
    WriteStreamString(aStream, FText);
    aStream.writeI32(FAngle);
    aStream.writeI32(FScale);
}

// Free form

TqelFieldFreeFormVaruza::TqelFieldFreeFormVaruza(TqelField* aOwner)
    : TqelFieldVaruza(aOwner, fotFreeForm) {}

// Soccer goal

TqelFieldSoccerGoalVaruza::TqelFieldSoccerGoalVaruza(TqelField* aOwner)
    : FieldAngledVaruza(aOwner, fotSoccerGoal, {1000, 0}) {}

void TqelFieldSoccerGoalVaruza::setPosition(int32_t aXinMM, int32_t aYinMM, int32_t anAngle) {
    FPosition = {aXinMM, aYinMM};
    FAngle = anAngle;
    MarkFieldModified();
}

void TqelFieldSoccerGoalVaruza::SetDimensions(int32_t aWidthInMM, int32_t aHeightInMM) {
    FWidth = aWidthInMM;
    FHeight = aHeightInMM;
    MarkFieldModified();
}

// Unlike setPosition and SetDimensions, this does not mark the field modified; it notifies the
// dataset only when the object has a field and the field has a dataset.
void TqelFieldSoccerGoalVaruza::setCanMove(bool aValue) {
    FCanMove = aValue;
    if (Field() && Field()->Dataset()) {
        Field()->Dataset()->NotifyFieldChanged();
    }
}

RqelCalculatedPosition TqelFieldSoccerGoalVaruza::WorldPos() const {
    RqelCalculatedPosition result;
    result.Clear();
    // From mm to metres: an X of 2500 mm gives 2.5 m. Every other value stays as Clear left it.
    result.XinM = FPosition.XinMM / 1000.0;
    result.YinM = FPosition.YinMM / 1000.0;
    return result;
}

void TqelFieldSoccerGoalVaruza::readFromStream(qel::BinaryReader& aStream, uint16_t aVersion) {
    TqelFieldVaruza::readFromStream(aStream, aVersion);
    FPosition = qel::ReadFieldPosition(aStream);
    FAngle = aStream.readI32();
    if (aVersion >= 6) {
        // Height comes before width in the stream, the reverse of SetDimensions' arguments. Before
        // version 6, both sizes and CanMove keep their defaults.
        FHeight = aStream.readI32();
        FWidth = aStream.readI32();
        FCanMove = aStream.readBool();
    }
}

void TqelFieldSoccerGoalVaruza::writeToStream(qel::BinaryWriter& aStream) const {
    TqelFieldVaruza::writeToStream(aStream);
    qel::WriteFieldPosition(aStream, FPosition);
    aStream.writeI32(FAngle);
    aStream.writeI32(FHeight);
    aStream.writeI32(FWidth);
    aStream.writeBool(FCanMove);
}

// Pylon and pole

TqelFieldPylonVaruza::TqelFieldPylonVaruza(TqelField* aOwner)
    : FieldPostVaruza(aOwner, fotPylon, 0x0000FF) {}

void TqelFieldPylonVaruza::readFromStream(qel::BinaryReader& aStream, uint16_t aVersion) {
    TqelFieldVaruza::readFromStream(aStream, aVersion);
    FPosition = qel::ReadFieldPosition(aStream);
    // The pylon's size is read only from version 6 on, while the pole's block always has it.
    if (aVersion > 5) {
        FHeight = aStream.readI32();
        FWidth = aStream.readI32();
    }
}

void TqelFieldPylonVaruza::writeToStream(qel::BinaryWriter& aStream) const {
    TqelFieldVaruza::writeToStream(aStream);
    qel::WriteFieldPosition(aStream, FPosition);
    aStream.writeI32(FHeight);
    aStream.writeI32(FWidth);
}

TqelFieldPoleVaruza::TqelFieldPoleVaruza(TqelField* aOwner)
    : FieldPostVaruza(aOwner, fotPole, 0x008000) {}

void TqelFieldPoleVaruza::readFromStream(qel::BinaryReader& aStream, uint16_t aVersion) {
    TqelFieldVaruza::readFromStream(aStream, aVersion);
    FPosition = qel::ReadFieldPosition(aStream);
    FHeight = aStream.readI32();
    FWidth = aStream.readI32();
}

void TqelFieldPoleVaruza::writeToStream(qel::BinaryWriter& aStream) const {
    TqelFieldVaruza::writeToStream(aStream);
    qel::WriteFieldPosition(aStream, FPosition);
    aStream.writeI32(FHeight);
    aStream.writeI32(FWidth);
}

// Basket

TqelFieldBasketVaruza::TqelFieldBasketVaruza(TqelField* aOwner)
    : FieldAngledVaruza(aOwner, fotBasket, {}) {}

// Unlike the goal's setPosition, this does not mark the field modified.
void TqelFieldBasketVaruza::setPosition(int32_t aXinMM, int32_t aYinMM, int32_t anAngle) {
    FPosition = {aXinMM, aYinMM};
    FAngle = anAngle;
}

void TqelFieldBasketVaruza::readFromStream(qel::BinaryReader& aStream, uint16_t aVersion) {
    TqelFieldVaruza::readFromStream(aStream, aVersion);
    FPosition = qel::ReadFieldPosition(aStream);
    FAngle = aStream.readI32();
}

void TqelFieldBasketVaruza::writeToStream(qel::BinaryWriter& aStream) const {
    TqelFieldVaruza::writeToStream(aStream);
    qel::WriteFieldPosition(aStream, FPosition);
    aStream.writeI32(FAngle);
}

// Net

TqelFieldNetVaruza::TqelFieldNetVaruza(TqelField* aOwner) : FieldAngledVaruza(aOwner, fotNet, {}) {}

void TqelFieldNetVaruza::setPosition(int32_t aXinMM, int32_t aYinMM, int32_t anAngle) {
    FPosition = {aXinMM, aYinMM};
    FAngle = anAngle;
}

void TqelFieldNetVaruza::SetDimensions(int32_t aWidthInMM, int32_t aHeightInMM, int32_t aNetHeight,
                                       int32_t aMeshWidth) {
    FWidth = aWidthInMM;
    FHeight = aHeightInMM;
    FNetHeight = aNetHeight;
    FMeshWidth = aMeshWidth;
}

void TqelFieldNetVaruza::readFromStream(qel::BinaryReader& aStream, uint16_t aVersion) {
    TqelFieldVaruza::readFromStream(aStream, aVersion);
    FPosition = qel::ReadFieldPosition(aStream);
    FAngle = aStream.readI32();
    FWidth = aStream.readI32();
    FHeight = aStream.readI32();
    FNetHeight = aStream.readI32();
    FMeshWidth = aStream.readI32();
    // A stored mesh width of 0 reads as 100.
    if (FMeshWidth == 0) {
        FMeshWidth = 100;
    }
    // Set after the values are read, so a net from a stream cannot move whatever it was built
    // with.
    FCanMove = false;
}

void TqelFieldNetVaruza::writeToStream(qel::BinaryWriter& aStream) const {
    TqelFieldVaruza::writeToStream(aStream);
    qel::WriteFieldPosition(aStream, FPosition);
    aStream.writeI32(FAngle);
    aStream.writeI32(FWidth);
    aStream.writeI32(FHeight);
    aStream.writeI32(FNetHeight);
    aStream.writeI32(FMeshWidth);
}

// Rectangle

TqelFieldRectangleVaruza::TqelFieldRectangleVaruza(TqelField* aOwner)
    : TqelFieldVaruza(aOwner, fotRectangle) {}

bool TqelFieldRectangleVaruza::IsInBox(double aXinMM, double aYinMM) const {
    return FRectangle.PositionInBox(aXinMM, aYinMM);
}

void TqelFieldRectangleVaruza::readFromStream(qel::BinaryReader& aStream, uint16_t aVersion) {
    TqelFieldVaruza::readFromStream(aStream, aVersion);
    FRectangle = qel::ReadFieldBox(aStream);
}

void TqelFieldRectangleVaruza::writeToStream(qel::BinaryWriter& aStream) const {
    TqelFieldVaruza::writeToStream(aStream);
    qel::WriteFieldBox(aStream, FRectangle);
}

// Camera

TqelFieldCameraVaruza::TqelFieldCameraVaruza(TqelField* aOwner)
    : FieldPlacedVaruza(aOwner, fotCamera, {1000, 0}) {
    setColor(0x0000FF);
}

void TqelFieldCameraVaruza::setPosition(int32_t aXinMM, int32_t aYinMM) {
    // Compared before FPosition changes: a viewer position on top of the camera moves with it,
    // while one set apart stays where it is.
    if (FViewerPos == FPosition) {
        FViewerPos = {aXinMM, aYinMM};
    }
    FPosition = {aXinMM, aYinMM};
    MarkFieldModified();
}

void TqelFieldCameraVaruza::setViewerPos(int32_t aXinMM, int32_t aYinMM) {
    FViewerPos = {aXinMM, aYinMM};
    MarkFieldModified();
}

void TqelFieldCameraVaruza::setHeight(int32_t aValue) {
    FHeight = aValue;
    MarkFieldModified();
}

void TqelFieldCameraVaruza::setText(const QString& aValue) {
    FText = aValue;
    MarkFieldModified();
}

RqelCalculatedPosition TqelFieldCameraVaruza::ViewPos() const {
    RqelCalculatedPosition result;
    result.Clear();
    // For example, the defaults (viewer at 1000, 0 and height 9000) give 1, 0 and 9 m.
    result.XinM = FViewerPos.XinMM / 1000.0;
    result.YinM = FViewerPos.YinMM / 1000.0;
    result.ZinM = FHeight / 1000.0;
    return result;
}

// The same layout writeToStream puts out, read in pieces: the name, a 25-byte run (base 5, two
// positions 16, height 4), the label, a 12-byte run of text angle, scale and pan offset, then the
// area from version 21 and the camera index from version 22.
void TqelFieldCameraVaruza::readFromStream(qel::BinaryReader& aStream, uint16_t aVersion) {
    // The fixed values between the texts in one run each.
    ReadName(aStream);
    {
        qel::BinaryRun<kBaseValueBytes + 20> run(aStream);
        TakeBaseValues(run);
        FPosition = qel::TakeFieldPosition(run);
        FViewerPos = qel::TakeFieldPosition(run);
        FHeight = run.readI32();
    }
    // A camera's label is mostly its name: shared instead of allocated again.
    FText = ReadStreamStringSharing(aStream, Name());
    {
        qel::BinaryRun<12> run(aStream);
        FTextAngle = run.readI32();
        FScale = run.readI32();
        FPanOffset = run.readI32();
    }
    if (aVersion > 20) {
        ReadText(aStream, FArea);
    }
    if (aVersion > 21) {
        FCameraIndex = aStream.readI32();
    }
}

// The area and camera index are written with no version test.
void TqelFieldCameraVaruza::writeToStream(qel::BinaryWriter& aStream) const {
    TqelFieldVaruza::writeToStream(aStream);
    qel::WriteFieldPosition(aStream, FPosition);
    qel::WriteFieldPosition(aStream, FViewerPos);
    aStream.writeI32(FHeight);
    WriteStreamString(aStream, FText);
    aStream.writeI32(FTextAngle);
    aStream.writeI32(FScale);
    aStream.writeI32(FPanOffset);
    WriteStreamString(aStream, FArea);
    aStream.writeI32(FCameraIndex);
}

void TqelFieldCameraVaruza::Rotate90Deg() {
    // The label's angle turns with the position; the viewer position stays.
    FieldPlacedVaruza::Rotate90Deg();
    FTextAngle = qel::TurnAngle90(FTextAngle);
}

void TqelFieldCameraVaruza::Rotate(double aDegrees) {
    FieldPlacedVaruza::Rotate(aDegrees);
    FTextAngle = qel::RotateAngle(FTextAngle, aDegrees);
}

namespace qel {

namespace {

template <typename T>
std::unique_ptr<TqelFieldVaruza> ReadNew(TqelField* aOwner, FieldVaruzaChunks& aChunks,
                                         BinaryReader& aStream, uint16_t aVersion) {
    // The unique_ptr's delete reaches the class's sized operator delete, which finds the chunk
    // from the header. If the constructor raises, the placement delete gives the slot back; if
    // readFromStream raises, the unique_ptr frees the half-read object.
    std::unique_ptr<T> varuza(new (aChunks) T(aOwner));
    // The kind is known here: its block is read without a virtual call.
    varuza->T::readFromStream(aStream, aVersion);
    return varuza;
}

}  // namespace

std::unique_ptr<TqelFieldVaruza> ReadFieldVaruza(uint8_t aType, TqelField* aOwner,
                                                 FieldVaruzaChunks& aChunks, BinaryReader& aStream,
                                                 uint16_t aVersion) {
    // Each kind's byte selects its class. A byte of 13 or more returns null and reads nothing, so
    // the stream stays where it was.
    switch (aType) {
        case fotLine:
            return ReadNew<TqelFieldLineVaruza>(aOwner, aChunks, aStream, aVersion);
        case fotCircle:
            return ReadNew<TqelFieldCircleVaruza>(aOwner, aChunks, aStream, aVersion);
        case fotMultiLine:
            return ReadNew<TqelFieldMultiLineVaruza>(aOwner, aChunks, aStream, aVersion);
        case fotPlane:
            return ReadNew<TqelFieldPlaneVaruza>(aOwner, aChunks, aStream, aVersion);
        case fotText:
            return ReadNew<TqelFieldTextVaruza>(aOwner, aChunks, aStream, aVersion);
        case fotFreeForm:
            return ReadNew<TqelFieldFreeFormVaruza>(aOwner, aChunks, aStream, aVersion);
        case fotSoccerGoal:
            return ReadNew<TqelFieldSoccerGoalVaruza>(aOwner, aChunks, aStream, aVersion);
        case fotPylon:
            return ReadNew<TqelFieldPylonVaruza>(aOwner, aChunks, aStream, aVersion);
        case fotBasket:
            return ReadNew<TqelFieldBasketVaruza>(aOwner, aChunks, aStream, aVersion);
        case fotNet:
            return ReadNew<TqelFieldNetVaruza>(aOwner, aChunks, aStream, aVersion);
        case fotPole:
            return ReadNew<TqelFieldPoleVaruza>(aOwner, aChunks, aStream, aVersion);
        case fotRectangle:
            return ReadNew<TqelFieldRectangleVaruza>(aOwner, aChunks, aStream, aVersion);
        case fotCamera:
            return ReadNew<TqelFieldCameraVaruza>(aOwner, aChunks, aStream, aVersion);
        default:
            return nullptr;
    }
}

}  // namespace qel
