// Ball possession from imported match events: receptions found on the ball's track, passes
// completed by the next contact, runs, team possession and its stoppages.

#include "possession_fixture.h"

namespace qel::test {
namespace {

// Imported event numbers.
constexpr int32_t kOptaPass = 1;
constexpr int32_t kOptaTakeOn = 3;
constexpr int32_t kOptaOut = 5;

class OptaPossession : public PossessionMatch {
protected:
    void Import(int32_t aTime, int32_t aAthlete, int32_t aType) {
        dataset.AddEvent(10, aTime, 0, aAthlete, 0, QStringLiteral("imported"), 0, 0, aType);
    }
    // Player aTPid (home up to 3) at (aX, aY) until aStart, then on at aVY m/s until aEnd.
    void Walk(int32_t aTPid, double aX, double aY, int32_t aStart, double aVY, int32_t anEnd) {
        TqelTransponderData* tp = Tp(aTPid);
        for (int32_t t = 0; t <= dataset.DurationInMS(); t += 10) {
            const double y = aY + aVY * (std::clamp(t, aStart, anEnd) - aStart) / 1000.0;
            tp->AddSample(t, Sample(aX, y, tp->Antenna1ID()));
        }
        (aTPid <= 3 ? home : away)->NewMember(aTPid);
    }
    QString Teams(const TqelGroup* aTeam) const {
        return QStringLiteral("%1/%2/%3")
            .arg(aTeam ? aTeam->ID() : 0)
            .arg(game->ID())
            .arg(game->GetPartByTime(0)->ID());
    }
    // One line per entry, so that a failure shows the lists as text.
    static std::string Lines(const QStringList& aList) {
        return "\n" + aList.join(QLatin1Char('\n')).toStdString();
    }
    // The run reads the 10 Hz index of the tracks.
    void Run() {
        for (int32_t i = 0; i < dataset.TransponderCount(); ++i) {
            dataset.getTransponder(i)->rebuildIndexes(false);
        }
        TqelBallPossesion(game).AnalyseOptaEvents();
    }
    QString H() const { return Teams(home); }
    QString A() const { return Teams(away); }
};

// Home 1 and 2 pass, away 4 intercepts, 5 runs with the ball, 6 is the third spell of the away
// possession, the ball goes out and home 1, far from the ball, takes the next contact.
TEST_F(OptaPossession, MatchOfContactsGivesEventsAndMarks) {
    Stand(1, 10, 10);
    Stand(2, 20, 10);
    Stand(3, -30, -30);
    Stand(4, 40, 10);
    Walk(5, 50, 10, 5500, 5, 7500);
    Stand(6, 60, 20);
    Roll({{0, 10, 18, 0, -10},
          {800, 10, 10},
          {1500, 10, 10, 10},
          {2500, 20, 10},
          {3000, 20, 10, 20},
          {4000, 40, 10},
          {4500, 40, 10, 10},
          {5500, 50, 10, 0, 5},
          {7500, 50, 20, 10},
          {8500, 60, 20}});
    Import(1500, 1, kOptaPass);
    Import(2450, 99, kOptaPass);  // unknown: leaves the previous contact as it is
    Import(2600, 3, kOptaTakeOn);
    Import(2700, 3, 70);
    Import(2800, 3, -1);
    Import(3000, 2, kOptaPass);
    Import(4500, 4, 8);
    Import(7500, 5, kOptaPass);
    Import(8600, 6, 61);
    Import(9000, 6, kOptaOut);
    Import(9500, 1, kOptaPass);

    Run();

    EXPECT_EQ(Lines(Events()),
              Lines(QStringList{
                  "2 [Reception] 800-800 1>0 (10.00,10.00) " + H(),
                  "10 [Transition A-H] 800-3000 1>0 (10.00,10.00) " + H(),
                  "14 [BP Home] 800-3000 1>0 (0.00,0.00) " + H(),
                  "1 [Pass] 1500-2500 1>2 (10.00,10.00)>(20.00,10.00) " + H(),
                  "2 [Reception] 2500-2500 2>1 (20.00,10.00) " + H(),
                  "1 [Pass] 3000-4100 2>4 (20.00,10.00)>(40.00,10.00) " + H(),
                  "3 [Interception] 4100-4100 4>2 (40.00,10.00) " + A(),
                  "9 [Transition H-A] 4100-8100 4>0 (40.00,10.00) " + A(),
                  "15 [BP Away] 4100-8600 4>0 (0.00,0.00) " + A(),
                  "1 [Pass] 4500-5500 4>5 (40.00,10.00)>(50.00,10.00) " + A(),
                  "4 [Running with ball] 5500-7500 5>0 (50.00,10.00)>(50.00,20.00) " + A(),
                  "2 [Reception] 5500-5500 5>4 (50.00,10.00) " + A(),
                  "1 [Pass] 7500-8500 5>6 (50.00,20.00)>(60.00,20.00) " + A(),
                  "2 [Reception] 8500-8500 6>5 (60.00,20.00) " + A(),
                  "1 [Pass] 8600-8600 6>0 (60.00,20.00)>(0.00,0.00) " + A(),
                  "2 [Reception] 9500-9500 1>0 (10.00,10.00) " + H(),
                  "1 [Pass] 9500-9500 1>0 (10.00,10.00)>(0.00,0.00) " + H(),
              }));
    const int h = home->ID() & 0xFF;
    const int a = away->ID() & 0xFF;
    EXPECT_EQ(Lines(Slots()), Lines(QStringList{
                                  QStringLiteral("80-150 1/%1").arg(h),
                                  QStringLiteral("151-249 0/%1").arg(h),
                                  QStringLiteral("250-299 2/%1").arg(h),
                                  QStringLiteral("300-300 2/0"),
                                  QStringLiteral("410-450 4/%1").arg(a),
                                  QStringLiteral("451-549 0/%1").arg(a),
                                  QStringLiteral("550-750 5/%1").arg(a),
                                  QStringLiteral("751-849 0/%1").arg(a),
                                  QStringLiteral("850-859 6/%1").arg(a),
                                  QStringLiteral("860-860 6/0"),
                                  QStringLiteral("950-950 1/0"),
                              }));
    EXPECT_EQ(game->PassCount(), 0);
}

// A contact whose player is within reach only at the contact itself is received then, not
// after it.
TEST_F(OptaPossession, ReceptionNeverFollowsItsContact) {
    StandAll({{10, 10}, {20, 10}, {-30, -30}, {40, 10}, {50, 10}, {60, 10}});
    Roll({{0, 10, 40, 0, -30}, {1000, 10, 10, 20}});
    Import(1000, 1, kOptaPass);

    Run();

    EXPECT_EQ(Lines(EventsOf({evkReception})),
              Lines(QStringList{"2 [Reception] 1000-1000 1>0 (10.00,10.00) " + H()}));
}

class OptaStoppage : public OptaPossession, public ::testing::WithParamInterface<int32_t> {};

// Each stoppage closes the open team possession (its transition first, as it was not yet
// written) and drops the open pass: the next contact, of the other team, is a reception.
TEST_P(OptaStoppage, ClosesPossessionAndDropsPass) {
    StandAll({{10, 10}, {20, 10}, {-30, -30}, {40, 10}, {50, 10}, {60, 10}});
    Roll({{0, 10, 10}, {1000, 10, 10, 10}, {2000, 20, 10}});
    Import(1000, 1, kOptaPass);
    Import(2500, 2, kOptaPass);
    Import(3000, 2, GetParam());
    Import(4000, 4, kOptaPass);

    Run();

    EXPECT_EQ(Lines(EventsOf({evkPass, evkReception, evkInterception, evkTransitionA2H, evkBPH})),
              Lines(QStringList{
                  "2 [Reception] 200-200 1>0 (10.00,10.00) " + H(),
                  "10 [Transition A-H] 200-2500 1>0 (10.00,10.00) " + H(),
                  "14 [BP Home] 200-2500 1>0 (0.00,0.00) " + H(),
                  "1 [Pass] 1000-2000 1>2 (10.00,10.00)>(20.00,10.00) " + H(),
                  "2 [Reception] 2000-2000 2>1 (20.00,10.00) " + H(),
                  "1 [Pass] 2500-2500 2>0 (20.00,10.00)>(0.00,0.00) " + H(),
                  "2 [Reception] 4000-4000 4>0 (40.00,10.00) " + A(),
                  "1 [Pass] 4000-4000 4>0 (40.00,10.00)>(0.00,0.00) " + A(),
              }));
}

INSTANTIATE_TEST_SUITE_P(Types, OptaStoppage, ::testing::Values(4, 5, 6, 30));

// Without a ball there is nothing to search: every contact is received when it happens.
TEST_F(OptaPossession, WithoutBallEveryContactIsReceivedAtItsTime) {
    StandAll({{10, 10}, {20, 10}, {-30, -30}, {40, 10}, {50, 10}, {60, 10}});
    Roll({{0, 10, 10}});
    ball->setRole(roleAthlete);
    game->setBallID(0);
    Import(1000, 1, kOptaPass);
    Import(2000, 2, kOptaPass);

    ASSERT_EQ(TqelBallPossesion(game).Ball(), nullptr);
    Run();

    EXPECT_EQ(Lines(EventsOf({evkPass, evkReception})),
              Lines(QStringList{
                  "2 [Reception] 1000-1000 1>0 (10.00,10.00) " + H(),
                  "1 [Pass] 1000-2000 1>2 (10.00,10.00)>(20.00,10.00) " + H(),
                  "2 [Reception] 2000-2000 2>1 (20.00,10.00) " + H(),
                  "1 [Pass] 2000-2000 2>0 (20.00,10.00)>(0.00,0.00) " + H(),
              }));
    EXPECT_EQ(Lines(Slots()), Lines(QStringList{"100-100 1/0", "200-200 2/0"}));
}

// The dataset's entry runs on its first game; a second run replaces the first run's events
// (and any other of the same source) with new ones.
TEST_F(OptaPossession, SecondRunReplacesTheFirst) {
    StandAll({{10, 10}, {20, 10}, {-30, -30}, {40, 10}, {50, 10}, {60, 10}});
    Roll({{0, 10, 10}, {1000, 10, 10, 10}, {2000, 20, 10}});
    Import(1000, 1, kOptaPass);
    Import(2500, 4, kOptaPass);
    dataset.AddEvent(1, 11000, 0, 1, 0, QStringLiteral("old"), 0, 0, evkPass);

    Run();
    const QStringList first = Events();
    std::vector<int32_t> firstIDs;
    for (int32_t i = 0; i < dataset.EventCount(); ++i) {
        if (dataset.GetEvent(i)->Source() == 1) {
            firstIDs.push_back(dataset.GetEvent(i)->ID());
        }
    }
    dataset.analyseOptaData();

    EXPECT_FALSE(first.join(QLatin1Char('\n')).contains(QStringLiteral("old")));
    EXPECT_EQ(Events(), first);
    for (int32_t i = 0; i < dataset.EventCount(); ++i) {
        const TqelEvent* event = dataset.GetEvent(i);
        EXPECT_TRUE(event->Source() != 1 ||
                    std::find(firstIDs.begin(), firstIDs.end(), event->ID()) == firstIDs.end());
    }
}

TEST(OptaPossessionEntry, WithoutGameNothingHappens) {
    TqelDataset dataset;
    dataset.setDurationInMS(5000);
    dataset.AddTransponder(3001, nullptr, 0);
    dataset.AddEvent(10, 1000, 0, 1, 0, QStringLiteral("imported"), 0, 0, kOptaPass);
    dataset.AddEvent(1, 2000, 0, 1, 0, QStringLiteral("kept"), 0, 0, evkPass);

    dataset.analyseOptaData();

    ASSERT_EQ(dataset.EventCount(), 2);
    EXPECT_EQ(dataset.GetEvent(1)->Labels().join(QString()), QStringLiteral("kept"));
}

}  // namespace
}  // namespace qel::test
