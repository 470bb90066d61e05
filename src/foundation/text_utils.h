#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <cstring>

#include "platform/exception.h"

// Small stateless text helpers shared by the settings files, the database rows and the drivers.

// How an athlete's name is shown; the ordinal is kept in the client settings.
enum TqelNameRepresenting : uint8_t {
    nrpNone,
    nrpFirstName,
    nrpLastName,
    nrpFirstLast,
    nrpLastFirst,
    nrpShortName
};

// The values in decimal joined by ";" ("1;10;11"); empty for an empty list.
QString IntListToString(const QList<int32_t>& aList);

// The variant's text as a 32-bit integer (decimal, or hexadecimal after "$" or "0x"); aDefault
// for a null variant or a text that is not such an integer.
int32_t VarToIntDef(const QVariant& aValue, int32_t aDefault);

// Exactly aDigits characters: the last aDigits digits of aValue in aBase (2 to 32, digits
// "0"-"9" then "A"-"V"), most significant first, with leading zeros. Raises
// EArgumentOutOfRangeException for a base outside 2 to 32 or a negative digit count or value.
QString IntToBaseStr(int32_t aDigits, int32_t aBase, int64_t aValue);

// Charge in percent of a transponder cell: 100 above 4071 mV, 0 for 0 mV, 1 for any other value
// below 3617 mV, a cubic fit in between.
double BatteryPercentFromMilliVolts(int32_t aMilliVolts);

// The display name of an athlete as aRepresenting asks for it.
QString FormatAthleteName(const QString& aFirstName, const QString& aMiddleName,
                          const QString& aLastName, const QString& aShortName,
                          TqelNameRepresenting aRepresenting);

// Obscures a password for the settings files: every code unit keeps its low seven bits and is
// xor-ed with a fixed mask, so the result is plain ASCII and, for ASCII text, scrambling twice
// gives the text back.
QString ScrambleText(const QString& aText);

namespace qel {

// The mask of ScrambleText. Below 0x20, so printable ASCII stays in 0x20..0x7F.
constexpr char16_t kScrambleMask = 0x1F;

// True when ScrambleText(ScrambleText(aText)) == aText, i.e. every code unit is below 128.
bool ScrambleKeepsText(const QString& aText);

// The text without leading and trailing blanks and control characters (code units up to 0x20).
QString Trim(const QString& aText);
// The same; a text with nothing to trim is handed on as it is, without a copy.
QString Trim(QString&& aText);
// The same part of the text, without a copy.
QStringView TrimmedView(QStringView aText);

// Whether both hold the same code units. Inline and unit by unit, unlike ==: reading a file
// compares many short texts just copied out of the stream with those of the block before, and a
// wide load of bytes just stored waits until every store before it is done.
inline bool SameUnits(QStringView aLeft, QStringView aRight) {
    if (aLeft.size() != aRight.size()) {
        return false;
    }
    for (qsizetype i = 0; i < aLeft.size(); ++i) {
        if (aLeft[i] != aRight[i]) {
            return false;
        }
    }
    return true;
}

namespace detail {

template <typename Word>
bool SameWordAt(const char* aLeft, const char* aRight, size_t anAt) {
    Word left;
    Word right;
    std::memcpy(&left, aLeft + anAt, sizeof left);
    std::memcpy(&right, aRight + anAt, sizeof right);
    return left == right;
}

}  // namespace detail

// Whether the aText.size() code units at aUnits (in the host's order, at any alignment) are
// aText's: for units compared where a reader holds them. Inline, in a few wide loads that may
// overlap: the texts are short, and a call to the library's compare costs more than the compare.
inline bool SameUnitsAt(const void* aUnits, QStringView aText) {
    const auto* left = static_cast<const char*>(aUnits);
    const auto* right = reinterpret_cast<const char*>(aText.utf16());
    const size_t bytes = 2 * static_cast<size_t>(aText.size());
    if (bytes < 4) {
        return bytes == 0 || detail::SameWordAt<uint16_t>(left, right, 0);
    }
    if (bytes < 8) {
        return detail::SameWordAt<uint32_t>(left, right, 0) &&
               detail::SameWordAt<uint32_t>(left, right, bytes - 4);
    }
    for (size_t at = 0; at + 8 < bytes; at += 8) {
        if (!detail::SameWordAt<uint64_t>(left, right, at)) {
            return false;
        }
    }
    return detail::SameWordAt<uint64_t>(left, right, bytes - 8);
}

// Items of a list text as the settings files write them: separated by aDelimiter and by blanks;
// an item in double quotes is taken without them, doubled quotes inside standing for one.
// Empty items between two delimiters are kept only when aKeepEmptyItems is true.
QStringList SplitDelimitedText(const QString& aText, QChar aDelimiter, bool aKeepEmptyItems);

}  // namespace qel
