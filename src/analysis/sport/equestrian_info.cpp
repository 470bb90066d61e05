/*
 * Turns a per-step impact signal into a growing list of owned items. While the signal stays above
 * cMinImpact, ProcessTimeFrame opens the current impact, extends it and tracks its peak. When the
 * signal falls, or rises anew below the exit level, CheckImpacts decides whether to keep waiting,
 * list the impact as ignored or accept it. An accepted impact whose peak follows the last accepted
 * peak within kMaxGallopMS is preceded by a stride item, which becomes a flight with take-off and
 * landing when the agility calculation reports a line crossed between the two peaks. FLastImpact,
 * FPrevLastImpact and FLastGallop point into the list, so they are reset whenever the list is
 * replaced.
 */
#include "analysis/sport/equestrian_info.h"

#include <algorithm>
#include <cmath>

#include "analysis/framework/calculation.h"
#include "analysis/sport/agility_info.h"
#include "foundation/geometry.h"
#include "model/field/field_varuza.h"
#include "platform/binary_stream.h"
#include "platform/numbers.h"

QEL_REGISTER_CALCULATION(TqelEquestrianInfo, EquestrianInfo, EquestrianInfo)

namespace {

// Where the position algorithms put a transponder they cannot place, m.
constexpr double kEquestrianNoPositionInM = 99999.999;
// Files up to this version hold start and end only, every item a gallop.
constexpr uint8_t kEquestrianLastTimesOnly = 121;
// Files up to this version hold no distance to the jump.
constexpr uint8_t kEquestrianLastWithoutJump = 126;

}  // namespace

// --- One item ---

void TqelEquestrianData::Assign(const TqelEquestrianData& aSource) {
    FStartTimeInMS = aSource.FStartTimeInMS;
    FEndTimeInMS = aSource.FEndTimeInMS;
    FMaxImpact = aSource.FMaxImpact;
    FPeekTimeInMS = aSource.FPeekTimeInMS;
    FPeekPos = aSource.FPeekPos;
    FDataType = aSource.FDataType;
}

// Only X decides OnField; Y is stored as given.
void TqelEquestrianData::SetPeekPos(double aXinM, double aYinM) {
    FPeekPos.XinM = aXinM;
    FPeekPos.YinM = aYinM;
    // The same millimetre as the no-position value.
    FPeekPos.OnField = !(std::fabs(aXinM - kEquestrianNoPositionInM) < 0.0005);
}

// Layouts: start and end (2 × 4 bytes); then type, peak time and maximum as well (5 × 4 = 20);
// from version 127 the distance to the jump too (24). Example: version 121 gives 8, 126 gives 20,
// 127 gives 24.
int32_t TqelEquestrianData::StreamSize(uint8_t aVersion) {
    if (aVersion <= kEquestrianLastTimesOnly) {
        return 8;
    }
    return aVersion <= kEquestrianLastWithoutJump ? 20 : 24;
}

QString qel::ImpactTypeName(TqelImpactType aType) {
    static const char* const kNames[ImpactTypeCount] = {"imtNone",
                                                        "imtGallop",
                                                        "imtFlight",
                                                        "imtImpact",
                                                        "imtTakeOff",
                                                        "imtLanding",
                                                        "imtImpactDuringFlight",
                                                        "imtIgnoredToShort",
                                                        "imtIgnored",
                                                        "imtIgnoredGallopToShort",
                                                        "imtIgnoredImpactFlight",
                                                        "imtIgnoredGallopFlight",
                                                        "imtIgnoredGallopToShort2"};
    // The bounds test yields an empty string for a value cast from outside the 13 named ones.
    const int32_t index = aType;
    return index >= 0 && index < ImpactTypeCount ? QString::fromLatin1(kNames[index]) : QString();
}

void TqelEquestrianData::ReadFromStream(qel::BinaryReader& aStream, uint8_t aVersion) {
    FStartTimeInMS = aStream.readI32();
    FEndTimeInMS = aStream.readI32();
    // Old files hold only start and end, so peak, maximum and distance keep the values of the
    // freshly made item.
    if (aVersion <= kEquestrianLastTimesOnly) {
        FDataType = imtGallop;
        return;
    }
    const int32_t type = aStream.readI32();
    // An unknown type number becomes imtNone rather than an out-of-range enum value.
    FDataType = type >= 0 && type < ImpactTypeCount ? static_cast<TqelImpactType>(type) : imtNone;
    FPeekTimeInMS = aStream.readI32();
    // The maximum is stored in thousandths of a g: 2345 reads as 2.345.
    FMaxImpact = aStream.readI32() / 1000.0;
    // Versions 122 to 126 stop here, matching the 20 bytes of StreamSize.
    if (aVersion > kEquestrianLastWithoutJump) {
        FDistanceToJump = aStream.readI32();
    }
}

void TqelEquestrianData::writeToStream(qel::BinaryWriter& aStream) const {
    // Always the 24-byte layout, so data written here reads back only under a version above
    // kEquestrianLastWithoutJump.
    aStream.writeI32(FStartTimeInMS);
    aStream.writeI32(FEndTimeInMS);
    aStream.writeI32(FDataType);
    aStream.writeI32(FPeekTimeInMS);
    // Rounded to thousandths: 2.3456 g is written as 2346.
    aStream.writeI32(qel::RoundToInt32(FMaxImpact * 1000));
    aStream.writeI32(FDistanceToJump);
}

// --- The analysis ---

TqelEquestrianInfo::TqelEquestrianInfo(TqelCalculation& aCalculation)
    : TqelCalculationVaruza(aCalculation), FCurrentImpact(std::make_unique<TqelEquestrianData>()) {}

TqelEquestrianInfo::~TqelEquestrianInfo() = default;

bool TqelEquestrianInfo::Init() {
    const TqelCalculation& calculation = *Calculation();
    // Loaded before ForgetListed, which starts the exit level at cMinImpact.
    cMinImpact = calculation.GallopMinImpact();
    cMinDurationInMS = calculation.GallopMinDurationMS();
    cMinThresholdMS = calculation.GallopMinThresholdMS();
    // Kept in metres, the unit CheckImpacts compares with DistanceToCrossing.
    cMinDistObstacle = calculation.GallopMinDistObstacleMM() / 1000.0;
    FEquestrianData.clear();
    FCurrentImpact->Clear();
    // The freed items must not be reached through these.
    ForgetListed();
    return true;
}

// Leaves the list and the current impact alone; callers clear or replace those themselves.
void TqelEquestrianInfo::ForgetListed() {
    FLastImpact = nullptr;
    FPrevLastImpact = nullptr;
    FLastGallop = nullptr;
    FLastImpactValue = 0;
    FExitImpact = cMinImpact;
}

void TqelEquestrianInfo::ProcessTimeFrame(int32_t aTimeInMS, bool,
                                          const RqelCalculatedPosition& aPos, double, double,
                                          double, double, double, double anImpact, bool,
                                          TqelPlayDirection, bool, bool) {
    // A low step does not end an impact by itself: CheckImpacts closes it only once it is long
    // enough or its gap has passed.
    if (anImpact <= cMinImpact) {
        CheckImpacts(aTimeInMS);
        return;
    }
    // A start of 0 marks an empty current impact, as after Init or after ListCurrent handed the
    // previous one to the list.
    if (FCurrentImpact->StartTimeInMS() == 0) {
        FCurrentImpact->setStartTimeInMS(aTimeInMS);
        FCurrentImpact->setMaxImpact(anImpact);
        FCurrentImpact->setPeekTimeInMS(aTimeInMS);
        FCurrentImpact->SetPeekPos(aPos.XinM, aPos.YinM);
        FLastImpactValue = anImpact;
        FExitImpact = cMinImpact;
    }
    TqelEquestrianData& current = *FCurrentImpact;
    current.setEndTimeInMS(aTimeInMS);
    if (anImpact > current.MaxImpact()) {
        current.setMaxImpact(anImpact);
        current.setPeekTimeInMS(aTimeInMS);
        current.SetPeekPos(aPos.XinM, aPos.YinM);
    }
    // Example: after 500 ms above threshold the exit level becomes cMinImpact + 4.2 × 0.5 =
    // cMinImpact + 2.1 g; the signal must sink to it or below before a new rise can split the
    // impact.
    if (anImpact > FExitImpact) {
        // The longer the impact lasts, the further the signal must fall before the next.
        FExitImpact = cMinImpact + kImpactCoeficient * (current.DurationInMS() / 1000.0);
    } else if (anImpact > FLastImpactValue && CheckImpacts(aTimeInMS)) {
        // A new rise below the exit level: the next impact begins here. It ends here too
        // until a later step says otherwise.
        TqelEquestrianData& next = *FCurrentImpact;
        // Taken afresh because ListCurrent moved the old object into the list and made a new one;
        // current now names the listed item.
        next.setStartTimeInMS(aTimeInMS);
        next.setEndTimeInMS(aTimeInMS);
        next.setMaxImpact(anImpact);
        next.setPeekTimeInMS(aTimeInMS);
        next.SetPeekPos(aPos.XinM, aPos.YinM);
        FExitImpact = cMinImpact;
    }
    FLastImpactValue = anImpact;
}

bool TqelEquestrianInfo::CheckImpacts(int32_t aTimeInMS) {
    TqelEquestrianData& current = *FCurrentImpact;
    // Nothing open: an empty current impact has start 0.
    if (current.StartTimeInMS() <= 0) {
        return false;
    }
    // Example for the test below: with cMinThresholdMS 100 and an impact ending at 5000, a call at
    // 5080 keeps waiting while the impact lasts no longer than cMinDurationInMS. From the rise
    // branch of ProcessTimeFrame, aTimeInMS equals the end time, so there only a longer impact
    // gets past this test.
    const int64_t duration = current.DurationInMS();
    // A short impact may still go on.
    if (aTimeInMS <= int64_t{current.EndTimeInMS()} + cMinThresholdMS &&
        duration <= cMinDurationInMS) {
        return false;
    }
    // The gap has passed, so a short impact is final here: it is listed as ignored but does not
    // become FLastImpact. After a landing, or before any accepted impact, a short one goes on to
    // the tests below.
    if (duration < cMinDurationInMS && FLastImpact && FLastImpact->DataType() != imtLanding) {
        ListCurrent(imtIgnoredToShort);
        return true;
    }
    const TqelAgilityInfo* agility = Calculation()->AgilityInfo();
    // A negative value fails the obstacle test below.
    const double distance = agility ? agility->DistanceToCrossing(current.PeekPos()) : -1;
    if (!FLastImpact) {
        // The first impact of a run keeps its type.
        TqelEquestrianData* listed = ListCurrent(current.DataType());
        FPrevLastImpact = listed;
        FLastImpact = listed;
        return true;
    }
    const int64_t sincePeak = int64_t{current.PeekTimeInMS()} - FLastImpact->PeekTimeInMS();
    // Near an obstacle, or within 210 ms of the last peak, the impact belongs to a flight: it is
    // listed but FLastImpact stays, so the next stride is measured from the earlier peak.
    if ((distance >= 0 && distance <= cMinDistObstacle) || sincePeak <= kFlightPeakMS) {
        ListCurrent(imtImpactDuringFlight);
        return true;
    }
    // Example: peaks 300 ms apart after an ordinary impact are listed as ignored and false is
    // returned; after a landing, 300 ms goes on to the stride test.
    if (sincePeak < kMinGallopMS && FLastImpact->DataType() != imtLanding) {
        ListCurrent(imtIgnoredGallopToShort);
        return false;
    }
    // Peaks 2000 ms or more apart get no stride item; the impact is still accepted below.
    if (sincePeak < kMaxGallopMS) {
        ListStride();
    }
    // ListStride may have moved FLastImpact back one impact and retyped the current impact as
    // imtLanding, so its type is read only now. The stride stands in the list before the impact
    // that ends it.
    FPrevLastImpact = FLastImpact;
    FLastImpact = ListCurrent(FCurrentImpact->DataType());
    return true;
}

void TqelEquestrianInfo::ListStride() {
    TqelEquestrianData& current = *FCurrentImpact;
    auto stride = std::make_unique<TqelEquestrianData>();
    stride->setStartTimeInMS(FLastImpact->PeekTimeInMS());
    stride->setEndTimeInMS(current.PeekTimeInMS());
    const TqelAgilityInfo* agility = Calculation()->AgilityInfo();
    RqelCalculatedPosition crossing;
    // The crossing is sought between the two peak positions.
    if (agility && agility->CrossedLine(FLastImpact->PeekPos(), current.PeekPos(), crossing)) {
        if (stride->DurationInMS() < kMinFlightMS) {
            // Too short for a jump: the horse took off one impact earlier.
            FLastImpact->setDataType(imtIgnoredImpactFlight);
            // Example: a crossing between peaks 700 ms apart is under 900 ms, so L becomes
            // imtIgnoredImpactFlight, the stride restarts at P's peak and the previous stride, if
            // any, is retyped.
            FLastImpact = FPrevLastImpact;
            stride->setStartTimeInMS(FLastImpact->PeekTimeInMS());
            if (FLastGallop) {
                FLastGallop->setDataType(imtIgnoredGallopFlight);
            }
        }
        // The crossing's SpikeLow is stored as the crossing number. The distance is measured from
        // the take-off peak, which may be the earlier one, and is saturated to int32 mm.
        stride->setCrossingNr(crossing.SpikeLow);
        stride->setIsSended(0);
        stride->setDistanceToJumpMM(
            qel::RoundToInt32Saturated(Distance2D(FLastImpact->PeekPos(), crossing) * 1000));
        stride->setDataType(imtFlight);
        FLastImpact->setDataType(imtTakeOff);
        current.setDataType(imtLanding);
    } else {
        stride->setDataType(imtGallop);
    }
    // FLastGallop names the newest stride, flight or gallop; the unique_ptr storage keeps its
    // address across later push_backs.
    FLastGallop = Append(std::move(stride));
}

TqelEquestrianData* TqelEquestrianInfo::ListCurrent(TqelImpactType aType) {
    FCurrentImpact->setDataType(aType);
    // The item keeps its address inside the list, so the returned pointer stays valid until the
    // list is cleared or replaced.
    TqelEquestrianData* listed = Append(std::move(FCurrentImpact));
    FCurrentImpact = std::make_unique<TqelEquestrianData>();
    FCurrentImpact->setDataType(imtImpact);
    return listed;
}

TqelEquestrianData* TqelEquestrianInfo::Append(std::unique_ptr<TqelEquestrianData> anItem) {
    FEquestrianData.push_back(std::move(anItem));
    return FEquestrianData.back().get();
}

TqelEquestrianData* TqelEquestrianInfo::GetData(int32_t anIndex) const {
    qel::CheckListIndex(anIndex, Count());
    return FEquestrianData[static_cast<size_t>(anIndex)].get();
}

int32_t TqelEquestrianInfo::CountGallopsEnding(int64_t aStartTimeInMS,
                                               int64_t anEndTimeInMS) const {
    // The 64-bit bounds accept limits beyond the int32 range; items retyped away from imtGallop no
    // longer count.
    return static_cast<int32_t>(std::count_if(
        FEquestrianData.begin(), FEquestrianData.end(),
        [&](const std::unique_ptr<TqelEquestrianData>& anItem) {
            return anItem->DataType() == imtGallop && aStartTimeInMS <= anItem->EndTimeInMS() &&
                   anItem->EndTimeInMS() <= anEndTimeInMS;
        }));
}

// Linear scan in list order; only items still typed imtGallop qualify.
const TqelEquestrianData* TqelEquestrianInfo::GallopAt(int32_t aTimeInMS) const {
    const auto found = std::find_if(FEquestrianData.begin(), FEquestrianData.end(),
                                    [aTimeInMS](const std::unique_ptr<TqelEquestrianData>& anItem) {
                                        return anItem->DataType() == imtGallop &&
                                               anItem->StartTimeInMS() <= aTimeInMS &&
                                               aTimeInMS <= anItem->EndTimeInMS();
                                    });
    return found == FEquestrianData.end() ? nullptr : found->get();
}

void TqelEquestrianInfo::ReadFromStream(qel::BinaryReader& aStream, uint8_t aVersion) {
    const int32_t count = aStream.readI32();
    // Checked before reserve, so a huge count from damaged data raises before any allocation.
    aStream.checkCount(count, TqelEquestrianData::StreamSize(aVersion));
    // Built aside and moved in only after every record is read, so a read that raises leaves the
    // old list and its pointers untouched.
    std::vector<std::unique_ptr<TqelEquestrianData>> items;
    items.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        auto item = std::make_unique<TqelEquestrianData>();
        item->ReadFromStream(aStream, aVersion);
        items.push_back(std::move(item));
    }
    FEquestrianData = std::move(items);
    // The move freed the old items, so the pointers into them are reset; the current impact is
    // kept.
    ForgetListed();
}

void TqelEquestrianInfo::writeToStream(qel::BinaryWriter& aStream) const {
    // Every record goes out in the 24-byte layout, whatever version it was read from.
    aStream.writeI32(Count());
    for (const auto& item : FEquestrianData) {
        item->writeToStream(aStream);
    }
}
