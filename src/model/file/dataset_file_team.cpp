// The dataset's team after reading a file: found in the database by system id, by external id,
// by name, or added there.
#include "database/teams.h"
#include "model/dataset/dataset.h"
#include "model/file/dataset_file.h"

namespace qel {

// Reading step 7; each search only while no team is found. Nothing without a database.
void DatasetFileReader::ResolveTeam() {
    TqelDataset& d = FDataset;
    TqeldbTeams* teams = d.FDBTeams.get();
    if (!teams) {
        return;
    }
    const auto dataSource = static_cast<int8_t>(d.FDataSource);
    if (!d.FTeamSystemID.isEmpty()) {
        teams->Find(0, QString(), 0, false, d.FTeamSystemID, 0, QString());
        if (teams->Count() > 0) {
            d.FTeamID = teams->GetVaruzas(0)->ID();
        }
    }
    if (d.FTeamID == 0 && !d.FTeamExternalID.isEmpty()) {
        teams->Find(0, QString(), 0, false, QString(), dataSource, d.FTeamExternalID);
        if (teams->Count() > 0) {
            d.FTeamID = teams->GetVaruzas(0)->ID();
            d.FTeamSystemID = teams->GetVaruzas(0)->SystemID();
        }
    }
    if (d.FTeamID == 0) {
        // An empty name filters nothing: the first team by name is taken then.
        teams->Find(0, d.FTeamName, 0, false, QString(), 0, QString());
        if (teams->Count() > 0) {
            d.FTeamID = teams->GetVaruzas(0)->ID();
            d.FTeamSystemID = teams->GetVaruzas(0)->SystemID();
        }
    }
    if (d.FTeamID == 0 && !d.FTeamName.isEmpty() && !d.FTeamExternalID.isEmpty()) {
        TqeldbTeam* team = teams->AddVaruza();
        team->setTeamName(d.FTeamName);
        team->setExternalID(d.FTeamExternalID);
        team->setDataSource(dataSource);
        team->setActive(true);
        teams->Save(team);
        d.FTeamID = team->ID();
    }
}

}  // namespace qel
