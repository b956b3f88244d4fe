// Timing helpers shared by the benchmarks: a wall-clock measure of one piece
// of work and the median of repeated runs, which shrugs off the odd slow run
// on a shared machine.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace kinetor::bench {

template <typename Work>
double secondsOf(const Work& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace kinetor::bench
