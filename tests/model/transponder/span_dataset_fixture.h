#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "database/match_analysis_definition.h"
#include "database/sqlite_file_fixture.h"
#include "model/dataset/dataset.h"
#include "model/transponder/span_records.h"
#include "model/transponder/transponder_fixture.h"

namespace qel::test {

// A dataset on an SQLite file whose analysis definition runs every analysis of a match, the most
// intense periods included; one transponder stepped live every 10 ms with a delay of 1050 ms and
// a speed frame of 1000 ms; three categories of each kind in the client settings.
class SpanAnalysisDataset : public SqliteFileTest {
protected:
    void SetUp() override {
        SqliteFileTest::SetUp();
        ASSERT_EQ(AddMatchAnalysisDefinition(*database), 1);
        dataset = std::make_unique<TqelDataset>(database.get());
        dataset->setLiveIndexCalcDelay(1050);
        dataset->setSpeedFrameInterval(1000);
        tp = dataset->AddTransponder(kAntenna, nullptr, 0);
        tp->InitLiveDBPosition();
    }
    void TearDown() override {
        dataset.reset();
        SqliteFileTest::TearDown();
    }

    SpanCategorySettings categories{3, 3, 3};
    std::unique_ptr<TqelDataset> dataset;
    TqelTransponderData* tp = nullptr;
};

}  // namespace qel::test
