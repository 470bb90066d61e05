#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// JSON text as the web interface and the feeds read and write it: a parsed value keeps its
// members in text order (a name given twice stays twice) and each number's text as written
// ("12.0" stays "12.0"), and the writer produces compact text or the indented form the raw
// web answers use.

namespace qel {

class JsonDocument;

// One value of a parsed JSON text: a small view into its document's storage, valid while the
// document lives (a copy is another view of the same value).
class JsonValue {
public:
    enum class Kind : uint8_t { Null, False, True, Number, String, Array, Object };
    class Member;

    // Null.
    JsonValue() = default;

    Kind kind() const { return FKind; }
    bool isObject() const { return FKind == Kind::Object; }
    bool isArray() const { return FKind == Kind::Array; }
    bool isString() const { return FKind == Kind::String; }
    bool isNumber() const { return FKind == Kind::Number; }
    bool isNull() const { return FKind == Kind::Null; }

    // A string's content, a number's text as written, "true" or "false"; empty for null, arrays
    // and objects.
    QString text() const { return QString::fromUtf8(utf8()); }
    // The same text as the reader gave it, in UTF-8.
    QByteArrayView utf8() const;
    // An object's members in text order; none for anything else.
    std::span<const Member> members() const;
    // An array's elements; none for anything else.
    std::span<const JsonValue> items() const;
    // The first member of that name, compared exactly; null when there is none or this is no
    // object.
    const JsonValue* member(QStringView aName) const;

    // The same kind, texts, elements and members, in the same order.
    friend bool operator==(const JsonValue& aOne, const JsonValue& anOther);

private:
    friend class JsonTreeBuilder;
    JsonValue(Kind aKind, uint32_t aSize, const void* aData)
        : FKind(aKind), FSize(aSize), FData(aData) {}

    Kind FKind = Kind::Null;
    // The text's bytes, or how many elements or members.
    uint32_t FSize = 0;
    // The text (in the parsed bytes or the document's storage), the elements or the members.
    const void* FData = nullptr;
};

class JsonValue::Member {
public:
    QString name() const { return FName.text(); }
    QByteArrayView nameUtf8() const { return FName.utf8(); }
    const JsonValue& value() const { return FValue; }

    friend bool operator==(const Member& aOne, const Member& anOther) = default;

private:
    friend class JsonTreeBuilder;
    // A string.
    JsonValue FName;
    JsonValue FValue;
};

// The values of one parsed JSON text in storage of their own: a text without escapes (every
// number's) is a view into the parsed bytes, which the document keeps; elements, members and
// unescaped texts sit in a few large blocks made while the text is read and freed together, so
// that even a large text costs a few times the bare parse to read and next to nothing to free.
// Move-only.
class JsonDocument {
public:
    // No value: its root is null.
    JsonDocument();
    JsonDocument(JsonDocument&& anOther) noexcept;
    JsonDocument& operator=(JsonDocument&& anOther) noexcept;
    ~JsonDocument();

    // Whether the text was valid JSON.
    explicit operator bool() const { return FValid; }
    const JsonValue& operator*() const { return FRoot; }
    const JsonValue* operator->() const { return &FRoot; }

private:
    friend class JsonTreeBuilder;
    struct Storage;

    std::unique_ptr<Storage> FStorage;
    JsonValue FRoot;
    bool FValid = false;
};

// Deeper nesting is refused as invalid JSON.
inline constexpr int kMaxJsonNesting = 64;

// One JSON value in UTF-8, nothing but blanks around it: checked whole, then read into a
// document of its own copy of the bytes. No value (false) when the text is no valid JSON,
// holds invalid UTF-8 or nests deeper than kMaxJsonNesting.
JsonDocument ParseJson(QByteArrayView aUtf8);

// The kind of the value that ParseJson would read from aUtf8, found without building it (in
// about the time the bare parse takes); empty where ParseJson finds no value.
std::optional<JsonValue::Kind> JsonKind(QByteArrayView aUtf8);

// Finds what JsonKind finds a slice of the text at a time, so that a long text never holds its
// checker much longer than a slice. The reader reads each slice; where it stops inside
// containers, the next slice is read behind brackets that reopen them.
class JsonKindCheck {
public:
    explicit JsonKindCheck(QByteArray aText);

    // Checks on through about aBytes more of the text (a token is never cut, however long); true
    // once the whole text is checked.
    bool check(qsizetype aBytes);
    // Once check returned true: what JsonKind finds.
    std::optional<JsonValue::Kind> kind() const { return FKind; }
    const QByteArray& text() const { return FText; }

private:
    QByteArray FText;
    // Where the next slice begins, and where the text ends for the reader (at a zero byte).
    qsizetype FAt = 0;
    qsizetype FEnd = 0;
    // The containers open at FAt, the outer first: how many, and a bit for each object.
    int FDepth = 0;
    uint64_t FObjects = 0;
    bool FDone = false;
    // The outer value's kind, as the first slice found it.
    JsonValue::Kind FOuter = JsonValue::Kind::Null;
    std::optional<JsonValue::Kind> FKind;
};

// Reads the tree of one JSON value a slice of its text at a time, so that a long value never
// holds its reader much longer than a slice. The value must be text that JsonKind accepted,
// alone or as a part of a larger text (a member's value that a JsonMemberCursor gave); its
// texts stay views into that text, which the builder and then the document keep. What it reads
// is what ParseJson reads from the same value.
class JsonTreeBuilder {
public:
    // aValue lies within aText.
    JsonTreeBuilder(QByteArray aText, QByteArrayView aValue);
    JsonTreeBuilder(JsonTreeBuilder&& anOther) noexcept;
    JsonTreeBuilder& operator=(JsonTreeBuilder&& anOther) noexcept;
    ~JsonTreeBuilder();

    // Reads on through about aBytes more of the value's text (a token is never cut, however
    // long); true once the whole value is read.
    bool build(qsizetype aBytes);
    // The value read whole; once build returned true, and only once. Text that JsonKind does
    // not accept ends too, with no value where it is cut short and otherwise some value.
    JsonDocument take();

private:
    struct State;
    std::unique_ptr<State> FState;
};

// The members of a JSON object one at a time, each parsed apart when it is reached: a long
// object costs the time and memory of one member at a time, not those of its whole tree. The
// text must be one object that JsonKind accepted; the members come in text order, as ParseJson
// reads them.
class JsonMemberCursor {
public:
    explicit JsonMemberCursor(QByteArray anObjectText);

    // The next member, its value parsed; empty after the last one.
    struct ParsedMember {
        QString Name;
        JsonDocument Value;
    };
    std::optional<ParsedMember> next();
    // The next member's name and the text of its value, unparsed (it stays valid while the
    // cursor lives); empty after the last one.
    struct RawMember {
        QString Name;
        QByteArrayView Value;
    };
    std::optional<RawMember> nextRaw();
    bool atEnd() const { return FAt >= FText.size(); }
    // The whole object's text, which the raw members' values are views into.
    const QByteArray& text() const { return FText; }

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
    void rawNumber(QByteArrayView aText);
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
