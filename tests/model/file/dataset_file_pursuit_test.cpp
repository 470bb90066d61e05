// A team-pursuit dataset file whose race values lie at the ends of their range.

#include <climits>

#include "dataset_file_support.h"
#include "model/blocks/block_stream.h"
#include "model/field/field.h"
#include "model/field/oval_track.h"
#include "model/groups/groups_fixture.h"
#include "model/groups/marker.h"
#include "model/transponder/laps_sectors.h"
#include "model/transponder/transponder_data.h"

namespace {

using qel::test::GroupLapTexts;
using qel::test::RetrieveBytes;
using qel::test::StoredBytes;

// A team-pursuit file whose group holds a race lap with the largest count and lap number from the
// earliest entry to the latest exit, a start at the earliest time and one at 10 s, and a lap of
// each member after it. Also a seed of the dataset-file fuzzer.
QByteArray RangeEndsPursuitFile() {
    TqelDataset source;
    qel::test::SetOvalTrack(*source.Field());
    source.Field()->setTrackTeamPursuit(true);
    source.setDurationInMS(100000);
    source.addMarker(INT32_MIN, QStringLiteral("Start"), TqelMarker::StartMarker, 0, QString());
    source.addMarker(10000, QStringLiteral("Start"), TqelMarker::StartMarker, 0, QString());
    for (int32_t antenna : {2001, 2002}) {
        TqelTransponderData* transponder = source.AddTransponder(antenna, nullptr, 0);
        transponder->AddLap(10500);
        transponder->AddLap(60000);
    }
    TqelGroup* group = source.addGroup(nullptr, gtGroup);
    group->NewMember(1);
    group->NewMember(2);
    group->setNumberOfLaps(INT32_MIN);
    group->setMembersToFinish(1);
    ReadBlockInto(*group->AppendLap(-1),
                  FieldBytes().i32(INT32_MIN).i32(INT32_MAX).i32(INT32_MAX).i32(INT32_MAX).data(),
                  TqelGroup::StreamVersion);
    return StoredBytes(source);
}

// Loading builds the next race lap from the stored one; every value stays within 32 bits
// (UndefinedBehaviorSanitizer).
TEST(DatasetFilePursuit, RaceValuesAtTheEndsOfTheRangeLoad) {
    const QByteArray file = RangeEndsPursuitFile();
    qel::test::WriteSeed(QStringLiteral("pursuit_range_ends.qel"), file);
    TqelDataset target;
    ASSERT_EQ(RetrieveBytes(target, file), 0);
    ASSERT_EQ(target.GroupCount(), 1);
    const TqelGroup& group = *target.getGroup(0);
    EXPECT_EQ(GroupLapTexts(group), QStringList({"2147483647 -2147483648-2147483647 2147483647",
                                                 "2147483647 2147483647-2147483647 0"}));
    EXPECT_EQ(group.LapsToGo(INT32_MAX), INT32_MIN);
    EXPECT_EQ(group.LastLapNumber(INT32_MAX), 1073741824);
    EXPECT_EQ(group.CurrentRaceTime(INT32_MAX), INT32_MAX - 10000);
}

}  // namespace
