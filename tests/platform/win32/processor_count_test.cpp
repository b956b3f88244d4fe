// The thread count long work starts from: the processors in the process's
// affinity mask, which a job object or `start /affinity` narrows.
#include <windows.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "platform/platform.h"

namespace kinetor::platform {
namespace {

TEST(UsableProcessorCount, FollowsTheAffinityMask) {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
  EXPECT_EQ(usableProcessorCount(), std::popcount(static_cast<std::uint64_t>(process)));
  const DWORD_PTR lowest = process & (~process + 1);
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), lowest));
  EXPECT_EQ(usableProcessorCount(), 1);
  SetProcessAffinityMask(GetCurrentProcess(), process);
}

}  // namespace
}  // namespace kinetor::platform
