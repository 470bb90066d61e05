/*
 * Writes a calculation's settings and analysis objects to a binary stream and reads them back
 * according to the file version. writeToStream holds the result lock and writes, in order, the ids
 * and names, the times and zones, the thresholds, the sprints, the rows before agility, the
 * agility block, the rows after it and the recalculation flag. ReadFromStream takes the same lock
 * and ReadRows reads those parts in the same order, skipping the fields an older version lacks.
 * Each optional analysis block is preceded by a presence byte. If a read fails, all analysis
 * objects are cleared before the exception is passed on.
 */
#include "analysis/framework/calculation.h"
#include "analysis/sport/agility_calc.h"
#include "analysis/sport/agility_info.h"
#include "foundation/model_interfaces.h"
#include "foundation/stream_strings.h"
#include "platform/binary_stream.h"

// The calculation's block of the dataset file and of the transponder message: settings, then
// every analysis object's block. Written in the newest layout; older layouts are read by the
// version byte of the enclosing file.

namespace {

// The agility block's own version as it is written, and as files before 96 have it.
constexpr int32_t kAgilityStreamVersion = 3;
// An agility calculation's block holds at least its run count.
constexpr qint64 kMinAgilityBlockSize = 4;

}  // namespace

// Writes a presence byte, then the slot's block only when the slot holds an analysis. ReadRows
// reads that byte first and calls ReadStreamObject only when it is true.
void TqelCalculation::WriteStreamObject(qel::BinaryWriter& aStream, qel::CalcSlot aSlot) const {
    const TqelCalculationVaruza* calc = Analysis(aSlot);
    aStream.writeBool(calc != nullptr);
    if (calc) {
        calc->writeToStream(aStream);
    }
}

// Blocks carry no lengths, so the field order here must match ReadRows, ReadTimesAndZones and
// ReadThresholds exactly. Only the newest layout is ever written.
void TqelCalculation::writeToStream(qel::BinaryWriter& aStream) {
    std::lock_guard lock(FResultLock);
    aStream.writeI32(FCalculationID);
    aStream.writeBool(FBadData);
    aStream.writeBool(FBadHB);
    aStream.writeI32(AnalyseID());
    aStream.writeI32(ExerciseID());
    WriteStreamString(aStream, FGameName);
    aStream.writeI32(GroupID());
    WriteStreamString(aStream, FTeamName);
    aStream.writeI32(PartID());
    WriteStreamString(aStream, FPartName);
    // These twelve values form the 37-byte run that ReadTimesAndZones reads: four int32 (16), four
    // int8 zones (4), one double (8), one bool (1) and two int32 (8), which gives 16+4+8+1+8 = 37.
    aStream.writeI32(FEndTimeInMS);
    aStream.writeI32(FStartTimeInMS);
    aStream.writeI32(FFatigueTimeFrameInMS);
    aStream.writeI32(FTimeFrame);
    aStream.writeI8(FSpeedZone);
    aStream.writeI8(FHeartRateZone);
    aStream.writeI8(FAccelZone);
    aStream.writeI8(FPowerZone);
    aStream.writeDouble(FECCRF);
    aStream.writeBool(FHROnly1Min);
    aStream.writeI32(FHRTimeBeforeEndInMS);
    aStream.writeI32(FHRTimeAfterEndInMS);

    // The thresholds from here through the heatmap resolution are 15 doubles, 13 int32 and 3
    // bools: 120+52+3 = 175 bytes, the run that ReadThresholds reads.
    aStream.writeDouble(FSprintMaxValidAccel);
    aStream.writeDouble(FSprintMaxValidSpeed);
    aStream.writeBool(FSprintShowInvalid);
    aStream.writeDouble(FAccelMinAccel);
    aStream.writeDouble(FSprintMaxStandingSpeed);
    aStream.writeI32(FSprintMinStandingTimeMS);
    aStream.writeI32(FAccelMinTimeMS);
    aStream.writeI32(FSprintMinSprintTimeMS);
    aStream.writeDouble(FAccelMinSpeed);
    aStream.writeDouble(FAccelMaxValidAccel);
    aStream.writeDouble(FSprintMinSprintSpeed);
    aStream.writeDouble(FIcehockeyActionMinSpeed);
    aStream.writeI32(FIcehockeyActionMinAccelTime);
    aStream.writeDouble(FIcehockeyActionMinDeltaSpeed);
    aStream.writeI32(FIcehockeyActionMaxTime);
    aStream.writeDouble(FIcehockeyActionMinAccel);
    aStream.writeI32(FIcehockeyActionMinTime);
    aStream.writeDouble(FIcehockeyActionMinDecel);
    aStream.writeI32(FGallopMinThresholdMS);
    aStream.writeI32(FGallopMinDurationMS);
    aStream.writeDouble(FGallopMinImpact);
    aStream.writeI32(FGallopMinDistObstacleMM);
    aStream.writeDouble(FHMLDistMinAccel);
    aStream.writeDouble(FHMLDistMinSpeed);
    aStream.writeBool(FSplitAccelAndDecel);
    aStream.writeI32(FIcehockeyShiftsTransitionDistanceOut);
    aStream.writeI32(FIcehockeyShiftsTransitionDistanceIn);
    aStream.writeI32(FIcehockeyShiftsTransitionTime);
    aStream.writeDouble(FSprintMinHIDSpeed);
    aStream.writeBool(FSplitDecelBins);
    aStream.writeI32(FHeatmapResolution);

    // The sprint blocks have no presence bytes. The reader takes exactly this many blocks, so this
    // count must equal the number of blocks the loop writes.
    aStream.writeI32(SprintCount());
    for (const TqelCalculationVaruza* sprint : FSprints) {
        sprint->writeToStream(aStream);
    }
    for (const qel::CalculationStreamRow& row : qel::kStreamRowsBeforeAgility) {
        WriteStreamObject(aStream, row.Slot);
    }
    // The agility block always begins with its own version, then the item count, then the items.
    // Readers of file versions before 96 do not read this int and assume kAgilityStreamVersion.
    aStream.writeI32(kAgilityStreamVersion);
    aStream.writeI32(FAgilityInfo->Count());
    for (int32_t i = 0; i < FAgilityInfo->Count(); ++i) {
        FAgilityInfo->GetItem(i)->writeToStream(aStream);
    }
    for (const qel::CalculationStreamRow& row : qel::kStreamRowsAfterAgility) {
        WriteStreamObject(aStream, row.Slot);
    }
    // Written last. Readers of file version 149 or below do not read it and set the flag to true.
    aStream.writeBool(FRecalculationNeeded);
}

void TqelCalculation::ReadStreamObject(qel::BinaryReader& aStream, uint8_t aVersion,
                                       qel::CalcSlot aSlot) {
    const qel::CalculationClassInfo& info = qel::ClassInfo(aSlot);
    // Blocks carry no length: one that nobody can read hides where the next begins.
    TqelCalculationVaruza* calc = CreateCalcVaruza(aSlot);
    // Throws instead of skipping the block, because without a class for the slot the reader cannot
    // find where the next block starts.
    if (!calc) {
        throw EStreamError(
            QStringLiteral("Stream Error: cannot read a %1 block").arg(info.ClassName));
    }
    // The slot's type bit is set before the block is read, so FCalculationTypes names every slot
    // whose block was started.
    FCalculationTypes.include(info.Bit);
    calc->ReadFromStream(aStream, aVersion);
}

// The times and zone settings: 37 bytes in every version.
void TqelCalculation::ReadTimesAndZones(qel::BinaryReader& aStream) {
    // Reads in exactly the order writeToStream writes these fields; all twelve values come from
    // the one 37-byte run.
    qel::BinaryRun<37> run(aStream);
    FEndTimeInMS = run.readI32();
    FStartTimeInMS = run.readI32();
    FFatigueTimeFrameInMS = run.readI32();
    FTimeFrame = run.readI32();
    FSpeedZone = run.readI8();
    FHeartRateZone = run.readI8();
    FAccelZone = run.readI8();
    FPowerZone = run.readI8();
    FECCRF = run.readDouble();
    FHROnly1Min = run.readBool();
    FHRTimeBeforeEndInMS = run.readI32();
    FHRTimeAfterEndInMS = run.readI32();
}

// The thresholds of the analysis definition: 175 bytes.
void TqelCalculation::ReadThresholds(qel::BinaryReader& aStream) {
    qel::BinaryRun<175> run(aStream);
    FSprintMaxValidAccel = run.readDouble();
    FSprintMaxValidSpeed = run.readDouble();
    FSprintShowInvalid = run.readBool();
    FAccelMinAccel = run.readDouble();
    FSprintMaxStandingSpeed = run.readDouble();
    FSprintMinStandingTimeMS = run.readI32();
    FAccelMinTimeMS = run.readI32();
    FSprintMinSprintTimeMS = run.readI32();
    FAccelMinSpeed = run.readDouble();
    FAccelMaxValidAccel = run.readDouble();
    FSprintMinSprintSpeed = run.readDouble();
    FIcehockeyActionMinSpeed = run.readDouble();
    FIcehockeyActionMinAccelTime = run.readI32();
    FIcehockeyActionMinDeltaSpeed = run.readDouble();
    FIcehockeyActionMaxTime = run.readI32();
    FIcehockeyActionMinAccel = run.readDouble();
    FIcehockeyActionMinTime = run.readI32();
    FIcehockeyActionMinDecel = run.readDouble();
    FGallopMinThresholdMS = run.readI32();
    FGallopMinDurationMS = run.readI32();
    FGallopMinImpact = run.readDouble();
    FGallopMinDistObstacleMM = run.readI32();
    FHMLDistMinAccel = run.readDouble();
    FHMLDistMinSpeed = run.readDouble();
    FSplitAccelAndDecel = run.readBool();
    FIcehockeyShiftsTransitionDistanceOut = run.readI32();
    FIcehockeyShiftsTransitionDistanceIn = run.readI32();
    FIcehockeyShiftsTransitionTime = run.readI32();
    FSprintMinHIDSpeed = run.readDouble();
    FSplitDecelBins = run.readBool();
    // A stored resolution outside hmrNone..hmrLarge, from a damaged or unknown value, becomes
    // hmrNone, so the enum member never holds an undefined value.
    const int32_t resolution = run.readI32();
    FHeatmapResolution = resolution >= hmrNone && resolution <= hmrLarge
                             ? static_cast<TqelHeatmapResolution>(resolution)
                             : hmrNone;
}

// Reads fields according to the version. BadData and AnalyseID need a version above 92, BadHB
// above 96, the thresholds above 149 and the recalculation flag above 149. For example, a
// version-95 file supplies BadData and AnalyseID but not BadHB, so FBadHB keeps its previous
// value.
void TqelCalculation::ReadRows(qel::BinaryReader& aStream, uint8_t aVersion,
                               const TqelCalculation* aNamesLike) {
    // Shared with aNamesLike when equal; without it read into the names' own memory.
    const auto readName = [&aStream, aNamesLike](QString TqelCalculation::*aName, QString& aText) {
        if (aNamesLike) {
            aText = ReadStreamStringSharing(aStream, aNamesLike->*aName);
        } else {
            ReadStreamString(aStream, aText);
        }
    };
    FCalculationID = aStream.readI32();
    if (aVersion > 92) {
        FBadData = aStream.readBool();
    }
    if (aVersion > 96) {
        FBadHB = aStream.readBool();
    }
    if (aVersion > 92) {
        setAnalyseID(aStream.readI32());
    }
    setExerciseID(aStream.readI32());
    readName(&TqelCalculation::FGameName, FGameName);
    setGroupID(aStream.readI32());
    readName(&TqelCalculation::FTeamName, FTeamName);
    setPartID(aStream.readI32());
    readName(&TqelCalculation::FPartName, FPartName);
    ReadTimesAndZones(aStream);
    // Files at version 149 or below carry no thresholds, and those members are left as they were.
    if (aVersion > 149) {
        ReadThresholds(aStream);
    }

    const int32_t sprintCount = aStream.readI32();
    // A negative count is rejected before checkCount, which then ensures the count fits into the
    // remaining bytes at one byte or more per sprint.
    if (sprintCount < 0) {
        throw EReadError(QStringLiteral("Stream Error: negative sprint count %1").arg(sprintCount));
    }
    // Every block takes at least a byte: a count beyond the bytes left is refused before
    // anything is made.
    aStream.checkCount(sprintCount, 1);
    if (sprintCount > 0) {
        // Sprint blocks also carry no length, so the Sprints class must be registered before any
        // of them is read. A count of zero skips this check, and no Sprints type bit is set.
        if (!qel::RegisteredCalculation(qel::CalcSlot::Sprints)) {
            throw EStreamError(QStringLiteral("Stream Error: cannot read a %1 block")
                                   .arg(qel::ClassInfo(qel::CalcSlot::Sprints).ClassName));
        }
        FCalculationTypes.include(calcSprintAct);
        for (int32_t i = 0; i < sprintCount; ++i) {
            // Each sprint is created in the Sprints slot and reads its own block with the file
            // version.
            CreateCalcVaruza(qel::CalcSlot::Sprints)->ReadFromStream(aStream, aVersion);
        }
    }
    // Most rows are absent: their presence byte is read here, without a call.
    for (const qel::CalculationStreamRow& row : qel::kStreamRowsBeforeAgility) {
        // Every row before agility has a presence byte in all versions, so no version check is
        // made here.
        if (aStream.readBool()) {
            ReadStreamObject(aStream, aVersion, row.Slot);
        }
    }
    // Versions 86 and below have no agility block at all. Versions 87 to 95 have a count and items
    // but no version int, so kAgilityStreamVersion is used for them.
    if (aVersion > 86) {
        const int32_t agilityVersion = aVersion >= 96 ? aStream.readI32() : kAgilityStreamVersion;
        const int32_t agilityCount = aStream.readI32();
        // Negative counts and counts beyond the data are refused before anything is made.
        aStream.checkCount(agilityCount, kMinAgilityBlockSize);
        for (int32_t i = 0; i < agilityCount; ++i) {
            TqelAgilityCalc* calc = FAgilityInfo->Add(0, nullptr);
            AddUnownedCalcVaruza(calc);
            // Only the low byte of the agility version is passed to the item reader; a version of
            // 3 stays 3.
            calc->ReadFromStream(aStream, static_cast<uint8_t>(agilityVersion & 0xFF));
        }
    }
    for (const qel::CalculationStreamRow& row : qel::kStreamRowsAfterAgility) {
        // A row added in a later version has no presence byte in older files. The version test
        // comes first, so in those files the byte is never read.
        if (aVersion > row.ReadAbove && aStream.readBool()) {
            ReadStreamObject(aStream, aVersion, row.Slot);
        }
    }
    // Under the result lock, whose release publishes it: no fence of its own.
    FRecalculationNeeded.store(aVersion > 149 ? aStream.readBool() : true,
                               std::memory_order_relaxed);
}

// Holds the result lock for the whole read. It also refreshes the transponder id from FTransponder
// when one is attached.
void TqelCalculation::ReadFromStream(qel::BinaryReader& aStream, uint8_t aVersion,
                                     const TqelCalculation* aNamesLike) {
    std::lock_guard lock(FResultLock);
    if (FTransponder) {
        // Published by the release of the lock.
        FTransponderID.store(FTransponder->GetTPid(), std::memory_order_relaxed);
    }
    ReadUnsharedFromStream(aStream, aVersion, aNamesLike);
}

// Clears any existing analysis objects and then reads. On any exception it clears them again and
// rethrows, so a failed read leaves no partly read analyses behind.
void TqelCalculation::ReadUnsharedFromStream(qel::BinaryReader& aStream, uint8_t aVersion,
                                             const TqelCalculation* aNamesLike) {
    // Just made: the constructor took the transponder's id.
    ClearCalcVaruzas();
    FReadWithoutInit = true;
    try {
        ReadRows(aStream, aVersion, aNamesLike);
    } catch (...) {
        ClearCalcVaruzas();
        throw;
    }
}
