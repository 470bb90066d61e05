/*
 * Stores agility runs and their line crossings in TP_AGILITY and TP_AGIL_SPLIT, reads and writes
 * them in a binary stream, and loads a course's runs for a dataset. A TqeldbAgilityTest owns its
 * crossings. Each crossing reaches the database and the course lines through its run's definition,
 * and takes the run's TG_ID as the key of its split, so the run must hold its new key before its
 * crossings are saved. TqeldbAgilityTests deletes the stored runs of an exercise part, collects
 * the best earlier time per transponder id, and loads an athlete's fastest run per dataset.
 */
#include "database/agility/agility_runs.h"

#include "database/agility/agility_sql.h"
#include "database/key_columns.h"
#include "database/query.h"
#include "database/row_helpers.h"
#include "foundation/model_interfaces.h"

namespace {

// Name of the run key column, read by DataSetToVaruza; the other id columns use shared constants.
const QString kTG_ID = QStringLiteral("TG_ID");

// Bytes of a crossing record of a stream version.
qint64 CrossingRecordSize(uint8_t aVersion) {
    // The sum follows the order ReadFromStream reads: three doubles (four from version 3), then
    // duration, entry, max speed, crossing time and line id. That gives 48 bytes before version 3
    // and 56 from it, so a change to the crossing's stream layout must be made here too.
    return (aVersion >= 3 ? 4 : 3) * 8 + 4 + 4 + 8 + 4 + 4;
}

// The connection of a run's definition; none without a definition.
TqelDatabaseConnection* ConnectionOf(const TqeldbAgilityDef* aAgilityDef) {
    // Lets both Save methods hand null on to AgilityQuery when no definition is known; each checks
    // the resulting query for null afterwards.
    return aAgilityDef ? aAgilityDef->DatabaseConnection() : nullptr;
}

// Sets the ":NAME" parameters of an insert from name and value pairs.
struct IntegerParam {
    const char* Name;
    int32_t Value;
};
struct FloatParam {
    const char* Name;
    double Value;
};

// Builds "insert into T (A, B) values (:A, :B)" from the integer names followed by the float
// names, then binds each value under its own name and executes. Example: integers TG_ID and
// AGLL_ID with float TGS_DISTANCE_M give "(TG_ID, AGLL_ID, TGS_DISTANCE_M) values (:TG_ID,
// :AGLL_ID, :TGS_DISTANCE_M)". Each name is both column and parameter, so it must be a plain
// identifier and appear only once.
void Insert(TqelQuery& aSQL, const char* aTable, std::initializer_list<IntegerParam> anIntegers,
            std::initializer_list<FloatParam> aFloats) {
    QStringList columns;
    for (const IntegerParam& param : anIntegers) {
        columns << QString::fromLatin1(param.Name);
    }
    for (const FloatParam& param : aFloats) {
        columns << QString::fromLatin1(param.Name);
    }
    aSQL.setText(QStringLiteral("insert into %1 (%2) values (:%3)")
                     .arg(QString::fromLatin1(aTable), columns.join(QStringLiteral(", ")),
                          columns.join(QStringLiteral(", :"))));
    for (const IntegerParam& param : anIntegers) {
        aSQL.SetParamAsInteger(QString::fromLatin1(param.Name), param.Value);
    }
    // As the float parameters do everywhere: 0 is stored as NULL.
    for (const FloatParam& param : aFloats) {
        aSQL.SetParamAsFloat(QString::fromLatin1(param.Name), param.Value);
    }
    aSQL.ExecSQL();
}

}  // namespace

// ---- TqeldbAgilityCrossing ------------------------------------------------------------------

TqeldbAgilityCrossing::TqeldbAgilityCrossing(TqeldbAgilityTest* aAgilityTest,
                                             TqeldbAgilityLine* aAgilityLine)
    : FAgilityTest(aAgilityTest) {
    // The line is held as a weak reference; see setLine.
    setLine(aAgilityLine);
}

TqeldbAgilityCrossing::~TqeldbAgilityCrossing() = default;

void TqeldbAgilityCrossing::setLine(TqeldbAgilityLine* aValue) {
    // weak_from_this yields an empty pointer when the line is not owned by a shared_ptr, and the
    // pointer expires once the line is freed; in both cases Line() returns null rather than a
    // dangling pointer.
    FLine = aValue ? aValue->weak_from_this() : std::weak_ptr<TqeldbAgilityLine>();
}

// The query is created on first use from the run's definition and kept for later saves; without a
// run, a definition or a query nothing is stored.
void TqeldbAgilityCrossing::Save() {
    if (!FSQL) {
        FSQL = qel::AgilityQuery(ConnectionOf(FAgilityTest ? FAgilityTest->AgilityDef() : nullptr));
    }
    if (!FSQL) {
        return;
    }
    const TqeldbAgilityLine* line = Line();
    // TG_ID is read from the run at call time, which is why TqeldbAgilityTest::Save assigns the
    // run's new key before calling this.
    Insert(*FSQL, "TP_AGIL_SPLIT",
           {{"TG_ID", FAgilityTest->TgID()},
            {"AGLL_ID", line ? line->LineID() : 0},
            {"TGS_ENTRY_TIME_MS", FEntryInMS},
            {"TGS_CROSSING_TIME_MS", FCrossingInMS},
            {"TGS_DURATION_MS", FDurationInMS}},
           {{"TGS_DISTANCE_M", FDistanceM},
            {"TGS_MAX_SPEED", FMaxSpeed},
            {"TGS_AVG_SPEED", FAvgSpeed},
            {"TGS_MAX_ACCEL", FMaxAccel},
            {"TGS_MAX_DECEL", FMaxDecel}});
}

// Fields are read in exactly the order WriteToStream writes them; in a stream older than version
// 3, MaxDecel keeps its previous value.
void TqeldbAgilityCrossing::ReadFromStream(qel::BinaryReader& aStream, uint8_t aVersion) {
    FAvgSpeed = aStream.readDouble();
    FDistanceM = aStream.readDouble();
    FMaxAccel = aStream.readDouble();
    if (aVersion >= 3) {
        FMaxDecel = aStream.readDouble();
    }
    FDurationInMS = aStream.readI32();
    FEntryInMS = aStream.readI32();
    FMaxSpeed = aStream.readDouble();
    FCrossingInMS = aStream.readI32();
    // Only the line id is in the stream; it is resolved through the run's definition, and without
    // a run or a definition the crossing ends up with no line.
    const int32_t lineID = aStream.readI32();
    const TqeldbAgilityDef* definition = FAgilityTest ? FAgilityTest->AgilityDef() : nullptr;
    setLine(definition ? definition->LineByID(lineID) : nullptr);
}

void TqeldbAgilityCrossing::WriteToStream(qel::BinaryWriter& aStream) const {
    aStream.writeDouble(FAvgSpeed);
    aStream.writeDouble(FDistanceM);
    aStream.writeDouble(FMaxAccel);
    aStream.writeDouble(FMaxDecel);
    aStream.writeI32(FDurationInMS);
    aStream.writeI32(FEntryInMS);
    aStream.writeDouble(FMaxSpeed);
    aStream.writeI32(FCrossingInMS);
    const TqeldbAgilityLine* line = Line();
    // A crossing without a line is written with id 0, the same value Save stores.
    aStream.writeI32(line ? line->LineID() : 0);
}

// ---- TqeldbAgilityTest ----------------------------------------------------------------------

TqeldbAgilityTest::TqeldbAgilityTest(TqeldbAgilityDef* aAgilityDef,
                                     IqelTransponderData* aTransponder)
    : FTransponder(aTransponder), FAgilityDef(aAgilityDef) {}

// Both pointers are null, so TpID() returns 0; such runs get their values from DataSetToVaruza.
std::unique_ptr<TqeldbAgilityTest> TqeldbAgilityTest::CreateEmpty() {
    return std::make_unique<TqeldbAgilityTest>(nullptr, nullptr);
}

TqeldbAgilityTest::~TqeldbAgilityTest() = default;

int32_t TqeldbAgilityTest::TpID() const {
    return FTransponder ? FTransponder->GetTPid() : 0;
}

// Fields are read by column name, so the column order of the dataset does not matter. TP_ID and
// AGL_ID stay unread because the run has no field for them.
void TqeldbAgilityTest::DataSetToVaruza(const TqelQuery& aDataset) {
    FExrID = aDataset.GetFieldAsInteger(kEXR_ID);
    FAvgSpeed = aDataset.GetFieldAsFloat(QStringLiteral("TG_AVG_SPEED"));
    FGrpID = aDataset.GetFieldAsInteger(kGRP_ID);
    FDistanceM = aDataset.GetFieldAsFloat(QStringLiteral("TG_DISTANCE_M"));
    FMaxAccel = aDataset.GetFieldAsFloat(QStringLiteral("TG_MAX_ACCEL"));
    FMaxDecel = aDataset.GetFieldAsFloat(QStringLiteral("TG_MAX_DECEL"));
    FDtsID = aDataset.GetFieldAsInteger(kDTS_ID);
    FDurationInMS = aDataset.GetFieldAsInteger(QStringLiteral("TG_DURATION_MS"));
    FTgID = aDataset.GetFieldAsInteger(kTG_ID);
    FEntryInMS = aDataset.GetFieldAsInteger(QStringLiteral("TG_ENTRY_TIME_MS"));
    FMaxSpeed = aDataset.GetFieldAsFloat(QStringLiteral("TG_MAX_SPEED"));
    FPrtID = aDataset.GetFieldAsInteger(kPRT_ID);
    FNumber = aDataset.GetFieldAsInteger(QStringLiteral("TG_NUMBER"));
    FSpeedIndex = aDataset.GetFieldAsFloat(QStringLiteral("TG_SPEED_INDEX"));
}

// Needs a query from the definition's connection and a nonzero exercise id; otherwise it returns
// without storing anything.
void TqeldbAgilityTest::Save() {
    if (!FSQL) {
        FSQL = qel::AgilityQuery(ConnectionOf(FAgilityDef));
    }
    if (!FSQL || FExrID == 0) {
        return;
    }
    TqelQuery& query = *FSQL;
    // Kept so that a failed save leaves the run with the key it had before.
    const int32_t storedTgID = FTgID;
    try {
        // A run without its splits, or splits without their run, is no use.
        qel::RunAgilityTransaction(query, [&] {
            // The key is drawn inside the transaction and assigned before the inserts, because
            // each crossing's Save reads it as its split's TG_ID.
            FTgID = FAgilityDef->GetNextTGid();
            // TG_MAX_DECEL is stored too: it is read back with the run.
            Insert(query, "TP_AGILITY",
                   {{"TG_ID", FTgID},
                    {"DTS_ID", FDtsID},
                    {"TP_ID", TpID()},
                    {"EXR_ID", FExrID},
                    {"PRT_ID", FPrtID},
                    {"GRP_ID", FGrpID},
                    {"TG_NUMBER", FNumber},
                    {"AGL_ID", FAgilityDef->AgilityID()},
                    {"TG_ENTRY_TIME_MS", FEntryInMS},
                    {"TG_DURATION_MS", FDurationInMS}},
                   {{"TG_DISTANCE_M", FDistanceM},
                    {"TG_MAX_SPEED", FMaxSpeed},
                    {"TG_AVG_SPEED", FAvgSpeed},
                    {"TG_MAX_ACCEL", FMaxAccel},
                    {"TG_SPEED_INDEX", FSpeedIndex},
                    {"TG_MAX_DECEL", FMaxDecel}});
            // Crossings are saved in list order after the run row, each through its own lazily
            // created query.
            for (const auto& crossing : FCrossings) {
                crossing->Save();
            }
        });
    } catch (...) {
        // The run was not stored under that key.
        FTgID = storedTgID;
        // The exception is rethrown unchanged once the key is restored.
        throw;
    }
}

// Example: entry 1200 ms and crossing 3450 ms give a duration of 2250 ms. The run owns the
// crossing, and the returned pointer stays valid for the run's life, since growing the vector
// moves only the unique_ptrs. Speeds, distance and accelerations stay 0 until they are set.
TqeldbAgilityCrossing* TqeldbAgilityTest::AddCrossing(TqeldbAgilityLine* aLine, int32_t aEntryInMS,
                                                      int32_t aCrossingInMS) {
    FCrossings.push_back(std::make_unique<TqeldbAgilityCrossing>(this, aLine));
    TqeldbAgilityCrossing* crossing = FCrossings.back().get();
    crossing->setEntryInMS(aEntryInMS);
    crossing->setCrossingInMS(aCrossingInMS);
    crossing->setDurationInMS(aCrossingInMS - aEntryInMS);
    return crossing;
}

// Reads the run fields in WriteToStream's order, then a count and that many crossings. Existing
// crossings are kept, so reading into a filled run appends to it.
void TqeldbAgilityTest::ReadFromStream(qel::BinaryReader& aStream, uint8_t aVersion) {
    FNumber = aStream.readI32();
    FEntryInMS = aStream.readI32();
    FDurationInMS = aStream.readI32();
    FDistanceM = aStream.readDouble();
    FAvgSpeed = aStream.readDouble();
    FMaxSpeed = aStream.readDouble();
    FSpeedIndex = aStream.readDouble();
    FMaxAccel = aStream.readDouble();
    if (aVersion >= 3) {
        FMaxDecel = aStream.readDouble();
    }
    const int32_t count = aStream.readI32();
    // The count and the record size for this version are passed to checkCount before any crossing
    // is created.
    aStream.checkCount(count, CrossingRecordSize(aVersion));
    for (int32_t i = 0; i < count; ++i) {
        // Each crossing starts without a line and then takes one from its stream line id through
        // this run's definition.
        FCrossings.push_back(std::make_unique<TqeldbAgilityCrossing>(this, nullptr));
        FCrossings.back()->ReadFromStream(aStream, aVersion);
    }
}

void TqeldbAgilityTest::WriteToStream(qel::BinaryWriter& aStream) const {
    aStream.writeI32(FNumber);
    aStream.writeI32(FEntryInMS);
    aStream.writeI32(FDurationInMS);
    aStream.writeDouble(FDistanceM);
    aStream.writeDouble(FAvgSpeed);
    aStream.writeDouble(FMaxSpeed);
    aStream.writeDouble(FSpeedIndex);
    aStream.writeDouble(FMaxAccel);
    aStream.writeDouble(FMaxDecel);
    // The count comes before the crossings, as ReadFromStream expects.
    aStream.writeI32(static_cast<int32_t>(FCrossings.size()));
    for (const auto& crossing : FCrossings) {
        crossing->WriteToStream(aStream);
    }
}

// ---- TqeldbAgilityTests ---------------------------------------------------------------------

TqeldbAgilityTests::TqeldbAgilityTests(TqeldbAgilityDef* aAgilityDef,
                                       TqelDatabaseConnection* aDatabaseConnection)
    : FDatabaseConnection(aDatabaseConnection),
      FSQL(qel::AgilityQuery(aDatabaseConnection)),
      FAgilityDef(aAgilityDef) {}

TqeldbAgilityTests::~TqeldbAgilityTests() = default;

int32_t TqeldbAgilityTests::AglID() const {
    return FAgilityDef ? FAgilityDef->AgilityID() : 0;
}

// The ids are stored first, so they are set even without a query. The best-time table is zeroed at
// the same point, so without aGetBestTimes or a query, BestTimeTPinMS returns 0 for every id.
void TqeldbAgilityTests::InitializeTest(int32_t aDtsId, int32_t aExrId, int32_t aPrtId,
                                        int32_t aGrpId, bool aRemoveExisting, bool aGetBestTimes) {
    FDtsID = aDtsId;
    FExrID = aExrId;
    FPrtID = aPrtId;
    FGrpID = aGrpId;
    FBestPerformancePlayers.fill(0);
    if (!FSQL) {
        return;
    }
    TqelQuery& query = *FSQL;
    if (aRemoveExisting) {
        // Selects the runs of this course in this part and forms the tail of both delete
        // statements.
        const QString runsOfPart = QStringLiteral(
            "TP_AGILITY where DTS_ID = :DTS_ID and EXR_ID = :EXR_ID and PRT_ID = :PRT_ID and "
            "AGL_ID = :AGL_ID and GRP_ID = :GRP_ID");
        qel::RunAgilityTransaction(query, [&] {
            // Splits are deleted before their runs, because they are found through the TP_AGILITY
            // rows that the second statement removes. Both statements use all five parameters, so
            // the same bindings serve each.
            for (const QString& statement :
                 {QStringLiteral("delete from TP_AGIL_SPLIT where TG_ID in (select TG_ID from ") +
                      runsOfPart + u')',
                  QStringLiteral("delete from ") + runsOfPart}) {
                query.setText(statement);
                query.SetParamAsInteger(kDTS_ID, FDtsID);
                query.SetParamAsInteger(kEXR_ID, FExrID);
                query.SetParamAsInteger(kPRT_ID, FPrtID);
                query.SetParamAsInteger(kAGL_ID, AglID());
                query.SetParamAsInteger(kGRP_ID, FGrpID);
                query.ExecSQL();
            }
        });
    }
    if (!aGetBestTimes) {
        return;
    }
    // For each transponder id, finds the shortest duration on this course in any dataset before
    // the current one, among players who have a transponder in the current dataset. Rows are
    // grouped by TP_ID alone, so runs under one TP_ID in several earlier datasets give one
    // minimum: 41230 ms in dataset 3 and 39870 ms in dataset 5 give 39870.
    query.setText(
        QStringLiteral("select \r\n  tp.TP_ID, \r\n  Min(tg.TG_DURATION_MS ) as 'BEST_TIME_MS' "
                       "\r\nfrom \r\n  TP_AGILITY tg inner join \r\n  TRANSPONDERS tp on "
                       "(tp.DTS_ID = tg.DTS_ID and tp.TP_ID = tg.TP_ID ) \r\nwhere \r\n  "
                       "tp.PLR_ID in (select PLR_ID from TRANSPONDERS tp1 where tp1.DTS_ID = "
                       ":DTS_ID1 ) and \r\n  tg.DTS_ID < :DTS_ID2 and \r\n  tg.AGL_ID = :AGL_ID "
                       "\r\ngroup by \r\n  tp.TP_ID "));
    // The dataset id is bound under two names, one for each place it appears in the statement.
    query.SetParamAsInteger(QStringLiteral("DTS_ID1"), FDtsID);
    query.SetParamAsInteger(QStringLiteral("DTS_ID2"), FDtsID);
    query.SetParamAsInteger(kAGL_ID, AglID());
    qel::CloseAfter(query, [&] {
        query.Open();
        for (; !query.Eof(); query.Next()) {
            const int32_t tpID = query.GetFieldAsInteger(kTP_ID);
            // Transponder numbers of earlier datasets may lie outside the table.
            if (tpID >= 0 && tpID < kBestTimeCount) {
                FBestPerformancePlayers[static_cast<size_t>(tpID)] =
                    query.GetFieldAsInteger(QStringLiteral("BEST_TIME_MS"));
            }
        }
    });
}

// Uses the same bounds as the table InitializeTest fills: ids -1 and 100 both give 0 without
// reading it.
int32_t TqeldbAgilityTests::BestTimeTPinMS(int32_t aTPId) const {
    if (aTPId < 0 || aTPId >= kBestTimeCount) {
        return 0;
    }
    return FBestPerformancePlayers[static_cast<size_t>(aTPId)];
}

// The current runs are cleared only after the query check, so without a query the old runs remain.
void TqeldbAgilityTests::ReceiveHistoryTP(int32_t aAglId, int32_t aDtsId, int32_t aTPId) {
    if (!FSQL) {
        return;
    }
    FAgilityTests.clear();
    TqelQuery& query = *FSQL;
    query.setText(QStringLiteral(
        "select tg.* from TP_AGILITY tg   inner join TRANSPONDERS tp   on (tg.DTS_ID = tp.DTS_ID "
        "and tg.TP_ID = tp.TP_ID and tg.AGL_ID = :AGL_ID )where   tp.PLR_ID in ( select PLR_ID "
        "from TRANSPONDERS where DTS_ID = :DTS_ID and TP_ID = :TP_ID) order by   tg.DTS_ID, "
        "tg.TG_DURATION_MS"));
    query.SetParamAsInteger(kAGL_ID, aAglId);
    query.SetParamAsInteger(kDTS_ID, aDtsId);
    query.SetParamAsInteger(kTP_ID, aTPId);
    qel::CloseAfter(query, [&] {
        query.Open();
        for (; !query.Eof(); query.Next()) {
            const int32_t dtsID = query.GetFieldAsInteger(kDTS_ID);
            // Rows come by dataset and then by time: the first of a dataset is its fastest.
            if (!FAgilityTests.empty() && FAgilityTests.back()->DtsID() == dtsID) {
                continue;
            }
            // Example: rows (dataset 4, 52000 ms), (4, 53500), (6, 50100) keep 52000 for dataset 4
            // and 50100 for dataset 6. The new run has no definition or transponder.
            FAgilityTests.push_back(TqeldbAgilityTest::CreateEmpty());
            FAgilityTests.back()->DataSetToVaruza(query);
        }
    });
}
