/*
 * Checks GuidToString and StringToGuid on fixed GUIDs, the null one included, and compares
 * GuidToString with QUuid's braced text in upper case for freshly made GUIDs.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QUuid>

#include "platform/guid_text.h"

// The registry form: braces, upper-case digits in groups 8-4-4-4-12, read back to the same GUID.
TEST(GuidText, TextIsTheUpperCaseRegistryFormAndReadsBack) {
    const struct {
        QUuid Guid;
        const char* Text;
    } cases[] = {
        {QUuid(), "{00000000-0000-0000-0000-000000000000}"},
        {QUuid(0x0123abcdU, 0x45ef, 0x6789, 0xab, 0xcd, 0x01, 0x23, 0x45, 0x67, 0x89, 0xef),
         "{0123ABCD-45EF-6789-ABCD-0123456789EF}"},
        {QUuid(0xffffffffU, 0xffff, 0xffff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff),
         "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
        {QUuid(0x00000001U, 0x0002, 0x0003, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b),
         "{00000001-0002-0003-0405-060708090A0B}"},
    };
    for (const auto& c : cases) {
        const QString text = qel::GuidToString(c.Guid);
        EXPECT_EQ(text, QString::fromLatin1(c.Text));
        EXPECT_EQ(qel::StringToGuid(text), c.Guid) << c.Text;
    }
    // A hundred random GUIDs from NewGuid cover digit patterns the fixed rows miss; QUuid's own
    // braced text, upper-cased, is the reference.
    for (int i = 0; i < 100; ++i) {
        const QUuid guid = qel::NewGuid();
        EXPECT_EQ(qel::GuidToString(guid), guid.toString(QUuid::WithBraces).toUpper());
    }
}
