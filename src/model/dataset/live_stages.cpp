/*
 * Gives live processing one shared object whose steps forward to the transponder, dataset,
 * time-on-ice and timer objects. It holds no state of its own, so its callers set the order of the
 * steps.
 */
#include "model/dataset/live_stages.h"

#include "database/datasets/live_position.h"
#include "model/blocks/time_on_ice.h"
#include "model/blocks/time_recorder.h"
#include "model/dataset/dataset.h"
#include "model/transponder/transponder_data.h"

namespace qel {

// A function-local static, built once at the first call; C++ runs that construction only once even
// when threads call at the same time.
LiveStages& LiveStages::Model() {
    static LiveStages stages;
    return stages;
}

void LiveStages::updateLiveIndex(TqelTransponderData& aTransponder) {
    // Always passes the DueFrames reach.
    aTransponder.updateLiveIndex(TqelTransponderData::LiveStepReach::DueFrames);
}

void LiveStages::updateLapsAndSectors(TqelTransponderData& aTransponder) {
    aTransponder.updateLapsAndSectors();
}

void LiveStages::updatePartsRestTime(TqelDataset& aDataset) {
    aDataset.updatePartsRestTime();
}

void LiveStages::UpdateClock(TqelTimeOnIce& aTimeOnIce) {
    aTimeOnIce.UpdateClock();
}

void LiveStages::FinalizeProcess(TqelTimeOnIce& aTimeOnIce) {
    aTimeOnIce.FinalizeProcess();
}

void LiveStages::Finish(TqelTimeRecorder& aTimer) {
    aTimer.Finish();
}

std::unique_ptr<TqeldbPosition> LiveStages::CalcLiveData(TqelTransponderData& aTransponder,
                                                         int32_t aBeginTimeMS, int32_t aEndTimeMS,
                                                         int32_t aTimeFrameInMS, bool aUseIndexes,
                                                         bool aTeamInfo) {
    // The position is moved into a new heap TqeldbPosition that the caller owns; the fourth
    // argument to CalcLiveData is fixed to true.
    return std::make_unique<TqeldbPosition>(aTransponder.CalcLiveData(
        aBeginTimeMS, aEndTimeMS, aTimeFrameInMS, true, aUseIndexes, aTeamInfo));
}

RqelCalculatedPosition LiveStages::CalcLongAvgPos(TqelTransponderData& aTransponder,
                                                  int32_t aTimeStampStartInMS,
                                                  int32_t aTimeStampStopInMS) {
    return aTransponder.CalcLongAvgPos(aTimeStampStartInMS, aTimeStampStopInMS);
}

}  // namespace qel
