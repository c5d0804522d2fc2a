// Test programs that show skins in editors show them through the skin view, as the product does.
#include "skin/view/SkinView.h"

#include <gtest/gtest.h>

namespace
{
struct RealSkinView : ::testing::Environment
{
    void SetUp() override { halvek::drums::skin::installSkinView(); }
};

[[maybe_unused]] const auto* const installed = ::testing::AddGlobalTestEnvironment (new RealSkinView);
} // namespace
