// Every test of this program runs with the windowing system started (offscreen under ctest).
#include <gtest/gtest.h>

#include "platform/application.h"

namespace {
class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { Application->Initialize(); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);
}  // namespace
