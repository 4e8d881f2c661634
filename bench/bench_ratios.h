#pragma once

// A console reporter that also remembers each benchmark's time per
// iteration, so a program can print its figures as ratios of two
// benchmarks measured in the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench_ratios {

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_seconds[run.benchmark_name()] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // time(reference) / time(subject): above 1 means the subject is faster.
    void printRatio(const char *label, const std::string &subject, const std::string &reference) const
    {
        const auto s = m_seconds.find(subject);
        const auto r = m_seconds.find(reference);
        if (s == m_seconds.end() || r == m_seconds.end() || s->second <= 0) {
            std::printf("%-58s  (not measured)\n", label);
            return;
        }
        std::printf("%-58s  %.2fx\n", label, r->second / s->second);
    }

    double timeOf(const std::string &name) const
    {
        const auto it = m_seconds.find(name);
        return it == m_seconds.end() ? 0 : it->second;
    }

private:
    std::map<std::string, double> m_seconds;
};

} // namespace bench_ratios
