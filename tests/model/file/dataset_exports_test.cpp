#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <QFile>

#include "model/dataset/dataset.h"
#include "model/groups/game.h"
#include "model/transponder/transponder_data.h"
#include "model/transponder/transponder_fixture.h"
#include "platform/binary_stream.h"
#include "support/file_size_limit.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using qel::test::PositionSample;
using qel::test::ReadFileBytes;
using qel::test::TempFolder;
using qel::test::WriteFileBytes;

class DatasetExports : public ::testing::Test {
protected:
    DatasetExports() {
        dataset.SetDatasetDetails(EncodeDateTime(2026, 12, 12, 10, 0, 0, 0), 600'000, true);
    }

    QStringList Exercises() {
        QStringList lines;
        dataset.CreateExerciseFile(&lines);
        return lines;
    }

    TempFolder folder;
    TqelDataset dataset;
};

TEST_F(DatasetExports, ExerciseFileWithoutGamesIsTheBareFrame) {
    EXPECT_EQ(Exercises(), QStringList({"{", "  \"exercises\":[", "  ]", "}"}));
    dataset.CreateExerciseFile(nullptr);
}

TEST_F(DatasetExports, ExerciseFileListsEveryGameWithItsParts) {
    TqelGame* exercise = dataset.addGame(1000, gameExercise, 0, QStringLiteral("Rondo"));
    exercise->setEndTimeInMS(90'000);
    exercise->AddPart(QStringLiteral("Left"), -1, 2000, 30'000, true);
    TqelGame* match = dataset.addGame(100'000, gameMatch, 0, QStringLiteral("Match"));
    match->setEndTimeInMS(200'000);
    TqelGame* other = dataset.addGame(300'000, gameNone, 0, QStringLiteral("Other"));
    other->setEndTimeInMS(310'000);

    // The whole game is its first part; an exercise spans its parts.
    const QStringList expected = {
        "{",
        "  \"exercises\":[",
        "  {",
        "    \"name\":\"Rondo\", ",
        "    \"type\":\"exercise\",",
        "    \"begin_time\":2000,",
        "    \"end_time\":30000,",
        "    \"parts\":[",
        "     {",
        "      \"name\":\"Whole exercise\",",
        "      \"begin_time\":2000,",
        "      \"end_time\":30000",
        "      }",
        "    ,{",
        "      \"name\":\"Left\",",
        "      \"begin_time\":2000,",
        "      \"end_time\":30000",
        "      }",
        "    ]",
        "  }",
        "  ,{",
        "    \"name\":\"Match\", ",
        "    \"type\":\"game\",",
        "    \"begin_time\":100000,",
        "    \"end_time\":200000,",
        "    \"parts\":[",
        "     {",
        "      \"name\":\"Whole game\",",
        "      \"begin_time\":100000,",
        "      \"end_time\":200000",
        "      }",
        "    ]",
        "  }",
        "  ,{",
        "    \"name\":\"Other\", ",
        "    \"type\":\"\",",
        "    \"begin_time\":300000,",
        "    \"end_time\":310000,",
        "    \"parts\":[",
        "     {",
        "      \"name\":\"Part 0\",",
        "      \"begin_time\":300000,",
        "      \"end_time\":310000",
        "      }",
        "    ]",
        "  }",
        "  ]",
        "}",
    };
    EXPECT_EQ(Exercises().join("|").toStdString(), expected.join("|").toStdString());
}

TEST_F(DatasetExports, ExerciseFileEscapesNamesAndStaysValidJson) {
    TqelGame* game = dataset.addGame(0, gameExercise, 0, QStringLiteral("Say \"hi\" \\ go\n"));
    game->AddPart(QStringLiteral("Müller's \"B\""), -1, 0, 1000, true);
    const QStringList lines = Exercises();
    EXPECT_EQ(lines[3], QStringLiteral("    \"name\":\"Say \\\"hi\\\" \\\\ go\\n\", "));

    const QByteArray text = lines.join('\n').toUtf8();
    rapidjson::Document document;
    document.Parse(text.constData(), text.size());
    ASSERT_FALSE(document.HasParseError()) << text.constData();
    const auto& exercise = document["exercises"][0];
    EXPECT_EQ(exercise.MemberCount(), 5u);
    EXPECT_STREQ(exercise["name"].GetString(), "Say \"hi\" \\ go\n");
    EXPECT_STREQ(exercise["parts"][1]["name"].GetString(), "Müller's \"B\"");
}

// Transponders on antennas 201, 202 and 203; the first two carry samples every 100 ms from
// 1000 ms on, at x = 10000 + t.
class DatasetRawExports : public DatasetExports {
protected:
    DatasetRawExports() {
        first = dataset.AddTransponder(201, nullptr, 0);
        second = dataset.AddTransponder(202, nullptr, 0);
        lonely = dataset.AddTransponder(203, nullptr, 0);
        for (int32_t t = 1000; t <= 1400; t += 100) {
            first->AddSample(t, PositionSample(10000 + t, -5, 201));
            second->AddSample(t, PositionSample(20000 + t, 7, 202));
        }
        lonely->AddSample(1000, PositionSample(1, 2, 203));
    }
    TqelTransponderSet All() const { return {first->TPid(), second->TPid(), lonely->TPid(), 100}; }

    TqelTransponderData* first = nullptr;
    TqelTransponderData* second = nullptr;
    TqelTransponderData* lonely = nullptr;
};

TEST_F(DatasetRawExports, PositionFileHasEveryChosenTransponderButTheLastSample) {
    ASSERT_LT(first->TPid(), second->TPid());
    ASSERT_LT(second->TPid(), 100);
    ASSERT_EQ(dataset.GetTransponderByTP(100), nullptr);
    const QString file = folder.file("raw.txt");
    // A span from before the first sample; the single sample of the third is its last one.
    dataset.exportRawPosition(file, All(), 0, 100'000);
    EXPECT_EQ(ReadFileBytes(file), QByteArray("Transponder\tAntenna\tTimestamp\tX\tY\tZ\r\n"
                                              "201\t1\t1000\t11000\t-5\t1500\r\n"
                                              "201\t1\t1100\t11100\t-5\t1500\r\n"
                                              "201\t1\t1200\t11200\t-5\t1500\r\n"
                                              "201\t1\t1300\t11300\t-5\t1500\r\n"
                                              "202\t1\t1000\t21000\t7\t1500\r\n"
                                              "202\t1\t1100\t21100\t7\t1500\r\n"
                                              "202\t1\t1200\t21200\t7\t1500\r\n"
                                              "202\t1\t1300\t21300\t7\t1500\r\n"));
}

TEST_F(DatasetRawExports, PositionSpanLeavesOutItsBeginAndItsEnd) {
    QStringList lines;
    first->exportRawPosition(lines, 1100, 1300);
    EXPECT_EQ(lines, QStringList({"201\t1\t1200\t11200\t-5\t1500"}));
    // No sample within the span.
    lines.clear();
    first->exportRawPosition(lines, 5000, 6000);
    first->exportRawPosition(lines, 0, 500);
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(DatasetRawExports, FailedWriteRaisesAndLeavesTheOldFile) {
    EXPECT_THROW(dataset.exportRawPosition(folder.file("missing/raw.txt"), All(), 0, 100'000),
                 EWriteError);
    const QString file = folder.file("raw.txt");
    WriteFileBytes(file, "old content");
    {
        // A full disk part-way through the new file.
        qel::test::FileSizeLimit limit(40);
        ASSERT_TRUE(limit.Active());
        EXPECT_THROW(dataset.exportRawPosition(file, All(), 0, 100'000), EWriteError);
    }
    EXPECT_EQ(ReadFileBytes(file), QByteArray("old content"));
}

TEST_F(DatasetRawExports, HeartRateFileStartsAtTheBeatBeforeTheBegin) {
    // Only the imported beats below.
    for (TqelTransponderData* transponder : {first, second, lonely}) {
        transponder->ClearHeartbeat(8);
    }
    // 500 ms beats: 120 bpm by the millisecond type, 122.88 read as 1/1024 s.
    for (int32_t t : {2000, 2500, 3000, 3500}) {
        first->AddHeartbeat(t, 500, 252);
    }
    second->AddHeartbeat(2000, 400, 252);
    first->HeartbeatSample(1).setTelemetryInvalid(90);  // a spike replaced by 90
    first->HeartbeatSample(2).SetInvalid(true);

    struct Case {
        bool useIDs;
        bool showSpikes;
        int32_t begin;
        QByteArray expected;
    };
    const Case cases[] = {
        {true, false, 2600, "Transponder\tTimestamp\tValue\r\n90;;\r\n0;;\r\n120;;\r\n150;;\r\n"},
        {true, true, 2600, "Transponder\tTimestamp\tValue\r\n120;;\r\n0;;\r\n120;;\r\n150;;\r\n"},
        {false, true, 0,
         "Transponder\tTimestamp\tValue\r\n123;;\r\n123;;\r\n0;;\r\n123;;\r\n154;;\r\n"},
        // The invalidated beat's own time is a begin like any other.
        {true, false, 3000, "Transponder\tTimestamp\tValue\r\n0;;\r\n120;;\r\n150;;\r\n"},
    };
    const QString file = folder.file("hr.txt");
    for (const Case& c : cases) {
        dataset.setUseTelemetryIDs(c.useIDs);
        dataset.setShowHBSpikes(c.showSpikes);
        dataset.exportRawTelemtry(file, All(), c.begin, 3600);
        EXPECT_EQ(ReadFileBytes(file).toStdString(), c.expected.toStdString())
            << c.begin << c.useIDs << c.showSpikes;
    }
}

TEST_F(DatasetRawExports, TransponderIniRightAlignsTheAntennas) {
    first->setAntenna1ID(1);
    first->setAntenna2ID(12345);
    first->setAntenna3ID(0);
    first->setAntenna4ID(16383);
    const QString file = folder.file("transponder.ini");
    dataset.GenerateTransponderIni(file);
    EXPECT_EQ(ReadFileBytes(file),
              QByteArray("     1 12345     0 16383       1         0       0        0\r\n"
                         "   202     0     0     0       1         0       0        0\r\n"
                         "   203     0     0     0       1         0       0        0\r\n"));
}

}  // namespace
