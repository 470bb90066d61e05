/*
 * Tests the binary reading and writing of a field definition through ReadBytes and WriteBytes.
 * Version27Fixture builds a version-27 stream by hand with FieldBytes and records where its counts
 * lie. It is read into the field's getters and written back byte for byte. OldStream builds older
 * streams item by item under version gates, so each version's defaults and conversions can be
 * checked. Other tests spoil counts, cut the stream, add an unknown object kind, read over an
 * existing field, and read while the owning dataset is recording.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "model/dataset/dataset.h"
#include "model/field/field.h"
#include "model/field/field_bytes.h"
#include "model/field/field_varuzas.h"

namespace {

// The latitude factor the reader is expected to produce, compared exactly; the longitude factor is
// expected to be this divided by the cosine of the zero-point latitude, so at 52 degrees (cosine
// about 0.616) it is about 1.62 times as large.
constexpr double kDegreesPerMetre = 8.993216059187306e-06;

// Where the counts of the version-27 fixture lie, to spoil them.
struct Marks {
    // Byte offset of the four-byte lane count, so a test can overwrite just that count.
    qsizetype lanes = 0;
    // Offset of the first lane description's length byte, not of its characters.
    qsizetype firstLaneDescription = 0;
    qsizetype sectors = 0;
    qsizetype fieldSectors = 0;
    qsizetype objects = 0;
};

// A version-27 field written by hand from the item table: a track with two lanes, a track
// sector, a field sector, the finish line and a camera.
QByteArray Version27Fixture(Marks* aMarks = nullptr) {
    // Each mark takes b.size() before its item is written, so it points at the item's first byte.
    Marks marks;
    FieldBytes b;
    // Version, colour, material, the custom-material string (empty here) and the sport.
    b.u16(27).i32(0x336699).u8(matIce).str("").i32(sportTrack);
    // A box is written left-top then right-bottom, as the getters below read them back.
    b.box(-60000, 40000, 60000, -40000);  // measure box
    // The rotation byte 1 comes back unchanged from TransposeRotationdegrees.
    b.i32(100).i32(-200).u8(1);           // transpose, quarter turns
    b.box(-70000, 50000, 70000, -50000);  // out of bounds
    // A flag byte of 1 makes HasTrack true, then the orientation byte follows.
    b.u8(1).u8(trackVertical);            // track
    // Track definition: two corners, then two numbers, the second read as TrackEndRadiusInMM
    // 30000.
    b.pos(0, 20000).pos(0, -20000).i32(25000).i32(30000);
    b.i32(0xFF0000).u8(matConcrete);
    // Finish left and right, then track length 400000 and left-right radius 28000.
    b.pos(-30000, 0).pos(-25000, 0).i32(400000).i32(28000);
    b.u8(1).f64(1.25);  // team pursuit, power factor
    marks.lanes = b.size();
    b.i32(2);
    // Each lane is its start and end radius and a description; a description always takes a length
    // byte plus 32 bytes, so every lane has the same size.
    b.i32(25000).i32(26000);
    marks.firstLaneDescription = b.size();
    b.desc("Lane 1");
    b.i32(26000).i32(27000).desc("Lane 2");
    marks.sectors = b.size();
    // Sector count 1, then the sector's three numbers ending with EndInMM 100000, then its
    // description.
    b.i32(1).i32(1).i32(0).i32(100000).desc("Back");
    marks.fieldSectors = b.size();
    // Field-sector count 1, then Num 2, its box and its description.
    b.i32(1).i32(2).box(-10000, 10000, 10000, -10000).desc("Centre");
    marks.objects = b.size();
    b.i32(2);
    // Each object opens with its kind byte and the base block (name, colour, visible flag); the
    // line then gives its start and end points.
    b.u8(fotLine).base("Finish", 0xFFFFFF).pos(-30000, 0).pos(-25000, 0);
    b.i32(lnpDotted).i32(3).i32(3).i32(1200);  // pattern, width, direction, height
    // Camera after its base: position, viewer position, height 9000, then text, text angle, scale
    // 100, pan offset, area and camera index.
    b.u8(fotCamera).base("Cam1", 0x0000FF).pos(5000, -45000).pos(5000, -44000).i32(9000);
    b.str("Cam1").i32(90).i32(100).i32(-15).str("North").i32(2);
    // The field box follows the objects.
    b.box(-55000, 35000, 55000, -35000);  // field box
    b.u8(1).f64(0.75);                    // border
    b.str("Finish").str("");
    b.f64(0.5);  // 3-D viewer rotation
    // Zero point, point 1 and point 2 as latitude-longitude pairs; point 2 is 0.001 degrees north
    // of point 1, which gives the expected rotation of pi/2.
    b.f64(52.0).f64(4.0).f64(52.0).f64(4.0).f64(52.001).f64(4.0);
    // Ice-hockey penalty area and surface name are the last items of version 27.
    b.i32(ipaNone).str("Oval");
    // Marks are copied out only when a caller asks for them.
    if (aMarks) {
        *aMarks = marks;
    }
    return b.data();
}

// Every item is checked on its getter, then the write must reproduce the fixture exactly, so no
// item can be dropped, reordered or resized on either side.
TEST(FieldStreamTest, HandWrittenVersion27ReadsAndWritesBackByteForByte) {
    const QByteArray fixture = Version27Fixture();
    TqelField field;
    ReadBytes(field, fixture);

    EXPECT_EQ(field.Version(), 27);
    EXPECT_EQ(field.Color(), 0x336699);
    EXPECT_EQ(field.Material(), matIce);
    EXPECT_EQ(field.SportType(), sportTrack);
    EXPECT_EQ(field.MeasureBoxLeftTop(), (RqelFieldPosition{-60000, 40000}));
    EXPECT_EQ(field.MeasureBoxRightBottom(), (RqelFieldPosition{60000, -40000}));
    EXPECT_EQ(field.TransposeXinMM(), 100);
    EXPECT_EQ(field.TransposeYinMM(), -200);
    // The stored byte is returned as is, with no conversion to degrees.
    EXPECT_EQ(field.TransposeRotationdegrees(), 1);
    EXPECT_EQ(field.OutOfBoundsBoxRightBottom(), (RqelFieldPosition{70000, -50000}));
    EXPECT_TRUE(field.HasTrack());
    EXPECT_EQ(field.TrackOrientation(), trackVertical);
    EXPECT_EQ(field.TrackDefinition().TrackCorner2, (RqelFieldPosition{0, -20000}));
    EXPECT_EQ(field.TrackDefinition().TrackEndRadiusInMM, 30000);
    EXPECT_EQ(field.TrackColor(), 0xFF0000);
    EXPECT_EQ(field.TrackMaterial(), matConcrete);
    EXPECT_EQ(field.TrackFinishRight(), (RqelFieldPosition{-25000, 0}));
    EXPECT_EQ(field.TrackLengthInMM(), 400000);
    EXPECT_EQ(field.TrackLeftRightRadius(), 28000);
    EXPECT_TRUE(field.TrackTeamPursuit());
    EXPECT_EQ(field.PowerFactor(), 1.25);
    ASSERT_EQ(field.LaneCount(), 2);
    EXPECT_EQ(field.getLane(1).StartRadiusInMM, 26000);
    EXPECT_EQ(field.getLane(1).Description, "Lane 2");
    ASSERT_EQ(field.SectorCount(), 1);
    EXPECT_EQ(field.getSector(0).EndInMM, 100000);
    EXPECT_EQ(field.getSector(0).Description, "Back");
    ASSERT_EQ(field.FieldSectorCount(), 1);
    EXPECT_EQ(field.getFieldSector(0).Num, 2);
    EXPECT_EQ(field.getFieldSector(0).Box.RightBottom, (RqelFieldPosition{10000, -10000}));
    EXPECT_EQ(field.getFieldSector(0).Description, "Centre");

    ASSERT_EQ(field.FieldVaruzaCount(), 2);
    auto* line = dynamic_cast<TqelFieldLineVaruza*>(field.getFieldVaruza(0));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Name(), "Finish");
    EXPECT_EQ(line->LinePattern(), lnpDotted);
    EXPECT_EQ(line->LineWidth(), 3);
    EXPECT_EQ(line->DefaultCrossingDirection(), 3);
    EXPECT_EQ(line->HeightInMM(), 1200);
    // The reader computes the line's coefficients: from (-30000, 0) to (-25000, 0) is 5000 mm, so
    // LengthInM is 5.
    EXPECT_TRUE(line->CoefficientCalculated());
    EXPECT_DOUBLE_EQ(line->LengthInM(), 5);
    auto* camera = dynamic_cast<TqelFieldCameraVaruza*>(field.getFieldVaruza(1));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->Color(), 0x0000FF);
    EXPECT_EQ(camera->ViewerPos(), (RqelFieldPosition{5000, -44000}));
    EXPECT_EQ(camera->Text(), "Cam1");
    EXPECT_EQ(camera->TextAngle(), 90);
    EXPECT_EQ(camera->PanOffset(), -15);
    EXPECT_EQ(camera->Area(), "North");
    EXPECT_EQ(camera->CameraIndex(), 2);

    EXPECT_EQ(field.FieldBoxLeftTop(), (RqelFieldPosition{-55000, 35000}));
    EXPECT_TRUE(field.DrawBorder());
    EXPECT_EQ(field.BorderHeight(), 0.75);
    // The finish line is the very object read at index 0, found by its stored name, not a copy.
    EXPECT_EQ(field.TrackFinishLine1(), line);
    // No finish direction is written in the stream; the test expects CrossPositiveY for this line.
    EXPECT_EQ(field.TrackFinishDirection1(), qel::CrossPositiveY);
    EXPECT_EQ(field.TrackFinishLine2(), nullptr);
    EXPECT_EQ(field.FieldRotation3DViewer(), 0.5);
    EXPECT_EQ(field.GPSPoint2().Latitude(), 52.001);
    EXPECT_DOUBLE_EQ(field.GPSRotation(), std::numbers::pi / 2);  // point 2 due north of point 1
    EXPECT_EQ(field.GPSLatDegM(), kDegreesPerMetre);
    EXPECT_DOUBLE_EQ(field.GPSLongDegM(),
                     kDegreesPerMetre / std::cos(52.0 * std::numbers::pi / 180));
    EXPECT_EQ(field.IcehockeyPenaltyArea(), ipaNone);
    EXPECT_EQ(field.Surface(), "Oval");

    // The whole stream written again must match the fixture byte for byte.
    EXPECT_EQ(WriteBytes(field), fixture);
}

// Every kind once, every item set, values distinct from each other and from the defaults.
void FillEverything(TqelField& aField) {
    aField.setColor(0x010203);
    aField.setMaterial(matCustom);
    // The custom material string goes with matCustom; OldStream writes it only above version 23.
    aField.setCustomMaterial("Tartan");
    aField.setSportType(sportIceHockey);
    aField.setMeasureBox({{-61000, 41000}, {62000, -42000}});
    aField.setTransposeXinMM(-17);
    aField.setTransposeYinMM(23);
    aField.setTransposeRotationdegrees(3);
    aField.setOutOfBoundsBoxLeftTop({-71000, 51000});
    aField.setOutOfBoundsBoxRightBottom({72000, -52000});
    aField.setHasTrack(true);
    aField.setTrackOrientation(trackVertical);
    aField.setTrackDefinition({{1, 20000}, {2, -20000}, 24000, 31000});
    aField.setTrackColor(0x040506);
    aField.setTrackMaterial(matRedClay);
    aField.setTrackFinishLeft({-30001, 5});
    aField.setTrackFinishRight({-25001, 6});
    aField.setTrackLengthInMM(333333);
    aField.setTrackLeftRightRadius(27777);
    aField.setTrackTeamPursuit(true);
    aField.setPowerFactor(1.125);
    aField.addLaneDef({25001, 26001, "Inner"});
    aField.addLaneDef({26002, 27002, QString::fromUtf8("Äußere")});
    aField.addSectorDef({7, 11, 12345, "Bend"});
    // Field sectors are pushed straight into the container the field returns.
    aField.FieldSectors().push_back({9, {{-1, 2}, {3, -4}}, "Box"});
    aField.setFieldBox({{-52500, 34000}, {52500, -34000}});
    aField.setDrawBorder(true);
    aField.setBorderHeight(0.375);
    aField.setFieldRotation3DViewer(1.5);
    aField.GPSZeroPoint().setLatitude(48.5);
    aField.GPSZeroPoint().setLongitude(9.25);
    aField.GPSPoint1().setLatitude(48.25);
    aField.GPSPoint1().setLongitude(9.125);
    aField.GPSPoint2().setLatitude(48.375);
    aField.GPSPoint2().setLongitude(9.0625);
    aField.setIcehockeyPenaltyArea(ipaNegY);
    // An empty surface checks that an empty string survives the round trip.
    aField.setSurface("");

    // NewVaruza adds the object to the field, so creation order is index order.
    auto* line = aField.NewVaruza<TqelFieldLineVaruza>();
    line->setName("Start");
    line->setColor(0x111111);
    line->setVisible(false);
    line->setStartPoint(-30001, 5);
    line->setEndPoint(-25001, 6);
    line->setLinePattern(lnpDashes);
    line->setLineWidth(4);
    line->setDefaultCrossingDirection(6);
    line->setHeightInMM(300);
    // Both finish lines point to one object, so two stored names must link back to the same
    // object.
    aField.setTrackFinishLine1(line);
    aField.setTrackFinishLine2(line);

    auto* circle = aField.NewVaruza<TqelFieldCircleVaruza>();
    circle->setName("Arc");
    circle->setCenterPoint(11, 12);
    circle->setRadiusInMM(9150);
    circle->setStartAngle(300);
    circle->setEndAngle(360);
    circle->setLinePattern(lnpDotDash);
    circle->setLineWidth(5);
    auto* multiLine = aField.NewVaruza<TqelFieldMultiLineVaruza>();
    multiLine->setName("Zigzag");
    multiLine->addPoint(1, 2);
    multiLine->addPoint(3, 4);
    multiLine->setLinePattern(lnpDotted);
    multiLine->setLineWidth(6);
    auto* plane = aField.NewVaruza<TqelFieldPlaneVaruza>();
    plane->setName("Sand pit");
    plane->setMaterial(matSand);
    plane->addPoint(5, 6);
    auto* text = aField.NewVaruza<TqelFieldTextVaruza>();
    text->setName("Label");
    text->setPosition(7, 8);
    text->setText(QString::fromUtf8("Tribüne"));
    text->setAngle(45);
    text->setScale(150);
    aField.NewVaruza<TqelFieldFreeFormVaruza>()->setName("Free");
    auto* goal = aField.NewVaruza<TqelFieldSoccerGoalVaruza>();
    goal->setName("Goal1");
    // The third argument is an angle; the read copy later finds this goal through
    // GetSoccerGoal(igLeft).
    goal->setPosition(-52500, 0, 180);
    goal->SetDimensions(5000, 2000);
    goal->setCanMove(true);
    auto* pylon = aField.NewVaruza<TqelFieldPylonVaruza>();
    pylon->setName("Pylon1");
    pylon->setPosition(13, 14);
    pylon->setHeight(700);
    pylon->setWidth(400);
    auto* basket = aField.NewVaruza<TqelFieldBasketVaruza>();
    basket->setName("Basket1");
    basket->setPosition(15, 16, 270);
    auto* net = aField.NewVaruza<TqelFieldNetVaruza>();
    net->setName("Net1");
    net->setPosition(17, 18, 90);
    // After reading, the net is expected to have width 9144 and CanMove false.
    net->DefaultVolleyballNet();
    auto* pole = aField.NewVaruza<TqelFieldPoleVaruza>();
    pole->setName("Pole1");
    pole->setPosition(19, 20);
    pole->setHeight(1800);
    pole->setWidth(50);
    auto* rectangle = aField.NewVaruza<TqelFieldRectangleVaruza>();
    rectangle->setName("Area1");
    rectangle->setLeftTopPoint(-100, 200);
    rectangle->setRightBottomPoint(300, -400);
    auto* camera = aField.NewVaruza<TqelFieldCameraVaruza>();
    camera->setName("Cam7");
    camera->setPosition(21, 22);
    camera->setViewerPos(23, 24);
    camera->setHeight(12000);
    camera->setText("Main");
    camera->setTextAngle(30);
    camera->setScale(80);
    camera->setPanOffset(-7);
    camera->setArea("West stand");
    camera->setCameraIndex(7);
}

// Write, read into a new field, write again: equal bytes show every item and kind survives, and
// the spot checks show values land on the right getters.
TEST(FieldStreamTest, EveryItemAndKindWrittenReadAndWrittenAgain) {
    TqelField original;
    FillEverything(original);
    const QByteArray first = WriteBytes(original);

    TqelField copy;
    ReadBytes(copy, first);
    EXPECT_EQ(WriteBytes(copy), first);

    EXPECT_EQ(copy.CustomMaterial(), "Tartan");
    EXPECT_EQ(copy.SportType(), sportIceHockey);
    EXPECT_EQ(copy.TrackDefinition().TrackCorner1, (RqelFieldPosition{1, 20000}));
    EXPECT_EQ(copy.getLane(1).Description, QString::fromUtf8("Äußere"));
    EXPECT_EQ(copy.GPSZeroPoint().Longitude(), 9.25);
    EXPECT_EQ(copy.Surface(), "");
    EXPECT_EQ(copy.IcehockeyPenaltyArea(), ipaNegY);
    // One object per kind, as FillEverything made them.
    ASSERT_EQ(copy.FieldVaruzaCount(), kFieldVaruzaTypeCount);
    for (int32_t i = 0; i < kFieldVaruzaTypeCount; ++i) {
        EXPECT_EQ(copy.getFieldVaruza(i)->VaruzaType(), i);
        EXPECT_EQ(copy.getFieldVaruza(i)->Name(), original.getFieldVaruza(i)->Name());
    }
    EXPECT_FALSE(copy.getFieldVaruza(0)->Visible());
    // Finish links resolve to objects of the copy, not of the original.
    EXPECT_EQ(copy.TrackFinishLine1(), copy.getFieldVaruza(0));
    EXPECT_EQ(copy.TrackFinishLine2(), copy.getFieldVaruza(0));
    // Found by camera index 7, not by position in the list.
    auto* camera = copy.FieldCameraVaruzaByCamIndex(7);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->Area(), "West stand");
    EXPECT_EQ(camera->ViewerPos(), (RqelFieldPosition{23, 24}));
    auto* goal = copy.GetSoccerGoal(igLeft);
    ASSERT_NE(goal, nullptr);
    EXPECT_EQ(goal->Width(), 5000);
    EXPECT_TRUE(goal->CanMove());
    // Indexing by fotNet works only because object i has kind i here.
    auto* net = static_cast<TqelFieldNetVaruza*>(copy.getFieldVaruza(fotNet));
    EXPECT_EQ(net->Width(), 9144);
    EXPECT_FALSE(net->CanMove());
    EXPECT_EQ(static_cast<TqelFieldTextVaruza*>(copy.getFieldVaruza(fotText))->Text(),
              QString::fromUtf8("Tribüne"));
}

// Even a default field is stamped version 27, and its Modified flag is cleared by the write.
TEST(FieldStreamTest, WritingMakesVersion27AndClearsModified) {
    TqelField field;
    field.setModified(true);
    WriteBytes(field);
    EXPECT_FALSE(field.Modified());
    EXPECT_EQ(field.Version(), 27);
}

// A description longer than 32 characters is written cut, the unused bytes 0; a length byte
// above 32 reads 32 characters.
TEST(FieldStreamTest, DescriptionsKeepTo32Characters) {
    TqelField field;
    // 40 characters are written as 32.
    field.addLaneDef({1, 2, QString(40, u'x')});
    field.addLaneDef({3, 4, "ab"});
    const QByteArray written = WriteBytes(field);
    TqelField copy;
    ReadBytes(copy, written);
    EXPECT_EQ(copy.getLane(0).Description, QString(32, u'x'));
    EXPECT_EQ(copy.getLane(1).Description, "ab");
    // The needle is the length byte 2 plus "ab", with its size given so all three bytes are
    // searched; the 30 bytes after it are the padding.
    const qsizetype second =
        written.indexOf(QByteArray("\x02"
                                   "ab",
                                   3));
    ASSERT_GT(second, 0);
    EXPECT_EQ(written.mid(second + 3, 30), QByteArray(30, '\0'));

    Marks marks;
    QByteArray fixture = Version27Fixture(&marks);
    // A length byte of 200 reads as 32 characters: "Lane 1" then 26 padding bytes; lane 2 is still
    // read right, because the description block size never depends on the length byte.
    fixture[marks.firstLaneDescription] = static_cast<char>(200);
    ReadBytes(copy, fixture);
    EXPECT_EQ(copy.getLane(0).Description.size(), 32);
    EXPECT_TRUE(copy.getLane(0).Description.startsWith("Lane 1"));
    EXPECT_EQ(copy.getLane(1).Description, "Lane 2");
}

TEST(FieldStreamTest, CutStreamRaisesTheReadersError) {
    const QByteArray fixture = Version27Fixture();
    // Every prefix, from empty up to one byte short, must throw EReadError; the length goes into
    // the failure message.
    for (qsizetype length = 0; length < fixture.size(); ++length) {
        TqelField field;
        EXPECT_THROW(ReadBytes(field, fixture.left(length)), EReadError) << length;
    }
}

// Counts that the stream cannot hold are refused before anything is allocated (AddressSanitizer
// would report an allocation of 2^31 elements).
TEST(FieldStreamTest, CountsBeyondTheStreamAreRefused) {
    Marks marks;
    Version27Fixture(&marks);
    // Each count of the fixture is spoiled in turn with -1 and with INT32_MAX.
    for (const qsizetype at : {marks.lanes, marks.sectors, marks.fieldSectors, marks.objects}) {
        for (const int32_t count : {-1, INT32_MAX}) {
            QByteArray fixture = Version27Fixture();
            const QByteArray bytes = FieldBytes().i32(count).data();
            // Exactly the four count bytes are replaced, so everything else in the stream stays
            // valid.
            fixture.replace(at, 4, bytes);
            TqelField field;
            EXPECT_THROW(ReadBytes(field, fixture), EReadError) << at << " " << count;
        }
    }
    // The point count inside a plane object is spoiled the same way; it comes after the kind, base
    // and material.
    for (const int32_t count : {-1, INT32_MAX}) {
        FieldBytes objects;
        objects.u8(fotPlane).base("Plane", 0).u8(matSand).i32(count);
        TqelField field;
        FieldBytes head;
        // The fixture up to its object count, an object count of 1, then the plane with the
        // spoiled point count.
        EXPECT_THROW(ReadBytes(field, FieldBytes()
                                          .raw(Version27Fixture().left(marks.objects))
                                          .i32(1)
                                          .raw(objects.data())
                                          .data()),
                     EReadError);
    }
}

// Kind 13 after a valid pylon throws EFieldDefinitionError, the pylon already read stays, and the
// third object is never reached.
TEST(FieldStreamTest, UnknownKindStopsReadingAndKeepsTheObjectsBeforeIt) {
    Marks marks;
    QByteArray fixture = Version27Fixture(&marks).left(marks.objects);
    FieldBytes objects;
    objects.i32(3);
    // Pylon after its base: position, then two numbers, 640 and 500.
    objects.u8(fotPylon).base("Pylon", 0xFF).pos(1, 2).i32(640).i32(500);
    objects.u8(13).base("Future", 0);
    TqelField field;
    try {
        ReadBytes(field, fixture + objects.data());
        FAIL() << "no error";
    } catch (const EFieldDefinitionError& e) {
        // The message gives the unknown kind number.
        EXPECT_EQ(e.Message(), "Error reading field definition: Varuza type (13) is not defined");
    }
    ASSERT_EQ(field.FieldVaruzaCount(), 1);
    EXPECT_EQ(field.getFieldVaruza(0)->Name(), "Pylon");
}

// The older streams: what each version carries, made item by item with its gates.
struct OldField {
    // Every item of OldStream is gated on this version.
    uint16_t version = 27;
    int32_t sport = sportSoccer;
    int32_t objectCount = 0;
    QByteArray objects;
    // Written only for version 14, as four bytes.
    uint32_t rotationLowHalf = 0x12345678;
    double rotation = 1.75;
    // Zero point, point 1, point 2; by default point 2 is 0.001 degrees of longitude west of point
    // 1.
    double gps[6] = {52, 4, 52, 4.001, 52, 4};
    // Written only above version 25.
    int32_t area = 0;
};

// Each item is written only when the version passes its gate; the track is present but all zero,
// and the lists are empty apart from the objects passed in.
QByteArray OldStream(const OldField& f) {
    const uint16_t v = f.version;
    FieldBytes b;
    b.u16(v).i32(0x112233).u8(matWood);
    if (v > 23)
        b.str("Custom");
    if (v > 9)
        b.i32(f.sport);
    b.box(-40000, 30000, 40000, -30000);
    if (v > 2)
        b.i32(11).i32(22);
    if (v > 12)
        b.u8(2);
    // Out-of-bounds box, then a HasTrack byte of 0.
    b.box(-1, 1, 1, -1);
    b.u8(0);
    if (v > 1)
        b.u8(trackHorizontal);
    b.pos(0, 0).pos(0, 0).i32(0).i32(0);
    b.i32(0).u8(matNone);
    if (v > 1)
        b.pos(0, 0).pos(0, 0).i32(0).i32(0);
    if (v > 3)
        b.u8(0);
    // Power factor only above 11, so version 4 keeps the default 1.05.
    if (v > 11)
        b.f64(1.1);
    // Zero counts for lanes and sectors, then from version 4 a zero field-sector count.
    if (v > 1)
        b.i32(0).i32(0);
    if (v > 3)
        b.i32(0);
    // The object count and the object bytes are taken as given, so tests can pass any object
    // block.
    b.i32(f.objectCount).raw(f.objects);
    // The field box from version 5; older streams take the measure box instead.
    if (v >= 5)
        b.box(-45000, 25000, 45000, -25000);
    if (v > 5)
        b.u8(1);
    // Border height from version 10; version 4 reads the default 0.5.
    if (v >= 10)
        b.f64(0.25);
    // Empty finish-line names above version 10.
    if (v > 10)
        b.str("").str("");
    // Only version 14 has this four-byte form of the 3-D rotation.
    if (v == 14)
        b.u32(f.rotationLowHalf);
    if (v >= 15)
        b.f64(f.rotation);
    // The six GPS doubles from version 25.
    if (v >= 25) {
        for (const double value : f.gps) {
            b.f64(value);
        }
    }
    if (v > 25)
        b.i32(f.area);
    if (v > 26)
        b.str("Grass");
    return b.data();
}

TEST(FieldStreamTest, OlderVersions) {
    // The dataset sport is handball, so a stream without a sport item shows that the reader takes
    // the dataset's sport.
    TqelDataset dataset;
    dataset.setSportType(sportHandball);
    {
        // Version 4: no field box (the measure box stands in), the default border height, the
        // dataset's sport.
        TqelField field(&dataset);
        // Set to 2 beforehand to show the read replaces it with the default, not leaves it.
        field.setBorderHeight(2);
        ReadBytes(field, OldStream({.version = 4}));
        EXPECT_EQ(field.Version(), 4);
        EXPECT_EQ(field.FieldBoxLeftTop(), (RqelFieldPosition{-40000, 30000}));
        EXPECT_EQ(field.FieldBoxRightBottom(), (RqelFieldPosition{40000, -30000}));
        EXPECT_EQ(field.BorderHeight(), 0.5);
        EXPECT_EQ(field.SportType(), sportHandball);
        EXPECT_EQ(field.PowerFactor(), 1.05);
    }
    {
        // Version 14: four bytes into the low half of the 3-D rotation; 15 the whole double.
        TqelField field;
        field.setFieldRotation3DViewer(1.0);  // 0x3FF0000000000000
        ReadBytes(field, OldStream({.version = 14}));
        // Only the low 32 bits are replaced: the high half 0x3FF00000 of 1.0 stays and the stored
        // 0x12345678 fills the low half.
        EXPECT_EQ(std::bit_cast<uint64_t>(field.FieldRotation3DViewer()), 0x3FF0000012345678ull);
        ReadBytes(field, OldStream({.version = 15}));
        // Version 15 replaces the whole double.
        EXPECT_EQ(field.FieldRotation3DViewer(), 1.75);
    }
    {
        // Version 24: no GPS points; both factors of the sphere and no rotation.
        TqelField field;
        ReadBytes(field, OldStream({.version = 24}));
        // Without GPS points both factors are the plain value, with no cosine, and the rotation is
        // 0.
        EXPECT_DOUBLE_EQ(field.GPSLatDegM(), kDegreesPerMetre);
        EXPECT_DOUBLE_EQ(field.GPSLongDegM(), kDegreesPerMetre);
        EXPECT_EQ(field.GPSRotation(), 0);
    }
    {
        // Version 25: point 2 lies towards -X of point 1.
        TqelField field;
        ReadBytes(field, OldStream({.version = 25}));
        // Point 2 (52, 4) lies 0.001 degrees west of point 1 (52, 4.001), so the rotation is pi.
        EXPECT_DOUBLE_EQ(field.GPSRotation(), std::numbers::pi);
        EXPECT_DOUBLE_EQ(field.GPSLongDegM(),
                         kDegreesPerMetre / std::cos(52 * std::numbers::pi / 180));
        // Point 2 moves 0.001 degrees north, so it lies north-west of point 1.
        OldField northWest{.version = 25, .gps = {52, 4, 52, 4.001, 52.001, 4}};
        ReadBytes(field, OldStream(northWest));
        // dx is about 0.616 times -0.001, and dy is 0.001, so atan gives about -1.019; adding pi
        // gives about 2.123.
        const double dx = std::cos(52 * std::numbers::pi / 180) * (4 - 4.001);
        EXPECT_NEAR(field.GPSRotation(), std::atan((52.001 - 52) / dx) + std::numbers::pi, 1e-12);
    }
    {
        // Version 26: the ice-hockey area for ice hockey only; its stored value 2 kept.
        const struct {
            int32_t sport, stored;
            TqelIceHockeyPenaltyArea expected;
        } cases[] = {
            {sportIceHockey, 2, ipaNegY}, {sportIceHockey, 1, ipaPosY},
            {sportIceHockey, 0, ipaPosY}, {sportIceHockey, 7, ipaPosY},
            {sportSoccer, 2, ipaNone},
        };
        for (const auto& c : cases) {
            TqelField field(&dataset);
            ReadBytes(field, OldStream({.version = 26, .sport = c.sport, .area = c.stored}));
            EXPECT_EQ(field.IcehockeyPenaltyArea(), c.expected) << c.sport << " " << c.stored;
            // Reading also writes the stream's sport into the dataset.
            EXPECT_EQ(dataset.SportType(), c.sport);
        }
        // Version 25 has no area item; ice hockey then reads ipaPosY.
        TqelField field;
        ReadBytes(field, OldStream({.version = 25, .sport = sportIceHockey}));
        EXPECT_EQ(field.IcehockeyPenaltyArea(), ipaPosY);
    }
    {
        // A version above 27 reads as 27.
        QByteArray stream = Version27Fixture();
        // The version's low byte comes first in the stream, so this makes version 40.
        stream[0] = 40;
        TqelField field;
        ReadBytes(field, stream);
        // The version is kept as stored, while the rest is read with the version-27 layout.
        EXPECT_EQ(field.Version(), 40);
        EXPECT_EQ(field.Surface(), "Oval");
    }
}

TEST(FieldStreamTest, OlderObjectBlocks) {
    // Version 5: a goal without its size keeps the default; lines without pattern and width.
    FieldBytes v5;
    // The version-5 goal is its position and one number, with no size or movable flag.
    v5.u8(fotSoccerGoal).base("Goal", 0xFFFFFF).pos(-52500, 0).i32(0);
    // The version-5 line has only its two points.
    v5.u8(fotLine).base("Line", 0xFFFFFF).pos(0, 0).pos(10000, 0);
    // The text has position, string and one number; Scale keeps its default of 100.
    v5.u8(fotText).base("Text", 0).pos(1, 1).str("Hi").i32(10);
    TqelField field;
    ReadBytes(field, OldStream({.version = 5, .objectCount = 3, .objects = v5.data()}));
    auto* goal = static_cast<TqelFieldSoccerGoalVaruza*>(field.getFieldVaruza(0));
    EXPECT_EQ(goal->Width(), 7315);
    EXPECT_EQ(goal->Height(), 2438);
    EXPECT_FALSE(goal->CanMove());
    auto* line = static_cast<TqelFieldLineVaruza*>(field.getFieldVaruza(1));
    // The line lies along +X, and the expected default direction is CrossPositiveY.
    EXPECT_EQ(line->LineWidth(), 2);
    EXPECT_EQ(line->DefaultCrossingDirection(), qel::CrossPositiveY);
    EXPECT_EQ(static_cast<TqelFieldTextVaruza*>(field.getFieldVaruza(2))->Scale(), 100);

    // Version 17 computes a line's direction from its angle, 18 takes the stored one.
    for (const uint16_t version : {17, 18}) {
        FieldBytes objects;
        // A vertical line with pattern 0 and width 2; only version 18 adds the stored direction 6.
        objects.u8(fotLine).base("Up", 0).pos(0, 0).pos(0, 10000).i32(0).i32(2);
        if (version >= 18) {
            objects.i32(6);
        }
        ReadBytes(field,
                  OldStream({.version = version, .objectCount = 1, .objects = objects.data()}));
        auto* up = static_cast<TqelFieldLineVaruza*>(field.getFieldVaruza(0));
        EXPECT_EQ(up->DefaultCrossingDirection(), version == 17 ? qel::CrossNegativeX : 6);
    }

    // A net of mesh width 0 reads 100 and cannot move; patterns outside 0..3 read solid.
    FieldBytes objects;
    objects.u8(fotNet).base("Net", 0).pos(0, 0).i32(0).i32(1).i32(2).i32(3).i32(0);
    // Circle with pattern -1, which reads as solid.
    objects.u8(fotCircle).base("C", 0).pos(0, 0).i32(5).i32(0).i32(360).i32(-1).i32(2);
    // Multi-line with no points and pattern 4, which reads as solid.
    objects.u8(fotMultiLine).base("M", 0).i32(0).i32(4).i32(2);
    // Pattern 3 stays lnpDotDash, so the top of the range is kept.
    objects.u8(fotLine).base("L", 0).pos(0, 0).pos(1, 0).i32(3).i32(2).i32(2).i32(0);
    // Reading into the same field replaces the objects of the loop above.
    ReadBytes(field, OldStream({.version = 27, .objectCount = 4, .objects = objects.data()}));
    auto* net = static_cast<TqelFieldNetVaruza*>(field.getFieldVaruza(0));
    EXPECT_EQ(net->MeshWidth(), 100);
    EXPECT_FALSE(net->CanMove());
    EXPECT_EQ(static_cast<TqelFieldCircleVaruza*>(field.getFieldVaruza(1))->LinePattern(),
              lnpSolid);
    EXPECT_EQ(static_cast<TqelFieldMultiLineVaruza*>(field.getFieldVaruza(2))->LinePattern(),
              lnpSolid);
    EXPECT_EQ(static_cast<TqelFieldLineVaruza*>(field.getFieldVaruza(3))->LinePattern(),
              lnpDotDash);
}

// Where a block gains its last values, the values before them are read alike on both sides.
TEST(FieldStreamTest, BlocksOnBothSidesOfTheirLastGrowth) {
    // The one object of a stream of aVersion, with its base block checked.
    const auto readOne = [](TqelField& aField, uint16_t aVersion, const FieldBytes& anObject) {
        ReadBytes(aField,
                  OldStream({.version = aVersion, .objectCount = 1, .objects = anObject.data()}));
        const TqelFieldVaruza* varuza = aField.getFieldVaruza(0);
        EXPECT_EQ(varuza->Name(), "V");
        EXPECT_EQ(varuza->Color(), 0x123456);
        // Base blocks here pass false, so the visible flag must come through ahead of the kind's
        // own values.
        EXPECT_FALSE(varuza->Visible());
        return varuza;
    };
    // Height was added at version 23; version 22 must leave HeightInMM at 0.
    for (const uint16_t version : {22, 23}) {
        FieldBytes object;
        object.u8(fotLine).base("V", 0x123456, false).pos(1, -2).pos(3, 40000);
        object.i32(lnpDashes).i32(5).i32(6);
        if (version > 22) {
            object.i32(1500);
        }
        TqelField field;
        const auto* line = static_cast<const TqelFieldLineVaruza*>(readOne(field, version, object));
        EXPECT_EQ(line->StartPoint(), (RqelFieldPosition{1, -2}));
        EXPECT_EQ(line->EndPoint(), (RqelFieldPosition{3, 40000}));
        EXPECT_EQ(line->LinePattern(), lnpDashes);
        EXPECT_EQ(line->LineWidth(), 5);
        EXPECT_EQ(line->DefaultCrossingDirection(), 6);
        EXPECT_EQ(line->HeightInMM(), version > 22 ? 1500 : 0);
    }
    // Pattern and width were added at version 7; version 6 must give solid and 2.
    for (const uint16_t version : {6, 7}) {
        FieldBytes object;
        object.u8(fotCircle).base("V", 0x123456, false).pos(-7, 8).i32(9150).i32(10).i32(20);
        if (version >= 7) {
            object.i32(lnpDotted).i32(4);
        }
        TqelField field;
        const auto* circle =
            static_cast<const TqelFieldCircleVaruza*>(readOne(field, version, object));
        EXPECT_EQ(circle->CenterPoint(), (RqelFieldPosition{-7, 8}));
        EXPECT_EQ(circle->RadiusInMM(), 9150);
        EXPECT_EQ(circle->StartAngle(), 10);
        EXPECT_EQ(circle->EndAngle(), 20);
        EXPECT_EQ(circle->LinePattern(), version >= 7 ? lnpDotted : lnpSolid);
        EXPECT_EQ(circle->LineWidth(), version >= 7 ? 4 : 2);
    }
}

// A field read again takes the memory of its objects for the new ones: nothing of the old
// objects may show, not even where an older block leaves values at their defaults.
TEST(FieldStreamTest, ReadingOverObjectsGivesWhatAFreshFieldReads) {
    TqelField everything;
    FillEverything(everything);
    const QByteArray current = WriteBytes(everything);
    FieldBytes v5;
    v5.u8(fotLine).base("L", 0xFFFFFF).pos(0, 0).pos(10000, 0);
    v5.u8(fotText).base("Text", 0).pos(1, 1).str("Hi").i32(10);
    const QByteArray old = OldStream({.version = 5, .objectCount = 2, .objects = v5.data()});
    // Each object is written alone, so the comparison covers every stored value, not just the
    // getters checked.
    const auto objectBytes = [](TqelField& aField) {
        std::vector<QByteArray> result;
        for (int32_t i = 0; i < aField.FieldVaruzaCount(); ++i) {
            result.push_back(WriteBytes(*aField.getFieldVaruza(i)));
        }
        return result;
    };

    TqelField field;
    ReadBytes(field, current);
    // A copy of the name taken before reading over the objects.
    const QString heldName = field.getFieldVaruza(0)->Name();
    ReadBytes(field, old);
    TqelField fresh;
    ReadBytes(fresh, old);
    // After reading the version-5 stream over the full field, each object must match what a new
    // field reads.
    EXPECT_EQ(objectBytes(field), objectBytes(fresh));
    EXPECT_EQ(field.getFieldVaruza(0)->Name(), "L");
    // A copy of an old name is not written over.
    EXPECT_EQ(heldName, everything.getFieldVaruza(0)->Name());

    // Reading the full stream again restores an identical write and the finish-line link.
    ReadBytes(field, current);
    EXPECT_EQ(WriteBytes(field), current);
    EXPECT_EQ(field.TrackFinishLine1(), field.getFieldVaruza(0));
}

// A read makes its objects and names together; they still go one by one, and what is kept of
// them outlives the field.
TEST(FieldStreamTest, ObjectsOfAReadAreDeletedOneByOne) {
    Marks marks;
    const QByteArray fixture = Version27Fixture(&marks).left(marks.objects);
    // 500 objects, with lines at even numbers and pylons at odd ones, so the name and colour of
    // each show its original number.
    constexpr int kCount = 500;
    FieldBytes objects;
    objects.i32(kCount);
    for (int i = 0; i < kCount; ++i) {
        if (i % 2 == 0) {
            objects.u8(fotLine).base(QStringLiteral("line %1").arg(i), i).pos(i, 0).pos(i, 100);
            objects.i32(lnpSolid).i32(2).i32(qel::CrossPositiveX).i32(0);
        } else {
            objects.u8(fotPylon).base(QStringLiteral("pylon %1").arg(i), i).pos(i, 1);
            objects.i32(640).i32(500);
        }
    }
    auto field = std::make_unique<TqelField>();
    // The 200 zero bytes supply the items after the objects, so the read gets through them.
    ReadBytes(*field, fixture + objects.data() + QByteArray(200, '\0'));
    ASSERT_EQ(field->FieldVaruzaCount(), kCount);

    // The last, then the first, then index 250 of the rest, which is original number 251, are
    // removed.
    field->DeleteVaruza(field->getFieldVaruza(kCount - 1));
    field->DeleteVaruza(field->getFieldVaruza(0));
    field->DeleteVaruza(field->getFieldVaruza(250));
    // Appending to this copy and renaming index 1 must not change any other object's name.
    QString kept = field->getFieldVaruza(0)->Name();
    field->getFieldVaruza(1)->setName(field->getFieldVaruza(1)->Name() + QStringLiteral(" moved"));
    kept.append(u'!');
    ASSERT_EQ(field->FieldVaruzaCount(), kCount - 3);
    for (int32_t i = 0; i < field->FieldVaruzaCount(); ++i) {
        // Below index 250 the original number is i + 1, and from 250 on it is i + 2; for example
        // index 250 holds 252.
        const int number = i < 250 ? i + 1 : i + 2;
        const QString name =
            (number % 2 == 0 ? QStringLiteral("line %1") : QStringLiteral("pylon %1")).arg(number) +
            (i == 1 ? QStringLiteral(" moved") : QString());
        ASSERT_EQ(field->getFieldVaruza(i)->Name(), name);
        // Names are terminated like any text.
        ASSERT_EQ(field->getFieldVaruza(i)->Name().utf16()[name.size()], 0);
        ASSERT_EQ(field->getFieldVaruza(i)->Color(), number);
    }
    // 497 objects remain; the last one, index 496, is original 498.
    const QString last = field->getFieldVaruza(kCount - 4)->Name();
    // Destroying the field must leave the names already copied out intact.
    field.reset();
    EXPECT_EQ(kept, QStringLiteral("pylon 1!"));
    EXPECT_EQ(last, QStringLiteral("line 498"));
}

// Finish-line names longer than what the read holds in place, or stored as Windows-1252 bytes,
// link their lines as short ones do, without regard to case.
TEST(FieldStreamTest, LongAndByteFormFinishLineNamesLink) {
    // 75 characters in all.
    const QString longName = QString(70, u'f') + "inish";
    TqelField source;
    auto* first = source.NewVaruza<TqelFieldLineVaruza>();
    first->setName(longName);
    auto* second = source.NewVaruza<TqelFieldLineVaruza>();
    second->setName("Ziel");
    source.setTrackFinishLine1(first);
    source.setTrackFinishLine2(second);
    QByteArray data = WriteBytes(source);
    // The finish-line names follow the objects' own.
    const QByteArray longStored = FieldBytes().str(longName).data();
    // lastIndexOf finds the finish-line copy of the name, not the object's own; it is replaced by
    // the upper-case form to test case-insensitive linking.
    data.replace(data.lastIndexOf(longStored), longStored.size(),
                 FieldBytes().str(longName.toUpper()).data());
    const QByteArray shortStored = FieldBytes().str("Ziel").data();
    data.replace(data.lastIndexOf(shortStored), shortStored.size(),
                 FieldBytes().u32(4).raw("zIEL", 4).data());

    TqelField field;
    ReadBytes(field, data);
    EXPECT_EQ(field.TrackFinishLine1(), field.getFieldVaruza(0));
    EXPECT_EQ(field.TrackFinishLine2(), field.getFieldVaruza(1));
}

// While the dataset records, the read throws EFieldDefinitionError and the field is untouched: one
// object, the default version 27, no lanes.
TEST(FieldStreamTest, FieldOfARecordingDatasetIsNotRead) {
    TqelDataset dataset;
    TqelField field(&dataset);
    field.NewVaruza<TqelFieldPylonVaruza>()->setName("Kept");
    dataset.setRecording(true);
    EXPECT_THROW(ReadBytes(field, Version27Fixture()), EFieldDefinitionError);
    EXPECT_EQ(field.FieldVaruzaCount(), 1);
    EXPECT_EQ(field.Version(), 27);
    EXPECT_EQ(field.LaneCount(), 0);
    dataset.setRecording(false);
    // Once recording stops the same stream reads fully and sets the dataset's sport to track.
    ReadBytes(field, Version27Fixture());
    EXPECT_EQ(field.LaneCount(), 2);
    EXPECT_EQ(dataset.SportType(), sportTrack);
}

}  // namespace
