/*
 * Maps a visualisation type to its translated caption, and refuses group or game stream blocks
 * whose version is newer than the reader's.
 */
#include "model/groups/group_types.h"

#include <array>

#include "foundation/translation.h"
#include "platform/binary_stream.h"
#include "platform/exception.h"

QString VisualisationTypeCaption(int32_t aVisualisationType) {
    // The strings are only marked for translation here and are translated on each call. Their
    // order must follow TqelVisualisationType, because the enum value indexes this table.
    static constexpr std::array<const char*, VisualisationTypeCount> captions = {
        qel::TranslateLater("Team"),
        qel::TranslateLater("Connecting line"),
        qel::TranslateLater("Horizontal average line"),
        qel::TranslateLater("Vertical average line"),
        qel::TranslateLater("left line"),
        qel::TranslateLater("right line"),
        qel::TranslateLater("Enclosing box"),
        qel::TranslateLater("Average distance from center"),
        qel::TranslateLater("Area"),
        qel::TranslateLater("Soccer Lines"),
        qel::TranslateLater("Angle to goal"),
        qel::TranslateLater("Trajectory of player"),
        qel::TranslateLater("Offside line"),
        qel::TranslateLater("Uncovered area"),
        qel::TranslateLater("Defense counter"),
        qel::TranslateLater("Slag pot carrier"),
    };
    // The range is checked before the lookup, so a value outside the enum never reads past the
    // table.
    if (aVisualisationType < 0 || aVisualisationType >= VisualisationTypeCount) {
        throw Exception(QStringLiteral("Not defined GroupType: %1").arg(aVisualisationType));
    }
    return qel::Translate(captions[static_cast<size_t>(aVisualisationType)]);
}

namespace qel {

void RefuseNewerBlock(const char* aBlock, int32_t aVersion, int32_t aCurrentVersion) {
    // An equal version passes. A block of version 5 read under current version 4 raises, and the
    // message names the block, 5 and 4.
    if (aVersion > aCurrentVersion) {
        throw EReadError(
            QStringLiteral("%1 block of version %2: this program reads up to version %3")
                .arg(QLatin1String(aBlock))
                .arg(aVersion)
                .arg(aCurrentVersion));
    }
}

}  // namespace qel
