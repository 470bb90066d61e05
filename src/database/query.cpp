/*
 * Runs SQL text through the owning connection and keeps the whole result in memory as rows of
 * QVariant cells, each converted to the form its column's kind holds. The text is kept as lines,
 * and its parameters are read again from it after every change. Fields read the current row, or
 * the edit buffer while a record is being edited; Edit or Insert fill that buffer, and Post turns
 * it into an insert or update statement that finds the row by its key or by all its values. Result
 * layouts are cached on the connection by SQL text, and Close keeps the fields as spares so that
 * reopening with the same layout hands back the same field objects. Blob streams reach the query
 * through a weak pointer to a shared slot that the destructor clears, so a stream that outlives
 * its query or its edit stores nothing.
 */
#include "database/query.h"

#include <QBuffer>
#include <QLocale>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

#include "foundation/text_utils.h"
#include "platform/ansi_codec.h"
#include "platform/crash_reporter.h"
#include "platform/numbers.h"

namespace qel {

namespace {

// Cells hold NULL as an invalid QVariant, integers and Booleans as qlonglong, floats,
// currencies and date-times (TDateTime, whole milliseconds) as double, text as QString and
// blobs as QByteArray. Values a column's kind cannot take stay as the driver gave them.

bool IsIntegral(const QVariant& aValue) {
    // Boolean counts as integral, so a bool QVariant passes every integer path below.
    const FieldKind kind = KindOfMetaType(aValue.metaType());
    return kind == FieldKind::Integer || kind == FieldKind::Boolean;
}

bool IsNumber(const QVariant& aValue) {
    // Only numeric metatypes count: text that looks like a number is not a number here.
    return IsIntegral(aValue) || KindOfMetaType(aValue.metaType()) == FieldKind::Float;
}

// The type of a value read inline: every cell of every row is asked this a few times.
int TypeOf(const QVariant& aValue) {
    // An invalid QVariant reports QMetaType::UnknownType, which IsNull below takes as NULL.
    return aValue.data_ptr().type().id();
}

// As the drivers bind: a null QString or QByteArray is NULL too.
bool IsNull(const QVariant& aValue) {
    // A set null flag answers at once, before any look at the type.
    if (aValue.data_ptr().is_null) {
        return true;
    }
    switch (TypeOf(aValue)) {
        case QMetaType::UnknownType:
            return true;
        case QMetaType::QString:
            // Only a null QString is NULL; an empty but non-null one such as QStringLiteral("") is
            // a value.
            return static_cast<const QString*>(aValue.constData())->isNull();
        case QMetaType::QByteArray:
            return static_cast<const QByteArray*>(aValue.constData())->isNull();
        case QMetaType::LongLong:
        case QMetaType::Double:
        case QMetaType::Int:
        case QMetaType::Bool:
            // Numbers and Booleans are never null once the flag is clear, so they skip the general
            // isNull call.
            return false;
        default:
            // A null pointer type is null too.
            return aValue.isNull();
    }
}

TDateTime WholeMilliseconds(double aValue) {
    // NaN, infinities and magnitudes above 3e6 raise EConvertError before the millisecond
    // conversion sees them.
    if (!std::isfinite(aValue) || std::fabs(aValue) > 3e6) {
        throw EConvertError(QStringLiteral("%1 is not a valid date and time").arg(aValue));
    }
    // The trip through DateTimeToMs and back puts the value on whole milliseconds, so cells stored
    // this way compare equal to values converted the same way.
    return MsToDateTime(DateTimeToMs(aValue));
}

QString FloatText(double aValue) {
    // Uses 'g' format with 15 significant digits, so 0.5 gives "0.5" and 1e20 gives "1e+20".
    return QString::number(aValue, 'g', 15);
}

// NULL gives 0, integers pass as they are, floats go through Round, and text is trimmed and
// parsed, so " 42 " gives 42; text such as "4.5" or "abc" raises EConvertError.
int64_t ToInt64(const QVariant& aValue) {
    if (IsNull(aValue)) {
        return 0;
    }
    if (IsIntegral(aValue)) {
        return aValue.toLongLong();
    }
    if (IsNumber(aValue)) {
        return Round(aValue.toDouble());
    }
    if (aValue.typeId() == QMetaType::QString) {
        bool ok = false;
        const int64_t value = aValue.toString().trimmed().toLongLong(&ok);
        if (ok) {
            return value;
        }
    }
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(aValue.toString()));
}

double ToDouble(const QVariant& aValue) {
    if (IsNull(aValue)) {
        return 0;
    }
    if (IsNumber(aValue)) {
        return aValue.toDouble();
    }
    if (aValue.typeId() == QMetaType::QString) {
        bool ok = false;
        // Parsed in the C locale, so "1.5" reads the same whatever the user's locale is, while
        // "1,5" fails and raises.
        const double value = QLocale::c().toDouble(aValue.toString().trimmed(), &ok);
        if (ok) {
            return value;
        }
    }
    throw EConvertError(
        QStringLiteral("'%1' is not a valid floating point value").arg(aValue.toString()));
}

// Numbers are taken to be TDateTime values already, a QDate counts from the start of its day, and
// text goes through SqlTextToDateTime; NULL gives 0.
TDateTime ToDateTime(const QVariant& aValue) {
    if (IsNull(aValue)) {
        return 0;
    }
    if (IsNumber(aValue)) {
        return aValue.toDouble();
    }
    if (aValue.typeId() == QMetaType::QDateTime) {
        return QDateTimeToDateTime(aValue.toDateTime());
    }
    if (aValue.typeId() == QMetaType::QDate) {
        return QDateTimeToDateTime(aValue.toDate().startOfDay());
    }
    TDateTime value = 0;
    if (aValue.typeId() == QMetaType::QString && SqlTextToDateTime(aValue.toString(), value)) {
        return value;
    }
    throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(aValue.toString()));
}

// The kind changes only two cases: numbers in a DateTime column are formatted as dates, and
// integers in a Boolean column become "True" or "False". NULL gives a null QString.
QString ToText(const QVariant& aValue, FieldKind aKind) {
    if (IsNull(aValue)) {
        return {};
    }
    if (aKind == FieldKind::DateTime && IsNumber(aValue)) {
        return FormatDateTime(QString(), aValue.toDouble());
    }
    if (aKind == FieldKind::Boolean && IsIntegral(aValue)) {
        return aValue.toLongLong() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    }
    if (aValue.typeId() == QMetaType::Double || aValue.typeId() == QMetaType::Float) {
        return FloatText(aValue.toDouble());
    }
    if (aValue.typeId() == QMetaType::QByteArray) {
        // Byte arrays are read as Windows-1252 text.
        return FromWindows1252(aValue.toByteArray());
    }
    return aValue.toString();
}

// A value from the driver in the form the column's cells hold.
QVariant NormalizeCell(const QVariant& aRaw, FieldKind aKind) {
    // Example: a Boolean column whose driver returns 5 holds qlonglong 1, while a Float column
    // that gets non-numeric text keeps that text.
    if (IsNull(aRaw)) {
        return {};
    }
    switch (aKind) {
        case FieldKind::String:
            // A number that the driver returns for a String column is turned into its text by
            // ToText.
            return aRaw.typeId() == QMetaType::QString ? aRaw : QVariant(ToText(aRaw, aKind));
        case FieldKind::Integer:
            if (IsIntegral(aRaw)) {
                return qlonglong{aRaw.toLongLong()};
            }
            break;
        case FieldKind::Boolean:
            if (IsIntegral(aRaw)) {
                return qlonglong{aRaw.toLongLong() != 0 ? 1 : 0};
            }
            break;
        case FieldKind::Float:
        case FieldKind::Currency:
            if (IsNumber(aRaw)) {
                return aRaw.toDouble();
            }
            break;
        case FieldKind::DateTime:
            try {
                // A number, QDateTime, QDate or date text all end up as a double on whole
                // milliseconds.
                return WholeMilliseconds(ToDateTime(aRaw));
            } catch (const EConvertError&) {
                // Text that is no date-time stays as it is.
            }
            break;
        case FieldKind::Blob:
        case FieldKind::Other:
            break;
    }
    return aRaw;
}

// A value written to a column, in the form its cells hold. Raises EConvertError when the
// column cannot take it.
QVariant CoerceCell(QVariant aValue, FieldKind aKind, int aSize) {
    if (IsNull(aValue)) {
        return {};
    }
    // Most values come in the form their column holds: every field of every saved row.
    const int type = TypeOf(aValue);
    // A String value passes unchanged only when it fits aSize; zero or less means no limit.
    if ((aKind == FieldKind::Integer && type == QMetaType::LongLong) ||
        ((aKind == FieldKind::Float || aKind == FieldKind::Currency) &&
         type == QMetaType::Double) ||
        (aKind == FieldKind::String && type == QMetaType::QString &&
         (aSize <= 0 || static_cast<const QString*>(aValue.constData())->size() <= aSize))) {
        return aValue;
    }
    switch (aKind) {
        case FieldKind::String: {
            // Text longer than the column is cut, so "abcdefg" in a column of size 5 is stored as
            // "abcde".
            QString text = ToText(aValue, FieldKind::Other);
            if (aSize > 0 && text.size() > aSize) {
                text.truncate(aSize);
            }
            return text;
        }
        case FieldKind::Integer:
            return qlonglong{ToInt64(aValue)};
        case FieldKind::Boolean:
            // "true" and "false" are matched after trimming and ignoring case; other text goes
            // through ToInt64, so "1" gives 1 and "yes" raises EConvertError.
            if (aValue.typeId() == QMetaType::QString) {
                const QString text = aValue.toString().trimmed();
                if (text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) {
                    return qlonglong{1};
                }
                if (text.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) {
                    return qlonglong{0};
                }
            }
            return qlonglong{ToInt64(aValue) != 0 ? 1 : 0};
        case FieldKind::Float:
        case FieldKind::Currency:
            return ToDouble(aValue);
        case FieldKind::DateTime:
            // Unlike NormalizeCell, text that is no date raises here instead of being kept.
            return WholeMilliseconds(ToDateTime(aValue));
        case FieldKind::Blob:
            // Text written to a blob column is stored as its Windows-1252 bytes.
            return aValue.typeId() == QMetaType::QString ? ToWindows1252(aValue.toString())
                                                         : aValue.toByteArray();
        case FieldKind::Other:
            break;
    }
    return aValue;
}

// NULL equals only NULL. Other values are compared after converting both to the column's kind, so
// qlonglong 1 and double 1.0 match in an Integer column, and date-times match when they agree to
// the millisecond.
bool SameCell(const QVariant& aLeft, const QVariant& aRight, FieldKind aKind) {
    const bool leftNull = IsNull(aLeft);
    const bool rightNull = IsNull(aRight);
    if (leftNull || rightNull) {
        return leftNull == rightNull;
    }
    try {
        switch (aKind) {
            case FieldKind::Integer:
            case FieldKind::Boolean:
                return ToInt64(aLeft) == ToInt64(aRight);
            case FieldKind::Float:
            case FieldKind::Currency:
                return ToDouble(aLeft) == ToDouble(aRight);
            case FieldKind::DateTime:
                return DateTimeToMs(ToDateTime(aLeft)) == DateTimeToMs(ToDateTime(aRight));
            case FieldKind::String:
                return ToText(aLeft, aKind) == ToText(aRight, aKind);
            case FieldKind::Blob:
                // Blobs are compared byte for byte.
                return aLeft.toByteArray() == aRight.toByteArray();
            case FieldKind::Other:
                break;
        }
    } catch (const EConvertError&) {
        // Values of different forms differ.
        return false;
    }
    // Other kinds fall back to QVariant equality.
    return aLeft == aRight;
}

// A cell as the driver binds it: NULL typed after the column so that servers accept it.
QVariant BindCell(const QVariant& aCell, FieldKind aKind, SqlDialect aDialect) {
    // A NULL comes back as an invalid QVariant of the column's type, not an untyped one.
    if (IsNull(aCell)) {
        switch (aKind) {
            case FieldKind::String:
                return QVariant(QMetaType::fromType<QString>());
            case FieldKind::Integer:
            case FieldKind::Boolean:
                return QVariant(QMetaType::fromType<qlonglong>());
            case FieldKind::Float:
            case FieldKind::Currency:
                return QVariant(QMetaType::fromType<double>());
            case FieldKind::DateTime:
                // On SQLite a NULL date-time is bound as a null string; other dialects get a null
                // QDateTime.
                return aDialect == SqlDialect::SQLite ? QVariant(QMetaType::fromType<QString>())
                                                      : QVariant(QMetaType::fromType<QDateTime>());
            case FieldKind::Blob:
                return QVariant(QMetaType::fromType<QByteArray>());
            case FieldKind::Other:
                return {};
        }
    }
    if (aKind == FieldKind::DateTime && IsNumber(aCell)) {
        // A date-time that is not NULL is turned into the dialect's SQL form; every other cell is
        // bound as it is held.
        return DateTimeToSqlValue(aCell.toDouble(), aDialect);
    }
    return aCell;
}

Currency ToCurrency(double aValue) {
    // Scaled by 10000 and passed through Round, so 1.5 becomes 15000.
    return Currency{Round(aValue * 10000.0)};
}

double FromCurrency(Currency aValue) {
    // The inverse of ToCurrency: 15000 gives 1.5.
    return static_cast<double>(aValue.scaled) / 10000.0;
}

}  // namespace

// A blob held in memory; a writing stream puts its bytes into the field when it is closed.
class BlobStream final : public QBuffer {
public:
    // Holds a weak reference to the query's FSelf slot and the edit serial at creation. Read and
    // ReadWrite start with the field's bytes, while Write starts empty. Both writing modes store
    // back.
    BlobStream(TqelQuery& aQuery, int anIndex, BlobStreamMode aMode, const QByteArray& aData)
        : FQuery(aQuery.FSelf), FIndex(anIndex), FSerial(aQuery.FEditSerial) {
        if (aMode != BlobStreamMode::Write) {
            setData(aData);
        }
        FWriting = aMode != BlobStreamMode::Read;
        open(aMode == BlobStreamMode::Read    ? QIODevice::ReadOnly
             : aMode == BlobStreamMode::Write ? QIODevice::WriteOnly
                                              : QIODevice::ReadWrite);
    }
    // Storing in the destructor too means that a writing stream that is dropped without close
    // still hands over its bytes.
    ~BlobStream() override { Store(); }
    void close() override {
        Store();
        QBuffer::close();
    }

private:
    // Stores at most once, because FWriting is cleared first. Nothing is stored when the query is
    // gone, when the edit that opened the stream has ended or been replaced (the serial differs),
    // or when no edit is under way.
    void Store() {
        const std::shared_ptr<TqelQuery*> query = FQuery.lock();
        if (!FWriting || !query || !*query) {
            return;
        }
        FWriting = false;
        TqelQuery& owner = **query;
        if (owner.FEditSerial == FSerial && owner.FState != DataSetState::Browse &&
            owner.FState != DataSetState::Inactive) {
            owner.StoreCell(FIndex, buffer());
        }
    }

    // Points at the shared slot that holds the query pointer, which the query's destructor sets to
    // null.
    std::weak_ptr<TqelQuery*> FQuery;
    int FIndex;
    // FEditSerial as it was when the stream was made; BeginEdit and EndEdit both change it.
    uint64_t FSerial;
    bool FWriting = false;
};

bool QueryField::IsNull() const {
    // No current cell, because there is no row or the index is past its end, counts as NULL.
    const QVariant* cell = FQuery->CurrentCell(FIndex);
    return !cell || qel::IsNull(*cell);
}

QVariant QueryField::Value() const {
    const QVariant* cell = FQuery->CurrentCell(FIndex);
    // NULL of any form, such as a null QString, is returned as an invalid QVariant.
    return cell && !qel::IsNull(*cell) ? *cell : QVariant();
}

QString QueryField::AsString() const {
    return ToText(Value(), FKind);
}

int32_t QueryField::AsInteger() const {
    const QVariant value = Value();
    // Floats are rounded by RoundToInt32; integers and parsed text go through the 64-bit ToInt64
    // and are then cast to 32 bits.
    return IsNumber(value) && !IsIntegral(value) ? RoundToInt32(value.toDouble())
                                                 : static_cast<int32_t>(ToInt64(value));
}

double QueryField::AsFloat() const {
    return ToDouble(Value());
}

TDateTime QueryField::AsDateTime() const {
    return ToDateTime(Value());
}

bool QueryField::AsBoolean() const {
    // Goes through AsInteger, so text such as "true" in the cell raises EConvertError instead of
    // reading as true.
    return AsInteger() != 0;
}

Currency QueryField::AsCurrency() const {
    // Goes through the double value, with the scaling and rounding of ToCurrency.
    return ToCurrency(AsFloat());
}

QByteArray QueryField::AsBytes() const {
    const QVariant value = Value();
    // Text in the cell is handed back as its Windows-1252 bytes.
    return value.typeId() == QMetaType::QString ? ToWindows1252(value.toString())
                                                : value.toByteArray();
}

void QueryField::setValue(const QVariant& aValue) {
    // Needs an edit under way, because CheckEditing throws otherwise. Unlike TqelQuery::WriteField
    // it does not start one itself.
    FQuery->CheckEditing();
    if (FReadOnly) {
        throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(FName));
    }
    // Coercing to the column's kind and size may raise EConvertError; StoreCell also marks the
    // column as assigned, so an insert sends it.
    FQuery->StoreCell(FIndex, CoerceCell(aValue, FKind, FSize));
}

void QueryField::setAsDateTime(TDateTime aValue) {
    // DateTime, Float and Other columns take the number itself; any other kind, such as a String
    // column, gets the FormatDateTime text.
    setValue(FKind == FieldKind::DateTime || FKind == FieldKind::Float || FKind == FieldKind::Other
                 ? QVariant(aValue)
                 : QVariant(FormatDateTime(QString(), aValue)));
}

void QueryField::setAsCurrency(Currency aValue) {
    // The scaled value is divided by 10000 back into a double before being coerced like any other
    // value.
    setValue(FromCurrency(aValue));
}

}  // namespace qel

using qel::DataSetState;
using qel::FieldKind;

TqelQuery::TqelQuery(TqelDatabaseConnection* AOwner)
    : FDatabaseConnection(AOwner), FSelf(std::make_shared<TqelQuery*>(this)) {
    FNameHints.fill(-1);
    qel::Assert(AOwner != nullptr, QStringLiteral("A TqelQuery needs a database connection."));
}

TqelQuery::~TqelQuery() {
    *FSelf = nullptr;
    Close();
}

// ---- SQL text -------------------------------------------------------------------------------

QString TqelQuery::Text() const {
    // FText holds every line followed by "\r\n", whatever line breaks the text was given with.
    return FText;
}

// Closes first, so setting text discards the result and any unposted edit.
void TqelQuery::setText(const QString& aValue) {
    Close();
    FLines.clear();
    QString text = aValue;
    // CRLF is replaced before lone CR, so "a\r\nb" gives two lines and not three.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    if (text.endsWith(u'\n')) {
        // One trailing line break is dropped, so "a\nb\n" gives the lines "a" and "b".
        text.chop(1);
    }
    // An empty text has no lines, rather than the one empty line that splitting "" would give.
    if (!aValue.isEmpty()) {
        FLines = text.split(u'\n');
    }
    // Resetting the counters makes the next condition start with " where " and the next OrderBy
    // start with "order by".
    FWhereCount = 0;
    FOrderByCount = 0;
    TextChanged();
}

void TqelQuery::Clear() {
    setText(QString());
}

void TqelQuery::AddLine(const QString& aValue) {
    // Closes the result and appends to FText instead of rebuilding it from every line.
    Close();
    FLines << aValue;
    TextChanged(&aValue);
}

void TqelQuery::TextChanged(const QString* anAddedLine) {
    if (anAddedLine) {
        FText += *anAddedLine + QStringLiteral("\r\n");
    } else {
        FText.clear();
        for (const QString& line : FLines) {
            FText += line + QStringLiteral("\r\n");
        }
    }
    // Parameters are read again from the text; those that stay keep their values. A text
    // without a colon has none.
    if (!FText.contains(u':')) {
        FParams.clear();
        return;
    }
    std::vector<std::unique_ptr<qel::QueryParam>> params;
    // Parameters follow the order in which ParamNamesOf returns them. A kept parameter keeps its
    // value, and new names start as fresh QueryParams.
    for (const QString& name : FDatabaseConnection->ParamNamesOf(Text())) {
        std::unique_ptr<qel::QueryParam> param;
        for (auto& old : FParams) {
            // A moved-from slot is null, so each old parameter is reused at most once.
            if (old && qel::SameName(old->Name(), name)) {
                param = std::move(old);
                break;
            }
        }
        params.push_back(param ? std::move(param) : std::make_unique<qel::QueryParam>(name));
    }
    FParams = std::move(params);
}

void TqelQuery::AddCondition(const QString& aCondition, bool aDoAnd) {
    // Example: two calls give the lines " where ", "A like :A", " and " and "B like :B".
    AddLine(FWhereCount == 0 ? QStringLiteral(" where ")
            : aDoAnd         ? QStringLiteral(" and ")
                             : QStringLiteral(" or "));
    AddLine(aCondition);
    ++FWhereCount;
}

void TqelQuery::Where(const QString& aFieldName, const QString& aValue, bool aDoAnd,
                      bool aRequired) {
    // A parameter of that name, whether in the written text or added earlier, just takes the new
    // value and no line is added.
    if (qel::QueryParam* param = FindParam(aFieldName)) {
        param->setValue(aValue);
        return;
    }
    // An empty value with aRequired false adds no condition.
    if (aValue.isEmpty() && !aRequired) {
        return;
    }
    // The condition is a prefix match: "Sm" is bound as "Sm%". AddLine has read the parameters
    // again, so the lookup below finds the new :name.
    AddCondition(aFieldName + QStringLiteral(" like :") + aFieldName, aDoAnd);
    if (qel::QueryParam* param = FindParam(aFieldName)) {
        param->setValue(aValue + u'%');
    }
}

void TqelQuery::Where(const QString& aFieldName, int32_t aValue, bool aDoAnd, bool aRequired) {
    if (qel::QueryParam* param = FindParam(aFieldName)) {
        param->setValue(qlonglong{aValue});
        return;
    }
    // Zero counts as no filter unless aRequired is set.
    if (aValue == 0 && !aRequired) {
        return;
    }
    AddCondition(aFieldName + QStringLiteral(" = :") + aFieldName, aDoAnd);
    if (qel::QueryParam* param = FindParam(aFieldName)) {
        param->setValue(qlonglong{aValue});
    }
}

void TqelQuery::Where(const QString& aFieldName, TDateTime aValue, bool aDoAnd, bool aRequired) {
    if (qel::QueryParam* param = FindParam(aFieldName)) {
        param->setAsDateTime(aValue);
        return;
    }
    // A zero date counts as no filter unless aRequired is set.
    if (aValue == 0 && !aRequired) {
        return;
    }
    AddCondition(aFieldName + QStringLiteral(" = :") + aFieldName, aDoAnd);
    if (qel::QueryParam* param = FindParam(aFieldName)) {
        param->setAsDateTime(aValue);
    }
}

// An existing parameter takes 1 or 0; otherwise only true adds a condition, "= 1", and false adds
// none.
void TqelQuery::Where(const QString& aFieldName, bool aValue, bool aDoAnd) {
    if (qel::QueryParam* param = FindParam(aFieldName)) {
        param->setValue(qlonglong{aValue ? 1 : 0});
        return;
    }
    if (!aValue) {
        return;
    }
    AddCondition(aFieldName + QStringLiteral(" = :") + aFieldName, aDoAnd);
    if (qel::QueryParam* param = FindParam(aFieldName)) {
        param->setValue(qlonglong{1});
    }
}

void TqelQuery::WhereIsNull(const QString& aFieldName, bool aNot, bool aDoAnd) {
    // An existing parameter of that name is set to NULL instead, and no clause is added.
    if (qel::QueryParam* param = FindParam(aFieldName)) {
        param->Clear();
        return;
    }
    // Adds "(name is null)", or "not (name is null)" when aNot is set; no parameter is involved.
    AddCondition((aNot ? QStringLiteral("not (") : QStringLiteral("(")) + aFieldName +
                     QStringLiteral(" is null)"),
                 aDoAnd);
}

// Lines go to the end of the text, so conditions added after OrderBy land after the order-by
// lines; Where calls must come first.
void TqelQuery::OrderBy(const QString& aFieldName, bool Ascending) {
    if (FOrderByCount == 0) {
        AddLine(QStringLiteral("order by"));
    }
    // Example: OrderBy("A") then OrderBy("B", false) gives "order by", "A" and ", B desc".
    AddLine((FOrderByCount > 0 ? QStringLiteral(", ") : QString()) + aFieldName +
            (Ascending ? QString() : QStringLiteral(" desc")));
    ++FOrderByCount;
}

// ---- Running --------------------------------------------------------------------------------

std::vector<qel::BoundValue> TqelQuery::BoundParams() const {
    // One value per parameter, in the parameters' order, named as in the text.
    std::vector<qel::BoundValue> values;
    const qel::SqlDialect dialect = FDatabaseConnection->Dialect();
    for (const auto& param : FParams) {
        QVariant value = param->Value();
        if (param->IsDateTime()) {
            // Date-time parameters are bound in the dialect's SQL form; a NULL one stays an
            // invalid QVariant.
            value = qel::IsNull(value) ? QVariant()
                                       : qel::DateTimeToSqlValue(value.toDouble(), dialect);
        }
        values.push_back({param->Name(), value});
    }
    return values;
}

void TqelQuery::Open() {
    // An open query is not run again; Close first to read fresh rows.
    if (Active()) {
        return;
    }
    try {
        OpenOnce();
        // A success clears the error kept by an earlier failure.
        FLastError.clear();
        return;
    } catch (const EProviderError& e) {
        // The first failure's message is kept, both for LastError and for the throw if the
        // reconnect fails.
        FLastError = e.Message();
        // Reconnecting would end the open transaction, and every later statement of it would
        // commit on its own: the transaction's owner rolls back and answers the failure instead.
        if (FDatabaseConnection->InTransaction()) {
            throw;
        }
    }
    // The connection may have broken: reconnect and try once more. Failures of the reconnect
    // and of the second attempt reach the caller; an empty result here would be taken for
    // "no rows" and could make callers write empty lists.
    FDatabaseConnection->Disconnect();
    FDatabaseConnection->Connect();
    if (!FDatabaseConnection->Active()) {
        // The reconnect raised nothing but left the connection inactive, so the first failure is
        // reported.
        throw EProviderError(FLastError);
    }
    // Exceptions of this second try reach the caller as they are.
    OpenOnce();
}

void TqelQuery::OpenOnce() {
    const QString sql = Text();
    QSqlQuery query = FDatabaseConnection->Execute(sql, BoundParams());
    // Statements that return no rows raise EDatabaseError, which Open does not catch, so no
    // reconnect is tried for them.
    if (!query.isSelect()) {
        throw EDatabaseError(QStringLiteral("The statement returns no rows to open"));
    }
    const QSqlRecord record = query.record();
    const int count = record.count();
    std::vector<std::vector<QVariant>> rows;
    // Every row is read into memory in the driver's form first; the conversion to column kinds
    // waits for the layout.
    while (query.next()) {
        std::vector<QVariant> row(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            row[static_cast<size_t>(i)] = query.value(i);
        }
        rows.push_back(std::move(row));
    }
    // The server may serve one statement at a time: done with this one before asking more.
    query.finish();

    // A cached layout is matched on dialect and column count only; the loop below relies on it
    // having exactly count columns.
    std::shared_ptr<const qel::ResultLayout> layout = LayoutOf(sql, record);
    for (auto& row : rows) {
        for (size_t i = 0; i < layout->Columns.size(); ++i) {
            row[i] = qel::NormalizeCell(row[i], layout->Columns[i].Kind);
        }
    }
    // State changes only after every step above has succeeded; a throw earlier leaves the query
    // closed.
    FLayout = std::move(layout);
    FRows = std::move(rows);
    MakeFields();
    FState = DataSetState::Browse;
    // The first row becomes current; with no rows, position is -1 and both Eof and Bof are set.
    FRecNo = FRows.empty() ? -1 : 0;
    FEof = FBof = FRows.empty();
}

std::shared_ptr<const qel::ResultLayout> TqelQuery::LayoutOf(const QString& aSql,
                                                             const QSqlRecord& aRecord) {
    const qel::SqlDialect dialect = FDatabaseConnection->Dialect();
    const int count = aRecord.count();
    // Layouts are cached on the connection by SQL text and reused when dialect and column count
    // still match.
    std::shared_ptr<const qel::ResultLayout> known = FDatabaseConnection->LayoutOf(aSql);
    if (known && known->Dialect == dialect && known->Columns.size() == static_cast<size_t>(count)) {
        return known;
    }

    auto layout = std::make_shared<qel::ResultLayout>();
    layout->Dialect = dialect;
    const qel::SelectTable source = FDatabaseConnection->SelectTableOf(aSql);
    const qel::TableInfo* table = nullptr;
    // ReadOnlyReason comes from the table lookup; it becomes the message when CheckCanModify
    // refuses a change.
    layout->ReadOnlyReason = source.Reason;
    if (!source.Table.isEmpty()) {
        table = &FDatabaseConnection->TableInfoOf(source.Schema, source.Table);
        // Table info with no columns means the table is unknown, which leaves every column
        // read-only.
        if (table->Columns.empty()) {
            table = nullptr;
            layout->ReadOnlyReason = QStringLiteral("its table %1 is not known").arg(source.Table);
        }
    }
    const bool sqlite = dialect == qel::SqlDialect::SQLite;
    std::vector<qel::ResultColumn>& columns = layout->Columns;
    int keys = 0;
    for (int i = 0; i < count; ++i) {
        qel::ResultColumn column;
        column.Name = aRecord.fieldName(i);
        // A result column is writable (Base) only when the source table has a column of that name,
        // which then supplies its kind, size and key flag.
        const qel::TableColumn* base = table ? table->Find(column.Name) : nullptr;
        // A second column of the same name is a computed one.
        const int earlier = layout->Names.Find(column.Name);
        // Only a second column of a name that is already matched loses the table's column.
        if (base && earlier >= 0 && columns[static_cast<size_t>(earlier)].Base) {
            base = nullptr;
        }
        if (base) {
            column.Kind = base->Kind;
            column.Size = base->Size;
            column.Base = true;
            column.Key = base->Key;
        } else if (!sqlite) {
            const QSqlField field = aRecord.field(i);
            column.Kind = qel::KindOfMetaType(field.metaType());
            column.Size =
                column.Kind == FieldKind::String && field.length() > 0 && field.length() <= 8000
                    ? static_cast<int>(field.length())
                    : 0;
        }
        column.QuotedName = qel::QuoteIdentifier(column.Name, dialect);
        // Parameter names come from the position, not the name: column 3 binds :qel_value3 and
        // :qel_key3, so odd column names never enter parameter names.
        column.ValueParam = QStringLiteral("qel_value%1").arg(i);
        column.KeyParam = QStringLiteral("qel_key%1").arg(i);
        if (column.Base && column.Key) {
            layout->HasKey = true;
            ++keys;
            // Holds the last key's index when it is Integer; the check below drops it unless
            // exactly one key column exists.
            layout->IdentityColumn = column.Kind == FieldKind::Integer ? i : -1;
        }
        layout->DottedNames = layout->DottedNames || column.Name.contains(u'.');
        layout->Names.Add(column.Name, i);
        columns.push_back(std::move(column));
    }
    if (keys != 1) {
        layout->IdentityColumn = -1;
    }
    // Table is set only for a known table, and CheckCanModify tests exactly that field.
    if (table) {
        layout->Schema = source.Schema;
        layout->Table = source.Table;
        const QString quoted = qel::QuoteIdentifier(source.Table, dialect);
        // SQLite ignores the schema; other dialects get "schema"."table" when a schema is given.
        layout->QuotedTable = source.Schema.isEmpty() || sqlite
                                  ? quoted
                                  : qel::QuoteIdentifier(source.Schema, dialect) + u'.' + quoted;
    }
    // Stored for later queries with the same text and for OpenEmpty.
    FDatabaseConnection->RememberLayout(aSql, layout);
    return layout;
}

void TqelQuery::MakeFields() {
    // Same layout object as at the last Close: the same field objects come back, so QueryField
    // pointers that callers kept still work.
    if (FSpareLayout == FLayout) {
        FFields = std::move(FSpareFields);
        for (const auto& field : FFields) {
            // Read-only is set again from the layout, undoing SetFieldAsInteger's clearing of it.
            field->setReadOnly(!FLayout->Columns[static_cast<size_t>(field->Index())].Base);
        }
    } else {
        FFields.clear();
        FFields.reserve(FLayout->Columns.size());
        for (size_t i = 0; i < FLayout->Columns.size(); ++i) {
            const qel::ResultColumn& column = FLayout->Columns[i];
            FFields.push_back(std::unique_ptr<qel::QueryField>(new qel::QueryField(
                this, static_cast<int>(i), column.Name, column.Kind, column.Size, !column.Base)));
        }
    }
    // The spares are dropped either way, so reuse only reaches back to the last Close.
    FSpareLayout.reset();
    FSpareFields.clear();
}

const std::vector<qel::ResultColumn>& TqelQuery::Columns() const {
    // A closed query answers with an empty list.
    static const std::vector<qel::ResultColumn> none;
    return FLayout ? FLayout->Columns : none;
}

// Opens with no rows and no statement run, using the layout cached for the same text. Returns
// false when already open, when no layout is cached, or when it was made for another dialect.
bool TqelQuery::OpenEmpty() {
    if (Active()) {
        return false;
    }
    std::shared_ptr<const qel::ResultLayout> layout = FDatabaseConnection->LayoutOf(Text());
    if (!layout || layout->Dialect != FDatabaseConnection->Dialect()) {
        return false;
    }
    FLayout = std::move(layout);
    FRows.clear();
    MakeFields();
    FLastError.clear();
    FState = DataSetState::Browse;
    FRecNo = -1;
    FEof = FBof = true;
    return true;
}

void TqelQuery::Close() {
    if (!Active()) {
        return;
    }
    // An edit under way is dropped, not posted.
    EndEdit();
    FState = DataSetState::Inactive;
    // Fields and layout are kept as spares for MakeFields; text and parameters stay as they are.
    FSpareFields = std::move(FFields);
    FFields.clear();
    FSpareLayout = std::move(FLayout);
    FLayout.reset();
    FRows.clear();
    FRecNo = -1;
    FEof = FBof = true;
}

// Runs the text with its parameters and reads no rows. Unlike Open, it neither closes the query
// nor retries after a failure.
int TqelQuery::ExecSQL() {
    QSqlQuery query = FDatabaseConnection->Execute(Text(), BoundParams());
    // QSqlQuery gives -1 when the count cannot be known.
    const int rows = query.numRowsAffected();
    // Long runs of statements must not look like a frozen program.
    qel::CrashReporter::ResetFreezeWatchdog();
    return rows;
}

void TqelQuery::setTimeout(int aValue) {
    FTimeout = aValue;
    // The timeout is set on the connection, not only on this query.
    FDatabaseConnection->setCommandTimeout(aValue);
}

QString TqelQuery::LastError() {
    // Reading the error clears it, so a second call gives an empty string.
    QString error = FLastError;
    FLastError.clear();
    return error;
}

// ---- Moving ---------------------------------------------------------------------------------

void TqelQuery::CheckBrowseMode() {
    // A closed query throws, and a pending edit is posted first, so moving commits changes; if
    // Post throws, nothing moves.
    if (!Active()) {
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    }
    if (FState == DataSetState::Edit || FState == DataSetState::Insert) {
        Post();
    }
}

void TqelQuery::First() {
    CheckBrowseMode();
    // Bof is set even with rows; Eof is set only when there are none.
    FRecNo = FRows.empty() ? -1 : 0;
    FBof = true;
    FEof = FRows.empty();
}

void TqelQuery::Next() {
    CheckBrowseMode();
    // At the last row Next sets Eof without moving, so the last row stays current; the same holds
    // for an empty result at position -1.
    if (FRecNo + 1 < static_cast<qsizetype>(FRows.size())) {
        ++FRecNo;
        FBof = false;
        FEof = false;
    } else {
        FEof = true;
    }
}

void TqelQuery::Prior() {
    CheckBrowseMode();
    // At the first row Prior sets Bof without moving.
    if (FRecNo > 0) {
        --FRecNo;
        FBof = false;
        FEof = false;
    } else {
        FBof = true;
    }
}

void TqelQuery::Last() {
    CheckBrowseMode();
    // Eof is set even when rows exist, as after a Next past the end; the position is -1 when
    // empty.
    FRecNo = static_cast<qsizetype>(FRows.size()) - 1;
    FEof = true;
    FBof = FRows.empty();
}

bool TqelQuery::IsEmpty() const {
    // A pending insert counts as not empty, though its row is not yet in FRows.
    return FState != DataSetState::Insert && FRows.empty();
}

bool TqelQuery::Locate(const QString& KeyFields, const QVariant& KeyValues,
                       qel::LocateOptions Options) {
    CheckBrowseMode();
    std::vector<qel::QueryField*> fields;
    // Names are split on ';' and trimmed; an unknown name throws through FieldByName.
    for (const QString& name : KeyFields.split(u';', Qt::SkipEmptyParts)) {
        fields.push_back(FieldByName(name.trimmed()));
    }
    QVariantList values;
    // A single field takes a plain value; several fields need a QVariantList with one value each.
    if (fields.size() == 1 && KeyValues.typeId() != QMetaType::QVariantList) {
        values << KeyValues;
    } else {
        values = KeyValues.toList();
    }
    if (fields.empty() || values.size() != static_cast<qsizetype>(fields.size())) {
        throw EDatabaseError(QStringLiteral("Locate needs one value per key field"));
    }
    const Qt::CaseSensitivity sensitivity =
        Options.CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Searches from the first row and moves only on a match; without one, the position and flags
    // stay unchanged.
    for (size_t row = 0; row < FRows.size(); ++row) {
        bool match = true;
        for (size_t k = 0; k < fields.size() && match; ++k) {
            // Reads the stored rows, not an edit buffer; CheckBrowseMode has already posted any
            // edit.
            const QVariant& cell = FRows[row][static_cast<size_t>(fields[k]->Index())];
            const QVariant& wanted = values[static_cast<qsizetype>(k)];
            const FieldKind kind = fields[k]->Kind();
            // NULL matches only NULL, on either side.
            if (qel::IsNull(cell) || qel::IsNull(wanted)) {
                match = qel::IsNull(cell) && qel::IsNull(wanted);
            } else if (kind == FieldKind::String || kind == FieldKind::Other ||
                       wanted.typeId() == QMetaType::QString) {
                const QString text = qel::ToText(cell, kind);
                const QString key = wanted.toString();
                // Text comparison applies to String and Other columns and to any text key. With
                // PartialKey, "Sm" matches "Smith".
                match = Options.PartialKey ? text.startsWith(key, sensitivity)
                                           : text.compare(key, sensitivity) == 0;
            } else {
                // Other keys are compared by the column's kind, so 7 and 7.0 match in an Integer
                // column.
                match = qel::SameCell(cell, wanted, kind);
            }
        }
        if (match) {
            FRecNo = static_cast<qsizetype>(row);
            FEof = FBof = false;
            return true;
        }
    }
    return false;
}

// ---- Changing -------------------------------------------------------------------------------

void TqelQuery::CheckCanModify() const {
    if (!Active()) {
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    }
    // An empty Table means the source table was not found or not known; the stored reason is
    // appended.
    if (FLayout->Table.isEmpty()) {
        throw EDatabaseError(QStringLiteral("The result of this query cannot be changed: ") +
                             FLayout->ReadOnlyReason);
    }
}

void TqelQuery::CheckEditing() const {
    if (FState != DataSetState::Edit && FState != DataSetState::Insert) {
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    }
}

void TqelQuery::BeginEdit(DataSetState aState) {
    FState = aState;
    // A new serial makes older blob streams stop writing into this edit.
    ++FEditSerial;
    if (aState == DataSetState::Insert) {
        FBuffer.assign(Columns().size(), QVariant());
    } else {
        // For Edit, FRecNo must point at a row; Edit sends position -1 to Insert instead.
        FBuffer = FRows[static_cast<size_t>(FRecNo)];
    }
    // No column counts as assigned until a value is stored.
    FAssigned.assign(Columns().size(), false);
}

void TqelQuery::EndEdit() {
    // Only Edit and Insert return to Browse, so an Inactive or Browse state is kept.
    if (FState == DataSetState::Edit || FState == DataSetState::Insert) {
        FState = DataSetState::Browse;
    }
    // Bumped on every end, so a stream made during this edit stores nothing after it.
    ++FEditSerial;
    FBuffer.clear();
    FAssigned.clear();
}

void TqelQuery::Insert() {
    // Posts any pending edit and checks that the table can be changed before starting. The new
    // record joins FRows only at Post, and FRecNo is left as it was.
    CheckBrowseMode();
    CheckCanModify();
    BeginEdit(DataSetState::Insert);
    FEof = FBof = false;
}

void TqelQuery::Edit() {
    // Already editing means nothing to do; the buffer is kept.
    if (FState == DataSetState::Edit || FState == DataSetState::Insert) {
        return;
    }
    // CheckCanModify also throws when the query is closed.
    CheckCanModify();
    if (FRecNo < 0) {
        Insert();
        return;
    }
    BeginEdit(DataSetState::Edit);
}

// Example: sent columns 0 and 2 of T give "insert into T (A, C) values (:qel_value0, :qel_value2)"
// with quoted names; no sent columns give "default values".
QString TqelQuery::InsertText(const std::vector<size_t>& aSent) const {
    if (aSent.empty()) {
        return QStringLiteral("insert into %1 default values").arg(FLayout->QuotedTable);
    }
    QString names;
    QString placeholders;
    for (const size_t i : aSent) {
        const qel::ResultColumn& column = FLayout->Columns[i];
        if (!names.isEmpty()) {
            names += QStringLiteral(", ");
            placeholders += QStringLiteral(", ");
        }
        names += column.QuotedName;
        placeholders += u':' + column.ValueParam;
    }
    return QStringLiteral("insert into %1 (%2) values (%3)")
        .arg(FLayout->QuotedTable, names, placeholders);
}

// Builds the where-clause that finds a stored row. Appends its bound values to aValues, which Post
// shares with the set-clause values.
QString TqelQuery::RowCondition(const std::vector<QVariant>& aRow,
                                std::vector<qel::BoundValue>& aValues) const {
    const qel::SqlDialect dialect = FDatabaseConnection->Dialect();
    const bool hasKey = FLayout->HasKey;
    // Without a key the record is found by all its values (blobs cannot be compared).
    QString conditions;
    for (size_t i = 0; i < FLayout->Columns.size(); ++i) {
        const qel::ResultColumn& column = FLayout->Columns[i];
        // With a key, only base key columns are used; without one, every base column but blobs.
        if (!column.Base || (hasKey && !column.Key) ||
            (!hasKey && column.Kind == FieldKind::Blob)) {
            continue;
        }
        if (!conditions.isEmpty()) {
            conditions += QStringLiteral(" and ");
        }
        if (qel::IsNull(aRow[i])) {
            // A NULL cell needs "is null", because "= :param" never matches NULL.
            conditions += column.QuotedName + QStringLiteral(" is null");
        } else {
            conditions += column.QuotedName + QStringLiteral(" = :") + column.KeyParam;
            // Example: key column 0 with the stored value 7 adds the text "<quoted name> =
            // :qel_key0" and binds 7.
            aValues.push_back({column.KeyParam, qel::BindCell(aRow[i], column.Kind, dialect)});
        }
    }
    if (conditions.isEmpty()) {
        // Throws when no column can be used, rather than issuing a statement that has no
        // condition.
        throw EDatabaseError(
            QStringLiteral("Cannot find the record in table %1").arg(FLayout->Table));
    }
    return conditions;
}

void TqelQuery::Post() {
    // Outside Edit or Insert there is nothing to post.
    if (FState != DataSetState::Edit && FState != DataSetState::Insert) {
        return;
    }
    const qel::SqlDialect dialect = FDatabaseConnection->Dialect();
    const qel::ResultLayout& layout = *FLayout;
    const std::vector<qel::ResultColumn>& columns = layout.Columns;
    std::vector<qel::BoundValue> values;
    values.reserve(columns.size());
    std::vector<size_t> sent;
    sent.reserve(columns.size());
    // The columns sent, as a key to the statement texts the layout keeps.
    uint64_t sentSet = 0;
    const bool inserting = FState == DataSetState::Insert;
    for (size_t i = 0; i < columns.size(); ++i) {
        const qel::ResultColumn& column = columns[i];
        // Columns that are not in the table are never sent.
        if (!column.Base) {
            continue;
        }
        // An insert sends every assigned column, even one set to NULL; an update sends the columns
        // whose buffer value differs from the stored row by SameCell.
        const bool send =
            inserting
                ? FAssigned[i]
                : !qel::SameCell(FBuffer[i], FRows[static_cast<size_t>(FRecNo)][i], column.Kind);
        if (!send) {
            continue;
        }
        sent.push_back(i);
        // Column i sets bit i, so sending columns 0 and 2 gives 5; columns from 64 up set no bit.
        sentSet |= i < 64 ? uint64_t{1} << i : 0;
        values.push_back({column.ValueParam, qel::BindCell(FBuffer[i], column.Kind, dialect)});
    }
    if (inserting) {
        QString sql;
        // Insert texts are cached on the layout by that mask, which is modified through the const
        // layout; results of more than 64 columns build the text each time.
        if (columns.size() <= 64) {
            auto known = layout.Inserts.constFind(sentSet);
            if (known == layout.Inserts.constEnd()) {
                // The cache is emptied once it holds 64 texts.
                if (layout.Inserts.size() >= 64) {
                    layout.Inserts.clear();
                }
                known = layout.Inserts.insert(sentSet, InsertText(sent));
            }
            sql = known.value();
        } else {
            sql = InsertText(sent);
        }
        QSqlQuery query = FDatabaseConnection->Execute(sql, values);
        // A single integer key the server numbered itself is filled in.
        const int keyColumn = layout.IdentityColumn;
        // The server's number is used only when the key cell is still NULL; a key the caller set
        // is kept.
        if (keyColumn >= 0 && qel::IsNull(FBuffer[static_cast<size_t>(keyColumn)])) {
            const QVariant id = query.lastInsertId();
            if (!qel::IsNull(id)) {
                // Normalized to qlonglong, as the Integer column's cells are held.
                FBuffer[static_cast<size_t>(keyColumn)] =
                    qel::NormalizeCell(id, FieldKind::Integer);
            }
        }
        // The new row goes to the end, whatever the order of the query, and becomes current.
        FRows.push_back(std::move(FBuffer));
        FRecNo = static_cast<qsizetype>(FRows.size()) - 1;
    } else {
        // An edit with no changes runs no statement but still ends the edit.
        if (!sent.empty()) {
            QString assignments;
            for (const size_t i : sent) {
                if (!assignments.isEmpty()) {
                    assignments += QStringLiteral(", ");
                }
                assignments +=
                    columns[i].QuotedName + QStringLiteral(" = :") + columns[i].ValueParam;
            }
            // The row is found by its stored values, not the edited ones, so a changed key still
            // finds the old row.
            const QString condition = RowCondition(FRows[static_cast<size_t>(FRecNo)], values);
            QSqlQuery query =
                FDatabaseConnection->Execute(QStringLiteral("update %1 set %2 where %3")
                                                 .arg(layout.QuotedTable, assignments, condition),
                                             values);
            // Zero affected rows throws before EndEdit, so the edit and its buffer stay for the
            // caller to retry or cancel.
            if (query.numRowsAffected() == 0) {
                throw EDatabaseError(QStringLiteral(
                    "Row cannot be located for updating. Some values may have been changed "
                    "since it was last read."));
            }
        }
        // The stored row takes the edited values only after the statement has succeeded.
        FRows[static_cast<size_t>(FRecNo)] = std::move(FBuffer);
    }
    EndEdit();
    FEof = FBof = false;
}

void TqelQuery::Cancel() {
    if (FState != DataSetState::Edit && FState != DataSetState::Insert) {
        return;
    }
    // Read before EndEdit, which changes FState.
    const bool inserting = FState == DataSetState::Insert;
    EndEdit();
    if (inserting) {
        // Insert had cleared both flags, so they are computed again from the position it left
        // unchanged.
        FEof = FBof = FRows.empty() || FRecNo < 0;
    }
}

void TqelQuery::Delete() {
    // Deleting a record that is not yet posted just cancels it.
    if (FState == DataSetState::Insert) {
        Cancel();
        return;
    }
    CheckCanModify();
    if (FRows.empty() || FRecNo < 0) {
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    }
    // An edit under way is dropped first; the stored row, not the buffer, finds the record.
    EndEdit();
    std::vector<qel::BoundValue> values;
    const QString condition = RowCondition(FRows[static_cast<size_t>(FRecNo)], values);
    QSqlQuery query = FDatabaseConnection->Execute(
        QStringLiteral("delete from %1 where %2").arg(FLayout->QuotedTable, condition), values);
    // Zero affected rows throws and the row stays in FRows.
    if (query.numRowsAffected() == 0) {
        throw EDatabaseError(QStringLiteral(
            "Row cannot be located for deleting. Some values may have been changed since it "
            "was last read."));
    }
    FRows.erase(FRows.begin() + FRecNo);
    // The position stays at the same index, now the next row. Deleting index 2 of 3 rows moves to
    // index 1 with Eof set.
    if (FRecNo >= static_cast<qsizetype>(FRows.size())) {
        FRecNo = static_cast<qsizetype>(FRows.size()) - 1;
        FEof = true;
    }
    // Example: deleting index 0 of 3 rows keeps index 0 with Bof set.
    FBof = FRecNo <= 0;
    if (FRows.empty()) {
        FEof = FBof = true;
    }
}

// ---- Fields ---------------------------------------------------------------------------------

qel::QueryField* TqelQuery::FindField(const QString& aFieldName) const {
    if (!FLayout || FFields.empty()) {
        return nullptr;
    }
    const int index = FLayout->Names.Find(aFieldName, NameHint(aFieldName));
    if (index >= 0) {
        // The layout's name index and FFields share positions, one field per column.
        return FFields[static_cast<size_t>(index)].get();
    }
    if (!FLayout->DottedNames) {
        return nullptr;
    }
    // Joined results may name their columns "alias.COLUMN": find them by the bare name.
    qel::QueryField* found = nullptr;
    // Every field is checked and the last match wins: with "A.ID" and "B.ID", FindField("ID")
    // returns the field of "B.ID". The compare after the dot is case-sensitive.
    for (const auto& field : FFields) {
        const qsizetype dot = field->FieldName().indexOf(u'.');
        if (dot >= 0 && field->FieldName().mid(dot + 1) == aFieldName) {
            found = field.get();
        }
    }
    return found;
}

int& TqelQuery::NameHint(const QString& aFieldName) const {
    // A guess only: the index checks the name at the hinted place.
    const auto place = reinterpret_cast<uintptr_t>(aFieldName.constData());
    // The slot depends on the address of the name's characters, not their text, so repeated calls
    // passing the same string storage share a slot. The top 8 bits of the product select one of
    // 256 slots.
    return FNameHints[((place >> 3) * 0x9E3779B97F4A7C15ULL) >> 56];
}

qel::QueryField* TqelQuery::FieldByName(const QString& aFieldName) const {
    // The throwing form of FindField.
    qel::QueryField* field = FindField(aFieldName);
    if (!field) {
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(aFieldName));
    }
    return field;
}

qel::QueryField* TqelQuery::Fields(int anIndex) const {
    // Checked against FieldCount, so a closed query throws for any index.
    if (anIndex < 0 || anIndex >= FieldCount()) {
        throw EArgumentOutOfRangeException(
            QStringLiteral("Field index %1 out of bounds").arg(anIndex));
    }
    return FFields[static_cast<size_t>(anIndex)].get();
}

void TqelQuery::FieldClear(const QString& aFieldName) {
    // An unknown name is ignored, while a known one requires an edit already under way. Neither
    // Edit nor the read-only flag is involved.
    if (qel::QueryField* field = FindField(aFieldName)) {
        CheckEditing();
        StoreCell(field->Index(), QVariant());
    }
}

const QVariant* TqelQuery::CurrentCell(int anIndex) const {
    const auto index = static_cast<size_t>(anIndex);
    // While editing, the buffer is read, so fields show unposted values.
    if (FState == DataSetState::Edit || FState == DataSetState::Insert) {
        return index < FBuffer.size() ? &FBuffer[index] : nullptr;
    }
    // In Browse, position -1 or past the end means no current cell.
    if (FRecNo < 0 || FRecNo >= static_cast<qsizetype>(FRows.size())) {
        return nullptr;
    }
    const auto& row = FRows[static_cast<size_t>(FRecNo)];
    return index < row.size() ? &row[index] : nullptr;
}

void TqelQuery::StoreCell(int anIndex, QVariant aValue) {
    const auto index = static_cast<size_t>(anIndex);
    // Does no bounds check: callers must be editing, so the buffer and flags have one slot per
    // column.
    FBuffer[index] = std::move(aValue);
    // Marking the column makes Post send it on insert, even when the value is NULL.
    FAssigned[index] = true;
}

void TqelQuery::WriteField(qel::QueryField* aField, QVariant aValue) {
    // Coercing first means a value the column cannot take raises before any edit is begun.
    QVariant target = qel::CoerceCell(std::move(aValue), aField->Kind(), aField->Size());
    const QVariant* current = CurrentCell(aField->Index());
    // The cells of a new record start empty: only a value that is not NULL differs there.
    const bool same = current && current->isValid()
                          ? qel::SameCell(*current, target, aField->Kind())
                          : qel::IsNull(target);
    if (same) {
        return;
    }
    if (FState != DataSetState::Edit && FState != DataSetState::Insert) {
        // Starts the edit itself, which becomes an Insert when no row is current; the read-only
        // flag is not checked here.
        Edit();
    }
    StoreCell(aField->Index(), std::move(target));
}

std::unique_ptr<QIODevice> TqelQuery::CreateBlobStream(qel::QueryField* aField,
                                                       qel::BlobStreamMode aMode) {
    qel::Assert(aField && aField->DataSet() == this,
                QStringLiteral("A blob stream needs a field of its own query."));
    // Write and ReadWrite streams start an edit so that their bytes can be stored on close.
    if (aMode != qel::BlobStreamMode::Read && FState != DataSetState::Edit &&
        FState != DataSetState::Insert) {
        Edit();
    }
    // The initial bytes come from AsBytes, so text in the cell is handed over as Windows-1252.
    return std::make_unique<qel::BlobStream>(*this, aField->Index(), aMode, aField->AsBytes());
}

std::unique_ptr<QIODevice> TqelQuery::CreateBlobStream(const QString& aFieldName,
                                                       qel::BlobStreamMode aMode) {
    qel::QueryField* field = FindField(aFieldName);
    // An unknown name gives nullptr, not a stream.
    return field ? CreateBlobStream(field, aMode) : nullptr;
}

QString TqelQuery::GetFieldAsString(const QString& aFieldName) const {
    const qel::QueryField* field = FindField(aFieldName);
    // An unknown field gives an empty string; the text is trimmed by qel::Trim, and conversion
    // errors of a known field still throw.
    return field ? qel::Trim(field->AsString()) : QString();
}

int32_t TqelQuery::GetFieldAsInteger(const QString& aFieldName) const {
    const qel::QueryField* field = FindField(aFieldName);
    return field ? field->AsInteger() : 0;
}

double TqelQuery::GetFieldAsFloat(const QString& aFieldName) const {
    const qel::QueryField* field = FindField(aFieldName);
    return field ? field->AsFloat() : 0;
}

TDateTime TqelQuery::GetFieldAsDateTime(const QString& aFieldName) const {
    const qel::QueryField* field = FindField(aFieldName);
    return field ? field->AsDateTime() : 0;
}

bool TqelQuery::GetFieldAsBoolean(const QString& aFieldName) const {
    const qel::QueryField* field = FindField(aFieldName);
    return field ? field->AsBoolean() : false;
}

qel::Currency TqelQuery::GetFieldAsCurrency(const QString& aFieldName) const {
    const qel::QueryField* field = FindField(aFieldName);
    return field ? field->AsCurrency() : qel::Currency{};
}

QVariant TqelQuery::GetFieldAsVariant(const QString& aFieldName) const {
    const qel::QueryField* field = FindField(aFieldName);
    return field ? field->Value() : QVariant();
}

void TqelQuery::SetFieldAsString(const QString& aFieldName, const QString& Value) {
    if (qel::QueryField* field = FindField(aFieldName)) {
        // An empty string is stored as NULL.
        WriteField(field, Value.isEmpty() ? QVariant() : QVariant(Value));
    }
}

void TqelQuery::SetFieldAsInteger(const QString& aFieldName, int32_t Value) {
    if (qel::QueryField* field = FindField(aFieldName)) {
        // Clears the read-only flag so the field can be written; it stays cleared until MakeFields
        // sets it again from the layout.
        field->setReadOnly(false);
        // Zero is stored as NULL; SetFieldAsIntegerReq keeps zero as a value.
        WriteField(field, Value == 0 ? QVariant() : QVariant(qlonglong{Value}));
    }
}

void TqelQuery::SetFieldAsIntegerReq(const QString& aFieldName, int32_t Value) {
    if (qel::QueryField* field = FindField(aFieldName)) {
        field->setReadOnly(false);
        WriteField(field, qlonglong{Value});
    }
}

void TqelQuery::SetFieldAsFloat(const QString& aFieldName, double Value) {
    if (qel::QueryField* field = FindField(aFieldName)) {
        // Zero and NaN are stored as NULL.
        WriteField(field, Value == 0 || std::isnan(Value) ? QVariant() : QVariant(Value));
    }
}

void TqelQuery::SetFieldAsFloatReq(const QString& aFieldName, double Value) {
    if (qel::QueryField* field = FindField(aFieldName)) {
        // NaN becomes 0, and zero stays a value.
        WriteField(field, std::isnan(Value) ? 0.0 : Value);
    }
}

void TqelQuery::SetFieldAsDateTime(const QString& aFieldName, TDateTime Value) {
    if (qel::QueryField* field = FindField(aFieldName)) {
        // Not above 0 (NaN included) is no date.
        WriteField(field, Value > 0 ? QVariant(Value) : QVariant());
    }
}

void TqelQuery::SetFieldAsBoolean(const QString& aFieldName, bool Value) {
    if (qel::QueryField* field = FindField(aFieldName)) {
        // Always stores 0 or 1, never NULL.
        WriteField(field, qlonglong{Value ? 1 : 0});
    }
}

void TqelQuery::SetFieldAsCurrency(const QString& aFieldName, qel::Currency Value) {
    qel::QueryField* field = FindField(aFieldName);
    // Compared as scaled currencies: a field holding 1.5 and a value of 15000 write nothing, and
    // nor does zero on a NULL field.
    if (!field || (!field->IsNull() && field->AsCurrency() == Value) ||
        (field->IsNull() && Value.scaled == 0)) {
        return;
    }
    // Zero clears the field to NULL.
    WriteField(field, Value.scaled == 0 ? QVariant() : QVariant(qel::FromCurrency(Value)));
}

void TqelQuery::SetFieldAsVariant(const QString& aFieldName, const QVariant& Value) {
    if (qel::QueryField* field = FindField(aFieldName)) {
        // WriteField coerces the variant to the field's kind and size.
        WriteField(field, Value);
    }
}

// ---- Parameters -----------------------------------------------------------------------------

qel::QueryParam* TqelQuery::FindParam(const QString& aName) const {
    // A linear search by SameName; the first match is returned.
    for (const auto& param : FParams) {
        if (qel::SameName(param->Name(), aName)) {
            return param.get();
        }
    }
    return nullptr;
}

qel::QueryParam* TqelQuery::Param(int anIndex) const {
    if (anIndex < 0 || anIndex >= ParamCount()) {
        throw EArgumentOutOfRangeException(
            QStringLiteral("Parameter index %1 out of bounds").arg(anIndex));
    }
    return FParams[static_cast<size_t>(anIndex)].get();
}

qel::QueryParam* TqelQuery::ParamByName(const QString& Value) const {
    qel::QueryParam* param = FindParam(Value);
    if (!param) {
        throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(Value));
    }
    return param;
}

QString TqelQuery::GetParamAsString(const QString& aParamName) const {
    // Unknown names throw here, while the SetParam methods ignore them.
    const qel::QueryParam* param = ParamByName(aParamName);
    return qel::ToText(param->Value(),
                       param->IsDateTime() ? FieldKind::DateTime : FieldKind::Other);
}

int32_t TqelQuery::GetParamAsInteger(const QString& aParamName) const {
    // Goes through the 64-bit ToInt64 and is then cast to 32 bits.
    return static_cast<int32_t>(qel::ToInt64(ParamByName(aParamName)->Value()));
}

double TqelQuery::GetParamAsFloat(const QString& aParamName) const {
    return qel::ToDouble(ParamByName(aParamName)->Value());
}

TDateTime TqelQuery::GetParamAsDatetime(const QString& aParamName) const {
    return qel::ToDateTime(ParamByName(aParamName)->Value());
}

// Unknown parameter names are ignored, as in every SetParam method.
void TqelQuery::SetParamAsString(const QString& aParamName, const QString& Value) {
    if (qel::QueryParam* param = FindParam(aParamName)) {
        // The empty string is a value, not NULL.
        param->setValue(Value.isNull() ? QStringLiteral("") : Value);
    }
}

void TqelQuery::SetParamAsInteger(const QString& aParamName, int32_t Value) {
    if (qel::QueryParam* param = FindParam(aParamName)) {
        param->setValue(qlonglong{Value});
    }
}

void TqelQuery::SetParamAsFloat(const QString& aParamName, double Value) {
    if (qel::QueryParam* param = FindParam(aParamName)) {
        // Zero becomes a NULL typed as double, which BoundParams passes on as it is.
        param->setValue(Value == 0 ? QVariant(QMetaType::fromType<double>()) : QVariant(Value));
    }
}

void TqelQuery::SetParamAsDatetime(const QString& aParamName, TDateTime Value) {
    if (qel::QueryParam* param = FindParam(aParamName)) {
        // Handed to the parameter's own setAsDateTime, as the date-time Where overload does.
        param->setAsDateTime(Value);
    }
}
