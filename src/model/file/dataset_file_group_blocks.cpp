// The group and game blocks as the dataset file places them: a group with its write flag set,
// a game without its complete teams and with its calculations.
#include "model/file/dataset_file.h"
#include "model/groups/game.h"
#include "model/groups/group.h"

namespace qel {

void ReadDatasetGroupBlock(TqelGroup& /*aGroup*/, BinaryReader& /*aStream*/, int32_t /*aVersion*/) {
    // Placeholder: the group and game blocks join here (reads nothing yet).
}

void WriteDatasetGroupBlock(TqelGroup& /*aGroup*/, BinaryWriter& /*aStream*/) {
    // Placeholder: the group and game blocks join here (writes nothing yet).
}

void ReadDatasetGameBlock(TqelGame& /*aGame*/, BinaryReader& /*aStream*/, int32_t /*aVersion*/) {
    // Placeholder: the group and game blocks join here (reads nothing yet).
}

void WriteDatasetGameBlock(TqelGame& /*aGame*/, BinaryWriter& /*aStream*/) {
    // Placeholder: the group and game blocks join here (writes nothing yet).
}

}  // namespace qel
