// Test programs that show skins in editors show them through the skin view with its menus, as the
// product does.
#include "skin/menus/SkinMenus.h"

#include <gtest/gtest.h>

namespace
{
struct RealSkinView : ::testing::Environment
{
    void SetUp() override { halvek::drums::skin::installSkinViewWithMenus(); }
};

[[maybe_unused]] const auto* const installed = ::testing::AddGlobalTestEnvironment (new RealSkinView);
} // namespace
