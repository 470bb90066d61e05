// Ball and possession state of the dataset: the possession slots and the outside source's.

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "analysis/possession/ball_possession.h"
#include "foundation/position_records.h"
#include "model/dataset/dataset.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/transponder/transponder_data.h"
#include "platform/exception.h"

namespace {

// Keeps only the low 8 bits, because each slot stores ids as single bytes: 300 becomes 44, and 256
// becomes 0, which the readers treat as nobody.
uint8_t LowByteOf(int32_t aValue) {
    return static_cast<uint8_t>(aValue & 0xFF);
}

// The slot of a time, or -1 when the time is negative or no slot covers it.
int64_t BallSlotOf(int32_t aTimeStampInMS, int32_t aFrame, size_t aCount) {
    // A frame of zero or less means the table has no time scale yet; the external frame stays 0
    // until a rate is set, so this check also guards the division below.
    if (aTimeStampInMS < 0 || aFrame <= 0) {
        return -1;
    }
    // Integer division picks the slot whose span holds the time: 1234 ms with a 10 ms frame gives
    // slot 123, and a table of 100 slots turns that into -1.
    const int64_t slot = aTimeStampInMS / aFrame;
    // The slot cannot be negative here, so the unsigned comparison with the count is exact.
    return static_cast<size_t>(slot) < aCount ? slot : -1;
}

// The possession slot's answer: the transition first, else team 1 home and 2 away. The caller
// holds the ball-data lock.
TBallPossesion PossessionOfSlot(const std::vector<RqelBallData>& aSlots, int32_t aFrame,
                                int32_t aTimeStampInMS) {
    const int64_t slot = BallSlotOf(aTimeStampInMS, aFrame, aSlots.size());
    if (slot < 0) {
        return bpNone;
    }
    const RqelBallData& data = aSlots[static_cast<size_t>(slot)];
    // A nonzero transition byte decides the answer before the team byte is looked at: 1 gives
    // away-to-home, 2 gives home-to-away, and any other nonzero value gives none.
    switch (data.Transition) {
        case 0:
            break;
        case 1:
            return bpA2H;
        case 2:
            return bpH2A;
        default:
            return bpNone;
    }
    // A team byte of 0, or any value besides 1 and 2, reads as no possession.
    switch (data.TeamID) {
        case 1:
            return bpHome;
        case 2:
            return bpAway;
        default:
            return bpNone;
    }
}

// The outside source's slot at the time, nil without one. The caller holds the ball-data lock.
const RqelBallData* ExternalSlot(const std::vector<RqelBallData>& aSlots, int32_t aFrame,
                                 int32_t aTimeStampInMS) {
    // This follows the same slot rule as the possession table, but with the external table's own
    // frame, so both tables can cover the same time at different rates.
    const int64_t slot = BallSlotOf(aTimeStampInMS, aFrame, aSlots.size());
    return slot < 0 ? nullptr : &aSlots[static_cast<size_t>(slot)];
}

// A change of team found by the possession walk.
struct TeamTransition {
    size_t LastSlot = 0;
    int32_t OldHolder = 0;
    int32_t NewHolder = 0;
    bool FromHome = false;
};

}  // namespace

int32_t TqelDataset::BallPossesionTimeFrame() const {
    // A shared lock lets readers run together; every writer in this file takes the unique lock.
    std::shared_lock lock(FBallDataLock);
    return FBallPossesionTimeFrame;
}

int32_t TqelDataset::BallPossessionExternalFramerate() const {
    std::shared_lock lock(FBallDataLock);
    return FBallPossessionExternalFramerate;
}

void TqelDataset::InitPlayerWithBallData(const TqelGame* aGame) {
    // Without a game, begin 0 and end -1 make the clearing step below return early, so only the
    // resize happens.
    const int32_t duration = std::min(DurationInMS(), TqelTransponderData::MaxSampleTimeInMS);
    const int32_t begin = aGame ? aGame->BeginTimeInMS() : 0;
    const int32_t end = aGame ? aGame->EndTimeInMS() : -1;
    std::unique_lock lock(FBallDataLock);
    // The possession frame is reset to 10 ms, whatever frame was stored before.
    FBallPossesionTimeFrame = 10;
    // 1000 ms gives 1000/10+2 = 102 slots; a negative duration gives 2. The resize keeps the
    // contents of slots that already existed.
    FPlayerWithBallData.resize(static_cast<size_t>(std::max(duration, 0) / 10 + 2));
    if (!aGame || end < 0) {
        return;
    }
    // Only the game's span is cleared: begin 500 and end 999 clear slots 50 through 99, and the
    // upper bound is capped at the table size.
    const size_t first = static_cast<size_t>(std::max(begin, 0) / 10);
    const size_t last = std::min(static_cast<size_t>(end / 10) + 1, FPlayerWithBallData.size());
    for (size_t slot = first; slot < last; ++slot) {
        FPlayerWithBallData[slot].Clear();
    }
}

void TqelDataset::SetPlayerWithBall(int32_t aBeginTime, int32_t aEndTime, int32_t aTransponderId) {
    std::unique_lock lock(FBallDataLock);
    // A negative result from LengthenBallData leaves every slot unchanged.
    const int32_t end = LengthenBallData(aEndTime);
    if (end < 0) {
        return;
    }
    const int32_t frame = FBallPossesionTimeFrame;
    // Both ends are inclusive: begin 20 and end 45 with frame 10 write slots 2, 3 and 4.
    for (int32_t slot = std::max(aBeginTime, 0) / frame; slot <= end / frame; ++slot) {
        FPlayerWithBallData[static_cast<size_t>(slot)].TransponderID = LowByteOf(aTransponderId);
    }
}

void TqelDataset::SetTeamWithBall(int32_t aBeginTime, int32_t aEndTime, int32_t aGroupID) {
    std::unique_lock lock(FBallDataLock);
    const int32_t end = LengthenBallData(aEndTime);
    const int32_t frame = FBallPossesionTimeFrame;
    // This bound differs from SetPlayerWithBall: it stops at the first slot that starts at or
    // after end. End 45 writes slots 2 to 4, and end 40 writes only 2 and 3. A negative end writes
    // nothing. The 64-bit slot keeps slot*frame from overflowing.
    for (int64_t slot = std::max(aBeginTime, 0) / frame; slot * frame < end; ++slot) {
        FPlayerWithBallData[static_cast<size_t>(slot)].TeamID = LowByteOf(aGroupID);
    }
}

TqelTransponderData* TqelDataset::PlayerWithBall(int32_t aTimeStampInMS) const {
    // A holder byte of 0 means nobody. The transponder lookup happens after the lock is released,
    // so GetTransponderByTP never runs under the ball-data lock.
    int32_t holder = 0;
    {
        std::shared_lock lock(FBallDataLock);
        const int64_t slot =
            BallSlotOf(aTimeStampInMS, FBallPossesionTimeFrame, FPlayerWithBallData.size());
        if (slot >= 0) {
            holder = FPlayerWithBallData[static_cast<size_t>(slot)].TransponderID;
        }
    }
    return holder != 0 ? GetTransponderByTP(holder) : nullptr;
}

TBallPossesion TqelDataset::BallPossesion(int32_t aTimeStampInMS) const {
    std::shared_lock lock(FBallDataLock);
    return PossessionOfSlot(FPlayerWithBallData, FBallPossesionTimeFrame, aTimeStampInMS);
}

PqelBallData TqelDataset::BallPossesionData(int32_t aIndex) const {
    std::shared_lock lock(FBallDataLock);
    // The last slot is never handed out: with 102 slots, only indexes 0 to 100 are answered.
    if (aIndex < 0 || static_cast<size_t>(aIndex) + 1 >= FPlayerWithBallData.size()) {
        return nullptr;
    }
    // The slots belong to the dataset; the caller reads them under the shared lock.
    return const_cast<PqelBallData>(&FPlayerWithBallData[static_cast<size_t>(aIndex)]);
}

void TqelDataset::BallPossessionExternal(int32_t aTimeStampInMS, uint8_t aTeamID,
                                         uint8_t aBallAlive) {
    // Times outside 0 to MaxSampleTimeInMS are dropped before the lock is taken.
    if (aTimeStampInMS < 0 || aTimeStampInMS > TqelTransponderData::MaxSampleTimeInMS) {
        return;
    }
    std::unique_lock lock(FBallDataLock);
    const int32_t frame = FBallPossessionExternalFramerate;
    // Nothing is recorded until setBallPossessionExternalFramerate has set a positive frame.
    if (frame <= 0) {
        return;
    }
    const size_t slot = static_cast<size_t>(aTimeStampInMS / frame);
    // The external table grows to reach the slot; this method never shrinks it.
    if (FPlayerWithBallExternal.size() <= slot) {
        FPlayerWithBallExternal.resize(slot + 1);
    }
    FPlayerWithBallExternal[slot].TeamID = aTeamID;
    FPlayerWithBallExternal[slot].BallAlive = aBallAlive;
}

int32_t TqelDataset::BallPossTeamExtern(int32_t aTimeStampInMS) const {
    std::shared_lock lock(FBallDataLock);
    const RqelBallData* slot =
        ExternalSlot(FPlayerWithBallExternal, FBallPossessionExternalFramerate, aTimeStampInMS);
    return slot ? slot->TeamID : 0;
}

int32_t TqelDataset::BallAliveExtern(int32_t aTimeStampInMS) const {
    std::shared_lock lock(FBallDataLock);
    const RqelBallData* slot =
        ExternalSlot(FPlayerWithBallExternal, FBallPossessionExternalFramerate, aTimeStampInMS);
    return slot ? slot->BallAlive : 0;
}

// All three answers are read under one shared lock, so they come from the same state. Separate
// calls to BallPossesion and BallPossTeamExtern could see a writer in between.
TqelDataset::BallStateAtTime TqelDataset::BallStateAt(int32_t aTimeStampInMS) const {
    std::shared_lock lock(FBallDataLock);
    BallStateAtTime result;
    result.Possession =
        PossessionOfSlot(FPlayerWithBallData, FBallPossesionTimeFrame, aTimeStampInMS);
    // Without an external slot, TeamExtern and AliveExtern keep the values that BallStateAtTime
    // starts them with.
    if (const RqelBallData* slot = ExternalSlot(FPlayerWithBallExternal,
                                                FBallPossessionExternalFramerate, aTimeStampInMS)) {
        result.TeamExtern = slot->TeamID;
        result.AliveExtern = slot->BallAlive;
    }
    return result;
}

void TqelDataset::setBallPossessionExternalFramerate(int32_t aFramesPerSecond) {
    // A rate above 1000 would give a frame of 0 through integer division, and zero or a negative
    // rate gives no frame at all.
    if (aFramesPerSecond <= 0 || aFramesPerSecond > 1000) {
        throw EZeroDivide(
            QStringLiteral("Ball possession frame rate %1 gives no frame").arg(aFramesPerSecond));
    }
    // The division truncates: 25 fps gives 40 ms, and 30 fps gives 33 ms.
    const int32_t frame = 1000 / aFramesPerSecond;
    const int32_t duration = std::min(DurationInMS(), TqelTransponderData::MaxSampleTimeInMS);
    std::unique_lock lock(FBallDataLock);
    FBallPossessionExternalFramerate = frame;
    // A 10000 ms recording at 40 ms gives 10000/40+1 = 251 slots.
    FPlayerWithBallExternal.resize(static_cast<size_t>(std::max(duration, 0) / frame + 1));
}

TqelDataset::BallDataCopy TqelDataset::CopyBallData() const {
    std::shared_lock lock(FBallDataLock);
    // Both frames and both tables are copied under one shared lock, so they match each other.
    return BallDataCopy{FBallPossesionTimeFrame, FPlayerWithBallData,
                        FBallPossessionExternalFramerate, FPlayerWithBallExternal};
}

void TqelDataset::StoreBallData(BallDataCopy aData) {
    std::unique_lock lock(FBallDataLock);
    // A stored frame of zero or less falls back to 10 ms. A negative external frame becomes 0,
    // which BallSlotOf treats as covering no time.
    FBallPossesionTimeFrame = aData.TimeFrame > 0 ? aData.TimeFrame : 10;
    FBallPossessionExternalFramerate = std::max(aData.ExternalFrame, 0);
    // The possession table only grows, and slots beyond the copied ones keep their contents; the
    // external table, by contrast, is replaced whole.
    if (FPlayerWithBallData.size() < aData.Slots.size()) {
        FPlayerWithBallData.resize(aData.Slots.size());
    }
    std::copy(aData.Slots.begin(), aData.Slots.end(), FPlayerWithBallData.begin());
    FPlayerWithBallExternal = std::move(aData.External);
}

void TqelDataset::AnalysePositionData(TqelGame* aGame) {
    // Freed on every way out, also when the run raises.
    TqelBallPossesion possession(aGame);
    possession.Analyse();
}

void TqelDataset::analyseOptaData() {
    // Only the first game's events are analysed.
    if (GameCount() == 0) {
        return;
    }
    TqelBallPossesion possession(getGame(0));
    possession.AnalyseOptaEvents();
}

void TqelDataset::AnalyseTeamPossession(const TqelGame* aGame) {
    // A game without teams gets neither team bytes nor transition events.
    if (!aGame || aGame->TeamCount() == 0) {
        return;
    }
    // The walk runs on a copy of the holders: team look-ups and events must not happen under
    // the slots' lock.
    std::vector<uint8_t> holders;
    int32_t frame = 10;
    {
        std::shared_lock lock(FBallDataLock);
        frame = FBallPossesionTimeFrame;
        holders.reserve(FPlayerWithBallData.size());
        for (const RqelBallData& slot : FPlayerWithBallData) {
            holders.push_back(slot.TransponderID);
        }
    }
    // The separate lookedUp flags let a null team be cached as an answer, so each holder byte is
    // looked up in the game at most once.
    std::array<const TqelGroup*, 256> teamOfHolder{};
    std::array<bool, 256> lookedUp{};
    const auto teamOf = [&](uint8_t aHolder) {
        if (!lookedUp[aHolder]) {
            teamOfHolder[aHolder] = aGame->GetTeamByMember(aHolder);
            lookedUp[aHolder] = true;
        }
        return teamOfHolder[aHolder];
    };
    // Team 0 counts as home; TeamCount() was checked above, so this team exists.
    const int32_t homeID = aGame->GetTeam(0)->ID();

    // The walk starts at the game's begin slot and skips slots with no holder. If no slot has a
    // holder, nothing is written and no event is added.
    size_t i = static_cast<size_t>(std::max(aGame->BeginTimeInMS(), 0) / frame);
    while (i < holders.size() && holders[i] == 0) {
        ++i;
    }
    if (i >= holders.size()) {
        return;
    }
    // The new team byte per slot, -1 where the walk writes nothing.
    std::vector<int16_t> teams(holders.size(), -1);
    std::vector<TeamTransition> transitions;
    uint8_t cur = holders[i];
    uint8_t prev = cur;
    size_t last = i;
    const TqelGroup* team = teamOf(cur);
    int32_t teamID = team ? team->ID() : 0;
    if (team) {
        // The slots from 0 up to the first holder's slot get that holder's team, provided the
        // holder belongs to a team of the game.
        std::fill(teams.begin(), teams.begin() + static_cast<std::ptrdiff_t>(i), LowByteOf(teamID));
    }
    for (; i < holders.size(); ++i) {
        const uint8_t holder = holders[i];
        // A holder in no team of the game is passed over: the current team keeps the slot.
        const TqelGroup* holderTeam = holder != 0 && holder != cur ? teamOf(holder) : nullptr;
        // An empty slot, or a holder with no team in the game, keeps the current team and does not
        // move last.
        if (holder != 0 && (holder == cur || holderTeam)) {
            if (holder != cur) {
                cur = holder;
                team = holderTeam;
                // On a change of team the walk rewinds to the old team's last slot, so the gap
                // goes to the new team. Example: slot 5 is held by a home player, 6 and 7 are
                // empty, and 8 is an away player. The transition records LastSlot 5, and slots 5
                // to 8 end with the away byte.
                if (team->ID() != teamID) {
                    transitions.push_back({last, prev, cur, teamID == homeID});
                    i = last;
                }
                teamID = team->ID();
            }
            last = i;
            prev = cur;
        }
        if (team) {
            teams[i] = LowByteOf(team->ID());
        }
    }
    {
        // Only the slots the walk set are written back. The count is capped because the table may
        // have changed size since it was copied.
        std::unique_lock lock(FBallDataLock);
        const size_t count = std::min(teams.size(), FPlayerWithBallData.size());
        for (size_t slot = 0; slot < count; ++slot) {
            if (teams[slot] >= 0) {
                FPlayerWithBallData[slot].TeamID = static_cast<uint8_t>(teams[slot]);
            }
        }
    }
    for (const TeamTransition& transition : transitions) {
        // The product is taken in 64 bits and capped at the int32 maximum: frame 10 and LastSlot 5
        // give 50 ms.
        const int32_t time = static_cast<int32_t>(
            std::min<int64_t>(int64_t{frame} * static_cast<int64_t>(transition.LastSlot),
                              std::numeric_limits<int32_t>::max()));
        // If the old holder's transponder is not found, the event gets a default-constructed
        // position.
        RqelCalculatedPosition position;
        if (TqelTransponderData* oldHolder = GetTransponderByTP(transition.OldHolder)) {
            position = oldHolder->calcPosition(time);
        }
        AddEvent(1, time, 0, transition.OldHolder, transition.NewHolder,
                 transition.FromHome ? QStringLiteral("[Transition H-A]")
                                     : QStringLiteral("[Transition A-H]"),
                 position.XinM, position.YinM,
                 transition.FromHome ? evkTransitionH2A : evkTransitionA2H);
    }
}
