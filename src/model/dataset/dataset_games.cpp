/*
 * Keeps the dataset's games and their parts: creating them, finding them by index, ID, GUID, name,
 * time or hex part code, and dropping references to them before deletion. addGame builds a game
 * outside FModelLock, appends it under the lock, then recomputes rest times and sends an added
 * notice. deleteGame and clearGames run ForgetGame first, which clears the selection, the last
 * part, the time-on-ice block and group links for the game and each of its parts.
 * RecalculatePartsRestTime orders the parts by begin, gives each one the gap before the next as
 * its rest time, and makes the latest-beginning part FLastPart.
 */
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>

#include "foundation/translation.h"
#include "model/blocks/time_on_ice.h"
#include "model/dataset/dataset.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "platform/exception.h"
#include "platform/format_text.h"
#include "platform/text_compare.h"

namespace {

constexpr double MsPerDay = 86400000.0;
constexpr int64_t MsPerMinute = 60000;

// Used only when addGame receives -1 as the team count; an explicit 0 still gives no teams.
int32_t DefaultTeamCount(TqelGameType aGameType) {
    switch (aGameType) {
        case gameMatch:
            return 2;
        case gameExercise:
            return 1;
        default:
            return 0;
    }
}

// Whole equality as single-precision values: a range of 0 is a small relative tolerance.
bool SameValue(float aLeft, float aRight, float aRange) {
    constexpr float Resolution = 1e-4f;
    // With range 0, 50000 against 50004 gets a tolerance of 50000 * 1e-4 = 5, so they count as
    // equal; below a magnitude of 1 the tolerance stays at 1e-4.
    if (aRange == 0) {
        aRange = std::max(std::min(std::fabs(aLeft), std::fabs(aRight)) * Resolution, Resolution);
    }
    return std::fabs(aLeft - aRight) <= aRange;
}

// The hexadecimal number of aLength characters from aStart; 0 when they are none.
int32_t HexField(const QString& aCode, int aStart, int aLength) {
    // Empty or non-hex text, including a start past the end, fails toUInt and yields 0. For
    // example, "000A0003" gives 10 from 0..4 and 3 from 4..4.
    bool ok = false;
    const int32_t value = static_cast<int32_t>(aCode.mid(aStart, aLength).toUInt(&ok, 16));
    return ok ? value : 0;
}

}  // namespace

TqelGame* TqelDataset::addGame(int32_t aPlayPosInMS, TqelGameType aGameType, int32_t aTeamCount,
                               const QString& aGameName) {
    if (FGames.empty()) {
        // Timestamp is a TDateTime counted in days, so dividing by MsPerDay converts the position:
        // 43200000 ms adds half a day.
        setBeginTraining(TimeOf(Timestamp() + aPlayPosInMS / MsPerDay));
    }
    // IDs come from incrementing FLastGameID, so an ID freed by deleteGame is not handed out again
    // here.
    auto owned = std::make_unique<TqelGame>(this, ++FLastGameID, aGameType);
    TqelGame* game = owned.get();
    game->setName(aGameName);
    game->setBeginTimeInMS(aPlayPosInMS);
    // Only -1 means the type's default; HandleGameFromOther passes 0 and gets a game with no
    // teams.
    const int32_t teams = aTeamCount == -1 ? DefaultTeamCount(aGameType) : aTeamCount;
    for (int32_t i = 1; i <= teams; ++i) {
        game->AddTeam(qel::Format(qel::Translate("Team %d"), {i}));
    }
    {
        std::lock_guard lock(FModelLock);
        FGames.push_back(std::move(owned));
    }
    // Recomputed across all games, so FLastPart and the training end follow any change in the game
    // list.
    RecalculatePartsRestTime();
    NotifyItemAdded(game, itemGame, game->ID());
    return game;
}

TqelGame* TqelDataset::AddGameWithParts(TqelGame* aSourceGame, int32_t aPartDurationMin,
                                        const QString&) {
    TqelGame* game = addGame(aSourceGame->BeginTimeInMS(), aSourceGame->GameType(),
                             aSourceGame->TeamCount(), aSourceGame->Name());
    // Its change notices wait until it is filled.
    game->setInitialized(false);
    game->setEndTimeInMS(aSourceGame->EndTimeInMS());
    int32_t n = 1;
    // Kept in 64 bits so that minutes times 60000 cannot overflow before the comparison with the
    // period end.
    const int64_t slice = int64_t{aPartDurationMin} * MsPerMinute;
    // The part at index 0 is not copied. Each copied period gets its own slices, and the part
    // numbers run on across periods.
    for (int32_t i = 1; i < aSourceGame->PartCount(); ++i) {
        const TqelGamePart& part = *aSourceGame->GetPart(i);
        int64_t begin = part.BeginTimeInMS();
        const int64_t end = part.EndTimeInMS();
        // A slice of 0 or less would never reach the end: the period stays whole.
        if (slice > 0) {
            // The last slice takes the remainder, up to just under two slices. With a 0..50 min
            // period and 20 min slices, 20+20 < 50 adds 0..20; then 40+20 < 50 fails, so the final
            // part is 20..50.
            for (int64_t sliceEnd = begin + slice; sliceEnd + slice < end; sliceEnd += slice) {
                game->AddPart(QStringLiteral("Part %1").arg(n++), -1, static_cast<int32_t>(begin),
                              static_cast<int32_t>(sliceEnd), true);
                begin = sliceEnd;
            }
        }
        game->AddPart(QStringLiteral("Part %1").arg(n++), -1, static_cast<int32_t>(begin),
                      static_cast<int32_t>(end), true);
    }
    // Teams are paired by index up to the smaller count; extra teams of either game stay
    // untouched.
    for (int32_t i = 0; i < std::min(game->TeamCount(), aSourceGame->TeamCount()); ++i) {
        game->GetTeam(i)->AssignFromOther(*aSourceGame->GetTeam(i));
    }
    game->setInitialized(true);
    game->setChanged(true);
    return game;
}

TqelGame* TqelDataset::ActiveGame(int32_t aPlayPosInMS) const {
    std::lock_guard lock(FModelLock);
    for (const auto& game : FGames) {
        // Games are checked in list order. An open game is taken even if the position lies outside
        // its times, and a closed game is taken when its begin and end bounds both include the
        // position.
        if (!game->GameIsEnded() ||
            (game->BeginTimeInMS() <= aPlayPosInMS && aPlayPosInMS <= game->EndTimeInMS())) {
            return game.get();
        }
    }
    return nullptr;
}

TqelGame* TqelDataset::GameByTime(int32_t aTimeInMS) const {
    return ActiveGame(aTimeInMS);
}

TqelGame* TqelDataset::GameByGUID(const QUuid& aGUID) const {
    // Takes no lock of its own; HandleGameFromOther and HandleGamePartEvent call it while holding
    // FModelLock. The first game with that GUID wins.
    for (const auto& game : FGames) {
        if (game->GUID() == aGUID) {
            return game.get();
        }
    }
    return nullptr;
}

TqelGame* TqelDataset::GameByName(const QString& aName) const {
    for (const auto& game : FGames) {
        // SameText comparison, so the first game whose name matches under qel::SameText is
        // returned.
        if (qel::SameText(game->Name(), aName)) {
            return game.get();
        }
    }
    return nullptr;
}

TqelGame* TqelDataset::getGame(int32_t anIndex) const {
    // A negative index throws, while an index at or past GameCount only yields nullptr.
    if (anIndex < 0) {
        throw EArgumentOutOfRangeException(
            QStringLiteral("Index %1 is outside the list").arg(anIndex));
    }
    return anIndex < GameCount() ? FGames[static_cast<size_t>(anIndex)].get() : nullptr;
}

TqelGame* TqelDataset::getGameByID(int32_t aID) const {
    for (const auto& game : FGames) {
        if (game->ID() == aID) {
            return game.get();
        }
    }
    return nullptr;
}

int32_t TqelDataset::NumberGames(TqelGameType aGameType) const {
    return static_cast<int32_t>(
        std::count_if(FGames.begin(), FGames.end(),
                      [aGameType](const auto& aGame) { return aGame->GameType() == aGameType; }));
}

TqelGame* TqelDataset::GetGameByPartCode(const QString& aPartCode) const {
    return getGameByID(HexField(aPartCode, 0, 4));
}

TqelGamePart* TqelDataset::GetGamePartByCode(const QString& aPartCode) const {
    TqelGame* game = GetGameByPartCode(aPartCode);
    return game ? game->GetPartByID(HexField(aPartCode, 4, 4)) : nullptr;
}

TqelGamePart* TqelDataset::GamePartByTime(int32_t) const {
    // Every time gives nullptr.
    return nullptr;
}

// Must run before the part is destroyed, so that no selection, FLastPart, time-on-ice entry or
// group keeps pointing at it.
void TqelDataset::ForgetGamePart(const TqelGamePart* aPart) {
    std::lock_guard lock(FModelLock);
    if (FSelectedPart == aPart) {
        setSelectedPart(nullptr);
    }
    if (FLastPart == aPart) {
        FLastPart = nullptr;
    }
    if (FTimeOnIce) {
        FTimeOnIce->ForgetGamePart(aPart);
    }
    for (const auto& group : FGroups) {
        if (group->Part() == aPart) {
            group->setPart(nullptr);
        }
    }
}

void TqelDataset::ForgetGame(const TqelGame* aGame) {
    std::lock_guard lock(FModelLock);
    if (FSelectedGame == aGame) {
        setSelectedGame(nullptr);
    }
    if (FSelectedExercise == aGame) {
        setSelectedExercise(nullptr);
    }
    if (FTimeOnIce) {
        FTimeOnIce->ForgetGame(aGame);
    }
    // Each part is forgotten too, so deleting a game also clears links to its parts.
    for (int32_t i = 0; i < aGame->PartCount(); ++i) {
        ForgetGamePart(aGame->GetPart(i));
    }
    for (const auto& group : FGroups) {
        if (group->Game() == aGame) {
            group->setGame(nullptr);
        }
    }
}

void TqelDataset::deleteGame(TqelGame* aGame) {
    // A null game does nothing, and neither does a clock-based game while the dataset records.
    if (!aGame || (aGame->ClockBasedGame() && Recording())) {
        return;
    }
    // The ID is saved because the deleted notice goes out after the game object is gone.
    const int32_t id = aGame->ID();
    NotifyItemDeleting(aGame, itemGame, id);
    {
        std::lock_guard lock(FModelLock);
        const auto found = std::find_if(FGames.begin(), FGames.end(),
                                        [aGame](const auto& aOwn) { return aOwn.get() == aGame; });
        if (found != FGames.end()) {
            // Teams go last to first, so each remaining index stays valid while they are deleted.
            for (int32_t i = aGame->TeamCount() - 1; i >= 0; --i) {
                aGame->DeleteTeam(i);
            }
            ForgetGame(aGame);
            FGames.erase(found);
        }
    }
    NotifyItemDeleted(itemGame, id);
}

void TqelDataset::clearGames() {
    {
        std::lock_guard lock(FModelLock);
        // Each game is forgotten before the list is cleared. Listeners then get only the cleared
        // notice, with no notice per game.
        for (const auto& game : FGames) {
            ForgetGame(game.get());
        }
        FGames.clear();
    }
    NotifyItemsCleared(itemGame);
}

TqelGame* TqelDataset::HandleGameFromOther(const TqelGame& aGame) {
    TqelGame* game = nullptr;
    {
        // The cadence thread reads games, parts and teams under this lock.
        std::lock_guard lock(FModelLock);
        game = GameByGUID(aGame.GUID());
        if (!game) {
            // A game with this GUID is reused; otherwise a new one starts without teams.
            // AssignFromOther then fills it in either case.
            game = addGame(aGame.BeginTimeInMS(), aGame.GameType(), 0, QString());
        }
        game->AssignFromOther(aGame);
    }
    // Sent after the lock is released, as the part notices in HandleGamePartEvent are.
    notifyGameChanged(game);
    return game;
}

QString TqelDataset::FindClosestGamePartName(int32_t aPlayPosInMS, int32_t aRange) const {
    QString result;
    // Starting one above the range keeps any boundary farther than the range from winning. With
    // range 500 at position 10000, an end at 9800 beats a begin at 10300, and on a tie the earlier
    // boundary stays.
    int64_t best = int64_t{aRange} + 1;
    auto consider = [&](int32_t aBoundary, const char* aLabel, const TqelGamePart& aPart) {
        const int64_t distance = std::llabs(int64_t{aBoundary} - aPlayPosInMS);
        if (SameValue(static_cast<float>(aBoundary), static_cast<float>(aPlayPosInMS),
                      static_cast<float>(aRange)) &&
            distance < best) {
            result = qel::Translate(aLabel) + QStringLiteral(" ") + aPart.GamePartName();
            best = distance;
        }
    };
    for (const auto& game : FGames) {
        for (int32_t i = 0; i < game->PartCount(); ++i) {
            const TqelGamePart& part = *game->GetPart(i);
            // The label is only marked here and translated when the result is built.
            consider(part.BeginTimeInMS(), qel::TranslateLater("Begin"), part);
            consider(part.EndTimeInMS(), qel::TranslateLater("End"), part);
        }
    }
    return result;
}

void TqelDataset::setSelectedGame(TqelGame* aValue) {
    FSelectedGame = aValue;
    // Clearing the selection sends the notice with ID 0.
    NotifyItemSelected(aValue, itemGame, aValue ? aValue->ID() : 0);
}

void TqelDataset::setSelectedExercise(TqelGame* aValue) {
    FSelectedExercise = aValue;
    NotifyItemSelected(aValue, itemGame, aValue ? aValue->ID() : 0);
}

void TqelDataset::setSelectedPart(TqelGamePart* aValue) {
    FSelectedPart = aValue;
    NotifyItemSelected(aValue, itemGamePart, aValue ? aValue->ID() : 0);
}

void TqelDataset::notifyGameChanged(TqelGame* aGame) {
    NotifyItemChanged(aGame, itemGame, aGame->ID());
}

void TqelDataset::notifyGamePartChanged(TqelGamePart* aGamePart) {
    NotifyItemChanged(aGamePart, itemGamePart, aGamePart->ID());
}

// --- Rest times ---

void TqelDataset::setLastPart(TqelGamePart* aValue) {
    std::lock_guard lock(FModelLock);
    FLastPart = aValue;
}

void TqelDataset::RecalculatePartsRestTime() {
    std::lock_guard lock(FModelLock);
    // Runs for every part a file or an edit adds: the usual few parts are sorted in place.
    struct Entry {
        int32_t Begin;
        int32_t Order;
        TqelGamePart* Part;
    };
    QVarLengthArray<Entry, 32> entries;
    const auto add = [&entries](TqelGamePart* aPart) {
        entries.append({aPart->BeginTimeInMS(), static_cast<int32_t>(entries.size()), aPart});
    };
    for (const auto& game : FGames) {
        // The part at index 0 takes part only when it is the game's sole part, matching the copy
        // in AddGameWithParts.
        if (game->PartCount() == 1) {
            add(game->GetPart(0));
        }
        for (int32_t i = 1; i < game->PartCount(); ++i) {
            add(game->GetPart(i));
        }
    }
    if (entries.empty()) {
        return;
    }
    // Equal begins keep their game and part order.
    std::sort(entries.begin(), entries.end(), [](const Entry& aLeft, const Entry& aRight) {
        return aLeft.Begin != aRight.Begin ? aLeft.Begin < aRight.Begin
                                           : aLeft.Order < aRight.Order;
    });
    for (qsizetype i = 0; i + 1 < entries.size(); ++i) {
        TqelGamePart* part = entries[i].Part;
        // Overlapping parts get a negative rest: a part ending at 5000 before one beginning at
        // 4000 gets -1000.
        part->setRestTimeInMS(entries[i + 1].Part->BeginTimeInMS() - part->EndTimeInMS());
    }
    FLastPart = entries.back().Part;
    // While recording, the last part's rest is left alone; updatePartsRestTime sets it from the
    // growing duration.
    if (!Recording()) {
        FLastPart->setRestTimeInMS(0);
    }
    // The training end follows the end of the part that begins last, which need not be the latest
    // end.
    setEndTraining(TimeOf(Timestamp() + FLastPart->EndTimeInMS() / MsPerDay));
}

void TqelDataset::updatePartsRestTime() {
    std::lock_guard lock(FModelLock);
    // An open last part has no end yet, so its rest is left unchanged until it ends.
    if (FLastPart && FLastPart->PartIsEnded()) {
        FLastPart->setRestTimeInMS(DurationInMS() - FLastPart->EndTimeInMS());
    }
}
