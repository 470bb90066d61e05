/*
 * Tests how event and marker blocks of each format version from 1 to 151 read into the model and
 * write back in the newest layout. EventBlock builds a block of a given version from EventValues,
 * and ReadValues gives the values such a block reads to, with the fields it lacks at their
 * defaults. The version loop can then check the read event with ExpectValues and compare its
 * written bytes with a version-151 block of the same values. The remaining tests load blocks into
 * the dataset. They cover ID counters, file order, progress reported while the model lock is free,
 * streams that break off, texts shared with the block before, reads across the file reader's
 * window, and corrupt counts refused before allocating.
 */
#include <QBuffer>
#include <QFile>
#include <future>
#include <mutex>

#include "allocation_counter.h"
#include "model/blocks/block_stream.h"
#include "model/groups/event.h"
#include "model/groups/event_fixtures.h"
#include "model/groups/groups_fixture.h"
#include "model/groups/marker.h"
#include "support/temp_folder.h"

namespace {

using qel::test::GroupsFixture;

// The values a block of some version carries.
struct EventValues {
    // Written only from version 20 on; an older block takes the dataset's next event ID, which
    // ReadValues fills in.
    int32_t ID = 0;
    int32_t Start = 0;
    int32_t End = 0;
    int32_t Symbol = 0;
    // The sample's -2 exercises the sign: before version 34 it goes out as the byte 0xFE, from 34
    // on as a 32-bit word.
    int8_t Source = 0;
    int32_t Athlete = 0;
    int32_t Target = 0;
    double X = 0;
    double Y = 0;
    // From version 134 the kind itself is written; below that, a set holding only this kind's bit,
    // so one bit reads back to the same kind.
    int32_t Kind = 0;
    int32_t Outcome = 0;
    // Written only from version 135 on. The values are generated, so ExpectValues checks only ID
    // and description.
    std::vector<std::pair<int32_t, QString>> Qualifiers;  // id and description; value "v<id>"
    QString Labels;
    // This and the three fields after it exist only from version 136 on.
    int32_t Exercise = 0;
    int32_t Part = 0;
    int32_t PartTime = 0;
    int32_t Team = 0;
};

// An event block of aVersion as the format's gates lay it out.
QByteArray EventBlock(int32_t aVersion, const EventValues& v) {
    FieldBytes b;
    if (aVersion >= 20) {
        b.i32(v.ID);
    }
    b.i32(v.Start).i32(v.End).i32(v.Symbol);
    if (aVersion >= 34) {
        b.i32(v.Source);
    } else {
        b.u8(static_cast<uint8_t>(v.Source));
    }
    b.i32(v.Athlete).i32(v.Target).f64(v.X).f64(v.Y);
    // For example, a Kind of 3 goes into a version-133 block as 8; the reader takes the highest
    // set bit and gets 3 back.
    b.i32(aVersion >= 134 ? v.Kind : int32_t(1u << v.Kind));
    if (aVersion >= 135) {
        // The count precedes the items; CorruptCountsAreRefusedBeforeAnythingIsAllocated
        // overwrites this word in the fixture.
        b.i32(v.Outcome).i32(static_cast<int32_t>(v.Qualifiers.size()));
        for (const auto& [id, description] : v.Qualifiers) {
            b.i32(id).str(description).str(QStringLiteral("v%1").arg(id));
        }
    }
    // The labels text is present in every version, after the qualifiers when there are any.
    b.str(v.Labels);
    if (aVersion >= 136) {
        b.i32(v.Exercise).i32(v.Part).i32(v.PartTime).i32(v.Team);
    }
    return b.data();
}

// What a block of aVersion reads to: the fields it lacks take their defaults.
EventValues ReadValues(int32_t aVersion, EventValues v, int32_t aNextID) {
    // v is a copy, so the caller's sample stays whole for the next version. Source and Kind need
    // no change because the reader restores them as written.
    if (aVersion < 20) {
        v.ID = aNextID;
    }
    // Below 135 no outcome or qualifiers were written, so the read event has none.
    if (aVersion < 135) {
        v.Outcome = 0;
        v.Qualifiers.clear();
    }
    if (aVersion < 136) {
        v.Exercise = v.Part = v.PartTime = v.Team = 0;
    }
    return v;
}

// Each value is chosen to make a version gate visible. The Source is negative, Kind and Outcome
// are non-zero, and the 136 fields are set. The second qualifier has ID 0, which the list never
// merges. The labels are already in the sorted CRLF form LabelsText returns.
EventValues SampleEvent() {
    EventValues v;
    v.ID = 9;
    v.Start = 1000;
    v.End = 2500;
    v.Symbol = 3;
    v.Source = -2;
    v.Athlete = 11;
    v.Target = 12;
    v.X = 3.5;
    v.Y = -2.25;
    v.Kind = evkOffside;
    v.Outcome = 4;
    v.Qualifiers = {{140, QStringLiteral("Zone")}, {0, QStringLiteral("Speed")}};
    v.Labels = QStringLiteral("Long\r\npass\r\n");
    v.Exercise = 5;
    v.Part = 6;
    v.PartTime = 700;
    v.Team = 8;
    return v;
}

// The qualifier count is asserted, not expected, so a short list stops the check before GetItem is
// asked for an index it lacks, which would throw.
void ExpectValues(const TqelEvent& e, const EventValues& v, int32_t aVersion) {
    SCOPED_TRACE(aVersion);
    EXPECT_EQ(e.ID(), v.ID);
    EXPECT_EQ(e.TimeStart(), v.Start);
    EXPECT_EQ(e.TimeEnd(), v.End);
    EXPECT_EQ(e.Symbol(), v.Symbol);
    EXPECT_EQ(e.Source(), v.Source);
    EXPECT_EQ(e.AthleteID(), v.Athlete);
    EXPECT_EQ(e.TargetID(), v.Target);
    EXPECT_EQ(e.XinM(), v.X);
    EXPECT_EQ(e.YinM(), v.Y);
    EXPECT_EQ(e.EventType(), v.Kind);
    EXPECT_EQ(e.Outcome(), v.Outcome);
    ASSERT_EQ(e.Qualifiers().Count(), static_cast<int32_t>(v.Qualifiers.size()));
    for (int32_t i = 0; i < e.Qualifiers().Count(); ++i) {
        EXPECT_EQ(e.Qualifiers().GetItem(i)->ID, v.Qualifiers[size_t(i)].first);
        EXPECT_EQ(e.Qualifiers().GetItem(i)->Description, v.Qualifiers[size_t(i)].second);
    }
    EXPECT_EQ(e.LabelsText(), v.Labels);
    EXPECT_EQ(e.ExerciseID(), v.Exercise);
    EXPECT_EQ(e.PartID(), v.Part);
    EXPECT_EQ(e.PartTimeMS(), v.PartTime);
    EXPECT_EQ(e.TeamID(), v.Team);
    EXPECT_TRUE(e.Initialized());
}

class EventBlocks : public GroupsFixture {};

// Fixed version-151 blocks must read to known values and be reproduced exactly by the writer, for
// an event and then for a marker.
TEST_F(EventBlocks, TheFixturesReadToTheirValuesAndWriteBackByteForByte) {
    TqelEvent event(&dataset, 0);
    ReadBlockInto(event, qel::test::EventFixture151(), 151);
    EXPECT_EQ(event.ID(), 7);
    EXPECT_EQ(event.TimeStart(), 1000);
    EXPECT_EQ(event.TimeEnd(), 2500);
    EXPECT_EQ(event.Symbol(), 3);
    EXPECT_EQ(event.Source(), 1);
    EXPECT_EQ(event.AthleteID(), 11);
    EXPECT_EQ(event.TargetID(), 12);
    EXPECT_EQ(event.XinM(), 3.5);
    EXPECT_EQ(event.YinM(), -2.25);
    EXPECT_EQ(event.EventKind(), evkPass);
    EXPECT_EQ(event.Outcome(), 2);
    ASSERT_EQ(event.Qualifiers().Count(), 2);
    EXPECT_EQ(event.Qualifiers().GetItem(0)->ID, 140);
    EXPECT_EQ(event.Qualifiers().GetItem(0)->Description, QStringLiteral("Zone"));
    EXPECT_EQ(event.Qualifiers().GetItem(0)->Value, QStringLiteral("left"));
    EXPECT_EQ(event.Qualifiers().GetItem(1)->Value, QStringLiteral("fast"));
    // The labels text in the block is split into its lines.
    EXPECT_EQ(event.Labels(), QStringList({"Long", "pass"}));
    EXPECT_EQ(event.ExerciseID(), 4);
    EXPECT_EQ(event.PartID(), 5);
    EXPECT_EQ(event.PartTimeMS(), 800);
    EXPECT_EQ(event.TeamID(), 6);
    EXPECT_EQ(WrittenBlock(event), qel::test::EventFixture151());

    TqelMarker marker(&dataset, QString(), 0);
    ReadBlockInto(marker, qel::test::MarkerFixture151(), 151);
    EXPECT_EQ(marker.ID(), 3);
    EXPECT_EQ(marker.TimeposInMS(), 61000);
    EXPECT_EQ(marker.Description(), QStringLiteral("Start"));
    EXPECT_EQ(marker.Symbol(), 9);
    EXPECT_EQ(marker.MarkerType(), TqelMarker::StartMarker);
    EXPECT_TRUE(marker.Initialized());
    EXPECT_EQ(WrittenBlock(marker), qel::test::MarkerFixture151());
}

TEST_F(EventBlocks, EveryVersionReadsToItsValuesAndWritesBackAsTheNewest) {
    const EventValues sample = SampleEvent();
    for (int32_t version = 1; version <= 151; ++version) {
        TqelEvent event(&dataset, 0);
        // Taken before the read, because reading a block without an ID assigns the next ID and
        // raises the counter.
        const int32_t next = dataset.LastEventID() + 1;
        ReadBlockInto(event, EventBlock(version, sample), version);
        const EventValues expected = ReadValues(version, sample, next);
        ExpectValues(event, expected, version);
        // Whatever the version read, the writer always produces the 151 layout, with the lacking
        // fields as their defaults.
        EXPECT_EQ(WrittenBlock(event), EventBlock(151, expected)) << version;
    }
    // Below 134 the type holds a set of kinds: the highest set bit of 0..29 decides.
    TqelEvent event(&dataset, 0);
    FieldBytes set;
    // A version-133 block with bits 1 and 2 set in the type word: the higher bit, 2, gives
    // evkReception. The same event object is reused, since each read overwrites it.
    set.i32(1).i32(0).i32(0).i32(0).i32(1).i32(0).i32(0).f64(0).f64(0).i32(0b110).str(QString());
    ReadBlockInto(event, set.data(), 133);
    EXPECT_EQ(event.EventType(), evkReception);
    FieldBytes none;
    // Only bit 30 is set, outside the 0..29 range that maps to kinds, so no kind is found.
    none.i32(1).i32(0).i32(0).i32(0).i32(1).i32(0).i32(0).f64(0).f64(0).i32(1 << 30).str(QString());
    ReadBlockInto(event, none.data(), 133);
    EXPECT_EQ(event.EventType(), evkUnknown) << "bit 30 is no kind";
    // Before 34 the source is a single byte; from 34 on the low byte of a word.
    FieldBytes word;
    // Version 34 with the source word 0x1FF: only the low byte 0xFF is kept, which as a signed
    // byte is -1.
    word.i32(1).i32(0).i32(0).i32(0).i32(0x1FF).i32(0).i32(0).f64(0).f64(0).i32(0).str(QString());
    ReadBlockInto(event, word.data(), 34);
    EXPECT_EQ(event.Source(), -1);
}

// The marker layout grows by version: ID from 20, description from 3, symbol from 7, type from 32,
// and the time is always present.
TEST_F(EventBlocks, MarkersOfEveryVersionEnterTheDatasetAsTheReaderEntersThem) {
    for (int32_t version = 1; version <= 151; ++version) {
        SCOPED_TRACE(version);
        FieldBytes block;
        if (version >= 20) {
            block.i32(40);
        }
        block.i32(2500);
        if (version >= 3) {
            // The padding spaces are trimmed on reading, so the description comes back as "Start".
            block.str(QStringLiteral(" Start "));
        }
        if (version >= 7) {
            block.i32(9);
        }
        if (version >= 32) {
            // The word 0x101 comes back as type 1, so only part of the word counts as the type.
            block.i32(0x101);
        }
        QByteArray data = block.data();
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        qel::BinaryReader reader(buffer);
        // Read before loading, because a block without an ID gets this value from the counter.
        const int32_t next = dataset.LastMarkerID() + 1;
        // The first marker's GUID is kept so the newly loaded one can be shown to differ.
        const QUuid firstGuid = dataset.MarkerCount() ? dataset.getMarker(0)->GUID() : QUuid();
        TqelMarker* marker = dataset.LoadMarker(reader, version);
        // The reader must have consumed exactly this block, no more and no less.
        EXPECT_TRUE(reader.atEnd());
        EXPECT_EQ(marker->ID(), version >= 20 ? 40 : next);
        EXPECT_EQ(marker->TimeposInMS(), 2500);
        EXPECT_EQ(marker->Description(), version >= 3 ? QStringLiteral("Start") : QString());
        EXPECT_EQ(marker->Symbol(), version >= 7 ? 9 : 0);
        EXPECT_EQ(marker->MarkerType(), version >= 32 ? 1 : 0);
        EXPECT_NE(marker->GUID(), firstGuid) << "a loaded marker has a new GUID";
        EXPECT_TRUE(marker->Initialized());
        // The newest layout is ID, time, description, symbol and type, with each field present.
        FieldBytes newest;
        newest.i32(marker->ID())
            .i32(2500)
            .str(marker->Description())
            .i32(marker->Symbol())
            .i32(marker->MarkerType());
        EXPECT_EQ(WrittenBlock(*marker), newest.data());
    }
    // Blocks from 20 on carry ID 40, and older ones took the next counter value, so the counter
    // ends at 40 or above.
    EXPECT_GE(dataset.LastMarkerID(), 40) << "the counter passes every id read";
}

TEST_F(EventBlocks, LoadMarkersReportsProgressWithoutTheLockAndKeepsWhatABreakLeaves) {
    // A long list of one description, then a block that breaks off.
    constexpr int32_t kWhole = 600;
    FieldBytes blocks;
    for (int32_t i = 0; i < kWhole; ++i) {
        blocks.i32(i + 1).i32(i * 10).str(QStringLiteral("Start")).i32(0).i32(0);
    }
    // Block 601 ends after its ID and time, so LoadMarkers, told to expect 601, must raise while
    // reading it.
    QByteArray data = blocks.i32(kWhole + 1).i32(kWhole * 10).data();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    qel::BinaryReader reader(buffer);
    int32_t reports = 0;
    bool lockFree = true;
    // Each report counts itself, then tries the model lock from a fresh thread. std::async with
    // launch::async runs that try on another thread, and get waits for its answer. A failure means
    // the loading thread held the lock while reporting.
    const auto report = [&] {
        ++reports;
        // Progress may let messages run, which may wait on a thread that takes the lock.
        lockFree = lockFree && std::async(std::launch::async, [this] {
                                   std::unique_lock lock(dataset.ModelLock(), std::try_to_lock);
                                   return lock.owns_lock();
                               }).get();
    };
    // Loading mode is switched on around the bulk load, as in the other bulk loads here.
    dataset.setLoading(true);
    EXPECT_THROW(dataset.LoadMarkers(reader, 151, kWhole + 1, report), EReadError);
    dataset.setLoading(false);
    EXPECT_GT(reports, 0);
    EXPECT_TRUE(lockFree);
    // The 600 whole markers stay in the dataset; the broken block adds nothing and leaves the
    // counter at 600.
    ASSERT_EQ(dataset.MarkerCount(), kWhole);
    EXPECT_EQ(dataset.LastMarkerID(), kWhole);
    for (int32_t i = 0; i < kWhole; ++i) {
        EXPECT_EQ(dataset.getMarker(i)->ID(), i + 1);
        EXPECT_EQ(dataset.getMarker(i)->TimeposInMS(), i * 10);
        EXPECT_TRUE(dataset.getMarker(i)->Initialized());
    }
    // The shared description is each marker's own to change.
    EXPECT_EQ(dataset.getMarker(1)->Description().constData(),
              dataset.getMarker(2)->Description().constData());
    dataset.getMarker(1)->setDescription(QStringLiteral("Moved"));
    EXPECT_EQ(dataset.getMarker(0)->Description(), QStringLiteral("Start"));
    EXPECT_EQ(dataset.getMarker(1)->Description(), QStringLiteral("Moved"));
    EXPECT_EQ(dataset.getMarker(2)->Description(), QStringLiteral("Start"));
}

// Two copies of the fixture, the first with its leading ID word replaced by 30; the fixture's own
// ID is 7.
TEST_F(EventBlocks, LoadEventAppendsInFileOrderAndRaisesTheCounter) {
    QByteArray data = qel::test::EventFixture151() + qel::test::EventFixture151();
    data.replace(0, 4, FieldBytes().i32(30).data());
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    qel::BinaryReader reader(buffer);
    dataset.LoadEvent(reader, 151);
    dataset.LoadEvent(reader, 151);
    // LoadEvent appends without sorting, and the counter takes the highest ID seen, 30, not the
    // last one.
    ASSERT_EQ(dataset.EventCount(), 2);
    EXPECT_EQ(dataset.GetEvent(0)->ID(), 30);
    EXPECT_EQ(dataset.GetEvent(1)->ID(), 7);
    EXPECT_EQ(dataset.LastEventID(), 30);
}

TEST_F(EventBlocks, LoadEventsEntersTheBlocksThereWhenTheCountOverstatesThem) {
    // A count no stream can hold reserves nothing for itself: the whole blocks are entered in
    // file order, then the first missing one raises.
    const EventValues first = SampleEvent();
    EventValues second = SampleEvent();
    second.ID = 4;
    second.Start = 500;
    QByteArray data = EventBlock(151, first) + EventBlock(151, second);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    qel::BinaryReader reader(buffer);
    dataset.setLoading(true);
    // With the count at INT32_MAX the load raises once the stream runs out after the second block.
    EXPECT_THROW(dataset.LoadEvents(reader, 151, INT32_MAX), EReadError);
    dataset.setLoading(false);
    ASSERT_EQ(dataset.EventCount(), 2);
    ExpectValues(*dataset.GetEvent(0), first, 151);
    ExpectValues(*dataset.GetEvent(1), second, 151);
    // The counter is the larger ID, 9 from the first block, not 4 from the last.
    EXPECT_EQ(dataset.LastEventID(), first.ID);
}

// The second of two identical events shares the labels and qualifier texts of the first, and the
// second marker shares the first's description.
TEST_F(EventBlocks, ABlockLikeTheOneBeforeSharesItsTexts) {
    QByteArray data = qel::test::EventFixture151() + qel::test::EventFixture151() +
                      qel::test::MarkerFixture151() + qel::test::MarkerFixture151();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    qel::BinaryReader reader(buffer);
    const TqelEvent* first = dataset.LoadEvent(reader, 151);
    const TqelEvent* second = dataset.LoadEvent(reader, 151);
    const TqelMarker* marker = dataset.LoadMarker(reader, 151);
    const TqelMarker* next = dataset.LoadMarker(reader, 151);
    EXPECT_TRUE(reader.atEnd());
    // Sharing the texts does not change the bytes the second event writes.
    EXPECT_EQ(WrittenBlock(*second), qel::test::EventFixture151());
    EXPECT_EQ(second->Labels().constData(), first->Labels().constData());
    for (int32_t i = 0; i < 2; ++i) {
        const TqelEventQualifier& mine = *second->Qualifiers().GetItem(i);
        const TqelEventQualifier& before = *first->Qualifiers().GetItem(i);
        EXPECT_EQ(mine.Description.constData(), before.Description.constData());
        EXPECT_EQ(mine.Value.constData(), before.Value.constData());
    }
    EXPECT_EQ(next->Description(), QStringLiteral("Start"));
    EXPECT_EQ(next->Description().constData(), marker->Description().constData());
    // Each loaded marker draws a random GUID of its own.
    EXPECT_NE(next->GUID(), marker->GUID());
    for (const TqelMarker* m : {marker, next}) {
        EXPECT_EQ(m->GUID().version(), QUuid::Random);
        EXPECT_EQ(m->GUID().variant(), QUuid::DCE);
    }
}

// Reading with a previous event to share from must never change the result. The labels must equal
// what setLabelsText builds from the same text, even where the previous event's labels differ in
// case, trailing break, inner line break, spaces or length.
TEST_F(EventBlocks, LabelsSharedFromTheBlockBeforeAreTheLabelsTheTextGives) {
    struct Case {
        std::vector<QString> likeLabels;  // added one by one, as an edit may
        QString text;
    };
    const Case cases[] = {
        {{QStringLiteral("Long"), QStringLiteral("pass")}, QStringLiteral("Long\r\npass\r\n")},
        {{QStringLiteral("Long"), QStringLiteral("pass")}, QStringLiteral("Long\r\npass")},
        {{QStringLiteral("Long"), QStringLiteral("pass")}, QStringLiteral("long\r\npass\r\n")},
        {{QStringLiteral("a\nb")}, QStringLiteral("a\nb\r\n")},
        {{QStringLiteral(" x")}, QStringLiteral(" x\r\n")},
        {{QStringLiteral("a"), QStringLiteral("x ")}, QStringLiteral("a\r\nx \r\n")},
        {{QStringLiteral("a "), QStringLiteral("b")}, QStringLiteral("a \r\nb\r\n")},
        {{}, QString()},
        {{}, QStringLiteral("Long\r\n")},
        {{QStringLiteral("x")}, QString(300, u'x') + QStringLiteral("\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TqelEvent like(&dataset, 0);
        for (const QString& label : c.likeLabels) {
            like.AddLabel(label);
        }
        TqelEvent plain(&dataset, 0);
        plain.setLabelsText(c.text);
        FieldBytes block;
        // A version-151 block with ID 1 and zeros through Kind, then an outcome of 0 and a
        // qualifier count of 0. The labels text follows, then the four version-136 fields.
        block.i32(1).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).f64(0).f64(0).i32(0).i32(0).i32(0);
        QByteArray data = block.str(c.text).i32(0).i32(0).i32(0).i32(0).data();
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        qel::BinaryReader reader(buffer);
        TqelEvent event(&dataset, 0);
        // The third argument is the block before, whose texts the read may share.
        event.readFromStream(reader, 151, &like);
        EXPECT_TRUE(reader.atEnd());
        EXPECT_EQ(event.Labels(), plain.Labels());
    }
}

// From a file the reader's window may end anywhere in a block: the block reads the same, and
// its texts are still shared with the block before.
TEST_F(EventBlocks, ABlockReadAcrossTheEndOfTheFileReadersWindowIsTheSame) {
    // The padding places the end of the reader's window into the second block, into bytes from its
    // start. For example, at into 0 the window ends exactly between the two blocks.
    constexpr qint64 kReadAhead = 64 * 1024;
    const QByteArray block = qel::test::EventFixture151();
    qel::test::TempFolder folder;
    for (qint64 into = 0; into <= block.size(); ++into) {
        SCOPED_TRACE(into);
        const qint64 start = kReadAhead - block.size() - into;
        QFile file(folder.file("events.bin"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(start, 'p') + block + block);
        file.close();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        qel::BinaryReader reader(file);
        // The padding is consumed before the load, so LoadEvents starts at the first block.
        QByteArray padding(start, Qt::Uninitialized);
        reader.readExact(padding.data(), start);
        dataset.setLoading(true);
        dataset.LoadEvents(reader, 151, 2);
        dataset.setLoading(false);
        EXPECT_TRUE(reader.atEnd());
        ASSERT_EQ(dataset.EventCount(), 2);
        const TqelEvent* first = dataset.GetEvent(0);
        const TqelEvent* second = dataset.GetEvent(1);
        EXPECT_EQ(WrittenBlock(*second), block);
        EXPECT_EQ(second->Labels().constData(), first->Labels().constData());
        EXPECT_EQ(second->Qualifiers().GetItem(1)->Value.constData(),
                  first->Qualifiers().GetItem(1)->Value.constData());
        // Source 255 clears events of every source, so indices 0 and 1 of the next round belong to
        // that round.
        dataset.clearEvents(255, 0, 0);
    }
}

TEST_F(EventBlocks, CorruptCountsAreRefusedBeforeAnythingIsAllocated) {
    // The fixture with its qualifier count replaced by one no stream can hold.
    const qsizetype countAt = 4 * 7 + 8 * 2 + 4 * 2;
    for (const int32_t count : {INT32_MAX, -1}) {
        SCOPED_TRACE(count);
        QByteArray data = qel::test::EventFixture151();
        data.replace(countAt, 4, FieldBytes().i32(count).data());
        TqelEvent event(&dataset, 0);
        // The read is refused and the event keeps no qualifiers at all.
        EXPECT_THROW(ReadBlockInto(event, data, 151), EReadError);
        EXPECT_EQ(event.Qualifiers().Count(), 0);

        // Straight at the count: the error costs what raising it costs, nothing more.
        int64_t raising = qel::bench::AllocationCount();
        try {
            throw EReadError(QStringLiteral("Stream read error"));
        } catch (const EReadError&) {
        }
        raising = qel::bench::AllocationCount() - raising;
        // The stream starts at the count, so the qualifier list reads the bad count first.
        QByteArray rest = data.mid(countAt);
        QBuffer buffer(&rest);
        buffer.open(QIODevice::ReadOnly);
        qel::BinaryReader reader(buffer);
        TqelEventQualifiers qualifiers;
        const int64_t before = qel::bench::AllocationCount();
        bool refused = false;
        try {
            qualifiers.readFromStream(reader, 151);
        } catch (const EReadError&) {
            refused = true;
        }
        // Reading the bad count allocates exactly the baseline, so nothing is reserved from the
        // count before it is refused.
        EXPECT_EQ(qel::bench::AllocationCount() - before, raising);
        EXPECT_TRUE(refused);
        EXPECT_EQ(qualifiers.Count(), 0);
    }
}

}  // namespace
