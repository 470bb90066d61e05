/*
 * Holds a marker's time, description, symbol, type, id and GUID, and keeps its dataset informed of
 * changes. Each setter takes the dataset's model lock only to compare and store, and returns early
 * when nothing changed. After the lock is released it writes the database row (for time and
 * description only) and sends the change notice. The GUID is drawn lazily and goes only to the
 * database. The stream block carries id, time, description, symbol and type, read back according
 * to the block version.
 */
#include "model/groups/marker.h"

#include <QRegularExpression>

#include "database/datasets/markers.h"
#include "foundation/stream_strings.h"
#include "foundation/text_utils.h"
#include "model/dataset/dataset.h"
#include "model/groups/model_lock.h"
#include "platform/guid_text.h"

namespace {

// Characters of the description that ToString shows.
constexpr int kDescriptionInText = 80;

}  // namespace

TqelMarker::TqelMarker(TqelDataset* aDataSet, const QString& aDescription, int32_t anID)
    : TqelMarker(aDataSet, aDescription, anID, qel::NewGuid()) {}

TqelMarker::TqelMarker(TqelDataset* aDataSet, const QString& aDescription, int32_t anID,
                       const QUuid& aGUID)
    : FID(anID), FGUID(aGUID), FDataSet(aDataSet), FDescription(qel::Trim(aDescription)) {}

QUuid TqelMarker::GUID() const {
    qel::ModelLockGuard lock(FDataSet);
    // FGUID is mutable so that a const GUID() can draw it, and the lock keeps two callers from
    // drawing different ones.
    if (FGUID.isNull()) {
        FGUID = qel::NewGuid();
    }
    return FGUID;
}

void TqelMarker::NotifyChanged() {
    if (FDataSet) {
        FDataSet->notifyMarkerChanged(this);
    }
}

// Only a listed marker tells the dataset, so a marker still being built or read before setListed
// does not.
void TqelMarker::TellTimeMoved() {
    if (FListed) {
        FDataSet->MarkerTimeMoved();
    }
}

void TqelMarker::setTimeposInMS(int32_t aValue) {
    {
        qel::ModelLockGuard lock(FDataSet);
        // An equal time returns inside the lock, and nothing is saved or notified.
        if (FTimeposInMS == aValue) {
            return;
        }
        FTimeposInMS = aValue;
        TellTimeMoved();
    }
    // A marker without a dataset keeps the new value but writes and notifies nothing.
    if (FDataSet) {
        SaveToDatabase();
        NotifyChanged();
    }
}

void TqelMarker::setDescription(const QString& aValue) {
    {
        qel::ModelLockGuard lock(FDataSet);
        if (FDescription == aValue) {
            return;
        }
        FDescription = qel::Trim(aValue);
    }
    if (FDataSet) {
        SaveToDatabase();
        NotifyChanged();
    }
}

void TqelMarker::setSymbol(int32_t aValue) {
    {
        qel::ModelLockGuard lock(FDataSet);
        if (FSymbol == aValue) {
            return;
        }
        FSymbol = aValue;
    }
    // Symbol and type are not written to the database row; they only trigger the notice.
    NotifyChanged();
}

void TqelMarker::setMarkerType(int8_t aValue) {
    {
        qel::ModelLockGuard lock(FDataSet);
        if (FMarkerType == aValue) {
            return;
        }
        FMarkerType = aValue;
    }
    NotifyChanged();
}

TDateTime TqelMarker::TimePosAsDateTime() const {
    const TDateTime base = FDataSet ? FDataSet->Timestamp() : 0;
    // The ms are turned into days and added to the dataset's start timestamp; with no dataset the
    // time counts from 0.
    return base + static_cast<double>(FTimeposInMS) / qel::kMSecsPerDay;
}

int64_t TqelMarker::LPMTimePos() const {
    const int64_t tick = FDataSet ? int64_t{FDataSet->FirstSampleTick()} : 0;
    // A first sample tick of 1000 and a marker at 500 ms give (1000 + 500) * 10 = 15000.
    return (tick + FTimeposInMS) * 10;
}

QString TqelMarker::AsText() const {
    QStringList parts;
    const QStringList lines =
        qel::Trim(FDescription).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString& line : lines) {
        if (line.isEmpty()) {
            continue;
        }
        // The description a/b with c on the next line gives "a/b"/c, and a line say "hi" becomes
        // "say ""hi""".
        if (line.contains(u'"') || line.contains(u'/')) {
            QString quoted = line;
            quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            parts.append(u'"' + quoted + u'"');
        } else {
            parts.append(line);
        }
    }
    return parts.join(u'/');
}

QString TqelMarker::ToString(TqelMarkerToStringType aType) const {
    const bool shortTime = aType == mtsShortTime || aType == mtsShortTimeAndDescription;
    // The time shown is the offset from the dataset's start, not the wall clock.
    const TDateTime time = static_cast<double>(FTimeposInMS) / qel::kMSecsPerDay;
    QString text =
        FormatDateTime(shortTime ? QStringLiteral("h:nn:ss") : QStringLiteral("h:nn:ss.zzz"), time);
    if (aType == mtsTimeAndDescription || aType == mtsShortTimeAndDescription) {
        text += u' ' + FDescription.left(kDescriptionInText);
    }
    return text;
}

void TqelMarker::SaveToDatabase() {
    if (!FDataSet || !FDataSet->Recording() || !FDataSet->StoreLivePositions() ||
        !FDataSet->Database()) {
        return;
    }
    TqeldbMarkers markers(FDataSet->Database());
    // A new row is filled on each save, and the exercise, part and marker-type columns are always
    // written as 0.
    TqeldbMarker* row = markers.AddVaruza();
    row->setDtsID(static_cast<int32_t>(FDataSet->DBDtsID()));
    row->setExrID(0);
    row->setPrtID(0);
    row->setMarkerType(0);
    row->setDescription(FDescription);
    row->setGUID(GUID());
    // The column holds 32 bits: a late measurement-system time wraps there as it always has.
    row->setLPMTimeMS(static_cast<int32_t>(LPMTimePos()));
    row->setTimestampMS(FTimeposInMS);
    markers.SaveMarker(row);
}

void TqelMarker::readFromStream(qel::BinaryReader& aStream, int32_t aVersion,
                                const TqelMarker* aLike, qel::StreamShare aShare) {
    // Blocks below version 20 carry no id, below 3 no description, below 7 no symbol and below 32
    // no type. Fields missing from the block keep their values, except the id (-1) and the type
    // (plain).
    FID = aVersion >= 20 ? aStream.readI32() : -1;
    FTimeposInMS = aStream.readI32();
    if (FListed) {
        // Before anything else can raise: a partly read block has moved the time already.
        qel::ModelLockGuard lock(FDataSet);
        TellTimeMoved();
    }
    if (aVersion >= 3) {
        static const QString none;
        const QString& like = aLike ? aLike->FDescription : none;
        QString text = ReadStreamStringSharing(aStream, like, aShare);
        // A description shared with aLike's is trimmed already.
        const bool shared = text.constData() == like.constData() && text.size() == like.size();
        FDescription = shared ? std::move(text) : qel::Trim(std::move(text));
    }
    if (aVersion >= 7) {
        FSymbol = aStream.readI32();
    }
    // The type is stored as 32 bits, and only its low byte is kept.
    FMarkerType = aVersion >= 32 ? static_cast<int8_t>(aStream.readI32() & 0xFF) : PlainMarker;
    setInitialized(true);
}

void TqelMarker::writeToStream(qel::BinaryWriter& aStream) const {
    aStream.writeI32(FID);
    // Writes the newest layout, which readers of version 32 or later read field by field.
    aStream.writeI32(FTimeposInMS);
    WriteStreamString(aStream, FDescription);
    aStream.writeI32(FSymbol);
    aStream.writeI32(FMarkerType);
}
