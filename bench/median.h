#pragma once
// The middle of a run's figures, which one slow run on a loaded machine does
// not move as it moves a mean.
#include <algorithm>
#include <vector>

namespace qm::bench {

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace qm::bench
