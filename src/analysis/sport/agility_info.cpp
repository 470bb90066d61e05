/*
 * Holds the agility calculations of one athlete's calculation and answers questions across all
 * their courses. VisitIntermediateLines walks the lines of a course other than its first and last
 * that have an object on the field; CrossedLine stops at the first one the move crosses, while
 * DistanceToCrossing visits them all for the minimum. Adding and removing calculations keeps the
 * calculation's own list free of entries this object has freed.
 */
#include "analysis/sport/agility_info.h"

#include <algorithm>

#include "analysis/framework/calculation.h"
#include "analysis/framework/calculation_context.h"
#include "analysis/sport/agility_calc.h"
#include "database/agility/agility_definition.h"
#include "foundation/geometry.h"
#include "model/field/field_varuza.h"

namespace {

// Calls aVisit(line index, line object, direction) for each line between start and finish that
// the field has, until it answers true; returns that answer.
template <class Visit>
bool VisitIntermediateLines(const TqelAgilityCalc& aCalc, Visit aVisit) {
    const TqeldbAgilityDef* definition = aCalc.AgilityDef();
    if (!definition) {
        return false;
    }
    const auto& lines = definition->Lines();
    // Skips index 0 and the last index: with 4 lines only 1 and 2 are visited, with fewer than 3
    // none.
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        qel::ICrossingLine* line = aCalc.Context().FieldLine(lines[i]->LineName());
        // A line the field lacks is skipped rather than ending the walk.
        if (line && aVisit(static_cast<int32_t>(i), *line,
                           static_cast<uint8_t>(lines[i]->CrossingDirection()))) {
            return true;
        }
    }
    return false;
}

}  // namespace

TqelAgilityInfo::TqelAgilityInfo(TqelCalculation& aCalculation, bool aCanAccessDatabase)
    : FCalculation(&aCalculation), FCanAccessDatabase(aCanAccessDatabase) {}

TqelAgilityInfo::~TqelAgilityInfo() {
    Clear();
}

TqelAgilityCalc* TqelAgilityInfo::Add(int32_t anAgilityID, TqeldbAgilityDef* anAgilityDef) {
    auto calc = std::make_unique<TqelAgilityCalc>(*FCalculation, anAgilityID, anAgilityDef);
    // Each new calculation takes the current setting; later changes reach it through
    // setCanAccessDatabase.
    calc->setCanAccessDatabase(FCanAccessDatabase);
    FAgilityCalcs.push_back(std::move(calc));
    return FAgilityCalcs.back().get();
}

TqelAgilityCalc* TqelAgilityInfo::GetItem(int32_t anIndex) const {
    qel::CheckListIndex(anIndex, Count());
    return FAgilityCalcs[static_cast<size_t>(anIndex)].get();
}

void TqelAgilityInfo::Delete(TqelAgilityCalc* aValue) {
    // Taken out of the calculation's list first, for any pointer, even one not held here.
    FCalculation->TakeOutCalcVaruza(aValue);
    std::erase_if(FAgilityCalcs, [aValue](const std::unique_ptr<TqelAgilityCalc>& aCalc) {
        return aCalc.get() == aValue;
    });
}

void TqelAgilityInfo::Clear() {
    while (!FAgilityCalcs.empty()) {
        // The calculation's list must not keep a freed entry.
        FCalculation->TakeOutCalcVaruza(FAgilityCalcs.back().get());
        FAgilityCalcs.pop_back();
    }
}

void TqelAgilityInfo::setCanAccessDatabase(bool aValue) {
    FCanAccessDatabase = aValue;
    for (const auto& calc : FAgilityCalcs) {
        calc->setCanAccessDatabase(aValue);
    }
}

bool TqelAgilityInfo::CrossedLine(const RqelCalculatedPosition& aPos1,
                                  const RqelCalculatedPosition& aPos2,
                                  RqelCalculatedPosition& aCrossingPoint) const {
    // Calculations are tried in the order they were added; the first crossing found wins.
    for (const auto& calc : FAgilityCalcs) {
        const bool crossed = VisitIntermediateLines(
            *calc, [&](int32_t anIndex, qel::ICrossingLine& aLine, uint8_t aDirection) {
                double fraction = 0;
                RqelCalculatedPosition crossing;
                if (!CrossesFieldLine(&aLine, aDirection, aPos1, aPos2, fraction, crossing)) {
                    return false;
                }
                aCrossingPoint = crossing;
                // SpikeLow carries the course line index, e.g. 2 for the third line.
                aCrossingPoint.SpikeLow = anIndex;
                return true;
            });
        if (crossed) {
            return true;
        }
    }
    return false;
}

double TqelAgilityInfo::DistanceToCrossing(const RqelCalculatedPosition& aPos) const {
    if (!aPos.OnField) {
        return -1;
    }
    double result = -1;
    for (const auto& calc : FAgilityCalcs) {
        // The visitor returns false so every intermediate line of every course is measured.
        VisitIntermediateLines(*calc, [&](int32_t, qel::ICrossingLine& aLine, uint8_t) {
            RqelCalculatedPosition start;
            RqelCalculatedPosition end;
            aLine.StartPos(start);
            aLine.EndPos(end);
            const double distance = DistancePointToLine(start, end, aPos, true, true);
            // result stays -1 until a first line is measured, so -1 also means no line.
            if (result < 0 || distance < result) {
                result = distance;
            }
            return false;
        });
    }
    return result;
}

TqelAgilityTest* TqelAgilityInfo::CurrentTest() const {
    // Walks from the last-added calculation back and returns the oldest running run of the first
    // one that has any.
    for (auto calc = FAgilityCalcs.rbegin(); calc != FAgilityCalcs.rend(); ++calc) {
        if (!(*calc)->RunningTests().empty()) {
            return (*calc)->RunningTests().front().get();
        }
    }
    return nullptr;
}
