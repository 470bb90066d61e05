/*
 * Stores typed per-user values in QSettings by turning each value into a tagged string and back
 * again. Each public call opens its section as a QSettings group through a scoped TSectionKey. The
 * value name is encoded so that a slash cannot create a nested group. A read goes through Decode;
 * a write goes through an Encode function, then a sync whose access error raises
 * ERegistryException. Typed reads go through ReadWithDefault, which stores the caller's default
 * when the value is missing or of another kind. String, variant and section reads only read.
 */
#include "foundation/system/registry_helper.h"

#include <QSettings>
#include <limits>

namespace {

// Missing is only an absent value; Other covers a non-string value, a missing or unknown tag, and
// a tagged number that does not parse.
enum class TValueKind { Missing, Integer, Float, Currency, String, Other };

// For a tagged number that failed to parse, text still holds the part after the tag; it is empty
// for Missing and for untagged values.
struct TStoredValue {
    TValueKind kind = TValueKind::Missing;
    QString text;  // after the tag
};

TStoredValue Decode(const QVariant& aRaw) {
    if (!aRaw.isValid()) {
        return {};
    }
    // A stored value that is not a string becomes an empty raw string here, so it fails the tag
    // check and counts as Other.
    const QString raw = aRaw.typeId() == QMetaType::QString ? aRaw.toString() : QString();
    if (raw.size() < 2 || raw.at(1) != u':') {
        return {TValueKind::Other, QString()};
    }
    const QString text = raw.mid(2);
    bool ok = false;
    // The number is parsed only to check it; the Parse functions read the kept text again. "i:42"
    // gives Integer with "42", "i:4x" gives Other, and "s:" gives String with empty text.
    switch (raw.at(0).unicode()) {
        case u's':
            return {TValueKind::String, text};
        case u'i':
            text.toInt(&ok);
            return {ok ? TValueKind::Integer : TValueKind::Other, text};
        case u'f':
            text.toDouble(&ok);
            return {ok ? TValueKind::Float : TValueKind::Other, text};
        case u'c':
            text.toLongLong(&ok);
            return {ok ? TValueKind::Currency : TValueKind::Other, text};
        default:
            return {TValueKind::Other, QString()};
    }
}

QString EncodeInteger(int32_t aValue) {
    return QStringLiteral("i:") + QString::number(aValue);
}
QString EncodeBool(bool aValue) {
    return EncodeInteger(aValue ? 1 : 0);
}
QString EncodeFloat(double aValue) {
    // Seventeen significant digits let any double be read back unchanged.
    return QStringLiteral("f:") + QString::number(aValue, 'g', 17);
}
QString EncodeCurrency(qel::Currency aValue) {
    return QStringLiteral("c:") + QString::number(aValue.scaled);
}
QString EncodeString(const QString& aValue) {
    return QStringLiteral("s:") + aValue;
}

bool ParseInteger(const TStoredValue& aStored, int32_t& aValue) {
    if (aStored.kind != TValueKind::Integer) {
        return false;
    }
    aValue = aStored.text.toInt();
    return true;
}

// Any nonzero integer reads as true, so "i:2" gives true; only "i:0" gives false.
bool ParseBool(const TStoredValue& aStored, bool& aValue) {
    int32_t value = 0;
    if (!ParseInteger(aStored, value)) {
        return false;
    }
    aValue = value != 0;
    return true;
}

bool ParseFloat(const TStoredValue& aStored, double& aValue) {
    if (aStored.kind != TValueKind::Float) {
        return false;
    }
    aValue = aStored.text.toDouble();
    return true;
}

bool ParseCurrency(const TStoredValue& aStored, qel::Currency& aValue) {
    if (aStored.kind != TValueKind::Currency) {
        return false;
    }
    aValue.scaled = aStored.text.toLongLong();
    return true;
}

// A "/" in a name would make a sub-group; value names may hold any character.
QString EncodeName(const QString& aID) {
    // The percent sign is escaped first; escaping the slash first would turn the "%" of each new
    // "%2F" into "%25", storing "a/b" as "a%252Fb".
    QString name = aID;
    return name.replace(u'%', QStringLiteral("%25")).replace(u'/', QStringLiteral("%2F"));
}

QString DecodeName(const QString& aName) {
    // The reverse order of EncodeName: "a%2Fb%25" becomes "a/b%".
    QString id = aName;
    return id.replace(QStringLiteral("%2F"), QStringLiteral("/"))
        .replace(QStringLiteral("%25"), QStringLiteral("%"));
}

// The section is open from construction to destruction. It cannot be opened when the settings
// cannot be written: the values could not be kept.
class TSectionKey {
public:
    // When the settings are not writable no group is begun, and callers test IsOpen before
    // touching values, so nothing lands in the root group.
    TSectionKey(QSettings& aReg, const QString& aSection) : FReg(aReg), FOpen(aReg.isWritable()) {
        if (FOpen) {
            FReg.beginGroup(aSection);
        }
    }
    ~TSectionKey() {
        if (FOpen) {
            FReg.endGroup();
        }
    }
    TSectionKey(const TSectionKey&) = delete;
    TSectionKey& operator=(const TSectionKey&) = delete;

    bool IsOpen() const { return FOpen; }
    TStoredValue Read(const QString& aID) const { return Decode(FReg.value(EncodeName(aID))); }

    // Every write is synced at once, so a failure raises in the call that caused it.
    void Write(const QString& aID, const QString& aStored) {
        FReg.setValue(EncodeName(aID), aStored);
        Flush(aID);
    }

    bool Remove(const QString& aID) {
        const QString name = EncodeName(aID);
        // An empty name or an absent value counts as nothing deleted, and nothing is synced.
        if (name.isEmpty() || !FReg.contains(name)) {
            return false;
        }
        FReg.remove(name);
        Flush(aID);
        return true;
    }

private:
    // After the sync only AccessError raises; other statuses, such as a format error, pass.
    void Flush(const QString& aID) {
        FReg.sync();
        if (FReg.status() == QSettings::AccessError) {
            throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(aID));
        }
    }

    QSettings& FReg;
    bool FOpen;
};

// Typed read: a missing or unreadable value gives aDefault, which is then stored. Never raises.
template <typename T, typename TParse, typename TEncode>
T ReadWithDefault(QSettings& aReg, const QString& aSection, const QString& aID, T aDefault,
                  TParse aParse, TEncode aEncode) {
    try {
        TSectionKey key(aReg, aSection);
        if (!key.IsOpen()) {
            return aDefault;
        }
        // The default also replaces a value of another kind: ReadInteger with default 5 on a
        // stored "s:abc" writes "i:5" and returns 5.
        T value{};
        if (aParse(key.Read(aID), value)) {
            return value;
        }
        key.Write(aID, aEncode(aDefault));
    } catch (const std::exception&) {
        // A failed write-back leaves the default as the answer.
    }
    return aDefault;
}

std::unique_ptr<QSettings> OpenUserSettings() {
    // The same scope and names each time, so Reopen reaches the same values at whatever path is
    // now set.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Qelvani Doredu Revuroro"),
                                       QStringLiteral("Orvyn"));
}

}  // namespace

TRegistryHelper::TRegistryHelper() : FReg(OpenUserSettings()) {}

void TRegistryHelper::Reopen() {
    // The former settings write out what they hold as they go.
    FReg = OpenUserSettings();
}

TRegistryHelper::~TRegistryHelper() = default;

bool TRegistryHelper::ReadBool(const QString& aSection, const QString& aID, bool aDefault) {
    return ReadWithDefault(*FReg, aSection, aID, aDefault, ParseBool, EncodeBool);
}

int32_t TRegistryHelper::ReadInteger(const QString& aSection, const QString& aID,
                                     int32_t aDefault) {
    return ReadWithDefault(*FReg, aSection, aID, aDefault, ParseInteger, EncodeInteger);
}

double TRegistryHelper::ReadFloat(const QString& aSection, const QString& aID, double aDefault) {
    return ReadWithDefault(*FReg, aSection, aID, aDefault, ParseFloat, EncodeFloat);
}

TDateTime TRegistryHelper::ReadDatetime(const QString& aSection, const QString& aID,
                                        TDateTime aDefault) {
    // A date-time goes through the float parse and encode, so it shares the "f:" tag with
    // ReadFloat and WriteFloat.
    return ReadWithDefault(*FReg, aSection, aID, aDefault, ParseFloat, EncodeFloat);
}

qel::Currency TRegistryHelper::ReadCurrency(const QString& aSection, const QString& aID,
                                            qel::Currency aDefault) {
    return ReadWithDefault(*FReg, aSection, aID, aDefault, ParseCurrency, EncodeCurrency);
}

QString TRegistryHelper::ReadString(const QString& aSection, const QString& aID,
                                    const QString& aDefault) {
    TSectionKey key(*FReg, aSection);
    if (!key.IsOpen()) {
        return aDefault;
    }
    const TStoredValue stored = key.Read(aID);
    // A stored "s:" reads as empty and gives aDefault, as any other kind does; unlike the typed
    // reads, nothing is written back.
    return stored.kind == TValueKind::String && !stored.text.isEmpty() ? stored.text : aDefault;
}

QVariant TRegistryHelper::ReadVariant(const QString& aSection, const QString& aID,
                                      const QVariant& aDefault) {
    TSectionKey key(*FReg, aSection);
    if (!key.IsOpen()) {
        return aDefault;
    }
    const TStoredValue stored = key.Read(aID);
    switch (stored.kind) {
        // A missing value gives an empty string, not aDefault; only a value of another kind, such
        // as "i:1", gives aDefault.
        case TValueKind::Missing:
            return QVariant(QString());
        case TValueKind::String:
            return QVariant(stored.text);
        default:
            return aDefault;
    }
}

QVariant TRegistryHelper::ReadVariant(const QString& aSection, const QString& aID) {
    return ReadVariant(aSection, aID, QVariant());
}

void TRegistryHelper::ReadSection(const QString& aSection, QStringList& alst) {
    TSectionKey key(*FReg, aSection);
    if (!key.IsOpen()) {
        return;
    }
    // When the section cannot be opened, alst keeps what it held; otherwise it is cleared even if
    // a value then fails.
    alst.clear();
    // childKeys lists only the names directly in the section's group; each is decoded to the
    // caller's ID, which Read encodes again.
    for (const QString& name : FReg->childKeys()) {
        alst.append(DecodeName(name));
    }
    for (QString& line : alst) {
        const TStoredValue stored = key.Read(line);
        if (stored.kind != TValueKind::String) {
            // On the first non-string value the list is left half done: earlier entries are
            // "name=value" lines, later ones are still bare names.
            throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(line));
        }
        // For example, a stored "s:on" under "Mode" becomes the line "Mode=on".
        line += u'=' + stored.text;
    }
}

void TRegistryHelper::WriteStored(const QString& aSection, const QString& aID,
                                  const QString& aStored) {
    TSectionKey key(*FReg, aSection);
    // When the section cannot be opened, the write is dropped without raising.
    if (key.IsOpen()) {
        key.Write(aID, aStored);
    }
}

void TRegistryHelper::WriteBool(const QString& aSection, const QString& aID, bool Value) {
    WriteStored(aSection, aID, EncodeBool(Value));
}

void TRegistryHelper::WriteInteger(const QString& aSection, const QString& aID, int32_t Value) {
    WriteStored(aSection, aID, EncodeInteger(Value));
}

void TRegistryHelper::WriteFloat(const QString& aSection, const QString& aID, double Value) {
    WriteStored(aSection, aID, EncodeFloat(Value));
}

void TRegistryHelper::WriteDatetime(const QString& aSection, const QString& aID, TDateTime Value) {
    WriteStored(aSection, aID, EncodeFloat(Value));
}

void TRegistryHelper::WriteCurrency(const QString& aSection, const QString& aID,
                                    qel::Currency Value) {
    WriteStored(aSection, aID, EncodeCurrency(Value));
}

void TRegistryHelper::WriteString(const QString& aSection, const QString& aID,
                                  const QString& Value) {
    WriteStored(aSection, aID, EncodeString(Value));
}

void TRegistryHelper::WriteVariant(const QString& aSection, const QString& aID,
                                   const QVariant& Value) {
    // A variant with no string conversion is also stored as an empty string.
    WriteString(aSection, aID, Value.toString());
}

void TRegistryHelper::WriteSection(const QString& aSection, const QStringList& alst) {
    TSectionKey key(*FReg, aSection);
    if (!key.IsOpen()) {
        return;
    }
    for (const QString& line : alst) {
        // Only the first "=" splits the line: "a=b=c" stores "b=c" under "a", while "=x" and a
        // line with no "=" are skipped. Each line is synced as it is written, so a failure raises
        // with the earlier lines kept.
        const qsizetype separator = line.indexOf(u'=');
        if (separator > 0) {
            key.Write(line.left(separator), EncodeString(line.mid(separator + 1)));
        }
    }
}

bool TRegistryHelper::Delete(const QString& aSection, const QString& aID, bool aDefault) {
    try {
        TSectionKey key(*FReg, aSection);
        // Remove gives false when the value is absent; a section that cannot be opened gives
        // aDefault.
        return key.IsOpen() ? key.Remove(aID) : aDefault;
    } catch (const std::exception&) {
        return aDefault;
    }
}

namespace qel {

TRegistryHelper& RegistryHelper() {
    // Created on the first call and destroyed at program exit; C++ runs the construction only
    // once.
    static TRegistryHelper instance;
    return instance;
}

}  // namespace qel
