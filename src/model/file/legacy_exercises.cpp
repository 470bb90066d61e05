// The exercise list of dataset files 24 to 41, turned into games with one team and their parts.
#include <vector>

#include "foundation/stream_strings.h"
#include "foundation/translation.h"
#include "model/dataset/dataset.h"
#include "model/file/dataset_file.h"
#include "model/groups/game.h"
#include "model/groups/group.h"

// Reads fields in file order. Parent is stored only from version 30; earlier exercises get -1 and
// all count as top level.
void RqelExercise::readFromStream(qel::BinaryReader& aStream, int32_t aVersion) {
    ID = aStream.readI32();
    Description = ReadStreamString(aStream);
    BeginInMS = aStream.readI32();
    EndInMS = aStream.readI32();
    Symbol = aStream.readI32();
    uint8_t members[TqelTransponderSet::ByteCount];
    // The members are a fixed block of TqelTransponderSet::ByteCount bytes.
    aStream.readExact(members, sizeof members);
    Members = TqelTransponderSet::fromBytes(members);
    Parent = aVersion >= 30 ? aStream.readI32() : -1;
}

namespace qel {

// Reading step 12.
void DatasetFileReader::ReadLegacyExercises() {
    // Reads every exercise before building anything, because a part may come before its parent in
    // the list. Each exercise with Parent -1 becomes a game with one team. Its parts are the
    // exercises whose Parent equals its ID. For example, exercise ID 5 with Parent -1 and exercise
    // ID 6 with Parent 5 give one game with one part.
    TqelDataset& d = FDataset;
    // The count is checked against RqelExercise::MinBytes before the vector is sized.
    const int32_t count = ReadCount(RqelExercise::MinBytes);
    std::vector<RqelExercise> exercises(static_cast<size_t>(count));
    for (RqelExercise& exercise : exercises) {
        exercise.readFromStream(FStream, V);
    }
    for (const RqelExercise& exercise : exercises) {
        if (exercise.Parent != -1) {
            continue;
        }
        // The new game takes the next ID after FLastGameID.
        auto owned = std::make_unique<TqelGame>(&d, d.FLastGameID + 1, gameExercise);
        TqelGame* game = owned.get();
        {
            // Only adding to FGames takes the model lock; the game's name, times, team and parts
            // are set after it is already listed.
            std::lock_guard lock(d.FModelLock);
            d.FGames.push_back(std::move(owned));
        }
        game->setName(exercise.Description);
        game->setBeginTimeInMS(exercise.BeginInMS);
        game->setEndTimeInMS(exercise.EndInMS);
        game->AddTeam(Translate("Members"))->setMemberSet(exercise.Members);
        // Scans the whole list for each top-level exercise, so the parts keep their file order.
        for (const RqelExercise& part : exercises) {
            if (part.Parent == exercise.ID) {
                game->AddPart(part.Description, -1, part.BeginInMS, part.EndInMS, false);
            }
        }
        // Raises FLastGameID after each game, so the next game gets a fresh ID.
        d.FLastGameID = std::max(d.FLastGameID, game->ID());
    }
}

}  // namespace qel
