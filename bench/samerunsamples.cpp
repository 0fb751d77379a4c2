#include "samerunsamples.h"

#include <algorithm>

void SameRunSamples::add(benchmark::State &state, double measuredSeconds, double baselineSeconds)
{
    state.SetIterationTime(measuredSeconds);
    m_measured.push_back(measuredSeconds);
    m_baseline.push_back(baselineSeconds);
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
    return (*middle + *std::max_element(values.begin(), middle)) / 2;
}
