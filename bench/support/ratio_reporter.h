/*
 * Adds a comparison to the Google Benchmark console output. While the usual table prints, the
 * reporter records each run's adjusted real time in nanoseconds under its name. After all runs,
 * PrintRatios matches every benchmark with its baselines by name. RunWithRatios links the two, so
 * ratios appear only after every benchmark has finished.
 */
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench_main.h"

namespace qel::bench {

// Prints the usual table and then each benchmark's time against its baseline's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& aRuns) override {
        for (const Run& run : aRuns) {
            // Converts the run's own unit to nanoseconds; a 12 µs run gives 12 * 1e9 / 1e6 =
            // 12,000 ns. A name reported again overwrites its earlier value.
            FNanoseconds[run.benchmark_name()] =
                run.GetAdjustedRealTime() *
                benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(aRuns);
    }

    void PrintRatios() const {
        for (const auto& [name, nanoseconds] : FNanoseconds) {
            const auto baseline = BaselineOf(name);
            // A benchmark with no baseline, or one timed at zero, gets no ratio line; baselines
            // are visited too but find no "...BaselineBaseline".
            if (baseline != FNanoseconds.end() && baseline->second > 0) {
                std::printf("%s: %.1f ns per call, %.1f x its baseline (%.1f ns)\n", name.c_str(),
                            nanoseconds, nanoseconds / baseline->second, baseline->second);
            }
            for (const auto& [other, otherNanoseconds] : FurtherBaselinesOf(name)) {
                std::printf("%s: %.1f x %s (%.1f ns)\n", name.c_str(),
                            nanoseconds / otherNanoseconds, other.c_str(), otherNanoseconds);
            }
        }
    }

private:
    // "BM_X/30/25" pairs with "BM_X" + "Baseline" + "/30/25", else with the plain baseline.
    std::map<std::string, double>::const_iterator BaselineOf(const std::string& aName) const {
        // npos is clamped to the size, so a name without a slash has empty arguments and its base
        // is the whole name plus "Baseline".
        const size_t slash = std::min(aName.find('/'), aName.size());
        const std::string base = aName.substr(0, slash) + "Baseline";
        const auto withArgs = FNanoseconds.find(base + aName.substr(slash));
        return withArgs != FNanoseconds.end() ? withArgs : FNanoseconds.find(base);
    }

    // A benchmark's second and further baselines: "BM_X" + "Baseline" + a name of their own,
    // with the same arguments or none ("BM_XBaselinePlain/real_time" for "BM_X/real_time").
    std::vector<std::pair<std::string, double>> FurtherBaselinesOf(const std::string& aName) const {
        std::vector<std::pair<std::string, double>> further;
        const size_t slash = std::min(aName.find('/'), aName.size());
        const std::string base = aName.substr(0, slash) + "Baseline";
        const std::string args = aName.substr(slash);
        for (const auto& [name, nanoseconds] : FNanoseconds) {
            // Skips the primary baseline itself, whether bare or with arguments, so only names
            // with a suffix of their own remain.
            if (name.size() <= base.size() || name.compare(0, base.size(), base) != 0 ||
                name[base.size()] == '/' || nanoseconds <= 0) {
                continue;
            }
            const std::string own = name.substr(base.size());
            const size_t ownSlash = std::min(own.find('/'), own.size());
            // For "BM_X/30", "BM_XBaselinePlain" and "BM_XBaselinePlain/30" match, but
            // "BM_XBaselinePlain/10" does not.
            if (own.substr(ownSlash).empty() || own.substr(ownSlash) == args) {
                further.emplace_back(name, nanoseconds);
            }
        }
        return further;
    }

    std::map<std::string, double> FNanoseconds;
};

// The main of a program whose benchmarks each have a baseline named <name>Baseline.
inline int RunWithRatios(int argc, char** argv) {
    RatioReporter reporter;
    // The reporter must see every run before PrintRatios reads its map.
    const int result = RunCountingAllocations(argc, argv, &reporter);
    reporter.PrintRatios();
    return result;
}

}  // namespace qel::bench
