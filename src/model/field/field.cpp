/*
 * Holds a playing field's geometry and the objects drawn on it. It reads and writes them in a
 * versioned binary stream and converts between field millimetres and GPS degrees. The objects live
 * in an owning list, and two raw pointers mark the track's finish lines; these are cleared
 * whenever the object they point to is deleted or the list is cleared. Most setters and Add calls
 * tell the dataset, when there is one. Reading takes the values in writeToStream's order, each
 * gated on the stream's version, then links the finish lines by name and derives the GPS factors
 * and rotation.
 */
#include "model/field/field.h"

#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "foundation/geometry.h"
#include "foundation/stream_strings.h"
#include "model/dataset/dataset.h"
#include "model/field/field_varuzas.h"
#include "model/transponder/packed_record.h"
#include "platform/ansi_codec.h"
#include "platform/binary_stream.h"
#include "platform/buffered_output.h"
#include "platform/numbers.h"
#include "platform/save_file.h"

namespace {

// One radius for the whole earth, so a metre of latitude has the same number of degrees
// everywhere.
constexpr double kEarthRadiusInM = 6371000.0;
// Degrees of latitude per metre.
constexpr double kDegreesPerMetre = 180.0 / (std::numbers::pi * kEarthRadiusInM);

// The number of bytes gathered before each write to the save file.
constexpr qsizetype kSaveBufferSize = 32768;
// Finish-line names up to this long are read without allocating.
constexpr size_t kFinishLineNameUnits = 64;

// Items of the stream as they take their bytes.
constexpr qint64 kDescriptionBytes = 33;
// A lane is two 32-bit radii plus a description, a sector is three 32-bit values plus one, and a
// field sector is a number, 16 bytes of box and one. ReadCount checks counts against these sizes.
constexpr qint64 kLaneBytes = 8 + kDescriptionBytes;
constexpr qint64 kSectorBytes = 12 + kDescriptionBytes;
constexpr qint64 kFieldSectorBytes = 20 + kDescriptionBytes;
// Type byte, empty name (its length word), colour and visible flag.
constexpr qint64 kLeastVaruzaBytes = 1 + 4 + 4 + 1;
// The fixed block is one length byte followed by this many text bytes.
constexpr int kDescriptionLength = 32;

// Zone borders: the penalty areas' depth along X, the row borders across Y (metres).
constexpr double kZonePenaltyDepthInM = 16.5;
constexpr double kZoneRowBorderInM = 11;

// Degrees of longitude per metre on the parallel of aLatitude (degrees).
double LongitudeDegreesPerMetre(double aLatitude) {
    // At latitude 0 the cosine is 1 and this equals kDegreesPerMetre; at 60 degrees the cosine is
    // 0.5, which doubles it.
    return 180.0 /
           (std::cos(aLatitude * std::numbers::pi / 180.0) * std::numbers::pi * kEarthRadiusInM);
}

// The mean of two coordinates, truncated, without overflow.
int32_t Middle(int32_t aFirst, int32_t aSecond) {
    // Example: Middle(-3, 0) is -1, truncated toward zero. Middle(INT32_MAX, INT32_MAX) stays
    // INT32_MAX because the sum is taken in 64 bits.
    return static_cast<int32_t>((static_cast<int64_t>(aFirst) + aSecond) / 2);
}

// Goal sizes (mm) by the dataset's sport; other sports keep the goal's defaults.
struct GoalSize {
    TqelSports Sport;
    int32_t WidthInMM;
    int32_t HeightInMM;
};
// Searched by AddSoccerGoal; for a sport absent here SetDimensions is never called.
constexpr GoalSize kGoalSizes[] = {
    {sportSoccer, 7315, 2438},
    {sportHandball, 3000, 2000},
    {sportHockey, 3660, 2140},
    {sportIceHockey, 1830, 1230},
};

// A length byte and 32 Windows-1252 bytes; a length above 32 reads 32.
QString ReadDescription(qel::BinaryReader& aStream) {
    char bytes[kDescriptionBytes];
    // All 33 bytes are read whatever the length byte says, so the stream stays aligned. For
    // example, a length byte of 40 yields the first 32 characters.
    aStream.readExact(bytes, kDescriptionBytes);
    const int length = std::min<int>(static_cast<uint8_t>(bytes[0]), kDescriptionLength);
    return qel::FromWindows1252(bytes + 1, length);
}

// Cut to 32 characters; the unused bytes are 0.
void WriteDescription(qel::BinaryWriter& aStream, const QString& aText) {
    // Cut by bytes after encoding. Windows-1252 takes one byte per character, so at most 32
    // characters survive and the length byte lies in 0..32.
    const QByteArray text = qel::ToWindows1252(aText).left(kDescriptionLength);
    // Zero-filled, so the bytes past the text are 0.
    char bytes[kDescriptionBytes] = {};
    bytes[0] = static_cast<char>(text.size());
    std::memcpy(bytes + 1, text.constData(), static_cast<size_t>(text.size()));
    aStream.writeBytes(bytes, kDescriptionBytes);
}

// The count of a list item, checked against the bytes left before anything is allocated.
int32_t ReadCount(qel::BinaryReader& aStream, qint64 anItemBytes) {
    const int32_t count = aStream.readI32();
    aStream.checkCount(count, anItemBytes);
    return count;
}

// Within 1 mm, compared as 32-bit floats.
bool SameCoordinate(int32_t aLeft, int32_t aRight) {
    // Example: 1000 and 1001 match, but 1000 and 1002 do not.
    return std::fabs(static_cast<float>(aLeft) - static_cast<float>(aRight)) <= 1.0f;
}

// Replaces the low half of a double's bits (the first four bytes in the stream's order).
double WithLowHalf(double aValue, uint32_t aLowHalf) {
    uint64_t bits;
    std::memcpy(&bits, &aValue, sizeof(bits));
    // The high four bytes of aValue are kept, so only the low half comes from the stream.
    bits = (bits & 0xFFFFFFFF00000000ull) | aLowHalf;
    std::memcpy(&aValue, &bits, sizeof(bits));
    return aValue;
}

void ReadGPSPoint(qel::BinaryReader& aStream, RqelGPSPosition& aPoint) {
    // Latitude first, then longitude, each a double; WriteGPSPoint keeps the same order.
    aPoint.setLatitude(aStream.readDouble());
    aPoint.setLongitude(aStream.readDouble());
}

void WriteGPSPoint(qel::BinaryWriter& aStream, const RqelGPSPosition& aPoint) {
    aStream.writeDouble(aPoint.Latitude());
    aStream.writeDouble(aPoint.Longitude());
}

}  // namespace

// A field without a dataset notifies no one, and CheckNotRecording never refuses it.
TqelField::TqelField(TqelDataset* aDataSet) : FDataSet(aDataSet) {}

// Delegates so that every member has its default before LoadFromFile runs; an exception from the
// load leaves the constructor.
TqelField::TqelField(const QString& aFilename) : TqelField(static_cast<TqelDataset*>(nullptr)) {
    LoadFromFile(aFilename);
}

TqelField::~TqelField() = default;

// Objects

TqelFieldVaruza* TqelField::addFieldVaruza(std::unique_ptr<TqelFieldVaruza> anVaruza) {
    // An object may come unowned or already tied to this field; one tied to another field fails
    // the assertion.
    qel::Assert(anVaruza && (anVaruza->FField == nullptr || anVaruza->FField == this),
                QStringLiteral("A field object belongs to one field"));
    anVaruza->FField = this;
    FVaruzas.push_back(std::move(anVaruza));
    // The list owns the object; the returned pointer stays valid until DeleteVaruza or
    // clearVaruzas.
    return FVaruzas.back().get();
}

void TqelField::DeleteVaruza(TqelFieldVaruza* aVaruza) {
    const auto found =
        std::find_if(FVaruzas.begin(), FVaruzas.end(),
                     [aVaruza](const auto& aOwned) { return aOwned.get() == aVaruza; });
    // A pointer this field does not own returns with nothing changed.
    if (found == FVaruzas.end()) {
        return;
    }
    // The finish-line links are dropped first, so they never point at a freed object.
    ForgetVaruza(aVaruza);
    // Out of the list before it dies, so nothing finds it half freed.
    const std::unique_ptr<TqelFieldVaruza> dying = std::move(*found);
    FVaruzas.erase(found);
}

void TqelField::clearVaruzas() {
    // The links are nulled before the objects go, as DeleteVaruza does.
    FTrackFinishLine1 = nullptr;
    FTrackFinishLine2 = nullptr;
    FVaruzas.clear();
}

void TqelField::ForgetVaruza(const TqelFieldVaruza* aVaruza) {
    if (FTrackFinishLine1 == aVaruza) {
        FTrackFinishLine1 = nullptr;
    }
    if (FTrackFinishLine2 == aVaruza) {
        FTrackFinishLine2 = nullptr;
    }
}

TqelFieldVaruza* TqelField::getFieldVaruza(int32_t anIndex) const {
    // A negative index gives null; other indexes go through qel::CheckListIndex against the count.
    if (anIndex < 0) {
        return nullptr;
    }
    qel::CheckListIndex(anIndex, FieldVaruzaCount());
    return FVaruzas[static_cast<size_t>(anIndex)].get();
}

TqelFieldVaruza* TqelField::FieldVaruzaByName(const QString& aVaruzaName) const {
    const int32_t index = FieldVaruzaIndexOf(aVaruzaName);
    // Case-insensitive; the first match in list order wins.
    return index < 0 ? nullptr : FVaruzas[static_cast<size_t>(index)].get();
}

int32_t TqelField::FieldVaruzaIndexOf(const QString& aVaruzaName) const {
    // Both sides are compared in upper case, so "Goal1" and "GOAL1" count as the same name.
    const QString name = aVaruzaName.toUpper();
    for (size_t i = 0; i < FVaruzas.size(); ++i) {
        if (FVaruzas[i]->Name().toUpper() == name) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

TqelFieldVaruza* TqelField::FieldVaruzaNameStartWith(const QString& aVaruzaName,
                                                     bool aAutoCreated) const {
    const QString prefix = aVaruzaName.toUpper();
    for (const auto& varuza : FVaruzas) {
        // With aAutoCreated set, only auto-created objects qualify. The first in list order whose
        // upper-cased name starts with the prefix wins, and an empty prefix matches the first
        // object that qualifies.
        if ((!aAutoCreated || varuza->AutoCreated()) &&
            varuza->Name().toUpper().startsWith(prefix)) {
            return varuza.get();
        }
    }
    return nullptr;
}

TqelFieldCameraVaruza* TqelField::FieldCameraVaruzaByCamIndex(int32_t aCamIndex) const {
    for (const auto& varuza : FVaruzas) {
        if (varuza->VaruzaType() == fotCamera) {
            // The cast relies on objects of type fotCamera being TqelFieldCameraVaruza.
            auto* camera = static_cast<TqelFieldCameraVaruza*>(varuza.get());
            if (camera->CameraIndex() == aCamIndex) {
                return camera;
            }
        }
    }
    return nullptr;
}

TqelFieldSoccerGoalVaruza* TqelField::GetSoccerGoal(TqelGoalAlign Aligned) const {
    TqelFieldSoccerGoalVaruza* result = nullptr;
    for (const auto& varuza : FVaruzas) {
        if (varuza->VaruzaType() != fotSoccerGoal) {
            continue;
        }
        auto* goal = static_cast<TqelFieldSoccerGoalVaruza*>(varuza.get());
        const int32_t x = goal->Position().XinMM;
        // igLeft keeps the goal with the smallest X, and any other alignment the largest. On equal
        // X the earlier goal stays, and with no goal the result is null.
        if (!result ||
            (Aligned == igLeft ? x < result->Position().XinMM : x > result->Position().XinMM)) {
            result = goal;
        }
    }
    return result;
}

QString TqelField::NewVaruzaName(const QString& aBase) const {
    // n objects can take at most n of the numbers 1..n+1.
    for (int64_t number = 1;; ++number) {
        // Example: with pole1 and pole2 present, the base "pole" yields pole3. Taken names compare
        // case-insensitively.
        const QString name = aBase + QString::number(number);
        if (FieldVaruzaIndexOf(name) < 0) {
            return name;
        }
    }
}

// Creation

void TqelField::NotifyDataset() const {
    // Without a dataset, changes stay with the field.
    if (FDataSet) {
        FDataSet->NotifyFieldChanged();
    }
}

QString TqelField::FreeVaruzaName(const QString& aName, const QString& aBase) const {
    // An empty or taken name is replaced by one generated from aBase, which keeps names unique.
    if (aName.isEmpty() || FieldVaruzaIndexOf(aName) >= 0) {
        return NewVaruzaName(aBase);
    }
    return aName;
}

RqelFieldPosition TqelField::FieldBoxCenter() const {
    // The midpoint of the field box in mm, used as the default spot for pylons and goals.
    return {Middle(FFieldBox.LeftTop.XinMM, FFieldBox.RightBottom.XinMM),
            Middle(FFieldBox.LeftTop.YinMM, FFieldBox.RightBottom.YinMM)};
}

TqelFieldLineVaruza* TqelField::AddLine(const RqelCalculatedPosition& aFromPos,
                                        const RqelCalculatedPosition& aToPos,
                                        const QString& aName) {
    // Metres to millimetres, rounded: 1.2346 m becomes 1235 mm.
    const RqelFieldPosition from{qel::RoundToInt32(aFromPos.XinM * 1000),
                                 qel::RoundToInt32(aFromPos.YinM * 1000)};
    const RqelFieldPosition to{qel::RoundToInt32(aToPos.XinM * 1000),
                               qel::RoundToInt32(aToPos.YinM * 1000)};
    const QString name = FreeVaruzaName(aName, QStringLiteral("line"));
    auto* line = NewVaruza<TqelFieldLineVaruza>();
    line->setName(name);
    line->setStartPoint(from);
    line->setEndPoint(to);
    line->setVisible(true);
    NotifyDataset();
    return line;
}

TqelFieldLineVaruza* TqelField::AddLine(int32_t aFromXinMM, int32_t aFromYinMM, int32_t aToXinMM,
                                        int32_t aToYinMM, const QString& aName) {
    const QString name = FreeVaruzaName(aName, QStringLiteral("line"));
    auto* line = NewVaruza<TqelFieldLineVaruza>();
    line->setName(name);
    line->setStartPoint(aFromXinMM, aFromYinMM);
    line->setEndPoint(aToXinMM, aToYinMM);
    line->setVisible(true);
    line->CalculateCoefficients();
    // The default crossing direction decides the line's orientation. The ends are then moved onto
    // one X or one Y, and the coefficients are computed again. Example: (0,0) to (10,1000) with a
    // crossing along X becomes (5,0) to (5,1000).
    const uint8_t direction = line->CalcDefaultCrossingDirection();
    line->setDefaultCrossingDirection(direction);
    if (direction == qel::CrossPositiveX || direction == qel::CrossNegativeX) {
        const int32_t x = Middle(aFromXinMM, aToXinMM);
        line->setStartPoint(x, aFromYinMM);
        line->setEndPoint(x, aToYinMM);
        line->CalculateCoefficients();
    } else if (direction == qel::CrossPositiveY || direction == qel::CrossNegativeY) {
        const int32_t y = Middle(aFromYinMM, aToYinMM);
        line->setStartPoint(aFromXinMM, y);
        line->setEndPoint(aToXinMM, y);
        line->CalculateCoefficients();
    }
    NotifyDataset();
    return line;
}

TqelFieldMultiLineVaruza* TqelField::AddMultiLine(const QString& /*aName*/) {
    auto* multiLine = NewVaruza<TqelFieldMultiLineVaruza>();
    multiLine->setName(NewVaruzaName(QStringLiteral("multiline")));
    multiLine->setVisible(true);
    return multiLine;
}

TqelFieldPoleVaruza* TqelField::AddPole(int32_t aXinMM, int32_t aYinMM, int32_t aColor) {
    const QString name = NewVaruzaName(QStringLiteral("pole"));
    auto* pole = NewVaruza<TqelFieldPoleVaruza>();
    pole->setName(name);
    pole->setPosition(aXinMM, aYinMM);
    pole->setCanMove(true);
    pole->setColor(aColor);
    pole->setVisible(true);
    NotifyDataset();
    return pole;
}

TqelFieldPylonVaruza* TqelField::AddPylon(int32_t aXinMM, int32_t aYinMM) {
    const QString name = NewVaruzaName(QStringLiteral("pylon"));
    auto* pylon = NewVaruza<TqelFieldPylonVaruza>();
    pylon->setName(name);
    // A position of (0,0) means none was given, so the pylon goes to the field box centre.
    const RqelFieldPosition position =
        aXinMM == 0 && aYinMM == 0 ? FieldBoxCenter() : RqelFieldPosition{aXinMM, aYinMM};
    pylon->setPosition(position.XinMM, position.YinMM);
    pylon->setCanMove(true);
    pylon->setVisible(true);
    NotifyDataset();
    return pylon;
}

TqelFieldSoccerGoalVaruza* TqelField::AddSoccerGoal() {
    const QString name = NewVaruzaName(QStringLiteral("Goal"));
    auto* goal = NewVaruza<TqelFieldSoccerGoalVaruza>();
    goal->setName(name);
    goal->setColor(0xFFFFFF);
    const RqelFieldPosition center = FieldBoxCenter();
    // Centred at height 0; it is sized from kGoalSizes only when a dataset gives the sport.
    goal->setPosition(center.XinMM, center.YinMM, 0);
    goal->setCanMove(true);
    if (FDataSet) {
        const TqelSports sport = FDataSet->SportType();
        for (const GoalSize& size : kGoalSizes) {
            if (size.Sport == sport) {
                goal->SetDimensions(size.WidthInMM, size.HeightInMM);
            }
        }
    }
    goal->setVisible(true);
    NotifyDataset();
    return goal;
}

TqelFieldRectangleVaruza* TqelField::AddRectangle(const RqelFieldPosition& aLeftTop,
                                                  const RqelFieldPosition& aRightBottom) {
    const QString name = NewVaruzaName(QStringLiteral("rect"));
    auto* rectangle = NewVaruza<TqelFieldRectangleVaruza>();
    rectangle->setName(name);
    rectangle->setColor(0xFFFFFF);
    rectangle->setLeftTopPoint(aLeftTop.XinMM, aLeftTop.YinMM);
    rectangle->setRightBottomPoint(aRightBottom.XinMM, aRightBottom.YinMM);
    rectangle->setVisible(true);
    NotifyDataset();
    return rectangle;
}

TqelFieldTextVaruza* TqelField::AddText(const QString& aText, int32_t aXinMM, int32_t aYinMM,
                                        int32_t aColor) {
    const QString name = NewVaruzaName(QStringLiteral("text"));
    auto* text = NewVaruza<TqelFieldTextVaruza>();
    text->setName(name);
    text->setText(aText);
    text->setPosition(aXinMM, aYinMM);
    text->setColor(aColor);
    text->setVisible(true);
    NotifyDataset();
    return text;
}

TqelFieldCameraVaruza* TqelField::AddCamera(int32_t aXinMM, int32_t aYinMM, int32_t aZinMM,
                                            int32_t aPanOffset, int32_t aColor,
                                            const QString& aName) {
    // No camera is made without a name; the result is then null.
    if (aName.isEmpty()) {
        return nullptr;
    }
    TqelFieldVaruza* found = FieldVaruzaByName(aName);
    if (found && found->VaruzaType() != fotCamera) {
        // Through DeleteVaruza, so a finish line of that name is cleared with it.
        DeleteVaruza(found);
        found = nullptr;
    }
    // Either the existing camera of that name, which is updated in place, or null, in which case a
    // new one is made below.
    auto* camera = static_cast<TqelFieldCameraVaruza*>(found);
    if (!camera) {
        camera = NewVaruza<TqelFieldCameraVaruza>();
        camera->setName(aName);
    }
    camera->setPosition(aXinMM, aYinMM);
    camera->setHeight(aZinMM);
    camera->setPanOffset(aPanOffset);
    camera->setText(aName);
    camera->setColor(aColor);
    camera->setVisible(true);
    NotifyDataset();
    return camera;
}

// Geometry

bool TqelField::isOnField(const RqelCalculatedPosition& aPos) const {
    // In this overload and the next, a zero X or Y counts as off the field; the RqelFieldPosition
    // overload tests only the measure box.
    return aPos.XinM != 0 && aPos.YinM != 0 &&
           FMeasureBox.PositionInBox(aPos.XinM * 1000, aPos.YinM * 1000);
}

bool TqelField::isOnField(int32_t aXinMM, int32_t aYinMM) const {
    return aXinMM != 0 && aYinMM != 0 && FMeasureBox.PositionInBox(aXinMM, aYinMM);
}

bool TqelField::isOnField(const RqelFieldPosition& aPos) const {
    return FMeasureBox.PositionInBox(aPos.XinMM, aPos.YinMM);
}

bool TqelField::InFieldBox(const RqelCalculatedPosition& aPos) const {
    // Tests the field box, not the measure box that isOnField uses.
    return FFieldBox.PositionInBox(aPos.XinM * 1000, aPos.YinM * 1000);
}

int32_t TqelField::PositionToZone(double aPosXinM, double aPosYinM,
                                  TqelPlayDirection aPlayDirection) const {
    // Whole metres; kept as doubles so that mirroring cannot overflow.
    double x = static_cast<double>(Round(aPosXinM));
    double y = static_cast<double>(Round(aPosYinM));
    // Right-to-left play mirrors both axes, so the zone numbers follow the play direction.
    if (aPlayDirection == pldRightToLeft) {
        x = -x;
        y = -y;
    }
    // The outer columns end at the penalty depth from each end of the field box; the inner borders
    // lie halfway between those and X zero.
    const double left = FFieldBox.LeftTop.XinMM / 1000.0 + kZonePenaltyDepthInM;
    const double right = FFieldBox.RightBottom.XinMM / 1000.0 - kZonePenaltyDepthInM;
    int32_t column = 5;
    if (x < left) {
        column = 0;
    } else if (x < left / 2) {
        column = 1;
    } else if (x < 0) {
        column = 2;
    } else if (x < right / 2) {
        column = 3;
    } else if (x < right) {
        column = 4;
    }
    int32_t row = 2;
    if (y > kZoneRowBorderInM) {
        row = 0;
    } else if (y > -kZoneRowBorderInM) {
        row = 1;
    }
    // Example: a box from -52.5 m to 52.5 m gives left = -36. A point at x = -20, y = 5 falls in
    // column 1 and row 1, so the zone is 3·1+1+1 = 5. Zones run from 1 to 18.
    return 3 * column + row + 1;
}

void TqelField::Transpose(int32_t anXOffset, int32_t anYOffset) {
    // Refused while the dataset records, before anything moves.
    CheckNotRecording(QStringLiteral("moved"));
    for (const auto& varuza : FVaruzas) {
        varuza->Transpose(anXOffset, anYOffset);
    }
    FMeasureBox.Transpose(anXOffset, anYOffset);
    FFieldBox.Transpose(anXOffset, anYOffset);
    for (RqelFieldSectorDef& sector : FFieldSectors) {
        sector.Box.Transpose(anXOffset, anYOffset);
    }
    // The track points move only when a track exists.
    if (FHasTrack) {
        FTrackDefinition.TrackCorner1.Transpose(anXOffset, anYOffset);
        FTrackDefinition.TrackCorner2.Transpose(anXOffset, anYOffset);
        FTrackFinishLeft.Transpose(anXOffset, anYOffset);
        FTrackFinishRight.Transpose(anXOffset, anYOffset);
    }
    NotifyDataset();
}

// GPS

RqelGPSPosition TqelField::calcGPSPosition(const RqelCalculatedPosition& aPos) const {
    RqelGPSPosition result;
    // Metres become millimetres and the point is rotated by the field's GPS rotation. The degree
    // factors then scale it and the zero point offsets it.
    result.setXinMM(qel::RoundToInt32(aPos.XinM * 1000));
    result.setYinMM(qel::RoundToInt32(aPos.YinM * 1000));
    // The validity flag follows isOnField, so a zero X or Y marks the point invalid.
    result.setValid(isOnField(aPos));
    result.RotateRAD(FGPSRotation);
    // XinMM / 1000 turns millimetres back into metres for the degrees-per-metre factors.
    result.setLongitude(FGPSLongDegM * result.XinMM() / 1000 + FGPSZeroPoint.Longitude());
    result.setLatitude(FGPSLatDegM * result.YinMM() / 1000 + FGPSZeroPoint.Latitude());
    return result;
}

RqelPositionRec TqelField::GPStoMetric(qel::Latitude aLatitude, qel::Longitude aLongitude) const {
    // A new field has no degree factors yet: dividing by them would put an infinite value into
    // the record.
    if (FGPSLatDegM == 0 || FGPSLongDegM == 0) {
        throw EInvalidOp(QStringLiteral("GPStoMetric: the GPS reference of the field is not set"));
    }
    // The inverse of calcGPSPosition: degrees off the zero point, divided by degrees per metre and
    // multiplied by 1000, give millimetres. The rotation is then undone.
    double x = (aLongitude.Degrees - FGPSZeroPoint.Longitude()) * 1000 / FGPSLongDegM;
    double y = (aLatitude.Degrees - FGPSZeroPoint.Latitude()) * 1000 / FGPSLatDegM;
    RotatePointF(x, y, -FGPSRotation);
    RqelPositionRec result = RqelPositionRec::Create();
    result.Clear();
    result.XinMM = qel::RoundToInt32(x);
    result.YinMM = qel::RoundToInt32(y);
    return result;
}

void TqelField::SetGPSFieldLocation(const RqelGPSPosition& aOriginGPS) {
    // The factors, zero point and rotation are set first, because calcGPSPosition below reads
    // them.
    FGPSLatDegM = kDegreesPerMetre;
    FGPSLongDegM = LongitudeDegreesPerMetre(aOriginGPS.Latitude());
    FGPSZeroPoint.setLatitude(aOriginGPS.Latitude());
    FGPSZeroPoint.setLongitude(aOriginGPS.Longitude());
    FGPSRotation = aOriginGPS.Direction();
    const auto corner = [](int32_t aXinMM, int32_t aYinMM) {
        RqelCalculatedPosition position;
        position.XinM = aXinMM / 1000.0;
        position.YinM = aYinMM / 1000.0;
        return position;
    };
    // The two stored points are the left and right corners on the field box's RightBottom Y edge.
    // DeriveGPSValues later recovers the rotation from them.
    FGPSPoint1 = calcGPSPosition(corner(FFieldBox.LeftTop.XinMM, FFieldBox.RightBottom.YinMM));
    FGPSPoint2 = calcGPSPosition(corner(FFieldBox.RightBottom.XinMM, FFieldBox.RightBottom.YinMM));
}

// Lanes and sectors

RqelLaneDef TqelField::getLane(int32_t anIndex) const {
    // Returns a copy of the lane; the same holds for sectors and field sectors.
    qel::CheckListIndex(anIndex, LaneCount());
    return FLanes[static_cast<size_t>(anIndex)];
}

RqelSectorDef TqelField::getSector(int32_t anIndex) const {
    qel::CheckListIndex(anIndex, SectorCount());
    return FSectors[static_cast<size_t>(anIndex)];
}

RqelFieldSectorDef TqelField::getFieldSector(int32_t anIndex) const {
    qel::CheckListIndex(anIndex, FieldSectorCount());
    return FFieldSectors[static_cast<size_t>(anIndex)];
}

// Properties

void TqelField::setModified(bool aValue) {
    // The penalty areas are derived again and the dataset is told for either value, true or false.
    FModified = aValue;
    DerivePenaltyAreas();
    if (FDataSet) {
        FDataSet->NotifyFieldChanged();
    }
}

void TqelField::setSportType(TqelSports aValue) {
    if (aValue != FSportType) {
        FSportType = aValue;
        setModified(true);
    }
    // The dataset is told the sport even when it did not change.
    if (FDataSet) {
        FDataSet->setSportType(aValue);
    }
}

void TqelField::setIcehockeyPenaltyArea(TqelIceHockeyPenaltyArea aValue) {
    if (aValue != FIcehockeyPenaltyArea) {
        FIcehockeyPenaltyArea = aValue;
        setModified(true);
    }
}

void TqelField::setDrawBorder(bool aValue) {
    if (aValue != FDrawBorder) {
        FDrawBorder = aValue;
        setModified(true);
    }
}

void TqelField::setTrackTeamPursuit(bool aValue) {
    if (aValue != FTrackTeamPursuit) {
        FTrackTeamPursuit = aValue;
        setModified(true);
    }
}

void TqelField::setBorderHeight(double aValue) {
    // Written as "not equal": a NaN on either side counts as a change.
    if (!(aValue == FBorderHeight)) {
        FBorderHeight = aValue;
        setModified(true);
    }
}

void TqelField::setFieldRotation3DViewer(double aValue) {
    if (!(aValue == FFieldRotation3DViewer)) {
        FFieldRotation3DViewer = aValue;
        setModified(true);
    }
}

void TqelField::setCustomMaterial(const QString& aValue) {
    if (aValue != FCustomMaterial) {
        FCustomMaterial = aValue;
        setModified(true);
    }
}

void TqelField::DerivePenaltyAreas() {
    // The sum in 64 bits and the corners wrapped, as the stored values are.
    const auto middle = static_cast<int32_t>(
        (static_cast<int64_t>(FFieldBox.LeftTop.YinMM) + FFieldBox.RightBottom.YinMM) / 2);
    FLeftPenaltyArea = {qel::WrapAdd(FFieldBox.LeftTop.XinMM, kPenaltyAreaDepthInMM),
                        qel::WrapAdd(middle, kPenaltyAreaHalfWidthInMM)};
    FRightPenaltyArea = {qel::WrapAdd(FFieldBox.RightBottom.XinMM, -kPenaltyAreaDepthInMM),
                         qel::WrapAdd(middle, -kPenaltyAreaHalfWidthInMM)};
}

// Reading and writing

void TqelField::CheckNotRecording(const QString& anAction) const {
    // A field without a dataset is never refused.
    if (FDataSet && FDataSet->Recording()) {
        throw EFieldDefinitionError(
            QStringLiteral("The field of a dataset cannot be %1 while it records").arg(anAction));
    }
}

void TqelField::readFromStream(qel::BinaryReader& aStream) {
    // Refused while recording, before any byte is consumed.
    CheckNotRecording(QStringLiteral("read"));
    const uint16_t version = aStream.readU16();
    FVersion = version;
    FColor = aStream.readI32();
    FMaterial = static_cast<TqelMaterialType>(aStream.readU8());
    // Each optional read is gated on the version that brought it in. The order must stay that of
    // writeToStream, which writes them all.
    if (version > 23) {
        ReadStreamString(aStream, FCustomMaterial);
    }
    if (version > 9) {
        // Stored in 32 bits, but only the low byte is kept. Before version 10 the sport comes from
        // the dataset when there is one; otherwise it is left as it was.
        FSportType = static_cast<TqelSports>(static_cast<uint8_t>(aStream.readI32()));
        if (FDataSet) {
            FDataSet->setSportType(FSportType);
        }
    } else if (FDataSet) {
        FSportType = FDataSet->SportType();
    }
    FMeasureBox = qel::ReadFieldBox(aStream);
    if (version > 2) {
        FTransposeXinMM = aStream.readI32();
        FTransposeYinMM = aStream.readI32();
    }
    if (version > 12) {
        FTransposeRotationdegrees = aStream.readU8();
    }
    FOutOfBoundsBoxLeftTop = qel::ReadFieldPosition(aStream);
    FOutOfBoundsBoxRightBottom = qel::ReadFieldPosition(aStream);
    FHasTrack = aStream.readBool();
    if (version > 1) {
        FTrackOrientation = static_cast<TqelTrackOrientation>(aStream.readU8());
    }
    FTrackDefinition.TrackCorner1 = qel::ReadFieldPosition(aStream);
    FTrackDefinition.TrackCorner2 = qel::ReadFieldPosition(aStream);
    FTrackDefinition.TrackStartRadiusInMM = aStream.readI32();
    FTrackDefinition.TrackEndRadiusInMM = aStream.readI32();
    FTrackColor = aStream.readI32();
    FTrackMaterial = static_cast<TqelMaterialType>(aStream.readU8());
    if (version > 1) {
        FTrackFinishLeft = qel::ReadFieldPosition(aStream);
        FTrackFinishRight = qel::ReadFieldPosition(aStream);
        FTrackLengthInMM = aStream.readI32();
        FTrackLeftRightRadiusInMM = aStream.readI32();
    }
    if (version > 3) {
        FTrackTeamPursuit = aStream.readBool();
    }
    if (version > 11) {
        FPowerFactor = aStream.readDouble();
    }
    // Before version 2 the stream has no lanes or sectors and the current lists are kept. The
    // field sectors below are always cleared.
    if (version > 1) {
        const int32_t laneCount = ReadCount(aStream, kLaneBytes);
        FLanes.clear();
        for (int32_t i = 0; i < laneCount; ++i) {
            RqelLaneDef lane;
            lane.StartRadiusInMM = aStream.readI32();
            lane.EndRadiusInMM = aStream.readI32();
            lane.Description = ReadDescription(aStream);
            FLanes.push_back(lane);
        }
        const int32_t sectorCount = ReadCount(aStream, kSectorBytes);
        FSectors.clear();
        for (int32_t i = 0; i < sectorCount; ++i) {
            RqelSectorDef sector;
            sector.Num = aStream.readI32();
            sector.StartInMM = aStream.readI32();
            sector.EndInMM = aStream.readI32();
            sector.Description = ReadDescription(aStream);
            FSectors.push_back(sector);
        }
    }
    FFieldSectors.clear();
    if (version > 3) {
        const int32_t count = ReadCount(aStream, kFieldSectorBytes);
        for (int32_t i = 0; i < count; ++i) {
            RqelFieldSectorDef sector;
            sector.Num = aStream.readI32();
            sector.Box = qel::ReadFieldBox(aStream);
            sector.Description = ReadDescription(aStream);
            FFieldSectors.push_back(sector);
        }
    }
    ReadObjects(aStream, version);
    // Before version 5 the field box equals the measure box.
    FFieldBox = version >= 5 ? qel::ReadFieldBox(aStream) : FMeasureBox;
    if (version > 5) {
        FDrawBorder = aStream.readBool();
    }
    // Before version 10 the border height defaults to 0.5.
    FBorderHeight = version >= 10 ? aStream.readDouble() : 0.5;
    // The finish lines' names only pick lines: read as views, mostly without allocating.
    char16_t finishLine1Units[kFinishLineNameUnits];
    char16_t finishLine2Units[kFinishLineNameUnits];
    QString finishLine1Spill;
    QString finishLine2Spill;
    QStringView finishLine1;
    QStringView finishLine2;
    // Below version 11 both views stay empty, so no finish line is linked by name.
    if (version > 10) {
        finishLine1 = ReadStreamStringView(aStream, finishLine1Units, finishLine1Spill);
        finishLine2 = ReadStreamStringView(aStream, finishLine2Units, finishLine2Spill);
    }
    // Version 14 stores only four bytes of this rotation, which WithLowHalf merges into the
    // current value.
    if (version == 14) {
        FFieldRotation3DViewer = WithLowHalf(FFieldRotation3DViewer, aStream.readU32());
    } else if (version > 14) {
        FFieldRotation3DViewer = aStream.readDouble();
    }
    if (version >= 25) {
        ReadGPSPoint(aStream, FGPSZeroPoint);
        ReadGPSPoint(aStream, FGPSPoint1);
        ReadGPSPoint(aStream, FGPSPoint2);
    }
    // The stored area matters only for ice hockey, at the end of this function.
    const int32_t storedArea = version > 25 ? aStream.readI32() : 0;
    if (version > 26) {
        ReadStreamString(aStream, FSurface);
    }

    // Linking needs the objects read above. The views point into the local buffers, which live
    // until this function returns.
    LinkFinishLines(finishLine1, finishLine2);
    // Reads FVersion, which was set at the top.
    DeriveGPSValues();
    if (FSportType == sportIceHockey) {
        // Only ipaNegY is kept; any other stored value, including the 0 of older versions, becomes
        // ipaPosY.
        FIcehockeyPenaltyArea = storedArea == ipaNegY ? ipaNegY : ipaPosY;
    } else {
        FIcehockeyPenaltyArea = ipaNone;
    }
}

void TqelField::ReadObjects(qel::BinaryReader& aStream, uint16_t aVersion) {
    // The finish-line links are dropped together with the old objects.
    clearVaruzas();
    const int32_t count = ReadCount(aStream, kLeastVaruzaBytes);
    // Reserved only after ReadCount has checked the count against the bytes left.
    FVaruzas.reserve(static_cast<size_t>(count));
    // A file brings many small objects and names: made in chunks and blocks, not one by one.
    qel::FieldVaruzaChunks chunks(count);
    qel::StreamTextBlock texts;
    // Objects read below find the shared text block through FReadTexts. The guard resets it even
    // when a read throws, so the pointer never outlives the local block.
    FReadTexts = &texts;
    const auto forgetTexts = qScopeGuard([this] { FReadTexts = nullptr; });
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t type = aStream.readU8();
        // A block cut short is dropped whole: the list keeps the objects read before it.
        std::unique_ptr<TqelFieldVaruza> varuza =
            qel::ReadFieldVaruza(type, this, chunks, aStream, aVersion);
        // An unknown type byte raises an error that names it; objects read before it stay in the
        // list.
        if (!varuza) {
            throw EFieldDefinitionError(
                QStringLiteral("Error reading field definition: Varuza type (%1) is not defined")
                    .arg(type));
        }
        // Made for this field: no owner to check.
        FVaruzas.push_back(std::move(varuza));
    }
}

void TqelField::LinkFinishLines(QStringView aFinishLine1, QStringView aFinishLine2) {
    // Only lines are linked: a circle of the same name is passed over. The last match wins.
    // Names compare in upper case.
    const auto link = [this](QStringView aName, TqelFieldLineVaruza*& aLine, uint8_t& aDirection) {
        // An empty name leaves the link as it was, which is null after ReadObjects.
        if (aName.isEmpty()) {
            return;
        }
        const QString wanted = aName.toString().toUpper();
        for (const auto& varuza : FVaruzas) {
            if (varuza->VaruzaType() == fotLine && varuza->Name().toUpper() == wanted) {
                aLine = static_cast<TqelFieldLineVaruza*>(varuza.get());
                // A line linked by name always takes the positive-Y crossing.
                aDirection = qel::CrossPositiveY;
            }
        }
    };
    link(aFinishLine1, FTrackFinishLine1, FTrackFinishDirection1);
    link(aFinishLine2, FTrackFinishLine2, FTrackFinishDirection2);

    // Without a track only the penalty areas are derived; with a track this function leaves them
    // alone.
    if (!FHasTrack) {
        DerivePenaltyAreas();
        return;
    }
    // A line named in the stream takes precedence over the search by points.
    if (FTrackFinishLine1) {
        return;
    }
    // A line through both finish points, either way round.
    const auto touches = [](const TqelFieldLineVaruza& aLine, const RqelFieldPosition& aPoint) {
        const RqelFieldPosition start = aLine.StartPoint();
        const RqelFieldPosition end = aLine.EndPoint();
        // X must match the X of either end and Y the Y of either end, each checked on its own.
        return (SameCoordinate(start.XinMM, aPoint.XinMM) ||
                SameCoordinate(end.XinMM, aPoint.XinMM)) &&
               (SameCoordinate(start.YinMM, aPoint.YinMM) ||
                SameCoordinate(end.YinMM, aPoint.YinMM));
    };
    for (const auto& varuza : FVaruzas) {
        if (varuza->VaruzaType() != fotLine) {
            continue;
        }
        auto* line = static_cast<TqelFieldLineVaruza*>(varuza.get());
        if (touches(*line, FTrackFinishLeft) && touches(*line, FTrackFinishRight)) {
            FTrackFinishLine1 = line;
            return;
        }
    }
}

void TqelField::DeriveGPSValues() {
    FGPSLatDegM = kDegreesPerMetre;
    // Streams before version 25 hold no GPS points, so longitude uses the latitude factor and the
    // rotation is 0.
    if (FVersion < 25) {
        FGPSLongDegM = kDegreesPerMetre;
        FGPSRotation = 0;
        return;
    }
    // The latitude is stored in degrees.
    const double latitudeCosine = std::cos(FGPSZeroPoint.Latitude() * std::numbers::pi / 180.0);
    FGPSLongDegM = LongitudeDegreesPerMetre(FGPSZeroPoint.Latitude());
    // dx and dy are the metres from point 1 to point 2, east and north. The branches below give
    // its angle in (-π/2, 3π/2). Example: point 2 due north gives dx = 0 and dy > 0, so the
    // rotation is π/2.
    const double dx = latitudeCosine * (FGPSPoint2.Longitude() - FGPSPoint1.Longitude()) *
                      kEarthRadiusInM * std::numbers::pi / 180.0;
    const double dy = (FGPSPoint2.Latitude() - FGPSPoint1.Latitude()) * kEarthRadiusInM *
                      std::numbers::pi / 180.0;
    if (dx == 0) {
        FGPSRotation = dy >= 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    } else if (dx > 0) {
        FGPSRotation = std::atan(dy / dx);
    } else {
        FGPSRotation = std::atan(dy / dx) + std::numbers::pi;
    }
}

void TqelField::writeToStream(qel::BinaryWriter& aStream) {
    // Always the newest layout: every optional part is written, so readFromStream at
    // kStreamVersion reads them all back.
    aStream.writeU16(kStreamVersion);
    aStream.writeI32(FColor);
    aStream.writeU8(FMaterial);
    WriteStreamString(aStream, FCustomMaterial);
    // The sport is written in 32 bits, of which the reader keeps the low byte.
    aStream.writeI32(FSportType);
    qel::WriteFieldBox(aStream, FMeasureBox);
    aStream.writeI32(FTransposeXinMM);
    aStream.writeI32(FTransposeYinMM);
    aStream.writeU8(FTransposeRotationdegrees);
    qel::WriteFieldPosition(aStream, FOutOfBoundsBoxLeftTop);
    qel::WriteFieldPosition(aStream, FOutOfBoundsBoxRightBottom);
    aStream.writeBool(FHasTrack);
    aStream.writeU8(FTrackOrientation);
    qel::WriteFieldPosition(aStream, FTrackDefinition.TrackCorner1);
    qel::WriteFieldPosition(aStream, FTrackDefinition.TrackCorner2);
    aStream.writeI32(FTrackDefinition.TrackStartRadiusInMM);
    aStream.writeI32(FTrackDefinition.TrackEndRadiusInMM);
    aStream.writeI32(FTrackColor);
    aStream.writeU8(FTrackMaterial);
    qel::WriteFieldPosition(aStream, FTrackFinishLeft);
    qel::WriteFieldPosition(aStream, FTrackFinishRight);
    aStream.writeI32(FTrackLengthInMM);
    aStream.writeI32(FTrackLeftRightRadiusInMM);
    aStream.writeBool(FTrackTeamPursuit);
    aStream.writeDouble(FPowerFactor);
    aStream.writeI32(LaneCount());
    for (const RqelLaneDef& lane : FLanes) {
        aStream.writeI32(lane.StartRadiusInMM);
        aStream.writeI32(lane.EndRadiusInMM);
        WriteDescription(aStream, lane.Description);
    }
    aStream.writeI32(SectorCount());
    for (const RqelSectorDef& sector : FSectors) {
        aStream.writeI32(sector.Num);
        aStream.writeI32(sector.StartInMM);
        aStream.writeI32(sector.EndInMM);
        WriteDescription(aStream, sector.Description);
    }
    aStream.writeI32(FieldSectorCount());
    for (const RqelFieldSectorDef& sector : FFieldSectors) {
        aStream.writeI32(sector.Num);
        qel::WriteFieldBox(aStream, sector.Box);
        WriteDescription(aStream, sector.Description);
    }
    // Each object is its type byte followed by its own data, as ReadObjects expects.
    aStream.writeI32(FieldVaruzaCount());
    for (const auto& varuza : FVaruzas) {
        aStream.writeU8(varuza->VaruzaType());
        varuza->writeToStream(aStream);
    }
    qel::WriteFieldBox(aStream, FFieldBox);
    aStream.writeBool(FDrawBorder);
    aStream.writeDouble(FBorderHeight);
    // Finish lines are written by name, with an empty string when unset, which the reader leaves
    // unlinked.
    WriteStreamString(aStream, FTrackFinishLine1 ? FTrackFinishLine1->Name() : QString());
    WriteStreamString(aStream, FTrackFinishLine2 ? FTrackFinishLine2->Name() : QString());
    aStream.writeDouble(FFieldRotation3DViewer);
    WriteGPSPoint(aStream, FGPSZeroPoint);
    WriteGPSPoint(aStream, FGPSPoint1);
    WriteGPSPoint(aStream, FGPSPoint2);
    // Written for every sport, though the reader uses it only for ice hockey.
    aStream.writeI32(FIcehockeyPenaltyArea);
    WriteStreamString(aStream, FSurface);
    // FVersion now matches what was written, so DeriveGPSValues treats the field as current.
    FVersion = kStreamVersion;
    // Cleared without the setter: storing the field is no change to tell the dataset of.
    FModified = false;
}

void TqelField::LoadFromFile(const QString& aFilename) {
    QFile file(aFilename);
    // The message carries Qt's error string for the failed open.
    if (!file.open(QIODevice::ReadOnly)) {
        throw EFOpenError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(aFilename, file.errorString()));
    }
    // The file closes when it goes out of scope, also when readFromStream throws.
    qel::BinaryReader reader(file);
    readFromStream(reader);
}

void TqelField::SaveToFile(const QString& aFilename) {
    // QSaveFile writes to a temporary file and replaces the target only at commit, so a throw from
    // writeToStream leaves the old file as it was.
    QSaveFile file(aFilename);
    if (!qel::OpenSaveFile(file)) {
        throw EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(aFilename, file.errorString()));
    }
    qel::BufferedOutput buffer(file, kSaveBufferSize);
    qel::BinaryWriter writer(buffer);
    writeToStream(writer);
    // The buffer is flushed before commit, otherwise its last bytes would be missing from the
    // file.
    if (!buffer.flush() || !file.commit()) {
        throw EWriteError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(aFilename, file.errorString()));
    }
}
