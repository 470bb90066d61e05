/*
 * Replaces SQLite's NOCASE collation and its two- and three-argument like functions, on one open
 * connection, with versions that compare text by Unicode simple case folding instead of by ASCII
 * case alone. InstallCaseFoldingRules gets the raw sqlite3 handle from the Qt driver and registers
 * CompareFolded and Like. Both turn text into folded characters with Folded. Like splits its
 * pattern into parts with ParsePattern, and Matches walks those parts over the text. SQLite keeps
 * these registrations per connection, so each connection needs them after it opens.
 */
#include "database/sqlite_text_rules.h"

#include <sqlite3.h>

#include <QChar>
#include <QList>
#include <QSqlDriver>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <cstring>
#include <vector>

#include "database/database_connection.h"
#include "database/schema.h"

namespace qel {

namespace {

// Indexes on text columns that a file got under SQLite's own NOCASE are sorted by its rules;
// the folded ones sort letters beyond A to Z differently.
const SchemaMigration kIndexesByFoldedText(2, {"reindex nocase"});

bool IsAscii(const unsigned char* aText, int aBytes) {
    return std::all_of(aText, aText + aBytes, [](unsigned char c) { return c < 0x80; });
}

unsigned char AsciiFolded(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// The characters of UTF-8 text, each by its simple case folding.
std::vector<char32_t> Folded(const unsigned char* aText, int aBytes) {
    // Going through UCS-4 makes a character beyond the 16-bit range one code, not two.
    const QList<uint> characters =
        QString::fromUtf8(reinterpret_cast<const char*>(aText), aBytes).toUcs4();
    std::vector<char32_t> folded;
    folded.reserve(characters.size());
    for (const uint c : characters) {
        folded.push_back(QChar::toCaseFolded(char32_t{c}));
    }
    return folded;
}

// Orders by the folded characters' codes; for ASCII that is the order of SQLite's own NOCASE,
// so indexes of ASCII text keep their order.
int CompareFolded(void* /*aContext*/, int aLeftBytes, const void* aLeft, int aRightBytes,
                  const void* aRight) {
    const auto* left = static_cast<const unsigned char*>(aLeft);
    const auto* right = static_cast<const unsigned char*>(aRight);
    // This path gives the same sign as the decoded path, since folding 'A' to 'Z' gives 'a' to
    // 'z'. For example, "abC" against "ABD" gives 'c' - 'd' = -1.
    if (IsAscii(left, aLeftBytes) && IsAscii(right, aRightBytes)) {
        // Most names: no decoding.
        const int common = std::min(aLeftBytes, aRightBytes);
        for (int i = 0; i < common; ++i) {
            const int difference = AsciiFolded(left[i]) - AsciiFolded(right[i]);
            if (difference != 0) {
                return difference;
            }
        }
        // When one text is a prefix of the other, the shorter sorts first: "ab" against "abc"
        // gives 2 - 3 = -1.
        return aLeftBytes - aRightBytes;
    }
    const std::vector<char32_t> leftFolded = Folded(left, aLeftBytes);
    const std::vector<char32_t> rightFolded = Folded(right, aRightBytes);
    const auto [l, r] =
        std::mismatch(leftFolded.begin(), leftFolded.end(), rightFolded.begin(), rightFolded.end());
    if (l != leftFolded.end() && r != rightFolded.end()) {
        return *l < *r ? -1 : 1;
    }
    // Here one folded text is a prefix of the other: the longer one sorts after it, and equal
    // texts give 0.
    return (l != leftFolded.end()) - (r != rightFolded.end());
}

// Value is only read for Character parts, which also hold escaped characters.
struct PatternPart {
    enum Kind : uint8_t { Character, AnyOne, AnyRun } Kind;
    char32_t Value = 0;
};

// False for a pattern that ends in its escape character, which matches nothing.
bool ParsePattern(const std::vector<char32_t>& aPattern, bool aHasEscape, char32_t anEscape,
                  std::vector<PatternPart>& aParts) {
    for (size_t i = 0; i < aPattern.size(); ++i) {
        const char32_t c = aPattern[i];
        // The escape is tested before '%' and '_', so with escape '\' the pattern "a\%" parses to
        // the literals 'a' and '%'.
        if (aHasEscape && c == anEscape) {
            if (++i == aPattern.size()) {
                return false;
            }
            aParts.push_back({PatternPart::Character, aPattern[i]});
        } else if (c == U'%') {
            aParts.push_back({PatternPart::AnyRun});
        } else if (c == U'_') {
            aParts.push_back({PatternPart::AnyOne});
        } else {
            aParts.push_back({PatternPart::Character, c});
        }
    }
    return true;
}

// Greedy with one step back to the last "%": at most pattern × text steps, whatever the pattern.
bool Matches(const std::vector<PatternPart>& aPattern, const std::vector<char32_t>& aText) {
    constexpr size_t kNone = static_cast<size_t>(-1);
    size_t p = 0;
    size_t t = 0;
    size_t lastRun = kNone;
    size_t textAtLastRun = 0;
    // For pattern "a%c" and text "abc": 'a' matches, and '%' records lastRun = 1 and textAtLastRun
    // = 1. 'c' fails against 'b', so the loop steps back to p = 2 and t = 2. 'c' then matches and
    // p ends at 3.
    while (t < aText.size()) {
        if (p < aPattern.size() && aPattern[p].Kind == PatternPart::AnyRun) {
            lastRun = p++;
            textAtLastRun = t;
        } else if (p < aPattern.size() &&
                   (aPattern[p].Kind == PatternPart::AnyOne || aPattern[p].Value == aText[t])) {
            ++p;
            ++t;
        } else if (lastRun != kNone) {
            p = lastRun + 1;
            t = ++textAtLastRun;
        } else {
            return false;
        }
    }
    // Trailing '%' parts match empty text, so "ab%" matches "ab".
    while (p < aPattern.size() && aPattern[p].Kind == PatternPart::AnyRun) {
        ++p;
    }
    return p == aPattern.size();
}

// like(pattern, text[, escape]) as SQLite's own, with folded characters: NULL when pattern or
// text is NULL.
void Like(sqlite3_context* aContext, int anArgumentCount, sqlite3_value** anArguments) {
    sqlite3* connection = sqlite3_context_db_handle(aContext);
    // Passing -1 reads the connection's limit without changing it.
    if (sqlite3_value_bytes(anArguments[0]) >
        sqlite3_limit(connection, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
        sqlite3_result_error(aContext, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    bool hasEscape = false;
    char32_t escape = 0;
    // A NULL escape gives no characters, so it fails here in the same way as a two-character
    // escape.
    if (anArgumentCount == 3) {
        const unsigned char* text = sqlite3_value_text(anArguments[2]);
        const std::vector<char32_t> folded =
            text ? Folded(text, sqlite3_value_bytes(anArguments[2])) : std::vector<char32_t>{};
        if (folded.size() != 1) {
            sqlite3_result_error(aContext, "ESCAPE expression must be a single character", -1);
            return;
        }
        hasEscape = true;
        escape = folded.front();
    }
    const unsigned char* pattern = sqlite3_value_text(anArguments[0]);
    const int patternBytes = sqlite3_value_bytes(anArguments[0]);
    const unsigned char* text = sqlite3_value_text(anArguments[1]);
    const int textBytes = sqlite3_value_bytes(anArguments[1]);
    // Returning without setting a result makes the call's result SQL NULL.
    if (!pattern || !text) {
        return;
    }
    std::vector<PatternPart> parts;
    // The pattern and text are both folded, so their literals compare without regard to case. A
    // pattern ending in its escape gives 0.
    const bool matches = ParsePattern(Folded(pattern, patternBytes), hasEscape, escape, parts) &&
                         Matches(parts, Folded(text, textBytes));
    sqlite3_result_int(aContext, matches ? 1 : 0);
}

}  // namespace

bool InstallCaseFoldingRules(const QSqlDatabase& aDb) {
    // A closed or non-SQLite connection keeps its built-in rules, and the call returns false.
    if (!aDb.isOpen() || aDb.driver()->dbmsType() != QSqlDriver::SQLite) {
        return false;
    }
    const QVariant handle = aDb.driver()->handle();
    // The type name is checked so that the cast below only reads a QVariant that holds a sqlite3
    // pointer.
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0) {
        return false;
    }
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    if (!connection) {
        return false;
    }
    // A failed registration raises EProviderError with SQLite's message. Registrations made before
    // it stay in place.
    const auto check = [connection](int aResult) {
        if (aResult != SQLITE_OK) {
            throw EProviderError(
                QStringLiteral("Could not set the text comparison of the database: %1")
                    .arg(QString::fromUtf8(sqlite3_errmsg(connection))));
        }
    };
    const int functionFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // Registering under the name NOCASE overrides the built-in collation on this connection, so
    // every column and index declared NOCASE compares through CompareFolded.
    check(sqlite3_create_collation(connection, "NOCASE", SQLITE_UTF8, nullptr, &CompareFolded));
    check(sqlite3_create_function(connection, "like", 2, functionFlags, nullptr, &Like, nullptr,
                                  nullptr));
    check(sqlite3_create_function(connection, "like", 3, functionFlags, nullptr, &Like, nullptr,
                                  nullptr));
    return true;
}

}  // namespace qel
