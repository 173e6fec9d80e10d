#pragma once
// Small helpers shared by the benchmark programs.
#include <algorithm>
#include <vector>

// The median of the samples; 0 for none.
inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}
