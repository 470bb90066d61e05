/*
 * Keeps rows of EVENT_QUALIFIERS and writes a list of them in batches of multi-row inserts. Each
 * row holds five fields behind setters that flag it modified. It maps those fields to and from a
 * query, and renders them either as bound values or as one literal line. Store takes rows from the
 * front of the owned list, kRowsPerStatement at a time, executes the bound insert and drops the
 * sent rows. A failing batch is rendered as literal text, written to an error file and dropped,
 * and then its exception is rethrown.
 */
#include "database/events/event_qualifiers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "database/key_columns.h"
#include "database/row_helpers.h"
#include "foundation/system/relative_paths.h"
#include "foundation/text_utils.h"
#include "platform/ansi_codec.h"
#include "platform/crash_reporter.h"
#include "platform/date_time.h"
#include "platform/save_file.h"

namespace {

const QString kEQ_VALUE = QStringLiteral("EQ_VALUE");

// Windows-1252 lines with CRLF ends, as a person replaying the statement on Windows reads it.
void SaveFailedStatement(const QStringList& aLines) {
    QString text;
    for (const QString& line : aLines) {
        text += line + QStringLiteral("\r\n");
    }
    // A value's own line breaks become line ends of the file too.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    // This runs after every CRLF and lone CR is folded into LF, so no break is doubled: "x\r\n"
    // becomes "x\n" and then "x\r\n", never "x\r\r\n".
    text.replace(u'\n', QStringLiteral("\r\n"));
    // Best effort: a statement that cannot be kept is only missing from the error folder.
    qel::ReplaceFileContent(TqeldbEventQualifiers::ErrorFileName(Now()), qel::ToWindows1252(text));
}

}  // namespace

// ---- TqeldbEventQualifier -------------------------------------------------------------------

TqeldbEventQualifier::TqeldbEventQualifier(TqelDatabase* AOwner) : TqelDBComponent(AOwner) {}

void TqeldbEventQualifier::setEvtID(int32_t aValue) {
    // The lambda is what marks the row modified; qel::StoreChanged decides when to call it.
    qel::StoreChanged(FEvtID, aValue, [this] { setModified(true); });
}

void TqeldbEventQualifier::setQlfID(int32_t aValue) {
    qel::StoreChanged(FQlfID, aValue, [this] { setModified(true); });
}

void TqeldbEventQualifier::setSourceID(int32_t aValue) {
    qel::StoreChanged(FSourceID, aValue, [this] { setModified(true); });
}

void TqeldbEventQualifier::setTypeID(int32_t aValue) {
    qel::StoreChanged(FTypeID, aValue, [this] { setModified(true); });
}

void TqeldbEventQualifier::setValue(const QString& aValue) {
    qel::StoreChanged(FValue, aValue, [this] { setModified(true); });
}

void TqeldbEventQualifier::PrepareSave(TqelQuery& aSQL) {
    PrepareOpen(aSQL);
}

void TqeldbEventQualifier::PrepareOpen(TqelQuery& aSQL) {
    // Nothing is ever selected: a save always appends.
    aSQL.setText(QStringLiteral("select * from EVENT_QUALIFIERS where 0=1"));
}

// Fields are read through the setters, so loaded values pass the same change check as edits.
void TqeldbEventQualifier::DataSetToVaruza(TqelQuery& aSQL) {
    setEvtID(aSQL.GetFieldAsInteger(kEVT_ID));
    setQlfID(aSQL.GetFieldAsInteger(kQLF_ID));
    setSourceID(aSQL.GetFieldAsInteger(kEVTS_ID));
    setTypeID(aSQL.GetFieldAsInteger(kEVTT_ID));
    setValue(aSQL.GetFieldAsString(kEQ_VALUE));
}

// FValue is written whole here; only the batch paths cut it, through StoredValue.
void TqeldbEventQualifier::VaruzaToDataSet(TqelQuery& aSQL) {
    aSQL.SetFieldAsIntegerReq(kEVT_ID, FEvtID);
    aSQL.SetFieldAsIntegerReq(kQLF_ID, FQlfID);
    aSQL.SetFieldAsIntegerReq(kEVTT_ID, FTypeID);
    aSQL.SetFieldAsString(kEQ_VALUE, FValue);
    aSQL.SetFieldAsIntegerReq(kEVTS_ID, FSourceID);
}

QString TqeldbEventQualifier::StoredValue() const {
    // The value is cut before it is trimmed, so leading blanks count against the 250 characters
    // and the result can be shorter than kValueSize.
    return qel::Trim(FValue.left(kValueSize));
}

QString TqeldbEventQualifier::InsertValuesText() const {
    // The column order must match InsertHead: EVT_ID, QLF_ID, EVTT_ID, EQ_VALUE, EVTS_ID. For
    // example ids 7, 3, 11, value "fast" and source 2 give "( 7, 3, 11, 'fast', 2)".
    return QStringLiteral("( %1, %2, %3, %4, %5)")
        .arg(FEvtID)
        .arg(FQlfID)
        .arg(FTypeID)
        .arg(qel::SqlTextLiteral(StoredValue()))
        .arg(FSourceID);
}

qel::BoundRow TqeldbEventQualifier::InsertValues() const {
    // The ids are widened to qlonglong and listed in the same order as InsertHead's columns.
    return {qlonglong{FEvtID}, qlonglong{FQlfID}, qlonglong{FTypeID}, StoredValue(),
            qlonglong{FSourceID}};
}

// ---- TqeldbEventQualifiers ------------------------------------------------------------------

TqeldbEventQualifier* TqeldbEventQualifiers::Add(int32_t aEventID, int32_t aQualifierID,
                                                 int32_t aTypeID, int32_t aSourceID,
                                                 const QString& aValue) {
    TqeldbEventQualifier* row = AddVaruza();
    row->setEvtID(aEventID);
    row->setQlfID(aQualifierID);
    row->setTypeID(aTypeID);
    row->setSourceID(aSourceID);
    row->setValue(aValue);
    return row;
}

const QStringList& TqeldbEventQualifiers::InsertHead() {
    // This is a function-local static, built once on the first call; C++ makes that first
    // initialisation thread-safe.
    static const QStringList head = {QStringLiteral("insert into EVENT_QUALIFIERS ("),
                                     QStringLiteral("  EVT_ID, "),
                                     QStringLiteral("  QLF_ID, "),
                                     QStringLiteral("  EVTT_ID, "),
                                     QStringLiteral("  EQ_VALUE, "),
                                     QStringLiteral("  EVTS_ID "),
                                     QStringLiteral(")"),
                                     QStringLiteral("VALUES")};
    return head;
}

QString TqeldbEventQualifiers::ErrorFileName(TDateTime aNow) {
    // The executable has no extension here, so its whole name is the base name.
    const QString baseName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QDir(qel::ExecutableFolder())
        .filePath(baseName + FormatDateTime(QStringLiteral("yyyy-mmdd hhnnsszzz"), aNow) +
                  QStringLiteral("- Error.SQL"));
}

void TqeldbEventQualifiers::Store() {
    TVaruzaList& rows = VaruzaList();
    while (!rows.empty()) {
        // This takes at most kRowsPerStatement rows from the front. For example, 60 listed rows go
        // as batches of 25, 25 and 10; if the second batch fails, the first is already sent and
        // erased, the second is erased, and 10 stay listed.
        const std::vector<qel::BoundRow> values = qel::FrontBoundRows(rows, kRowsPerStatement);
        // The count is signed so that it can offset the list's iterators in the erase calls.
        const auto count = static_cast<std::ptrdiff_t>(values.size());
        try {
            qel::ExecBoundRows(SQL(), InsertHead(), values);
        } catch (const std::exception&) {
            QStringList literalRows;
            for (std::ptrdiff_t i = 0; i < count; ++i) {
                // The literal lines are rebuilt from the rows, not from the bound values, and this
                // must happen before the erase while the same front rows are still at indices 0 to
                // count-1.
                literalRows << rows[static_cast<size_t>(i)]->InsertValuesText();
            }
            SaveFailedStatement(qel::StatementLines(InsertHead(), literalRows));
            // The batch is erased before the rethrow, so the list is left as Store's contract
            // describes.
            rows.erase(rows.begin(), rows.begin() + count);
            // Skipping the batch would commit the dataset's events without these values: the
            // store rolls back whole and its caller reports the failure.
            throw;
        }
        rows.erase(rows.begin(), rows.begin() + count);
        SQL().Clear();
        // The watchdog is reset once per sent batch, so a long list resets it many times instead
        // of only at the end.
        qel::CrashReporter::ResetFreezeWatchdog();
    }
}
