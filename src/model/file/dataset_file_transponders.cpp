// The transponders of the dataset file: the counted list of current files with its duplicate,
// vest-order and table rules, and the 100 fixed slots of older ones.
#include <algorithm>
#include <vector>

#include "foundation/translation.h"
#include "model/dataset/dataset.h"
#include "model/file/dataset_file.h"
#include "model/transponder/transponder_data.h"
#include "platform/format_text.h"

namespace qel {

namespace {

// Slots of the files before version 77.
constexpr int32_t OldSlotCount = 100;
// Antenna ids below this are no measurement-system antennas: the transponder is found under
// TPid + 1.
constexpr int32_t FirstRealAntennaID = 20;
// The smallest counted transponder block: TPid, an empty vest id and four antenna words.
constexpr int64_t MinTransponderBlockBytes = 4 + 4 + 4 * 2;

// A non-integer text counts as 0, so does one beyond 32 bits.
int32_t VestNumber(const QString& aVestID) {
    bool ok = false;
    const int32_t value = aVestID.toInt(&ok);
    return ok ? value : 0;
}

using Owned = std::vector<std::unique_ptr<TqelTransponderData>>;

void Merge(Owned& aItems, Owned& aScratch, size_t aBegin, size_t aMiddle, size_t anEnd) {
    size_t left = aBegin;
    size_t right = aMiddle;
    size_t out = aBegin;
    while (left < aMiddle && right < anEnd) {
        // The right one goes first only when strictly smaller: equal ids keep their order.
        if (CompareVestIDs(aItems[right]->VestID(), aItems[left]->VestID()) < 0) {
            aScratch[out++] = std::move(aItems[right++]);
        } else {
            aScratch[out++] = std::move(aItems[left++]);
        }
    }
    while (left < aMiddle) {
        aScratch[out++] = std::move(aItems[left++]);
    }
    while (right < anEnd) {
        aScratch[out++] = std::move(aItems[right++]);
    }
    for (size_t i = aBegin; i < anEnd; ++i) {
        aItems[i] = std::move(aScratch[i]);
    }
}

}  // namespace

int CompareVestIDs(const QString& aLeft, const QString& aRight) {
    const int32_t left = VestNumber(aLeft);
    const int32_t right = VestNumber(aRight);
    if (left != 0 && right != 0) {
        return left < right ? -1 : (left > right ? 1 : 0);
    }
    return QString::compare(aLeft, aRight, Qt::CaseSensitive);
}

void SortByVest(Owned& aTransponders) {
    // Bottom-up: no recursion, one scratch array.
    const size_t count = aTransponders.size();
    Owned scratch(count);
    for (size_t width = 1; width < count; width *= 2) {
        for (size_t begin = 0; begin + width < count; begin += 2 * width) {
            Merge(aTransponders, scratch, begin, begin + width, std::min(begin + 2 * width, count));
        }
    }
}

// Item 37 (reading step 9).
void DatasetFileReader::ReadTransponders() {
    TqelDataset& d = FDataset;
    int32_t count = OldSlotCount;
    if (V >= 15) {
        count = FStream.readI32();
    }
    for (int32_t id = 0; id < TransponderIDTable::InitialSize; ++id) {
        d.FTransponderIDToIndex.Set(id, -1);
    }
    d.FSelectedTransponder = nullptr;
    d.FSelectedLap = nullptr;
    d.FTransponders.Clear();
    if (V >= 77) {
        ReadCountedTransponders(count);
    } else {
        ReadTransponderSlots();
    }
}

void DatasetFileReader::ReadCountedTransponders(int32_t aCount) {
    TqelDataset& d = FDataset;
    if (aCount < 0 || aCount > TransponderList::MaxCount) {
        throw EDatasetFileCorrupt(QStringLiteral("Transponder count %1").arg(aCount));
    }
    FStream.checkCount(aCount, MinTransponderBlockBytes);
    d.FMaxTransponderID = 0;
    for (int32_t i = 0; i < aCount; ++i) {
        FProgress.updateMessage(Format(Translate("loading transponder %d"), {i}));
        TqelTransponderData* transponder = nullptr;
        {
            auto owned = std::make_unique<TqelTransponderData>(&d, false);
            transponder = owned.get();
            const int32_t index = d.FTransponders.Append(std::move(owned));
            // Counted at once: a block that fails leaves what was read in the list.
            d.FTransponders.Publish();
            transponder->SetTPIndex(index);
        }
        transponder->readFromStream(FStream, V, &FProgress);
        // An id the tables cannot hold is given a new one below and raises nothing here.
        if (TransponderIDTable::InRange(transponder->TPid())) {
            d.FMaxTransponderID = std::max(d.FMaxTransponderID, transponder->TPid());
        }
        Position();
    }
    // Duplicates, and ids out of range, take the next id above the highest.
    std::vector<bool> taken(TransponderIDTable::MaxID + 1, false);
    for (int32_t i = 0; i < d.FTransponders.Count(); ++i) {
        TqelTransponderData* transponder = d.FTransponders.At(i);
        const int32_t id = transponder->TPid();
        if (!TransponderIDTable::InRange(id) || taken[static_cast<size_t>(id)]) {
            transponder->setTPid(++d.FMaxTransponderID);
        }
        if (TransponderIDTable::InRange(transponder->TPid())) {
            taken[static_cast<size_t>(transponder->TPid())] = true;
        }
    }
    SettleTransponderTables();
}

// The list in vest order, each transponder entered in both tables under its new position.
void DatasetFileReader::SettleTransponderTables() {
    TqelDataset& d = FDataset;
    Owned sorted;
    sorted.reserve(static_cast<size_t>(d.FTransponders.Count()));
    while (d.FTransponders.Count() > 0) {
        sorted.push_back(d.FTransponders.Extract(d.FTransponders.Count() - 1));
    }
    std::reverse(sorted.begin(), sorted.end());
    SortByVest(sorted);
    for (auto& owned : sorted) {
        d.FTransponders.Append(std::move(owned));
        d.FTransponders.Publish();
    }
    for (int32_t i = 0; i < d.FTransponders.Count(); ++i) {
        TqelTransponderData* transponder = d.FTransponders.At(i);
        transponder->SetTPIndex(i);
        // Raises only for an id beyond the table, which only a file of 65,535 ids can force.
        d.FTransponderIDToIndex.Set(transponder->TPid(), i);
        const auto index = static_cast<int16_t>(i);
        const int32_t antenna1 = transponder->Antenna1ID();
        // Ids outside the antenna table are skipped by the table itself.
        d.FAntennaToTransponderID.Set(
            antenna1 >= FirstRealAntennaID ? antenna1 : transponder->TPid() + 1, {index, 1});
        const int32_t others[] = {transponder->Antenna2ID(), transponder->Antenna3ID(),
                                  transponder->Antenna4ID()};
        for (int32_t k = 0; k < 3; ++k) {
            if (others[k] >= FirstRealAntennaID) {
                d.FAntennaToTransponderID.Set(others[k], {index, static_cast<uint8_t>(k + 2)});
            }
        }
    }
}

void DatasetFileReader::ReadTransponderSlots() {
    TqelDataset& d = FDataset;
    for (int32_t slot = 0; slot < OldSlotCount; ++slot) {
        if (FStream.readU8() != 0) {
            FProgress.updateMessage(Format(Translate("loading transponder %d"), {slot}));
            auto owned = std::make_unique<TqelTransponderData>(&d, false);
            TqelTransponderData* transponder = owned.get();
            const int32_t index = d.FTransponders.Append(std::move(owned));
            d.FTransponders.Publish();
            d.FTransponderIDToIndex.Set(slot, index);
            transponder->SetTPIndex(index);
            transponder->setTPid(slot);
            transponder->setVestID(QString::number(slot));
            transponder->readFromStream(FStream, V, &FProgress);
        }
        Position();
    }
}

}  // namespace qel
