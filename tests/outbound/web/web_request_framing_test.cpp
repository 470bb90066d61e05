/*
 * Checks the web interface's request framing and JSON helpers against tables of inputs and
 * expected results. GetRequestLength is tested on raw messages ended by '#' and on HTTP requests,
 * both whole and as bytes arrive piece by piece through a RqelRequestScan, which must agree with
 * framing all bytes at once. The member cursor, the sliced kind check and the sliced tree builder
 * are each held to what ParseJson finds for the whole text. The value readers, date parsing, float
 * formatting and the writer's two styles are checked as tables of expected text.
 */
#include <gtest/gtest.h>

#include "foundation/json_text.h"
#include "outbound/web/json_value_readers.h"
#include "outbound/web/web_request_framing.h"
#include "platform/date_time.h"
#include "platform/format_text.h"

namespace {

using qel::web::GetRequestLength;
using qel::web::RqelRequestFrame;
using FrameStatus = RqelRequestFrame::Status;

// Frames a whole byte array with the two-argument form of GetRequestLength, narrowing the size to
// the int32_t that form takes.
RqelRequestFrame FrameOf(const QByteArray& aBytes) {
    return GetRequestLength(aBytes.constData(), static_cast<int32_t>(aBytes.size()));
}

// The length header must bring its own CR LF or be empty; the CR LF appended after it is the blank
// line that ends the headers, so an empty aLengthHeader gives a POST with no length at all.
QByteArray Post(const QByteArray& aBody, const QByteArray& aLengthHeader) {
    return "POST /api HTTP/1.1\r\nHost: x\r\n" + aLengthHeader + "\r\n" + aBody;
}

// Content-Length is the body's byte count, e.g. 10 for {"Ping":0}, so the frame ends exactly at
// the body's last byte.
QByteArray PostWithLength(const QByteArray& aBody) {
    return Post(aBody, "Content-Length: " + QByteArray::number(aBody.size()) + "\r\n");
}

TEST(WebRequestFraming, MessagesAsOneTable) {
    const QByteArray ping = R"({"Ping":0})";
    // One body byte under a declared length of 2 MiB: the row expects Refused rather than
    // Incomplete, so the declared length alone decides before the body arrives.
    const QByteArray bigLength = Post("{", "Content-Length: 2097152\r\n");
    struct Case {
        const char* Name;
        QByteArray Bytes;
        FrameStatus Status;
        int32_t Length;  // -1: every byte
        bool Http;
    };
    // Raw frames end at the first '#': ping is 10 bytes, so a frame is 11 even with a second
    // message behind it, and two leading CR LF bytes make it 13. In the GET row the head "GET /
    // HTTP/1.1\r\n\r\n" is 18 bytes, plus 10 of ping plus '#' gives 29, leaving "tail" outside the
    // frame. A '#' inside a body with a length does not end it.
    const Case cases[] = {
        {"raw whole", ping + "#", FrameStatus::Complete, 11, false},
        {"two raw in one buffer", ping + "#" + ping + "#", FrameStatus::Complete, 11, false},
        {"raw without its #", ping, FrameStatus::Incomplete, 0, false},
        {"slash in a raw first line", R"({"a":"x/y"}#)", FrameStatus::Complete, 12, false},
        {"blanks then the next raw", "\r\n" + ping + "#", FrameStatus::Complete, 13, false},
        {"POST short", Post("{\"Ping\"", "Content-Length: 10\r\n"), FrameStatus::Incomplete, 0,
         true},
        {"POST complete", PostWithLength(ping), FrameStatus::Complete, -1, true},
        {"GET bare", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", FrameStatus::Complete, -1, true},
        {"GET with a body ending in #", "GET / HTTP/1.1\r\n\r\n" + ping + "#tail",
         FrameStatus::Complete, 29, true},
        {"# in a body with a length", PostWithLength(R"({"SetMarker":{"Text":"Goal #3"}})"),
         FrameStatus::Complete, -1, true},
        {"body with a trailing CR LF", PostWithLength(ping + "\r\n"), FrameStatus::Complete, -1,
         true},
        {"LF line ends", "POST / HTTP/1.1\nContent-Length: 10\n\n" + ping, FrameStatus::Complete,
         -1, true},
        {"no length, body ending in #", Post(ping + "#", ""), FrameStatus::Complete, -1, true},
        {"length abc, body ending in #", Post(ping + "#", "Content-Length: abc\r\n"),
         FrameStatus::Complete, -1, true},
        {"no length and no #", Post(ping, ""), FrameStatus::Incomplete, 0, true},
        {"headers not ended", "POST / HTTP/1.1\r\nContent-Length: 3\r\n", FrameStatus::Incomplete,
         0, true},
        {"a length of 2 MiB", bigLength, FrameStatus::Refused, -1, true},
        {"a 9 KiB request line", "GET /" + QByteArray(9 * 1024, 'a'), FrameStatus::Refused, -1,
         true},
        {"a raw megabyte without #", "{" + QByteArray(1024 * 1024, ' '), FrameStatus::Refused, -1,
         false},
    };
    // Length and Http are compared only for finished frames; an Incomplete frame's other fields
    // are left unchecked.
    for (const Case& c : cases) {
        const RqelRequestFrame frame = FrameOf(c.Bytes);
        EXPECT_EQ(frame.FStatus, c.Status) << c.Name;
        if (c.Status != FrameStatus::Incomplete) {
            EXPECT_EQ(frame.FLength, c.Length < 0 ? c.Bytes.size() : c.Length) << c.Name;
            EXPECT_EQ(frame.FHttp, c.Http) << c.Name;
        }
    }

    // Every short piece of a complete request waits.
    for (const QByteArray& whole : {ping + "#", PostWithLength(ping)}) {
        // Every prefix of a complete request, from zero bytes to one short, must read as
        // Incomplete, never Complete or Refused, so no frame is declared from a partial arrival.
        for (qsizetype n = 0; n < whole.size(); ++n) {
            EXPECT_EQ(FrameOf(whole.left(n)).FStatus, FrameStatus::Incomplete)
                << whole.constData() << " " << n;
        }
    }
}

// Compares every field a frame exposes here, so the scanned and the unscanned framing must agree
// on the body's start and length and the method, not only on the status.
bool SameFrame(const RqelRequestFrame& aOne, const RqelRequestFrame& anOther) {
    return aOne.FStatus == anOther.FStatus && aOne.FLength == anOther.FLength &&
           aOne.FHttp == anOther.FHttp && aOne.FBodyStart == anOther.FBodyStart &&
           aOne.FBodyLength == anOther.FBodyLength && aOne.FMethod == anOther.FMethod;
}

// A connection frames its pending bytes on every arrival, going on from where the last one
// stopped: whatever the pieces, each arrival finds what a framing of all bytes so far finds.
TEST(WebRequestFraming, FramingAsTheBytesArriveFindsWhatFramingThemAtOnceFinds) {
    const QByteArray ping = R"({"Ping":0})";
    // Small limits let the oversized rows reach Refused within a few hundred bytes: a 70-byte
    // request line passes 64, a 300-byte header passes 256, and 600-byte bodies pass 512.
    const qel::web::RqelRequestLimits small{
        .MaxRequestLine = 64, .MaxHeaderBlock = 256, .MaxBody = 512};
    // Rows include bare CR bytes inside line ends, a length header in mixed case with a space
    // before the colon, and 70 'G's with no line end at all; each must be found the same whether
    // scanned or framed at once.
    const QByteArray messages[] = {
        ping + "#",
        "\r\n " + ping + "#",
        PostWithLength(ping),
        Post(ping + "#", ""),
        Post(ping + "#", "content-LENGTH : abc\r\n"),
        "POST / HTTP/1.1\nContent-Length: 10\n\n" + ping,
        "GET / HTTP/1.1\r\nHost: x\r\n\r\n",
        "GET / HTTP/1.1\r\n\r\n" + ping + "#tail",
        "GET / HTTP/1.1\r\n\rX",
        "GET / HTTP/1.1\r\r\n\r\n",
        "GET /" + QByteArray(70, 'a') + " HTTP/1.1\r\n\r\n",
        "POST / HTTP/1.1\r\nX: " + QByteArray(300, 'h') + "\r\n\r\n",
        Post(QByteArray(600, ' '), ""),
        Post("{", "Content-Length: 600\r\n"),
        "{" + QByteArray(600, ' ') + "#",
        QByteArray(70, 'G'),
    };
    for (const QByteArray& bytes : messages) {
        // Piece sizes 1 to 7, with a fresh scan per pass so scan state never crosses messages; the
        // last piece may be shorter, as received is capped at the message size.
        for (int piece = 1; piece <= 7; ++piece) {
            qel::web::RqelRequestScan scan;
            for (qsizetype received = 0; received < bytes.size();) {
                received = std::min(bytes.size(), received + piece);
                const auto size = static_cast<int32_t>(received);
                const RqelRequestFrame arriving =
                    GetRequestLength(bytes.constData(), size, small, scan);
                // The scanned result must equal a fresh framing of the same prefix under the same
                // limits; ASSERT stops the test at the first difference.
                ASSERT_TRUE(SameFrame(arriving, GetRequestLength(bytes.constData(), size, small)))
                    << bytes.left(80).constData() << " piece " << piece << " at " << size;
                // Once a frame is Complete or Refused, later arrivals are not framed with this
                // scan.
                if (arriving.FStatus != FrameStatus::Incomplete) {
                    break;
                }
            }
        }
    }

    // A header block that trickles in is looked at once: each arrival reads its own bytes.
    QByteArray headers = "POST / HTTP/1.1\r\n";
    // Filler lines of 62 bytes each without the ending blank line, so under the default limits
    // passed as {} every prefix up to about 60000 bytes stays Incomplete.
    while (headers.size() < 60000) {
        headers += "X-Filler: " + QByteArray(50, 'f') + "\r\n";
    }
    // One scan across every arrival: SearchedTo records how far it has looked, and it must reach
    // at least the byte before the newest, so each arrival moves on from where the last stopped
    // instead of reading the block again.
    qel::web::RqelRequestScan scan;
    for (qsizetype received = 1; received <= headers.size(); ++received) {
        ASSERT_EQ(
            GetRequestLength(headers.constData(), static_cast<int32_t>(received), {}, scan).FStatus,
            FrameStatus::Incomplete);
        if (received > 4) {  // past the method's letters
            ASSERT_GE(scan.SearchedTo, received - 1) << received;
        }
    }
}

TEST(WebJsonReaders, ValuesAsOneTable) {
    // The same numbers appear both as JSON strings and as JSON numbers, so each reader is checked
    // on both forms.
    const auto parsed = qel::ParseJson(
        R"({"s12":"12","n12":12,"s125":"12.5","n120":12.0,"t":true,"hex":"$10","nul":null,)"
        R"("obj":{},"f":"1.5","nf":1.5,"comma":"1,5","neg":"-7"})");
    ASSERT_TRUE(parsed);
    // m("missing") asks for a member the object lacks, so the readers must also take the absence
    // of any value.
    const auto m = [&](const char* aName) { return parsed->member(QString::fromLatin1(aName)); };
    struct IntCase {
        const char* Member;
        int32_t Expected;
    };
    // JsonValueToInteger accepts signed decimal integers from a string or a number, and gives the
    // fallback -1 for "12.5", 12.0, true, "$10", null, an object and a missing member.
    for (const IntCase& c :
         {IntCase{"s12", 12}, IntCase{"n12", 12}, IntCase{"s125", -1}, IntCase{"n120", -1},
          IntCase{"t", -1}, IntCase{"hex", -1}, IntCase{"missing", -1}, IntCase{"nul", -1},
          IntCase{"obj", -1}, IntCase{"neg", -7}}) {
        EXPECT_EQ(qel::web::JsonValueToInteger(m(c.Member), -1), c.Expected) << c.Member;
    }
    // Floats read from "1.5" or 1.5, while "1,5" with a comma and the literal true fall back to
    // -1.
    EXPECT_DOUBLE_EQ(qel::web::JsonValueToFloat(m("f"), -1), 1.5);
    EXPECT_DOUBLE_EQ(qel::web::JsonValueToFloat(m("nf"), -1), 1.5);
    EXPECT_DOUBLE_EQ(qel::web::JsonValueToFloat(m("comma"), -1), -1);
    EXPECT_DOUBLE_EQ(qel::web::JsonValueToFloat(m("t"), -1), -1);
    // The string reader keeps a number's text as written, "12.0" and not "12".
    EXPECT_EQ(qel::web::JsonValueToString(m("n120"), QString()), QStringLiteral("12.0"));
    // JsonValueToGuidText wraps the text in braces; GuidTextWithoutBraces strips one pair and
    // leaves text without braces as it is.
    EXPECT_EQ(qel::web::JsonValueToGuidText(m("s12"), QString()), QStringLiteral("{12}"));
    EXPECT_EQ(qel::web::GuidTextWithoutBraces(QStringLiteral("{AB}")), QStringLiteral("AB"));
    EXPECT_EQ(qel::web::GuidTextWithoutBraces(QStringLiteral("AB")), QStringLiteral("AB"));

    // TextToDateTime takes YYYY-MM-DD with two-digit month and day, optionally followed by a time
    // after a space or 'T' with milliseconds; any other shape, or month 13, gives the fallback 5.
    const TDateTime fallback = 5;
    struct DateCase {
        const char* Text;
        TDateTime Expected;
    };
    for (const DateCase& c : {
             DateCase{"2026-1-5 1", fallback},  // ten characters, but month "1-"
             DateCase{"2026-1-05", fallback},   // nine characters
             DateCase{"2026-13-05", fallback},
             DateCase{"2026-12-10", EncodeDate(2026, 12, 10)},
             DateCase{"2026-12-10 10:20:30.456", EncodeDateTime(2026, 12, 10, 10, 20, 30, 456)},
             DateCase{"2026-12-10T10:20:30.456", EncodeDateTime(2026, 12, 10, 10, 20, 30, 456)},
         }) {
        EXPECT_DOUBLE_EQ(qel::web::TextToDateTime(QString::fromLatin1(c.Text), fallback),
                         c.Expected)
            << c.Text;
    }
}

TEST(WebJsonReaders, FormatFloatAsOneTable) {
    struct Case {
        const char* Format;
        double Value;
        const char* Expected;
    };
    // Halves round away from zero: 0.25 gives 0.3, -2.5 gives -3, 2.675 gives 2.68, 1.0005 gives
    // 1.001 and 999.5 gives 1000. -0.01 with one decimal prints 0.0 with no sign, a leading ','
    // turns on thousands grouping, and 1e20 prints all its digits.
    for (const Case& c :
         {Case{"0.0", 0.25, "0.3"}, Case{"0", -2.5, "-3"}, Case{",0", 1234567, "1,234,567"},
          Case{"0.00", 2.675, "2.68"}, Case{"0.000", 1.0005, "1.001"}, Case{"0", 0.4, "0"},
          Case{"0.0", -0.01, "0.0"}, Case{"0", 999.5, "1000"}, Case{"0.00", 0, "0.00"},
          Case{"0", 1e20, "100000000000000000000"}}) {
        EXPECT_EQ(qel::FormatFloat(QString::fromLatin1(c.Format), c.Value),
                  QString::fromLatin1(c.Expected))
            << c.Format << " " << c.Value;
    }
    // The settings swap both separators: ',' for decimals and '.' for grouping, so 1.25 gives 1,3
    // and 1234 gives 1.234.
    qel::FormatSettings comma;
    comma.DecimalSeparator = QLatin1Char(',');
    comma.ThousandSeparator = QLatin1Char('.');
    EXPECT_EQ(qel::FormatFloat(QStringLiteral("0.0"), 1.25, comma), QStringLiteral("1,3"));
    EXPECT_EQ(qel::FormatFloat(QStringLiteral(",0"), 1234, comma), QStringLiteral("1.234"));
}

// ParseJson keeps members in text order with duplicates, member() returns the first of a
// duplicated name, and numbers keep their source text. Empty text, a second value, invalid UTF-8
// and nesting past 64 levels are refused, as are 100000 unclosed brackets.
TEST(WebJsonText, ParseKeepsOrderDuplicatesAndNumberText) {
    const auto value = qel::ParseJson(R"( {"b":1,"a":12.0,"b":"x"} )");
    ASSERT_TRUE(value);
    ASSERT_EQ(value->members().size(), 3u);
    EXPECT_EQ(value->members()[0].name(), QStringLiteral("b"));
    EXPECT_EQ(value->members()[1].value().text(), QStringLiteral("12.0"));
    EXPECT_EQ(value->members()[2].value().text(), QStringLiteral("x"));
    EXPECT_EQ(value->member(u"b")->text(), QStringLiteral("1"));

    EXPECT_FALSE(qel::ParseJson(""));
    EXPECT_FALSE(qel::ParseJson("{} {}"));
    EXPECT_FALSE(qel::ParseJson("{\"a\":\"\xC3\x28\"}"));  // invalid UTF-8
    EXPECT_TRUE(qel::ParseJson(QByteArray(64, '[') + QByteArray(64, ']')));
    EXPECT_FALSE(qel::ParseJson(QByteArray(65, '[') + QByteArray(65, ']')));
    EXPECT_FALSE(qel::ParseJson(QByteArray(100000, '[')));
}

// A request's commands are read one member at a time: each member must come out as the whole
// tree holds it, and the check of the whole must accept what the tree's parse accepts.
TEST(WebJsonText, MembersOneAtATimeAreTheMembersOfTheTree) {
    // Every row is an object the tree parse accepts, with escapes, duplicates, non-ASCII names and
    // 64 levels of nesting; the cursor must give the same members in the same order.
    const QByteArray objects[] = {
        R"({})",
        R"( { } )",
        R"({"Ping":0})",
        "\t{ \"a\" :\r\n 1 , \"b\":-2.50e3 ,\"a\":true,\"n\":null,\"f\":false }\n",
        R"({"s":"x,}]\"{[","t":"\\","u":"\u00e9\ud83d\ude00"})",
        R"({"a\"b":1,"\u00e9":[1,{"c":"}"},[]],"d":{"e":{"f":[{}]}}})",
        "{\"gr\xC3\xBC\xC3\x9F\":\"\xE2\x82\xAC\"}",
        "{\"deep\":" + QByteArray(63, '[') + QByteArray(63, ']') + "}",
        // A byte order mark, and bytes behind a zero byte, which ends the text for the reader.
        "\xEF\xBB\xBF{\"Ping\":{}}" + QByteArray(3, '\0') + "p://",
        "\xBB{\"Ping\":0}",
        "\xEF\xBF{\"Ping\":0}",
    };
    for (const QByteArray& text : objects) {
        SCOPED_TRACE(text.toStdString());
        const qel::JsonDocument tree = qel::ParseJson(text);
        ASSERT_TRUE(tree);
        // JsonKind checks the whole text without building a tree, and must say Object for each of
        // these rows.
        ASSERT_EQ(qel::JsonKind(text), qel::JsonValue::Kind::Object);
        qel::JsonMemberCursor cursor(text);
        size_t count = 0;
        // next() gives one member per call and an empty optional once none is left; atEnd then
        // tells whether the text was read to its end.
        while (const std::optional<qel::JsonMemberCursor::ParsedMember> member = cursor.next()) {
            // ASSERT_LT stops before indexing past the tree's members if the cursor yields more of
            // them.
            ASSERT_LT(count, tree->members().size());
            EXPECT_EQ(member->Name, tree->members()[count].name());
            EXPECT_TRUE(*member->Value == tree->members()[count].value()) << count;
            ++count;
        }
        EXPECT_TRUE(cursor.atEnd());
        EXPECT_EQ(count, tree->members().size());
    }

    // Texts that are not objects or not valid JSON; here only JsonKind is compared with the tree
    // parse, and both must accept or refuse the same text and agree on the kind when they accept.
    const QByteArray others[] = {"",
                                 "{} {}",
                                 "{\"a\":}",
                                 "{\"a\":\"\xC3\x28\"}",
                                 "[1,2]",
                                 "\"x\"",
                                 "12",
                                 QByteArray(64, '[') + QByteArray(64, ']'),
                                 QByteArray(65, '[') + QByteArray(65, ']'),
                                 QByteArray(100000, '{')};
    for (const QByteArray& text : others) {
        SCOPED_TRACE(text.left(80).toStdString());
        const qel::JsonDocument tree = qel::ParseJson(text);
        const std::optional<qel::JsonValue::Kind> kind = qel::JsonKind(text);
        ASSERT_EQ(kind.has_value(), static_cast<bool>(tree));
        if (tree) {
            EXPECT_EQ(*kind, tree->kind());
        }
    }
}

// A request's body is checked a few bytes at a time, and wherever a slice stops, inside however
// many containers, the rest must be read as the whole check reads it: a value may not be
// lengthened or cut, a missing or extra separator or bracket may not pass, and the nesting
// bound counts the containers a slice began in.
TEST(WebJsonText, ACheckInSlicesFindsWhatTheWholeCheckFinds) {
    using Kind = qel::JsonValue::Kind;
    struct Case {
        QByteArray Text;
        std::optional<Kind> Expected;
    };
    // 63 brackets around [1,2] make 64 levels, the deepest accepted; the last two rows reach 65
    // levels through an inner [] and must be refused.
    const QByteArray deepest = QByteArray(63, '[') + "[1,2]" + QByteArray(63, ']');
    // Expected is the kind the whole-text check returns, or nullopt for a refusal. A zero byte
    // ends the text, so "[1,2]" before it is an Array while "[1," before it is cut short.
    const Case cases[] = {
        {"[1,2,3]", Kind::Array},
        {R"( {"a" : 1 , "b":[true,false,null],"c":{},"d":"x,]}"} )", Kind::Object},
        {R"([[],{},[[]],{"a":{}},[{}]])", Kind::Array},
        {R"(["a,b","c\"]d",{"e\\":"\u00e9\ud83d\ude00"},-0.5e-3,1E5])", Kind::Array},
        {"[\"\xE2\x82\xAC\",1]", Kind::Array},
        {"\xEF\xBB\xBF[1,2]", Kind::Array},
        {QByteArray("[1,2]\0[", 7), Kind::Array},
        {R"("x")", Kind::String},
        {" 12 ", Kind::Number},
        {"true", Kind::True},
        {"null", Kind::Null},
        {deepest, Kind::Array},
        // Where a slice stops behind a value, what follows it may not lengthen it.
        {"[true.5]", std::nullopt},
        {"[true5]", std::nullopt},
        {"[null e5]", std::nullopt},
        {R"(["a""b"])", std::nullopt},
        {R"({"a":1 "b":2})", std::nullopt},
        {"[1,]", std::nullopt},
        {"[,1]", std::nullopt},
        {"[1,,2]", std::nullopt},
        {R"({"a":1,})", std::nullopt},
        {R"({"a" 1})", std::nullopt},
        {R"({"a":})", std::nullopt},
        {"{1:2}", std::nullopt},
        {"[1}", std::nullopt},
        {"[1]]", std::nullopt},
        {"[1] [2]", std::nullopt},
        {"[1,2", std::nullopt},
        {R"({"a":[1,2 )", std::nullopt},
        {QByteArray("[1,\0 2]", 7), std::nullopt},
        {"[\"ok\",\"\xC3\x28\"]", std::nullopt},
        {R"(["\ud83d"])", std::nullopt},
        {"[1,1e309]", std::nullopt},
        {"", std::nullopt},
        {QByteArray(63, '[') + "[1,[]]" + QByteArray(63, ']'), std::nullopt},
        {QByteArray(64, '[') + "1,[]" + QByteArray(64, ']'), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        ASSERT_EQ(qel::JsonKind(c.Text), c.Expected);
        // Slices from 1 byte up to 1 MiB, which takes any row in one call. check() returns true
        // once done, and the bound of one call per byte plus one fails a check that stops making
        // progress instead of looping.
        for (const qsizetype slice : {1, 2, 3, 5, 8, 1 << 20}) {
            qel::JsonKindCheck check(c.Text);
            qsizetype calls = 1;
            while (!check.check(slice)) {
                ASSERT_LE(++calls, c.Text.size() + 1) << slice;
            }
            EXPECT_EQ(check.kind(), c.Expected) << slice;
        }
    }

    // A long text takes a call per slice, the last one too.
    const QByteArray zeros = "[0" + QByteArray(",0").repeated(512 * 1024) + "]";
    // The text is 1048579 bytes, so 16 KiB slices must take between 64 and 66 calls; the copy with
    // an extra ']' is refused only at its last byte, still within that count.
    for (const QByteArray& text : {zeros, zeros + "]"}) {
        constexpr qsizetype kSlice = 16 * 1024;
        qel::JsonKindCheck check(text);
        qsizetype calls = 1;
        while (!check.check(kSlice)) {
            ++calls;
        }
        EXPECT_GE(calls, text.size() / kSlice);
        EXPECT_LE(calls, text.size() / kSlice + 2);
        EXPECT_EQ(check.kind(), text == zeros ? std::optional(Kind::Array) : std::nullopt);
    }
}

// A value read a few bytes at a time as a member's value inside a larger text, as the web
// interface reads a command's payload, is the value read whole; its texts stay views into that
// text, which the document keeps however the caller's copy changes. Other text ends too.
TEST(WebJsonText, ATreeReadInSlicesIsTheTreeReadWhole) {
    const QByteArray values[] = {
        "0",
        "-2.50e3",
        "true",
        "false",
        "null",
        R"("")",
        R"("x,}]\"{[")",
        R"("\u00e9\ud83d\ude00\n\u0000")",
        "[]",
        "{}",
        R"([ 1 , [ ] , { "a" : [ true , null ] } ])",
        R"({"a":1,"a":"\\","":{"b\"c":[{}]}})",
        "{\"gr\xC3\xBC\xC3\x9F\":\"\xE2\x82\xAC\"}",
        QByteArray(64, '[') + QByteArray(64, ']'),
    };
    for (const QByteArray& value : values) {
        SCOPED_TRACE(value.toStdString());
        const qel::JsonDocument whole = qel::ParseJson(value);
        ASSERT_TRUE(whole);
        for (const qsizetype slice : {1, 2, 3, 7, 1 << 20}) {
            // "{\"Cmd\": " is 8 bytes, so sliced(8, value.size()) views exactly the value inside
            // the larger text, with " ,\"Next\":0}" after it.
            QByteArray text = "{\"Cmd\": " + value + " ,\"Next\":0}";
            qel::JsonTreeBuilder builder(text, QByteArrayView(text).sliced(8, value.size()));
            // Every byte of the caller's buffer is replaced before the first build call, so the
            // finished tree must not depend on reading this copy.
            text.fill('x');
            qsizetype calls = 1;
            // One call per byte would need at most value.size() calls; the bound of two per byte
            // plus one fails a builder that stalls.
            while (!builder.build(slice)) {
                ASSERT_LE(++calls, 2 * value.size() + 1);
            }
            const qel::JsonDocument sliced = builder.take();
            ASSERT_TRUE(sliced) << slice;
            EXPECT_TRUE(*sliced == *whole) << slice;
        }
    }

    // A long value takes a call per slice.
    QByteArray zeros = "[0";
    while (zeros.size() < 1024 * 1024) {
        zeros += ",0";
    }
    zeros += "]";
    qel::JsonTreeBuilder builder(zeros, zeros);
    qsizetype calls = 1;
    while (!builder.build(16 * 1024)) {
        ++calls;
    }
    EXPECT_GE(calls, zeros.size() / (16 * 1024));
    const qel::JsonDocument tree = builder.take();
    ASSERT_TRUE(tree);
    // Each element takes two bytes and the brackets one each: a text of 2k+3 bytes holds k+1
    // zeros, which is size/2 in integer division.
    EXPECT_EQ(tree->items().size(), static_cast<size_t>(zeros.size() / 2));

    // Text cut short gives no value; any other ends with one or none.
    struct Broken {
        QByteArray Text;
        bool CutShort;
    };
    const Broken broken[] = {{"[", true},
                             {"\"abc", true},
                             {"tru", true},
                             {"{\"a\"}", true},
                             {QByteArray(100, '['), true},
                             {"]", false},
                             {"}", false},
                             {"{\"a\":}", false},
                             {"[1,]", false},
                             {"-", false},
                             {"@", false},
                             {"[\"\\\"]", false}};
    for (const Broken& entry : broken) {
        SCOPED_TRACE(entry.Text.toStdString());
        qel::JsonTreeBuilder reader(entry.Text, entry.Text);
        qsizetype readerCalls = 1;
        // One byte per call; the same bound of two calls per byte plus one fails a builder that
        // stalls on broken text, and only CutShort rows have their result checked.
        while (!reader.build(1)) {
            ASSERT_LE(++readerCalls, 2 * entry.Text.size() + 1);
        }
        const qel::JsonDocument read = reader.take();
        if (entry.CutShort) {
            EXPECT_FALSE(read);
        }
    }
}

TEST(WebJsonText, WriterEncodesEveryCharacterAsUtf8) {
    QByteArray out;
    qel::JsonWriter writer(out, qel::JsonWriter::Style::Compact);
    const QString text = QString::fromUtf8("\x01\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80") +
                         QChar(0xD800) + QStringLiteral("/");
    writer.string(text);
    EXPECT_EQ(out, "\"\\u0001\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD/\"");
}

// Compact writes no spaces; Indented uses four spaces per level, CR LF line ends and a space after
// each colon, keeps empty containers as {} and [] on one line, and ends with the last brace and no
// line end.
TEST(WebJsonText, WritersCompactAndIndented) {
    const auto value = qel::ParseJson(R"({"a":{"b":"x\"y","c":[1,{}],"d":[]},"e":null})");
    ASSERT_TRUE(value);
    QByteArray compact;
    qel::JsonWriter(compact, qel::JsonWriter::Style::Compact).value(*value);
    EXPECT_EQ(compact, R"({"a":{"b":"x\"y","c":[1,{}],"d":[]},"e":null})");
    QByteArray indented;
    qel::JsonWriter(indented, qel::JsonWriter::Style::Indented).value(*value);
    EXPECT_EQ(indented,
              "{\r\n"
              "    \"a\": {\r\n"
              "        \"b\": \"x\\\"y\",\r\n"
              "        \"c\": [\r\n"
              "            1,\r\n"
              "            {}\r\n"
              "        ],\r\n"
              "        \"d\": []\r\n"
              "    },\r\n"
              "    \"e\": null\r\n"
              "}");
}

}  // namespace
