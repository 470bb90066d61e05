/*
 * Exercises the field model: its defaults, when setters mark it modified and pass the sport type
 * to the dataset, name, index and position lookups over its objects, and ownership of added
 * objects. It also covers how track finish lines are linked when a byte stream is read, and saving
 * to and loading from files. Streams are built by hand with FieldBytes and go through ReadBytes
 * and WriteBytes. File tests work in a TempFolder and use FileSizeLimit to make a write fail
 * part-way. The last test reads the field from a second thread while its dataset records.
 */
#include "model/field/field.h"

#include <gtest/gtest.h>

#include <QFile>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "model/dataset/dataset.h"
#include "model/field/cam_field_loader.h"
#include "model/field/field_bytes.h"
#include "model/field/field_varuzas.h"
#include "support/file_size_limit.h"
#include "support/temp_folder.h"

namespace {

TEST(FieldTest, Defaults) {
    TqelField field;
    EXPECT_EQ(field.Version(), 27);
    EXPECT_EQ(field.PowerFactor(), 1.05);
    EXPECT_EQ(field.MeasureBoxLeftTop(), (RqelFieldPosition{-55000, 37000}));
    EXPECT_EQ(field.MeasureBoxRightBottom(), (RqelFieldPosition{55000, -37000}));
    EXPECT_EQ(field.FieldBoxLeftTop(), (RqelFieldPosition{}));
    EXPECT_EQ(field.Color(), 0x008000);
    EXPECT_EQ(field.Material(), matGrassLight);
    EXPECT_EQ(field.FieldRotation3DViewer(), 4.71238898038469);
    EXPECT_FALSE(field.HasTrack());
    EXPECT_FALSE(field.Modified());
    EXPECT_EQ(field.FieldVaruzaCount(), 0);
    EXPECT_EQ(field.Dataset(), nullptr);
}

TEST(FieldTest, PenaltyCornersFollowModified) {
    TqelField field;
    // Setting the box alone leaves the penalty corners at zero; they are derived only when
    // setModified is called.
    field.setFieldBox({{-52500, 34000}, {52500, -34000}});
    EXPECT_EQ(field.LeftPenaltyArea(), (RqelFieldPosition{}));
    field.setModified(true);
    // The left corner is the box's left edge plus 16460 and the middle y plus 20115: -52500 +
    // 16460 = -36040 and 0 + 20115 = 20115. The right corner mirrors this from the right edge and
    // below the middle.
    EXPECT_EQ(field.LeftPenaltyArea(), (RqelFieldPosition{-36040, 20115}));
    EXPECT_EQ(field.RightPenaltyArea(), (RqelFieldPosition{36040, -20115}));
    // The middle is truncated towards zero.
    field.setFieldBox({{0, 3}, {100000, 0}});
    // setModified recomputes the corners whatever value it is given, so false refreshes them too.
    field.setModified(false);
    // The middle y is (3 + 0) / 2 = 1, so the corner lands at 1 + 20115 = 20116, and x is the left
    // edge 0 + 16460.
    EXPECT_EQ(field.LeftPenaltyArea(), (RqelFieldPosition{16460, 20116}));
}

TEST(FieldTest, PropertiesMarkModifiedOnlyWhenChanged) {
    TqelDataset dataset;
    TqelField field(&dataset);
    // Each setter is given a value that differs from the default, so the first call is a change
    // and the second an identical repeat.
    const std::function<void()> changes[] = {
        [&] { field.setDrawBorder(true); },       [&] { field.setTrackTeamPursuit(true); },
        [&] { field.setBorderHeight(1.5); },      [&] { field.setFieldRotation3DViewer(0); },
        [&] { field.setCustomMaterial("Turf"); }, [&] { field.setIcehockeyPenaltyArea(ipaPosY); },
        [&] { field.setSportType(sportSoccer); },
    };
    // The flag is cleared before each call, so only that one call decides the result.
    for (const auto& change : changes) {
        field.setModified(false);
        change();
        EXPECT_TRUE(field.Modified());
        field.setModified(false);
        change();
        EXPECT_FALSE(field.Modified());
    }
    // NaN is never equal to itself.
    field.setBorderHeight(std::numeric_limits<double>::quiet_NaN());
    field.setModified(false);
    field.setBorderHeight(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(field.Modified());
    // Plain fields.
    field.setModified(false);
    // These setters store their value without touching the flag, even though 1 differs from the
    // default colour 0x008000.
    field.setColor(1);
    field.setPowerFactor(2);
    field.setSurface("Hall");
    EXPECT_FALSE(field.Modified());
}

TEST(FieldTest, SportTypeReachesTheDatasetAlsoWhenUnchanged) {
    TqelDataset dataset;
    TqelField field(&dataset);
    // The value is written to the dataset on every call, changed or not; only a change would mark
    // the field.
    field.setSportType(sportIceHockey);
    EXPECT_EQ(dataset.SportType(), sportIceHockey);
    dataset.setSportType(sportSoccer);
    // The dataset has been moved to soccer without the field knowing, and the repeated equal call
    // still sets it back without marking the field.
    field.setModified(false);
    field.setSportType(sportIceHockey);
    EXPECT_EQ(dataset.SportType(), sportIceHockey);
    EXPECT_FALSE(field.Modified());
}

TEST(FieldTest, Lookups) {
    TqelField field;
    // Objects keep their creation order in the list, so line1 is index 0 and the circle named
    // LINE2 is index 1.
    auto* line1 = field.NewVaruza<TqelFieldLineVaruza>();
    line1->setName("line1");
    field.NewVaruza<TqelFieldCircleVaruza>()->setName("LINE2");
    auto* autoLine = field.NewVaruza<TqelFieldLineVaruza>();
    autoLine->setName("LineAuto");
    autoLine->setAutoCreated(true);
    auto* leftGoal = field.NewVaruza<TqelFieldSoccerGoalVaruza>();
    leftGoal->setPosition(-50000, 0, 0);
    auto* sameX = field.NewVaruza<TqelFieldSoccerGoalVaruza>();
    sameX->setPosition(-50000, 100, 0);
    auto* rightGoal = field.NewVaruza<TqelFieldSoccerGoalVaruza>();
    rightGoal->setPosition(50000, 0, 0);
    auto* camera3 = field.NewVaruza<TqelFieldCameraVaruza>();
    camera3->setCameraIndex(3);

    // Name lookups ignore case but need the whole name; a prefix such as line finds nothing.
    EXPECT_EQ(field.FieldVaruzaByName("LiNe1"), line1);
    EXPECT_EQ(field.FieldVaruzaIndexOf("line2"), 1);
    EXPECT_EQ(field.FieldVaruzaByName("line"), nullptr);
    EXPECT_EQ(field.FieldVaruzaIndexOf("none"), -1);
    // The second argument picks between auto-created objects and the rest, so the same prefix
    // finds line1 or LineAuto.
    EXPECT_EQ(field.FieldVaruzaNameStartWith("line", false), line1);
    EXPECT_EQ(field.FieldVaruzaNameStartWith("line", true), autoLine);
    // Only names are compared, not kinds: no object's name starts with circle.
    EXPECT_EQ(field.FieldVaruzaNameStartWith("circle", false), nullptr);
    // With line1, LINE2 and LineAuto present the proposed name is line3; for a prefix no object
    // carries, the proposal is Goal1.
    EXPECT_EQ(field.NewVaruzaName("line"), "line3");
    EXPECT_EQ(field.NewVaruzaName("Goal"), "Goal1");
    // leftGoal and sameX share x = -50000, and the one earlier in the list is returned.
    EXPECT_EQ(field.GetSoccerGoal(igLeft), leftGoal);
    EXPECT_EQ(field.GetSoccerGoal(igRight), rightGoal);
    // With every goal on the same x, the right-hand search also returns the first goal in the
    // list.
    rightGoal->setPosition(-50000, 0, 0);
    EXPECT_EQ(field.GetSoccerGoal(igRight), leftGoal);
    EXPECT_EQ(field.FieldCameraVaruzaByCamIndex(3), camera3);
    EXPECT_EQ(field.FieldCameraVaruzaByCamIndex(0), nullptr);
    EXPECT_EQ(TqelField().GetSoccerGoal(igLeft), nullptr);

    // The two ends are handled differently: a negative index yields nullptr, while an index equal
    // to the count throws.
    EXPECT_EQ(field.getFieldVaruza(-1), nullptr);
    EXPECT_THROW(field.getFieldVaruza(field.FieldVaruzaCount()), EArgumentOutOfRangeException);
}

TEST(FieldTest, ListIndexesAreChecked) {
    TqelField field;
    field.addLaneDef({1, 2, "L"});
    field.addSectorDef({1, 0, 10, "S"});
    // FieldSectors returns the list itself, so push_back adds an entry to the field directly.
    field.FieldSectors().push_back({1, {}, "F"});
    EXPECT_EQ(field.getLane(0).EndRadiusInMM, 2);
    // Both -1 and 1 fall just outside each list of one entry.
    for (const int32_t index : {-1, 1}) {
        EXPECT_THROW(field.getLane(index), EArgumentOutOfRangeException);
        EXPECT_THROW(field.getSector(index), EArgumentOutOfRangeException);
        EXPECT_THROW(field.getFieldSector(index), EArgumentOutOfRangeException);
    }
    field.clearLanes();
    field.clearSectors();
    EXPECT_EQ(field.LaneCount() + field.SectorCount(), 0);
}

TEST(FieldTest, ObjectsAreHandedToOneFieldOnce) {
    TqelField field;
    TqelField other;
    auto line = std::make_unique<TqelFieldLineVaruza>(&other);
    // The line was constructed for other, so handing it to field trips an assertion.
    EXPECT_THROW(field.addFieldVaruza(std::move(line)), EAssertionFailed);
    // An object built without a field is adopted and points back to the field that took it.
    auto* added = field.addFieldVaruza(std::make_unique<TqelFieldPoleVaruza>());
    EXPECT_EQ(added->Field(), &field);
    // Another field's object is not deleted here.
    auto* foreign = other.NewVaruza<TqelFieldPoleVaruza>();
    // field does not hold foreign, so the call leaves it in other's list.
    field.DeleteVaruza(foreign);
    EXPECT_EQ(other.FieldVaruzaCount(), 1);
}

// A track field whose finish is given by name, by points, or not at all.
QByteArray TrackStream(const QString& aFinish1, const QString& aFinish2, bool aHasTrack,
                       const QByteArray& anObjects, int32_t anObjectCount) {
    // The fields are written in the order the version-27 reader takes them. anObjectCount must
    // equal the number of objects in anObjects, because the reader takes the count from the
    // stream.
    FieldBytes b;
    b.u16(27).i32(0).u8(0).str("").i32(sportTrack).box(-60000, 40000, 60000, -40000);
    b.i32(0).i32(0).u8(0).box(0, 0, 0, 0).u8(aHasTrack ? 1 : 0).u8(0);
    b.pos(0, 0).pos(0, 0).i32(0).i32(0).i32(0).u8(0);
    b.pos(-30000, 0).pos(-25000, 0).i32(400000).i32(28000);  // finish points
    b.u8(0).f64(1.05).i32(0).i32(0).i32(0);
    b.i32(anObjectCount).raw(anObjects);
    // This field box is the one used in PenaltyCornersFollowModified, so the derived corners come
    // out the same as there.
    b.box(-52500, 34000, 52500, -34000).u8(0).f64(0.5);
    b.str(aFinish1).str(aFinish2).f64(0).f64(0).f64(0).f64(0).f64(0).f64(0).f64(0).i32(0).str("");
    return b.data();
}

TEST(FieldTest, FinishLinesAreLinkedOnReading) {
    FieldBytes objects;
    // A circle of the finish line's name, a line near the finish points (within 1 mm, either way
    // round), and the named line.
    objects.u8(fotCircle).base("Finish", 0).pos(0, 0).i32(1).i32(0).i32(360).i32(0).i32(2);
    // Each of its points lies 1 mm off a finish point, and they are given end first.
    objects.u8(fotLine)
        .base("ByPoints", 0)
        .pos(-24999, 1)
        .pos(-30001, 0)
        .i32(0)
        .i32(2)
        .i32(0)
        .i32(0);
    objects.u8(fotLine).base("finish", 0).pos(0, 0).pos(0, 1000).i32(0).i32(2).i32(1).i32(0);
    // Far ends 2 mm from -25000, beyond the 1 mm allowed, so it is never matched by points.
    objects.u8(fotLine).base("Far", 0).pos(-30000, 0).pos(-25002, 0).i32(0).i32(2).i32(0).i32(0);

    TqelField field;
    // FINISH and Finish both resolve to the line named finish regardless of case; the circle named
    // Finish, earlier in the list, is passed over.
    ReadBytes(field, TrackStream("FINISH", "Finish", true, objects.data(), 4));
    auto* named = field.getFieldVaruza(2);
    EXPECT_EQ(field.TrackFinishLine1(), named);
    EXPECT_EQ(field.TrackFinishLine2(), named);
    EXPECT_EQ(field.TrackFinishDirection1(), qel::CrossPositiveY);
    EXPECT_EQ(field.TrackFinishDirection2(), qel::CrossPositiveY);

    // Neither name matches, so the first finish line is found by its points and is ByPoints at
    // index 1, reversed and 1 mm off; the second gets no such search.
    ReadBytes(field, TrackStream("Nothing", "Else", true, objects.data(), 4));
    EXPECT_EQ(field.TrackFinishLine1(), field.getFieldVaruza(1));
    EXPECT_EQ(field.TrackFinishLine2(), nullptr);

    // Without a track no search by points; the penalty corners are derived instead.
    ReadBytes(field, TrackStream("Nothing", "Else", false, objects.data(), 4));
    EXPECT_EQ(field.TrackFinishLine1(), nullptr);
    EXPECT_EQ(field.TrackFinishLine2(), nullptr);
    EXPECT_EQ(field.LeftPenaltyArea(), (RqelFieldPosition{-36040, 20115}));
}

// Freeing an object clears the finish line that names it (AddressSanitizer would report a later
// use).
TEST(FieldTest, FreedFinishLinesLeaveNoReference) {
    TqelField field;
    auto* first = field.NewVaruza<TqelFieldLineVaruza>();
    auto* second = field.NewVaruza<TqelFieldLineVaruza>();
    field.setTrackFinishLine1(first);
    field.setTrackFinishLine2(second);
    field.DeleteVaruza(first);
    EXPECT_EQ(field.TrackFinishLine1(), nullptr);
    EXPECT_EQ(field.TrackFinishLine2(), second);
    EXPECT_EQ(field.FieldVaruzaCount(), 1);
    // clearVaruzas drops the remaining finish reference as well.
    field.clearVaruzas();
    EXPECT_EQ(field.TrackFinishLine2(), nullptr);

    auto* kept = field.NewVaruza<TqelFieldLineVaruza>();
    field.setTrackFinishLine1(kept);
    FieldBytes objects;
    // Reading a stream replaces the objects, so the finish line set beforehand is dropped, and an
    // empty object block leaves nothing to link.
    ReadBytes(field, TrackStream("", "", true, objects.data(), 0));
    EXPECT_EQ(field.TrackFinishLine1(), nullptr);
    // Writing back what was read gives a stream of the same length: no objects and empty finish
    // names.
    EXPECT_EQ(WriteBytes(field).size(), TrackStream("", "", true, objects.data(), 0).size());
}

// A kind of our own that fails while it is written.
class FailingVaruza : public TqelFieldVaruza {
public:
    // It is built with no field so that addFieldVaruza can adopt it; the other overrides do
    // nothing because only writing matters here.
    FailingVaruza() : TqelFieldVaruza(nullptr, fotFreeForm) {}
    // Throws from inside the object block, so the save fails after part of the stream has been
    // produced.
    void writeToStream(qel::BinaryWriter&) const override { throw EWriteError("disk full"); }
    void Rotate90Deg() override {}
    void Rotate(double) override {}
    void Transpose(int32_t, int32_t) override {}
};

TEST(FieldTest, FilesAreSavedWholeOrNotAtAll) {
    qel::test::TempFolder folder;
    const QString path = folder.file("pitch.qfd");
    TqelField field;
    field.NewVaruza<TqelFieldLineVaruza>()->setName("Halfway");
    field.NewVaruza<TqelFieldRectangleVaruza>()->setName("Box left");
    field.NewVaruza<TqelFieldCircleVaruza>()->setName("Centre");
    field.NewVaruza<TqelFieldLineVaruza>()->setName("Goal line");
    field.NewVaruza<TqelFieldRectangleVaruza>()->setName("Box right");
    field.SaveToFile(path);
    const QByteArray saved = WriteBytes(field);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds exactly the bytes that WriteBytes gives for the same field.
    EXPECT_EQ(file.readAll(), saved);
    file.close();

    const TqelField loaded(path);
    // All five objects come back through the loading constructor.
    EXPECT_EQ(loaded.FieldVaruzaCount(), 5);

    // A device failing part-way, as a full disk does: the end of the file is written last.
    field.getFieldVaruza(0)->setName("Middle");
    {
        // After the rename the next save differs from the file on disk, so finding the file
        // unchanged shows the failed save left it alone. Half the saved size is less than the new
        // stream needs.
        qel::test::FileSizeLimit limit(static_cast<rlim_t>(saved.size() / 2));
        ASSERT_TRUE(limit.Active());
        EXPECT_THROW(field.SaveToFile(path), EWriteError);
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), saved);
    file.close();

    field.addFieldVaruza(std::make_unique<FailingVaruza>());
    EXPECT_THROW(field.SaveToFile(path), EWriteError);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), saved);
    // Only pitch.qfd is left in the folder: the failed save leaves no other file behind.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);

    EXPECT_THROW(TqelField(folder.file("missing.qfd")), EFOpenError);
    EXPECT_THROW(field.SaveToFile(folder.file("no/such/folder.qfd")), EFCreateError);

    QStringList lines{"old"};
    QStringList areas{"old"};
    // lines receives the names of the line objects and areas those of the rectangles; the circle
    // is in neither, and the old entries are replaced.
    EXPECT_TRUE(qel::LoadCamFieldObjects(path, lines, areas));
    EXPECT_EQ(lines, (QStringList{"Halfway", "Goal line"}));
    EXPECT_EQ(areas, (QStringList{"Box left", "Box right"}));
    // On a missing file it returns false, and both lists end up empty.
    EXPECT_FALSE(qel::LoadCamFieldObjects(folder.file("missing.qfd"), lines, areas));
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_TRUE(areas.isEmpty());
}

// Larger than the save buffer: written in several pieces, read back whole.
TEST(FieldTest, LargeFieldPassesThroughTheBuffer) {
    qel::test::TempFolder folder;
    TqelField field;
    auto* plane = field.NewVaruza<TqelFieldPlaneVaruza>();
    for (int32_t i = 0; i < 10000; ++i) {
        plane->addPoint(i, -i);
    }
    field.SaveToFile(folder.file("big.qfd"));
    const TqelField loaded(folder.file("big.qfd"));
    // The loaded field keeps the object order, so index 0 is the plane and the cast holds.
    auto* copy = static_cast<const TqelFieldPlaneVaruza*>(loaded.getFieldVaruza(0));
    ASSERT_EQ(copy->PointCount(), 10000);
    // The last point shows that the tail, written in a later piece, arrived intact.
    EXPECT_EQ(copy->getPoint(9999), (RqelFieldPosition{9999, -9999}));
}

// While a dataset records, its cadence thread reads the field without a lock; reading a stream
// into that field is refused, so nothing writes what the thread reads (ThreadSanitizer).
TEST(FieldTest, RecordingFieldIsReadWithoutALock) {
    TqelField source;
    source.addSectorDef({1, 0, 500, "Other"});
    // This stream's only sector ends at 500, so a read that went through would show 500 instead of
    // 100.
    const QByteArray stream = WriteBytes(source);

    TqelDataset dataset;
    TqelField field(&dataset);
    field.addSectorDef({1, 0, 100, "Back"});
    // From here on, ReadBytes on field must throw instead of writing.
    dataset.setRecording(true);
    std::atomic<bool> stop{false};
    int64_t sum = 0;
    std::thread cadence([&] {
        // At least one pass, however late the thread starts.
        do {
            // Each pass reads the measure box, the sector, the track flag and the dataset's sport
            // type, which the main thread changes meanwhile.
            sum += field.MeasureBox().LeftTop.XinMM + field.getSector(0).EndInMM +
                   (field.HasTrack() ? 1 : 0) + dataset.SportType();
        } while (!stop);
    });
    for (int i = 0; i < 200; ++i) {
        // Every attempt is refused; switching the dataset's sport type gives the thread a value
        // that changes while it reads.
        EXPECT_THROW(ReadBytes(field, stream), EFieldDefinitionError);
        dataset.setSportType(i % 2 ? sportSoccer : sportTrack);
    }
    // stop is atomic so the loop sees the store, and join orders the thread's writes to sum before
    // the checks below.
    stop = true;
    cadence.join();
    EXPECT_NE(sum, 0);
    // The refused reads left the sector as it was.
    EXPECT_EQ(field.getSector(0).EndInMM, 100);
}

}  // namespace
