/*
 * Writes one analysis into the database in a single transaction. AddAnalyzed runs an AnalysisStore
 * inside RunInTransaction, and Run proceeds in a fixed order. It copies the results from the
 * source, opens a TqeldbDatasetAnalyzing writer for their dataset key and analysis id, and adds
 * the TP_ANALYZED totals row. Using that row's id, it then writes the heatmap, speed and fatigue
 * rows, sprints, game speed, ice hockey actions and shifts, accelerations, decelerations and the
 * power, heart and acceleration bins. A step counter shared by reference records how far Run got,
 * and AddAnalyzed returns it on failure unless the caller already holds a transaction, in which
 * case the exception is rethrown. The freeze watchdog is reset after most rows.
 */
#include "database/datasets/dataset_to_database.h"

#include <QBuffer>
#include <cmath>
#include <numbers>

#include "database/analysis/accelerations.h"
#include "database/database.h"
#include "database/datasets/analysis_results.h"
#include "database/datasets/dataset_analyzing.h"
#include "database/datasets/dataset_properties.h"
#include "database/transaction_scope.h"
#include "platform/crash_reporter.h"
#include "platform/numbers.h"

namespace {

// Add could not write the TP_ANALYZED row and has reported why; raised to roll the analysis
// back.
QEL_DECLARE_EXCEPTION(EAnalyzedRowNotAdded, EDatabaseError);

// Below this an index counts as none: its bins get no share.
constexpr double kMinShareIndex = 0.0001;

// Rounds with qel::RoundToInt32; used for the millimetre distances that are stored as whole
// numbers.
int32_t RoundedMM(double aValue) {
    return qel::RoundToInt32(aValue);
}

// Minutes in the zone times its weight.
double ZoneIndexValue(const qel::AnalysisZoneBin& aBin) {
    // Example: 120000 ms in a zone of weight 2 gives 120000 * 2 / 60000 = 4.
    return aBin.CumTimeInMS * aBin.Weight / 60000;
}

// An index that is no number passes the test and gives no number.
double ZoneIndexShare(double anIndexValue, double anIndex) {
    // Returns a percentage: a value of 4 against an index of 16 gives 25. An index of 0.00005, or
    // any negative index, gives 0 instead of dividing by a near-zero number.
    return anIndex > kMinShareIndex || std::isnan(anIndex) ? anIndexValue * 100 / anIndex : 0;
}

// The rows of one analysis, from a copy of its results; the step variable names the step being
// run, for the failure's report.
class AnalysisStore {
public:
    // Keeps references to the source and to the caller's step counter, so the store must not
    // outlive them; writing the step through the reference lets AddAnalyzed read it after an
    // exception.
    AnalysisStore(TqelDatabase* aDatabase, const qel::AnalysisResultSource& aSource, int32_t& aStep)
        : FDatabase(aDatabase), FSource(aSource), FStep(aStep) {}

    void Run() {
        FStep = 1;
        // Before the writer: it needs the task's dataset key and analysis id.
        FSource.CopyResults(FResults);
        TqeldbDatasetAnalyzing analyzing(FDatabase, FResults.DtsID, FResults.AnalyseID);
        FStep = 2;
        const int32_t hid = RoundedMM(FResults.HIDistanceInMM);
        const int32_t hidPossession = RoundedMM(FResults.HIDPossessionInMM);
        FStep = 3;
        const int32_t taID = AddTotals(analyzing, hid, hidPossession);
        qel::CrashReporter::ResetFreezeWatchdog();
        // A taID of 0 means the totals row is missing; every later row is keyed by taID, so the
        // whole analysis is aborted instead of writing orphans.
        if (taID == 0) {
            throw EAnalyzedRowNotAdded(QStringLiteral("The TP_ANALYZED row was not stored"));
        }
        FStep = 4;
        // The heatmap is written only when picture bytes exist. QBuffer wraps a pointer to a
        // QByteArray, so a local copy is wrapped and opened read-only before AddHeatmap reads from
        // it.
        if (!FResults.HeatmapPicture.isEmpty()) {
            QByteArray picture = FResults.HeatmapPicture;
            QBuffer image(&picture);
            image.open(QIODevice::ReadOnly);
            analyzing.AddHeatmap(taID, &image, FResults.HeatmapMetaData);
        }
        FStep = 5;
        AddSpeedBins(analyzing, taID);
        FStep = 6;
        AddSprints(analyzing, taID);
        FStep = 7;
        if (FResults.HasGameSpeedInfo) {
            TqelDatasetToDatabase::SaveGameSpeedToDatabase(analyzing, taID, FResults);
            qel::CrashReporter::ResetFreezeWatchdog();
        }
        // These three methods set steps 8 to 18 themselves.
        AddIcehockey(analyzing, taID);
        AddEfforts(analyzing, taID);
        AddOtherBins(analyzing, taID);
    }

private:
    bool Has(TqelCalculationType aKind) const { return FResults.CalculationTypes.contains(aKind); }

    // Returns the new row's id, or 0 when Add could not store it. Values of a calculation that was
    // not run are written as 0. The sprint count is written whenever calcSprintAct is present,
    // even for an empty list, but the other sprint values, including HID and HID in possession,
    // also need at least one sprint.
    int32_t AddTotals(TqeldbDatasetAnalyzing& aAnalyzing, int32_t aHID,
                      int32_t aHIDPossession) const {
        const qel::AnalysisResults& r = FResults;
        const bool sprints = Has(calcSprintAct) && !r.Sprints.empty();
        const bool efforts = Has(calcAccelAct);
        const bool energy = Has(calcEnergy);
        const bool mechanical = Has(calcMechanicalPower) && r.HasMechanicalPower;
        const bool hml = Has(calcHMLDistance) && r.HasHMLDistance;
        const bool angular = Has(calcAngularVelocity) && r.HasAngularVelocity;
        return aAnalyzing.Add(
            r.TransponderID, r.ExerciseID, r.PartID, r.GroupID, r.PlayerRole,
            RoundedMM(r.DistanceInMM), r.TotalTimeInMS, r.HRIndex, r.HBEndPart, r.HBEnd1Min,
            r.HBEnd2Min, r.HR1Min, r.HR2Min, r.HRAverage, r.SpeedIndex, r.AvgSpeed, r.MaxSpeed,
            r.AccelIndex, r.MaxAccel, 0, r.ETLTotal, r.MaxFifaSpeed,
            qel::RoundHalfEven(r.CovertAreaSquareMeters), r.MaxXPosInMM, r.MinXPosInMM,
            r.MaxYPosInMM, r.MinYPosInMM, r.MaxHB,
            Has(calcSprintAct) ? static_cast<int32_t>(r.Sprints.size()) : 0,
            sprints ? r.SprintMaxSpeed : 0, sprints ? r.SprintAvgMaxSpeed : 0,
            sprints ? r.SprintAvgMaxAccel : 0,
            efforts ? static_cast<int32_t>(r.Accelerations.size()) : 0,
            efforts ? r.MaxAcceleration : 0, efforts ? r.AvgMaxAccel : 0, 0,
            efforts ? static_cast<int32_t>(r.Decelerations.size()) : 0,
            efforts ? r.MaxDeceleration : 0, efforts ? r.AvgMaxDecel : 0, r.HRTotalTimeInMS,
            sprints ? aHID : 0, sprints ? r.SprintIndexSum : 0, sprints ? r.SprintIndexAvg : 0,
            energy ? r.PowerWkg : 0, energy ? r.EnergyInJ : 0, r.DecelIndex, r.MaxDecel, r.BadData,
            r.BadHB, mechanical ? r.MechanicalPowerAccel : 0,
            mechanical ? r.MechanicalPowerDecel : 0, hml ? r.HMLDistanceInM : 0,
            angular ? r.AngularVelocityLeft : 0, angular ? r.AngularVelocityRight : 0,
            sprints ? aHIDPossession : 0, r.HRHITimeInMS, r.DistancePossessionMM);
    }

    // The zone bins of one kind, each index value taken as a share of anIndex.
    static void AddZoneBins(TqeldbDatasetAnalyzing& aAnalyzing, int32_t aTaID, TqelBinKind aKind,
                            const std::vector<qel::AnalysisZoneBin>& aBins, double anIndex) {
        // The zone number is the bin's position in the vector, counting from 0.
        for (size_t zone = 0; zone < aBins.size(); ++zone) {
            const qel::AnalysisZoneBin& bin = aBins[zone];
            const double value = ZoneIndexValue(bin);
            aAnalyzing.AddBin(aTaID, aKind, static_cast<int32_t>(zone), RoundedMM(bin.CumDistInMM),
                              bin.CumTimeInMS, bin.Count, value, ZoneIndexShare(value, anIndex));
            qel::CrashReporter::ResetFreezeWatchdog();
        }
    }

    void AddSpeedBins(TqeldbDatasetAnalyzing& aAnalyzing, int32_t aTaID) const {
        // NaN is not 0: its bins are written.
        if (qel::RoundHalfEven(FResults.SpeedIndex) == 0) {
            return;
        }
        AddZoneBins(aAnalyzing, aTaID, binSpeed, FResults.SpeedBins, FResults.SpeedIndex);
        // Fatigue windows are numbered from 0 by their position.
        for (size_t zone = 0; zone < FResults.Fatigue.size(); ++zone) {
            const qel::AnalysisFatigue& window = FResults.Fatigue[zone];
            aAnalyzing.AddFatigue(aTaID, static_cast<int32_t>(zone), window.TimeInMS,
                                  window.DistanceInMM, window.SpeedIndex);
            qel::CrashReporter::ResetFreezeWatchdog();
        }
    }

    void AddSprints(TqeldbDatasetAnalyzing& aAnalyzing, int32_t aTaID) const {
        // InitSprints runs even when no sprint calculation was made.
        aAnalyzing.InitSprints(aTaID);
        if (!Has(calcSprintAct)) {
            return;
        }
        for (size_t nr = 0; nr < FResults.Sprints.size(); ++nr) {
            const qel::AnalysisSprint& s = FResults.Sprints[nr];
            // Distances are divided by 1000 for metres, the duration is end minus start,
            // possession is stored as 0 or 1, and the direction goes from radians to rounded
            // degrees (π/2 gives 90).
            aAnalyzing.AddSprint(
                aTaID, static_cast<int32_t>(nr), s.StartTimeInMS, s.EndTimeInMS,
                s.EndTimeInMS - s.StartTimeInMS, s.SprintDistanceInMM / 1000,
                s.HIDDistanceInMM / 1000, s.MaxSpeedMS, s.MaxAccelerationMS2, s.SpeedIndex,
                s.SprintCategory, s.CumDistanceStartInM, s.StartPossession ? 1 : 0,
                s.DurationPossessionInMS, s.DurationOpponentInMS, s.StartPosXinM, s.StartPosYinM,
                s.StartFieldZone, s.EndPosXinM, s.EndPosYinM, s.EndFieldZone,
                qel::RoundToInt32(s.DirectionRAD * 180 / std::numbers::pi), s.DirectionText,
                s.InitClockRunning, s.OnFieldTime, s.EffectiveTime);
            qel::CrashReporter::ResetFreezeWatchdog();
        }
    }

    void AddIcehockey(TqeldbDatasetAnalyzing& aAnalyzing, int32_t aTaID) const {
        FStep = 8;
        aAnalyzing.InitIHA(aTaID);
        FStep = 9;
        if (Has(calcIceHockeyActions)) {
            // Unlike sprints, shifts and efforts, which number from 0.
            int32_t nr = 0;
            for (const qel::AnalysisIcehockeyAction& a : FResults.IcehockeyActions) {
                // Actions count from 1.
                aAnalyzing.AddIHA(aTaID, ++nr, a.StartTimeInMS, a.EndTimeInMS,
                                  a.EndTimeInMS - a.StartTimeInMS, a.MaxSpeedMS,
                                  a.MaxAccelerationMS2, 0, a.DistanceInMM / 1000, a.Category,
                                  a.InitClockRunning, a.OnFieldTime, a.EffectiveTime);
                qel::CrashReporter::ResetFreezeWatchdog();
            }
        }
        FStep = 10;
        aAnalyzing.InitIHS(aTaID);
        FStep = 11;
        if (Has(calcIceHockeyShifts)) {
            for (size_t nr = 0; nr < FResults.IcehockeyShifts.size(); ++nr) {
                const qel::AnalysisIcehockeyShift& s = FResults.IcehockeyShifts[nr];
                aAnalyzing.AddIHS(aTaID, static_cast<int32_t>(nr), s.ShiftNumber, s.Direction,
                                  s.BeginTimeMS, s.EffectiveDurationInMS, s.AbsoluteDurationInMS,
                                  s.GameTimeInMS);
                qel::CrashReporter::ResetFreezeWatchdog();
            }
        }
    }

    // The efforts of one list into aBatch, numbered from 0.
    template <class Batch, class AddRow>
    static void StoreEfforts(Batch& aBatch, int32_t aTaID,
                             const std::vector<qel::AnalysisEffort>& anEfforts, AddRow aAddRow) {
        // The member-function pointer lets one loop fill both acceleration and deceleration
        // batches with the same fields.
        for (size_t nr = 0; nr < anEfforts.size(); ++nr) {
            const qel::AnalysisEffort& e = anEfforts[nr];
            (aBatch.*aAddRow)(aTaID, static_cast<int32_t>(nr), e.StartTimeInMS, e.EndTimeInMS,
                              e.EndTimeInMS - e.StartTimeInMS, e.DistanceInMM / 1000, e.MaxSpeed,
                              e.MinSpeed, e.MaxAcceleration, e.SpeedIndex, e.Category,
                              e.CumDistAtStart, e.InitClockRunning, e.OnFieldTime, e.EffectiveTime);
        }
        // Every row or none: a lost batch must roll the analysis back.
        aBatch.StoreOrRaise();
    }

    // InitAccel and InitDecel run even without calcAccelAct. The batch writers are only created
    // when efforts were calculated, and each stores all its rows or raises.
    void AddEfforts(TqeldbDatasetAnalyzing& aAnalyzing, int32_t aTaID) const {
        const bool efforts = Has(calcAccelAct);
        FStep = 12;
        aAnalyzing.InitAccel(aTaID);
        FStep = 13;
        if (efforts) {
            TqeldbAccelerations accelerations(FDatabase);
            StoreEfforts(accelerations, aTaID, FResults.Accelerations,
                         &TqeldbAccelerations::AddAcceleration);
        }
        aAnalyzing.InitDecel(aTaID);
        FStep = 14;
        if (efforts) {
            TqeldbDecelerations decelerations(FDatabase);
            StoreEfforts(decelerations, aTaID, FResults.Decelerations,
                         &TqeldbDecelerations::AddDeceleration);
        }
    }

    void AddOtherBins(TqeldbDatasetAnalyzing& aAnalyzing, int32_t aTaID) const {
        FStep = 15;
        // Power bins carry their own index value and percentage, so ZoneIndexShare is not used for
        // them.
        if (Has(calcEnergy)) {
            for (size_t zone = 0; zone < FResults.PowerBins.size(); ++zone) {
                const qel::AnalysisPowerBin& bin = FResults.PowerBins[zone];
                aAnalyzing.AddBin(aTaID, binPower, static_cast<int32_t>(zone),
                                  RoundedMM(bin.CumDistanceInMM), bin.CumTimeInMS, bin.Count,
                                  bin.IndexValue, bin.Percentage);
                qel::CrashReporter::ResetFreezeWatchdog();
            }
        }
        FStep = 16;
        if (Has(calcHeartInfo)) {
            AddZoneBins(aAnalyzing, aTaID, binHeartbeat, FResults.HeartBins, FResults.HRIndex);
        }
        FStep = 17;
        // Deceleration bins need both calcAccelInfo and SplitDecelBins, so step 18 is only reached
        // inside this branch.
        if (Has(calcAccelInfo)) {
            AddZoneBins(aAnalyzing, aTaID, binAcceleration, FResults.AccelBins,
                        FResults.AccelIndex);
            FStep = 18;
            if (FResults.SplitDecelBins) {
                AddZoneBins(aAnalyzing, aTaID, binDeceleration, FResults.DecelBins,
                            FResults.DecelIndex);
            }
        }
    }

    TqelDatabase* FDatabase;
    const qel::AnalysisResultSource& FSource;
    qel::AnalysisResults FResults;
    int32_t& FStep;
};

}  // namespace

// Saves through a temporary TqeldbDatasetProperties built on the given database.
void TqelDatasetToDatabase::SavePropertiesToDB(TqelDatabase* aDatabase,
                                               IqeldbStoredDataset& aDataset) {
    TqeldbDatasetProperties(aDatabase).Save(aDataset);
}

void TqelDatasetToDatabase::InitAnalyzing(TqelDatabase* aDatabase, int32_t aDBDtsID,
                                          int32_t aAnalyzeID) {
    // The writer is built with the dataset key alone, and UpdateAnalysedDate is then given the key
    // and the analysis id.
    TqeldbDatasetAnalyzing(aDatabase, aDBDtsID).UpdateAnalysedDate(aDBDtsID, aAnalyzeID);
}

void TqelDatasetToDatabase::SaveGameSpeedToDatabase(TqeldbDatasetAnalyzing& lAnalyzing,
                                                    int32_t aTaID,
                                                    const qel::AnalysisResults& aCalculation) {
    // Maps a missing game speed result to null and a present one to a pointer into aCalculation,
    // which stays valid for the three calls below.
    const auto resultOf = [](const std::optional<TqelGameSpeedValues>& aResult) {
        return aResult ? &*aResult : nullptr;
    };
    lAnalyzing.AddGameSpeed(aTaID, gstDistance, resultOf(aCalculation.GameSpeedDistance));
    lAnalyzing.AddGameSpeed(aTaID, gstHid, resultOf(aCalculation.GameSpeedHID));
    lAnalyzing.AddGameSpeed(aTaID, gstHeartRate, resultOf(aCalculation.GameSpeedHeartRate));
}

int32_t TqelDatasetToDatabase::AddAnalyzed(TqelDatabase* aDatabase,
                                           const qel::AnalysisResultSource& aCalculation) {
    static const QString context = QStringLiteral("TqelDatasetToDatabase.AddAnalyzed");
    // Read before RunInTransaction opens its own. When the caller already had a transaction,
    // failures are rethrown so the caller can roll back its outer work; otherwise they are
    // reported and turned into the returned step.
    const bool callersTransaction = aDatabase->Connection()->InTransaction();
    // Run sets the step to 1 as its first action, so a failure while copying the results also
    // returns 1.
    int32_t step = 1;
    try {
        qel::RunInTransaction(*aDatabase,
                              [&] { AnalysisStore(aDatabase, aCalculation, step).Run(); });
        // 0 means success; every step value is at least 1, so a nonzero result always means
        // failure.
        return 0;
    } catch (const EAnalyzedRowNotAdded&) {
        // Add has reported it.
        if (callersTransaction) {
            // No report here, because Add has already reported why the row was not stored.
            throw;
        }
    } catch (const std::exception& error) {
        qel::CrashReporter::Report(error, context);
        if (callersTransaction) {
            throw;
        }
    } catch (...) {
        qel::CrashReporter::ReportUnknown(context);
        if (callersTransaction) {
            throw;
        }
    }
    // Example: a failure while writing sprints leaves step at 6, so 6 is returned after the
    // transaction has been rolled back.
    return step;
}
