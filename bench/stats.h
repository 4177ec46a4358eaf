/*
 * Summarises benchmark samples. summarize sorts its own copy, then takes the extremes and the
 * quartiles through quantile, which interpolates between neighbouring ranks of the sorted list;
 * empty input gives an all-zero Summary.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench {

struct Summary {
    double median = 0;
    double min = 0;
    double max = 0;
    double q1 = 0; // first and third quartiles
    double q3 = 0;
    std::size_t count = 0;
};

// Linear interpolation between the two nearest ranks.
inline double quantile(const std::vector<double> &sorted, double p)
{
    if (sorted.empty())
        return 0;
    // With 5 samples and p = 0.25, rank 1.0 gives sorted[1] exactly. With 4 samples and p = 0.5,
    // rank 1.5 lies midway between sorted[1] and sorted[2].
    const double rank = p * static_cast<double>(sorted.size() - 1);
    const auto low = static_cast<std::size_t>(rank);
    // The clamp keeps p = 1 from reading past the last sample.
    const std::size_t high = std::min(low + 1, sorted.size() - 1);
    return sorted[low] + (sorted[high] - sorted[low]) * (rank - static_cast<double>(low));
}

inline Summary summarize(std::vector<double> samples)
{
    Summary s;
    if (samples.empty())
        return s;
    std::sort(samples.begin(), samples.end());
    s.count = samples.size();
    s.min = samples.front();
    s.max = samples.back();
    s.median = quantile(samples, 0.5);
    s.q1 = quantile(samples, 0.25);
    s.q3 = quantile(samples, 0.75);
    return s;
}

} // namespace bench
