#pragma once
// The console reporter of the benchmarks that compare themselves with a reference: the
// output as usual, and the real time of every benchmark kept (the median when
// --benchmark_repetitions asks for several runs) to print at the end either speed ratios
// (reference time / ours) or costs (our time / the reference's).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace mirt::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
                times_[run.run_name.str()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatio(const char* what, const std::string& reference, const std::string& ours, double goal) const {
        const auto r = times_.find(reference), o = times_.find(ours);
        if (r == times_.end() || o == times_.end() || o->second <= 0) return;
        const double ratio = r->second / o->second;
        std::printf("%-52s %7.4f x  (goal %.2f: %s)\n", what, ratio, goal, ratio >= goal ? "met" : "NOT met");
    }

    // The costliest of `ours` over the reference (at most `goal` times its time is met; a
    // goal of 0 prints the figure alone).
    void PrintCost(const char* what, const std::string& reference, const std::vector<std::string>& ours,
                   double goal) const {
        const auto r = times_.find(reference);
        if (r == times_.end() || r->second <= 0) return;
        double worst = 0;
        for (const std::string& name : ours)
            if (const auto o = times_.find(name); o != times_.end()) worst = std::max(worst, o->second);
        if (worst <= 0) return;
        const double ratio = worst / r->second;
        if (goal <= 0) {
            std::printf("%-40s %6.2f x\n", what, ratio);
            return;
        }
        std::printf("%-40s %6.2f x  (goal <= %.1f: %s)\n", what, ratio, goal, ratio <= goal ? "met" : "NOT met");
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace mirt::bench
