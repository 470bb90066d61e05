/*
 * Maps field positions in metres onto a running track of two straights and two bends: the segment
 * a point lies in, its distance from the track line, how far along the track it is from the
 * finish, and the distance between two positions along a straight or around a bend. Positions are
 * floored to whole millimetres. A horizontal track and its points are turned a quarter
 * counter-clockwise, so the vertical formulas serve both orientations. In that vertical frame
 * segments run in order: 0 the straight right of the middle line, 1 the upper bend, 2 the left
 * straight, 3 the lower bend. Each public function returns 0 when the orientation is neither
 * vertical nor horizontal.
 */
#include "model/field/track_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "model/field/field.h"

namespace {

struct PointMM {
    int64_t X = 0;
    int64_t Y = 0;
};

// Floors rather than truncates, so negative coordinates round downwards: -0.0004 m gives -1 mm and
// 1.2347 m gives 1234 mm.
PointMM ToMM(double aXinM, double aYinM) {
    return {static_cast<int64_t>(std::floor(aXinM * 1000)),
            static_cast<int64_t>(std::floor(aYinM * 1000))};
}

// The track seen as a vertical one: Upper and Lower are the bend centres, FinishY the finish
// line's Y, all in mm. A horizontal track and its points are turned a quarter counter-clockwise.
struct VerticalTrack {
    PointMM Upper;
    PointMM Lower;
    int64_t FinishY = 0;
    // The X of the line between the straights, from which their distance is measured.
    int64_t MiddleX = 0;
    int64_t Radius = 0;
    int64_t Length = 0;
    bool Known = true;

    // Length of one straight, the Y span between the two bend centres.
    int64_t Straight() const { return Upper.Y - Lower.Y; }
    // Half of what the track length leaves after both straights, in integer mm: Length 400000 and
    // Straight 84390 give (400000 - 168780) / 2 = 115610 per bend.
    int64_t Bend() const { return (Length - 2 * Straight()) / 2; }
};

// Maps (x, y) to (-y, x), so (3, 1) becomes (-1, 3); the turned Y is the original X, which is why
// a horizontal track's finish X serves as FinishY.
PointMM TurnedQuarter(PointMM aPoint) {
    return {-aPoint.Y, aPoint.X};
}

// Fills the vertical frame from the field's two corners; for any other orientation Known is
// cleared and every caller returns 0 without using the rest.
VerticalTrack AsVertical(const TqelField& aField) {
    const RqelTrackDefinition& definition = aField.TrackDefinition();
    const PointMM c1{definition.TrackCorner1.XinMM, definition.TrackCorner1.YinMM};
    const PointMM c2{definition.TrackCorner2.XinMM, definition.TrackCorner2.YinMM};
    VerticalTrack track;
    track.Radius = aField.TrackLeftRightRadius();
    track.Length = aField.TrackLengthInMM();
    switch (aField.TrackOrientation()) {
        case trackVertical:
            track.Upper = c1;
            track.Lower = c2;
            track.FinishY = aField.TrackFinishLeft().YinMM;
            track.MiddleX = c1.X;
            break;
        case trackHorizontal:
            // The right bend comes first in the running direction, so it becomes the upper one.
            track.Upper = TurnedQuarter(c2);
            track.Lower = TurnedQuarter(c1);
            track.FinishY = aField.TrackFinishLeft().XinMM;
            track.MiddleX = TurnedQuarter(c1).X;
            break;
        default:
            track.Known = false;
            break;
    }
    return track;
}

// Brings a raw point into the same frame as AsVertical's result so the two can be compared.
PointMM InTrackFrame(const TqelField& aField, PointMM aPoint) {
    return aField.TrackOrientation() == trackHorizontal ? TurnedQuarter(aPoint) : aPoint;
}

// Works on the untransformed point against the raw corners, with corner 2 bounding bend 1 on a
// horizontal track. A point level with a bend centre counts as on a straight; one on the middle
// line is 2 on a vertical track but 0 on a horizontal one.
int32_t SegmentOf(const TqelField& aField, PointMM aPoint) {
    const RqelTrackDefinition& definition = aField.TrackDefinition();
    const RqelFieldPosition& c1 = definition.TrackCorner1;
    const RqelFieldPosition& c2 = definition.TrackCorner2;
    switch (aField.TrackOrientation()) {
        case trackVertical:
            if (aPoint.Y > c1.YinMM) {
                return 1;
            }
            if (aPoint.Y < c2.YinMM) {
                return 3;
            }
            return aPoint.X <= c1.XinMM ? 2 : 0;
        case trackHorizontal:
            if (aPoint.X < c1.XinMM) {
                return 3;
            }
            if (aPoint.X > c2.XinMM) {
                return 1;
            }
            return aPoint.Y > c1.YinMM ? 2 : 0;
        default:
            return 0;
    }
}

int64_t SquaredLength(int64_t aX, int64_t aY) {
    return aX * aX + aY * aY;
}

// Rounding can push a cosine just outside [-1, 1], where arccos is not a number.
double ArcCosWithin(double aCosine) {
    return std::acos(std::clamp(aCosine, -1.0, 1.0));
}

// The angle from the bend's start, 0 .. pi, of a point around a bend centre.
double BendAngle(PointMM aPoint, PointMM aCentre) {
    const int64_t dx = aPoint.X - aCentre.X;
    const double r = std::sqrt(static_cast<double>(SquaredLength(dx, aPoint.Y - aCentre.Y)));
    // Only the X offset enters the cosine: a point right of the centre gives 0, one straight above
    // or below gives pi/2, one to its left gives pi, and a point on the centre itself gives 0.
    return r == 0 ? 0 : ArcCosWithin(static_cast<double>(dx) / r);
}

}  // namespace

int32_t TrackSegmentOfPosition(const TqelField& aField, double aXinM, double aYinM) {
    return SegmentOf(aField, ToMM(aXinM, aYinM));
}

double DistanceToTrackLine(const TqelField& aField, double aXinM, double aYinM) {
    const PointMM point = ToMM(aXinM, aYinM);
    const VerticalTrack track = AsVertical(aField);
    if (!track.Known) {
        return 0;
    }
    const PointMM p = InTrackFrame(aField, point);
    int64_t distance = 0;
    // The segment comes from the raw point, the distances from the turned one.
    const int32_t segment = SegmentOf(aField, point);
    switch (segment) {
        case 1:
        case 3: {
            const PointMM centre = segment == 1 ? track.Upper : track.Lower;
            const int64_t squared = SquaredLength(p.X - centre.X, p.Y - centre.Y);
            distance = static_cast<int64_t>(std::floor(std::sqrt(static_cast<double>(squared))));
            break;
        }
        default:
            distance = std::abs(p.X - track.MiddleX);
            break;
    }
    // Negative when the point is nearer the bend centre or middle line than Radius: centre (0,
    // 50000), point (0, 90000) and Radius 36500 give (40000 - 36500) / 1000 = 3.5 m.
    return static_cast<double>(distance - track.Radius) / 1000;
}

double TrackPositionInM(const TqelField& aField, double aXinM, double aYinM) {
    const PointMM point = ToMM(aXinM, aYinM);
    const VerticalTrack track = AsVertical(aField);
    if (!track.Known) {
        return 0;
    }
    const PointMM p = InTrackFrame(aField, point);
    const int64_t s = track.Straight();
    const int64_t b = track.Bend();
    int64_t position = 0;
    // Millimetres from the lower bend centre's Y: straight 0 covers 0..s, the upper bend s..s+b,
    // straight 2 s+b..2s+b and the lower bend 2s+b..2s+2b.
    switch (SegmentOf(aField, point)) {
        case 0:
            position = p.Y - track.Lower.Y;
            break;
        // The upper bend is run from its right side (angle 0) to its left (angle pi, adding b).
        case 1:
            position = static_cast<int64_t>(std::floor(
                           static_cast<double>(b) * BendAngle(p, track.Upper) / std::numbers::pi)) +
                       s;
            break;
        case 2:
            position = (track.Upper.Y - p.Y) + s + b;
            break;
        // The lower bend is run from its left side (angle pi, adding 0) to its right (angle 0,
        // adding b).
        default:
            position =
                (b - static_cast<int64_t>(std::floor(
                         static_cast<double>(b) * BendAngle(p, track.Lower) / std::numbers::pi))) +
                s + b + s;
            break;
    }
    if (track.Length > 0) {
        // The remainder of a truncating division: the finish line becomes 0.
        position = (position + track.Length - (track.FinishY - track.Lower.Y)) % track.Length;
    }
    return static_cast<double>(position) / 1000;
}

double TrackBendAngleDistance(const TqelField& aField, const RqelCalculatedPosition& aPos1,
                              const RqelCalculatedPosition& aPos2) {
    const VerticalTrack track = AsVertical(aField);
    if (!track.Known) {
        return 0;
    }
    // The midpoint decides the segment, so both positions are treated as on the same straight or
    // bend.
    const PointMM middle = ToMM((aPos1.XinM + aPos2.XinM) / 2, (aPos1.YinM + aPos2.YinM) / 2);
    const int32_t segment = SegmentOf(aField, middle);
    if (segment == 0 || segment == 2) {
        // Along the straight: Y on a vertical track, X on a horizontal one.
        return aField.TrackOrientation() == trackHorizontal ? std::abs(aPos2.XinM - aPos1.XinM)
                                                            : std::abs(aPos2.YinM - aPos1.YinM);
    }
    // The angle between two radii does not change when the track is turned.
    const RqelTrackDefinition& definition = aField.TrackDefinition();
    // On a vertical track bend 1 lies around corner 1; turning swaps them, so on a horizontal
    // track bend 1 lies around corner 2 and bend 3 around corner 1.
    const bool aroundCorner1 = (segment == 1) == (aField.TrackOrientation() == trackVertical);
    const RqelFieldPosition& corner =
        aroundCorner1 ? definition.TrackCorner1 : definition.TrackCorner2;
    const double cx = corner.XinMM / 1000.0;
    const double cy = corner.YinMM / 1000.0;
    const double x1 = aPos1.XinM - cx;
    const double y1 = aPos1.YinM - cy;
    const double x2 = aPos2.XinM - cx;
    const double y2 = aPos2.YinM - cy;
    const double r1 = std::hypot(x1, y1);
    const double r2 = std::hypot(x2, y2);
    if (r1 == 0 || r2 == 0) {
        return 0;
    }
    // Arc length from the angle between the radii and their mean length: two 40 m radii at a right
    // angle give pi/2 * 40 = 62.8 m.
    return ArcCosWithin((x1 * x2 + y1 * y2) / (r1 * r2)) * (r1 + r2) / 2;
}
