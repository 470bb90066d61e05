/*
 * Checks the text that AppendFeedObject adds to a pending line list for one feed object: its
 * header lines, one list item per position entry with a fixed member order and fixed number
 * formats, and the separator between objects. DocumentSummary and DocumentEntry are a matched
 * pair: a summary with distinct values, and the exact entry text those values must produce.
 * FeedBatchText joins a pending list so that it can be parsed back as JSON. FeedNTPText formats a
 * dataset's NTP time.
 */
#include "outbound/feeds/partner_feed_document.h"

#include <gtest/gtest.h>

#include <vector>

#include "database/datasets/live_position.h"
#include "foundation/json_text.h"
#include "model/dataset/dataset.h"

namespace qel {
namespace {

// Milliseconds are kept, so the NTP line of an object stamped with this value ends in .042.
const TDateTime kDocumentNTP = EncodeDateTime(2020, 8, 14, 13, 5, 9, 42);

// A summary with every value of an entry distinct.
TqeldbPosition DocumentSummary(int32_t aTPid, const QString& aVest, const QString& aName) {
    // Each value shows its member's format in DocumentEntry: x rounds to three decimals
    // (1.23456789 gives 1.235) and speed to two (3.14159 gives 3.14). The whole-number members
    // send ties to the even neighbour, so 2.5 gives 2, 3.5 gives 4, 0.5 gives 0 and 1.5 gives 2,
    // while 7.49 gives 7 and 99.51 gives 100.
    TqeldbPosition summary(0, aTPid);
    summary.setTpID(aTPid);
    summary.setVestID(aVest);
    summary.setAthleteName(aName);
    summary.setx_pos(1.23456789);
    summary.sety_pos(-52.5);
    summary.setz_pos(0);
    summary.setTeamID(1);
    summary.setPlayerRole(3);
    summary.setHeartbeat(150);
    summary.setSpeed(3.14159);
    summary.setAcceleration(-2.5);
    summary.setDistanceInM(2.5);
    summary.setHIDinM(3.5);
    summary.setActions(4);
    summary.setAccelerations(5);
    summary.setDecelerations(6);
    summary.setSpeedIndex(0.5);
    summary.setAccelIndex(1.5);
    summary.setDecelIndex(7.49);
    summary.setHRIndex(99.51);
    summary.setFatigueIndex(12);
    summary.setFitnessIndex(80);
    summary.setExertionIndex(-3);
    return summary;
}

// The entry of DocumentSummary, written out by hand; aId and aName as they appear.
QString DocumentEntry(const char* aId, const char* aName, bool aLast) {
    // Members are separated by ", " and a CRLF, and the last member has no comma. Every entry but
    // the last is followed by ", " within the same list item. These 22 members are the count
    // checked after parsing.
    return QStringLiteral(
               "    {\r\n"
               "      \"x\": 1.235, \r\n"
               "      \"y\": -52.500, \r\n"
               "      \"z\": 0.000, \r\n"
               "      \"id\": %1, \r\n"
               "      \"name\": %2, \r\n"
               "      \"teamnr\": 1, \r\n"
               "      \"playerrole\": 3, \r\n"
               "      \"heartbeat\": 150.00, \r\n"
               "      \"speed\": 3.14, \r\n"
               "      \"acceleration\": -2.50, \r\n"
               "      \"distance\": 2, \r\n"
               "      \"hid\": 4, \r\n"
               "      \"nr_actions\": 4, \r\n"
               "      \"nr_accel\": 5, \r\n"
               "      \"nr_decel\": 6, \r\n"
               "      \"speed_index\": 0, \r\n"
               "      \"accel_index\": 2, \r\n"
               "      \"decel_index\": 7, \r\n"
               "      \"heartrate_index\": 100, \r\n"
               "      \"fatigue_index\": 12, \r\n"
               "      \"fitness_percentage\": 80, \r\n"
               "      \"exertion_percentage\": -3\r\n"
               "    }")
               .arg(QLatin1String(aId), QLatin1String(aName)) +
           (aLast ? QString() : QStringLiteral(", "));
}

// Without entries, an object is five list items: the timestamp line, the NTP line, the items
// opening, the closing bracket and the brace. A lone "," item goes before each object that does
// not directly follow the opening "[".
TEST(PartnerFeedDocument, ObjectsWithoutTranspondersHaveFiveLinesAndOnlyLaterOnesASeparator) {
    QStringList pending{QStringLiteral("[")};
    AppendFeedObject(pending, 0, kDocumentNTP, {}, FeedIdForm::TransponderNumber);
    // TDateTime counts days, so 33 ms is 33 / 86400000.0 of a day, and the NTP line moves from
    // .042 to .075.
    AppendFeedObject(pending, 33, kDocumentNTP + 33 / 86400000.0, {},
                     FeedIdForm::TransponderNumber);
    EXPECT_EQ(pending,
              (QStringList{
                  QStringLiteral("["), QStringLiteral("{ \"timestamp\": 0,"),
                  QStringLiteral("  \"NTP\": \"2020-08-14T13:05:09.042\","),
                  QStringLiteral("  \"items\": ["), QStringLiteral("  ]"), QStringLiteral("}"),
                  QStringLiteral(","), QStringLiteral("{ \"timestamp\": 33,"),
                  QStringLiteral("  \"NTP\": \"2020-08-14T13:05:09.075\","),
                  QStringLiteral("  \"items\": ["), QStringLiteral("  ]"), QStringLiteral("}")}));
}

TEST(PartnerFeedDocument, EntriesKeepTheirLayoutAndTheIdFormOfThePartner) {
    const std::vector<TqeldbPosition> summaries{
        DocumentSummary(7, QStringLiteral("V 7"), QStringLiteral("Anna")),
        DocumentSummary(12, QStringLiteral("12"), QStringLiteral("Bo"))};
    // Index 0 is the "[" item, so the first entry of the object is item 4 and the next is item 5;
    // the vest checks below read those indices.
    QStringList byNumber{QStringLiteral("[")};
    AppendFeedObject(byNumber, 1000, kDocumentNTP, summaries, FeedIdForm::TransponderNumber);
    EXPECT_EQ(byNumber,
              (QStringList{QStringLiteral("["), QStringLiteral("{ \"timestamp\": 1000,"),
                           QStringLiteral("  \"NTP\": \"2020-08-14T13:05:09.042\","),
                           QStringLiteral("  \"items\": ["), DocumentEntry("7", "\"Anna\"", false),
                           DocumentEntry("12", "\"Bo\"", true), QStringLiteral("  ]"),
                           QStringLiteral("}")}));

    QStringList byVest{QStringLiteral("[")};
    // The vest form writes the id as quoted text ("V 7", "12"), where the number form writes TpID
    // bare.
    AppendFeedObject(byVest, 1000, kDocumentNTP, summaries, FeedIdForm::VestText);
    EXPECT_EQ(byVest[4], DocumentEntry("\"V 7\"", "\"Anna\"", false));
    EXPECT_EQ(byVest[5], DocumentEntry("\"12\"", "\"Bo\"", true));
}

TEST(PartnerFeedDocument, NumbersFollowTheirFormats) {
    TqeldbPosition summary = DocumentSummary(1, QString(), QString());
    // With nine integer digits, x switches to exponent form with eight significant digits, giving
    // 1.2345679E+008.
    summary.setx_pos(123456789.5);  // nine integer digits
    // -0.0004 rounds to zero and is written without a sign. 0.125 rounds up to 0.13 in two
    // decimals, while the whole-number members still send ties to even: 3.5 gives 4 and -0.5 gives
    // 0.
    summary.sety_pos(-0.0004);
    summary.setSpeed(0.125);
    summary.setDistanceInM(3.5);
    summary.setHIDinM(-0.5);
    summary.setHRIndex(std::numeric_limits<double>::quiet_NaN());
    QStringList pending{QStringLiteral("[")};
    AppendFeedObject(pending, 0, kDocumentNTP, {&summary, 1}, FeedIdForm::TransponderNumber);
    const QString& entry = pending[4];
    EXPECT_TRUE(entry.contains(QStringLiteral("\"x\": 1.2345679E+008, ")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\"y\": 0.000, ")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\"speed\": 0.13, ")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\"distance\": 4, ")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\"hid\": 0, ")));
    // A value that is no number would spoil the whole batch.
    EXPECT_TRUE(entry.contains(QStringLiteral("\"heartrate_index\": 0, ")));
}

TEST(PartnerFeedDocument, TextsAreJsonStringsAndTheBatchParses) {
    const std::vector<TqeldbPosition> summaries{
        DocumentSummary(3, QStringLiteral("9\"b"), QStringLiteral("Jo \"Ace\" \\ O'Neil\tjr")),
        DocumentSummary(4, QStringLiteral("x"), QStringLiteral("Zoë\u0001"))};
    QStringList pending{QStringLiteral("[")};
    AppendFeedObject(pending, 0, kDocumentNTP, summaries, FeedIdForm::VestText);
    AppendFeedObject(pending, 100, kDocumentNTP, summaries, FeedIdForm::VestText);
    pending.append(QStringLiteral("]"));
    EXPECT_TRUE(pending[4].contains(QStringLiteral(
        "\"id\": \"9\\\"b\", \r\n      \"name\": \"Jo \\\"Ace\\\" \\\\ O'Neil\\tjr\", ")));

    // Two objects with two entries each, closed by the "]" appended above, must parse as one
    // array; item 1 is the object stamped 100.
    const JsonDocument batch = ParseJson(FeedBatchText(pending).toUtf8());
    ASSERT_TRUE(batch);
    ASSERT_EQ(batch->items().size(), 2u);
    const JsonValue& items = *batch->items()[1].member(u"items");
    ASSERT_EQ(items.items().size(), 2u);
    EXPECT_EQ(items.items()[0].member(u"name")->text(), QStringLiteral("Jo \"Ace\" \\ O'Neil\tjr"));
    EXPECT_EQ(items.items()[0].members().size(), 22u) << "a name adds no members";
    EXPECT_EQ(items.items()[1].member(u"name")->text(), QStringLiteral("Zoë\u0001"));
    EXPECT_EQ(batch->items()[1].member(u"timestamp")->text(), QStringLiteral("100"));
}

TEST(PartnerFeedDocument, NTPTextComesFromTheSynchronisationPair) {
    TqelDataset dataset;
    dataset.SetSynchonisationData(1000, EncodeDateTime(2020, 8, 14, 13, 5, 9, 0));
    // The pair maps recording time 1000 to 13:05:09.000, so time 1042 lies 42 ms later and prints
    // as .042.
    EXPECT_EQ(FeedNTPText(dataset.NTPTimestamp(1042)), QStringLiteral("2020-08-14T13:05:09.042"));
}

}  // namespace
}  // namespace qel
