/*
 * Each row builds course 12 in one of three shapes, applies its own change to the definition,
 * walks a player along its path and then compares the calculation's log with the expected one,
 * along with the counts of runs still running and runs finished. The logged times fall on 10 ms
 * steps, so a crossing shows at the first step past the line. For example, the straight path at 10
 * m/s from x = -0.03 m is past x = 0 at 1010. Each row's log is the shared start lines plus what
 * follows them.
 */
#include <gtest/gtest.h>

#include "analysis/sport/agility_fixture.h"

namespace qel::test {
namespace {

// Selects the line layout MakeCourse builds for a row.
enum class AgilityCourseKind {
    Straight,
    // START at x = 0 towards +X, then a line towards +Y at y = 10 that the paths never reach.
    Turn,
    // Over the start line and back again, then over it once more.
    Shuttle
};

// One parameter row, named by Name in the test output.
struct AgilityInvalidationCase {
    const char* Name;
    AgilityCourseKind Course;
    // Changes the definition before the calculation is made from it.
    std::function<void(TqeldbAgilityDef&)> Adjust;
    TqelSports Sport;
    std::vector<AgilityWaypoint> Path;
    // Last time walked; it can lie well past the last waypoint so that rules firing after a delay
    // can act.
    int32_t Until;
    // Expected lines as "time: call", in order.
    QStringList Log;
    size_t Running;
    size_t Finished;
};

// Change for rows that keep the course as built.
void KeepAgilityCourse(TqeldbAgilityDef&) {}

// Over the start line at 1010 ms, to x = 2 m, and from 5200 ms back behind the line and over it
// again at 6550 ms.
const std::vector<AgilityWaypoint> kAgilityStartRecrossed{
    {1000, -0.03, 0}, {1200, 1.97, 0}, {5200, 1.97, 0}, {6200, -1.03, 0}, {7200, 1.97, 0}};
// At 10 m/s this crosses START at 1010, the gate at 10 m at 2010 and the finish at 20 m at 3010.
const std::vector<AgilityWaypoint> kAgilityStraightAhead{{1000, -0.03, 0}, {4000, 29.97, 0}};
// A run's start shows as a number drawn and then run 1 added, both at the step past START.
const QStringList kAgilityStarted{"1010: draw", "1010: added 1"};
const QStringList kAgilityGateCrossed{"2010: stop 7 12", "2010: changed 1"};

const AgilityInvalidationCase kAgilityInvalidationCases[] = {
    {"BackwardsOverStartWithin4000ms",
     AgilityCourseKind::Straight,
     KeepAgilityCourse,
     sportSoccer,
     {{1000, -0.03, 0}, {1200, 1.97, 0}, {2200, -1.03, 0}},
     2300,
     kAgilityStarted + QStringList{"1860: deleting 1"},
     0,
     0},
    {"BackwardsOverStartAfter4000ms",
     AgilityCourseKind::Straight,
     KeepAgilityCourse,
     sportSoccer,
     {{1000, -0.03, 0}, {1200, 1.97, 0}, {5200, 1.97, 0}, {6200, -1.03, 0}},
     6300,
     kAgilityStarted,
     1,
     0},
    {"MaxDurationZero", AgilityCourseKind::Straight,
     [](TqeldbAgilityDef& aCourse) { aCourse.setMaxDurationInMS(0); }, sportSoccer,
     kAgilityStraightAhead, 1100, kAgilityStarted + QStringList{"1020: deleting 1"}, 0, 0},
    {"StartRecrossedStartsAgain", AgilityCourseKind::Turn, KeepAgilityCourse, sportSoccer,
     kAgilityStartRecrossed, 6600,
     kAgilityStarted + QStringList{"6550: deleting 1", "6550: draw", "6550: added 2"}, 1, 0},
    {"StartRecrossedAllowed", AgilityCourseKind::Turn,
     [](TqeldbAgilityDef& aCourse) { aCourse.setCanCrossStartDuringTest(true); }, sportSoccer,
     kAgilityStartRecrossed, 6600, kAgilityStarted + QStringList{"6550: draw", "6550: added 2"}, 2,
     0},
    {"StartRecrossedByShuttle", AgilityCourseKind::Shuttle, KeepAgilityCourse, sportSoccer,
     kAgilityStartRecrossed, 6600,
     kAgilityStarted + QStringList{"5860: stop 7 12", "5860: changed 1", "6550: changed 1",
                                   "6550: draw", "6550: added 2"},
     1, 1},
    {"FinishBelowMinDuration", AgilityCourseKind::Straight,
     [](TqeldbAgilityDef& aCourse) { aCourse.setMinDurationInMS(3000); }, sportSoccer,
     kAgilityStraightAhead, 3100,
     kAgilityStarted + kAgilityGateCrossed + QStringList{"3010: deleting 1"}, 0, 0},
    // Round the course, back beside it, over the start line at 20070 ms (too early) and at
    // 48170 ms.
    {"EquestrianRestAfterExit",
     AgilityCourseKind::Straight,
     KeepAgilityCourse,
     sportEquestrian,
     {{1000, -0.03, 0},
      {3500, 24.97, 0},
      {3600, 24.97, 8},
      {10000, -1, 8},
      {10100, -1, 0},
      {20000, -1, 0},
      {20100, 0.5, 0},
      {20200, 0.5, 8},
      {20300, -1, 8},
      {20400, -1, 0},
      {48100, -1, 0},
      {48200, 0.5, 0}},
     48300,
     kAgilityStarted + kAgilityGateCrossed +
         QStringList{"3010: changed 1", "48170: draw", "48170: added 2"},
     1,
     1},
    {"EquestrianFirstLineWithin5s",
     AgilityCourseKind::Straight,
     KeepAgilityCourse,
     sportEquestrian,
     {{1000, -0.03, 0}, {1100, 0.97, 0}},
     6100,
     kAgilityStarted + QStringList{"6010: deleting 1"},
     0,
     0},
    {"EquestrianNextLineWithin40s",
     AgilityCourseKind::Straight,
     KeepAgilityCourse,
     sportEquestrian,
     {{1000, -0.03, 0}, {2100, 10.97, 0}},
     42100,
     kAgilityStarted + kAgilityGateCrossed + QStringList{"42010: deleting 1"},
     0,
     0},
};

class AgilityInvalidationTest : public AgilityFixture,
                                public ::testing::WithParamInterface<AgilityInvalidationCase> {
protected:
    TqeldbAgilityDef* MakeCourse(AgilityCourseKind aKind) {
        switch (aKind) {
            case AgilityCourseKind::Straight:
                return StraightCourse();
            case AgilityCourseKind::Turn:
                AddGate(QStringLiteral("start"), 0);
                AddFieldLine(QStringLiteral("side"), -5, 10, 5, 10);
                AddGate(QStringLiteral("end"), 20);
                return AddCourse(12, {{QStringLiteral("START"), CrossPositiveX},
                                      {QStringLiteral("SIDE"), CrossPositiveY},
                                      {QStringLiteral("END"), CrossPositiveX}});
            // The backward pass over START is this course's second line, so 5860 logs a stop. The
            // forward pass at 6550 both completes run 1 and starts run 2.
            case AgilityCourseKind::Shuttle:
                AddGate(QStringLiteral("start"), 0);
                return AddCourse(12, {{QStringLiteral("START"), CrossPositiveX},
                                      {QStringLiteral("START"), CrossNegativeX},
                                      {QStringLiteral("START"), CrossPositiveX}});
        }
        // Reached only for a value outside the three enumerators.
        return nullptr;
    }
};

// The sport is set before the course and the calculation are made.
TEST_P(AgilityInvalidationTest, RunEndsAsTheCourseRulesSay) {
    const AgilityInvalidationCase& row = GetParam();
    context.Sport = row.Sport;
    TqeldbAgilityDef* course = MakeCourse(row.Course);
    row.Adjust(*course);
    auto calc = MakeCalc(*course);
    // Steps from 1000 ms up to the row's Until time.
    Walk(*calc, row.Path, 1000, row.Until);

    EXPECT_EQ(log, row.Log);
    EXPECT_EQ(calc->RunningTests().size(), row.Running);
    EXPECT_EQ(calc->AgilityTests().size(), row.Finished);
}

// Names each instance by the row's Name, which gtest requires to be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, AgilityInvalidationTest,
                         ::testing::ValuesIn(kAgilityInvalidationCases),
                         [](const ::testing::TestParamInfo<AgilityInvalidationCase>& anInfo) {
                             return std::string(anInfo.param.Name);
                         });

}  // namespace
}  // namespace qel::test
