#include "foundation/json_text.h"

#include <rapidjson/allocators.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <type_traits>

namespace qel {

QByteArrayView JsonValue::utf8() const {
    switch (FKind) {
        case Kind::Number:
        case Kind::String:
        case Kind::False:
        case Kind::True:
            return QByteArrayView(static_cast<const char*>(FData), FSize);
        default:
            return {};
    }
}

std::span<const JsonValue::Member> JsonValue::members() const {
    if (FKind != Kind::Object) {
        return {};
    }
    return {static_cast<const Member*>(FData), FSize};
}

std::span<const JsonValue> JsonValue::items() const {
    if (FKind != Kind::Array) {
        return {};
    }
    return {static_cast<const JsonValue*>(FData), FSize};
}

const JsonValue* JsonValue::member(QStringView aName) const {
    // An ASCII name equals a text exactly when it equals its bytes: no text made per member.
    const bool ascii =
        std::all_of(aName.begin(), aName.end(), [](QChar aChar) { return aChar.unicode() < 0x80; });
    for (const Member& m : members()) {
        const QByteArrayView name = m.nameUtf8();
        const bool same =
            ascii ? name.size() == aName.size() &&
                        std::equal(name.begin(), name.end(), aName.begin(),
                                   [](char aByte, QChar aChar) { return aByte == aChar.unicode(); })
                  : m.name() == aName;
        if (same) {
            return &m.value();
        }
    }
    return nullptr;
}

bool operator==(const JsonValue& aOne, const JsonValue& anOther) {
    if (aOne.kind() != anOther.kind()) {
        return false;
    }
    switch (aOne.kind()) {
        case JsonValue::Kind::Array:
            return std::ranges::equal(aOne.items(), anOther.items());
        case JsonValue::Kind::Object:
            return std::ranges::equal(aOne.members(), anOther.members());
        default:
            return aOne.utf8() == anOther.utf8();
    }
}

namespace {

// Iterative: deep input cannot exhaust the stack; the nesting cap holds memory.
constexpr unsigned kJsonParseFlags = rapidjson::kParseNumbersAsStringsFlag |
                                     rapidjson::kParseValidateEncodingFlag |
                                     rapidjson::kParseIterativeFlag;

bool IsJsonBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The reader skips the bytes of a UTF-8 byte order mark at the front, each alone: how many of
// them aText begins with.
qsizetype ByteOrderMarkLength(QByteArrayView aText) {
    qsizetype length = 0;
    for (const char mark : {'\xEF', '\xBB', '\xBF'}) {
        if (length < aText.size() && aText[length] == mark) {
            ++length;
        }
    }
    return length;
}

}  // namespace

struct JsonDocument::Storage {
    Storage(QByteArray aText, size_t aBlockBytes)
        : Text(std::move(aText)), Pool(aBlockBytes, &Blocks) {}

    // The parsed bytes, which the texts without escapes are views of.
    QByteArray Text;
    rapidjson::CrtAllocator Blocks;
    // Never frees a single allocation: the blocks go with the document.
    rapidjson::MemoryPoolAllocator<> Pool;
};

JsonDocument::JsonDocument() = default;
JsonDocument::JsonDocument(JsonDocument&& anOther) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&& anOther) noexcept = default;
JsonDocument::~JsonDocument() = default;

namespace {

// A string with escapes, decoded by the reader itself: the same text ParseJson's check read.
class JsonUnescaper : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, JsonUnescaper> {
public:
    explicit JsonUnescaper(rapidjson::MemoryPoolAllocator<>& aPool) : FPool(aPool) {}

    bool Default() { return false; }
    bool String(const char* aText, rapidjson::SizeType aLength, bool) {
        FText = aLength > 0 ? FPool.Malloc(aLength) : nullptr;
        if (FText == nullptr && aLength > 0) {
            return false;
        }
        if (aLength > 0) {
            std::memcpy(FText, aText, aLength);
        }
        FLength = aLength;
        return true;
    }

    void* FText = nullptr;
    rapidjson::SizeType FLength = 0;

private:
    rapidjson::MemoryPoolAllocator<>& FPool;
};

// The bytes that end a number (or a literal) in valid JSON.
constexpr std::array<bool, 256> kEndsNumber = [] {
    std::array<bool, 256> ends{};
    for (const unsigned char c : {',', ']', '}', ' ', '\t', '\n', '\r'}) {
        ends[c] = true;
    }
    return ends;
}();

// Behind the closing quote of the string whose opening quote is at aQuote; null where it is
// not closed before anEnd. anEscaped tells whether it holds an escape.
const char* SkipQuoted(const char* aQuote, const char* anEnd, bool& anEscaped) {
    const char* at = aQuote + 1;
    while (at < anEnd && *at != '"') {
        if (*at == '\\') {
            anEscaped = true;
            ++at;
        }
        ++at;
    }
    return at < anEnd ? at + 1 : nullptr;
}

}  // namespace

// Two passes over the text, each a slice at a time. The first counts the elements or members of
// every container in the order they open; the second writes each value once, in place: a
// container's storage is made to its count when it opens, so that no value waits anywhere or is
// moved. Text that is not valid JSON can make the passes disagree: then nothing is written
// beyond a container's storage and the read fails.
struct JsonTreeBuilder::State {
    State(QByteArray aText, QByteArrayView aValue) {
        // Blocks in proportion to the text (the storage takes some times its size), so that
        // neither a short text nor a long one makes many of them.
        constexpr size_t kMinBlockBytes = 256;
        constexpr size_t kMaxBlockBytes = 256 * 1024;
        const size_t blockBytes =
            std::clamp(static_cast<size_t>(aValue.size()) * 2, kMinBlockBytes, kMaxBlockBytes);
        Begin = aValue.data();
        At = Begin;
        End = aValue.data() + aValue.size();
        Document.FStorage = std::make_unique<JsonDocument::Storage>(std::move(aText), blockBytes);
    }

    // The first pass, on to aSliceEnd.
    void count(const char* aSliceEnd) {
        while (At < aSliceEnd && !Failed) {
            const char c = *At;
            if (IsJsonBlank(c) || c == ':') {
                ++At;
                continue;
            }
            if (c == ']' || c == '}') {
                if (Opened.empty()) {
                    Failed = true;
                    return;
                }
                Opened.pop_back();
                ++At;
                continue;
            }
            if (c == ',') {
                if (!Opened.empty()) {
                    ++Counts[Opened.back().Count];
                }
                ++At;
                continue;
            }
            // A value, or a member's name: the first one makes a container count one.
            if (!Opened.empty() && Counts[Opened.back().Count] == 0) {
                Counts[Opened.back().Count] = 1;
            }
            if (c == '{' || c == '[') {
                if (static_cast<int>(Opened.size()) >= kMaxJsonNesting) {
                    Failed = true;
                    return;
                }
                Opened.push_back(Open{Counts.size(), nullptr, nullptr});
                Counts.push_back(0);
                ++At;
            } else if (c == '"') {
                bool escaped = false;
                const char* const behind = SkipQuoted(At, End, escaped);
                if (behind == nullptr) {
                    Failed = true;
                    return;
                }
                At = behind;
            } else {
                ++At;
                while (At < End && !kEndsNumber[static_cast<unsigned char>(*At)]) {
                    ++At;
                }
            }
        }
        if (At >= End && !Failed) {
            Failed = !Opened.empty();
            Counting = false;
            At = Begin;
        }
    }

    // Where the next value goes: the next place in the innermost open container, or the root.
    JsonValue* place() {
        if (Opened.empty()) {
            if (RootWritten) {
                Failed = true;
                return nullptr;
            }
            RootWritten = true;
            return &Root;
        }
        Open& open = Opened.back();
        if (open.Next == open.End) {
            Failed = true;
            return nullptr;
        }
        return open.Next++;
    }

    void add(const JsonValue& aValue) {
        if (JsonValue* const at = place()) {
            *at = aValue;
        }
    }

    void open(JsonValue::Kind aKind) {
        // An object's storage is read back as its members: a name and a value each.
        static_assert(sizeof(JsonValue::Member) == 2 * sizeof(JsonValue) &&
                      std::is_trivially_copyable_v<JsonValue::Member>);
        ++At;
        JsonValue* const at = place();
        if (at == nullptr || NextCount >= Counts.size() ||
            static_cast<int>(Opened.size()) >= kMaxJsonNesting) {
            Failed = true;
            return;
        }
        const uint32_t count = Counts[NextCount++];
        const size_t values = aKind == JsonValue::Kind::Object ? 2 * size_t{count} : count;
        auto* const storage = values > 0 ? static_cast<JsonValue*>(Document.FStorage->Pool.Malloc(
                                               values * sizeof(JsonValue)))
                                         : nullptr;
        if (storage == nullptr && values > 0) {
            Failed = true;
            return;
        }
        *at = JsonValue(aKind, count, storage);
        Opened.push_back(Open{0, storage, storage + values});
    }

    void close() {
        ++At;
        if (Opened.empty() || Opened.back().Next != Opened.back().End) {
            Failed = true;
            return;
        }
        Opened.pop_back();
    }

    void string() {
        const char* const quote = At;
        bool escaped = false;
        const char* const behind = SkipQuoted(quote, End, escaped);
        if (behind == nullptr) {
            Failed = true;
            return;
        }
        At = behind;
        if (!escaped) {
            add(JsonValue(JsonValue::Kind::String, static_cast<uint32_t>(At - quote - 2),
                          quote + 1));
            return;
        }
        JsonUnescaper unescaped(Document.FStorage->Pool);
        rapidjson::MemoryStream memory(quote, static_cast<size_t>(At - quote));
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
        if (Unescaping.Parse<kJsonParseFlags>(input, unescaped).IsError()) {
            Failed = true;
            return;
        }
        add(JsonValue(JsonValue::Kind::String, unescaped.FLength, unescaped.FText));
    }

    void literal(JsonValue::Kind aKind, qsizetype aLength) {
        if (End - At < aLength) {
            Failed = true;
            return;
        }
        add(aKind == JsonValue::Kind::Null ? JsonValue()
                                           : JsonValue(aKind, static_cast<uint32_t>(aLength), At));
        At += aLength;
    }

    void number() {
        const char* const start = At;
        ++At;
        while (At < End && !kEndsNumber[static_cast<unsigned char>(*At)]) {
            ++At;
        }
        add(JsonValue(JsonValue::Kind::Number, static_cast<uint32_t>(At - start), start));
    }

    // The second pass, on to aSliceEnd.
    void fill(const char* aSliceEnd) {
        while (At < aSliceEnd && !Failed) {
            switch (*At) {
                case ' ':
                case '\t':
                case '\n':
                case '\r':
                case ',':
                case ':':
                    ++At;
                    break;
                case '{':
                    open(JsonValue::Kind::Object);
                    break;
                case '[':
                    open(JsonValue::Kind::Array);
                    break;
                case '}':
                case ']':
                    close();
                    break;
                case '"':
                    string();
                    break;
                case 't':
                    literal(JsonValue::Kind::True, 4);
                    break;
                case 'f':
                    literal(JsonValue::Kind::False, 5);
                    break;
                case 'n':
                    literal(JsonValue::Kind::Null, 4);
                    break;
                default:
                    number();
                    break;
            }
        }
    }

    bool done() const { return Failed || (!Counting && At >= End); }

    struct Open {
        // First pass: its count's index.
        size_t Count;
        // Second pass: the next place to write and the end of its storage.
        JsonValue* Next;
        JsonValue* End;
    };

    JsonDocument Document;
    const char* Begin = nullptr;
    const char* At = nullptr;
    const char* End = nullptr;
    bool Counting = true;
    bool Failed = false;
    // Every container's elements or members, in the order they open.
    std::vector<uint32_t> Counts;
    size_t NextCount = 0;
    std::vector<Open> Opened;
    JsonValue Root;
    bool RootWritten = false;
    rapidjson::Reader Unescaping;
};

JsonTreeBuilder::JsonTreeBuilder(QByteArray aText, QByteArrayView aValue)
    : FState(std::make_unique<State>(std::move(aText), aValue)) {}
JsonTreeBuilder::JsonTreeBuilder(JsonTreeBuilder&& anOther) noexcept = default;
JsonTreeBuilder& JsonTreeBuilder::operator=(JsonTreeBuilder&& anOther) noexcept = default;
JsonTreeBuilder::~JsonTreeBuilder() = default;

bool JsonTreeBuilder::build(qsizetype aBytes) {
    State& state = *FState;
    qsizetype left = aBytes;
    while (left > 0 && !state.done()) {
        const char* const from = state.At;
        const char* const sliceEnd = from + std::min<qsizetype>(left, state.End - from);
        if (state.Counting) {
            state.count(sliceEnd);
        } else {
            state.fill(sliceEnd);
        }
        // The first pass ends by going back to the start.
        left -= state.At > from ? state.At - from : sliceEnd - from;
    }
    return state.done();
}

JsonDocument JsonTreeBuilder::take() {
    State& state = *FState;
    JsonDocument document = std::move(state.Document);
    if (!state.done() || state.Failed || !state.Opened.empty() || !state.RootWritten) {
        return JsonDocument();
    }
    document.FRoot = state.Root;
    document.FValid = true;
    return document;
}

JsonDocument ParseJson(QByteArrayView aUtf8) {
    if (!JsonKind(aUtf8)) {
        return JsonDocument();
    }
    // A zero byte ends the text for the reader.
    if (const qsizetype zero = aUtf8.indexOf('\0'); zero >= 0) {
        aUtf8.truncate(zero);
    }
    const qsizetype start = ByteOrderMarkLength(aUtf8);
    QByteArray text(aUtf8.data(), aUtf8.size());
    const QByteArrayView value(text.constData() + start, text.size() - start);
    JsonTreeBuilder builder(std::move(text), value);
    builder.build(std::numeric_limits<qsizetype>::max());
    return builder.take();
}

namespace {

// What the reader reads of one slice: the brackets that reopen the containers a check stopped
// in, then the rest of the text.
class JsonSliceStream {
public:
    using Ch = char;

    JsonSliceStream(QByteArrayView aReopening, const char* aText, const char* anEnd)
        : FAt(aReopening.data()),
          FEnd(aReopening.data() + aReopening.size()),
          FText(aText),
          FTextEnd(anEnd),
          FReopening(aReopening.size()) {
        if (FAt == FEnd) {
            toText();
        }
    }

    Ch Peek() const { return FAt != FEnd ? *FAt : '\0'; }
    Ch Take() {
        if (FAt == FEnd) {
            return '\0';
        }
        const Ch c = *FAt++;
        if (FAt == FEnd && FInReopening) {
            toText();
        }
        return c;
    }
    size_t Tell() const {
        return static_cast<size_t>(FInReopening ? FReopening - (FEnd - FAt)
                                                : FReopening + (FAt - FText));
    }
    // Where the reader is in the text; null while it reads the reopening brackets.
    const char* TextAt() const { return FInReopening ? nullptr : FAt; }
    // Writing, which the reader compiles for parsing in place but never calls without it.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

private:
    void toText() {
        FAt = FText;
        FEnd = FTextEnd;
        FInReopening = false;
    }

    const char* FAt;
    const char* FEnd;
    const char* const FText;
    const char* const FTextEnd;
    const qsizetype FReopening;
    bool FInReopening = true;
};

// Follows the reader's events only as far as the nesting and the outer value's kind go. Past
// aSliceEnd it stops the reader behind the next value inside a container (or before the
// bracket that closes one), where the text can go on behind reopened containers.
class JsonKindFinder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, JsonKindFinder> {
public:
    static_assert(kMaxJsonNesting <= 64, "a bit of a 64-bit set per open container");

    JsonKindFinder(const JsonSliceStream& aStream, const char* aSliceEnd)
        : FStream(aStream), FSliceEnd(aSliceEnd) {}

    bool Default() { return found(JsonValue::Kind::Null); }
    bool Null() { return found(JsonValue::Kind::Null); }
    bool Bool(bool aValue) {
        return found(aValue ? JsonValue::Kind::True : JsonValue::Kind::False);
    }
    bool RawNumber(const char*, rapidjson::SizeType, bool) {
        return found(JsonValue::Kind::Number);
    }
    bool String(const char*, rapidjson::SizeType, bool) { return found(JsonValue::Kind::String); }
    // A member's value follows: no place to stop.
    bool Key(const char*, rapidjson::SizeType, bool) { return true; }
    bool StartObject() { return open(JsonValue::Kind::Object); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(JsonValue::Kind::Array); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    JsonValue::Kind Kind() const { return FKind; }
    int Depth() const { return FDepth; }
    uint64_t Objects() const { return FObjects; }
    // Where the reader was stopped in the text; null when it was not.
    const char* StoppedAt() const { return FStoppedAt; }

private:
    bool found(JsonValue::Kind aKind) {
        if (FDepth == 0) {
            FKind = aKind;
            return true;
        }
        return !stops();
    }
    // The same bound as the tree builder's.
    bool open(JsonValue::Kind aKind) {
        if (FDepth >= kMaxJsonNesting) {
            return false;
        }
        if (FDepth == 0) {
            FKind = aKind;
        }
        const uint64_t bit = uint64_t{1} << FDepth;
        FObjects = aKind == JsonValue::Kind::Object ? FObjects | bit : FObjects & ~bit;
        ++FDepth;
        return true;
    }
    // Called before the closing bracket is taken.
    bool close() {
        if (stops()) {
            return false;
        }
        --FDepth;
        return true;
    }
    bool stops() {
        const char* const at = FStream.TextAt();
        // At the end of the text nothing is left for another slice.
        if (at == nullptr || at < FSliceEnd || FStream.Peek() == '\0') {
            return false;
        }
        FStoppedAt = at;
        return true;
    }

    const JsonSliceStream& FStream;
    const char* const FSliceEnd;
    int FDepth = 0;
    uint64_t FObjects = 0;
    const char* FStoppedAt = nullptr;
    JsonValue::Kind FKind = JsonValue::Kind::Null;
};

// The end of the string whose opening quote is at anAt, behind its closing quote.
qsizetype SkipJsonString(const QByteArray& aText, qsizetype anAt) {
    bool escaped = false;
    const char* const behind =
        SkipQuoted(aText.constData() + anAt, aText.constData() + aText.size(), escaped);
    return behind != nullptr ? behind - aText.constData() : aText.size();
}

// The end of the value that begins at anAt, in text known to be valid JSON.
qsizetype SkipJsonValue(const QByteArray& aText, qsizetype anAt) {
    int depth = 0;
    qsizetype at = anAt;
    while (at < aText.size()) {
        const char c = aText[at];
        if (c == '"') {
            at = SkipJsonString(aText, at);
            if (depth == 0) {
                return at;
            }
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0) {
                return at;
            }
            if (--depth == 0) {
                return at + 1;
            }
        } else if (depth == 0 && (c == ',' || IsJsonBlank(c))) {
            return at;
        }
        ++at;
    }
    return at;
}

qsizetype SkipJsonBlanks(const QByteArray& aText, qsizetype anAt) {
    while (anAt < aText.size() && IsJsonBlank(aText[anAt])) {
        ++anAt;
    }
    return anAt;
}

}  // namespace

std::optional<JsonValue::Kind> JsonKind(QByteArrayView aUtf8) {
    JsonKindCheck check(QByteArray::fromRawData(aUtf8.data(), aUtf8.size()));
    check.check(std::numeric_limits<qsizetype>::max());
    return check.kind();
}

JsonKindCheck::JsonKindCheck(QByteArray aText) : FText(std::move(aText)) {
    // The reader ends at a zero byte, and skips a byte order mark's bytes at the front.
    const qsizetype zero = FText.indexOf('\0');
    FEnd = zero >= 0 ? zero : FText.size();
    FAt = ByteOrderMarkLength(QByteArrayView(FText).first(FEnd));
}

bool JsonKindCheck::check(qsizetype aBytes) {
    if (FDone) {
        return true;
    }
    // The containers open where the last slice stopped, the innermost behind a stand-in for the
    // member or element read last: a string, which nothing behind it can lengthen.
    QByteArray reopening;
    for (int level = 0; level < FDepth; ++level) {
        reopening += (FObjects >> level & 1) != 0 ? R"({"":)" : "[";
    }
    if (FDepth > 0) {
        reopening += R"("")";
    }
    const char* const text = FText.constData();
    const char* const sliceEnd = text + FAt + std::min(std::max<qsizetype>(aBytes, 1), FEnd - FAt);
    JsonSliceStream stream(reopening, text + FAt, text + FEnd);
    JsonKindFinder finder(stream, sliceEnd);
    rapidjson::Reader reader;
    const bool valid = !reader.Parse<kJsonParseFlags>(stream, finder).IsError();
    // Only the first slice begins in no container: it reads the outer value.
    if (FDepth == 0) {
        FOuter = finder.Kind();
    }
    if (finder.StoppedAt() != nullptr) {
        FAt = finder.StoppedAt() - text;
        FDepth = finder.Depth();
        FObjects = finder.Objects();
        return false;
    }
    FDone = true;
    if (valid) {
        FKind = FOuter;
    }
    return true;
}

JsonMemberCursor::JsonMemberCursor(QByteArray anObjectText) : FText(std::move(anObjectText)) {
    // Behind the opening brace.
    FAt = SkipJsonBlanks(FText, SkipJsonBlanks(FText, ByteOrderMarkLength(FText)) + 1);
    if (FAt < FText.size() && FText[FAt] != '"') {
        FAt = FText.size();
    }
}

std::optional<JsonMemberCursor::RawMember> JsonMemberCursor::nextRaw() {
    if (atEnd()) {
        return std::nullopt;
    }
    const qsizetype nameEnd = SkipJsonString(FText, FAt);
    const QByteArrayView quotedName(FText.constData() + FAt, nameEnd - FAt);
    // A name without escapes is its bytes (checked as UTF-8 with the whole text).
    std::optional<QString> name;
    if (!quotedName.contains('\\')) {
        name = QString::fromUtf8(quotedName.sliced(1, quotedName.size() - 2));
    } else if (const JsonDocument parsed = ParseJson(quotedName)) {
        name = parsed->text();
    }
    // Behind the colon.
    const qsizetype valueStart = SkipJsonBlanks(FText, SkipJsonBlanks(FText, nameEnd) + 1);
    const qsizetype valueEnd = SkipJsonValue(FText, valueStart);
    // Behind the comma; at the end after the last member.
    FAt = SkipJsonBlanks(FText, valueEnd);
    if (FAt < FText.size() && FText[FAt] == ',') {
        FAt = SkipJsonBlanks(FText, FAt + 1);
    } else {
        FAt = FText.size();
    }
    if (!name) {
        // Text that JsonKind did not accept.
        FAt = FText.size();
        return std::nullopt;
    }
    return RawMember{std::move(*name),
                     QByteArrayView(FText.constData() + valueStart, valueEnd - valueStart)};
}

std::optional<JsonMemberCursor::ParsedMember> JsonMemberCursor::next() {
    std::optional<RawMember> raw = nextRaw();
    if (!raw) {
        return std::nullopt;
    }
    JsonTreeBuilder builder(FText, raw->Value);
    builder.build(std::numeric_limits<qsizetype>::max());
    JsonDocument value = builder.take();
    if (!value) {
        FAt = FText.size();
        return std::nullopt;
    }
    return ParsedMember{std::move(raw->Name), std::move(value)};
}

void JsonWriter::newLine(size_t aLevel) {
    FOut.append("\r\n");
    FOut.append(QByteArray(static_cast<qsizetype>(aLevel * 4), ' '));
}

void JsonWriter::beforeValue() {
    if (FAfterKey) {
        FAfterKey = false;
        return;
    }
    if (FCounts.empty()) {
        return;
    }
    if (FCounts.back()++ > 0) {
        FOut.append(',');
    }
    if (FStyle == Style::Indented) {
        newLine(FCounts.size());
    }
}

void JsonWriter::open(char aBracket) {
    beforeValue();
    FOut.append(aBracket);
    FCounts.push_back(0);
}

void JsonWriter::close(char aBracket) {
    const bool empty = FCounts.back() == 0;
    FCounts.pop_back();
    if (FStyle == Style::Indented && !empty) {
        newLine(FCounts.size());
    }
    FOut.append(aBracket);
}

void JsonWriter::startObject() {
    open('{');
}

void JsonWriter::endObject() {
    close('}');
}

void JsonWriter::startArray() {
    open('[');
}

void JsonWriter::endArray() {
    close(']');
}

void JsonWriter::key(QStringView aName) {
    beforeValue();
    quoted(aName);
    FOut.append(FStyle == Style::Indented ? ": " : ":");
    FAfterKey = true;
}

void JsonWriter::string(QStringView aValue) {
    beforeValue();
    quoted(aValue);
}

void JsonWriter::asciiString(const char* aText, qsizetype aLength) {
    beforeValue();
    FOut.append('"');
    FOut.append(aText, aLength);
    FOut.append('"');
}

void JsonWriter::integerString(int64_t aValue) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, aValue);
    asciiString(text, result.ptr - text);
}

void JsonWriter::rawNumber(QByteArrayView aText) {
    beforeValue();
    FOut.append(aText);
}

void JsonWriter::number(int64_t aValue) {
    rawNumber(QByteArray::number(static_cast<qlonglong>(aValue)));
}

void JsonWriter::boolean(bool aValue) {
    beforeValue();
    FOut.append(aValue ? "true" : "false");
}

void JsonWriter::null() {
    beforeValue();
    FOut.append("null");
}

void JsonWriter::value(const JsonValue& aValue) {
    switch (aValue.kind()) {
        case JsonValue::Kind::Null:
            null();
            break;
        case JsonValue::Kind::False:
        case JsonValue::Kind::True:
            boolean(aValue.kind() == JsonValue::Kind::True);
            break;
        case JsonValue::Kind::Number:
            rawNumber(aValue.utf8());
            break;
        case JsonValue::Kind::String:
            string(aValue.text());
            break;
        case JsonValue::Kind::Array:
            startArray();
            for (const JsonValue& item : aValue.items()) {
                value(item);
            }
            endArray();
            break;
        case JsonValue::Kind::Object:
            startObject();
            for (const JsonValue::Member& m : aValue.members()) {
                key(m.name());
                value(m.value());
            }
            endObject();
            break;
    }
}

void JsonWriter::quoted(QStringView aText) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Encoded in place, into room for the longest form (6 bytes a unit for "\u00XX"): no
    // temporary UTF-8 copy of every text and no append per character.
    const qsizetype n = aText.size();
    const qsizetype start = FOut.size();
    FOut.resize(start + n * 6 + 2);
    char* out = FOut.data() + start;
    *out++ = '"';
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = aText[i].unicode();
        if (c < 0x80) {
            if (c >= 0x20 && c != u'"' && c != u'\\') {
                *out++ = static_cast<char>(c);
                continue;
            }
            *out++ = '\\';
            switch (c) {
                case u'"':
                case u'\\':
                    *out++ = static_cast<char>(c);
                    break;
                case u'\n':
                    *out++ = 'n';
                    break;
                case u'\r':
                    *out++ = 'r';
                    break;
                case u'\t':
                    *out++ = 't';
                    break;
                default:
                    *out++ = 'u';
                    *out++ = '0';
                    *out++ = '0';
                    *out++ = kHex[c >> 4];
                    *out++ = kHex[c & 0xF];
            }
            continue;
        }
        char32_t code = c;
        if (QChar::isHighSurrogate(c) && i + 1 < n &&
            QChar::isLowSurrogate(aText[i + 1].unicode())) {
            code = QChar::surrogateToUcs4(c, aText[++i].unicode());
        } else if (QChar::isSurrogate(c)) {
            code = 0xFFFD;  // a lone half of a pair
        }
        if (code < 0x800) {
            *out++ = static_cast<char>(0xC0 | (code >> 6));
        } else if (code < 0x10000) {
            *out++ = static_cast<char>(0xE0 | (code >> 12));
            *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        } else {
            *out++ = static_cast<char>(0xF0 | (code >> 18));
            *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        }
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    *out++ = '"';
    FOut.resize(out - FOut.constData());
}

}  // namespace qel
