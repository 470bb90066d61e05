/*
 * Holds acceleration and deceleration efforts as records and writes queued records to
 * TP_ANAL_ACCEL or TP_ANAL_DECEL with multi-row inserts. TqeldbAcceleration carries one effort's
 * fifteen values and knows the column names of both tables, which differ only by a TAA_ or TAD_
 * prefix. EffortBatch takes queued records off the front of its list in batches of at most
 * kBatchRows, binds their values to :V<row>_<column> placeholders and executes one statement per
 * batch. StatementFloat rounds each float before it is bound. TqeldbAccelerations and
 * TqeldbDecelerations fix the table and add records.
 */
#include "database/analysis/accelerations.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/crash_reporter.h"

namespace {

// TA_ID keeps its name in both tables, and every other column gets the prefix: "TAD_" gives TAD_NR
// through TAD_TIME_EFFECT_MS. Every reader and writer here indexes by this list order, names[0] to
// names[14].
QStringList MakeColumnNames(const QString& aPrefix) {
    QStringList names{QStringLiteral("TA_ID")};
    for (const char* name :
         {"NR", "BEGIN_IN_MS", "END_IN_MS", "DURATION_IN_MS", "DISTANCE_IN_M", "MAX_SPEED_IN_MS",
          "MIN_SPEED_IN_MS", "MAX_ACCEL_IN_MSS", "SPRINT_INDEX", "CATEGORY", "CUM_DIST_START_IN_M",
          "INIT_CLOCK_RUNNING", "TIME_ON_FIELD_MS", "TIME_EFFECT_MS"}) {
        names << aPrefix + QString::fromLatin1(name);
    }
    return names;
}

QString TableName(bool aDeceleration) {
    return aDeceleration ? QStringLiteral("TP_ANAL_DECEL") : QStringLiteral("TP_ANAL_ACCEL");
}

}  // namespace

// ---- TqeldbAcceleration ---------------------------------------------------------------------

TqeldbAcceleration::TqeldbAcceleration(TqelDatabase* AOwner) : TqelDBComponent(AOwner) {}

// Takes the values in the same column order that InsertValues and WriteColumns use.
void TqeldbAcceleration::SetValues(int32_t aTaID, int32_t aNr, int32_t aBeginInMS, int32_t aEndInMS,
                                   int32_t aDurationInMS, double aDistanceInM, double aMaxSpeedInMS,
                                   double aMinSpeedInMS, double aMaxAccelInMSS, double aIndex,
                                   int32_t aCategory, double aCumDistStartInM,
                                   bool aInitClockRunning, int32_t aTimeOnFieldMS,
                                   int32_t aTimeEffectiveMS) {
    FTaID = aTaID;
    FAccelNr = aNr;
    FBeginInMS = aBeginInMS;
    FEndInMS = aEndInMS;
    FDurationInMS = aDurationInMS;
    FDistanceInM = aDistanceInM;
    FMaxSpeedInMS = aMaxSpeedInMS;
    FMinSpeedInMS = aMinSpeedInMS;
    FMaxAccelInMSS = aMaxAccelInMSS;
    FAccelIndex = aIndex;
    FCategory = aCategory;
    FCumDistStartInM = aCumDistStartInM;
    FInitClockRunning = aInitClockRunning;
    FTimeOnFieldMS = aTimeOnFieldMS;
    FTimeEffectiveMS = aTimeEffectiveMS;
}

// Both lists are built once, on the first call, as function-local statics; the returned reference
// stays valid for the rest of the program.
const QStringList& TqeldbAcceleration::ColumnNames(bool aDeceleration) {
    static const QStringList accelerations = MakeColumnNames(QStringLiteral("TAA_"));
    static const QStringList decelerations = MakeColumnNames(QStringLiteral("TAD_"));
    return aDeceleration ? decelerations : accelerations;
}

// Reads the TAA_ columns by their position in the name list.
void TqeldbAcceleration::DataSetToVaruza(TqelQuery& aSQL) {
    const QStringList& names = ColumnNames(false);
    FTaID = aSQL.GetFieldAsInteger(names[0]);
    FAccelNr = aSQL.GetFieldAsInteger(names[1]);
    FBeginInMS = aSQL.GetFieldAsInteger(names[2]);
    FEndInMS = aSQL.GetFieldAsInteger(names[3]);
    FDurationInMS = aSQL.GetFieldAsInteger(names[4]);
    FDistanceInM = aSQL.GetFieldAsFloat(names[5]);
    FMaxSpeedInMS = aSQL.GetFieldAsFloat(names[6]);
    FMinSpeedInMS = aSQL.GetFieldAsFloat(names[7]);
    FMaxAccelInMSS = aSQL.GetFieldAsFloat(names[8]);
    FAccelIndex = aSQL.GetFieldAsFloat(names[9]);
    FCategory = aSQL.GetFieldAsInteger(names[10]);
    FCumDistStartInM = aSQL.GetFieldAsFloat(names[11]);
    FInitClockRunning = aSQL.GetFieldAsBoolean(names[12]);
    FTimeOnFieldMS = aSQL.GetFieldAsInteger(names[13]);
    FTimeEffectiveMS = aSQL.GetFieldAsInteger(names[14]);
}

void TqeldbAcceleration::VaruzaToDataSet(TqelQuery& aSQL) {
    WriteColumns(aSQL, false);
}

// Name-list positions map onto the fields: 0 is TA_ID and 12 is the boolean clock flag.
void TqeldbAcceleration::WriteColumns(TqelQuery& aSQL, bool aDeceleration) const {
    const QStringList& names = ColumnNames(aDeceleration);
    aSQL.SetFieldAsIntegerReq(names[0], FTaID);
    aSQL.SetFieldAsIntegerReq(names[1], FAccelNr);
    aSQL.SetFieldAsIntegerReq(names[2], FBeginInMS);
    aSQL.SetFieldAsIntegerReq(names[3], FEndInMS);
    aSQL.SetFieldAsIntegerReq(names[4], FDurationInMS);
    aSQL.SetFieldAsFloatReq(names[5], FDistanceInM);
    aSQL.SetFieldAsFloatReq(names[6], FMaxSpeedInMS);
    aSQL.SetFieldAsFloatReq(names[7], FMinSpeedInMS);
    aSQL.SetFieldAsFloatReq(names[8], FMaxAccelInMSS);
    aSQL.SetFieldAsFloatReq(names[9], FAccelIndex);
    aSQL.SetFieldAsIntegerReq(names[10], FCategory);
    aSQL.SetFieldAsFloatReq(names[11], FCumDistStartInM);
    aSQL.SetFieldAsBoolean(names[12], FInitClockRunning);
    aSQL.SetFieldAsIntegerReq(names[13], FTimeOnFieldMS);
    aSQL.SetFieldAsIntegerReq(names[14], FTimeEffectiveMS);
}

// Rows count from 0 and columns from 1, so row 2 gives "(:V2_1, :V2_2, ..., :V2_n)" with n equal
// to kColumnCount. Each row's placeholder names are distinct, so one statement can hold many rows.
QString TqeldbAcceleration::InsertValuesText(int aRow) {
    QStringList placeholders;
    for (int column = 1; column <= kColumnCount; ++column) {
        placeholders << QStringLiteral(":V%1_%2").arg(aRow).arg(column);
    }
    return u'(' + placeholders.join(QStringLiteral(", ")) + u')';
}

// Follows the column order of ColumnNames: integers become 64-bit QVariants, floats go through
// StatementFloat, and the flag becomes 1 or 0.
std::array<QVariant, TqeldbAcceleration::kColumnCount> TqeldbAcceleration::InsertValues() const {
    const auto whole = [](int32_t aValue) { return QVariant(qlonglong{aValue}); };
    const auto real = [](double aValue) { return QVariant(qel::StatementFloat(aValue)); };
    return {whole(FTaID),
            whole(FAccelNr),
            whole(FBeginInMS),
            whole(FEndInMS),
            whole(FDurationInMS),
            real(FDistanceInM),
            real(FMaxSpeedInMS),
            real(FMinSpeedInMS),
            real(FMaxAccelInMSS),
            real(FAccelIndex),
            whole(FCategory),
            real(FCumDistStartInM),
            whole(FInitClockRunning ? 1 : 0),
            whole(FTimeOnFieldMS),
            whole(FTimeEffectiveMS)};
}

namespace qel {

// Returns the value a float takes in the statement; 0, NaN and infinities all give 0.
double StatementFloat(double aValue) {
    if (!std::isfinite(aValue) || aValue == 0) {
        return 0;
    }
    // Below 10,000 the text has 3 decimals. Away from a tie the nearest thousandth is the one the
    // text rounds to, and the division gives the double the text reads back as, without the
    // text (the values of a batch go through here one by one).
    if (std::abs(aValue) < 10000) {
        // Example: 12.34567 gives 12345.67 thousandths with fraction 0.67, so the result is 12346
        // / 1000 = 12.346. A fraction within 1e-6 of 0.5 falls through to the text path below.
        const double thousandths = aValue * 1000;
        const double fraction = std::abs(thousandths - std::trunc(thousandths));
        if (std::abs(fraction - 0.5) > 1e-6) {
            return std::nearbyint(thousandths) / 1000;
        }
    }
    // The exponent after rounding to 8 significant digits tells how many digits stand before
    // the point, and so how many of the 3 decimals the 8 digits still reach.
    const QString scientific = QString::number(aValue, 'e', 7);
    const int exponent = scientific.mid(scientific.indexOf(u'e') + 1).toInt();
    if (exponent >= 8) {
        return scientific.toDouble();
    }
    // Exponents 5, 6 and 7 cut the decimals to 2, 1 and 0; exponent 4 and below keep 3.
    const int decimals = std::clamp(7 - exponent, 0, 3);
    return QString::number(aValue, 'f', decimals).toDouble();
}

// ---- EffortBatch ----------------------------------------------------------------------------

EffortBatch::EffortBatch(TqelDatabase* aDatabase, bool aDeceleration)
    : TqelGenericDatabaseVaruza<TqeldbAcceleration>(aDatabase), FDeceleration(aDeceleration) {}

// A failing batch is reported and dropped, and the remaining rows are still stored.
void EffortBatch::Store() {
    StoreAll(false);
}

// The first failing batch's exception reaches the caller; rows not yet taken stay queued.
void EffortBatch::StoreOrRaise() {
    StoreAll(true);
}

// Each batch leaves the list before it executes, so the loop ends even when batches fail. The
// crash reporter's freeze watchdog is reset after every batch.
void EffortBatch::StoreAll(bool aRaise) {
    while (GetCount() > 0) {
        StoreBatch(std::min(kBatchRows, GetCount()), aRaise);
        CrashReporter::ResetFreezeWatchdog();
    }
}

// Example for one deceleration row: "insert into TP_ANAL_DECEL (", one indented column per line
// with a comma after each but the last, ")", "VALUES", then the row's placeholders. Each later row
// starts with a comma.
QString EffortBatch::StatementText(int aRows) const {
    const QStringList& names = TqeldbAcceleration::ColumnNames(FDeceleration);
    QStringList lines{QStringLiteral("insert into ") + TableName(FDeceleration) +
                      QStringLiteral(" (")};
    for (qsizetype i = 0; i < names.size(); ++i) {
        lines << QStringLiteral("  ") + names[i] +
                     (i + 1 < names.size() ? QStringLiteral(",") : QString());
    }
    lines << QStringLiteral(")") << QStringLiteral("VALUES");
    for (int row = 0; row < aRows; ++row) {
        lines << (row > 0 ? QStringLiteral(",") : QString()) +
                     TqeldbAcceleration::InsertValuesText(row);
    }
    return lines.join(u'\n');
}

// The batch's rows are moved out of the list and erased from it before execution, so the rows of a
// failed batch are not put back.
void EffortBatch::StoreBatch(int aRows, bool aRaise) {
    TVaruzaList& list = VaruzaList();
    TVaruzaList batch(std::make_move_iterator(list.begin()),
                      std::make_move_iterator(list.begin() + aRows));
    list.erase(list.begin(), list.begin() + aRows);

    TqelQuery& query = SQL();
    // Full batches repeat one statement: it is built and parsed once.
    if (aRows != FStatementRows) {
        FStatementText = StatementText(aRows);
        FStatementRows = aRows;
    }
    // Comparing first leaves the query's text untouched when a batch repeats it.
    if (query.Text() != FStatementText) {
        query.setText(FStatementText);
    }
    // The placeholders appear in row and column order, one per value.
    int param = 0;
    for (const auto& row : batch) {
        for (const QVariant& value : row->InsertValues()) {
            query.Param(param++)->setValue(value);
        }
    }
    // A non-standard exception is reported without a message; in raise mode both kinds are
    // rethrown unchanged.
    try {
        query.ExecSQL();
    } catch (const std::exception& error) {
        if (aRaise) {
            throw;
        }
        CrashReporter::Report(error, QStringLiteral("Store ") + TableName(FDeceleration));
    } catch (...) {
        if (aRaise) {
            throw;
        }
        CrashReporter::ReportUnknown(QStringLiteral("Store ") + TableName(FDeceleration));
    }
}

}  // namespace qel

// ---- TqeldbAccelerations, TqeldbDecelerations -----------------------------------------------

TqeldbAccelerations::TqeldbAccelerations(TqelDatabase* aDatabase) : EffortBatch(aDatabase, false) {}

void TqeldbAccelerations::AddAcceleration(int32_t aTaID, int32_t aAccelNr, int32_t aBeginInMS,
                                          int32_t aEndInMS, int32_t aDurationInMS,
                                          double aDistanceInM, double aMaxSpeedInMS,
                                          double aMinSpeedInMS, double aMaxAccelInMSS,
                                          double aAccelIndex, int32_t aCategory,
                                          double aCumDistStartInM, bool aInitClockRunning,
                                          int32_t aTimeOnFieldMS, int32_t aTimeEffectiveMS) {
    // AddVaruza appends a new record to the list that Store later drains.
    AddVaruza()->SetValues(aTaID, aAccelNr, aBeginInMS, aEndInMS, aDurationInMS, aDistanceInM,
                           aMaxSpeedInMS, aMinSpeedInMS, aMaxAccelInMSS, aAccelIndex, aCategory,
                           aCumDistStartInM, aInitClockRunning, aTimeOnFieldMS, aTimeEffectiveMS);
}

TqeldbDecelerations::TqeldbDecelerations(TqelDatabase* aDatabase) : EffortBatch(aDatabase, true) {}

void TqeldbDecelerations::AddDeceleration(int32_t aTaID, int32_t aDecelNr, int32_t aBeginInMS,
                                          int32_t aEndInMS, int32_t aDurationInMS,
                                          double aDistanceInM, double aMaxSpeedInMS,
                                          double aMinSpeedInMS, double aMaxAccelInMSS,
                                          double aDecelIndex, int32_t aCategory,
                                          double aCumDistStartInM, bool aInitClockRunning,
                                          int32_t aTimeOnFieldMS, int32_t aTimeEffectiveMS) {
    AddVaruza()->SetValues(aTaID, aDecelNr, aBeginInMS, aEndInMS, aDurationInMS, aDistanceInM,
                           aMaxSpeedInMS, aMinSpeedInMS, aMaxAccelInMSS, aDecelIndex, aCategory,
                           aCumDistStartInM, aInitClockRunning, aTimeOnFieldMS, aTimeEffectiveMS);
}
