// The screen tests run once per screen set-up, chosen before the windowing system starts:
//   --ratio=R      every window on one large screen of device pixel ratio R
//   --screens=two  two screens side by side, of ratios 1 (left) and 2 (right)
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/application.h"
#include "tests/support/test_support.h"

namespace {
// Every test runs with the windowing system started on the screens chosen below.
class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { Application->Initialize(); }
};
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string screens = "screens/one_large.json";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--ratio=", 0) == 0) setenv("QT_SCALE_FACTOR", arg.substr(8).c_str(), 1);
    if (arg == "--screens=two") screens = "screens/two_ratios.json";
  }
  const std::string platform = "offscreen:configfile=" + qvtest::FixturePath(screens);
  setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
  ::testing::AddGlobalTestEnvironment(new GuiEnvironment);
  return RUN_ALL_TESTS();
}
