/*
 * Converts GUIDs between QUuid, their braced upper-case text and a 16-byte binary form, and makes
 * random version-4 GUIDs. GuidToString writes the text character by character, while StringToGuid
 * checks the exact shape before passing the text to QUuid::fromString. NewGuid draws random words
 * in batches into a per-thread buffer and sets the version and variant bits. WriteGuidBytes and
 * ReadGuidBytes mirror each other field by field.
 */
#include "platform/guid_text.h"

#include <QRandomGenerator>
#include <array>
#include <cstdint>

#include "platform/exception.h"

namespace qel {

namespace {

constexpr int kGuidTextLength = 38;

bool IsHexDigit(QChar aChar) {
    const char16_t c = aChar.unicode();
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// '{' sits at 0, the groups of 8, 4, 4, 4 and 12 digits are separated by hyphens at 9, 14, 19 and
// 24, and '}' sits at 37.
bool IsGuidText(const QString& aText) {
    if (aText.size() != kGuidTextLength || aText.front() != u'{' || aText.back() != u'}') {
        return false;
    }
    for (int i = 1; i < kGuidTextLength - 1; ++i) {
        const bool hyphen = i == 9 || i == 14 || i == 19 || i == 24;
        if (hyphen ? aText[i] != u'-' : !IsHexDigit(aText[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

QString GuidToString(const QUuid& aGuid) {
    // Written digit by digit into the final text: a file read names thousands of objects, and
    // formatting through QUuid's lower-case text and upper-casing it cost two passes.
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    // Left uninitialized because each of the 38 positions is written below.
    QString text(kGuidTextLength, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto put = [&out](uint32_t aValue, int aDigits) {
        // Nibbles go from the most significant down, so 0x1A with 2 digits writes "1A".
        for (int shift = (aDigits - 1) * 4; shift >= 0; shift -= 4) {
            *out++ = kDigits[(aValue >> shift) & 0xF];
        }
    };
    *out++ = u'{';
    put(aGuid.data1, 8);
    *out++ = u'-';
    put(aGuid.data2, 4);
    *out++ = u'-';
    put(aGuid.data3, 4);
    *out++ = u'-';
    // The first two bytes of data4 form the fourth group and the remaining six form the last.
    put(aGuid.data4[0], 2);
    put(aGuid.data4[1], 2);
    *out++ = u'-';
    for (int i = 2; i < 8; ++i) {
        put(aGuid.data4[i], 2);
    }
    *out = u'}';
    return text;
}

QUuid StringToGuid(const QString& aText) {
    if (!IsGuidText(aText)) {
        throw EConvertError(QStringLiteral("'%1' is not a valid GUID value").arg(aText));
    }
    // The check comes first because QUuid::fromString answers the null GUID for malformed text
    // instead of failing.
    return QUuid::fromString(aText);
}

QUuid NewGuid() {
    // Drawn for many GUIDs at once: one call and one turn of the generator's lock instead of
    // one per GUID. Each thread takes its own words.
    constexpr size_t kWordsPerGuid = 4;
    thread_local std::array<quint32, 64 * kWordsPerGuid> drawn;
    // used starts at the end, so the first call on each thread fills the buffer; each refill draws
    // enough for 64 GUIDs.
    thread_local size_t used = drawn.size();
    if (used == drawn.size()) {
        QRandomGenerator::global()->fillRange(drawn.data(), drawn.size());
        used = 0;
    }
    const quint32* words = drawn.data() + used;
    used += kWordsPerGuid;
    QUuid guid(words[0], static_cast<ushort>(words[1]), static_cast<ushort>(words[1] >> 16),
               static_cast<uchar>(words[2]), static_cast<uchar>(words[2] >> 8),
               static_cast<uchar>(words[2] >> 16), static_cast<uchar>(words[2] >> 24),
               static_cast<uchar>(words[3]), static_cast<uchar>(words[3] >> 8),
               static_cast<uchar>(words[3] >> 16), static_cast<uchar>(words[3] >> 24));
    // The variant of RFC 4122 and version 4, random.
    guid.data4[0] = static_cast<uchar>((guid.data4[0] & 0x3F) | 0x80);
    // data4[0] already has its top bits set to 10 above; here data3's top nibble becomes 4, and
    // the other 122 bits stay random.
    guid.data3 = static_cast<ushort>((guid.data3 & 0x0FFF) | 0x4000);
    return guid;
}

void WriteGuidBytes(BinaryWriter& aStream, const QUuid& aGuid) {
    aStream.writeU32(aGuid.data1);
    aStream.writeU16(aGuid.data2);
    aStream.writeU16(aGuid.data3);
    aStream.writeBytes(aGuid.data4, sizeof aGuid.data4);
}

// Fields are read in the order WriteGuidBytes writes them; the byte order within each word is the
// stream's.
QUuid ReadGuidBytes(BinaryReader& aStream) {
    QUuid guid;
    guid.data1 = aStream.readU32();
    guid.data2 = aStream.readU16();
    guid.data3 = aStream.readU16();
    aStream.readExact(guid.data4, sizeof guid.data4);
    return guid;
}

}  // namespace qel
