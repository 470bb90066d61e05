#pragma once

#include <QString>
#include <vector>

#include "qel_simulator/simulated_players.h"

namespace qel::sim {

// The name of the preparation the simulator writes.
QString SimulatedPreparationName();

// Writes the transponders into the inventory (labels A1..B10 and Ball) and an active
// preparation of pitch aFieldID with an athlete for each but the ball, into the database of
// aConnectionString. Once: false and nothing written when that preparation is there already.
// Raises when the database cannot be reached or a write fails.
bool PrepareDatabase(const QString& aConnectionString, int32_t aFieldID,
                     const std::vector<SimulatedTransponder>& aTransponders);

}  // namespace qel::sim
