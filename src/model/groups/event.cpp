/*
 * Holds one event of a dataset: its times, symbol, source, athlete and target, position, kind,
 * outcome, qualifier list and sorted label list. Setters store a value under the dataset's model
 * lock and then tell the dataset about the change; an event that is listed also reports start
 * moves. Reading follows the file version and can take an earlier event (aLike) to share strings
 * and label lists. When the labels text in the stream matches that event's, it is skipped or
 * compared in place instead of being parsed again. writeToStream always writes the newest layout,
 * which readFromStream reads back at version 136 or later.
 */
#include "model/groups/event.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "foundation/stream_strings.h"
#include "foundation/text_utils.h"
#include "model/dataset/dataset.h"
#include "model/groups/model_lock.h"
#include "platform/exception.h"
#include "platform/text_compare.h"

namespace {

// Bytes of the smallest qualifier block: its id and two empty strings.
constexpr qint64 kMinQualifierBytes = 12;
// Before this version the event type holds a set of kinds, one bit each.
constexpr int32_t kKindSetBeforeVersion = 134;
constexpr int32_t kHighestKind = evkOffside;
// The values before the qualifiers, from version 135 on: id, start, end, symbol, source,
// athlete, target, x, y, type and outcome.
constexpr size_t kFixedValueBytes = 52;

// The highest kind whose bit is set; 0 when none.
int32_t KindOfSet(int32_t aKindSet) {
    // Scans from the highest kind down, so the highest set bit wins. For example, a set of 0b1010
    // (bits 1 and 3) gives 3. Bit 0 is never tested, so a set holding only bit 0 gives 0.
    const auto bits = static_cast<uint32_t>(aKindSet);
    for (int32_t kind = kHighestKind; kind > 0; --kind) {
        if (bits & (1u << kind)) {
            return kind;
        }
    }
    return 0;
}

// Whether the aCount code units at aUnits (in the host's order, at any alignment) are what
// LabelsText() writes for aLabels and read back as the same labels: none holds a line break, nor
// a blank that trimming the whole text takes off.
bool IsLabelsTextOf(const void* aUnits, qsizetype aCount, const QStringList& aLabels) {
    // The units are compared as bytes, two per unit, so they need no alignment. For example,
    // labels {"a","b"} match exactly six units: a CR LF b CR LF.
    const auto* bytes = static_cast<const char*>(aUnits);
    const auto lineEnd = [](QChar aChar) { return aChar == u'\r' || aChar == u'\n'; };
    constexpr QStringView kLineBreak = u"\r\n";
    qsizetype at = 0;
    for (const QString& label : aLabels) {
        const qsizetype end = at + label.size();
        // The end + 2 test keeps each comparison inside the aCount units before anything is read.
        if (end + 2 > aCount || !qel::SameUnitsAt(bytes + 2 * at, label) ||
            !qel::SameUnitsAt(bytes + 2 * end, kLineBreak) ||
            std::any_of(label.begin(), label.end(), lineEnd)) {
            return false;
        }
        at = end + 2;
    }
    // at == aCount rejects units left after the last CR LF. The blank tests match the trim that
    // SetLabels does, which would otherwise change the labels read back.
    return at == aCount && (aLabels.isEmpty() || (!aLabels.front().isEmpty() &&
                                                  aLabels.front().front().unicode() > u' ' &&
                                                  aLabels.back().back().unicode() > u' '));
}

// Consumes the labels text next in the stream when it is that of aLabels, compared where the
// reader holds it (little-endian, as the host's units are here); false, consuming nothing, when
// it is not or the reader does not hold it whole.
bool SkipLabelsTextOf(qel::BinaryReader& aStream, const QStringList& aLabels) {
    // On a big-endian host this always refuses, and the caller falls back to reading the string in
    // full.
    if constexpr (std::endian::native != std::endian::little) {
        return false;
    }
    // Only bytes already in the reader's buffer are examined. A string that runs past the buffer
    // is refused without consuming anything.
    const qint64 held = aStream.bufferedBytes();
    if (held < 4) {
        return false;
    }
    uint32_t word;
    std::memcpy(&word, aStream.buffered(), sizeof word);
    // The flag bit marks a text of 16-bit units and the rest of the word is the unit count. For
    // example, a count of 6 needs 4 + 12 = 16 bytes held.
    const int64_t count = word & ~qel::kStreamStringUnicodeFlag;
    if ((word & qel::kStreamStringUnicodeFlag) == 0 || 4 + 2 * count > held ||
        !IsLabelsTextOf(aStream.buffered() + 4, count, aLabels)) {
        return false;
    }
    // Skips the 4-byte count word and the units only after the whole text has matched.
    aStream.skipBuffered(4 + 2 * count);
    return true;
}

// Label texts up to this size are read without allocating.
constexpr qsizetype kLabelsTextUnits = 256;

}  // namespace

// --- Qualifiers ---

TqelEventQualifier* TqelEventQualifiers::Add(int32_t anID, const QString& aDescription,
                                             const QString& aValue) {
    // ID 0 is never looked up, so each Add with ID 0 makes a new item. A nonzero ID that is
    // already present returns that item, leaving its description and value as they were.
    if (anID != 0) {
        if (TqelEventQualifier* existing = ItemByID(anID)) {
            return existing;
        }
    }
    TqelEventQualifier* qualifier = New();
    qualifier->ID = anID;
    qualifier->Description = aDescription;
    qualifier->Value = aValue;
    return qualifier;
}

// The first item lives inline in FFirst and needs no allocation; every later one is heap-allocated
// in FMore.
TqelEventQualifier* TqelEventQualifiers::New() {
    if (!FHasFirst) {
        FHasFirst = true;
        return &FFirst;
    }
    return FMore.emplace_back(std::make_unique<TqelEventQualifier>()).get();
}

// A negative or too large index raises EArgumentOutOfRangeException instead of reaching Item.
TqelEventQualifier* TqelEventQualifiers::GetItem(int32_t anIndex) const {
    if (anIndex < 0 || anIndex >= Count()) {
        throw EArgumentOutOfRangeException(
            QStringLiteral("Index %1 is outside the list of %2").arg(anIndex).arg(Count()));
    }
    return &Item(static_cast<size_t>(anIndex));
}

TqelEventQualifier* TqelEventQualifiers::ItemByID(int32_t anID) const {
    for (int32_t i = 0; i < Count(); ++i) {
        TqelEventQualifier& item = Item(static_cast<size_t>(i));
        if (item.ID == anID) {
            return &item;
        }
    }
    return nullptr;
}

// Returns the first match under qel::SameText, or -1 when none matches.
int32_t TqelEventQualifiers::IndexOf(const QString& aDescription) const {
    for (int32_t i = 0; i < Count(); ++i) {
        if (qel::SameText(Item(static_cast<size_t>(i)).Description, aDescription)) {
            return i;
        }
    }
    return -1;
}

void TqelEventQualifiers::readFromStream(qel::BinaryReader& aStream, int32_t /*aVersion*/,
                                         const TqelEventQualifiers* aLike,
                                         qel::StreamShare aShare) {
    // The count is checked against 12 bytes per qualifier before anything is reserved, so a
    // corrupt count cannot trigger a large allocation.
    const int32_t count = aStream.readI32();
    aStream.checkCount(count, kMinQualifierBytes);
    // The first one read may take the place of the first item.
    const auto more = static_cast<size_t>(count) - (FHasFirst || count == 0 ? 0 : 1);
    FMore.reserve(FMore.size() + more);
    const TqelEventQualifier none;
    for (int32_t i = 0; i < count; ++i) {
        // The i-th qualifier of aLike, or an empty one when there is none, supplies the strings
        // that ReadStreamStringSharing gets with aShare.
        const TqelEventQualifier& like =
            aLike && i < aLike->Count() ? aLike->Item(static_cast<size_t>(i)) : none;
        // Read whole before it is listed: a block that breaks off adds nothing partial.
        TqelEventQualifier qualifier;
        qualifier.ID = aStream.readI32();
        qualifier.Description = ReadStreamStringSharing(aStream, like.Description, aShare);
        qualifier.Value = ReadStreamStringSharing(aStream, like.Value, aShare);
        *New() = std::move(qualifier);
    }
}

// The order of ID, description and value matches what readFromStream reads.
void TqelEventQualifiers::writeToStream(qel::BinaryWriter& aStream) const {
    aStream.writeI32(Count());
    for (int32_t i = 0; i < Count(); ++i) {
        const TqelEventQualifier& item = Item(static_cast<size_t>(i));
        aStream.writeI32(item.ID);
        WriteStreamString(aStream, item.Description);
        WriteStreamString(aStream, item.Value);
    }
}

// --- Event ---

TqelEvent::TqelEvent(TqelDataset* aDataSet, int32_t anID) : FDataSet(aDataSet), FID(anID) {}

TqelEvent::~TqelEvent() = default;

// A negative start becomes 0, and an end of 0 or less takes the start. For example, (-5, 0) gives
// start 0 and end 0. Unlike the setters, this does not call notifyEventChanged.
void TqelEvent::SetValues(int8_t aSource, int32_t aTimeStart, int32_t aTimeEnd, int32_t aAthleteID,
                          int32_t aTargetID, double aX, double aY, int32_t aSymbol,
                          const QString& aLabels, int32_t aEventKind) {
    FSource = aSource;
    FTimeStart = std::max(aTimeStart, 0);
    FTimeEnd = aTimeEnd > 0 ? aTimeEnd : FTimeStart;
    FAthleteID = aAthleteID;
    FTargetID = aTargetID;
    FXinM = aX;
    FYinM = aY;
    FSymbol = aSymbol;
    setLabelsText(aLabels);
    FEventType = aEventKind;
    qel::ModelLockGuard lock(FDataSet);
    TellStartMoved();
}

// An end before the start gives 1 and an equal end gives 0. For example, start 100 with end 90
// gives 1.
int32_t TqelEvent::Duration() const {
    return FTimeEnd < FTimeStart ? 1 : FTimeEnd - FTimeStart;
}

// Only listed events report start moves to the dataset. Every caller here holds the model lock
// while calling.
void TqelEvent::TellStartMoved() {
    if (FListed) {
        FDataSet->EventTimeMoved();
    }
}

// The comparison and the store happen under the model lock. The dataset is notified only after the
// lock is released, and not at all when the value is unchanged.
template <class T>
void TqelEvent::StoreNotifying(T& aField, T aValue, bool aMovesInTime) {
    {
        qel::ModelLockGuard lock(FDataSet);
        if (aField == aValue) {
            return;
        }
        aField = aValue;
        if (aMovesInTime) {
            TellStartMoved();
        }
    }
    if (FDataSet) {
        FDataSet->notifyEventChanged(this);
    }
}

// Only the start setter reports a time move; the end setter and the others only notify.
void TqelEvent::setTimeStart(int32_t aValue) {
    StoreNotifying(FTimeStart, aValue, true);
}

void TqelEvent::setTimeEnd(int32_t aValue) {
    StoreNotifying(FTimeEnd, aValue);
}

void TqelEvent::setSymbol(int32_t aValue) {
    StoreNotifying(FSymbol, aValue);
}

void TqelEvent::setAthleteID(int32_t aValue) {
    StoreNotifying(FAthleteID, aValue);
}

void TqelEvent::setTargetID(int32_t aValue) {
    StoreNotifying(FTargetID, aValue);
}

void TqelEvent::setXinM(double aValue) {
    StoreNotifying(FXinM, aValue);
}

void TqelEvent::setYinM(double aValue) {
    StoreNotifying(FYinM, aValue);
}

// Keeps FLabels sorted by qel::CompareText, with no empty labels and no duplicates under that
// comparison. For example, adding "Kick" to {"Goal","Pass"} puts it between the two.
void TqelEvent::AddLabel(const QString& aLabel) {
    if (aLabel.isEmpty()) {
        return;
    }
    const auto at = std::lower_bound(FLabels.begin(), FLabels.end(), aLabel,
                                     [](const QString& aLeft, const QString& aRight) {
                                         return qel::CompareText(aLeft, aRight) < 0;
                                     });
    if (at != FLabels.end() && qel::CompareText(*at, aLabel) == 0) {
        return;
    }
    FLabels.insert(at, aLabel);
}

// Every label, the last one included, is followed by CR LF; no labels give an empty text.
QString TqelEvent::LabelsText() const {
    QString text;
    for (const QString& label : FLabels) {
        text += label;
        text += QStringLiteral("\r\n");
    }
    return text;
}

void TqelEvent::setLabelsText(const QString& aText) {
    SetLabels(aText);
}

// The whole text is trimmed, but single labels are not. Blank lines drop out through AddLabel. For
// example, "b\r\na\nb" gives {"a","b"}.
void TqelEvent::SetLabels(QStringView aText) {
    FLabels.clear();
    const QStringView text = qel::TrimmedView(aText);
    if (text.isEmpty()) {
        return;
    }
    // Lines end at CR LF, CR or LF. Counted first, so that the list is allocated once.
    const auto crlfAt = [&text](qsizetype anIndex) {
        return text[anIndex] == u'\r' && anIndex + 1 < text.size() && text[anIndex + 1] == u'\n';
    };
    // The line count is an upper bound on the labels, so the single reserve is enough.
    qsizetype lines = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if ((text[i] == u'\r' && !crlfAt(i)) || text[i] == u'\n') {
            ++lines;
        }
    }
    FLabels.reserve(lines);
    qsizetype start = 0;
    // The pass at i == size closes the last line, which has no break after it.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\r' && text[i] != u'\n') {
            continue;
        }
        AddLabel(text.sliced(start, i - start).toString());
        if (i < text.size() && crlfAt(i)) {
            ++i;
        }
        start = i + 1;
    }
}

// The dataset key is cast to 32 bits; an event with no dataset gives 0.
int32_t TqelEvent::GetDBDtsID() {
    return FDataSet ? static_cast<int32_t>(FDataSet->DBDtsID()) : 0;
}

TqeldbEventQualifierValue TqelEvent::GetQualifier(uint32_t anIndex) {
    // An index above INT32_MAX is refused here, before the cast; GetItem refuses any other index
    // past the end.
    if (anIndex > static_cast<uint32_t>(INT32_MAX)) {
        throw EArgumentOutOfRangeException(QStringLiteral("no qualifier %1").arg(anIndex));
    }
    const TqelEventQualifier* qualifier = FQualifiers.GetItem(static_cast<int32_t>(anIndex));
    return {qualifier->ID, qualifier->Value};
}

// Fills the fixed values in file order. Versions before 20 have no ID, so the ID comes from the
// dataset. Before 34 the source is one byte; from 34 it is an int32 whose low byte is kept.
void TqelEvent::ReadFixedValues(qel::BinaryReader& aStream, int32_t aVersion) {
    // Eleven values: nine int32 and two doubles, 9 × 4 + 2 × 8 = 52 bytes, matching
    // kFixedValueBytes. The one-run path is only taken for an event that is not listed, because a
    // listed one must report its start before a later read can raise.
    if (aVersion >= 135 && !FListed) {
        // Nothing to tell anyone before the values are in: taken in one run.
        qel::BinaryRun<kFixedValueBytes> run(aStream);
        FID = run.readI32();
        FTimeStart = run.readI32();
        FTimeEnd = run.readI32();
        FSymbol = run.readI32();
        FSource = static_cast<int8_t>(run.readI32() & 0xFF);
        FAthleteID = run.readI32();
        FTargetID = run.readI32();
        FXinM = run.readDouble();
        FYinM = run.readDouble();
        FEventType = run.readI32();
        FOutcome = run.readI32();
        return;
    }
    if (aVersion >= 20) {
        FID = aStream.readI32();
    } else if (FDataSet) {
        FID = FDataSet->NextEventID();
    }
    FTimeStart = aStream.readI32();
    if (FListed) {
        // Before anything else can raise: a partly read block has moved the start already.
        qel::ModelLockGuard lock(FDataSet);
        TellStartMoved();
    }
    FTimeEnd = aStream.readI32();
    FSymbol = aStream.readI32();
    FSource = aVersion >= 34 ? static_cast<int8_t>(aStream.readI32() & 0xFF) : aStream.readI8();
    FAthleteID = aStream.readI32();
    FTargetID = aStream.readI32();
    FXinM = aStream.readDouble();
    FYinM = aStream.readDouble();
    const int32_t type = aStream.readI32();
    // Types from versions before 134 are kind sets, and the highest set kind is kept.
    FEventType = aVersion < kKindSetBeforeVersion ? KindOfSet(type) : type;
    if (aVersion >= 135) {
        FOutcome = aStream.readI32();
    }
}

// Reads the fixed values, then the qualifiers from version 135, then the labels, then four IDs
// from version 136. setInitialized is only reached when every read succeeds.
void TqelEvent::readFromStream(qel::BinaryReader& aStream, int32_t aVersion, const TqelEvent* aLike,
                               qel::StreamShare aShare) {
    ReadFixedValues(aStream, aVersion);
    if (aVersion >= 135) {
        FQualifiers.readFromStream(aStream, aVersion, aLike ? &aLike->FQualifiers : nullptr,
                                   aShare);
    }
    // When the labels match aLike's, the list is copied from it instead of being parsed, first
    // straight from the reader's buffer and otherwise after reading the text.
    if (aLike && SkipLabelsTextOf(aStream, aLike->FLabels)) {
        FLabels = aLike->FLabels;
    } else {
        // Texts up to 256 units are read into this stack buffer; longer ones go into spill.
        char16_t buffer[kLabelsTextUnits];
        QString spill;
        const QStringView labels = ReadStreamStringView(aStream, buffer, spill);
        if (aLike && IsLabelsTextOf(labels.utf16(), labels.size(), aLike->FLabels)) {
            FLabels = aLike->FLabels;
        } else {
            SetLabels(labels);
        }
    }
    if (aVersion >= 136) {
        FExrID = aStream.readI32();
        FPrtID = aStream.readI32();
        FPartTimeMS = aStream.readI32();
        FTeamID = aStream.readI32();
    }
    setInitialized(true);
}

// The source is written as an int32 from the int8 field, and readFromStream keeps its low byte.
void TqelEvent::writeToStream(qel::BinaryWriter& aStream) const {
    aStream.writeI32(FID);
    aStream.writeI32(FTimeStart);
    aStream.writeI32(FTimeEnd);
    aStream.writeI32(FSymbol);
    aStream.writeI32(FSource);
    aStream.writeI32(FAthleteID);
    aStream.writeI32(FTargetID);
    aStream.writeDouble(FXinM);
    aStream.writeDouble(FYinM);
    aStream.writeI32(FEventType);
    aStream.writeI32(FOutcome);
    FQualifiers.writeToStream(aStream);
    WriteStreamString(aStream, LabelsText());
    aStream.writeI32(FExrID);
    aStream.writeI32(FPrtID);
    aStream.writeI32(FPartTimeMS);
    aStream.writeI32(FTeamID);
}
