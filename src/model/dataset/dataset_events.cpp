#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>

#include "analysis/framework/calculation.h"
#include "analysis/sport/agility_calc.h"
#include "analysis/sport/agility_info.h"
#include "database/agility/agility_definition.h"
#include "database/agility/agility_definitions.h"
#include "model/blocks/time_on_ice.h"
#include "model/dataset/dataset.h"
#include "model/dataset/dataset_signals.h"
#include "model/groups/event.h"
#include "model/groups/marker.h"
#include "model/transponder/laps_sectors.h"
#include "model/transponder/transponder_data.h"
#include "platform/exception.h"
#include "platform/guid_text.h"

namespace {

constexpr uint8_t kEverySource = 255;
constexpr uint8_t kEveryMarkerType = 255;
constexpr int8_t kOptaSource = 10;
// The smallest event block, of the oldest versions: eight values, a one-byte source and the
// length of an empty labels text.
constexpr qint64 kLeastEventBlockBytes = 45;

// The smallest marker block of aVersion: its time, and the id, the length of an empty
// description, the symbol and the type where the version holds them.
qint64 LeastMarkerBlockBytes(int32_t aVersion) {
    return 4 + (aVersion >= 20 ? 4 : 0) + (aVersion >= 3 ? 4 : 0) + (aVersion >= 7 ? 4 : 0) +
           (aVersion >= 32 ? 4 : 0);
}

template <class List>
void CheckListIndex(const List& aList, int32_t anIndex) {
    if (anIndex < 0 || anIndex >= static_cast<int32_t>(aList.size())) {
        throw EArgumentOutOfRangeException(
            QStringLiteral("Index %1 is outside the list of %2").arg(anIndex).arg(aList.size()));
    }
}

// Takes the object out of its owning list; null when it is not there.
template <class Pointer>
Pointer Extract(std::vector<Pointer>& aList, const typename Pointer::element_type* anItem) {
    const auto found = std::find_if(aList.begin(), aList.end(),
                                    [anItem](const auto& aOwn) { return aOwn.get() == anItem; });
    if (found == aList.end()) {
        return nullptr;
    }
    Pointer item = std::move(*found);
    aList.erase(found);
    return item;
}

// Inserts before the first listed item with a later time than aTime, as a scan from the front
// finds it; while the list runs by time a binary search finds the same place. The list keeps
// running by time while the item's own time fits between its neighbours'.
template <class Pointer, class TimeOf>
auto* InsertByTime(std::vector<Pointer>& aList, bool& aByTime, Pointer anItem, int32_t aTime,
                   TimeOf aTimeOf) {
    const auto later = [&aTimeOf, aTime](const auto& anOther) { return aTimeOf(*anOther) > aTime; };
    // A file holds its items by time: most insertions append, without touching the list.
    const bool appends = aByTime && (aList.empty() || !later(aList.back()));
    const auto place = appends ? aList.end()
                       : aByTime
                           ? std::partition_point(aList.begin(), aList.end(), std::not_fn(later))
                           : std::find_if(aList.begin(), aList.end(), later);
    const auto at = aList.insert(place, std::move(anItem));
    const int32_t own = aTimeOf(**at);
    aByTime = aByTime && (at == aList.begin() || aTimeOf(**std::prev(at)) <= own) &&
              (std::next(at) == aList.end() || own <= aTimeOf(**std::next(at)));
    (*at)->setListed();
    return at->get();
}

// Lambdas, not functions: InsertByTime inlines them instead of calling through a pointer.
constexpr auto EventStartOf = [](const TqelEvent& anEvent) { return anEvent.TimeStart(); };

constexpr auto MarkerTimeOf = [](const TqelMarker& aMarker) { return aMarker.TimeposInMS(); };

QUuid GuidOrNew(const QString& aText) {
    if (!aText.isEmpty()) {
        try {
            return qel::StringToGuid(aText);
        } catch (const EConvertError&) {
            // A malformed GUID is replaced without a word.
        }
    }
    return qel::NewGuid();
}

}  // namespace

// --- Events ---

TqelEvent* TqelDataset::AddEvent(int8_t aSource, int32_t aTimeStart, int32_t aTimeEnd,
                                 int32_t aAthleteID, int32_t aTargetID, const QString& aLabel,
                                 double aX, double aY, int32_t aEventKind) {
    TqelEvent* event = nullptr;
    {
        std::lock_guard lock(FModelLock);
        auto created = FEventPool.Make(this, ++FLastEventID);
        created->SetValues(aSource, aTimeStart, aTimeEnd, aAthleteID, aTargetID, aX, aY, 0, aLabel,
                           aEventKind);
        // By the given start, not the stored one: a negative start goes before the zeros.
        event = InsertByTime(FEvents, FEventsByTime, std::move(created), aTimeStart, EventStartOf);
    }
    NotifyItemAdded(event, itemEvent, event->ID());
    return event;
}

int32_t TqelDataset::NextEventID() {
    std::lock_guard lock(FModelLock);
    return ++FLastEventID;
}

void TqelDataset::deleteEvent(TqelEvent* anEvent) {
    deleteEventNear(anEvent, std::numeric_limits<size_t>::max());
}

std::optional<size_t> TqelDataset::ListedEventIndex(const TqelEvent* anEvent, size_t aHint) const {
    if (aHint < FEvents.size() && FEvents[aHint].get() == anEvent) {
        return aHint;
    }
    const auto found = std::find_if(FEvents.begin(), FEvents.end(),
                                    [anEvent](const auto& aOwn) { return aOwn.get() == anEvent; });
    if (found == FEvents.end()) {
        return std::nullopt;
    }
    return static_cast<size_t>(found - FEvents.begin());
}

void TqelDataset::deleteEventNear(TqelEvent* anEvent, size_t aHint) {
    if (!anEvent) {
        return;
    }
    {
        std::lock_guard lock(FModelLock);
        const std::optional<size_t> index = ListedEventIndex(anEvent, aHint);
        if (!index) {
            return;
        }
        aHint = *index;
    }
    if (FSelectedEvent == anEvent) {
        setSelectedEvent(nullptr);
    }
    const int32_t id = anEvent->ID();
    NotifyItemDeleting(anEvent, itemEvent, id);
    {
        // The notice may have changed the list.
        std::lock_guard lock(FModelLock);
        const std::optional<size_t> index = ListedEventIndex(anEvent, aHint);
        if (index) {
            FEvents.erase(FEvents.begin() + static_cast<std::ptrdiff_t>(*index));
            if (FTimeOnIce) {
                FTimeOnIce->ForgetEvent(anEvent);
            }
        }
    }
    NotifyItemDeleted(itemEvent, id);
}

void TqelDataset::deleteEvent(int32_t anID) {
    deleteEvent(findEventByID(anID));
}

void TqelDataset::clearEvents(uint8_t aSource, int32_t aFromInMS, int32_t aToInMS) {
    if (aSource == kEverySource) {
        if (FSelectedEvent) {
            setSelectedEvent(nullptr);
        }
        {
            std::lock_guard lock(FModelLock);
            FEvents.clear();
            FEventsByTime = true;
            if (FTimeOnIce) {
                FTimeOnIce->ForgetAllEvents();
            }
        }
        NotifyItemsCleared(itemEvent);
        return;
    }
    const int32_t from = aFromInMS > 0 ? aFromInMS : 0;
    const int32_t to = aToInMS > 0 ? aToInMS : DurationInMS();
    const auto matches = [&](const TqelEvent& anEvent) {
        return static_cast<uint8_t>(anEvent.Source()) == aSource &&
               ((from <= anEvent.TimeStart() && anEvent.TimeStart() <= to) || from == to);
    };
    if (FSubscribers.Empty()) {
        RemoveEventsInOnePass(matches);
        return;
    }
    // Each event deleted on its own, back to front, so every notice sees the list as it is.
    int32_t i = EventCount() - 1;
    for (;;) {
        TqelEvent* event = nullptr;
        {
            std::lock_guard lock(FModelLock);
            i = std::min(i, static_cast<int32_t>(FEvents.size()) - 1);
            while (i >= 0 && !matches(*FEvents[static_cast<size_t>(i)])) {
                --i;
            }
            if (i < 0) {
                return;
            }
            event = FEvents[static_cast<size_t>(i)].get();
        }
        deleteEventNear(event, static_cast<size_t>(i));
        --i;
    }
}

void TqelDataset::RemoveEventsInOnePass(const std::function<bool(const TqelEvent&)>& aMatches) {
    // Without subscribers a notice only marks the dataset modified: the same outcome as deleting
    // one by one, without scanning the list again for every event.
    if (FSelectedEvent && aMatches(*FSelectedEvent)) {
        setSelectedEvent(nullptr);
    }
    std::vector<int32_t> removedIDs;
    {
        std::lock_guard lock(FModelLock);
        const auto kept =
            std::stable_partition(FEvents.begin(), FEvents.end(),
                                  [&aMatches](const auto& anOwn) { return !aMatches(*anOwn); });
        for (auto it = kept; it != FEvents.end(); ++it) {
            removedIDs.push_back((*it)->ID());
            if (FTimeOnIce) {
                FTimeOnIce->ForgetEvent(it->get());
            }
        }
        FEvents.erase(kept, FEvents.end());
    }
    for (auto id = removedIDs.rbegin(); id != removedIDs.rend(); ++id) {
        NotifyItemDeleted(itemEvent, *id);
    }
}

TqelEvent* TqelDataset::findEventByID(int32_t anID) const {
    std::lock_guard lock(FModelLock);
    for (const auto& event : FEvents) {
        if (event->ID() == anID) {
            return event.get();
        }
    }
    return nullptr;
}

TqelEvent* TqelDataset::GetEvent(int32_t anIndex) const {
    std::lock_guard lock(FModelLock);
    CheckListIndex(FEvents, anIndex);
    return FEvents[static_cast<size_t>(anIndex)].get();
}

int32_t TqelDataset::EventCount() const {
    std::lock_guard lock(FModelLock);
    return static_cast<int32_t>(FEvents.size());
}

void TqelDataset::EventsSortOnTime() {
    std::lock_guard lock(FModelLock);
    std::stable_sort(FEvents.begin(), FEvents.end(), [](const auto& aLeft, const auto& aRight) {
        if (aLeft->TimeStart() != aRight->TimeStart()) {
            return aLeft->TimeStart() < aRight->TimeStart();
        }
        return aLeft->EventKind() > aRight->EventKind();
    });
    FEventsByTime = true;
}

bool TqelDataset::HasOptaEvents() const {
    std::lock_guard lock(FModelLock);
    return std::any_of(FEvents.begin(), FEvents.end(),
                       [](const auto& e) { return e->Source() == kOptaSource; });
}

void TqelDataset::notifyEventChanged(TqelEvent* anEvent) {
    NotifyItemChanged(anEvent, itemEvent, anEvent->ID());
}

void TqelDataset::EventTimeMoved() {
    std::lock_guard lock(FModelLock);
    FEventsByTime = false;
}

void TqelDataset::NotifyEventsRefresh() {
    NotifyItemSelected(nullptr, itemEvent, -1);
}

void TqelDataset::ReportEventToAllClients(uint8_t aKind, int32_t aValue1, int32_t aValue2,
                                          int32_t aValue3, int32_t aValue4, int32_t aValue5) {
    if (Recording() && FCallBack) {
        FCallBack->ReportEventToAllClients(aKind, aValue1, aValue2, aValue3, aValue4, aValue5);
    }
}

TqelEvent* TqelDataset::ListLoadedEvent(qel::BinaryReader& aStream, int32_t aVersion,
                                        const TqelEvent* aLike, qel::StreamShare aShare) {
    auto loaded = FEventPool.MakeLocked(this, 0);
    loaded->readFromStream(aStream, aVersion, aLike, aShare);
    FLastEventID = std::max(FLastEventID, loaded->ID());
    FEventsByTime =
        FEventsByTime && (FEvents.empty() || FEvents.back()->TimeStart() <= loaded->TimeStart());
    TqelEvent* event = FEvents.emplace_back(std::move(loaded)).get();
    event->setListed();
    return event;
}

TqelEvent* TqelDataset::LoadEvent(qel::BinaryReader& aStream, int32_t aVersion) {
    TqelEvent* event = nullptr;
    {
        // Held while reading: the last event, whose texts an equal block shares, stays listed.
        std::lock_guard lock(FModelLock);
        event = ListLoadedEvent(aStream, aVersion, FEvents.empty() ? nullptr : FEvents.back().get(),
                                qel::StreamShare::AnyThread);
    }
    NotifyItemAdded(event, itemEvent, event->ID());
    return event;
}

void TqelDataset::LoadEvents(qel::BinaryReader& aStream, int32_t aVersion, int32_t aCount) {
    // Each event re-enters the lock without an atomic operation. While the dataset loads no
    // notice goes out, so nothing runs under the lock that could wait on another thread, and no
    // other thread reaches the events read until the lock is let go: their texts are shared
    // among them alone, not with the events listed before, which may be held anywhere.
    std::lock_guard lock(FModelLock);
    const qel::StreamShare share =
        Loading() ? qel::StreamShare::ThisRead : qel::StreamShare::AnyThread;
    // Room for no more than the bytes left can hold: a count that a broken file overstates
    // reserves nothing beyond them.
    const qint64 fit = aStream.bytesLeft() / kLeastEventBlockBytes;
    FEvents.reserve(FEvents.size() + static_cast<size_t>(std::clamp<qint64>(aCount, 0, fit)));
    const TqelEvent* like =
        share == qel::StreamShare::ThisRead || FEvents.empty() ? nullptr : FEvents.back().get();
    for (int32_t i = 0; i < aCount; ++i) {
        TqelEvent* event = ListLoadedEvent(aStream, aVersion, like, share);
        NotifyItemAdded(event, itemEvent, event->ID());
        like = event;
    }
}

// --- Markers ---

TqelMarker* TqelDataset::addMarker(int32_t aPlayPosInMS, const QString& aDescription,
                                   int8_t aMarkerType, int32_t aSymbol, const QString& aGUID) {
    int32_t id = 0;
    {
        std::lock_guard lock(FModelLock);
        id = ++FLastMarkerID;
    }
    // Not yet listed nor initialized: its setters notify nothing, but the time reaches the
    // database row.
    auto created = FMarkerPool.Make(this, aDescription, id, GuidOrNew(aGUID));
    created->setMarkerType(aMarkerType);
    if (aSymbol != 0) {
        created->setSymbol(aSymbol);
    }
    created->setTimeposInMS(aPlayPosInMS);
    TqelMarker* marker = nullptr;
    {
        std::lock_guard lock(FModelLock);
        marker =
            InsertByTime(FMarkers, FMarkersByTime, std::move(created), aPlayPosInMS, MarkerTimeOf);
    }
    NotifyItemAdded(marker, itemMarker, marker->ID());
    return marker;
}

void TqelDataset::deleteMarker(TqelMarker* aMarker) {
    if (!aMarker) {
        return;
    }
    if (FSelectedMarker == aMarker) {
        setSelectedMarker(nullptr);
    }
    const int32_t id = aMarker->ID();
    NotifyItemDeleting(aMarker, itemMarker, id);
    {
        std::lock_guard lock(FModelLock);
        Extract(FMarkers, aMarker).reset();
    }
    NotifyItemDeleted(itemMarker, id);
}

void TqelDataset::clearMarkers(uint8_t aMarkerType) {
    if (aMarkerType == kEveryMarkerType) {
        if (FSelectedMarker) {
            setSelectedMarker(nullptr);
        }
        {
            std::lock_guard lock(FModelLock);
            FMarkers.clear();
            FMarkersByTime = true;
        }
        NotifyItemsCleared(itemMarker);
        return;
    }
    int32_t i = MarkerCount() - 1;
    for (;;) {
        TqelMarker* marker = nullptr;
        {
            std::lock_guard lock(FModelLock);
            i = std::min(i, static_cast<int32_t>(FMarkers.size()) - 1);
            while (i >= 0 && static_cast<uint8_t>(FMarkers[static_cast<size_t>(i)]->MarkerType()) !=
                                 aMarkerType) {
                --i;
            }
            if (i < 0) {
                return;
            }
            marker = FMarkers[static_cast<size_t>(i)].get();
        }
        deleteMarker(marker);
        --i;
    }
}

TqelMarker* TqelDataset::findMarkerByGUID(const QUuid& aGUID) const {
    std::lock_guard lock(FModelLock);
    for (const auto& marker : FMarkers) {
        if (marker->GUID() == aGUID) {
            return marker.get();
        }
    }
    return nullptr;
}

TqelMarker* TqelDataset::findMarkerByID(int32_t anID) const {
    std::lock_guard lock(FModelLock);
    for (const auto& marker : FMarkers) {
        if (marker->ID() == anID) {
            return marker.get();
        }
    }
    return nullptr;
}

TqelMarker* TqelDataset::findMarkerByTime(int32_t aPlayPosInMS) const {
    std::lock_guard lock(FModelLock);
    for (const auto& marker : FMarkers) {
        if (marker->TimeposInMS() == aPlayPosInMS) {
            return marker.get();
        }
        if (marker->TimeposInMS() > aPlayPosInMS) {
            break;
        }
    }
    return nullptr;
}

TqelMarker* TqelDataset::FindClosestMarker(int32_t aPlayPosInMS, int32_t aRange) const {
    std::lock_guard lock(FModelLock);
    const int64_t low = int64_t{aPlayPosInMS} - aRange;
    const int64_t high = int64_t{aPlayPosInMS} + aRange;
    TqelMarker* closest = nullptr;
    int64_t closestDistance = 0;
    for (const auto& marker : FMarkers) {
        const int64_t time = marker->TimeposInMS();
        if (time > high) {
            break;
        }
        if (time <= low || time >= high) {
            continue;
        }
        const int64_t distance = std::abs(time - aPlayPosInMS);
        if (!closest || distance < closestDistance) {
            closest = marker.get();
            closestDistance = distance;
        }
    }
    return closest;
}

TqelMarker* TqelDataset::getMarker(int32_t anIndex) const {
    std::lock_guard lock(FModelLock);
    CheckListIndex(FMarkers, anIndex);
    return FMarkers[static_cast<size_t>(anIndex)].get();
}

int32_t TqelDataset::MarkerCount() const {
    std::lock_guard lock(FModelLock);
    return static_cast<int32_t>(FMarkers.size());
}

int32_t TqelDataset::FindMarkerLowestTime() const {
    std::lock_guard lock(FModelLock);
    if (FMarkers.empty()) {
        return 0;
    }
    int32_t lowest = FMarkers.front()->TimeposInMS();
    for (const auto& marker : FMarkers) {
        lowest = std::min(lowest, marker->TimeposInMS());
    }
    return lowest;
}

int32_t TqelDataset::FindMarkerHighestTime() const {
    std::lock_guard lock(FModelLock);
    if (FMarkers.empty()) {
        return DurationInMS();
    }
    int32_t highest = FMarkers.front()->TimeposInMS();
    for (const auto& marker : FMarkers) {
        highest = std::max(highest, marker->TimeposInMS());
    }
    return highest;
}

int32_t TqelDataset::LastStartMarkerTimeInMS(int32_t aTimeStampInMS) const {
    std::lock_guard lock(FModelLock);
    for (auto it = FMarkers.rbegin(); it != FMarkers.rend(); ++it) {
        const TqelMarker& marker = **it;
        if (marker.MarkerType() == TqelMarker::StartMarker &&
            marker.TimeposInMS() < aTimeStampInMS) {
            return marker.TimeposInMS();
        }
    }
    return -1;
}

bool TqelDataset::StartMarkerPassed(int32_t aTimeStampInMS) const {
    return LastStartMarkerTimeInMS(aTimeStampInMS) != -1;
}

void TqelDataset::notifyMarkerChanged(TqelMarker* aMarker) {
    NotifyItemChanged(aMarker, itemMarker, aMarker->ID());
}

void TqelDataset::MarkerTimeMoved() {
    std::lock_guard lock(FModelLock);
    FMarkersByTime = false;
}

TqelMarker* TqelDataset::ListLoadedMarker(qel::BinaryReader& aStream, int32_t aVersion,
                                          const TqelMarker* aLike, qel::StreamShare aShare) {
    // Read whole before it is listed: a block that breaks off enters nothing. The block holds no
    // GUID; the marker is entered like a new one, with a GUID of its own, drawn when first asked
    // for.
    auto loaded = FMarkerPool.MakeLocked(this, QString(), -1, QUuid());
    loaded->readFromStream(aStream, aVersion, aLike, aShare);
    const int32_t drawn = ++FLastMarkerID;
    if (loaded->ID() == -1) {
        loaded->setID(drawn);
    } else {
        FLastMarkerID = std::max(FLastMarkerID, loaded->ID());
    }
    const int32_t time = loaded->TimeposInMS();
    return InsertByTime(FMarkers, FMarkersByTime, std::move(loaded), time, MarkerTimeOf);
}

void TqelDataset::AnnounceLoadedMarker(TqelMarker* aMarker) {
    // What a marker entered with a time or a description writes while recording.
    if (aMarker->TimeposInMS() != 0 || !aMarker->Description().isEmpty()) {
        aMarker->SaveToDatabase();
    }
    NotifyItemAdded(aMarker, itemMarker, aMarker->ID());
}

TqelMarker* TqelDataset::LoadMarker(qel::BinaryReader& aStream, int32_t aVersion) {
    TqelMarker* marker = nullptr;
    {
        // Held while reading: the last marker, whose description an equal block shares, stays.
        std::lock_guard lock(FModelLock);
        marker =
            ListLoadedMarker(aStream, aVersion, FMarkers.empty() ? nullptr : FMarkers.back().get(),
                             qel::StreamShare::AnyThread);
    }
    AnnounceLoadedMarker(marker);
    return marker;
}

int32_t TqelDataset::LoadMarkers(qel::BinaryReader& aStream, int32_t aVersion, int32_t aCount,
                                 const std::function<void()>& aBetweenBatches) {
    // A batch takes a few microseconds: progress shown after each looks no different from
    // progress after every marker, and the lock is taken once for many.
    constexpr int32_t kBatch = 256;
    std::array<TqelMarker*, kBatch> listed{};
    // While the dataset loads no notice goes out: no other thread reaches a marker of a batch
    // before the lock is let go, and the descriptions are shared within the batch alone.
    const qel::StreamShare share =
        Loading() ? qel::StreamShare::ThisRead : qel::StreamShare::AnyThread;
    {
        // As for the events: no room beyond what the bytes left can hold.
        const qint64 fit = aStream.bytesLeft() / LeastMarkerBlockBytes(aVersion);
        std::lock_guard lock(FModelLock);
        FMarkers.reserve(FMarkers.size() + static_cast<size_t>(std::clamp<qint64>(aCount, 0, fit)));
    }
    int32_t highest = 0;
    for (int32_t first = 0; first < aCount; first += kBatch) {
        const int32_t size = std::min(kBatch, aCount - first);
        int32_t done = 0;
        std::exception_ptr failure;
        {
            std::lock_guard lock(FModelLock);
            const TqelMarker* like = share == qel::StreamShare::ThisRead || FMarkers.empty()
                                         ? nullptr
                                         : FMarkers.back().get();
            try {
                for (; done < size; ++done) {
                    TqelMarker* marker = ListLoadedMarker(aStream, aVersion, like, share);
                    if (aVersion < 20) {
                        ++FLastMarkerID;
                    }
                    listed[static_cast<size_t>(done)] = marker;
                    like = share == qel::StreamShare::ThisRead ? marker : FMarkers.back().get();
                }
            } catch (...) {
                failure = std::current_exception();
            }
        }
        // The markers listed before a block that broke off are written and notified first.
        for (int32_t i = 0; i < done; ++i) {
            TqelMarker* marker = listed[static_cast<size_t>(i)];
            AnnounceLoadedMarker(marker);
            highest = std::max(highest, marker->ID());
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        if (aBetweenBatches) {
            aBetweenBatches();
        }
    }
    return highest;
}

// --- Selections ---

void TqelDataset::setSelectedEvent(TqelEvent* aValue) {
    FSelectedEvent = aValue;
    NotifyItemSelected(aValue, itemEvent, aValue ? aValue->ID() : 0);
}

void TqelDataset::setSelectedMarker(TqelMarker* aValue) {
    FSelectedMarker = aValue;
    NotifyItemSelected(aValue, itemMarker, aValue ? aValue->ID() : 0);
}

void TqelDataset::setSelectedLap(TqelLap* aValue) {
    FSelectedLap = aValue;
    NotifyItemSelected(aValue, itemLap, aValue ? aValue->LapNumber() : 0);
}

// --- Agility definitions ---

void TqelDataset::AddAgilityDef(int32_t aAglID) {
    // The cadence thread steps a transponder under this lock: no course changes under a step.
    std::lock_guard lock(FModelLock);
    TqeldbAgilityDef* definition = nullptr;
    if (FAgilityDefs) {
        // Open answers only with a database; a listed definition serves without one.
        definition = FAgilityDefs->Open(aAglID);
        if (!definition) {
            definition = FAgilityDefs->GetDefinitionByID(aAglID);
        }
    }
    if (!definition) {
        return;
    }
    for (int32_t i = 0; i < TransponderCount(); ++i) {
        if (TqelCalculation* calculation = FTransponders.At(i)->Calculation()) {
            calculation->AddAgility(definition);
        }
    }
}

void TqelDataset::RemoveAgilityDef(int32_t aAglID) {
    std::lock_guard lock(FModelLock);
    // Every calculation lets go of the definition before it is freed.
    for (int32_t i = 0; i < TransponderCount(); ++i) {
        if (TqelCalculation* calculation = FTransponders.At(i)->Calculation()) {
            calculation->RemoveAgility(aAglID);
        }
    }
    if (FAgilityDefs) {
        FAgilityDefs->RemoveDefinitionByID(aAglID);
    }
}

void TqelDataset::StopAllRunningTestes(int32_t aTPidExclude, int32_t aAgilDefID) {
    std::lock_guard lock(FModelLock);
    for (int32_t i = 0; i < TransponderCount(); ++i) {
        TqelTransponderData& transponder = *FTransponders.At(i);
        TqelCalculation* calculation = transponder.Calculation();
        if (transponder.TPid() == aTPidExclude || !calculation) {
            continue;
        }
        {
            std::lock_guard calculationLock(calculation->ResultLock());
            const TqelAgilityInfo& info = *calculation->AgilityInfo();
            for (int32_t c = 0; c < info.Count(); ++c) {
                TqelAgilityCalc& agility = *info.GetItem(c);
                if (agility.AgilityID() != aAgilDefID) {
                    continue;
                }
                for (size_t r = agility.RunningTests().size(); r-- > 0;) {
                    agility.MarkTestAsInvalid(agility.RunningTests()[r].get());
                }
            }
        }
        // The deleting notices go out without the calculation's lock.
        calculation->RunPendingAgilityCalls();
    }
}
