#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "analysis/fake_calculation_context.h"
#include "analysis/framework/calculation.h"
#include "analysis/scripted_transponder.h"
#include "analysis/sport/agility_calc.h"
#include "database/agility/agility_definitions.h"
#include "foundation/geometry.h"
#include "model/field/field_line.h"

namespace qel::test {

// A point of a scripted path: time (ms) and position (m).
struct AgilityWaypoint {
    int32_t TimeInMS = 0;
    double X = 0;
    double Y = 0;
};

// The position on a path of straight legs between its points; before the first and after the
// last point the athlete stands there.
inline RqelCalculatedPosition AgilityPathAt(const std::vector<AgilityWaypoint>& aPath,
                                            int32_t aTimeInMS) {
    RqelCalculatedPosition pos;
    pos.OnField = true;
    const AgilityWaypoint* from = &aPath.front();
    const AgilityWaypoint* to = &aPath.front();
    for (const AgilityWaypoint& point : aPath) {
        to = &point;
        if (point.TimeInMS >= aTimeInMS) {
            break;
        }
        from = &point;
    }
    const double share = to->TimeInMS == from->TimeInMS || aTimeInMS >= to->TimeInMS
                             ? 1.0
                             : double(aTimeInMS - from->TimeInMS) / (to->TimeInMS - from->TimeInMS);
    pos.XinM = from->X + (to->X - from->X) * share;
    pos.YinM = from->Y + (to->Y - from->Y) * share;
    return pos;
}

// One athlete (transponder 7) of a recording dataset on a field whose lines the tests lay out,
// with a calculation stepping 10 ms for dataset 31, game 32, part 33 and team 34. Every step is
// followed by the calls it recorded, which the log keeps as "<time>: <call>".
class AgilityFixture : public ::testing::Test {
protected:
    ScriptedTransponder transponder;
    FakeCalculationContext context;
    TqeldbAgilityDefinitions definitions;
    std::vector<std::unique_ptr<TqelFieldLineVaruza>> fieldLines;
    std::unique_ptr<TqelCalculation> calculation;
    QStringList log;
    // What Walk and StepAt hand to the steps besides the position.
    std::function<double(int32_t)> speedAt = [](int32_t) { return 6.0; };
    std::function<double(int32_t)> accelAt = [](int32_t) { return 0.0; };
    std::function<bool(int32_t)> onFieldAt = [](int32_t) { return true; };

    void SetUp() override {
        context.AgilityDefinitions = &definitions;
        context.DatasetRecords = true;
        calculation = std::make_unique<TqelCalculation>(&transponder, nullptr,
                                                        TqelCalculationCanceled{}, false, &context);
        calculation->setTimeFrame(10);
        calculation->setDtsID(31);
        calculation->setExerciseID(32);
        calculation->setPartID(33);
        calculation->setGroupID(34);
    }

    // A field line from (aX1, aY1) to (aX2, aY2), in metres.
    void AddFieldLine(const QString& aName, double aX1, double aY1, double aX2, double aY2) {
        const auto mm = [](double aMetres) {
            return static_cast<int32_t>(std::lround(aMetres * 1000));
        };
        fieldLines.push_back(std::make_unique<TqelFieldLineVaruza>(
            RqelFieldPosition{mm(aX1), mm(aY1)}, RqelFieldPosition{mm(aX2), mm(aY2)}));
        context.Lines.insert(aName.toUpper(), fieldLines.back().get());
    }
    // Across the path at aX, from y = -5 m to 5 m.
    void AddGate(const QString& aName, double aX) { AddFieldLine(aName, aX, -5, aX, 5); }

    // A course of id anID over named field lines, each with its crossing direction; line ids
    // from 1.
    TqeldbAgilityDef* AddCourse(int32_t anID,
                                std::initializer_list<std::pair<QString, uint8_t>> aLines) {
        TqeldbAgilityDef* course = definitions.AddDefinition();
        course->setAgilityID(anID);
        course->setMaxDurationInMS(TqeldbAgilityDef::kDefaultMaxDurationInMS);
        int32_t lineID = 0;
        for (const auto& [name, direction] : aLines) {
            TqeldbAgilityLine* line = course->AddLine();
            line->setLineID(++lineID);
            line->setLineName(name);
            line->setCrossingDirection(direction);
        }
        return course;
    }
    // Course 12: START at x = 0, GATE at 10 m and FINISH at 20 m, each crossed towards +X.
    TqeldbAgilityDef* StraightCourse() {
        AddGate(QStringLiteral("start"), 0);
        AddGate(QStringLiteral("gate"), 10);
        AddGate(QStringLiteral("finish"), 20);
        return AddCourse(12, {{QStringLiteral("START"), qel::CrossPositiveX},
                              {QStringLiteral("GATE"), qel::CrossPositiveX},
                              {QStringLiteral("FINISH"), qel::CrossPositiveX}});
    }

    // A calculation of the course, initialised, that draws run numbers.
    std::unique_ptr<TqelAgilityCalc> MakeCalc(const TqeldbAgilityDef& aCourse) {
        auto calc = std::make_unique<TqelAgilityCalc>(*calculation, aCourse.AgilityID(), nullptr);
        calc->setCanAccessDatabase(true);
        EXPECT_TRUE(calc->Init());
        return calc;
    }

    void Step(TqelAgilityCalc& aCalc, int32_t aTimeInMS, RqelCalculatedPosition aPos, double aSpeed,
              double anAcceleration, bool anOnField) {
        aPos.OnField = anOnField;
        aCalc.ProcessTimeFrame(aTimeInMS, anOnField, aPos, 0, aSpeed, aSpeed, anAcceleration, 0, 0,
                               false, pldNone, true, true);
        const qsizetype before = context.Calls.size();
        aCalc.RunPendingCalls();
        for (qsizetype i = before; i < context.Calls.size(); ++i) {
            log << QStringLiteral("%1: %2").arg(aTimeInMS).arg(context.Calls[i]);
        }
    }
    static RqelCalculatedPosition PointOnField(double aX, double aY) {
        RqelCalculatedPosition pos;
        pos.XinM = aX;
        pos.YinM = aY;
        pos.OnField = true;
        return pos;
    }
    void StepAt(TqelAgilityCalc& aCalc, int32_t aTimeInMS, double aX, double aY = 0) {
        Step(aCalc, aTimeInMS, PointOnField(aX, aY), speedAt(aTimeInMS), accelAt(aTimeInMS),
             onFieldAt(aTimeInMS));
    }

    // Steps every 10 ms from aFrom to aTo (both included) along aPath.
    void Walk(TqelAgilityCalc& aCalc, const std::vector<AgilityWaypoint>& aPath, int32_t aFrom,
              int32_t aTo) {
        for (int32_t t = aFrom; t <= aTo; t += 10) {
            Step(aCalc, t, AgilityPathAt(aPath, t), speedAt(t), accelAt(t), onFieldAt(t));
        }
    }
};

}  // namespace qel::test
