/*
 * Seeds a database with one simulated preparation for a pitch. It first looks for a preparation
 * with the same field and description and stops if one exists. Otherwise it creates the
 * preparation, reuses or adds an inventory transponder for each input by antenna ID, and adds an
 * athlete for each non-ball transponder.
 */
#include "qel_simulator/simulated_preparation.h"

#include "database/athletes.h"
#include "database/available_transponders.h"
#include "database/database.h"
#include "database/prepare_recording.h"
#include "platform/exception.h"

namespace qel::sim {

// This description is the marker the existing-preparation check compares against, so changing it
// makes later runs add a second preparation.
QString SimulatedPreparationName() {
    return QStringLiteral("Simulated session");
}

bool PrepareDatabase(const QString& aConnectionString, int32_t aFieldID,
                     const std::vector<SimulatedTransponder>& aTransponders) {
    TqelDatabase database;
    // Failure to open throws, which leaves a false return meaning only that the preparation
    // already exists.
    if (!database.Initialize(aConnectionString)) {
        throw Exception(
            QStringLiteral("The database could not be opened: %1").arg(database.ConnectionError()));
    }
    TqeldbPrepareRecordings preparations(&database);
    preparations.GetAll(false, false);
    for (const auto& preparation : preparations.PrepareRecordings()) {
        if (preparation->FieldID() == aFieldID &&
            preparation->Description() == SimulatedPreparationName())
            return false;
    }

    TqeldbAvailableTransponders inventory(&database);
    inventory.GetAll();
    TqeldbPlayers players(&database);
    TqelPrepareRecording* preparation = preparations.AddPrepareRecording();
    preparation->setDescription(SimulatedPreparationName());
    preparation->setFieldID(aFieldID);
    preparation->setActive(true);
    preparations.Save(preparation);

    int32_t number = 0;
    for (const SimulatedTransponder& transponder : aTransponders) {
        // Lookup is by antenna ID, so a rerun for another field reuses inventory entries and
        // leaves their label and role unchanged.
        TqelAvailableTransponder* available = inventory.GetATPByAntenna1ID(transponder.AntennaID);
        if (!available) {
            available = inventory.AddAvailableTP();
            available->setDescription(transponder.Label);
            available->setAntenna1ID(transponder.AntennaID);
            // Role 1 is the ball.
            available->setTPRole(transponder.Ball ? 1 : 0);
            inventory.Save(available);
        }
        TqelPrepareTransponder* prepared = preparation->AddTranponder(-1);
        prepared->setATPid(available->ATPid());
        // The counter includes the ball, so TPid runs from 1 to n in input order and shirt numbers
        // match TPid. For example, with the ball first, the first athlete gets shirt 2.
        prepared->setTPid(++number);
        prepared->setEnabled(true);
        if (!transponder.Ball) {
            TqeldbPlayer* athlete = players.AddPlayer();
            athlete->setFirstName(transponder.FirstName);
            athlete->setLastName(transponder.LastName);
            athlete->setShortName(transponder.FirstName);
            athlete->setShirtNumber(number);
            athlete->setActive(true);
            players.Save(athlete);
            prepared->setPlrId(athlete->ID());
            prepared->setAthleteName(transponder.FirstName + u' ' + transponder.LastName);
        }
    }
    // Prepared transponders are persisted only by this call, after every athlete has been saved.
    preparations.SaveTransponders(preparation);
    return true;
}

}  // namespace qel::sim
