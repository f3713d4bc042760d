#pragma once
// The console reporter of the benchmarks that compare themselves with a reference: the
// output as usual, and the real time of every benchmark kept (the median when
// --benchmark_repetitions asks for several runs) to print ratios at the end.
#include <benchmark/benchmark.h>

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
        std::printf("%-52s %6.2f x  (goal %.1f: %s)\n", what, ratio, goal, ratio >= goal ? "met" : "NOT met");
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace mirt::bench
