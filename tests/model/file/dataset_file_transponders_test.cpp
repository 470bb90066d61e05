// The transponder rules of the dataset file reader: duplicate and impossible TPids, the vest
// order and the antenna table.

#include "dataset_file_support.h"
#include "model/file/dataset_file.h"
#include "model/transponder/transponder_data.h"

namespace {

using qel::test::RetrieveBytes;
using qel::test::StoredBytes;

// One transponder as the test writes it; an Antenna1 of 0 keeps the first antenna that
// AddTransponder reported, while Antenna2 and Antenna3 are written as they stand.
struct Written {
    int32_t TPid;
    const char* Vest;
    uint16_t Antenna1 = 0;
    uint16_t Antenna2 = 0;
    uint16_t Antenna3 = 0;
};

// A file holding transponders with exactly these properties, in this order.
QByteArray FileWith(std::initializer_list<Written> aTransponders) {
    TqelDataset source;
    // Counts up from 2000, so each AddTransponder call receives a distinct first argument.
    uint16_t antenna = 2000;
    for (const Written& w : aTransponders) {
        TqelTransponderData* tp = source.AddTransponder(antenna++, nullptr, 0);
        tp->setTPid(w.TPid);
        tp->setVestID(QString::fromLatin1(w.Vest));
        tp->setAntenna1ID(w.Antenna1 ? w.Antenna1 : tp->Antenna1ID());
        tp->setAntenna2ID(w.Antenna2);
        tp->setAntenna3ID(w.Antenna3);
    }
    return StoredBytes(source);
}

// Lists vest and TPid in the dataset's order and checks that each TPIndex equals its position, so
// every test using it also checks the indexes left after the reader's sort.
std::vector<std::pair<QString, int32_t>> VestsAndIds(const TqelDataset& aDataset) {
    std::vector<std::pair<QString, int32_t>> result;
    for (int32_t i = 0; i < aDataset.TransponderCount(); ++i) {
        result.emplace_back(aDataset.getTransponder(i)->VestID(),
                            aDataset.getTransponder(i)->TPid());
        EXPECT_EQ(aDataset.getTransponder(i)->TPIndex(), i);
    }
    return result;
}

using Pairs = std::vector<std::pair<QString, int32_t>>;

TEST(DatasetFileTransponders, DuplicateAndImpossibleIdsTakeTheNextAboveTheHighest) {
    TqelDataset target;
    // The second 5 repeats an id, so it takes the highest id read, 5, plus one, giving 6; 3 is
    // free and stays.
    ASSERT_EQ(RetrieveBytes(target, FileWith({{5, "a"}, {5, "b"}, {3, "c"}})), 0);
    EXPECT_EQ(VestsAndIds(target), (Pairs{{"a", 5}, {"b", 6}, {"c", 3}}));
    EXPECT_EQ(target.MaxTransponderID(), 6);
    EXPECT_EQ(target.GetTransponderByTP(6)->VestID(), QStringLiteral("b"));

    TqelDataset wild;
    // -1 and 1000000 are out of range, so the highest valid id is 7 and they take 8 and 9 in file
    // order.
    ASSERT_EQ(RetrieveBytes(wild, FileWith({{-1, "a"}, {1000000, "b"}, {7, "c"}})), 0);
    // Neither impossible id raised the highest one; each counts as a duplicate.
    EXPECT_EQ(VestsAndIds(wild), (Pairs{{"a", 8}, {"b", 9}, {"c", 7}}));
    // The id table keeps 100 entries; 1000000 did not grow it.
    EXPECT_EQ(wild.TransponderIDTableSize(), 100);
}

TEST(DatasetFileTransponders, SortedByVestNumbersThenTexts) {
    TqelDataset target;
    ASSERT_EQ(RetrieveBytes(target, FileWith({{1, "10"}, {2, "A"}, {3, "9"}, {4, "0"}})), 0);
    // 9 before 10 as numbers; every pair with A or 0 by text.
    EXPECT_EQ(VestsAndIds(target), (Pairs{{"0", 4}, {"9", 3}, {"10", 1}, {"A", 2}}));
    // TPid 1 carried vest "10", which sorts third, so its index is 2.
    EXPECT_EQ(target.GetTransponderByTP(1)->TPIndex(), 2);
}

TEST(DatasetFileTransponders, AnInconsistentComparisonStillSortsCleanly) {
    // "2" < "10" as numbers, "10" < "1a" < "2" as texts: no order at all.
    TqelDataset target;
    // Only checks that all four vests survive, the repeated "2" twice, whatever order the reader
    // settles on.
    ASSERT_EQ(RetrieveBytes(target, FileWith({{1, "2"}, {2, "10"}, {3, "1a"}, {4, "2"}})), 0);
    QStringList vests;
    for (int32_t i = 0; i < target.TransponderCount(); ++i) {
        vests << target.getTransponder(i)->VestID();
    }
    // Sorting here by text makes the check independent of the order the reader chose.
    vests.sort();
    EXPECT_EQ(vests, (QStringList{"10", "1a", "2", "2"}));
}

TEST(DatasetFileTransponders, VestComparison) {
    struct Case {
        const char* Left;
        const char* Right;
        int Sign;
    };
    // "a" after "A" shows that case counts; "2147483648" does not fit an int32_t, yet it and "-5"
    // both sort before "3"; the empty vest comes before "1".
    for (const Case& c : {Case{"9", "10", -1}, Case{"10", "9", 1}, Case{"10", "A", -1},
                          Case{"0", "9", -1}, Case{"7", "7", 0}, Case{"a", "A", 1},
                          Case{"2147483648", "3", -1}, Case{"-5", "3", -1}, Case{"", "1", -1}}) {
        const int result =
            qel::CompareVestIDs(QString::fromLatin1(c.Left), QString::fromLatin1(c.Right));
        // Reduces the result to its sign, so 7 counts as 1 and -3 as -1; only the sign is
        // specified.
        EXPECT_EQ((result > 0) - (result < 0), c.Sign) << c.Left << " " << c.Right;
    }
}

TEST(DatasetFileTransponders, AntennaTableFromTheAntennaIds) {
    TqelDataset target;
    // Transponder 4 has first antenna 5 and third 30; transponder 9 has first 1201 and second
    // 16384.
    ASSERT_EQ(RetrieveBytes(target, FileWith({{4, "1", 5, 0, 30}, {9, "2", 1201, 16384, 0}})), 0);
    // A first antenna below 20 enters under TPid + 1.
    EXPECT_EQ(target.GetTransponderByAtenna(5)->TPid(), 4);
    // The index is the antenna's slot on its transponder: 5 is the first, 30 the third.
    EXPECT_EQ(target.AntennaIndex(5), 1);
    EXPECT_EQ(target.GetTransponderByAtenna(30)->TPid(), 4);
    EXPECT_EQ(target.AntennaIndex(30), 3);
    EXPECT_EQ(target.GetTransponderByAtenna(1201)->TPid(), 9);
    // An antenna beyond the table is skipped.
    EXPECT_EQ(target.GetTransponderByAtenna(16384), nullptr);
}

TEST(DatasetFileTransponders, IdsBeyondTheFirstHundredRenumberTheList) {
    TqelDataset target;
    // TPid 150 lies past the first hundred ids.
    ASSERT_EQ(RetrieveBytes(target, FileWith({{150, "1"}, {3, "2"}})), 0);
    // Both transponders are renumbered by list position, 0 and 1, not only the out-of-range one.
    EXPECT_EQ(VestsAndIds(target), (Pairs{{"1", 0}, {"2", 1}}));
    // TPid 1 now belongs to vest "2", which held 3 in the file.
    EXPECT_EQ(target.GetTransponderByTP(1)->VestID(), QStringLiteral("2"));
}

}  // namespace
