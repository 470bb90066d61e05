/*
 * Answers a calculation's questions about its dataset through the transponder it was created for,
 * and returns fixed defaults when there is no dataset. Queries over groups, games and members take
 * the dataset's model lock, because the main thread may change them during a calculation. Field
 * lines have their coefficients computed once, under a function-static mutex. Agility run numbers
 * come from the agility definition on the main thread and from a separate database connection on
 * other threads; a failure yields 0. Agility notifications and test stops are passed on to the
 * dataset when one exists.
 */
#include "analysis/framework/model_calculation_context.h"

#include <QCoreApplication>
#include <QThread>
#include <mutex>

#include "analysis/intensity/reference_snapshot.h"
#include "database/agility/agility_definitions.h"
#include "database/database.h"
#include "database/thread_database.h"
#include "foundation/logging/logger.h"
#include "model/blocks/time_on_ice.h"
#include "model/dataset/dataset.h"
#include "model/field/field.h"
#include "model/field/field_line.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/transponder/transponder_data.h"
#include "platform/exception.h"

namespace qel {

namespace {

// Also true when no application object exists, so code running without a QCoreApplication takes
// the main-thread path.
bool OnMainThreadOfProgram() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

}  // namespace

// The dataset is reached through the transponder's varuza. A null transponder leaves both pointers
// null, so every getter returns its default.
ModelCalculationContext::ModelCalculationContext(IqelTransponderData* aTransponder) {
    FTransponder = aTransponder ? aTransponder->GetTransponderVaruza() : nullptr;
    FDataset = FTransponder ? FTransponder->Dataset() : nullptr;
}

TqelSports ModelCalculationContext::SportType() const {
    return FDataset ? FDataset->SportType() : sportGeneric;
}

int32_t ModelCalculationContext::DBDtsID() const {
    return FDataset ? static_cast<int32_t>(FDataset->DBDtsID()) : 0;
}

uint8_t ModelCalculationContext::DataSource() const {
    return FDataset ? FDataset->DataSource() : 1;
}

int32_t ModelCalculationContext::RecordingType() const {
    return FDataset ? FDataset->RecordingType() : 0;
}

int32_t ModelCalculationContext::DurationInMS() const {
    return FDataset ? FDataset->DurationInMS() : 0;
}

int32_t ModelCalculationContext::MaxSpeed() const {
    return FDataset ? FDataset->MaxSpeed() : MaxSpeedOfSport(sportGeneric);
}

double ModelCalculationContext::MaxPower() const {
    return FDataset ? FDataset->MaxPower() : ClientConfig()->MaxPower();
}

TqeldbAgilityDefinitions* ModelCalculationContext::AgilityDefs() const {
    TqeldbAgilityDefinitions* defs = FDataset ? FDataset->AgilityDefs() : nullptr;
    // A definitions object with no entries is reported as null, the same as having no definitions.
    return defs && defs->Count() > 0 ? defs : nullptr;
}

RqelFieldBox ModelCalculationContext::MeasureBox() const {
    if (FDataset && FDataset->Field()) {
        return FDataset->Field()->MeasureBox();
    }
    // Without a field, MeasureBox returns this fixed box, whereas FieldBox returns an empty one.
    return RqelFieldBox{{-55000, 37000}, {55000, -37000}};
}

RqelFieldBox ModelCalculationContext::FieldBox() const {
    if (FDataset && FDataset->Field()) {
        return FDataset->Field()->FieldBox();
    }
    return {};
}

TqelIceHockeyPenaltyArea ModelCalculationContext::IcehockeyPenaltyArea() const {
    if (FDataset && FDataset->Field()) {
        return FDataset->Field()->IcehockeyPenaltyArea();
    }
    return ipaNone;
}

int32_t ModelCalculationContext::PositionToZone(double aPosXinM, double aPosYinM,
                                                TqelPlayDirection aPlayDirection) const {
    if (FDataset && FDataset->Field()) {
        return FDataset->Field()->PositionToZone(aPosXinM, aPosYinM, aPlayDirection);
    }
    return 0;
}

TBallPossesion ModelCalculationContext::BallPossesion(int32_t aTimeInMS) const {
    return FDataset ? FDataset->BallPossesion(aTimeInMS) : bpNone;
}

int32_t ModelCalculationContext::BallAliveExtern(int32_t aTimeInMS) const {
    return FDataset ? FDataset->BallAliveExtern(aTimeInMS) : 0;
}

int32_t ModelCalculationContext::BallPossTeamExtern(int32_t aTimeInMS) const {
    return FDataset ? FDataset->BallPossTeamExtern(aTimeInMS) : 0;
}

CalculationContext::ExternalBall ModelCalculationContext::BallExternAt(int32_t aTimeInMS) const {
    if (!FDataset) {
        return {};
    }
    const TqelDataset::BallStateAtTime state = FDataset->BallStateAt(aTimeInMS);
    return {state.TeamExtern, state.AliveExtern};
}

int32_t ModelCalculationContext::GroupCount() const {
    // Checks FDataset but reads FTransponder. The constructor sets FDataset only from a non-null
    // FTransponder, so this cannot dereference null.
    return FDataset ? FTransponder->GroupCount() : 0;
}

CalculationGroup ModelCalculationContext::Group(int32_t anIndex, int32_t aTimeInMS) const {
    CalculationGroup result;
    if (!FDataset) {
        return result;
    }
    std::lock_guard lock(FDataset->ModelLock());
    // The main thread may have taken the transponder out of a group since GroupCount.
    if (anIndex < 0 || anIndex >= FTransponder->GroupCount()) {
        return result;
    }
    TqelGroup* group = FTransponder->getGroup(anIndex);
    const TqelGame* game = group->Game();
    result.ID = group->ID();
    if (!game) {
        return result;
    }
    result.HasGame = true;
    result.GameBeginTimeInMS = game->BeginTimeInMS();
    result.GameEndTimeInMS = game->EndTimeInMS();
    // A group counts as the home team when it is team 0 of its game; a game with no teams gives
    // false.
    result.IsHomeTeam = game->TeamCount() > 0 && game->GetTeam(0) == group;
    result.PlayDirection = group->CurrentPlayDirection(aTimeInMS);
    return result;
}

TqelPlayDirection ModelCalculationContext::PartPlayDirection(int32_t aGameID, int32_t aPartID,
                                                             int32_t aTPid) const {
    if (!FDataset) {
        return pldNone;
    }
    std::lock_guard lock(FDataset->ModelLock());
    const TqelGame* game = FDataset->getGameByID(aGameID);
    const TqelGamePart* part = game ? game->FindPartByID(aPartID) : nullptr;
    TqelGroup* team = part ? game->GetTeamByMember(aTPid) : nullptr;
    // The play direction is taken 1 ms after the part begins. A missing game, part or team gives
    // pldNone.
    return team ? team->CurrentPlayDirection(part->BeginTimeInMS() + 1) : pldNone;
}

int32_t ModelCalculationContext::MemberRole(int32_t aGroupID, int32_t aTPid) const {
    if (!FDataset) {
        return 0;
    }
    std::lock_guard lock(FDataset->ModelLock());
    const TqelGroup* group = FDataset->getGroupByID(aGroupID);
    const TqelGroupMember* member = group ? group->GetMemberByTransponderID(aTPid) : nullptr;
    // A missing group or member gives role 0, the same as having no dataset.
    return member ? member->Role() : 0;
}

bool ModelCalculationContext::HasClockData() const {
    return FDataset && FDataset->TimeOnIce() && FDataset->TimeOnIce()->HasClockData();
}

bool ModelCalculationContext::ClockIsRunning(int32_t aTimeInMS) const {
    // Without clock samples nothing is set aside: the clock counts as running.
    if (!HasClockData()) {
        return true;
    }
    return FDataset->TimeOnIce()->IsRunning(aTimeInMS);
}

int32_t ModelCalculationContext::ClockTimeInS(int32_t aTimeInMS) const {
    return FDataset && FDataset->TimeOnIce() ? FDataset->TimeOnIce()->ClockTimeInS(aTimeInMS) : 0;
}

GameSpeedReference ModelCalculationContext::GameSpeedReferences(int32_t aPlayerID) const {
    return LookUpGameSpeedReference(FDataset, aPlayerID);
}

ICrossingLine* ModelCalculationContext::FieldLine(const QString& aName) const {
    TqelField* field = FDataset ? FDataset->Field() : nullptr;
    auto* line =
        field ? dynamic_cast<TqelFieldLineVaruza*>(field->FieldVaruzaByName(aName)) : nullptr;
    if (line) {
        // Computed once, before any thread tests a crossing of this line.
        static std::mutex coefficientLock;
        std::lock_guard lock(coefficientLock);
        if (!line->CoefficientCalculated()) {
            line->CalculateCoefficients();
        }
    }
    return line;
}

bool ModelCalculationContext::IsRecording() const {
    return FDataset && FDataset->Recording();
}

int32_t ModelCalculationContext::DrawAgilityRunNumber(TqeldbAgilityDef& aAgilityDef) {
    try {
        // On the main thread the definition draws the number itself; on any other thread a
        // separate connection is opened instead.
        if (OnMainThreadOfProgram()) {
            return aAgilityDef.GetNextTGid();
        }
        const TqelDatabaseConnection* connection = aAgilityDef.DatabaseConnection();
        if (!connection || !connection->Database()) {
            return 0;
        }
        // Opens a new connection with the same connection string and kRunNumberTimeoutSeconds,
        // then takes the next value of the named sequence.
        return ThreadDatabase(connection->Database()->ConnectionString(), kRunNumberTimeoutSeconds)
            .GetNextValue(QStringLiteral("TP_AGILITY"));
    } catch (const std::exception& e) {
        Logger().error(QStringLiteral("Agility course %1: no run number drawn: %2")
                           .arg(aAgilityDef.AgilityID())
                           .arg(DescribeException(e)));
        return 0;
    }
}

void ModelCalculationContext::NotifyAgilityTestAdded(const TqeldbAgilityTest& aAgilityTest) {
    if (FDataset) {
        FDataset->NotifyAgilityTestAdded(aAgilityTest);
    }
}

void ModelCalculationContext::NotifyAgilityTestChanged(const TqeldbAgilityTest& aAgilityTest) {
    if (FDataset) {
        FDataset->NotifyAgilityTestChanged(aAgilityTest);
    }
}

void ModelCalculationContext::NotifyAgilityTestDeleting(const TqeldbAgilityTest& aAgilityTest) {
    if (FDataset) {
        FDataset->NotifyAgilityTestDeleting(aAgilityTest);
    }
}

// Does nothing without a dataset; otherwise it forwards both arguments unchanged.
void ModelCalculationContext::StopAllRunningTestes(int32_t aTPidExclude, int32_t aAgilDefID) {
    if (FDataset) {
        FDataset->StopAllRunningTestes(aTPidExclude, aAgilDefID);
    }
}

}  // namespace qel
