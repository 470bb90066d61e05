// A possession run's set-up and way out: the ball it finds, its refusals, its progress and
// cancel, an exception from the progress display, and a second run over the same game.

#include "possession_fixture.h"

namespace qel::test {
namespace {

constexpr double kRunTouch = 5 + 1.499;
constexpr double kRunNear = 6.0;

// A progress display that runs a script at every position and details text it is given.
class ScriptedPossessionProgress : public FakeProgress {
public:
    std::function<void(ScriptedPossessionProgress&)> onPosition;
    std::function<void(const QString&)> onDetails;

    void updateProgress(int64_t aPosition) override {
        FakeProgress::updateProgress(aPosition);
        if (onPosition) {
            onPosition(*this);
        }
    }
    void updateDetails(const QString& aDetails) override {
        FakeProgress::updateDetails(aDetails);
        if (onDetails) {
            onDetails(aDetails);
        }
    }
};

class ScriptedPossessionDialogs : public FakeDialogs {
public:
    std::unique_ptr<IlpmProgress> CreateProgress() override {
        auto progress = std::make_unique<Handle>(this);
        ++open;
        return progress;
    }

    ScriptedPossessionProgress progress;
    int open = 0;

private:
    // Forwards to the one scripted display; counts itself out when freed.
    class Handle : public IlpmProgress {
    public:
        explicit Handle(ScriptedPossessionDialogs* anOwner) : FOwner(anOwner) {}
        ~Handle() override { --FOwner->open; }
        void beginSection(int64_t anEnd, int64_t aSize) override { P().beginSection(anEnd, aSize); }
        void endSection() override { P().endSection(); }
        void setOnCancel(const std::function<void(QObject*)>& aHandler) override {
            P().setOnCancel(aHandler);
        }
        void updateCaption(const QString& aText) override { P().updateCaption(aText); }
        void updateMessage(const QString& aText) override { P().updateMessage(aText); }
        void updateDetails(const QString& aText) override { P().updateDetails(aText); }
        void updateProgress(int64_t aPosition) override { P().updateProgress(aPosition); }
        void IncrementPosition() override { P().IncrementPosition(); }
        void setLastError(const QString& aValue) override { P().setLastError(aValue); }
        QString LastError() override { return P().LastError(); }
        void Show() override { P().Show(); }
        void LogMessage(const QString& aText) override { P().LogMessage(aText); }

    private:
        ScriptedPossessionProgress& P() { return FOwner->progress; }
        ScriptedPossessionDialogs* FOwner;
    };
};

// The touches of the main scripted match (see ball_possession_test.cpp).
class PossessionRun : public PossessionMatch {
protected:
    void Script() {
        StandAll({{-30, kRunTouch},
                  {-10, kRunNear},
                  {10, kRunTouch},
                  {-20, kRunNear},
                  {20, kRunTouch},
                  {30, -25}});
        Roll({{0, -40, 5, 10}, {3000, -10, 5}, {4500, -10, 5, 8}});
    }
    // The settings a run puts back.
    void ExpectSettingsRestored() {
        EXPECT_EQ(dataset.PositionSensitivity(), kSensitivity);
        EXPECT_EQ(dataset.PositionAlgorithm(), posClosestKnown);
        EXPECT_EQ(ball->PositionSensitivity(), 10);
        EXPECT_EQ(ball->PositionAlgorithm(), posLinearInterpolation);
    }

    ScriptedPossessionDialogs scripted;
    ScopedDialogs scriptedInstalled{scripted};
};

TEST_F(PossessionRun, FindsTheBallAndTheTeams) {
    TqelBallPossesion byID(game);
    EXPECT_EQ(byID.Ball(), ball);
    EXPECT_EQ(byID.HomeTeam(), home);
    EXPECT_EQ(byID.Visitors(), away);

    // Without a ball id, or with one that has no transponder, the first ball of the list.
    Tp(3)->setRole(roleBall);
    game->setBallID(0);
    EXPECT_EQ(TqelBallPossesion(game).Ball(), Tp(3));
    game->setBallID(99);
    EXPECT_EQ(TqelBallPossesion(game).Ball(), Tp(3));

    // A game of one team has neither home nor visitors.
    TqelGame* exercise = dataset.addGame(0, gameMatch, 1, QStringLiteral("Drill"));
    TqelBallPossesion single(exercise);
    EXPECT_EQ(single.HomeTeam(), nullptr);
    EXPECT_EQ(single.Visitors(), nullptr);

    TqelBallPossesion none(nullptr);
    EXPECT_EQ(none.Game(), nullptr);
    EXPECT_EQ(none.Ball(), nullptr);
    none.Analyse();
    EXPECT_EQ(scripted.progress.captions.size(), 0);
}

TEST_F(PossessionRun, WithoutBallOrWhileRecordingNothingChanges) {
    Script();
    game->setBallID(0);
    ball->setRole(roleAthlete);
    dataset.AnalysePositionData(game);
    EXPECT_TRUE(scripted.progress.captions.isEmpty());
    EXPECT_EQ(dataset.EventCount(), 0);

    ball->setRole(roleBall);
    game->setBallID(kBallTP);
    dataset.setRecording(true);
    EXPECT_THROW(dataset.AnalysePositionData(game), qel::EPossessionRefused);
    dataset.setRecording(false);
    EXPECT_TRUE(scripted.progress.captions.isEmpty());
    EXPECT_EQ(dataset.EventCount(), 0);
    EXPECT_EQ(dataset.PositionSensitivity(), kSensitivity);
    EXPECT_EQ(game->PassCount(), 0);
}

TEST_F(PossessionRun, CancelAfterThreeUpdatesEndsTheRunCleanly) {
    Script();
    bool refused = false;
    scripted.progress.onPosition = [&](ScriptedPossessionProgress& aProgress) {
        // A second run over the dataset while this one lets messages run is refused.
        if (aProgress.positions.size() == 1) {
            try {
                dataset.AnalysePositionData(game);
            } catch (const qel::EPossessionRefused&) {
                refused = true;
            }
        }
        if (aProgress.positions.size() == 3) {
            aProgress.Cancel();
        }
    };
    dataset.AnalysePositionData(game);

    EXPECT_TRUE(refused);
    const FakeProgress& progress = scripted.progress;
    EXPECT_EQ(progress.captions, QStringList({"Analyzing ball possession"}));
    ASSERT_EQ(progress.sections.size(), 1u);
    EXPECT_EQ(progress.sections[0].endPosition, 0);
    EXPECT_EQ(progress.sections[0].size, 1000);
    EXPECT_EQ(progress.level, 0);
    EXPECT_TRUE(progress.shown);
    EXPECT_TRUE(progress.cancelHandlers.empty());
    EXPECT_EQ(progress.positions, std::vector<int64_t>({0, 100, 200}));
    EXPECT_EQ(progress.messages, QStringList({QString()}));
    // Emptied at the start, then the new candidate at each switch (1 at 1000, 4 at 1890).
    ASSERT_EQ(progress.details.size(), 3);
    EXPECT_TRUE(progress.details[0].isEmpty());
    EXPECT_EQ(progress.details[1], Tp(1)->ToString());
    EXPECT_EQ(progress.details[2], Tp(4)->ToString());
    EXPECT_EQ(scripted.open, 0);

    // Stopped after the step at 2000: 4's spell so far does not count, so 1's ball went to
    // nobody at 2010. The open near-ball spans of 1 and 4 are written.
    EXPECT_EQ(Events(true), QStringList({"17 Near ball 750-1250 1>0 (-30.00,6.50) 0/0/0",
                                         "1 [Pass] 1000-2010 1>0 (-30.00,5.00)>(-19.90,5.00) 1/1/1",
                                         "17 Near ball 1720-2000 4>0 (-20.00,6.00) 0/0/0"}));
    EXPECT_EQ(Passes(), QStringList({"1000-2010 1>0 (-30.00,5.00)>(-19.90,5.00) 2"}));
    ExpectSettingsRestored();
}

TEST_F(PossessionRun, ExceptionFromTheDisplayRestoresAndFrees) {
    Script();
    scripted.progress.onDetails = [](const QString& aDetails) {
        if (!aDetails.isEmpty()) {
            throw EInvalidOp(QStringLiteral("display gone"));
        }
    };
    EXPECT_THROW(dataset.AnalysePositionData(game), EInvalidOp);
    ExpectSettingsRestored();
    EXPECT_EQ(scripted.progress.level, 0);
    EXPECT_TRUE(scripted.progress.cancelHandlers.empty());
    EXPECT_EQ(scripted.open, 0);

    // The dataset is free for the next run.
    scripted.progress.onDetails = nullptr;
    dataset.AnalysePositionData(game);
    EXPECT_EQ(game->PassCount(), 3);
}

TEST_F(PossessionRun, SecondRunGivesTheSameResult) {
    Script();
    dataset.AnalysePositionData(game);
    const QStringList events = Events(true);
    const QStringList passes = Passes();
    const QStringList ballSlots = Slots();
    const int32_t firstIDs = dataset.LastEventID();

    // Another game's event of source 1 and slot outside this game stay.
    dataset.setDurationInMS(20000);
    dataset.AddEvent(1, 15000, 0, 1, 0, QStringLiteral("Other game"), 1, 1, evkPass);
    dataset.SetPlayerWithBall(15000, 15000, 2);

    dataset.AnalysePositionData(game);
    QStringList again = Events(true);
    ASSERT_FALSE(again.isEmpty());
    EXPECT_TRUE(again.takeLast().startsWith(QStringLiteral("1 Other game 15000-15000")));
    EXPECT_EQ(again, events);
    EXPECT_EQ(Passes(), passes);
    QStringList slotsAgain = Slots();
    EXPECT_EQ(slotsAgain.takeLast(), QStringLiteral("1500-1500 2/0"));
    EXPECT_EQ(slotsAgain, ballSlots);
    EXPECT_GT(dataset.GetEvent(0)->ID(), firstIDs);
}

}  // namespace
}  // namespace qel::test
