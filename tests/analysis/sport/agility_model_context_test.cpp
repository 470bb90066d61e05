/*
 * Checks that ModelCalculationContext finds field lines by name on its transponder's dataset,
 * readying a stale line's equation on lookup. It also checks that the context reports the
 * dataset's recording flag and forwards a run's added, changed and deleting notifications to the
 * dataset's signal subscribers.
 */
#include <gtest/gtest.h>

#include "analysis/framework/model_calculation_context.h"
#include "database/agility/agility_runs.h"
#include "model/dataset/dataset.h"
#include "model/dataset/signal_log.h"
#include "model/field/field.h"
#include "model/field/field_line.h"
#include "model/field/field_varuzas.h"
#include "model/transponder/transponder_data.h"

namespace qel::test {
namespace {

TEST(AgilityModelContextTest, FindsTheFieldsLinesAndPassesTheRunsOnToTheDataset) {
    TqelDataset dataset;
    TqelFieldLineVaruza* start =
        dataset.Field()->AddLine(0, -5000, 2000, 5000, QStringLiteral("Start"));
    dataset.Field()->AddPylon(0, 0)->setName(QStringLiteral("Cone"));
    TqelTransponderData transponder(&dataset, false);
    ModelCalculationContext context(&transponder);

    // Moved since it was drawn: its equation is stale.
    start->setEndPoint(2000, 6000);
    ASSERT_FALSE(start->CoefficientCalculated());
    // Found under "START" although the line is named "Start", so the lookup ignores case.
    EXPECT_EQ(context.FieldLine(QStringLiteral("START")), start);
    // Ready for the crossing test before any thread tests a crossing.
    EXPECT_TRUE(start->CoefficientCalculated());
    // A pylon is not a line, so its name finds nothing.
    EXPECT_EQ(context.FieldLine(QStringLiteral("Cone")), nullptr);
    EXPECT_EQ(context.FieldLine(QStringLiteral("Finish")), nullptr);
    // Without a transponder, the lookup gives null.
    EXPECT_EQ(ModelCalculationContext(nullptr).FieldLine(QStringLiteral("Start")), nullptr);

    // The context follows the dataset's flag when asked, since the flag was set after the context
    // was built.
    EXPECT_FALSE(context.IsRecording());
    dataset.setRecording(true);
    EXPECT_TRUE(context.IsRecording());

    SignalLog log;
    LoggingSubscriber subscriber(QStringLiteral("feed"), log);
    dataset.subscribeToSignals(&subscriber);
    const auto run = TqeldbAgilityTest::CreateEmpty();
    run->setTgID(5);
    // Each call reaches the subscriber as one line with the item type and the run's TgID, 5.
    context.NotifyAgilityTestAdded(*run);
    context.NotifyAgilityTestChanged(*run);
    context.NotifyAgilityTestDeleting(*run);
    dataset.unsubscribeToSignals(&subscriber);
    const int item = itemAgilityTest;
    EXPECT_EQ(log.Take(), QStringList({QStringLiteral("feed added %1 5").arg(item),
                                       QStringLiteral("feed changed %1 5").arg(item),
                                       QStringLiteral("feed deleting %1 5").arg(item)}));
}

}  // namespace
}  // namespace qel::test
