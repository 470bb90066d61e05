// One 100 ms frame of a match of two teams of eleven (a keeper each) as the viewers and the
// team-shape analyses ask it: per team the length, width, area and member positions (the group
// slots the analyses read), the centroid, the line positions and the average speed. Each
// iteration runs a minute of frames on cleared position caches. The baseline makes the same
// position reads alone (per member four index positions, three calculated positions and one
// speed), without gathering, sorting or the hull. Reports time and allocations per frame (none
// expected after the first frame) and prints the ratio at the end.
//
// A second pair runs the lines of a frame: per team the uncovered area, the defence counter and
// the offside set with the ball, against the position reads they make alone (per team its
// outfield index positions, the calculated positions of both teams' outfield players and of all
// players and the ball).
//
// A third pair runs one 10 ms step of both teams' team calculations (average area, width and
// length and vertical compactness, on outside ball data) together with what a viewer asks of
// each team per frame (hull, uncovered area, offside set, defence counter), against the position
// reads they make alone. At the end the time of that step is printed against its 10 ms budget.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "allocation_counter.h"
#include "analysis/shape/group_calculation.h"
#include "database/analysis/analyze_definitions.h"
#include "model/dataset/dataset.h"
#include "model/field/field.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/transponder/sample_index.h"
#include "model/transponder/transponder_data.h"
#include "ratio_reporter.h"

namespace {

constexpr int32_t kPlayers = 22;
constexpr int32_t kSampleStepMS = 40;
constexpr int32_t kDurationMS = 5 * 60 * 1000;
constexpr int32_t kFrameMS = 100;
constexpr int32_t kFramesPerPass = 600;
constexpr int32_t kFirstFrameMS = 60000;
constexpr int32_t kCalcStepMS = 10;

// Player p's position in mm at a time: a slow loop about its own spot, never on X 0 or Y 0.
void PlayerPosition(int32_t aPlayer, int32_t aTimeInMS, int32_t& aXinMM, int32_t& aYinMM) {
    const int32_t phase = (aTimeInMS + aPlayer * 1700) % 20000;
    const int32_t swing = phase < 10000 ? phase : 20000 - phase;
    aXinMM = -45000 + (aPlayer % 11) * 8000 + swing / 2 + 1;
    aYinMM = -30000 + (aPlayer * 7 % 11) * 5500 + swing / 4 + 1;
}

struct Match {
    TqelDataset dataset;
    TqelGame* game = nullptr;
    std::vector<TqelTransponderData*> players;
    TqelTransponderData* ball = nullptr;
    TqelCalculatedPositionArray positions;
    // What the team calculations compute.
    TqeldbAnalyzeDef definition{nullptr};

    Match() {
        dataset.setSportType(sportSoccer);
        dataset.setPositionAlgorithm(posClosestKnown);
        dataset.setSpeedFrameInterval(1000);
        dataset.Field()->setFieldBox({{-52500, 34000}, {52500, -34000}});
        // The ball is the last transponder: it follows a player of its own path.
        for (int32_t p = 0; p <= kPlayers; ++p) {
            TqelTransponderData* tp = dataset.AddTransponder(100 + p, nullptr, 0);
            tp->SetPositionFunction(posClosestKnown);
            for (int32_t t = 0; t <= kDurationMS; t += kSampleStepMS) {
                RqelLPMSample sample;
                int32_t x = 0;
                int32_t y = 0;
                PlayerPosition(p, t, x, y);
                sample.setAntennaID(static_cast<uint16_t>(100 + p));
                sample.setXinMM(x);
                sample.setYinMM(y);
                sample.setZinMM(1200);
                sample.setQuality(0x7800);
                tp->AddSample(t, sample);
            }
            const int32_t slotCount = kDurationMS / 100 + 1;
            tp->Grow10HzIndex(slotCount);
            for (int32_t s = 0; s < slotCount; ++s) {
                RqelSampleIdx10Hz slot = tp->Get10HzSlot(s);
                int32_t x = 0;
                int32_t y = 0;
                PlayerPosition(p, s * 100, x, y);
                slot.setXinMM(x);
                slot.setYinMM(y);
                slot.setFSpeedMMS(1500);
                tp->Set10HzSlot(s, slot);
            }
            tp->setLiveUpdateTimestamp(kDurationMS);
            if (p < kPlayers) {
                players.push_back(tp);
            } else {
                ball = tp;
            }
        }
        dataset.setDurationInMS(kDurationMS + 1);
        game = dataset.addGame(0, gameMatch, -1, QStringLiteral("Match"));
        for (int32_t p = 0; p < kPlayers; ++p) {
            TqelGroupMember* member = game->GetTeam(p / 11)->NewMember(players[p]->TPid());
            member->setRole(p % 11 == 0 ? 2 : 0);
        }
        game->GetTeam(0)->setPlayDirection(pldLeftToRight);
        game->GetTeam(1)->setPlayDirection(pldRightToLeft);
        // Ball state from an outside source at 25 frames a second: possession changes every
        // 5 s, the ball is dead one second in ten.
        dataset.setDataSource(4);
        dataset.setBallPossessionExternalFramerate(25);
        for (int32_t t = 0; t <= kDurationMS; t += 40) {
            const auto team = static_cast<uint8_t>(game->GetTeam(t / 5000 % 2)->ID());
            dataset.BallPossessionExternal(t, team, t % 10000 < 9000 ? 1 : 0);
        }
        definition.setTeamAvgArea(true);
        definition.setTeamAvgWidth(true);
        definition.setTeamAvgLength(true);
        definition.setTeamCalcVertCompactness(true);
        definition.setTeamVertCompMaxLengthMM(40000);
        definition.setTeamVertCompMinTimeMS(2000);
        // Room for the longest answer: the uncovered area of one team.
        positions.reserve(2 * kPlayers + 5);
    }

    void ClearCaches() {
        for (TqelTransponderData* tp : players) {
            tp->invalidatePositionCache();
        }
        ball->invalidatePositionCache();
    }
};

Match& TheMatch() {
    static Match match;
    return match;
}

double TeamFrame(TqelGroup& aTeam, TqelCalculatedPositionArray& aPositions, int32_t aTime) {
    IqelGroupData& groupData = aTeam;
    double sum = groupData.calcGroupLength(aTime) + groupData.calcGroupWidth(aTime) +
                 groupData.calcGroupArea(aTime) +
                 groupData.IndexMemberPositions(aTime, aPositions, true);
    sum += aTeam.calcCentroid(aTime).XinM;
    aTeam.calcLinePositions(aTime, aPositions);
    sum += aPositions.size();
    sum += aTeam.calcAvgSpeed(aTime, true);
    return sum;
}

// The reads that one team's frame makes, alone.
double TeamReads(TqelGame& aGame, int32_t aTeam, int32_t aTime) {
    double sum = 0;
    const TqelGroup* team = aGame.GetTeam(aTeam);
    for (int32_t i = 0; i < team->MemberCount(); ++i) {
        TqelTransponderData* tp = team->GetMember(i)->Transponder();
        for (int32_t read = 0; read < 4; ++read) {
            sum += tp->IndexPosition(aTime).XinM;
        }
        for (int32_t read = 0; read < 3; ++read) {
            sum += tp->calcPosition(aTime).YinM;
        }
        bool valid = false;
        sum += tp->calcSpeed(aTime, valid, 0);
    }
    return sum;
}

double TeamLinesFrame(Match& aMatch, int32_t aTeam, int32_t aTime) {
    TqelGroup* team = aMatch.game->GetTeam(aTeam);
    TqelGroup* opponent = aMatch.game->GetOpponentTeam(team);
    double sum = team->calcUncoveredArea(aTime, aMatch.positions);
    sum += team->calcDefenseCounter(aTime, aMatch.positions, 22);
    sum +=
        aMatch.dataset.CalcOffSide(aTime, nullptr, aMatch.game, team, opponent, aMatch.ball->TPid())
            .count();
    return sum;
}

// The reads that one team's lines make, alone.
double TeamLinesReads(Match& aMatch, int32_t aTeam, int32_t aTime) {
    double sum = 0;
    for (int32_t p = 0; p < kPlayers; ++p) {
        TqelTransponderData* tp = aMatch.players[p];
        const bool outfield = p % 11 != 0;
        if (outfield && p / 11 == aTeam) {
            sum += tp->IndexPosition(aTime).XinM;
        }
        if (outfield) {
            sum += tp->calcPosition(aTime).XinM;
        }
        sum += tp->calcPosition(aTime).YinM;
    }
    return sum + aMatch.ball->calcPosition(aTime).XinM;
}

// Sets both teams' calculations up and runs their first step, in which they make their arrays.
void PrepareTeamCalculations(Match& aMatch) {
    for (int32_t i = 0; i < 2; ++i) {
        TqelGroup* team = aMatch.game->GetTeam(i);
        TqelGroupCalculation& calc = *team->GroupCalculation();
        calc.Init(0, 0, 0, team->ID(), team, &aMatch.definition, kFirstFrameMS,
                  kFirstFrameMS + kCalcStepMS, {});
        calc.Execute(kCalcStepMS);
    }
}

// One step of a team's calculation and the viewer's questions to the team.
double TeamStepFrame(Match& aMatch, int32_t aTeam, int32_t aTime) {
    TqelGroup* team = aMatch.game->GetTeam(aTeam);
    double sum = team->GroupCalculation()->ProcessTimeFrame(aTime, false) ? 1 : 0;
    team->calcConvexHullPositions(aTime, aMatch.positions, true);
    sum += aMatch.positions.size();
    return sum + TeamLinesFrame(aMatch, aTeam, aTime);
}

// The reads of TeamStepFrame alone: the area, the width, the length, the vertical compactness
// and the hull each read the outfield's index positions once; then the lines' reads.
double TeamStepReads(Match& aMatch, int32_t aTeam, int32_t aTime) {
    double sum = 0;
    for (int32_t p = aTeam * 11 + 1; p < (aTeam + 1) * 11; ++p) {
        for (int32_t read = 0; read < 5; ++read) {
            sum += aMatch.players[p]->IndexPosition(aTime).XinM;
        }
    }
    return sum + TeamLinesReads(aMatch, aTeam, aTime);
}

// Nanoseconds of a team step frame in the last run of its benchmark.
double gTeamStepFrameNanoseconds = 0;

// Runs the frames; answers the nanoseconds per frame.
template <class Frame>
double RunFrames(benchmark::State& state, int32_t aFrameMS, Frame&& aFrame) {
    Match& match = TheMatch();
    double sum = aFrame(match, kFirstFrameMS);  // the caches and arrays are made here
    const int64_t allocationsBefore = qel::bench::AllocationCount();
    std::chrono::nanoseconds timed{0};
    for (auto _ : state) {
        state.PauseTiming();
        match.ClearCaches();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (int32_t f = 0; f < kFramesPerPass; ++f) {
            sum += aFrame(match, kFirstFrameMS + f * aFrameMS);
        }
        timed += std::chrono::steady_clock::now() - start;
    }
    benchmark::DoNotOptimize(sum);
    const int64_t allocations = qel::bench::AllocationCount() - allocationsBefore;
    const double frames = static_cast<double>(kFramesPerPass) * state.iterations();
    state.counters["allocs/frame"] = static_cast<double>(allocations) / frames;
    state.counters["time/frame"] =
        benchmark::Counter(kFramesPerPass, benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
    return frames > 0 ? static_cast<double>(timed.count()) / frames : 0;
}

void BM_TeamShapeFrame(benchmark::State& state) {
    RunFrames(state, kFrameMS, [](Match& m, int32_t t) {
        return TeamFrame(*m.game->GetTeam(0), m.positions, t) +
               TeamFrame(*m.game->GetTeam(1), m.positions, t);
    });
}

void BM_TeamShapeFrameBaseline(benchmark::State& state) {
    RunFrames(state, kFrameMS, [](Match& m, int32_t t) {
        return TeamReads(*m.game, 0, t) + TeamReads(*m.game, 1, t);
    });
}

void BM_TeamLinesFrame(benchmark::State& state) {
    RunFrames(state, kFrameMS, [](Match& m, int32_t t) {
        return TeamLinesFrame(m, 0, t) + TeamLinesFrame(m, 1, t);
    });
}

void BM_TeamLinesFrameBaseline(benchmark::State& state) {
    RunFrames(state, kFrameMS, [](Match& m, int32_t t) {
        return TeamLinesReads(m, 0, t) + TeamLinesReads(m, 1, t);
    });
}

void BM_TeamStepFrame(benchmark::State& state) {
    PrepareTeamCalculations(TheMatch());
    gTeamStepFrameNanoseconds = RunFrames(state, kCalcStepMS, [](Match& m, int32_t t) {
        return TeamStepFrame(m, 0, t) + TeamStepFrame(m, 1, t);
    });
}

void BM_TeamStepFrameBaseline(benchmark::State& state) {
    RunFrames(state, kCalcStepMS,
              [](Match& m, int32_t t) { return TeamStepReads(m, 0, t) + TeamStepReads(m, 1, t); });
}

BENCHMARK(BM_TeamShapeFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TeamShapeFrameBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TeamLinesFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TeamLinesFrameBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TeamStepFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TeamStepFrameBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const int result = qel::bench::RunWithRatios(argc, argv);
    if (gTeamStepFrameNanoseconds > 0) {
        std::printf("BM_TeamStepFrame: %.1f us per step, %.2f %% of its %d ms budget\n",
                    gTeamStepFrameNanoseconds / 1000, gTeamStepFrameNanoseconds / 1e4 / kCalcStepMS,
                    kCalcStepMS);
    }
    return result;
}
