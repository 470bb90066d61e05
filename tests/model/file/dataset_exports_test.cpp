/*
 * Checks the dataset's text exports: the exercise list as JSON lines, raw positions and heart rate
 * per transponder, the transponder ini, the equestrian run table and the gallop list.
 * DatasetExports fixes the dataset's start and length and gives each test a temporary folder.
 * DatasetRawExports adds three transponders with known samples. DatasetEquestrianExports adds two
 * agility courses and helpers that load equestrian items and finished runs into a transponder's
 * calculations from hand-built byte blocks. Expected files are compared byte for byte, line
 * endings included.
 */
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <QBuffer>
#include <QFile>

#include "analysis/framework/calculation.h"
#include "analysis/probe_calculation.h"
#include "analysis/sport/agility_calc.h"
#include "analysis/sport/agility_info.h"
#include "analysis/sport/equestrian_info.h"
#include "database/agility/agility_definition.h"
#include "database/agility/agility_definitions.h"
#include "database/analysis/analyze_definitions.h"
#include "model/dataset/dataset.h"
#include "model/field/field_bytes.h"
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
        // The start is at 10:00:00 with a length of 600000 ms; the equestrian export prints run
        // times counted from this start.
        dataset.SetDatasetDetails(EncodeDateTime(2026, 12, 12, 10, 0, 0, 0), 600'000, true);
    }

    // CreateExerciseFile appends to the list it is given, so a fresh list holds just the export's
    // lines.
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
    // A null list is accepted, and the call returns without throwing.
    dataset.CreateExerciseFile(nullptr);
}

TEST_F(DatasetExports, ExerciseFileListsEveryGameWithItsParts) {
    // The game's own 1000 to 90000 is not exported; the exercise's times come from its parts, 2000
    // to 30000.
    TqelGame* exercise = dataset.addGame(1000, gameExercise, 0, QStringLiteral("Rondo"));
    exercise->setEndTimeInMS(90'000);
    exercise->AddPart(QStringLiteral("Left"), -1, 2000, 30'000, true);
    TqelGame* match = dataset.addGame(100'000, gameMatch, 0, QStringLiteral("Match"));
    match->setEndTimeInMS(200'000);
    // gameNone exports an empty type and names its implicit part Part 0, where an exercise gets
    // Whole exercise and a match Whole game.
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
    // Joined with | so that a mismatch prints as one readable line.
    EXPECT_EQ(Exercises().join("|").toStdString(), expected.join("|").toStdString());
}

TEST_F(DatasetExports, ExerciseFileKeepsThePartsBracketsOfAGameWithoutParts) {
    // A version-42 block: id, type, a skipped word, name, no teams and no parts.
    QByteArray block = FieldBytes()
                           .i32(3)
                           .i32(gameMatch)
                           .i32(0)
                           .str(QStringLiteral("Friendly"))
                           .i32(0)
                           .i32(0)
                           .data();
    QBuffer buffer(&block);
    buffer.open(QIODevice::ReadOnly);
    qel::BinaryReader reader(buffer);
    TqelGame* game = dataset.addGame(0, gameMatch, 0, QStringLiteral("Friendly"));
    // After the read the game has no parts at all, not even the whole game.
    game->readFromStream(reader, int32_t{42});
    ASSERT_EQ(game->PartCount(), 0);

    // The parts brackets are still written with nothing between them; begin and end are 0 because
    // the game was added at 0 and given no end.
    EXPECT_EQ(Exercises(),
              QStringList({"{", "  \"exercises\":[", "  {", "    \"name\":\"Friendly\", ",
                           "    \"type\":\"game\",", "    \"begin_time\":0,", "    \"end_time\":0,",
                           "    \"parts\":[", "    ]", "  }", "  ]", "}"}));
}

TEST_F(DatasetExports, ExerciseFileEscapesNamesAndStaysValidJson) {
    // The name holds a quote, a backslash and a newline; the part name adds a non-ASCII letter and
    // an apostrophe.
    TqelGame* game = dataset.addGame(0, gameExercise, 0, QStringLiteral("Say \"hi\" \\ go\n"));
    game->AddPart(QStringLiteral("Müller's \"B\""), -1, 0, 1000, true);
    const QStringList lines = Exercises();
    // lines[3] is the exercise's name line, and each special character comes out
    // backslash-escaped.
    EXPECT_EQ(lines[3], QStringLiteral("    \"name\":\"Say \\\"hi\\\" \\\\ go\\n\", "));

    const QByteArray text = lines.join('\n').toUtf8();
    rapidjson::Document document;
    // Parsing the joined lines checks that the output is JSON as a whole, not just line by line.
    document.Parse(text.constData(), text.size());
    ASSERT_FALSE(document.HasParseError()) << text.constData();
    const auto& exercise = document["exercises"][0];
    // The five members are name, type, begin_time, end_time and parts.
    EXPECT_EQ(exercise.MemberCount(), 5u);
    EXPECT_STREQ(exercise["name"].GetString(), "Say \"hi\" \\ go\n");
    // Part 0 is the whole-exercise entry, so the added part sits at index 1.
    EXPECT_STREQ(exercise["parts"][1]["name"].GetString(), "Müller's \"B\"");
}

// Transponders on antennas 201, 202 and 203; the first two carry samples every 100 ms from
// 1000 ms on, at x = 10000 + t.
class DatasetRawExports : public DatasetExports {
protected:
    // 203 gets a single sample at 1000 ms, which is also its last.
    DatasetRawExports() {
        first = dataset.AddTransponder(201, nullptr, 0);
        second = dataset.AddTransponder(202, nullptr, 0);
        lonely = dataset.AddTransponder(203, nullptr, 0);
        for (int32_t t = 1000; t <= 1400; t += 100) {
            // x runs from 11000 to 11400 for the first and from 21000 to 21400 for the second as t
            // runs from 1000 to 1400.
            first->AddSample(t, PositionSample(10000 + t, -5, 201));
            second->AddSample(t, PositionSample(20000 + t, 7, 202));
        }
        lonely->AddSample(1000, PositionSample(1, 2, 203));
    }
    // The fourth entry, 100, names no transponder.
    TqelTransponderSet All() const { return {first->TPid(), second->TPid(), lonely->TPid(), 100}; }

    TqelTransponderData* first = nullptr;
    TqelTransponderData* second = nullptr;
    TqelTransponderData* lonely = nullptr;
};

TEST_F(DatasetRawExports, PositionFileHasEveryChosenTransponderButTheLastSample) {
    // These asserts pin the TPids below 100, so 100 asks for a transponder that does not exist and
    // is skipped.
    ASSERT_LT(first->TPid(), second->TPid());
    ASSERT_LT(second->TPid(), 100);
    ASSERT_EQ(dataset.GetTransponderByTP(100), nullptr);
    const QString file = folder.file("raw.txt");
    // A span from before the first sample; the single sample of the third is its last one.
    dataset.exportRawPosition(file, All(), 0, 100'000);
    // Both full transponders stop at 1300, leaving out their 1400 sample, and 203 contributes no
    // row. Fields are tab-separated and lines end in CRLF.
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
    // Both ends are exclusive: 1100 and 1300 are samples, but only 1200 lies strictly between
    // them.
    first->exportRawPosition(lines, 1100, 1300);
    EXPECT_EQ(lines, QStringList({"201\t1\t1200\t11200\t-5\t1500"}));
    // No sample within the span.
    lines.clear();
    // Spans after the last sample and before the first add nothing, and neither call throws.
    first->exportRawPosition(lines, 5000, 6000);
    first->exportRawPosition(lines, 0, 500);
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(DatasetRawExports, FailedWriteRaisesAndLeavesTheOldFile) {
    // A missing folder raises EWriteError instead of failing silently.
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
    // The old content survives the failed write.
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
    // Shown rounded: 122.88 becomes 123, and this 400 ms beat gives 150, or 153.6 rounded to 154.
    second->AddHeartbeat(2000, 400, 252);
    // HeartbeatSample(1) is the beat at 2500 and HeartbeatSample(2) the one at 3000.
    first->HeartbeatSample(1).setTelemetryInvalid(90);  // a spike replaced by 90
    first->HeartbeatSample(2).SetInvalid(true);

    struct Case {
        bool useIDs;
        bool showSpikes;
        int32_t begin;
        QByteArray expected;
    };
    // Begin 2600 starts at the 2500 beat, the last one before it. With spikes hidden that beat
    // shows its replacement 90, and with spikes shown the raw 120. The invalid 3000 beat is 0 in
    // every case, and the second transponder's beat at 2000 is likewise the beat before the begin.
    // From 0 there is no earlier beat, so all four beats appear, read as 1/1024 s.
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
        // The end at 3600 lies past the last beat at 3500, and each case overwrites the same file.
        dataset.exportRawTelemtry(file, All(), c.begin, 3600);
        EXPECT_EQ(ReadFileBytes(file).toStdString(), c.expected.toStdString())
            << c.begin << c.useIDs << c.showSpikes;
    }
}

TEST_F(DatasetRawExports, TransponderIniRightAlignsTheAntennas) {
    // Antenna numbers from 1 to 16383 each fill a six-character column, right-aligned.
    first->setAntenna1ID(1);
    first->setAntenna2ID(12345);
    first->setAntenna3ID(0);
    first->setAntenna4ID(16383);
    const QString file = folder.file("transponder.ini");
    // The other two transponders show their own numbers, 202 and 203, in the first antenna column
    // and zeros in the rest.
    dataset.GenerateTransponderIni(file);
    EXPECT_EQ(ReadFileBytes(file),
              QByteArray("     1 12345     0 16383       1         0       0        0\r\n"
                         "   202     0     0     0       1         0       0        0\r\n"
                         "   203     0     0     0       1         0       0        0\r\n"));
}

// Equestrian items and agility runs given to the transponders' calculations as their blocks
// carry them.
class DatasetEquestrianExports : public DatasetExports {
protected:
    DatasetEquestrianExports() {
        // Courses 12 and 13 become agility definitions, and their descriptions are the run names
        // in the export.
        dataset.setSportType(sportEquestrian);
        for (auto [id, description] : {std::pair{12, "Round A"}, std::pair{13, "Round B"}}) {
            TqeldbAgilityDef* course = dataset.AgilityDefs()->AddDefinition();
            course->setAgilityID(id);
            course->setDescription(QString::fromLatin1(description));
        }
    }

    struct Item {
        int32_t Start, End;
        TqelImpactType Type;
        int32_t DistanceToJump = 0;
    };
    // The items with the peak in their middle and a maximum of 3.25 g.
    static void GiveEquestrianItems(TqelTransponderData& aTransponder,
                                    std::initializer_list<Item> anItems) {
        // After a leading count, each item is written as start, end, type, peak, maximum and
        // distance to the jump.
        FieldBytes items;
        items.i32(static_cast<int32_t>(anItems.size()));
        for (const Item& item : anItems) {
            items.i32(item.Start).i32(item.End).i32(item.Type);
            // (Start + End) / 2 puts the peak midway; for example, 1850 and 2900 give 2375.
            items.i32((item.Start + item.End) / 2).i32(3250).i32(item.DistanceToJump);
        }
        TqeldbAnalyzeDef definition(nullptr);
        // A separate calculation takes the items first, and its written block then carries them
        // into the transponder's own calculation, read as version 151.
        TqelCalculation source(&aTransponder, &definition, {}, false);
        ASSERT_NE(source.EquestrianInfo(), nullptr);
        ASSERT_TRUE(qel::test::ReadObject(*source.EquestrianInfo(), items.data()));
        ASSERT_TRUE(qel::test::ReadBlock(*aTransponder.Calculation(),
                                         qel::test::WrittenBlock(source), 151));
    }

    struct Run {
        int32_t Entry, Duration;
        double DistanceM;
    };
    // The finished runs of one course, in a new agility calculation of the transponder.
    void GiveRuns(TqelTransponderData& aTransponder, int32_t aCourse,
                  std::initializer_list<Run> aRuns) {
        FieldBytes block;
        block.i32(static_cast<int32_t>(aRuns.size()));
        int32_t number = 0;
        for (const Run& run : aRuns) {
            // Runs are numbered from 1 within each call, and every record ends in the same fixed
            // values.
            block.i32(aCourse).i32(++number).i32(run.Entry).i32(run.Duration).f64(run.DistanceM);
            block.f64(5).f64(9).f64(0).f64(2).f64(-3).i32(0);
        }
        // Add creates the course's calculation under the transponder's agility info and links it
        // to the dataset's definition of that course.
        TqelAgilityCalc* calculation = aTransponder.Calculation()->AgilityInfo()->Add(
            aCourse, dataset.AgilityDefs()->GetDefinitionByID(aCourse));
        ASSERT_TRUE(qel::test::ReadObject(*calculation, block.data()));
        // Every run given must have been read back.
        ASSERT_EQ(calculation->AgilityTests().size(), aRuns.size());
    }
};

TEST_F(DatasetEquestrianExports, EquestrianExportListsEveryRunWithItsJumps) {
    TqelTransponderData* smith = dataset.AddTransponder(201, nullptr, 0);
    smith->setVestID(QStringLiteral("V7"));
    smith->setAthleteName(QStringLiteral("Smith; J."));
    // Round A runs from 60000 to 100000 ms. The gallop ending at the entry is left out and the one
    // spanning it counts. Two gallops come before the 1500 mm flight and one before the 1250 mm
    // flight, and the flight starting at the exit is not part of the run.
    GiveEquestrianItems(*smith, {{50'000, 60'000, imtGallop},  // over at the entry
                                 {59'000, 61'000, imtGallop},  // across the entry: counts
                                 {61'000, 61'100, imtImpact},  // neither gallop nor flight
                                 {62'000, 63'000, imtGallop},
                                 {63'000, 64'000, imtFlight, 1500},
                                 {64'000, 65'000, imtGallop},
                                 {65'000, 66'000, imtFlight, 1250},
                                 {100'000, 101'000, imtFlight, 999},  // starts at the exit
                                 {200'500, 201'000, imtGallop}});
    // 10:01:00 for 40 s and 10:03:20 for 10 s; 312.5 m rounds to even.
    GiveRuns(*smith, 12, {{60'000, 40'000, 312.5}});
    // Round B covers the gallop at 200500 but has no flight, so its row ends after the distance.
    GiveRuns(*smith, 13, {{200'000, 10'000, 80.6}});

    TqelTransponderData* mueller = dataset.AddTransponder(202, nullptr, 0);
    mueller->setVestID(QStringLiteral("M1"));
    mueller->setAthleteName(QStringLiteral("Müller"));
    // One flight with no gallops before it gives a gallop count of 0.
    GiveEquestrianItems(*mueller, {{3'000, 4'000, imtFlight, 2000}});
    GiveRuns(*mueller, 12, {{1'000, 5'000, 45}});

    // Runs, but no equestrian data.
    TqelTransponderData* runner = dataset.AddTransponder(203, nullptr, 0);
    ASSERT_EQ(runner->Calculation()->EquestrianInfo(), nullptr);
    // A transponder without equestrian data gets no rows, even though it has runs.
    GiveRuns(*runner, 12, {{1'000, 5'000, 45}});
    // Neither.
    dataset.AddTransponder(204, nullptr, 0);

    const QString file = folder.file("equestrian.csv");
    // The new export must replace all of this longer content.
    WriteFileBytes(file, "an older and longer export");
    dataset.CreateEquestrianExport(file);
    // The time column is the entry as hours, minutes and seconds from the 10:00:00 start: 60000 ms
    // gives 100100 and 1000 ms gives 100001. The semicolon in Smith's name is dropped, Müller's ü
    // is one Latin-1 byte, and 80.6 m becomes 81. The header has a gallop and take-off pair for
    // each of Round A's two flights.
    EXPECT_EQ(ReadFileBytes(file).toStdString(),
              QByteArray("Run;time;TPid;Name;Duration (msec);Distance (m);Gallops 1;"
                         "Take-Off Distance (mm) 1;Gallops 2;Take-Off Distance (mm) 2\r\n"
                         "Round A;100100;V7;Smith J.;40000;312;2;1500;1;1250\r\n"
                         "Round B;100320;V7;Smith J.;10000;81\r\n"
                         "Round A;100001;M1;M\xFCller;5000;45;0;2000\r\n")
                  .toStdString());
}

TEST_F(DatasetEquestrianExports, EquestrianExportWithoutRunsIsItsHeader) {
    dataset.AddTransponder(201, nullptr, 0);
    const QString file = folder.file("equestrian.csv");
    // With no runs there are no jump columns, only the six fixed ones.
    dataset.CreateEquestrianExport(file);
    EXPECT_EQ(ReadFileBytes(file),
              QByteArray("Run;time;TPid;Name;Duration (msec);Distance (m)\r\n"));
    EXPECT_THROW(dataset.CreateEquestrianExport(folder.file("missing/equestrian.csv")),
                 EWriteError);
}

TEST_F(DatasetEquestrianExports, GallopsListCountsGallopsUpToEachFlight) {
    TqelTransponderData* horse = dataset.AddTransponder(201, nullptr, 0);
    horse->setVestID(QStringLiteral("H3"));
    // The span selects items by start time: the item starting at 900 is left out, the one starting
    // at 5000 is kept and the one at 5001 is not.
    GiveEquestrianItems(*horse, {{900, 1000, imtGallop},  // starts before the span
                                 {1000, 1400, imtGallop},
                                 {1400, 1800, imtGallop},
                                 {1800, 1850, imtImpact},
                                 {1850, 2900, imtFlight, 1750},
                                 {2900, 3300, imtGallop},
                                 {5000, 5400, imtGallop},
                                 {5001, 5400, imtGallop}});
    QStringList lines{"kept"};
    // Rows are appended after the existing line.
    dataset.CreateGallopsFile(lines, horse, 1000, 5000);
    // Count goes up with each gallop, holds through the impact and resets to 0 at the flight. The
    // flight's row adds its number, the two gallops before it and its distance, and other rows
    // leave those three columns empty.
    EXPECT_EQ(lines.join('\n').toStdString(),
              QStringList({"kept",
                           "TP;Number;BeginTimeInMS;EndTimeInMS;PeekTimeInMS;DurationInMS;"
                           "MaxImpact;Type;Count;FlightNr;Gallops;DistanceToJump",
                           "H3;1;1000;1400;1200;400;3250;imtGallop;1;;;",
                           "H3;2;1400;1800;1600;400;3250;imtGallop;2;;;",
                           "H3;3;1800;1850;1825;50;3250;imtImpact;2;;;",
                           "H3;4;1850;2900;2375;1050;3250;imtFlight;0;1;2;1750",
                           "H3;5;2900;3300;3100;400;3250;imtGallop;1;;;",
                           "H3;6;5000;5400;5200;400;3250;imtGallop;2;;;"})
                  .join('\n')
                  .toStdString());
}

TEST_F(DatasetEquestrianExports, GallopsListRaisesBeforeAppendingAnything) {
    // Every transponder is made with a calculation: only one without equestrian data is at hand.
    const TqelTransponderData* runner = dataset.AddTransponder(201, nullptr, 0);
    ASSERT_NE(runner->Calculation(), nullptr);
    ASSERT_EQ(runner->Calculation()->EquestrianInfo(), nullptr);

    // Each case gives the exception message it expects.
    const std::pair<const TqelTransponderData*, QString> cases[] = {
        {nullptr, "No transponder selected"}, {runner, "No gallop data found at this transponder"}};
    for (const auto& [transponder, message] : cases) {
        QStringList lines{"kept"};
        try {
            dataset.CreateGallopsFile(lines, transponder, 0, 100'000);
            ADD_FAILURE() << message.toStdString();
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), message);
        }
        // The list is untouched, because the checks come before anything is appended.
        EXPECT_EQ(lines, QStringList{"kept"});
    }
}

}  // namespace
