#pragma once

#include <QString>
#include <QUuid>
#include <cstdint>

#include "foundation/stream_strings.h"
#include "model/dataset/notify_varuza.h"
#include "platform/binary_stream.h"
#include "platform/date_time.h"

class TqelDataset;

enum TqelMarkerToStringType : uint8_t {
    mtsTime,
    mtsTimeAndDescription,
    mtsShortTime,
    mtsShortTimeAndDescription
};

// A named instant on a dataset's time line. Type 1 starts a race; type 6 is a goal of the
// ice-hockey clock. The dataset owns its markers.
//
// Threads: changed and freed under the dataset's ModelLock(); notices and the database row are
// written after it is let go.
class TqelMarker : public TNotifyVaruza {
public:
    static constexpr int8_t PlainMarker = 0;
    static constexpr int8_t StartMarker = 1;
    static constexpr int8_t GoalMarker = 6;

    // A new GUID, time 0, the description trimmed.
    TqelMarker(TqelDataset* aDataSet, const QString& aDescription, int32_t anID);
    // The same with the GUID given: none is drawn only to be replaced. A null one is drawn when
    // first asked for (most markers of a file never are).
    TqelMarker(TqelDataset* aDataSet, const QString& aDescription, int32_t anID,
               const QUuid& aGUID);

    TqelDataset* Dataset() const { return FDataSet; }
    // The dataset lists the marker from here on: a change of its time tells the dataset.
    void setListed() { FListed = true; }
    QUuid GUID() const;
    void setGUID(const QUuid& aValue) { FGUID = aValue; }
    int32_t ID() const { return FID; }
    void setID(int32_t aValue) { FID = aValue; }
    // Description and time: a change also writes the database row while recording with live
    // storage, and is notified.
    int32_t TimeposInMS() const { return FTimeposInMS; }
    void setTimeposInMS(int32_t aValue);
    QString Description() const { return FDescription; }
    void setDescription(const QString& aValue);
    // Symbol and type: a change is notified.
    int32_t Symbol() const { return FSymbol; }
    void setSymbol(int32_t aValue);
    int8_t MarkerType() const { return FMarkerType; }
    void setMarkerType(int8_t aValue);

    // The wall-clock time of the marker.
    TDateTime TimePosAsDateTime() const;
    // Measurement-system time in 0.1 ms.
    int64_t LPMTimePos() const;
    // The non-empty lines of the description joined by "/"; a line holding "/" or a double
    // quote is quoted.
    QString AsText() const;
    QString ToString(TqelMarkerToStringType aType) const;

    // The marker's MARKERS row (keyed by its GUID), only while the dataset records with live
    // storage.
    void SaveToDatabase();

    // The marker block; the GUID is not in it. Below version 20 the id becomes -1. A description
    // equal to aLike's shares its string (the block before, in a file); aShare says who holds it.
    void readFromStream(qel::BinaryReader& aStream, int32_t aVersion,
                        const TqelMarker* aLike = nullptr,
                        qel::StreamShare aShare = qel::StreamShare::AnyThread);
    void writeToStream(qel::BinaryWriter& aStream) const;

private:
    void NotifyChanged();
    // Under the model lock, after the time changed.
    void TellTimeMoved();

    // Without gaps, the smallest in the padding after the base's flags: a file brings tens of
    // thousands of markers.
    int8_t FMarkerType = PlainMarker;
    bool FListed = false;
    int32_t FTimeposInMS = 0;
    int32_t FSymbol = 0;
    int32_t FID = 0;
    // Drawn under the model lock by the first GUID() that finds it null.
    mutable QUuid FGUID;
    TqelDataset* FDataSet = nullptr;
    QString FDescription;
};
