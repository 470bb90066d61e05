/*
 * Adapts the owner's vector of dome control frames to the CameraFrames interface and finds a frame
 * by its "Cam" description. The adapter keeps only a reference to that vector, so it must not
 * outlive it, and each call reads the vector as it is at that moment. Indexes go through at(), so
 * an index out of range throws std::out_of_range instead of reading past the end.
 */
#include "app/camera_frames.h"

#include "cameras/control/dome_control_frame.h"

namespace qel {

namespace {

class DomeControlFrames : public CameraFrames {
public:
    explicit DomeControlFrames(const std::vector<std::unique_ptr<TqelDomeControlFrame>>& aFrames)
        : FFrames(aFrames) {}

    int32_t Count() const override { return static_cast<int32_t>(FFrames.size()); }
    int32_t CameraID(int32_t anIndex) const override { return Frame(anIndex).CameraID(); }
    TqelTrackingMode TrackMode(int32_t anIndex) const override {
        return Frame(anIndex).TrackMode();
    }
    void PTZSpeed(int32_t anIndex, double aPan, double aTilt, double aZoom) override {
        Frame(anIndex).PTZSpeed(aPan, aTilt, aZoom);
    }
    void GotoPreset(int32_t anIndex, const QString& aPresetName) override {
        TqelDomeControlFrame& frame = Frame(anIndex);
        // A frame without a dome camera driver ignores the preset request.
        if (frame.DomeCamera())
            frame.GotoPreset(aPresetName);
    }
    void SetFollowAntennaIDs(int32_t anIndex, const TqelArrayOfWord& anAntennaIDs) override {
        TqelDomeControlFrame& frame = Frame(anIndex);
        // A frame whose camera type has no driver follows nothing.
        if (frame.DomeCamera())
            frame.SetFollowAntennasIDs(anAntennaIDs);
    }

private:
    TqelDomeControlFrame& Frame(int32_t anIndex) const {
        return *FFrames.at(static_cast<size_t>(anIndex));
    }

    // A reference, not a copy: frames added to or removed from the owner's vector are seen on the
    // next call.
    const std::vector<std::unique_ptr<TqelDomeControlFrame>>& FFrames;
};

}  // namespace

std::unique_ptr<CameraFrames> MakeCameraFrames(
    const std::vector<std::unique_ptr<TqelDomeControlFrame>>& aFrames) {
    return std::make_unique<DomeControlFrames>(aFrames);
}

int32_t FindCameraFrame(const CameraFrames* aFrames, const QString& aDescription) {
    if (!aFrames)
        return -1;
    for (int32_t i = 0; i < aFrames->Count(); ++i) {
        // Camera id 3 gives "Cam 3"; the comparison is exact and case-sensitive.
        if (QStringLiteral("Cam ") + QString::number(aFrames->CameraID(i)) == aDescription)
            return i;
    }
    return -1;
}

}  // namespace qel
