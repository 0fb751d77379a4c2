#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

/**
 * Times a measured operation and its baseline side by side in each iteration of a benchmark, so
 * that both see the same machine load, and reports the row's figure, its baseline and their
 * ratio as counters that the target reporter reads.
 *
 * Figures are medians in milliseconds: single iterations on a shared machine are noisy.
 */
class SameRunSamples
{
public:
    /** Seconds that @p operation takes, once. */
    template<typename Operation>
    static double seconds(Operation &&operation)
    {
        const auto start = std::chrono::steady_clock::now();
        operation();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    /**
     * Adds one iteration's times and hands the measured one to @p state as the iteration's
     * (manual) time.
     */
    void add(benchmark::State &state, double measuredSeconds, double baselineSeconds);
    /** Adds one sample of a row that runs its samples within a single iteration. */
    void add(double measuredSeconds, double baselineSeconds);
    /**
     * Adds the time of the physical limit of what was measured (one blit of a ready window),
     * reported as information beside the ratio to the baseline.
     */
    void addLimit(double seconds);

    int count() const { return int(m_measured.size()); }
    /** The measured times' interquartile range over their median; 0 for fewer than 4. */
    double spread() const;

    /**
     * Sets the row's counters: "figure" and "baseline" (ms), "ratio" and, when @p ratioLimit is
     * above zero, "ratio_max" as the row's target; "info_x_blit" when limits were added, and
     * "info_spread_pct" (spread() in per cent) from 4 samples on.
     */
    void report(benchmark::State &state, double ratioLimit) const;

    /** The median of @p values; 0 for none. */
    static double median(std::vector<double> values);

private:
    std::vector<double> m_measured;
    std::vector<double> m_baseline;
    std::vector<double> m_limit;
};
