#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/position_records.h"

class TqelGame;
class TqelTransponderData;

// One player's spans within 3 m of the ball: a span longer than 200 ms becomes a "Near ball"
// event once the player has been away for more than 5 s, or at the end.
class TqelPlayerNearBallEvent {
public:
    static constexpr double NearInM = 3.0;
    // A span must last longer than this to be written, and one shorter is dropped after this
    // long away.
    static constexpr int32_t MinSpanInMS = 200;
    // Away longer than this ends a span.
    static constexpr int32_t MaxGapInMS = 5000;

    explicit TqelPlayerNearBallEvent(TqelTransponderData* aTransponder)
        : Transponder(aTransponder) {}

    // The player at aTPPos, aDistanceInM from the ball, at the time.
    void ProcessTimeFrame(int32_t aTimeInMS, const RqelCalculatedPosition& aTPPos,
                          double aDistanceInM);
    // Writes the open span when it is long enough and closes it.
    void Finalize();

    TqelTransponderData* Transponder = nullptr;
    // Start of the open span; 0: none open.
    int32_t BallNearStartInMS = 0;
    // The player's position at the start of the span.
    double NearBallXinM = 0;
    double NearBallYinM = 0;
    // The latest time of the span at which the player was near the ball.
    int32_t BallNearEndInMS = 0;

private:
    void WriteEvent() const;
};

// The near-ball trackers of every member of every team of a game (teams and members in list
// order; a player in two teams has two), made once before a run.
class TqelPlayerNearBallData {
public:
    explicit TqelPlayerNearBallData(TqelGame* aGame);
    ~TqelPlayerNearBallData();
    TqelPlayerNearBallData(const TqelPlayerNearBallData&) = delete;
    TqelPlayerNearBallData& operator=(const TqelPlayerNearBallData&) = delete;

    // Every tracker with its player's position at the time and his distance from the ball.
    // aTimeFrameInMS is not used.
    void ProcessTimeFrame(int32_t aTimeInMS, int32_t aTimeFrameInMS,
                          const RqelCalculatedPosition& aBallPos);
    // Finalize of every tracker, in list order.
    void Finilize();

    int32_t Count() const { return static_cast<int32_t>(FPlayers.size()); }
    TqelPlayerNearBallEvent& Player(int32_t anIndex) {
        return *FPlayers[static_cast<size_t>(anIndex)];
    }

private:
    std::vector<std::unique_ptr<TqelPlayerNearBallEvent>> FPlayers;
};
