#pragma once

// Transponders whose samples (every 200 ms over the first 10 s) and 10 Hz slots are placed by
// hand, so that each team-shape value can be worked out on paper. Positions avoid X 0 and Y 0,
// which the field never counts as on it.

#include <QPointF>
#include <functional>

#include "model/groups/groups_fixture.h"
#include "model/transponder/sample_index.h"

namespace qel::test {

constexpr int32_t kShapeLastMS = 10000;

// Position in m at a time in ms.
using ShapeTrack = std::function<QPointF(int32_t)>;

class TeamShapeTest : public GroupsFixture {
protected:
    TeamShapeTest() {
        dataset.setPositionAlgorithm(posClosestKnown);
        dataset.setSpeedFrameInterval(1000);
    }

    // Transponder aTPid following aWhere: a raw sample every 200 ms and every 10 Hz slot up to
    // kShapeLastMS, the slotCount with aSpeedMMS.
    TqelTransponderData* Track(int32_t aTPid, const ShapeTrack& aWhere, uint16_t aSpeedMMS = 0) {
        TqelTransponderData* tp = UpTo(aTPid);
        tp->SetPositionFunction(posClosestKnown);
        for (int32_t t = 0; t <= kShapeLastMS; t += 200) {
            const QPointF p = aWhere(t);
            RqelLPMSample sample;
            sample.setAntennaID(tp->Antenna1ID());
            sample.setXinMM(qRound(p.x() * 1000));
            sample.setYinMM(qRound(p.y() * 1000));
            sample.setZinMM(1500);
            sample.setQuality(0x7800);
            tp->AddSample(t, sample);
        }
        const int32_t slotCount = kShapeLastMS / 100 + 1;
        tp->Grow10HzIndex(slotCount);
        for (int32_t s = 0; s < slotCount; ++s) {
            const QPointF p = aWhere(s * 100);
            RqelSampleIdx10Hz slot = tp->Get10HzSlot(s);
            slot.setXinMM(qRound(p.x() * 1000));
            slot.setYinMM(qRound(p.y() * 1000));
            slot.setFSpeedMMS(aSpeedMMS);
            tp->Set10HzSlot(s, slot);
        }
        tp->setLiveUpdateTimestamp(kShapeLastMS);
        return tp;
    }
    // A member standing at (x, y) m the whole time; a transponder alone without a group.
    TqelGroupMember* Stand(TqelGroup* aGroup, int32_t aTPid, double aX, double aY,
                           int32_t aRole = 0, uint16_t aSpeedMMS = 0) {
        Track(
            aTPid, [=](int32_t) { return QPointF(aX, aY); }, aSpeedMMS);
        if (!aGroup) {
            return nullptr;
        }
        TqelGroupMember* member = aGroup->NewMember(aTPid);
        member->setRole(aRole);
        return member;
    }
    TqelGroup* Team() { return dataset.addGame(0, gameExercise, -1, QString())->GetTeam(0); }
};

inline QList<QPointF> ShapePoints(const TqelCalculatedPositionArray& anArray) {
    QList<QPointF> points;
    for (const RqelCalculatedPosition& p : anArray) {
        points << QPointF(p.XinM, p.YinM);
    }
    return points;
}

}  // namespace qel::test
