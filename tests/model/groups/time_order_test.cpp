/*
 * Drives seeded random sequences of edits through the dataset's event and marker lists and, after
 * every step, compares the dataset's order with a model vector the test keeps itself. Each
 * operation updates the model by the rule the list is expected to follow. Added items and loaded
 * markers are placed as scanned, and loaded events are appended. Time edits and stream reads move
 * nothing, EventsSortOnTime is a stable sort, and a delete removes the item. The fixed seed makes
 * a reported step number point at the same state on every run.
 */
#include <QBuffer>
#include <algorithm>
#include <random>
#include <vector>

#include "model/groups/event.h"
#include "model/groups/event_fixtures.h"
#include "model/groups/groups_fixture.h"
#include "model/groups/marker.h"

namespace {

using qel::test::GroupsFixture;

// Random additions, loads, time edits, sorts, deletions and clears, each followed by a check
// that the list holds the order a scan from the front would have built: a new item goes before
// the first one with a later time than its own, whatever order earlier edits left.
class ListTimeOrder : public GroupsFixture {
protected:
    // Inserts before the first item whose current time is strictly later, so an equal time lands
    // after its equals. Times are read when inserting, not when items were entered: with times
    // [500, 100] left by an edit, a new 200 goes at index 0, before 500.
    template <class T, class TimeOf>
    static void InsertAsScanned(std::vector<T*>& anExpected, T* anItem, int32_t aTime,
                                TimeOf aTimeOf) {
        const auto at = std::find_if(anExpected.begin(), anExpected.end(),
                                     [&](T* anOther) { return aTimeOf(anOther) > aTime; });
        anExpected.insert(at, anItem);
    }
    // Few distinct times, so that equal times are common; some below 0.
    int32_t AnyTime() { return std::uniform_int_distribution<int32_t>(-3, 12)(random) * 100; }
    // Needs aCount of at least 1; each test takes its adding branch whenever the model is empty,
    // so index-drawing branches always have an item.
    size_t AnyIndex(size_t aCount) {
        return std::uniform_int_distribution<size_t>(0, aCount - 1)(random);
    }
    // Draws 0 to 99, so the branch thresholds in the tests read as percentages.
    int AnyStep() { return std::uniform_int_distribution<int>(0, 99)(random); }
    // aBlock is a copy, so the fixture stays unchanged; the four bytes at offset 4 become the time
    // as FieldBytes writes an int32.
    static QByteArray BlockAt(QByteArray aBlock, int32_t aTime) {
        return aBlock.replace(4, 4, FieldBytes().i32(aTime).data());
    }
    // Every other block ends right after the time: its read raises with the time already moved.
    template <class Read>
    void ReadBlockIntoListed(const QByteArray& aBlock, Read aRead) {
        // Either way the model is left alone, so the next comparison checks that neither a whole
        // nor a failed read reorders the item.
        if (AnyStep() % 2 == 0) {
            ReadBlock(aBlock, aRead);
        } else {
            // left(8) keeps bytes 0 to 7, ending just after the time BlockAt wrote at offset 4.
            EXPECT_THROW(ReadBlock(aBlock.left(8), aRead), EReadError);
        }
    }
    template <class Read>
    static void ReadBlock(QByteArray aBlock, Read aRead) {
        QBuffer buffer(&aBlock);
        buffer.open(QIODevice::ReadOnly);
        qel::BinaryReader reader(buffer);
        aRead(reader);
    }
    std::vector<TqelEvent*> ListedEvents() const {
        std::vector<TqelEvent*> events;
        for (int32_t i = 0; i < dataset.EventCount(); ++i) {
            events.push_back(dataset.GetEvent(i));
        }
        return events;
    }
    std::vector<TqelMarker*> ListedMarkers() const {
        std::vector<TqelMarker*> markers;
        for (int32_t i = 0; i < dataset.MarkerCount(); ++i) {
            markers.push_back(dataset.getMarker(i));
        }
        return markers;
    }

    std::mt19937 random{76};
};

TEST_F(ListTimeOrder, EventsGoWhereAScanFromTheFrontPutsThem) {
    const auto start = [](const TqelEvent* anEvent) { return anEvent->TimeStart(); };
    std::vector<TqelEvent*> expected;
    for (int step = 0; step < 3000; ++step) {
        const int kind = AnyStep();
        // Adds 50%, loads 10%, start edits 6%, stream reads 3%, SetValues 3%, sorts 4%, deletes
        // 22%, clears 2%.
        if (kind < 50 || expected.empty()) {
            const int32_t time = AnyTime();
            TqelEvent* event =
                dataset.AddEvent(1, time, 0, 0, 0, QString(), 0, 0, AnyStep() % 3 + 1);
            InsertAsScanned(expected, event, time, start);
        } else if (kind < 60) {
            // A loaded event is appended to the model, not scanned in like an added one.
            ReadBlock(BlockAt(qel::test::EventFixture151(), AnyTime()),
                      [&](auto& aReader) { expected.push_back(dataset.LoadEvent(aReader, 151)); });
        } else if (kind < 66) {
            // No model change: a new start time must not move the event.
            expected[AnyIndex(expected.size())]->setTimeStart(AnyTime());
        } else if (kind < 69) {
            TqelEvent* event = expected[AnyIndex(expected.size())];
            ReadBlockIntoListed(BlockAt(qel::test::EventFixture151(), AnyTime()),
                                [&](auto& aReader) { event->readFromStream(aReader, 151); });
        } else if (kind < 72) {
            expected[AnyIndex(expected.size())]->SetValues(1, AnyTime(), 0, 0, 0, 0, 0, 0,
                                                           QString(), 1);
        } else if (kind < 76) {
            dataset.EventsSortOnTime();
            // Model of EventsSortOnTime: earlier start first, on equal starts the higher EventKind
            // first, on full ties the earlier order kept.
            std::stable_sort(expected.begin(), expected.end(), [](auto* aLeft, auto* aRight) {
                if (aLeft->TimeStart() != aRight->TimeStart()) {
                    return aLeft->TimeStart() < aRight->TimeStart();
                }
                return aLeft->EventKind() > aRight->EventKind();
            });
        } else if (kind < 98) {
            const size_t index = AnyIndex(expected.size());
            dataset.deleteEvent(expected[index]);
            expected.erase(expected.begin() + static_cast<ptrdiff_t>(index));
        } else {
            dataset.clearEvents(255, 0, 0);
            expected.clear();
        }
        ASSERT_EQ(ListedEvents(), expected) << "step " << step;
    }
}

TEST_F(ListTimeOrder, MarkersGoWhereAScanFromTheFrontPutsThem) {
    const auto time = [](const TqelMarker* aMarker) { return aMarker->TimeposInMS(); };
    std::vector<TqelMarker*> expected;
    for (int step = 0; step < 3000; ++step) {
        const int kind = AnyStep();
        // Adds 60%, loads 5%, time edits 7%, stream reads 3%, deletes 23%, clears 2%.
        if (kind < 60 || expected.empty()) {
            const int32_t at = AnyTime();
            InsertAsScanned(expected, dataset.addMarker(at, QString(), 0, 0, QString()), at, time);
        } else if (kind < 65) {
            ReadBlock(BlockAt(qel::test::MarkerFixture151(), AnyTime()), [&](auto& aReader) {
                // Entered like a new marker, at the block's time.
                TqelMarker* marker = dataset.LoadMarker(aReader, 151);
                InsertAsScanned(expected, marker, marker->TimeposInMS(), time);
            });
        } else if (kind < 72) {
            expected[AnyIndex(expected.size())]->setTimeposInMS(AnyTime());
        } else if (kind < 75) {
            TqelMarker* marker = expected[AnyIndex(expected.size())];
            ReadBlockIntoListed(BlockAt(qel::test::MarkerFixture151(), AnyTime()),
                                [&](auto& aReader) { marker->readFromStream(aReader, 151); });
        } else if (kind < 98) {
            const size_t index = AnyIndex(expected.size());
            dataset.deleteMarker(expected[index]);
            expected.erase(expected.begin() + static_cast<ptrdiff_t>(index));
        } else {
            dataset.clearMarkers(255);
            expected.clear();
        }
        ASSERT_EQ(ListedMarkers(), expected) << "step " << step;
    }
}

}  // namespace
