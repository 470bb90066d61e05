/*
 * Helpers that plant chosen effort and sprint records in a transponder's analyses by passing them
 * through the analyses' own binary stream format, plus builders for single records and a guard
 * over the client settings' category lists. ScriptEfforts writes the analysis out, cuts the two
 * trailing list counts, appends the given lists and reads the whole block back, so the analysis
 * keeps the rest of its state. ScriptSprints builds its block from nothing. SpanCategorySettings
 * must outlive every call that depends on the category counts, since its destructor puts the saved
 * lists back.
 */
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <vector>

#include "analysis/sprints/accel_activity.h"
#include "analysis/sprints/sprints.h"
#include "foundation/settings/client_config.h"
#include "platform/binary_stream.h"

namespace qel::test {

// Replaces an effort analysis's records through its block: its state stays, the two lists
// become aAccelerations and aDecelerations.
inline void ScriptEfforts(TqelAccelActivity& anEfforts,
                          const std::vector<RqelAcceleration>& aAccelerations,
                          const std::vector<RqelAcceleration>& aDecelerations) {
    // The inner scope destroys the writer and buffer over block before block is chopped and opened
    // again.
    QByteArray block;
    {
        QBuffer buffer(&block);
        buffer.open(QIODevice::WriteOnly);
        qel::BinaryWriter writer(buffer);
        anEfforts.writeToStream(writer);
    }
    // The block ends with the two lists: their counts, as nothing was recorded.
    block.chop(8);
    QBuffer buffer(&block);
    // Append mode puts the lists after the kept state instead of overwriting from position 0.
    buffer.open(QIODevice::WriteOnly | QIODevice::Append);
    qel::BinaryWriter writer(buffer);
    // Each list is a 32-bit count followed by its records, in the field order ReadFromStream
    // takes; the analysis must hold no records yet, or the 8 chopped bytes would not be just the
    // two counts.
    for (const std::vector<RqelAcceleration>* list : {&aAccelerations, &aDecelerations}) {
        writer.writeI32(static_cast<int32_t>(list->size()));
        for (const RqelAcceleration& effort : *list) {
            writer.writeI32(effort.StartTimeInMS);
            writer.writeI32(effort.EndTimeInMS);
            writer.writeDouble(effort.MaxAcceleration);
            writer.writeDouble(effort.MaxSpeed);
            writer.writeDouble(effort.MinSpeed);
            writer.writeDouble(effort.DistanceInMM);
            writer.writeDouble(effort.SpeedIndex);
            writer.writeI32(effort.Category);
            writer.writeDouble(effort.CumDistAtStart);
            writer.writeBool(effort.InitClockRunning);
            writer.writeI32(effort.OnFieldTime);
            writer.writeI32(effort.EffectiveTime);
        }
    }
    // The writing buffer is closed so a second buffer can read the same array from its start.
    buffer.close();
    QBuffer reading(&block);
    reading.open(QIODevice::ReadOnly);
    qel::BinaryReader reader(reading);
    anEfforts.ReadFromStream(reader, 151);
}

// Replaces a sprint analysis's records through its block.
inline void ScriptSprints(TqelSprints& aSprints, const std::vector<RSprintBin>& aRecords) {
    // Unlike ScriptEfforts nothing of the analysis is kept: the block is a double of 0, the count,
    // then each record as RSprintBin::Write puts it.
    QByteArray block;
    {
        QBuffer buffer(&block);
        buffer.open(QIODevice::WriteOnly);
        qel::BinaryWriter writer(buffer);
        writer.writeDouble(0);
        writer.writeI32(static_cast<int32_t>(aRecords.size()));
        for (const RSprintBin& sprint : aRecords) {
            sprint.Write(writer);
        }
    }
    QBuffer reading(&block);
    reading.open(QIODevice::ReadOnly);
    qel::BinaryReader reader(reading);
    aSprints.ReadFromStream(reader, 151);
}

// An 800 ms effort; every other field keeps its default.
inline RqelAcceleration ScriptedEffort(int32_t aStartTimeInMS, int32_t aCategory) {
    RqelAcceleration effort;
    effort.StartTimeInMS = aStartTimeInMS;
    effort.EndTimeInMS = aStartTimeInMS + 800;
    effort.Category = aCategory;
    return effort;
}

// A 2000 ms sprint; the other fields keep their defaults.
inline RSprintBin ScriptedSprint(int32_t aStartTimeInMS, int32_t aCategory,
                                 double aMaxAccelerationMS2, double aHIDDistanceInMM) {
    RSprintBin sprint;
    sprint.StartTimeInMS = aStartTimeInMS;
    sprint.EndTimeInMS = aStartTimeInMS + 2000;
    sprint.SprintCategory = aCategory;
    sprint.MaxAccelerationMS2 = aMaxAccelerationMS2;
    sprint.HIDDistanceInMM = aHIDDistanceInMM;
    return sprint;
}

// Category lists of the client settings while the object lives.
class SpanCategorySettings {
public:
    // The initializers save the current three lists before the body replaces them with lists of
    // the given counts.
    SpanCategorySettings(int32_t anAccelCount, int32_t aDecelCount, int32_t aSprintCount)
        : FAccel(ClientConfig()->AccelCategories()),
          FDecel(ClientConfig()->DecelCategories()),
          FSprint(ClientConfig()->SprintCategories()) {
        ClientConfig()->setAccelCategories(qel::AccelCategoryList(anAccelCount));
        ClientConfig()->setDecelCategories(qel::AccelCategoryList(aDecelCount));
        ClientConfig()->setSprintCategories(qel::SprintCategoryList(aSprintCount));
    }
    // Restores the lists saved by the constructor.
    ~SpanCategorySettings() {
        ClientConfig()->setAccelCategories(FAccel);
        ClientConfig()->setDecelCategories(FDecel);
        ClientConfig()->setSprintCategories(FSprint);
    }

private:
    qel::AccelCategoryList FAccel;
    qel::AccelCategoryList FDecel;
    qel::SprintCategoryList FSprint;
};

}  // namespace qel::test
