#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/model_interfaces.h"
#include "foundation/object_pool.h"
#include "foundation/shared_enums.h"
#include "model/dataset/notify_varuza.h"
#include "model/groups/group_types.h"
#include "platform/binary_stream.h"

class TqelCalculation;
class TqelDynaValueDef;
class TqelDataset;
class TqelGame;
class TqelGamePart;
class TqelGroup;
class TqelGroupCalculation;
class TqelLap;
class TqelTransponderData;
class TqelVisualisation;

// One transponder in a group, owned by the group. A member of a part group carries the
// athlete's calculation for that part.
class TqelGroupMember {
public:
    // A member being read gets id -1 and no calculation.
    TqelGroupMember(TqelGroup* aGroup, int32_t aTransponderId, bool aReadingFromStream);
    ~TqelGroupMember();
    TqelGroupMember(const TqelGroupMember&) = delete;
    TqelGroupMember& operator=(const TqelGroupMember&) = delete;

    TqelGroup* Group() const { return FGroup; }
    TqelDataset* GetDataset() const;
    int32_t TransponderID() const { return FTransponderID; }
    // The group's dataset's transponder of this id; null without one.
    TqelTransponderData* Transponder() const;
    // The transponder's first antenna, else the one last known.
    uint16_t AntennaID() const;
    TqelCalculation* Calculation() const { return FCalculation.get(); }

    // These setters notify the group's change when the value differs.
    int32_t BeginTime() const { return FBeginTime; }
    void setBeginTime(int32_t aValue);
    int32_t EndTime() const { return FEndTime; }
    void setEndTime(int32_t aValue);
    // Role 2 is the keeper.
    int32_t Role() const { return FRole; }
    void setRole(int32_t aValue);
    bool BadData() const { return FBadData; }
    void setBadData(bool aValue);
    bool BadHB() const { return FBadHB; }
    void setBadHB(bool aValue);
    int32_t SetupPosition() const { return FSetupPosition; }
    void setSetupPosition(int32_t aValue);
    int32_t LapCount() const { return FLapCount; }
    void setLapCount(int32_t aValue) { FLapCount = aValue; }
    int32_t LastLapTime() const { return FLastLapTime; }
    void setLastLapTime(int32_t aValue) { FLastLapTime = aValue; }
    // No notice; also the calculation's group id.
    int32_t GameTeamID() const { return FGameTeamID; }
    void setGameTeamID(int32_t aValue);
    bool Checked() const { return FChecked; }
    void setChecked(bool aValue) { FChecked = aValue; }

    // Takes role, times, set-up position and the bad-data flags; identity and calculation stay.
    void AssignFromOther(const TqelGroupMember& aGroupMember);

    // The member block (group_block.cpp). Reading stores the fields directly; a stored
    // calculation is read into the member's, made first when it has none, sharing the names
    // of aPrevious's calculation where they are equal.
    void readFromStream(qel::BinaryReader& aStream, int32_t aVersion,
                        const TqelGroupMember* aPrevious = nullptr);
    // The same for a caller that holds the model lock, answering the member's transponder in
    // the group's dataset (null without one), so that the group reading its members looks each
    // up once.
    TqelTransponderData* readFromStreamFindingTransponder(qel::BinaryReader& aStream,
                                                          int32_t aVersion,
                                                          const TqelGroupMember* aPrevious);
    // Refreshes the antenna id from the transponder first.
    void writeToStream(qel::BinaryWriter& aStream, bool aWriteCalculations);

private:
    template <class T>
    void StoreNotifying(T& aField, T aValue);

    TqelGroup* FGroup = nullptr;
    int32_t FTransponderID = -1;
    int32_t FRole = 0;
    int32_t FBeginTime = 0;
    int32_t FEndTime = 0;
    int32_t FSetupPosition = 0;
    int32_t FLapCount = 0;
    int32_t FLastLapTime = 0;
    bool FBadData = false;
    bool FBadHB = false;
    uint16_t FAntennaID = 0;
    // From the dataset's pool when read from a block.
    qel::ObjectPool<TqelCalculation>::Pointer FCalculation;
    bool FChecked = false;
    int32_t FGameTeamID = 0;
};

// One lap of a group race, owned by the group. Lap numbers start at 1; a race of n laps ends
// with group lap 2n. A lap read from a stream has its members-out count but not their times.
class TqelGroupLap {
public:
    TqelGroupLap(TqelGroup* aGroup, int32_t aLapNumber) : FGroup(aGroup), FLapNumber(aLapNumber) {}

    TqelGroup* Group() const { return FGroup; }
    int32_t LapNumber() const { return FLapNumber; }
    int32_t EntryInMS() const { return FEntryInMS; }
    void setEntryInMS(int32_t aValue) { FEntryInMS = aValue; }
    int32_t ExitInMS() const { return FExitInMS; }
    void setExitInMS(int32_t aValue) { FExitInMS = aValue; }
    int32_t MembersOut() const { return FMembersOut; }
    const std::vector<int32_t>& ExitTimes() const { return FExitTimes; }

    // A member crossed the line at aTimeStampInMS (0: nothing). Once all are out and fewer must
    // finish, the exit becomes the crossing of the last one needed.
    void incMemberOut(int32_t aTimeStampInMS);
    bool EnoughMembersFinished(int32_t aTimeStampInMS) const;
    bool IsLastLap() const;

    // Entry, exit, members out and lap number, 16 bytes in every version.
    void readFromStream(qel::BinaryReader& aStream, int32_t aVersion);
    void writeToStream(qel::BinaryWriter& aStream) const;

private:
    // The group's members to finish; one at least, as a position among the exit times.
    int32_t MembersToFinish() const;

    TqelGroup* FGroup = nullptr;
    int32_t FEntryInMS = 0;
    int32_t FExitInMS = 0;
    int32_t FMembersOut = 0;
    // Crossing times of the members out, ascending.
    std::vector<int32_t> FExitTimes;
    int32_t FLapNumber = 0;
};

// A named set of transponders of one dataset: a team of a game, the players of a game part or
// a free group. The dataset owns its groups; games, parts and transponders only refer to them.
//
// Threads: changed and freed on the main thread under the dataset's ModelLock(); other threads
// hold that lock while they read a group. FMembers (0..103) and FMemberList stay in step.
class TqelGroup : public TNotifyVaruza, public IqelGroupData {
public:
    // The layout the block writers write; newer blocks are refused.
    static constexpr int32_t StreamVersion = 151;

    TqelGroup(TqelDataset* aDataSet, int32_t anID, TqelGroupType aGroupType);
    // Frees visualisations, laps, members and the team calculation; the members' transponders
    // are not told (delete the members first, as deleteGroup does).
    ~TqelGroup() override;

    // IqelGroupData
    TqelGroup* GetGroupVaruza() override { return this; }
    int32_t GetID() override { return FID; }
    // Extents in X and Y of the members' index positions (keepers left out); 0 for fewer than 2.
    double calcGroupLength(int32_t aTimeStampInMS) override;
    double calcGroupWidth(int32_t aTimeStampInMS) override;
    // The hull's area, keepers left out except in a free group.
    double calcGroupArea(int32_t aTimeStampInMS) override;
    // The stored direction, turned in the even periods (2, 4, ...) of a match. -1: the
    // dataset's play position.
    TqelPlayDirection CurrentPlayDirection(int32_t aCurrentTimeInMS) override;
    // The on-field 10 Hz positions of the members in member order; their count.
    int32_t IndexMemberPositions(int32_t aTimeStampInMS,
                                 TqelCalculatedPositionArray& aPositionArray,
                                 bool aExcludeKeeper) override;

    // The side of the pitch the members stand on in the first second from aBeginTimeMS (0: the
    // game's begin): pldRightToLeft when the sum of their X is 0 or more, pldNone when nobody is
    // on the field.
    TqelPlayDirection CalcPlayDirection(int32_t aBeginTimeMS);

    // Team shape (group_shape.cpp), at a time in ms of the dataset, in m, m² and m/s. Every
    // operation reads the members under the model lock and fills the caller's array in place:
    // an array with room for the members allocates nothing. Excluding keepers leaves out role 2,
    // except in a free group; members without a transponder are skipped.
    // The same from the calculated positions.
    int32_t calcMemberPositions(int32_t aTimeStampInMS, TqelCalculatedPositionArray& aPositionArray,
                                bool aExcludeKeeper);
    // The group's position drawn for a visualisation type; cleared without members on the
    // field. calcPosition leaves keepers out except for grpOffSideLine.
    RqelCalculatedPosition calcPosition(int32_t aTimeStampInMS,
                                        TqelVisualisationType aVisualisationType);
    RqelCalculatedPosition IndexPosition(int32_t aTimeStampInMS,
                                         TqelVisualisationType aVisualisationType,
                                         bool anExcludeKeeper);
    // Mean X and Y, keepers left out.
    RqelCalculatedPosition calcCentroid(int32_t aTimeStampInMS);
    RqelCalculatedPosition IndexCentroid(int32_t aTimeStampInMS);
    // Speed of the group's position over anInterval ms around the time, the window moved inside
    // the recorded data; 0 for an interval longer than the data or not above 0.
    double calcSpeed(int32_t aTimeStampInMS, int32_t anInterval);
    double indexCentroidSpeed(int32_t aTimeStampInMS, int32_t anInterval, bool anExcludeKeeper);
    // Mean speed of the members on the field.
    double calcAvgSpeed(int32_t aTimeStampInMS, bool aExcludeKeeper);
    double indexAvgSpeed(int32_t aTimeStampInMS, bool anExcludeKeeper);
    // Writes only X and Y; without members on the field the measure box's corners, swapped.
    void calcEnclosingBox(int32_t aTimeStampInMS, RqelCalculatedPosition& aLeftTop,
                          RqelCalculatedPosition& aRightBottom, bool anExcludeKeeper);
    // Every member on the field (keepers too), sorted along the group's longer extent.
    void calcLinePositions(int32_t aTimeStampInMS, TqelCalculatedPositionArray& aPositionArray);
    // The hull polygon; role 2 is left out in every kind of group when asked.
    void calcConvexHullPositions(int32_t aTimeStampInMS,
                                 TqelCalculatedPositionArray& aPositionArray, bool aExcludeKeeper);
    double calcConvexHullAreaInM2(int32_t aTimeStampInMS, bool aExcludeKeeper);
    // Length over width of the calculated positions; 0 without a width.
    double calcLengthPerWidthRatio(int32_t aTimeStampInMS);
    // Not computed: always 0.
    double calcPerimeter(int32_t aTimeStampInMS);
    // Mean distance of the members' index positions from their centre (keepers left out).
    double calcAverageDistanceFromCenterInM(int32_t aTimeStampInMS,
                                            RqelCalculatedPosition& aCenterPoint);
    double calcAverageDistanceFromCenterInM(int32_t aTimeStampInMS);
    // The area the group leaves open behind its deepest outfield player (role 2 always left out,
    // index positions on the field): the polygon along the lines its players cover forward at 30
    // degrees, closed along the touchlines; with no play direction it is built right to left.
    // The number of its points, at most 2n + 5 for n players; 0 for fewer than 3 players, when
    // the array is not touched.
    double calcUncoveredArea(int32_t aTimeStampInMS, TqelCalculatedPositionArray& aPositionArray);
    // The group's and its opponent's players (keepers left out) along the play direction, cut to
    // the first aMaxNumberValues: the first entry and then the group's own players, each with
    // the count of own players minus opponents so far (from -1) in SpikeHigh. Answers the sum of
    // the negative counts; 0 and an empty array without game, opponent or limit.
    int32_t calcDefenseCounter(int32_t aTimeStampInMS, TqelCalculatedPositionArray& aPositionArray,
                               int32_t aMaxNumberValues);

    // The numbered values of a group (group_dynamic_values.cpp), converted to display unit aUnit;
    // null for a number it does not serve. anArgument is not used.
    QVariant calcDynamicValue(const TqelDynaValueDef& aValueDef, int32_t aUnit, int32_t aTimestamp,
                              int32_t aRangeStart, int32_t aRangeEnd, int32_t anArgument);

    TqelDataset* Dataset() const { return FDataSet; }
    int32_t ID() const { return FID; }
    TqelGroupType GroupType() const { return FGroupType; }
    QString GUID() const { return FGUID; }
    void setGUID(const QString& aValue) { FGUID = aValue; }
    QString Name() const { return FName; }
    void setName(const QString& aValue);
    // Also every member transponder's athlete colour.
    uint32_t ShirtColor() const { return FShirtColor; }
    void setShirtColor(uint32_t aValue);
    int32_t Score() const { return FScore; }
    void setScore(int32_t aValue);
    QString Formation() const { return FFormation; }
    void setFormation(const QString& aValue) { FFormation = aValue; }
    // Also every visualisation's visibility.
    bool VisibleIn3D() const { return FVisibleIn3D; }
    void setVisibleIn3D(bool aValue);
    int32_t NumberOfLaps() const { return FNumberOfLaps; }
    void setNumberOfLaps(int32_t aValue);
    int32_t MembersToFinish() const { return FMembersToFinish; }
    void setMembersToFinish(int32_t aValue);
    TqelPlayDirection PlayDirection() const { return FPlayDirection; }
    void setPlayDirection(TqelPlayDirection aValue);
    TqelGame* Game() const { return FGame; }
    void setGame(TqelGame* aValue);
    TqelGamePart* Part() const { return FGamePart; }
    void setPart(TqelGamePart* aValue);
    QString ExternalID() const { return FExternalID; }
    void setExternalID(const QString& aValue) { FExternalID = aValue; }
    QString SystemID() const { return FSystemID; }
    void setSystemID(const QString& aValue) { FSystemID = aValue; }

    // Members
    const TqelTransponderSet& Members() const { return FMembers; }
    // Deletes the members outside aValue (last first), then adds those of ids 0..99 that are
    // missing; one group notice. Nothing for an equal set.
    void setMemberSet(const TqelTransponderSet& aValue);
    TqelTransponderSet MemberSet() const { return FMembers; }
    int32_t MemberCount() const { return static_cast<int32_t>(FMemberList.size()); }
    // Raises EArgumentOutOfRangeException outside the list.
    TqelGroupMember* GetMember(int32_t anIndex) const;
    // Null for an id above 103 or not a member.
    TqelGroupMember* GetMemberByTransponderID(int32_t aTransponderId) const;
    TqelGroupMember* GetMemberByAntennaID(uint16_t aAntennaID) const;
    // The existing member of that id (0..103), else a new one with the transponder's role; null
    // without such a transponder.
    TqelGroupMember* NewMember(int32_t aTransponderId);
    // Takes ownership. A member whose transponder the dataset lacks is freed. A team's member
    // also joins every part group of its game.
    void AddMember(std::unique_ptr<TqelGroupMember> aMember);
    void AddAllTransponders();
    void AddAllTeamMembers();
    void AddTranspondersFromGame();
    // Recursief: a team's member also leaves the part groups of its game. No notice.
    void DeleteMember(int32_t aMemberIndex, bool Recursief);
    void DeleteMember(const TqelTransponderData& aTransponder, bool Recursief);
    void ClearMembers();

    // Visualisations: at most one per type.
    int32_t VisualisationCount() const { return static_cast<int32_t>(FVisualisations.size()); }
    const TqelVisualisationSet& VisualisationSet() const { return FVisualisationSet; }
    // Null when one of that type exists.
    TqelVisualisation* NewVisualisation(TqelVisualisationType aVisualisationType);
    void AddVisualisation(std::unique_ptr<TqelVisualisation> aVisualisation);
    void DeleteVisualisation(TqelVisualisation* aVisualisation);
    // Raises EArgumentOutOfRangeException outside the list.
    void DeleteVisualisation(int32_t aIndex);
    // Raises EArgumentOutOfRangeException when none of that type exists.
    void DeleteVisualisation(TqelVisualisationType aVisualisationType);
    TqelVisualisation* GetVisualisation(int32_t aIndex) const;
    TqelVisualisation* getVisualisationByType(TqelVisualisationType aVisualisationType) const;

    // Laps of a group race.
    int32_t LapCount() const { return static_cast<int32_t>(FLaps.size()); }
    TqelGroupLap* getLap(int32_t anIndex) const;
    // Appends an empty lap of that number (the group block's reader gives -1).
    TqelGroupLap* AppendLap(int32_t aLapNumber);

    // The group race (group_race.cpp), timed by the dataset's start markers; under ModelLock().
    // A member's transponder finished aLap. Nothing for a lap without a known exit, which is
    // answered without taking any lock: the transponders call it under their own locks.
    void MemberNewLap(const TqelLap& aLap);
    // Builds the race laps from the members' laps after a dataset on a team-pursuit track
    // was read.
    void OnAfterLoadDataSet();
    // Queries at a time: the race is the one of the latest start marker before it.
    int32_t CurrentRaceTime(int32_t aTimeStampInMS) const;
    int32_t LapsToGo(int32_t aTimeStampInMS) const;
    int32_t LastLapNumber(int32_t aTimeStampInMS) const;
    bool Isfinished(int32_t aTimeStampInMS) const;
    int32_t LastFinishTime(int32_t aTimeStampInMS) const;
    int32_t LastLapTime(int32_t aTimeStampInMS) const;

    QString ToString(TqelGroupToStringType aGroupToString) const;
    // Takes another dataset's group: its properties, and its members matched by antenna id.
    void AssignFromOther(TqelGroup& aGroup);

    // The team-shape analyses, carried with the group; made with it.
    TqelGroupCalculation* GroupCalculation() const { return FGroupCalculation.get(); }

    // The group block (group_block.cpp). Below version 5 nothing is read; above StreamVersion
    // EReadError. Counts are checked against the bytes left before anything is made. Fields are
    // stored directly; only adding visualisations and members, and an old block's member set,
    // notify.
    void readFromStream(qel::BinaryReader& aStream, int32_t aVersion);
    // The calculations of members and team only with aWriteCalculations.
    void writeToStream(qel::BinaryWriter& aStream, bool aWriteCalculations);
    // A team as game blocks of versions 33 to 41 carry it; nothing for a newer version.
    void readLegacyTeamFromStream(qel::BinaryReader& aStream, int32_t aVersion);

private:
    void NotifyChanged();
    // The member's transponder when the keeper rule of the team-shape operations keeps it.
    TqelTransponderData* KeptTransponder(const TqelGroupMember& aMember, bool aExcludeKeeper) const;
    // The greatest last raw sample time of the members' transponders; -1 without samples.
    int32_t LastMemberSampleTime() const;
    // The on-field positions of the members kept, from the 10 Hz index or calculated.
    int32_t GatherMemberPositions(int32_t aTimeStampInMS,
                                  TqelCalculatedPositionArray& aPositionArray, bool aExcludeKeeper,
                                  bool aFromIndex);
    // The group position of a visualisation type from the positions gathered so.
    RqelCalculatedPosition GroupPosition(int32_t aTimeStampInMS,
                                         TqelVisualisationType aVisualisationType,
                                         bool aExcludeKeeper, bool aFromIndex);
    // Largest minus smallest X and Y of the members' index positions, keepers left out; 0 for
    // fewer than 2.
    void IndexExtents(int32_t aTimeStampInMS, double& aLength, double& aWidth);
    // The part groups of this team's game, when this is a team of one.
    std::vector<TqelGroup*> PartGroupsOfGame() const;
    void RemoveMemberAt(int32_t anIndex);
    // AddMember for a caller that holds the model lock already (the block readers).
    using MemberPointer = qel::ObjectPool<TqelGroupMember>::Pointer;
    void AddMemberLocked(MemberPointer aMember);
    // The same with the member's transponder looked up already (null: not in the dataset).
    void AddMemberLocked(MemberPointer aMember, TqelTransponderData* aTransponder);
    void ReadVisualisations(qel::BinaryReader& aStream, int32_t aVersion);
    void ReadMembers(qel::BinaryReader& aStream, int32_t aVersion);
    void ReadGroupLaps(qel::BinaryReader& aStream, int32_t aVersion);

    TqelDataset* FDataSet = nullptr;
    TqelGame* FGame = nullptr;
    int32_t FID = 0;
    TqelGroupType FGroupType = gtNone;
    QString FName;
    uint32_t FShirtColor = 0x1FFFFFFF;
    TqelTransponderSet FMembers;
    bool FVisibleIn3D = true;
    int32_t FNumberOfLaps = 0;
    int32_t FMembersToFinish = 0;
    // Those read from a block come from the dataset's pool.
    std::vector<MemberPointer> FMemberList;
    std::vector<std::unique_ptr<TqelGroupLap>> FLaps;
    int32_t FScore = 0;
    std::vector<std::unique_ptr<TqelVisualisation>> FVisualisations;
    TqelVisualisationSet FVisualisationSet;
    TqelPlayDirection FPlayDirection = pldNone;
    QString FFormation;
    QString FExternalID;
    QString FSystemID;
    TqelGamePart* FGamePart = nullptr;
    std::unique_ptr<TqelGroupCalculation> FGroupCalculation;
    QString FGUID;
    // Scratch positions of the team-shape operations that return no array; kept between calls
    // so that they allocate nothing. Under the model lock.
    TqelCalculatedPositionArray FShapePositions;
};
