#include "foundation/json_text.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <charconv>

namespace qel {

const JsonValue* JsonValue::member(QStringView aName) const {
    for (const Member& m : FMembers) {
        if (m.first == aName) {
            return &m.second;
        }
    }
    return nullptr;
}

JsonValue JsonValue::MakeScalar(Kind aKind, QString aText) {
    JsonValue value;
    value.FKind = aKind;
    value.FText = std::move(aText);
    return value;
}

JsonValue JsonValue::MakeContainer(Kind aKind) {
    JsonValue value;
    value.FKind = aKind;
    return value;
}

void JsonValue::addMember(QString aName, JsonValue aValue) {
    FMembers.emplace_back(std::move(aName), std::move(aValue));
}

void JsonValue::addItem(JsonValue aValue) {
    FItems.push_back(std::move(aValue));
}

namespace {

// Iterative: deep input cannot exhaust the stack; the nesting cap holds memory.
constexpr unsigned kJsonParseFlags = rapidjson::kParseNumbersAsStringsFlag |
                                     rapidjson::kParseValidateEncodingFlag |
                                     rapidjson::kParseIterativeFlag;

// Hands the reader's events of one JSON value in UTF-8 to aHandler; false on invalid text.
template <typename Handler>
bool ReadJson(const QByteArray& aUtf8, Handler& aHandler) {
    rapidjson::MemoryStream memory(aUtf8.constData(), static_cast<size_t>(aUtf8.size()));
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
    rapidjson::Reader reader;
    return !reader.Parse<kJsonParseFlags>(input, aHandler).IsError();
}

// Builds the value tree from the reader's events. Containers are completed on a stack of their
// own and attached to their parent when they end.
class JsonTreeBuilder {
public:
    bool Null() { return add(JsonValue::MakeScalar(JsonValue::Kind::Null)); }
    bool Bool(bool aValue) {
        return add(aValue ? JsonValue::MakeScalar(JsonValue::Kind::True, QStringLiteral("true"))
                          : JsonValue::MakeScalar(JsonValue::Kind::False, QStringLiteral("false")));
    }
    // Numbers arrive as their text (the reader is told to keep it).
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const char* aText, rapidjson::SizeType aLength, bool) {
        return add(
            JsonValue::MakeScalar(JsonValue::Kind::Number, QString::fromLatin1(aText, aLength)));
    }
    bool String(const char* aText, rapidjson::SizeType aLength, bool) {
        return add(
            JsonValue::MakeScalar(JsonValue::Kind::String, QString::fromUtf8(aText, aLength)));
    }
    bool StartObject() { return open(JsonValue::Kind::Object); }
    bool Key(const char* aText, rapidjson::SizeType aLength, bool) {
        FKeys.push_back(QString::fromUtf8(aText, aLength));
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return closeContainer(); }
    bool StartArray() { return open(JsonValue::Kind::Array); }
    bool EndArray(rapidjson::SizeType) { return closeContainer(); }

    std::optional<JsonValue> TakeResult() { return std::move(FResult); }

private:
    bool open(JsonValue::Kind aKind) {
        if (static_cast<int>(FOpen.size()) >= kMaxJsonNesting) {
            return false;
        }
        FOpen.push_back(JsonValue::MakeContainer(aKind));
        return true;
    }
    bool closeContainer() {
        JsonValue done = std::move(FOpen.back());
        FOpen.pop_back();
        return add(std::move(done));
    }
    bool add(JsonValue aValue) {
        if (FOpen.empty()) {
            FResult = std::move(aValue);
            return true;
        }
        JsonValue& parent = FOpen.back();
        if (parent.isObject()) {
            parent.addMember(std::move(FKeys.back()), std::move(aValue));
            FKeys.pop_back();
        } else {
            parent.addItem(std::move(aValue));
        }
        return true;
    }

    std::vector<JsonValue> FOpen;
    // Keys of the members whose values are being read, innermost last.
    std::vector<QString> FKeys;
    std::optional<JsonValue> FResult;
};

}  // namespace

std::optional<JsonValue> ParseJson(const QByteArray& aUtf8) {
    JsonTreeBuilder builder;
    if (!ReadJson(aUtf8, builder)) {
        return std::nullopt;
    }
    return builder.TakeResult();
}

namespace {

// Follows the reader's events only as far as the nesting and the outer value's kind go.
class JsonKindFinder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, JsonKindFinder> {
public:
    bool Default() { return found(JsonValue::Kind::Null); }
    bool Null() { return found(JsonValue::Kind::Null); }
    bool Bool(bool aValue) {
        return found(aValue ? JsonValue::Kind::True : JsonValue::Kind::False);
    }
    bool RawNumber(const char*, rapidjson::SizeType, bool) {
        return found(JsonValue::Kind::Number);
    }
    bool String(const char*, rapidjson::SizeType, bool) { return found(JsonValue::Kind::String); }
    bool StartObject() { return open(JsonValue::Kind::Object); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(JsonValue::Kind::Array); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    JsonValue::Kind Kind() const { return FKind; }

private:
    bool found(JsonValue::Kind aKind) {
        if (FDepth == 0) {
            FKind = aKind;
        }
        return true;
    }
    // The same bound as the tree builder's.
    bool open(JsonValue::Kind aKind) {
        if (FDepth >= kMaxJsonNesting) {
            return false;
        }
        found(aKind);
        ++FDepth;
        return true;
    }
    bool close() {
        --FDepth;
        return true;
    }

    int FDepth = 0;
    JsonValue::Kind FKind = JsonValue::Kind::Null;
};

bool IsJsonBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The end of the string whose opening quote is at anAt, behind its closing quote.
qsizetype SkipJsonString(const QByteArray& aText, qsizetype anAt) {
    for (qsizetype at = anAt + 1; at < aText.size(); ++at) {
        if (aText[at] == '\\') {
            ++at;
        } else if (aText[at] == '"') {
            return at + 1;
        }
    }
    return aText.size();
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

std::optional<JsonValue::Kind> JsonKind(const QByteArray& aUtf8) {
    JsonKindFinder finder;
    if (!ReadJson(aUtf8, finder)) {
        return std::nullopt;
    }
    return finder.Kind();
}

JsonMemberCursor::JsonMemberCursor(QByteArray anObjectText) : FText(std::move(anObjectText)) {
    // Behind the opening brace. The reader skips the bytes of a UTF-8 byte order mark at the
    // front, each alone.
    qsizetype start = 0;
    for (const char mark : {'\xEF', '\xBB', '\xBF'}) {
        if (start < FText.size() && FText[start] == mark) {
            ++start;
        }
    }
    FAt = SkipJsonBlanks(FText, SkipJsonBlanks(FText, start) + 1);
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
    const std::optional<JsonValue> name =
        quotedName.contains('\\')
            ? ParseJson(QByteArray::fromRawData(quotedName.data(), quotedName.size()))
            : JsonValue::MakeScalar(JsonValue::Kind::String,
                                    QString::fromUtf8(quotedName.sliced(1, quotedName.size() - 2)));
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
    return RawMember{name->text(),
                     QByteArrayView(FText.constData() + valueStart, valueEnd - valueStart)};
}

std::optional<JsonValue::Member> JsonMemberCursor::next() {
    std::optional<RawMember> raw = nextRaw();
    if (!raw) {
        return std::nullopt;
    }
    std::optional<JsonValue> value =
        ParseJson(QByteArray::fromRawData(raw->Value.data(), raw->Value.size()));
    if (!value) {
        FAt = FText.size();
        return std::nullopt;
    }
    return JsonValue::Member(std::move(raw->Name), std::move(*value));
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

void JsonWriter::rawNumber(const QByteArray& aText) {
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
            rawNumber(aValue.text().toLatin1());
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
                key(m.first);
                value(m.second);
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
