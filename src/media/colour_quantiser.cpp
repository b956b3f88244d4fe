#include "media/colour_quantiser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/work_pool.h"

namespace kinetor::media {
namespace {

// The moment tables hold one plane of zeros below each axis, so that a box
// is (lower, upper] on every axis and its sums come from eight corners.
constexpr int kLevels = 64;
constexpr int kSide = kLevels + 1;
constexpr std::size_t kCells = static_cast<std::size_t>(kSide) * kSide * kSide;

constexpr std::size_t cell(int r, int g, int b) { return (static_cast<std::size_t>(r) * kSide + g) * kSide + b; }

struct Moments {
  std::vector<std::int64_t> weight, red, green, blue;
  std::vector<double> squares;
};

struct Box {
  std::array<int, 3> lower{};  // exclusive
  std::array<int, 3> upper{};  // inclusive
};

struct Sums {
  std::int64_t weight = 0, red = 0, green = 0, blue = 0;
  Sums operator-(const Sums& o) const { return {weight - o.weight, red - o.red, green - o.green, blue - o.blue}; }
  double energy() const {
    if (weight == 0) return 0;
    const double r = static_cast<double>(red), g = static_cast<double>(green), b = static_cast<double>(blue);
    return (r * r + g * g + b * b) / static_cast<double>(weight);
  }
};

template <typename T>
T volume(const Box& box, const std::vector<T>& m) {
  const int r0 = box.lower[0], r1 = box.upper[0], g0 = box.lower[1], g1 = box.upper[1], b0 = box.lower[2],
            b1 = box.upper[2];
  return m[cell(r1, g1, b1)] - m[cell(r1, g1, b0)] - m[cell(r1, g0, b1)] + m[cell(r1, g0, b0)] -
         m[cell(r0, g1, b1)] + m[cell(r0, g1, b0)] + m[cell(r0, g0, b1)] - m[cell(r0, g0, b0)];
}

Sums sumsOf(const Box& box, const Moments& m) {
  return {volume(box, m.weight), volume(box, m.red), volume(box, m.green), volume(box, m.blue)};
}

double variance(const Box& box, const Moments& m) {
  const Sums s = sumsOf(box, m);
  return s.weight == 0 ? 0 : volume(box, m.squares) - s.energy();
}

Moments momentsOf(const ColourHistogram& histogram) {
  Moments m{std::vector<std::int64_t>(kCells), std::vector<std::int64_t>(kCells), std::vector<std::int64_t>(kCells),
            std::vector<std::int64_t>(kCells), std::vector<double>(kCells)};
  for (std::uint32_t key = 0; key < ColourHistogram::kColours; ++key) {
    const std::int64_t n = histogram.count(key);
    if (n == 0) continue;
    const Rgb6 c = ColourHistogram::colourOf(key);
    const std::size_t at = cell(c.r + 1, c.g + 1, c.b + 1);
    m.weight[at] = n;
    m.red[at] = n * c.r;
    m.green[at] = n * c.g;
    m.blue[at] = n * c.b;
    m.squares[at] = static_cast<double>(n) * (c.r * c.r + c.g * c.g + c.b * c.b);
  }
  // Cumulative along each axis in turn: each cell then sums the cube from
  // the origin to it.
  auto accumulate = [](auto& table) {
    for (int r = 1; r < kSide; ++r)
      for (int g = 1; g < kSide; ++g)
        for (int b = 1; b < kSide; ++b) table[cell(r, g, b)] += table[cell(r, g, b - 1)];
    for (int r = 1; r < kSide; ++r)
      for (int g = 1; g < kSide; ++g)
        for (int b = 1; b < kSide; ++b) table[cell(r, g, b)] += table[cell(r, g - 1, b)];
    for (int r = 1; r < kSide; ++r)
      for (int g = 1; g < kSide; ++g)
        for (int b = 1; b < kSide; ++b) table[cell(r, g, b)] += table[cell(r - 1, g, b)];
  };
  accumulate(m.weight);
  accumulate(m.red);
  accumulate(m.green);
  accumulate(m.blue);
  accumulate(m.squares);
  return m;
}

// Splits `box` where the two halves' summed energy is largest (the variance
// removed is largest); false when it cannot be split.
bool cut(Box& box, Box& other, const Moments& m) {
  const Sums whole = sumsOf(box, m);
  double best = whole.energy();
  int bestAxis = -1, bestAt = 0;
  for (int axis = 0; axis < 3; ++axis) {
    for (int at = box.lower[axis] + 1; at < box.upper[axis]; ++at) {
      Box half = box;
      half.upper[axis] = at;
      const Sums low = sumsOf(half, m);
      const Sums high = whole - low;
      if (low.weight == 0 || high.weight == 0) continue;
      const double energy = low.energy() + high.energy();
      if (energy > best) {
        best = energy;
        bestAxis = axis;
        bestAt = at;
      }
    }
  }
  if (bestAxis < 0) return false;
  other = box;
  box.upper[bestAxis] = bestAt;
  other.lower[bestAxis] = bestAt;
  return true;
}

struct Centre {
  double r = 0, g = 0, b = 0;
};

double distance(const Centre& c, const Rgb6& p) {
  const double dr = c.r - p.r, dg = c.g - p.g, db = c.b - p.b;
  return dr * dr + dg * dg + db * db;
}

// The nearest centre to each colour, searching out from the colour's red
// value over the centres sorted by red and stopping once red alone is
// farther than the best found.
class NearestCentre {
 public:
  explicit NearestCentre(const std::vector<Centre>& centres) : centres_(centres), order_(centres.size()) {
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<int>(i);
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return centres_[a].r < centres_[b].r; });
    for (int i : order_) reds_.push_back(centres_[i].r);
  }
  int operator()(const Rgb6& p) const {
    const auto start = std::lower_bound(reds_.begin(), reds_.end(), static_cast<double>(p.r)) - reds_.begin();
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    auto consider = [&](std::ptrdiff_t at) {
      const int i = order_[at];
      const double d = distance(centres_[i], p);
      // Ties go to the lower index, whatever the search order.
      if (d < bestDistance || (d == bestDistance && i < best)) {
        bestDistance = d;
        best = i;
      }
    };
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(order_.size());
    std::ptrdiff_t up = start, down = start - 1;
    while (up < n || down >= 0) {
      bool searched = false;
      if (up < n) {
        const double dr = reds_[up] - p.r;
        if (dr * dr <= bestDistance) {
          consider(up++);
          searched = true;
        } else {
          up = n;
        }
      }
      if (down >= 0) {
        const double dr = p.r - reds_[down];
        if (dr * dr <= bestDistance) {
          consider(down--);
          searched = true;
        } else {
          down = -1;
        }
      }
      if (!searched) break;
    }
    return best;
  }

 private:
  const std::vector<Centre>& centres_;
  std::vector<int> order_;
  std::vector<double> reds_;
};

// A few passes suffice: after Wu's boxes each pass moves the entries less,
// and the last passes change few pixels.
constexpr int kRefinementPasses = 8;
// The colours are searched in runs of this many, whatever the threads: each
// run's sums are exact integers, added up in the runs' order.
constexpr std::size_t kColoursPerRun = 8192;

// What one run of colours adds to each centre.
struct RunSums {
  std::vector<std::int64_t> sums;  // per centre: weight, red, green, blue
  bool changed = false;
};

void refine(std::vector<Centre>& centres, const ColourHistogram& histogram, const std::vector<std::uint32_t>& colours,
            int threads) {
  std::vector<int> assigned(colours.size(), -1);
  const std::size_t k = centres.size();
  for (int pass = 0; pass < kRefinementPasses; ++pass) {
    const NearestCentre nearest(centres);
    // Each run writes only its own colours' assignments.
    auto run = [&, k](std::size_t from) {
      RunSums out{std::vector<std::int64_t>(4 * k, 0), false};
      const std::size_t to = std::min(from + kColoursPerRun, colours.size());
      for (std::size_t i = from; i < to; ++i) {
        const Rgb6 p = ColourHistogram::colourOf(colours[i]);
        const int c = nearest(p);
        out.changed = out.changed || c != assigned[i];
        assigned[i] = c;
        const std::int64_t n = histogram.count(colours[i]);
        std::int64_t* sum = &out.sums[4 * static_cast<std::size_t>(c)];
        sum[0] += n;
        sum[1] += n * p.r;
        sum[2] += n * p.g;
        sum[3] += n * p.b;
      }
      return out;
    };
    std::vector<std::int64_t> sums(4 * k, 0);
    bool changed = false;
    // After what its tasks use, so that it ends first.
    WorkPool<RunSums> pool(threads);
    std::size_t next = 0;
    while (next < colours.size() || !pool.empty()) {
      if (next < colours.size() && !pool.full()) {
        pool.add([&run, next] { return run(next); });
        next += kColoursPerRun;
        continue;
      }
      const RunSums part = pool.take();
      changed = changed || part.changed;
      for (std::size_t j = 0; j < sums.size(); ++j) sums[j] += part.sums[j];
    }
    if (!changed) break;
    for (std::size_t c = 0; c < k; ++c) {
      const double w = static_cast<double>(sums[4 * c]);
      if (w > 0) {
        centres[c] = {static_cast<double>(sums[4 * c + 1]) / w, static_cast<double>(sums[4 * c + 2]) / w,
                      static_cast<double>(sums[4 * c + 3]) / w};
      }
    }
  }
}

std::uint8_t level(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 63L)); }

}  // namespace

std::vector<std::uint32_t> ColourHistogram::distinct() const {
  std::vector<std::uint32_t> keys;
  for (std::uint32_t key = 0; key < kColours; ++key) {
    if (counts_[key] != 0) keys.push_back(key);
  }
  return keys;
}

std::vector<Rgb6> quantiseColours(const ColourHistogram& histogram, int maxColours, int threads) {
  const std::vector<std::uint32_t> colours = histogram.distinct();
  std::vector<Rgb6> palette;
  if (static_cast<int>(colours.size()) <= maxColours) {
    for (std::uint32_t key : colours) palette.push_back(ColourHistogram::colourOf(key));
    return palette;
  }
  const Moments m = momentsOf(histogram);
  std::vector<Box> boxes(1);
  boxes[0].upper = {kLevels, kLevels, kLevels};
  std::vector<double> spread(1, variance(boxes[0], m));
  while (static_cast<int>(boxes.size()) < maxColours) {
    const std::size_t next = static_cast<std::size_t>(std::max_element(spread.begin(), spread.end()) - spread.begin());
    if (spread[next] <= 0) break;
    Box other;
    if (!cut(boxes[next], other, m)) {
      spread[next] = 0;
      continue;
    }
    boxes.push_back(other);
    spread[next] = variance(boxes[next], m);
    spread.push_back(variance(other, m));
  }
  std::vector<Centre> centres;
  for (const Box& box : boxes) {
    const Sums s = sumsOf(box, m);
    const double w = static_cast<double>(s.weight);
    centres.push_back({s.red / w, s.green / w, s.blue / w});
  }
  refine(centres, histogram, colours, threads);
  for (const Centre& c : centres) {
    const Rgb6 entry{level(c.r), level(c.g), level(c.b)};
    if (std::find(palette.begin(), palette.end(), entry) == palette.end()) palette.push_back(entry);
  }
  return palette;
}

}  // namespace kinetor::media
