// The run over the ball's track: who is on the ball every 10 ms, and which spells count.

#include <QObject>
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <vector>

#include "analysis/possession/ball_possession.h"
#include "analysis/possession/player_near_ball.h"
#include "foundation/geometry.h"
#include "foundation/system/dialogs.h"
#include "foundation/translation.h"
#include "model/dataset/dataset.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/transponder/transponder_data.h"
#include "platform/crash_reporter.h"

namespace {

// The tests of a real possession.
constexpr double PossessionMinDistanceInM = 5.0;
// Speeds in m/s: a spell counts when the ball's speed at reception and at sending differ by more
// than this either way, or when it drops by more than this across the reception.
constexpr double PossessionSpeedChange = 4.5;
// The turn limit in radians, compared with the magnitude of AngleDiff between the ball's way in
// and its way out.
constexpr double PossessionMaxTurn = 0.3490658503988659;  // 20 degrees
// A turn counts only when the ball leaves faster than this, so a ball merely dropped and left
// lying does not count as turned.
constexpr double PossessionMinPlayOnSpeed = 1.0;
// The way in is measured from this long before the reception, the way out to this long after the
// sending, each cut at the neighbouring spell.
constexpr int32_t PossessionBearingLeadInMS = 400;
// The stop-on-reception test needs a spell longer than this and compares the ball's speed this far
// before and after the reception.
constexpr int32_t PossessionStopMinSpellInMS = 1000;
constexpr int32_t PossessionStopFrameInMS = 200;
// The ball's track is prepared with this sensitivity and then used with the other.
constexpr int32_t PossessionBallBuildSensitivity = 85;
// Used while the loop runs; the run's scope also leaves the ball on this sensitivity when it ends.
constexpr int32_t PossessionBallSensitivity = 10;
// The progress bar moves once every this many steps of the time frame.
constexpr int32_t PossessionProgressSteps = 100;

// The datasets a run is under way on. Main thread only.
std::vector<const TqelDataset*>& PossessionRunningDatasets() {
    // Shared by every run in the process; the run's scope adds its dataset on entry and removes it
    // on exit.
    static std::vector<const TqelDataset*> running;
    return running;
}

// What a run changes, put back on every way out: the progress display's section and cancel
// handler, the dataset's position settings and the ball's, then the trackers and the display
// freed. A step that fails is reported and the others still run.
class PossessionRunScope {
public:
    // The check comes before the push, so a refused run leaves the list as it was; since the
    // constructor threw, no destructor runs for it. The dataset's settings are saved here, before
    // Analyse changes them.
    PossessionRunScope(TqelDataset& aDataset, TqelTransponderData& aBall)
        : FDataset(aDataset), FBall(aBall) {
        std::vector<const TqelDataset*>& running = PossessionRunningDatasets();
        if (std::find(running.begin(), running.end(), &aDataset) != running.end()) {
            throw qel::EPossessionRefused(
                QStringLiteral("Ball possession is being analysed on this dataset already"));
        }
        running.push_back(&aDataset);
        FSensitivity = aDataset.PositionSensitivity();
        FAlgorithm = aDataset.PositionAlgorithm();
    }
    // The section is ended before the cancel handler is dropped and the display freed; the list
    // entry goes last.
    ~PossessionRunScope() {
        Attempt([this] {
            // The flags are set in Analyse only after their step succeeded, so a display whose
            // section never began is not ended.
            if (Progress && SectionBegun) {
                Progress->endSection();
            }
        });
        Attempt([this] {
            if (Progress && CancelHandlerSet) {
                Progress->setOnCancel({});
            }
        });
        Attempt([this] { FDataset.setPositionSensitivity(FSensitivity); });
        Attempt([this] { FDataset.setPositionAlgorithm(FAlgorithm); });
        // The ball gets fixed values here, sensitivity 10 and linear interpolation, not the values
        // it had before the run.
        FBall.setPositionSensitivity(PossessionBallSensitivity);
        FBall.SetPositionFunction(posLinearInterpolation);
        Attempt([this] { Trackers.reset(); });
        Attempt([this] { Progress.reset(); });
        std::vector<const TqelDataset*>& running = PossessionRunningDatasets();
        running.erase(std::remove(running.begin(), running.end(), &FDataset), running.end());
    }
    PossessionRunScope(const PossessionRunScope&) = delete;
    PossessionRunScope& operator=(const PossessionRunScope&) = delete;

    std::unique_ptr<IlpmProgress> Progress;
    std::unique_ptr<TqelPlayerNearBallData> Trackers;
    bool SectionBegun = false;
    bool CancelHandlerSet = false;

private:
    template <class Step>
    static void Attempt(Step&& aStep) noexcept {
        try {
            aStep();
        } catch (const std::exception& e) {
            qel::CrashReporter::Report(e, QStringLiteral("TqelBallPossesion.Analyse"));
        } catch (...) {
            qel::CrashReporter::ReportUnknown(QStringLiteral("TqelBallPossesion.Analyse"));
        }
    }

    TqelDataset& FDataset;
    TqelTransponderData& FBall;
    int32_t FSensitivity = 0;
    TqelPositionAlgorithm FAlgorithm{};
};

}  // namespace

double TqelBallPossesion::BallSpeed(int32_t aTimeInMS) {
    // The speed over 50 ms, which the loop compares with StandstillSpeed.
    return FBall->calcSpeed2(aTimeInMS, StandstillFrameInMS);
}

RqelCalculatedPosition TqelBallPossesion::BallPosition(int32_t aTimeInMS) {
    RqelCalculatedPosition position;
    if (FBall) {
        // Without a ball, or when no position can be computed, the default position is returned.
        FBall->calcPositionByWeightedAverage(aTimeInMS, position);
    }
    return position;
}

bool TqelBallPossesion::CalcClosesPlayer(int32_t aTimeInMS, RqelCalculatedPosition& aClosestPos,
                                         double aMinDistance) {
    return ClosestPlayer(aTimeInMS, aClosestPos, aMinDistance) != nullptr;
}

TqelTransponderData* TqelBallPossesion::ClosestPlayer(int32_t aTimeInMS,
                                                      RqelCalculatedPosition& aClosestPos,
                                                      double aMinDistance) {
    // Cleared first, so that when nobody is within aMinDistance its TransponderID stays 0 and the
    // function answers null.
    aClosestPos.Clear();
    if (!FGame || !FBall) {
        return nullptr;
    }
    const RqelCalculatedPosition ball = BallPosition(aTimeInMS);
    // The bound shrinks to each closer distance. With aMinDistance 1.5 and players at 1.2 m and
    // then 0.8 m, the second wins; with two at 1.0 m, the first one stays.
    double bound = aMinDistance;
    TqelTransponderData* closest = nullptr;
    for (const TqelGroup* team : FGame->Teams()) {
        for (int32_t i = 0; i < team->MemberCount(); ++i) {
            TqelTransponderData* player = team->GetMember(i)->Transponder();
            // The ball is nobody's player, even when listed in a team.
            if (!player || player == FBall) {
                continue;
            }
            RqelCalculatedPosition position;
            if (!player->calcPositionByWeightedAverage(aTimeInMS, position)) {
                continue;
            }
            const double distance = Distance2D(ball, position);
            if (distance < bound) {
                bound = distance;
                aClosestPos = position;
                closest = player;
            }
        }
    }
    // A player of TPid 0 is never found.
    return aClosestPos.TransponderID != 0 ? closest : nullptr;
}

bool TqelBallPossesion::CalcPossessionPlayer(const TqelPossessionData& aPlayer,
                                             int32_t aNewPlayerStartTimeMS) {
    if (!aPlayer.Transponder || !FBall) {
        return false;
    }
    const int32_t received = aPlayer.BallReceivedTimeInMS;
    const int32_t sent = aPlayer.BallSendTimeInMS;
    // The tests run in order and the first that holds decides.
    if (Distance2D(aPlayer.BallPosReceived, aPlayer.BallPosSend) > PossessionMinDistanceInM) {
        return true;
    }
    const double speedSent = BallSpeed(sent);
    // A kick that takes the ball from 2 to 8 m/s counts, and so does a stop from 8 to 2.
    if (std::abs(BallSpeed(received) - speedSent) > PossessionSpeedChange) {
        return true;
    }
    // The turn between the ball's way in and its way out, the shorter way round: bearings
    // either side of 0 are no turn.
    const int32_t before =
        std::max(FLastPlayerPossession.BallSendTimeInMS, received - PossessionBearingLeadInMS);
    // The way out stops at the next player's arrival, so his touch does not bend it.
    const int32_t after = std::min(sent + PossessionBearingLeadInMS, aNewPlayerStartTimeMS);
    const double incoming = CalcBearing(BallPosition(before), aPlayer.BallPosReceived);
    const double outgoing = CalcBearing(aPlayer.BallPosSend, BallPosition(after));
    // AngleDiff takes the shorter way round, so bearings of 350 and 10 degrees are 20 degrees
    // apart.
    if (std::abs(AngleDiff(incoming, outgoing)) > PossessionMaxTurn &&
        speedSent > PossessionMinPlayOnSpeed) {
        return true;
    }
    // Example: a 1.5 s spell with the ball at 8 m/s 200 ms before the reception and 2 m/s 200 ms
    // after; the drop of 6 is more than 4.5, so it counts.
    if (sent - received > PossessionStopMinSpellInMS &&
        BallSpeed(received - PossessionStopFrameInMS) -
                BallSpeed(received + PossessionStopFrameInMS) >
            PossessionSpeedChange) {
        return true;
    }
    // A spell of a single step counts as one touch.
    return received == sent;
}

void TqelBallPossesion::Analyse() {
    TqelDataset* dataset = Dataset();
    if (!dataset || !FBall) {
        return;
    }
    // Refused before the scope exists, so neither the settings nor the list of running datasets
    // are changed.
    if (dataset->Recording()) {
        throw qel::EPossessionRefused(
            QStringLiteral("Ball possession cannot be analysed while the dataset records"));
    }
    // From here on, every way out of Analyse, an exception included, passes through run's
    // destructor.
    PossessionRunScope run(*dataset, *FBall);
    run.Progress = qel::Dialogs().CreateProgress();
    IlpmProgress& progress = *run.Progress;
    FCanceled = false;
    progress.setOnCancel([this](QObject* aSender) { DoCancel(aSender); });
    run.CancelHandlerSet = true;
    progress.updateCaption(qel::Translate("Analyzing ball possession"));
    const int32_t begin = FGame->BeginTimeInMS();
    const int32_t end = FGame->EndTimeInMS();
    // Clamped to 1 so that the section length cannot divide by zero.
    const int32_t frameBefore = std::max(dataset->BallPossesionTimeFrame(), 1);
    progress.beginSection(0, (int64_t{end} - begin) / frameBefore);
    run.SectionBegun = true;
    progress.Show();

    // The ball's index (its speeds) from the smoothed track.
    FBall->setPositionSensitivity(PossessionBallBuildSensitivity);
    // The index and its speeds are built from the smoothed track with sensitivity 85; positions in
    // the loop then use sensitivity 10.
    FBall->SetPositionFunction(posWeightedAverage);
    FBall->rebuildIndexes(true);
    FBall->setPositionSensitivity(PossessionBallSensitivity);
    dataset->setPositionSensitivity(PossessionBallSensitivity);
    dataset->InitPlayerWithBallData(FGame);
    // An empty game clears nothing: from = to would clear the events of every game.
    if (begin < end) {
        dataset->clearEvents(1, begin, end);
    }
    // The game's pass records are rebuilt from scratch by this run.
    FGame->PassesClear();

    // The spell being watched, not yet confirmed as a possession.
    TqelPossessionData candidate;
    FLastPlayerPossession.Clear();
    FTeamPossession.Clear();
    // The player within reach at the latest step; null when nobody has the ball.
    TqelTransponderData* holder = nullptr;
    run.Trackers = std::make_unique<TqelPlayerNearBallData>(FGame);
    const int32_t frame = dataset->BallPossesionTimeFrame();
    // Rounded down to the frame, e.g. begin 12345 with frame 10 gives 12340, so the progress test
    // t % (100 * frame) can hit 0.
    int32_t t = begin / frame * frame;
    progress.updateMessage(QString());
    progress.updateDetails(QString());
    // The latest step that completed the loop body; steps skipped for want of a ball position
    // leave it behind.
    int32_t prev = t;

    const auto extendSpell = [&](int32_t aTime, const RqelCalculatedPosition& aBall) {
        candidate.BallSendTimeInMS = aTime;
        candidate.BallPosSend = aBall;
    };
    // Another player came within reach: the candidate's spell is confirmed or dropped, and the
    // new player becomes the candidate.
    const auto switchTo = [&](TqelTransponderData* aPlayer, int32_t aTime,
                              const RqelCalculatedPosition& aBall) {
        // A confirmed spell is written against the previous confirmed one and replaces it; a
        // dropped spell is forgotten and the previous one stays.
        if (CalcPossessionPlayer(candidate, aTime)) {
            // Skipped steps or a look-ahead: the ball went to nobody first.
            if (int64_t{prev} + frame < aTime) {
                // Example: prev 5000, frame 10 and aTime 5400 after a look-ahead mark the ball as
                // with nobody from 5000 to 5400.
                FBallData.TimeNotMovingInMS = prev;
                FBallData.TimeMovingAgainInMS = aTime;
            }
            DoPossessionChanged(FLastPlayerPossession, candidate);
            FLastPlayerPossession = candidate;
        }
        candidate.Clear();
        progress.updateDetails(aPlayer->ToString());
        holder = aPlayer;
        candidate.Transponder = aPlayer;
        candidate.BallReceivedTimeInMS = aTime;
        candidate.BallPosReceived = aBall;
        extendSpell(aTime, aBall);
    };

    RqelCalculatedPosition ball;
    RqelCalculatedPosition player;
    while (t < end && !FCanceled) {
        if (t % (PossessionProgressSteps * frame) == 0) {
            progress.updateProgress((int64_t{t} - begin) / frame);
        }
        // Without a ball position the step is skipped entirely, trackers included.
        if (!FBall->calcPositionByWeightedAverage(t, ball)) {
            t += frame;
            continue;
        }
        FLastBallPos = ball;
        run.Trackers->ProcessTimeFrame(t, frame, ball);
        // While within reach the holder extends the spell; if the holder has no position at this
        // step, he stays holder without extending it.
        if (holder && holder->calcPositionByWeightedAverage(t, player)) {
            if (Distance2D(ball, player) < ReachInM) {
                extendSpell(t, ball);
            } else {
                holder = nullptr;
            }
        }
        if (!holder) {
            if (TqelTransponderData* closest = ClosestPlayer(t, player, ReachInM)) {
                // The candidate coming back within reach resumes his spell instead of starting a
                // new one.
                if (closest == candidate.Transponder) {
                    holder = closest;
                    extendSpell(t, ball);
                } else {
                    switchTo(closest, t, ball);
                }
            }
        }
        // Standstill tracking runs only while nobody holds the ball and after a first confirmed
        // spell; -1 marks "not yet".
        if (!holder && FLastPlayerPossession.Transponder) {
            const double speed = BallSpeed(t);
            TqelBallPosData& state = FBallData;
            if (state.TimeNotMovingInMS == -1) {
                if (speed < StandstillSpeed) {
                    state.TimeNotMovingInMS = t;
                    state.PosLastMove = ball;
                    state.PosStartMove = ball;
                    state.TimeLastNotMoving = t;
                    state.TimeMovingAgainInMS = -1;
                }
            } else if (speed < StandstillSpeed) {
                state.PosStartMove = ball;
                state.TimeLastNotMoving = t;
            } else if (state.TimeMovingAgainInMS == -1) {
                state.TimeMovingAgainInMS = t;
                // The ball rolls off: whoever is close to it a little later takes it now.
                if (TqelTransponderData* closest =
                        ClosestPlayer(t + LookAheadInMS, player, LookAheadReachInM)) {
                    // The run jumps 400 ms ahead; the steps in between are not examined, and prev
                    // becomes the jumped time.
                    t += LookAheadInMS;
                    ball = BallPosition(t);
                    // A ball off the field at the look-ahead does not replace the last known ball
                    // position.
                    if (ball.OnField) {
                        FLastBallPos = ball;
                    }
                    if (closest == candidate.Transponder) {
                        extendSpell(t, ball);
                        holder = closest;
                    } else {
                        switchTo(closest, t, ball);
                    }
                }
            }
        }
        prev = t;
        t += frame;
    }

    // t is now the first step at or past the end; a final candidate that does not count lets the
    // last confirmed spell pass to nobody at that time.
    if (CalcPossessionPlayer(candidate, t)) {
        DoPossessionChanged(FLastPlayerPossession, candidate);
    } else {
        DoPossessionChanged(FLastPlayerPossession, t);
    }
    // Called only after the last change of possession has been written.
    run.Trackers->Finilize();
}
