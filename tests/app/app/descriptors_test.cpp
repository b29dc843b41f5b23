#include "app/app/descriptors.h"

#include <gtest/gtest.h>

namespace {

rlimit limits() {
  rlimit now{};
  EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
  return now;
}

TEST(DescriptorsTest, TheLanesTakeWhatTheLimitLeavesAfterTheRestOfTheProgram) {
  struct Case {
    rlim_t limit;
    unsigned blocking;
    unsigned network;
  };
  const Case cases[] = {
      {64, 1, 1},           // too few for a window at all: still one job each
      {256, 4, 4},          // 128 kept, 16 for each job
      {1024, 28, 28},       // the usual soft limit
      {4096, 184, 64},      // the network lane at its most
      {9344, 512, 64},      // both at their most
      {RLIM_INFINITY, 512, 64},
  };
  for (const auto& c : cases) {
    const auto lanes = app::lanes_for(c.limit);
    EXPECT_EQ(lanes.blocking, c.blocking) << c.limit;
    EXPECT_EQ(lanes.network, c.network) << c.limit;
  }
}

TEST(DescriptorsTest, TheSoftLimitIsRaisedAsFarAsTheFullestLanesNeedAndNoFurther) {
  const rlimit start = limits();
  ASSERT_GT(start.rlim_max, 256u) << "the hard limit leaves nothing to raise";
  const rlimit low{256, start.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);

  app::raise_descriptor_limit();
  EXPECT_EQ(app::descriptor_limit(), std::min<rlim_t>(start.rlim_max, 9344));
  EXPECT_EQ(limits().rlim_max, start.rlim_max);

  // A limit already as high stays.
  const rlimit high{start.rlim_max, start.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &high), 0);
  app::raise_descriptor_limit();
  EXPECT_EQ(app::descriptor_limit(), start.rlim_max);
}

}  // namespace
