/*
 * Tests the length-prefixed stream strings that qel::BinaryWriter writes and qel::BinaryReader
 * reads back over a QBuffer or QFile. A 32-bit little-endian length word comes first. With its top
 * bit set, the low bits count UTF-16 code units. With the top bit clear, they count Windows-1252
 * bytes. Each test writes bytes through Written or builds them with Bytes, wraps a read-only
 * device in a reader, then checks the text, any EReadError and the reader's position. The sharing
 * reads and StreamTextBlock must give the same texts and positions as the plain ReadStreamString.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <vector>

#include "foundation/stream_strings.h"
#include "support/temp_folder.h"

namespace {

// The exact message the reader's EReadError carries when a length word claims more than the stream
// holds; it is compared character for character, so it must match the reader's text exactly.
const QString kTooLong =
    QStringLiteral("Stream Error: String lenght is longer then the data in the stream");

// Each int keeps only its low 8 bits through the char cast, so a value such as 0x80 or 0xFC
// becomes a single byte.
QByteArray Bytes(std::initializer_list<int> aValues) {
    QByteArray bytes;
    for (int value : aValues) {
        bytes.append(static_cast<char>(value));
    }
    return bytes;
}

// Returns whatever the callback's writes have put into the local array by the time it returns.
QByteArray Written(const std::function<void(qel::BinaryWriter&)>& aWrite) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    qel::BinaryWriter writer(buffer);
    aWrite(writer);
    return bytes;
}

// For "Pass" the word 04 00 00 80 is 4 with the top bit set, followed by 4 units of 2 bytes each,
// 12 bytes in all. An empty text still gets a word of 0x80000000. The surrogate pair counts as two
// units, so the euro-and-emoji text has length 3.
TEST(StreamStrings, WritesTheUtf16FormAndReadsItBack) {
    struct Case {
        QString text;
        bool withLength;
        QByteArray expected;
    };
    const Case cases[] = {
        {QStringLiteral("Pass"), true,
         Bytes({0x04, 0x00, 0x00, 0x80, 0x50, 0x00, 0x61, 0x00, 0x73, 0x00, 0x73, 0x00})},
        {QString(), true, Bytes({0x00, 0x00, 0x00, 0x80})},
        {QStringLiteral("Pass"), false, Bytes({0x50, 0x00, 0x61, 0x00, 0x73, 0x00, 0x73, 0x00})},
        {QString(), false, QByteArray()},
        // Euro sign and a surrogate pair: code units in little-endian order.
        {QString::fromUtf8("\u20AC\U0001F600"), true,
         Bytes({0x03, 0x00, 0x00, 0x80, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QByteArray bytes =
            Written([&](auto& w) { WriteStreamString(w, c.text, c.withLength); });
        EXPECT_EQ(bytes.toHex(' '), c.expected.toHex(' '));
        // Only the counted form is read back, since the bare form gives the reader no length to
        // stop on.
        if (c.withLength) {
            // QBuffer takes a non-const pointer; the buffer is opened read-only, so the bytes are
            // not changed.
            QBuffer buffer(const_cast<QByteArray*>(&bytes));
            buffer.open(QIODevice::ReadOnly);
            qel::BinaryReader reader(buffer);
            EXPECT_EQ(ReadStreamString(reader), c.text);
            // The read must consume exactly the word plus two bytes per unit, leaving nothing
            // behind.
            EXPECT_TRUE(reader.atEnd());
        }
    }
}

// The top bit is clear, so each count is in bytes, and 0x80 and 0xFC decode to the euro sign and u
// umlaut under Windows-1252.
TEST(StreamStrings, ReadsTheAnsiFormAsWindows1252) {
    QByteArray bytes = Bytes({0x03, 0x00, 0x00, 0x00, 0x41, 0x42, 0x43,  // ABC
                              0x02, 0x00, 0x00, 0x00, 0x80, 0xFC,        // euro, u umlaut
                              0x00, 0x00, 0x00, 0x00, 0x5A});
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    qel::BinaryReader reader(buffer);
    QString text;
    ReadStreamString(reader, text);
    EXPECT_EQ(text, QStringLiteral("ABC"));
    EXPECT_EQ(ReadStreamString(reader), QString::fromUtf8("\u20AC\u00FC"));
    EXPECT_EQ(ReadStreamString(reader), QString());
    // 4+3, then 4+2, then 4 bytes give 17: the zero-length word reads nothing past itself, so the
    // trailing 0x5A stays unread.
    EXPECT_EQ(reader.position(), 17);
}

// 0x80000003 needs 6 bytes but finds 5. The ANSI word 5 needs 5 bytes and finds 4. 0x7FFFFFFF
// claims about 2 GB of bytes and finds none.
TEST(StreamStrings, LengthPastTheEndRaisesAfterTheWordInBothForms) {
    const QByteArray cases[] = {
        Bytes({0x10, 0x00, 0x00, 0x80, 1, 2, 3, 4}),     // 16 code units, 4 bytes
        Bytes({0x03, 0x00, 0x00, 0x80, 1, 2, 3, 4, 5}),  // one byte short
        Bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 2}),           // 2 * n would wrap in 32 bits
        Bytes({0x05, 0x00, 0x00, 0x00, 0x41, 0x42, 0x43, 0x44}),
        Bytes({0xFF, 0xFF, 0xFF, 0x7F}),
    };
    for (const QByteArray& data : cases) {
        SCOPED_TRACE(data.toHex(' ').toStdString());
        QByteArray bytes = data;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        qel::BinaryReader reader(buffer);
        // try/catch rather than EXPECT_THROW, so that the message can be compared too.
        try {
            ReadStreamString(reader);
            ADD_FAILURE() << "no exception";
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message(), kTooLong);
        }
        // Every failing length leaves the reader just past the 4-byte word.
        EXPECT_EQ(reader.position(), 4);
    }
}

// The sharing read returns the likely string's own buffer only when the stream holds an equal
// UTF-16 text. Texts that differ, a null likely value, the ANSI form and the 200-unit text all
// come back as fresh strings.
TEST(StreamStrings, ATextEqualToTheLikelyOneSharesIt) {
    const QString zone = QStringLiteral("Zone");
    const QString longText(200, u'z');
    struct Case {
        QByteArray bytes;
        QString likely;
        bool shared;
    };
    const Case cases[] = {
        {Written([&](auto& w) { WriteStreamString(w, zone); }), zone, true},
        {Written([&](auto& w) { WriteStreamString(w, zone); }), QStringLiteral("Zona"), false},
        {Written([&](auto& w) { WriteStreamString(w, zone); }), QString(), false},
        {Written([&](auto& w) { WriteStreamString(w, QString()); }), QString(), false},
        {Written([&](auto& w) { WriteStreamString(w, longText); }), longText, false},
        {Written([&](auto& w) { WriteStreamAnsiString(w, zone, true); }), zone, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toHex(' ').toStdString());
        QByteArray plainBytes = c.bytes;
        QBuffer plainBuffer(&plainBytes);
        plainBuffer.open(QIODevice::ReadOnly);
        qel::BinaryReader plainReader(plainBuffer);
        // A plain read of a separate copy of the bytes gives the reference value, null-ness
        // included.
        const QString plain = ReadStreamString(plainReader);

        QByteArray bytes = c.bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        qel::BinaryReader reader(buffer);
        const QString text = ReadStreamStringSharing(reader, c.likely);
        EXPECT_TRUE(reader.atEnd());
        EXPECT_EQ(text, plain);
        // The sharing path must keep the same split between a null and an empty result as the
        // plain read.
        EXPECT_EQ(text.isNull(), plain.isNull());
        // Empty texts allocate nothing either way and may share the one empty buffer.
        if (!plain.isEmpty()) {
            EXPECT_EQ(text.constData() == c.likely.constData(), c.shared);
        }
    }
    // A short text past the end raises after the word, as the plain read does.
    QByteArray cut = Bytes({0x03, 0x00, 0x00, 0x80, 0x5A, 0x00});
    QBuffer buffer(&cut);
    buffer.open(QIODevice::ReadOnly);
    qel::BinaryReader reader(buffer);
    EXPECT_THROW(ReadStreamStringSharing(reader, zone), EReadError);
    EXPECT_EQ(reader.position(), 4);
}

// A text that the reader holds whole is compared where it lies; one that its window ends inside,
// or that it reads without a window, is read out first. Either way the text, its sharing and the
// position after it are the same, and a cut text raises after its word.
TEST(StreamStrings, ASharedTextReadsAlikeWhereverTheReaderHoldsIt) {
    // Taken as the size of the file reader's first window; the padding lengths below are computed
    // from it.
    constexpr qint64 kReadAhead = 64 * 1024;
    const QString zone = QStringLiteral("Zone");
    struct Case {
        QString text;
        QString likely;
        bool shared;
    };
    // The last two cases set the size limit: equal 128-unit texts share, equal 129-unit texts do
    // not. "Zoned" and "Zon" differ from the likely text only in length.
    const Case cases[] = {
        {zone, zone, true},
        {QStringLiteral("Zona"), zone, false},
        {QStringLiteral("Zoned"), zone, false},
        {QStringLiteral("Zon"), zone, false},
        {QString(), zone, false},
        {QString(128, u'z'), QString(128, u'z'), true},
        {QString(129, u'z'), QString(129, u'z'), false},
    };
    // A sentinel written after the text; reading it back proves that the reader stopped exactly at
    // the text's end.
    constexpr uint32_t kAfter = 0xA5A5A5A5u;
    // Where the file reader's first window ends, counted back from the text's first unit: inside
    // the length word, at its end, inside a unit, between units, and past the text.
    const qint64 windowEnds[] = {2, 0, -1, -2, -6, -300};
    qel::test::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        const QByteArray written = Written([&](auto& w) {
            WriteStreamString(w, c.text);
            w.writeU32(kAfter);
        });
        const auto expectRead = [&](qel::BinaryReader& aReader, qint64 aStart) {
            const QString text = ReadStreamStringSharing(aReader, c.likely);
            EXPECT_EQ(text, c.text);
            EXPECT_FALSE(text.isNull());
            if (!c.text.isEmpty()) {
                EXPECT_EQ(text.constData() == c.likely.constData(), c.shared);
            }
            // Everything but the 4-byte sentinel must have been consumed.
            EXPECT_EQ(aReader.position(), aStart + written.size() - 4);
            EXPECT_EQ(aReader.readU32(), kAfter);
        };
        const auto expectCut = [&](qel::BinaryReader& aReader, qint64 aStart) {
            // For the empty text the cut leaves only 3 bytes of its length word, which is a
            // different failure, so it is skipped here.
            if (c.text.isEmpty()) {
                return;
            }
            EXPECT_THROW(ReadStreamStringSharing(aReader, c.likely), EReadError);
            EXPECT_EQ(aReader.position(), aStart + 4);
        };
        for (const bool cut : {false, true}) {
            SCOPED_TRACE(cut);
            // Dropping 5 bytes removes the sentinel and one byte of the text, so a non-empty text
            // is one byte short.
            QByteArray bytes = cut ? written.left(written.size() - 5) : written;
            // In memory, then without a window (a transaction keeps the reader off it).
            for (const bool transaction : {false, true}) {
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::ReadOnly);
                if (transaction) {
                    buffer.startTransaction();
                }
                qel::BinaryReader reader(buffer);
                cut ? expectCut(reader, 0) : expectRead(reader, 0);
            }
            for (const qint64 end : windowEnds) {
                SCOPED_TRACE(end);
                // For end 0 the padding is 65532 bytes, so the length word fills bytes 65532–65535
                // and the text's first unit is at offset 65536.
                const qint64 start = kReadAhead - 4 - end;
                QFile file(folder.file("text.bin"));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(QByteArray(start, 'p'));
                file.write(bytes);
                file.close();
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                qel::BinaryReader reader(file);
                // Read through the reader, so that its window starts at the file's start.
                QByteArray padding(start, Qt::Uninitialized);
                reader.readExact(padding.data(), start);
                cut ? expectCut(reader, start) : expectRead(reader, start);
            }
        }
    }
}

TEST(StreamStrings, ReadIntoATextReplacesItWholeAndLeavesItsCopiesAlone) {
    QByteArray bytes = Written([](auto& w) {
        WriteStreamString(w, QStringLiteral("Pass"));
        WriteStreamString(w, QStringLiteral("Go"));
        WriteStreamString(w, QString());
    });
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    qel::BinaryReader reader(buffer);
    // Twenty x's followed by "Pass" show that the read replaces the text and does not overwrite it
    // in place.
    QString text(20, u'x');
    ReadStreamString(reader, text);
    EXPECT_EQ(text, QStringLiteral("Pass"));
    const QString copy = text;
    ReadStreamString(reader, text);
    EXPECT_EQ(text, QStringLiteral("Go"));
    // The copy still reads "Pass" after the second read, so the read into text does not write into
    // storage that the copy shares.
    EXPECT_EQ(copy, QStringLiteral("Pass"));
    ReadStreamString(reader, text);
    // A zero-length UTF-16 word yields an empty but non-null text.
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(text.isNull());
}

// Texts read through a block are what the plain read gives, and stay ordinary strings: each
// terminated, changed alone, and alive after the block and the reader are gone.
TEST(StreamStrings, TextsOfABlockReadAsPlainOnesAndOutliveIt) {
    std::vector<QString> texts;
    for (int i = 0; i < 400; ++i) {
        // Four hundred short texts, an empty one, a 300-unit one and a last one exercise the block
        // across many reads.
        texts.push_back(QStringLiteral("name %1").arg(i));
    }
    texts.push_back(QString());
    texts.push_back(QString(300, u'l'));
    texts.push_back(QStringLiteral("after"));
    QByteArray bytes = Written([&](auto& w) {
        for (const QString& text : texts) {
            WriteStreamString(w, text);
        }
        WriteStreamAnsiString(w, QStringLiteral("Ansi \u00e9"), true);
        WriteStreamString(w, QStringLiteral("cut"));
    });
    // "cut" takes 6 bytes of units; chopping 2 leaves 4, so its read fails after the word.
    bytes.chop(2);
    // The ANSI text is added only to the expected list, after writing, so that the written loop
    // covers the UTF-16 texts alone.
    texts.push_back(QStringLiteral("Ansi \u00e9"));

    std::vector<QString> read(texts.size());
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        qel::BinaryReader reader(buffer);
        // One block serves every read in turn, including the ANSI one.
        qel::StreamTextBlock block;
        for (QString& text : read) {
            block.Read(reader, text);
        }
        const qint64 beforeCut = reader.position();
        QString cut;
        EXPECT_THROW(block.Read(reader, cut), EReadError);
        EXPECT_EQ(reader.position(), beforeCut + 4);
    }
    // The edits are made after the block and reader are destroyed, and the other entries must stay
    // unchanged.
    read[1].append(u'!');
    read[2][0] = u'N';
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        QString expected = texts[i];
        if (i == 1) {
            expected.append(u'!');
        } else if (i == 2) {
            expected[0] = u'N';
        }
        ASSERT_EQ(read[i], expected);
        ASSERT_FALSE(read[i].isNull());
        // Checks the null terminator just past the last unit.
        ASSERT_EQ(read[i].utf16()[read[i].size()], 0);
    }
}

TEST(StreamStrings, ShortLengthWordRaises) {
    // Only 2 of the 4 length bytes are present.
    QByteArray bytes = Bytes({0x04, 0x00});
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    qel::BinaryReader reader(buffer);
    EXPECT_THROW(ReadStreamString(reader), EReadError);
}

TEST(StreamStrings, AnsiStringIsWritten1252WithOrWithoutCount) {
    // Seven characters: ü, ß and € map to fc, df and 80 in Windows-1252. The count word has its
    // top bit clear, and the default call writes no count.
    const QString text = QString::fromUtf8("Gr\u00FC\u00DFe \u20AC");
    EXPECT_EQ(Written([&](auto& w) { WriteStreamAnsiString(w, text, true); }).toHex(' '),
              QByteArray("07 00 00 00 47 72 fc df 65 20 80"));
    EXPECT_EQ(Written([&](auto& w) { WriteStreamAnsiString(w, text); }).toHex(' '),
              QByteArray("47 72 fc df 65 20 80"));
    // What the code page cannot hold becomes "?".
    EXPECT_EQ(Written([&](auto& w) { WriteStreamAnsiString(w, QString::fromUtf8("\u0416")); }),
              QByteArray("?"));
}

TEST(StreamStrings, ReadAnsiCharsTakesExactlyTheCount) {
    QByteArray bytes = Bytes({0x47, 0x72, 0xFC, 0xDF, 0x65});
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    qel::BinaryReader reader(buffer);
    // Zero and negative counts return an empty text without touching the stream, as the position
    // of 0 shows.
    EXPECT_EQ(ReadStreamAnsiChars(reader, 0), QString());
    EXPECT_EQ(ReadStreamAnsiChars(reader, -5), QString());
    EXPECT_EQ(reader.position(), 0);
    EXPECT_EQ(ReadStreamAnsiChars(reader, 4), QString::fromUtf8("Gr\u00FC\u00DF"));
    // One byte remains after the four read, so asking for 2 raises.
    EXPECT_THROW(ReadStreamAnsiChars(reader, 2), EReadError);
}

}  // namespace
