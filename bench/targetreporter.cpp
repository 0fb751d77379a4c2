/*
 * Prints benchmark results as a table while they arrive, then judges them against their targets.
 * The benchmark library calls ReportContext() first, which sets the name width that the later
 * output uses, then ReportRuns() for finished runs and Finalize() at the end. Rows that ran
 * properly are kept with their counters, and a counter whose name ends in "_max" is the limit for
 * the counter named by the rest. Finalize() passes these pairs to check(), which keeps the totals
 * for the closing summary.
 */
#include "targetreporter.h"

#include "workerpool.h"

#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <thread>

namespace {

double counter(const benchmark::UserCounters &counters, const std::string &name, double fallback)
{
    const auto found = counters.find(name);
    return found == counters.end() ? fallback : double(found->second);
}

} // namespace

bool TargetReporter::ReportContext(const Context &context)
{
    m_nameWidth = std::max<size_t>(context.name_field_width, 40);
    // What the process may run on, which a pinned run (taskset) makes fewer than the machine's.
    std::printf("AvatarKit benchmarks: %d CPUs for this process (of %u online); figures are "
                "medians, ratios are to the baseline measured beside them in the same run\n\n",
                WorkerPool::usableCpuCount(), std::thread::hardware_concurrency());
    std::printf("%-*s %12s %12s %9s %9s\n", int(m_nameWidth), "row", "figure", "baseline", "ratio",
                "target");
    std::fflush(stdout);
    return true;
}

void TargetReporter::ReportRuns(const std::vector<Run> &reports)
{
    for (const Run &run : reports) {
        // Without the iteration and timing suffixes the framework adds.
        const std::string name = run.run_name.function_name;
        if (run.error_occurred) {
            std::printf("%-*s ERROR: %s\n", int(m_nameWidth), name.c_str(),
                        run.error_message.c_str());
            ++m_errors;
            continue;
        }
        const benchmark::UserCounters &c = run.counters;
        // The counter's presence marks the row, whatever its value, and the label then holds the
        // reason instead of a unit. Skipped rows, like failed ones, stay out of m_rows, so
        // Finalize() checks no targets for them.
        if (c.count("skipped")) {
            std::printf("%-*s skipped: %s\n", int(m_nameWidth), name.c_str(),
                        run.report_label.c_str());
            m_skipped.push_back(name + ": " + run.report_label);
            continue;
        }
        const double limit = counter(c, "ratio_max", 0);
        char target[32] = "";
        if (limit > 0)
            std::snprintf(target, sizeof target, "<= %.2f", limit);
        std::printf("%-*s %9.3f %-3s %9.3f %-3s %8.2fx %9s", int(m_nameWidth), name.c_str(),
                    counter(c, "figure", 0), run.report_label.c_str(), counter(c, "baseline", 0),
                    run.report_label.c_str(), counter(c, "ratio", 0), target);
        // Further limited figures of the row (memory), shown beside it, and figures for
        // information.
        for (const auto &entry : c) {
            const std::string &key = entry.first;
            if (key.compare(0, 5, "info_") == 0) {
                std::printf("  %s %.2f", key.c_str() + 5, double(entry.second));
                continue;
            }
            // The size test keeps size() - 4 from wrapping round on short keys, and compare() is
            // non-zero when the key does not end in "_max". With rss_max at 64 and rss at 50 the
            // row gains "rss 50.00 (<= 64.00)". ratio_max is left out because the target column
            // shows it.
            if (key == "ratio_max" || key.size() < 5 || key.compare(key.size() - 4, 4, "_max"))
                continue;
            const std::string figure = key.substr(0, key.size() - 4);
            std::printf("  %s %.2f (<= %.2f)", figure.c_str(), counter(c, figure, 0),
                        double(entry.second));
        }
        std::printf("\n");
        std::fflush(stdout);
        m_rows.push_back({name, c});
    }
}

void TargetReporter::check(const std::string &what, double value, double limit, const char *unit)
{
    // A value equal to its limit counts as met.
    const bool met = value <= limit;
    std::printf("  %-4s %-*s %8.2f%s  (target <= %.2f%s)\n", met ? "met" : "MISS", int(m_nameWidth),
                what.c_str(), value, unit, limit, unit);
    ++(met ? m_met : m_failed);
}

void TargetReporter::Finalize()
{
    std::printf("\nTargets\n");
    // panel and size -> (ratio, figure)
    std::map<std::pair<std::string, std::string>, std::pair<double, double>> worstStep;
    // Captures the panel and the picture size: "B2_step/coverPicker/wheel/48MP/5" gives
    // "coverPicker" and "48MP". The size must be followed by another slash, so a name that ends
    // with it does not match.
    const std::regex stepSize("^B2_[^/]*/([^/]+)/[^/]+/([0-9]+MP)/");
    for (const Row &row : m_rows) {
        for (const auto &entry : row.counters) {
            const std::string &key = entry.first;
            if (key.size() < 5 || key.compare(key.size() - 4, 4, "_max"))
                continue;
            // ratio_max is included here, unlike in the table's extra figures. A limit whose
            // figure is absent is checked against 0.
            const std::string figure = key.substr(0, key.size() - 4);
            check(row.name + " " + figure, counter(row.counters, figure, 0), entry.second,
                  figure == "ratio" ? "x" : "");
        }
        std::smatch match;
        if (std::regex_search(row.name, match, stepSize)) {
            // A new entry starts at zero for both values. The two maxima are taken separately, so
            // the worst ratio and the worst time may come from different rows.
            auto &worst = worstStep[{match[1], match[2]}];
            worst.first = std::max(worst.first, counter(row.counters, "ratio", 0));
            worst.second = std::max(worst.second, counter(row.counters, "figure", 0));
        }
    }
    for (const auto &entry : worstStep) {
        const std::string what = entry.first.first + " " + entry.first.second;
        std::printf("  info %-*s %8.2fx  worst step %.3f ms\n", int(m_nameWidth),
                    ("B2 worst over scales and actions, " + what).c_str(), entry.second.first,
                    entry.second.second);
    }
    for (const auto &entry : worstStep) {
        // Compares the slowest steps of the two sizes for the same panel: 6 ms at 48 MP against 5
        // ms at 12 MP is 1.2, within the limit of 1.5. Without a 12 MP time above zero there is
        // nothing to divide by and no target is counted. This has to come before the summary,
        // since check() changes its totals.
        if (entry.first.second != "48MP")
            continue;
        const auto step12 = worstStep.find({entry.first.first, "12MP"});
        if (step12 != worstStep.end() && step12->second.second > 0)
            check("B2 " + entry.first.first + " worst step 48 MP / worst step 12 MP",
                  entry.second.second / step12->second.second, 1.5, "x");
    }
    for (const std::string &skipped : m_skipped)
        std::printf("  skip %s\n", skipped.c_str());
    std::printf("\n%d targets met, %d missed, %d rows in error, %d rows skipped\n", m_met, m_failed,
                m_errors, int(m_skipped.size()));
    std::fflush(stdout);
}
