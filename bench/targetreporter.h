#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

/**
 * Prints each benchmark row with its figure, the baseline measured beside it in the same run,
 * their ratio and the row's target, then a summary of every target: met or not.
 *
 * Rows carry counters: "figure" and "baseline" in the unit of their label, "ratio", and pairs
 * X / X_max for each limit (ratio_max, peak_MiB_max, growth_MiB_max, ...), and "info_" figures
 * shown beside them. Rows named "B2_<what>/<panel>/<action>/<N>MP/..." are also judged together:
 * the worst step of each panel and size, and its worst step of 48 MP against that of 12 MP.
 * Rows with a "skipped" counter are listed with the reason in their label, neither met nor
 * missed.
 */
class TargetReporter : public benchmark::BenchmarkReporter
{
public:
    bool ReportContext(const Context &context) override;
    void ReportRuns(const std::vector<Run> &reports) override;
    void Finalize() override;

    /** Rows that could not be measured (they failed a check of what they drove). */
    int errors() const { return m_errors; }

private:
    struct Row
    {
        std::string name;
        benchmark::UserCounters counters;
    };
    void check(const std::string &what, double value, double limit, const char *unit);

    std::vector<Row> m_rows;
    // Rows this system cannot measure, with the reason.
    std::vector<std::string> m_skipped;
    size_t m_nameWidth = 40;
    int m_failed = 0;
    int m_met = 0;
    int m_errors = 0;
};
