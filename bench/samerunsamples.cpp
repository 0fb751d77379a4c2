/*
 * Collects paired timings in seconds and turns them into benchmark counters in milliseconds. Both
 * add() overloads append to the measured and baseline lists together, so the two stay equally
 * long; limits are kept apart and may be absent. report() reads whatever has been added so far, so
 * it belongs after the last sample.
 */
#include "samerunsamples.h"

#include <algorithm>

namespace {

// The value below which @p share of @p values lie.
double quantile(std::vector<double> values, double share)
{
    // The position is rounded down, without interpolation: 8 values at 0.75 give 5.25, so index 5.
    // An empty list would wrap size() - 1, which spread() rules out by asking for 4 samples.
    const auto at = values.begin() + std::ptrdiff_t(share * double(values.size() - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

} // namespace

void SameRunSamples::add(benchmark::State &state, double measuredSeconds, double baselineSeconds)
{
    state.SetIterationTime(measuredSeconds);
    add(measuredSeconds, baselineSeconds);
}

void SameRunSamples::add(double measuredSeconds, double baselineSeconds)
{
    m_measured.push_back(measuredSeconds);
    m_baseline.push_back(baselineSeconds);
}

void SameRunSamples::addLimit(double seconds)
{
    m_limit.push_back(seconds);
}

double SameRunSamples::spread() const
{
    const double middle = median(m_measured);
    if (m_measured.size() < 4 || middle <= 0)
        return 0;
    return (quantile(m_measured, 0.75) - quantile(m_measured, 0.25)) / middle;
}

void SameRunSamples::report(benchmark::State &state, double ratioLimit) const
{
    const double figure = median(m_measured) * 1e3;
    const double baseline = median(m_baseline) * 1e3;
    state.counters["figure"] = figure;
    state.counters["baseline"] = baseline;
    state.counters["ratio"] = baseline > 0 ? figure / baseline : 0;
    if (ratioLimit > 0)
        state.counters["ratio_max"] = ratioLimit;
    // How steady the row's figure is: what its number of repetitions is chosen by.
    if (count() >= 4)
        state.counters["info_spread_pct"] = spread() * 100;
    // Without limits the median is 0 and the counter is left out.
    const double limit = median(m_limit) * 1e3;
    if (limit > 0)
        state.counters["info_x_blit"] = figure / limit;
    state.SetLabel("ms");
}

double SameRunSamples::median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2)
        return *middle;
    // nth_element leaves the lower half before middle, so its maximum is the other central value:
    // 4, 1, 3, 2 gives (3 + 2) / 2 = 2.5.
    return (*middle + *std::max_element(values.begin(), middle)) / 2;
}
