/*
 * Computes each following step of a dome camera: where the camera should look and how fast it
 * should turn there. With fewer than two follow entries, the weighted positions of the entries are
 * averaged at a time offset before now and passed through a dead zone; that point becomes one pan,
 * tilt and zoom target. With two or more entries, each entry's mean position is taken and the
 * group is framed: pan and tilt range, view angle, and a side to keep when the group is too wide.
 * Members left out, readmitted or removed are written back to the follow list. The speeds are then
 * derived from the target, the camera's current position and the previous target. State carried
 * between steps lives in the camera: the last follow point, the last target, the group scratch
 * list, the too-wide count and the cached settings with their change stamp.
 */
#include "cameras/dome/camera_following.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "cameras/dome/dome_camera.h"
#include "foundation/geometry.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/server_config.h"
#include "measurement/control/antenna_data.h"
#include "measurement/control/follow_antennas.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/numbers.h"

namespace {

constexpr double kFollowPi = std::numbers::pi;
constexpr double kFollowTwoPi = 2 * std::numbers::pi;
// A group wider than this many degrees does not fit the picture; the camera then shows this
// width from one edge, centred half of it inside.
constexpr int64_t kGroupMaxWidthDeg = 48;
// Half of kGroupMaxWidthDeg in radians; the next constant is the full 48 degrees.
constexpr double kGroupHalfWidthRad = 0.41887902047863909849;
constexpr double kGroupWidthRad = 0.83775804095727819697;
// The average lies this close to the middle of the group: the camera keeps the side it chose.
constexpr double kGroupMiddleRad = 0.01;
// Out-of-group counts: from this one on an entry is left out of the group, above the other it
// is dropped.
constexpr int32_t kGroupLeftOutCount = 100;
constexpr int32_t kGroupDropAboveCount = 1000;
// A camera standing over a transponder drops it once its filter failed this often.
constexpr int32_t kGroupDropInvalidAbove = 100;
// A group member is framed from its feet to its head.
constexpr int64_t kGroupHeadHeightMM = 2000;
// The picture's edges lie this far beside the outer members.
constexpr int32_t kGroupMarginMM = 5000;
// The time frame handed with the time of day to each member's Linear position.
constexpr int32_t kGroupTimeFrameMS = 999;

// The platform's own Exception gives its Message; any other std::exception gives its what() text,
// read as UTF-8.
QString FollowErrorText(const std::exception& anException) {
    if (const auto* own = dynamic_cast<const Exception*>(&anException)) {
        return own->Message();
    }
    return QString::fromUtf8(anException.what());
}

// A day has 86,400,000 ms, which fits in int32.
int32_t FollowNowMS() {
    return static_cast<int32_t>(MilliSecondOfTheDay(Now()));
}

// A pan of a group running through 0 is counted below 0 instead of above pi.
double GroupPan(double aPan, bool aStraddle) {
    // Example with aStraddle: pans 0.2 and 5.9 become 0.2 and 5.9 - 6.283 = -0.383, so the group
    // spans -0.383..0.2 rather than 0.2..5.9.
    return aStraddle && aPan > kFollowPi ? aPan - kFollowTwoPi : aPan;
}

int32_t FollowCoordinate(int64_t aValue) {
    return qel::SaturatedInt32(aValue);
}

}  // namespace

namespace qel {

// Values that depend on the server go through ReadServerValues, so the per-step refresh in
// FollowSettings reads them the same way.
DomeFollowSettings DomeFollowSettings::Of(const TqelCameraSettings& aCamera,
                                          const TqelServerConfig* aServer) {
    DomeFollowSettings s;
    s.CamXinMM = aCamera.PosXinMM();
    s.CamYinMM = aCamera.PosYinMM();
    s.CamZinMM = aCamera.PosZinMM();
    s.VertAngleX = aCamera.VertAngleX();
    s.VertAngleY = aCamera.VertAngleY();
    s.ReadServerValues(aCamera, aServer);
    s.MinPosOffset = aCamera.MinPosOffset();
    s.MinZoomLength = aCamera.MinZoomLength();
    s.MaxZoomLength = aCamera.MaxZoomLength();
    s.MinZoomAtInMM = aCamera.MinZoomAtInMM();
    s.MaxZoomAtInMM = aCamera.MaxZoomAtInMM();
    s.PanTPSpeedFactor = aCamera.PanTPSpeedFactor();
    s.TiltTPSpeedFactor = aCamera.TiltTPSpeedFactor();
    s.ZoomTPSpeedFactor = aCamera.ZoomTPSpeedFactor();
    s.PanCamSpeedFactor = aCamera.PanCamSpeedFactor();
    s.TiltCamSpeedFactor = aCamera.TiltCamSpeedFactor();
    s.ZoomCamSpeedFactor = aCamera.ZoomCamSpeedFactor();
    return s;
}

void DomeFollowSettings::ReadServerValues(const TqelCameraSettings& aCamera,
                                          const TqelServerConfig* aServer) {
    PositionOffset = aCamera.PositionOffset();
    PositionInterval = aCamera.PositionInterval();
    // Without a server, Transponder3D and TransponderHeightinMM keep what they hold. From Of that
    // is false and 0; on a refresh it is the previous step's values.
    if (aServer) {
        Transponder3D = aServer->LPMTransponder3D();
        TransponderHeightinMM = aServer->TransponderHeightinMM();
    }
}

// Marked valid so it can serve as the origin for bearings and perpendicular points.
RqelPositionRec DomeFollowSettings::CameraPos() const {
    RqelPositionRec camera = RqelPositionRec::Create();
    camera.XinMM = CamXinMM;
    camera.YinMM = CamYinMM;
    camera.ZinMM = CamZinMM;
    camera.Valid = true;
    return camera;
}

// The remainder keeps the sign of the dividend. Example: aNowMS 100 with offset 500 gives -400,
// and adding kMSecsPerDay gives 86,399,600.
int32_t FollowTimeOfDay(int64_t aNowMS, int32_t anOffsetMS) {
    const int64_t time = (aNowMS - anOffsetMS) % kMSecsPerDay;
    return static_cast<int32_t>(time < 0 ? time + kMSecsPerDay : time);
}

RqelPositionRec DeadZoneFollowPoint(const RqelPositionRec& aLast, const RqelPositionRec& aCandidate,
                                    double aMinPosOffset, int32_t aNow) {
    RqelPositionRec result = aCandidate;
    // Every result carries aNow, even when the last point's X and Y are kept.
    result.TimeStampInMS = aNow;
    if (!aLast.Valid) {
        return result;
    }
    // An invalid candidate counts as distance 0, so the last point is kept. The distance in mm is
    // divided by 1000 to compare with the offset in metres.
    const double dist = aCandidate.Valid ? Distance2DMM(aCandidate, aLast) / 1000.0 : 0;
    if (dist > aMinPosOffset) {
        // Example: last point (0,0), candidate (3000,4000), offset 2 m. Then dist = 5 and share =
        // 0.6, giving (1800,2400), which lies 2 m short of the candidate.
        const double share = (dist - aMinPosOffset) / dist;
        result.XinMM =
            FollowCoordinate(aLast.XinMM + RoundSaturated<int64_t>(
                                               (double(aCandidate.XinMM) - aLast.XinMM) * share));
        result.YinMM =
            FollowCoordinate(aLast.YinMM + RoundSaturated<int64_t>(
                                               (double(aCandidate.YinMM) - aLast.YinMM) * share));
        result.Valid = true;
    } else {
        // Inside the dead zone, X and Y stay put while Z comes from the candidate. Valid is true
        // here, since an invalid last point returned above.
        result.XinMM = aLast.XinMM;
        result.YinMM = aLast.YinMM;
        result.Valid = aLast.Valid;
    }
    return result;
}

double DomeTilt(const DomeFollowSettings& aSettings, int64_t aDX, int64_t aDY, int64_t aDZ) {
    // The Z of 1000 matches the scale of VertAngleX/Y. Callers pass camera height minus target
    // height, so with an upright axis a point straight below gives 0.
    return VectorAngle({aDX, aDY, aDZ}, {aSettings.VertAngleX, aSettings.VertAngleY, 1000});
}

double SingleTargetPan(int64_t aDX, int64_t aDY, int64_t aDistance) {
    // The floored distance can be a little shorter than aDX.
    const double pan = std::acos(std::clamp(double(aDX) / double(aDistance), -1.0, 1.0));
    // acos gives 0..pi, and a negative aDY mirrors it to pi..2pi. Example: dx 0, dy -1000 gives
    // pi/2, mirrored to 3pi/2.
    return aDY < 0 ? kFollowTwoPi - pan : pan;
}

double SingleTargetZoom(const DomeFollowSettings& aSettings, int64_t aDistance,
                        int32_t aZoomPercentage) {
    // Example: lengths 45 and 1290, 50 percent: span = round(124.5 * 0.5) = 62 mm. A distance
    // halfway between MinZoomAt and MaxZoomAt gives 4.5 + floor(31) = 35.5 mm.
    const double span = std::nearbyint((double(aSettings.MaxZoomLength) - aSettings.MinZoomLength) /
                                       10.0 * aZoomPercentage / 100.0);
    double zoom = aSettings.MinZoomLength / 10.0;
    if (aDistance > aSettings.MinZoomAtInMM) {
        if (aDistance < aSettings.MaxZoomAtInMM) {
            zoom += std::floor(double(aDistance - aSettings.MinZoomAtInMM) /
                               (double(aSettings.MaxZoomAtInMM) - aSettings.MinZoomAtInMM) * span);
        } else {
            // At or beyond MaxZoomAtInMM the full maximum is taken, whatever aZoomPercentage is.
            zoom = aSettings.MaxZoomLength / 10.0;
        }
    }
    return zoom;
}

TqelPTZRad SingleTarget(const RqelPositionRec& aPoint, const DomeFollowSettings& aSettings,
                        int32_t aZoomPercentage, const TqelPTZRad& aPrevious, QString& anError) {
    anError.clear();
    TqelPTZRad target = aPrevious;
    if (!aPoint.Valid) {
        return target;
    }
    const int64_t dx = int64_t{aPoint.XinMM} - aSettings.CamXinMM;
    const int64_t dy = int64_t{aPoint.YinMM} - aSettings.CamYinMM;
    // A floored distance of 0 means the point lies within a millimetre beside the camera axis, so
    // the previous target is kept.
    const auto distance = static_cast<int64_t>(std::floor(std::hypot(double(dx), double(dy))));
    if (distance <= 0) {
        return target;
    }
    // The measured Z is used only with 3D transponders; otherwise the fixed transponder height is
    // used.
    const int64_t dz = int64_t{aSettings.CamZinMM} -
                       (aSettings.Transponder3D ? aPoint.ZinMM : aSettings.TransponderHeightinMM);
    double tilt = aPrevious.Tilt;
    // Caught here so pan and zoom still follow the point while the tilt stays at its previous
    // value.
    try {
        tilt = DomeTilt(aSettings, dx, dy, dz);
    } catch (const std::exception& e) {
        anError = FollowErrorText(e);
    }
    target.TimeStampInMS = aPoint.TimeStampInMS;
    target.Pan = SingleTargetPan(dx, dy, distance);
    target.Tilt = tilt;
    target.Zoom = SingleTargetZoom(aSettings, distance, aZoomPercentage);
    return target;
}

void FrameGroup(std::span<DomeGroupMember> aMembers, const DomeFollowSettings& aSettings,
                double aPreviousPan, int32_t& anOutOfGroupCount, DomeGroupFrame& aFrame) {
    const RqelPositionRec camera = aSettings.CameraPos();
    const int64_t camZ = aSettings.CamZinMM;
    // The sight line to transponder height. It ranks members by tilt and measures the view angle,
    // whatever each member's own Z.
    const int64_t sightZ = camZ - aSettings.TransponderHeightinMM;
    int64_t sumX = 0;
    int64_t sumY = 0;
    int64_t sumZ = 0;
    double minPan = 0;
    double maxPan = 0;
    double minTilt = 0;
    double maxTilt = 0;
    DomeGroupMember* minPanAt = nullptr;
    DomeGroupMember* maxPanAt = nullptr;
    DomeGroupMember* minTiltAt = nullptr;
    DomeGroupMember* maxTiltAt = nullptr;

    for (auto member = aMembers.rbegin(); member != aMembers.rend(); ++member) {
        if (!member->HasData || !member->LastValide ||
            member->OutOfGroupCount >= kGroupLeftOutCount) {
            continue;
        }
        // A zero count means the last step fitted the group, so a taken member's count below
        // kGroupLeftOutCount starts again from 0.
        if (anOutOfGroupCount == 0) {
            member->OutOfGroupCount = 0;
        }
        const RqelPositionRec& pos = member->Pos;
        double pan = CalcBearingMM(camera, pos);
        // CalcBearingMM returns -1 when it gives no bearing. Such a member still adds its position
        // and tilt, unless its filter failed too often.
        const bool hasPan = pan != -1;
        if (!hasPan && member->InvalideCount > kGroupDropInvalidAbove) {
            // Its position leaves the average too: it no longer counts for the group.
            member->Removed = true;
            continue;
        }
        sumX += pos.XinMM;
        sumY += pos.YinMM;
        sumZ += pos.ZinMM;
        const bool first = aFrame.Taken == 0;
        if (hasPan) {
            if (first) {
                // The first taken member decides: a pan within a quarter turn of 0 makes the whole
                // group straddle. Example: first at 0.3, so a later 6.0 counts as -0.283.
                aFrame.Straddle = pan < kFollowPi / 2 || pan > 3 * kFollowPi / 2;
            }
            pan = GroupPan(pan, aFrame.Straddle);
            if (first) {
                minPan = maxPan = pan;
                minPanAt = maxPanAt = &*member;
            } else if (pan < minPan) {
                minPan = pan;
                minPanAt = &*member;
            } else if (pan > maxPan) {
                maxPan = pan;
                maxPanAt = &*member;
            }
        }
        const double tilt = DomeTilt(aSettings, int64_t{pos.XinMM} - camera.XinMM,
                                     int64_t{pos.YinMM} - camera.YinMM, sightZ);
        if (first) {
            minTilt = maxTilt = tilt;
            minTiltAt = maxTiltAt = &*member;
        } else if (tilt < minTilt) {
            minTilt = tilt;
            minTiltAt = &*member;
        } else if (tilt > maxTilt) {
            maxTilt = tilt;
            maxTiltAt = &*member;
        }
        ++aFrame.Taken;
        // Updated on each pass, so that after a raise aFrame holds the pan range reached so far.
        aFrame.WindowMin = minPan;
        aFrame.WindowMax = maxPan;
    }
    // Without a pan on some member there is no edge to frame: Framed stays false.
    if (aFrame.Taken == 0 || !minPanAt || !maxPanAt || !minTiltAt || !maxTiltAt) {
        return;
    }
    RqelPositionRec average = RqelPositionRec::Create();
    // Integer division truncates towards zero.
    average.XinMM = static_cast<int32_t>(sumX / aFrame.Taken);
    average.YinMM = static_cast<int32_t>(sumY / aFrame.Taken);
    average.ZinMM = static_cast<int32_t>(sumZ / aFrame.Taken);

    // From the feet of the lowest to the head of the highest, a third more.
    const RqelPositionRec& low = minTiltAt->Pos;
    const RqelPositionRec& high = maxTiltAt->Pos;
    // The lowest-tilt member is sighted at its feet (height 0), the highest-tilt one at its head.
    const double nearTilt = DomeTilt(aSettings, int64_t{low.XinMM} - camera.XinMM,
                                     int64_t{low.YinMM} - camera.YinMM, camZ);
    const double farTilt = DomeTilt(aSettings, int64_t{high.XinMM} - camera.XinMM,
                                    int64_t{high.YinMM} - camera.YinMM, camZ - kGroupHeadHeightMM);
    aFrame.Target.Tilt = (nearTilt + farTilt) / 2;
    const double smallestView = (farTilt - nearTilt) * 4 / 3;

    // Brought back into 0..2pi. Example: straddle range -0.4..0.2 gives -0.1, stored as 6.183.
    double middle = (minPan + maxPan) / 2;
    if (middle < 0) {
        middle += kFollowTwoPi;
    } else if (middle > kFollowTwoPi) {
        middle -= kFollowTwoPi;
    }
    aFrame.Target.Pan = middle;

    RqelPositionRec edgeA = RqelPositionRec::Create();
    RqelPositionRec edgeB = RqelPositionRec::Create();
    // The edge points lie kGroupMarginMM beside the two outer members, one asked with true and one
    // with false. The view is the angle between their sight lines, at least the vertical span.
    PerpendicularPoint(camera, minPanAt->Pos, kGroupMarginMM, true, edgeA);
    PerpendicularPoint(camera, maxPanAt->Pos, kGroupMarginMM, false, edgeB);
    const double view = VectorAngle(
        {int64_t{edgeA.XinMM} - camera.XinMM, int64_t{edgeA.YinMM} - camera.YinMM, sightZ},
        {int64_t{edgeB.XinMM} - camera.XinMM, int64_t{edgeB.YinMM} - camera.YinMM, sightZ});
    aFrame.ViewAngle = std::max(view, smallestView);

    // Width in whole degrees, rounded: 48.4 still counts as 48 and fits.
    const auto width = static_cast<int64_t>(std::nearbyint((maxPan - minPan) * 180.0 / kFollowPi));
    if (width <= kGroupMaxWidthDeg) {
        anOutOfGroupCount = 0;
        // The window widens to the edge bearings, so a left-out entry just beyond the outer
        // members is readmitted.
        aFrame.WindowMin = GroupPan(CalcBearingMM(camera, edgeA), aFrame.Straddle);
        aFrame.WindowMax = GroupPan(CalcBearingMM(camera, edgeB), aFrame.Straddle);
    } else {
        // Too wide: show the side the group leans to and give up the other edge.
        const double centre = GroupPan(CalcBearingMM(camera, average), aFrame.Straddle);
        const double reference =
            std::abs(centre - (minPan + maxPan) / 2) <= kGroupMiddleRad ? aPreviousPan : centre;
        if (reference - minPan > maxPan - reference) {
            aFrame.Target.Pan = maxPan - kGroupHalfWidthRad;
            // Only the one outermost member on the side given up counts up each step; at
            // kGroupLeftOutCount it is left out.
            ++minPanAt->OutOfGroupCount;
            minPan = maxPan - kGroupWidthRad;
            if (minPan < 0) {
                minPan += kFollowTwoPi;
            }
        } else {
            aFrame.Target.Pan = minPan + kGroupHalfWidthRad;
            ++maxPanAt->OutOfGroupCount;
            maxPan = minPan + kGroupWidthRad;
            if (maxPan > kFollowTwoPi) {
                maxPan -= kFollowTwoPi;
            }
        }
        // Stops at the int32 maximum rather than wrapping.
        if (anOutOfGroupCount < std::numeric_limits<int32_t>::max()) {
            ++anOutOfGroupCount;
        }
        aFrame.WindowMin = minPan;
        aFrame.WindowMax = maxPan;
    }
    // Set only on this path, after pan, tilt and view angle are all filled.
    aFrame.Framed = true;
}

void ReadmitGroupMembers(std::span<DomeGroupMember> aMembers, const DomeFollowSettings& aSettings,
                         const DomeGroupFrame& aFrame) {
    const RqelPositionRec camera = aSettings.CameraPos();
    for (auto member = aMembers.rbegin(); member != aMembers.rend(); ++member) {
        // Handles only entries already left out; members of the group and removed or gone entries
        // are skipped.
        if (member->Removed || !member->HasData || member->OutOfGroupCount < kGroupLeftOutCount) {
            continue;
        }
        const double pan = GroupPan(CalcBearingMM(camera, member->Pos), aFrame.Straddle);
        // Strictly inside resets the count, so the entry takes part in the next step. Outside, an
        // entry left out at 100 counts to 1001 in 901 steps and is removed at the next.
        if (aFrame.WindowMin < pan && pan < aFrame.WindowMax) {
            member->OutOfGroupCount = 0;
        } else if (member->OutOfGroupCount > kGroupDropAboveCount) {
            member->Removed = true;
        } else {
            ++member->OutOfGroupCount;
        }
    }
}

TqelPTZRad FollowSpeeds(const TqelPTZRad& aTarget, const TqelPTZRad& aCamera,
                        const TqelPTZRad& aPrevious, const DomeFollowSettings& aSettings,
                        bool aManualZooming, int32_t aManualZoomSpeed) {
    TqelPTZRad speeds;
    speeds.TimeStampInMS = aTarget.TimeStampInMS;
    // A time stamp of 0 is no time of day (a first or a cleared target): the plain difference
    // then sends the step to the interval.
    int64_t dt = aTarget.TimeStampInMS != 0 && aPrevious.TimeStampInMS != 0
                     ? MsOfDayDiff(aTarget.TimeStampInMS, aPrevious.TimeStampInMS)
                     : int64_t{aTarget.TimeStampInMS} - aPrevious.TimeStampInMS;
    // At least 1 ms, so the division below never divides by zero.
    const int64_t interval = std::max<int64_t>(aSettings.PositionInterval, 1);
    double motionPan = 0;
    double motionTilt = 0;
    double motionZoom = 0;
    if (dt <= 0) {
        // No elapsed time, or a clock gone back: only the gap to the camera drives the speed,
        // spread over one interval.
        dt = interval;
    } else {
        dt = std::max(dt, interval);
        // The target's own movement since the previous target, so the camera keeps pace with the
        // point besides closing the gap.
        motionPan = aSettings.PanTPSpeedFactor * AngleDiff(aTarget.Pan, aPrevious.Pan);
        motionTilt = aSettings.TiltTPSpeedFactor * AngleDiff(aTarget.Tilt, aPrevious.Tilt);
        motionZoom = (aPrevious.Zoom - aTarget.Zoom) * aSettings.ZoomTPSpeedFactor;
    }
    const double seconds = static_cast<double>(dt) / 1000.0;
    speeds.Pan =
        (motionPan + aSettings.PanCamSpeedFactor * AngleDiff(aTarget.Pan, aCamera.Pan)) / seconds;
    speeds.Tilt =
        (motionTilt + aSettings.TiltCamSpeedFactor * AngleDiff(aTarget.Tilt, aCamera.Tilt)) /
        seconds;
    // Zoom is not divided by time; manual zooming replaces it with the manual speed.
    speeds.Zoom = aManualZooming
                      ? aManualZoomSpeed
                      : (aCamera.Zoom - aTarget.Zoom) * aSettings.ZoomCamSpeedFactor + motionZoom;
    // A driver turns whatever it gets into motor steps: nothing but a number reaches it.
    for (double* speed : {&speeds.Pan, &speeds.Tilt, &speeds.Zoom}) {
        if (!std::isfinite(*speed)) {
            *speed = 0;
        }
    }
    return speeds;
}

}  // namespace qel

// --- The camera's following step ---

void TqelDomeCamera::RunFollowingStep() {
    // The settings as they are now, read once for the step.
    const qel::DomeFollowSettings settings = FollowSettings();
    // Fewer than two entries, none included, take the single path; with none counted it falls back
    // to the last point or the auto start cross.
    const TqelPTZRad target =
        FFollowAntennas->Count() < 2 ? CalcPanTiltZoomTP(settings) : CalcPanTiltZoomGroup(settings);
    // Computed against the previous target before FTPPTZLast is replaced below; swapping these
    // lines would lose the target-motion term.
    const TqelPTZRad speeds = CalcPTZSpeed(target, FCamPTZCur, FTPPTZLast, settings);
    FCamSpeedLast = speeds;
    _DoSetSpeed(speeds);
    FTPPTZLast = target;
    if (FCallback) {
        FCallback->PositionUpdated();
    }
}

qel::DomeFollowSettings TqelDomeCamera::FollowSettings() {
    // The stamp is read before the values: a change in between is read again at the next step.
    const uint64_t stamp = FSettings->ChangeStamp();
    if (stamp != FFollowSettingsStamp) {
        // A full rebuild happens only when the camera settings changed; the server values carry no
        // stamp and are refreshed on every step.
        FFollowSettings = qel::DomeFollowSettings::Of(*FSettings, ServerConfig());
        FFollowSettingsStamp = stamp;
    } else {
        FFollowSettings.ReadServerValues(*FSettings, ServerConfig());
    }
    // Returned by value, so the step works on values that cannot change under it.
    return FFollowSettings;
}

RqelPositionRec TqelDomeCamera::CalcFollowPosition(const qel::DomeFollowSettings& aSettings) {
    const int32_t now = FollowNowMS();
    // Positions are read PositionOffset ms before now.
    const int32_t at = qel::FollowTimeOfDay(now, aSettings.PositionOffset);
    const int32_t slot = FFollowAntennas->CamFollowIndex();
    int64_t sumX = 0;
    int64_t sumY = 0;
    int64_t sumZ = 0;
    int32_t counted = 0;
    for (int32_t i = 0; i < FFollowAntennas->Count(); ++i) {
        TqelAntennaData* data = FFollowAntennas->GetItem(i)->Data();
        if (!data) {
            continue;
        }
        TqelFollowData* followData = data->GetFollowData(slot);
        // Marks each entry's follow data for this camera's slot as followed.
        if (!followData->Following()) {
            followData->setFollowing(true);
        }
        const RqelPositionRec weighted = data->Weighted(at);
        // A point counts only when stamped and with non-zero X and Y, so a point exactly on an
        // axis is skipped.
        if (weighted.TimeStampInMS > 0 && weighted.XinMM != 0 && weighted.YinMM != 0) {
            sumX += weighted.XinMM;
            sumY += weighted.YinMM;
            sumZ += weighted.ZinMM;
            ++counted;
        }
    }
    RqelPositionRec candidate = FTPPosLast;
    if (counted > 0) {
        candidate = RqelPositionRec::Create();
        candidate.XinMM = static_cast<int32_t>(sumX / counted);
        candidate.YinMM = static_cast<int32_t>(sumY / counted);
        candidate.ZinMM = static_cast<int32_t>(sumZ / counted);
        candidate.TimeStampInMS = now;
        candidate.Valid = true;
    } else if (FTrackMode == trkAuto && FAutoFollowPossible) {
        candidate = FAutoFollowLastStartCrossPos;
    }
    // Stored, so the next dead zone measures from the point actually followed.
    FTPPosLast = qel::DeadZoneFollowPoint(FTPPosLast, candidate, aSettings.MinPosOffset, now);
    return FTPPosLast;
}

TqelPTZRad TqelDomeCamera::CalcPanTiltZoomTP(const qel::DomeFollowSettings& aSettings) {
    QString error;
    // Any failure keeps the previous target.
    TqelPTZRad target = FTPPTZLast;
    // Whatever goes wrong is logged and keeps the camera polling.
    try {
        const RqelPositionRec point = CalcFollowPosition(aSettings);
        target = qel::SingleTarget(point, aSettings, FZoomPercentage, FTPPTZLast, error);
    } catch (const std::exception& e) {
        error = FollowErrorText(e);
    }
    if (!error.isEmpty()) {
        LogMessage(QStringLiteral("CalcPanTiltZoomTP: Error - ") + error);
    }
    return target;
}

TqelPTZRad TqelDomeCamera::CalcPanTiltZoomGroup(const qel::DomeFollowSettings& aSettings) {
    qel::DomeGroupFrame frame;
    const int32_t count = FFollowAntennas->Count();
    if (count == 0) {
        return frame.Target;
    }
    const int32_t now = FollowNowMS();
    const int32_t at = qel::FollowTimeOfDay(now, aSettings.PositionOffset);
    // Grows with the follow list only: a step allocates nothing.
    FGroupMembers.resize(static_cast<size_t>(count));
    // Each member is cleared before filling; an entry without data keeps HasData false and is
    // skipped by the framing.
    for (int32_t i = count - 1; i >= 0; --i) {
        TqelFollowAntenna* entry = FFollowAntennas->GetItem(i);
        qel::DomeGroupMember& member = FGroupMembers[static_cast<size_t>(i)];
        member = qel::DomeGroupMember{};
        member.OutOfGroupCount = entry->OutOfGroupCount();
        if (TqelAntennaData* data = entry->Data()) {
            member.Pos = data->Linear(at, kGroupTimeFrameMS);
            member.HasData = true;
            member.LastValide = data->LastValide();
            member.InvalideCount = data->InvalideCount();
        }
    }
    const std::span<qel::DomeGroupMember> members(FGroupMembers.data(), static_cast<size_t>(count));
    try {
        qel::FrameGroup(members, aSettings, FTPPTZLast.Pan, FOutOfGroupCount, frame);
        if (frame.Framed) {
            // The driver turns the view angle into a zoom; a value that is not finite keeps the
            // previous zoom.
            const double zoom = _DoZoomForAngle(frame.ViewAngle);
            if (std::isfinite(zoom)) {
                frame.Target.Zoom = zoom;
            } else {
                frame.Target.Zoom = FTPPTZLast.Zoom;
                LogMessage(QStringLiteral("CalcPanTiltZoomGroup: Error - ") +
                           QStringLiteral("The zoom for the view angle is not a number"));
            }
        }
        // Stamped and readmitted only when some member counted. A raise skips readmission, yet the
        // write-back below still runs and keeps the counts changed before it.
        if (frame.Taken > 0) {
            frame.Target.TimeStampInMS = now;
            qel::ReadmitGroupMembers(members, aSettings, frame);
        }
    } catch (const std::exception& e) {
        LogMessage(QStringLiteral("CalcPanTiltZoomGroup: Error - ") + FollowErrorText(e));
    }
    // Last to first: a removal leaves the entries still to do where they are.
    for (int32_t i = count - 1; i >= 0; --i) {
        const qel::DomeGroupMember& member = FGroupMembers[static_cast<size_t>(i)];
        if (member.Removed) {
            FFollowAntennas->Delete(i);
        } else {
            // The counts changed by this step go back to the follow list.
            FFollowAntennas->GetItem(i)->setOutOfGroupCount(member.OutOfGroupCount);
        }
    }
    return frame.Target;
}

TqelPTZRad TqelDomeCamera::CalcPTZSpeed(const TqelPTZRad& aTarget, const TqelPTZRad& aCamera,
                                        const TqelPTZRad& aPreviousTarget,
                                        const qel::DomeFollowSettings& aSettings) {
    // Passes the camera's manual zoom state through to the shared speed computation.
    return qel::FollowSpeeds(aTarget, aCamera, aPreviousTarget, aSettings, FManualZooming,
                             FManualZoomSpeed);
}
