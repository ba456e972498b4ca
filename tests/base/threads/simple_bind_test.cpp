#include "base/threads/simple_bind.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class Target {
 public:
  void Tick() { ++ticks; }
  void Progress(int value) { last = value; }
  int Twice(int value) { return last = 2 * value; }
  int ticks = 0;
  int last = -1;
};

void RunLater(ISimpleBind* bind) { bind->Invoke(); }

TEST(SimpleBindTest, BindersCallTheMemberOnTheirObject) {
  Target target;
  mf_bind_t<Target, Target*, void> tick(&Target::Tick, &target);
  RunLater(&tick);
  RunLater(&tick);
  EXPECT_EQ(target.ticks, 2);

  mf_bind_t_1<Target, Target*, void, int> progress(&Target::Progress, &target, 37);
  RunLater(&progress);
  EXPECT_EQ(target.last, 37);

  // Any pointer-like holder and any result type work.
  auto shared = std::make_shared<Target>();
  mf_bind_t_1<Target, std::shared_ptr<Target>, int, int> twice(&Target::Twice, shared, 5);
  RunLater(&twice);
  EXPECT_EQ(shared->last, 10);
}

}  // namespace
