#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// JSON text as the web interface and the feeds read and write it: a parsed value keeps its
// members in text order (a name given twice stays twice) and each number's text as written
// ("12.0" stays "12.0"), and the writer produces compact text or the indented form the raw
// web answers use.

namespace qel {

class JsonValue {
public:
    enum class Kind : uint8_t { Null, False, True, Number, String, Array, Object };
    using Member = std::pair<QString, JsonValue>;

    Kind kind() const { return FKind; }
    bool isObject() const { return FKind == Kind::Object; }
    bool isArray() const { return FKind == Kind::Array; }
    bool isString() const { return FKind == Kind::String; }
    bool isNumber() const { return FKind == Kind::Number; }
    bool isNull() const { return FKind == Kind::Null; }

    // A string's content, a number's text as written, "true" or "false"; empty for null, arrays
    // and objects.
    const QString& text() const { return FText; }
    // An object's members in text order.
    const std::vector<Member>& members() const { return FMembers; }
    // An array's elements.
    const std::vector<JsonValue>& items() const { return FItems; }
    // The first member of that name, compared exactly; null when there is none or this is no
    // object.
    const JsonValue* member(QStringView aName) const;

    friend bool operator==(const JsonValue& aOne, const JsonValue& anOther) = default;

    static JsonValue MakeScalar(Kind aKind, QString aText = {});
    static JsonValue MakeContainer(Kind aKind);
    void addMember(QString aName, JsonValue aValue);
    void addItem(JsonValue aValue);

private:
    Kind FKind = Kind::Null;
    QString FText;
    std::vector<Member> FMembers;
    std::vector<JsonValue> FItems;
};

// Deeper nesting is refused as invalid JSON.
inline constexpr int kMaxJsonNesting = 64;

// One JSON value in UTF-8, nothing but blanks around it. Empty when the text is no valid JSON,
// holds invalid UTF-8 or nests deeper than kMaxJsonNesting.
std::optional<JsonValue> ParseJson(const QByteArray& aUtf8);

// The kind of the value that ParseJson would read from aUtf8, found without building it (in
// about the time the bare parse takes); empty where ParseJson finds no value.
std::optional<JsonValue::Kind> JsonKind(const QByteArray& aUtf8);

// The members of a JSON object one at a time, each parsed apart when it is reached: a long
// object costs the time and memory of one member at a time, not those of its whole tree. The
// text must be one object that JsonKind accepted; the members come in text order, as ParseJson
// reads them.
class JsonMemberCursor {
public:
    explicit JsonMemberCursor(QByteArray anObjectText);

    // The next member; empty after the last one.
    std::optional<JsonValue::Member> next();
    // The next member's name and the text of its value, unparsed (it stays valid while the
    // cursor lives); empty after the last one.
    struct RawMember {
        QString Name;
        QByteArrayView Value;
    };
    std::optional<RawMember> nextRaw();
    bool atEnd() const { return FAt >= FText.size(); }

private:
    QByteArray FText;
    // Where the next member's name begins, behind the separator; the end when none is left.
    qsizetype FAt = 0;
};

// Writes UTF-8 JSON into a caller's buffer. Compact text has no blanks or line breaks; indented
// text puts a CR LF and four blanks per level before every member, every array element and the
// closing bracket of a non-empty container, and one blank after each colon; an empty container
// stays on one line. The caller writes a well-formed sequence (a key before each member value).
class JsonWriter {
public:
    enum class Style : uint8_t { Compact, Indented };

    JsonWriter(QByteArray& anOutput, Style aStyle) : FOut(anOutput), FStyle(aStyle) {}

    void startObject();
    void endObject();
    void startArray();
    void endArray();
    void key(QStringView aName);
    void string(QStringView aValue);
    // A string of ASCII characters that need no escaping (number texts), written as they are.
    void asciiString(const char* aText, qsizetype aLength);
    // An integer as a string of its decimal digits.
    void integerString(int64_t aValue);
    // A number given as its JSON text.
    void rawNumber(const QByteArray& aText);
    void number(int64_t aValue);
    void boolean(bool aValue);
    void null();
    // A parsed value, written back in this writer's style.
    void value(const JsonValue& aValue);

    // Convenience: a member with a string value.
    void member(QStringView aName, QStringView aValue) {
        key(aName);
        string(aValue);
    }

private:
    // Before a value: the separator and line break its place needs.
    void beforeValue();
    void open(char aBracket);
    void close(char aBracket);
    void newLine(size_t aLevel);
    void quoted(QStringView aText);

    QByteArray& FOut;
    Style FStyle;
    // Per open container: how many members or elements it holds so far.
    std::vector<int32_t> FCounts;
    // A key was just written: the value follows on its line.
    bool FAfterKey = false;
};

}  // namespace qel
