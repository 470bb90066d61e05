// Athletes' calculations inside dataset files as existing installations write them: the default
// analysis set with its energy block, and heat maps.

#include "analysis/framework/calculation.h"
#include "analysis/load/energy_consumption.h"
#include "analysis/load/heatmap_info.h"
#include "database/analysis/analyze_definitions.h"
#include "dataset_file_support.h"
#include "model/field/field.h"
#include "model/transponder/transponder_data.h"

namespace {

using qel::test::Hex;
using qel::test::RetrieveBytes;
using qel::test::StoredBytes;

uint32_t TypeBits(const TqelCalculation& aCalculation) {
    uint32_t types = 0;
    for (int bit = 0; bit < qel::CalculationTypeCount; ++bit) {
        types |= aCalculation.CalculationTypes().contains(bit) ? 1u << bit : 0;
    }
    return types;
}

// Two athletes whose calculations are read from aBlock, as a file written elsewhere holds them.
TqelDataset& TwoAthletes(TqelDataset& aDataset, const QByteArray& aBlock) {
    aDataset.Field()->setSportType(sportSoccer);
    for (uint16_t antenna : {1201, 1301}) {
        TqelTransponderData* tp = aDataset.AddTransponder(antenna, nullptr, 0);
        QByteArray data = aBlock;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        qel::BinaryReader reader(buffer);
        tp->Calculation()->ReadFromStream(reader, 151);
    }
    return aDataset;
}

// A calculation block of the analysis definition's type set, as the installation wrote it.
QByteArray CalculationBlock(bool aHeatmap, uint32_t anExpectedTypes) {
    TqeldbAnalyzeDef definition(nullptr);
    definition.setHeatmapDoCalc(aHeatmap);
    definition.setHeatmapResolution(hmrSmall);
    TqelDataset scratch;
    scratch.Field()->setSportType(sportSoccer);
    TqelTransponderData athlete(&scratch, false);
    TqelCalculation calculation(&athlete, &definition, {}, false);
    EXPECT_EQ(TypeBits(calculation), anExpectedTypes);
    QByteArray block;
    QBuffer buffer(&block);
    buffer.open(QIODevice::WriteOnly);
    qel::BinaryWriter writer(buffer);
    calculation.writeToStream(writer);
    return block;
}

void ExpectStoredRetrievedAndStoredAgain(bool aHeatmap, uint32_t aTypes) {
    TqelDataset source;
    TwoAthletes(source, CalculationBlock(aHeatmap, aTypes));
    // The one possession slot the reader gives a dataset of 0 ms.
    source.SetTeamWithBall(0, 0, 0);
    const QByteArray first = StoredBytes(source);
    TqelDataset target;
    ASSERT_EQ(RetrieveBytes(target, first), 0);
    ASSERT_EQ(target.TransponderCount(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        const TqelCalculation* calculation = target.getTransponder(i)->Calculation();
        EXPECT_NE(calculation->Energy(), nullptr);
        EXPECT_EQ(calculation->Heatmap() != nullptr, aHeatmap);
    }
    EXPECT_EQ(Hex(StoredBytes(target)), Hex(first));
}

TEST(DatasetFileCalculations, DefaultAnalysisSetWithEnergyComesBackByteForByte) {
    ExpectStoredRetrievedAndStoredAgain(false, 0x2D8FFu);
}

TEST(DatasetFileCalculations, HeatMapsComeBackByteForByte) {
    ExpectStoredRetrievedAndStoredAgain(true, 0x2D9FFu);
}

}  // namespace
