// Writes the fuzz targets' seed inputs, so the fuzzers start from sound files
// with screens instead of having to find a 64,815-byte layout by mutation:
//   make_fuzz_seeds DIR   writes DIR/seeds-fuzz_kx_reader and DIR/seeds-fuzz_export
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/kx_fixture.h"

namespace {

namespace fs = std::filesystem;
using kinetor::test::KxFixture;

// Each seed fits a fuzz target's maximum length: one screen at most.
std::vector<std::pair<std::string, std::string>> kxSeeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  KxFixture none;
  none.screenCount = 0;
  none.sequence = {-4};
  seeds.emplace_back("no-screen.kx", none.bytes());

  KxFixture medium;
  medium.screenCount = 1;
  medium.sequence = {-1, 3, 0, 1, 2, 3, -2, -3, 50, 3, 2, 1, -4};
  seeds.emplace_back("medium.kx", medium.bytes());

  KxFixture large;
  large.format = 0;
  large.screenCount = 1;
  large.titleField = kinetor::test::encodedField("Large");
  large.sequence = {0, -3, 6500, 0, -4};
  large.extra = "extra";
  seeds.emplace_back("large-extra.kx", large.bytes() + "trailing");

  KxFixture small;
  small.format = 2;
  small.screenCount = 1;
  small.palette = kinetor::test::fixturePalette(true);  // eight-bit values
  small.sequence = {0, 15, 7, 9000, -2, -4};           // words no script gives
  seeds.emplace_back("small-odd.kx", small.bytes());
  return seeds;
}

bool writeSeeds(const fs::path& folder, const std::vector<std::pair<std::string, std::string>>& seeds) {
  fs::create_directories(folder);
  for (const auto& [name, bytes] : seeds) {
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
    return 2;
  }
  const fs::path dir = argv[1];
  auto reader = kxSeeds();
  reader.emplace_back("screen.sci", kinetor::test::screenFileBytes(kinetor::test::fixturePalette(), 0));
  if (!writeSeeds(dir / "seeds-fuzz_kx_reader", reader) || !writeSeeds(dir / "seeds-fuzz_export", kxSeeds())) {
    std::fprintf(stderr, "make_fuzz_seeds: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
