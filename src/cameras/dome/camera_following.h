#pragma once

#include <QString>
#include <cstdint>
#include <span>

#include "foundation/position_records.h"

class TqelCameraSettings;
class TqelServerConfig;

// The computations of one following step of a dome camera: where it should look (one followed
// transponder or a group) and how fast it turns towards it. Stateless; the camera keeps what
// carries from one step to the next. Angles are radians, positions pitch millimetres, times
// local milliseconds of the day.

namespace qel {

// What a following step reads of the camera's settings copy and of the server settings, taken
// once per step.
struct DomeFollowSettings {
    int32_t CamXinMM = 0;
    int32_t CamYinMM = 0;
    int32_t CamZinMM = 0;
    // The camera's vertical axis is (VertAngleX, VertAngleY, 1000).
    int32_t VertAngleX = 0;
    int32_t VertAngleY = 0;
    int32_t PositionOffset = 0;
    int32_t PositionInterval = 0;
    // Metres.
    double MinPosOffset = 0;
    // Tenths of a millimetre of focal length.
    int32_t MinZoomLength = 0;
    int32_t MaxZoomLength = 0;
    int32_t MinZoomAtInMM = 0;
    int32_t MaxZoomAtInMM = 0;
    double PanTPSpeedFactor = 0;
    double TiltTPSpeedFactor = 0;
    double ZoomTPSpeedFactor = 0;
    double PanCamSpeedFactor = 0;
    double TiltCamSpeedFactor = 0;
    double ZoomCamSpeedFactor = 0;
    bool Transponder3D = false;
    int32_t TransponderHeightinMM = 0;

    // aServer nil: heights not measured, assumed at 0.
    static DomeFollowSettings Of(const TqelCameraSettings& aCamera,
                                 const TqelServerConfig* aServer);
    // Reads again what the server's settings decide (position offset and interval, heights).
    void ReadServerValues(const TqelCameraSettings& aCamera, const TqelServerConfig* aServer);
    RqelPositionRec CameraPos() const;
};

// The time of day anOffsetMS before aNowMS, brought into the day: 100 ms after midnight with an
// offset of 500 is 23:59:59.600.
int32_t FollowTimeOfDay(int64_t aNowMS, int32_t anOffsetMS);

// The follow point after the dead zone: the candidate when there is no valid last point; else
// the last point, moved towards the candidate by as much as it lies beyond aMinPosOffset metres.
// Stamped aNow with the candidate's Z.
RqelPositionRec DeadZoneFollowPoint(const RqelPositionRec& aLast, const RqelPositionRec& aCandidate,
                                    double aMinPosOffset, int32_t aNow);

// The angle between a sighting and the camera's vertical axis. Raises EZeroDivide for a zero
// sighting and EInvalidOp for one too long for 64-bit products.
double DomeTilt(const DomeFollowSettings& aSettings, int64_t aDX, int64_t aDY, int64_t aDZ);

// Pan towards a point (aDX, aDY) from the camera at the floored planar distance aDistance > 0.
double SingleTargetPan(int64_t aDX, int64_t aDY, int64_t aDistance);
// The focal length in mm for one transponder at the floored planar distance aDistance.
double SingleTargetZoom(const DomeFollowSettings& aSettings, int64_t aDistance,
                        int32_t aZoomPercentage);

// The target of one followed point: aPrevious when the point is not valid or lies under the
// camera. A tilt that cannot be computed keeps aPrevious' tilt and gives the reason in anError
// (empty otherwise).
TqelPTZRad SingleTarget(const RqelPositionRec& aPoint, const DomeFollowSettings& aSettings,
                        int32_t aZoomPercentage, const TqelPTZRad& aPrevious, QString& anError);

// One follow entry as a group step sees it: the transponder's plain mean just taken and its
// filter state after it. The step updates OutOfGroupCount and Removed.
struct DomeGroupMember {
    RqelPositionRec Pos = RqelPositionRec::Create();
    // False for an entry whose transponder is gone.
    bool HasData = false;
    bool LastValide = false;
    int32_t InvalideCount = 0;
    int32_t OutOfGroupCount = 0;
    bool Removed = false;
};

// What framing a group found, filled as far as the computation got.
struct DomeGroupFrame {
    // Cleared until the group is framed. Zoom and time stamp are the camera's to set.
    TqelPTZRad Target;
    // Entries that counted for the group.
    int32_t Taken = 0;
    // The group had an edge on every side: Target's pan and tilt are set and ViewAngle is the
    // horizontal angle the driver's zoom must show.
    bool Framed = false;
    double ViewAngle = 0;
    // The group's pans run through 0: those above pi are taken 2*pi lower.
    bool Straddle = false;
    // Pans strictly inside this window readmit an entry left out.
    double WindowMin = 0;
    double WindowMax = 0;
};

// Frames the members (the follow list in its order; worked from the last to the first): which
// count, the group's pan and tilt range, the view angle, and, when the group is wider than the
// camera may show, the side kept and the edge given up. anOutOfGroupCount is the camera's count
// of too-wide steps. Raises like DomeTilt; aFrame then holds what was computed before.
void FrameGroup(std::span<DomeGroupMember> aMembers, const DomeFollowSettings& aSettings,
                double aPreviousPan, int32_t& anOutOfGroupCount, DomeGroupFrame& aFrame);

// Members left out of the group return inside the frame's window, or count up outside it until
// they are removed.
void ReadmitGroupMembers(std::span<DomeGroupMember> aMembers, const DomeFollowSettings& aSettings,
                         const DomeGroupFrame& aFrame);

// The speeds towards aTarget from the camera at aCamera after aPrevious: pan and tilt in rad/s,
// zoom in the zoom unit (not per time). Always finite.
TqelPTZRad FollowSpeeds(const TqelPTZRad& aTarget, const TqelPTZRad& aCamera,
                        const TqelPTZRad& aPrevious, const DomeFollowSettings& aSettings,
                        bool aManualZooming, int32_t aManualZoomSpeed);

}  // namespace qel
