// The thread count long work starts from: the processors this process may
// use, which taskset or a container narrows below the machine's.
#include <sched.h>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace kinetor::platform {
namespace {

TEST(UsableProcessorCount, FollowsTheAffinityMaskNotTheMachine) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(usableProcessorCount(), CPU_COUNT(&before));
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  for (const int allowed : {1, 2}) {
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    for (int cpu = first, set = 0; cpu < CPU_SETSIZE && set < allowed; ++cpu) {
      if (CPU_ISSET(cpu, &before)) {
        CPU_SET(cpu, &narrowed);
        ++set;
      }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
    EXPECT_EQ(usableProcessorCount(), CPU_COUNT(&narrowed));
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
}

}  // namespace
}  // namespace kinetor::platform
