// Return meters of the skin: a return fed by a bus send shows the level that the send puts into it,
// measured by the processor's render once the processor's tick sees the view's meters, and a
// return nothing feeds stays dark.
#include "skin/widgets/BarMeter.h"
#include "tests/skin/view/SkinViewFixture.h"

#include <cmath>

namespace halvek::drums::testing
{
namespace
{
class SkinViewReturnMeters : public SkinViewTest
{
protected:
    void SetUp() override
    {
        SkinViewTest::SetUp();
        // The render kit's return "verb" and a second return "dry" that nothing sends to.
        writeKit ("Returns",
                  [] (auto& json) { json["returns"].push_back (sampler::testing::returnJson ("dry")); });
        processor->loadKit (kitFile ("Returns"));
        ASSERT_TRUE (processor->waitForKit (60.0));
    }

    skin::SkinView::Item* itemOf (skin::SkinView& view, const std::string& id)
    {
        for (const auto& item : view.placed())
            if (item->element.id == id)
                return item.get();
        ADD_FAILURE() << "no item " << id;
        return nullptr;
    }
};

TEST_F (SkinViewReturnMeters, AReturnFedByASendShowsItsLevelAndAnUnfedReturnShowsNone)
{
    constexpr float sendDb = -6.0f;
    processor->surface.setStateValue ("bus:close.send:verb", sendDb);
    auto view =
        makeView (readSkin (R"("pages": [{"id": "main", "background": [{"image": "back"}], "elements": [
        {"type": "meter", "id": "verb", "style": "bar", "meter": "return:verb", "at": [10, 40], "size": [8, 200], "range": [-60, 0]},
        {"type": "meter", "id": "dry", "style": "bar", "meter": "return:dry", "at": [30, 40], "size": [8, 200], "range": [-60, 0]}]}])"));
    double now = 1000.0;
    view->tickAt (now);
    auto* verb = itemOf (*view, "verb");
    auto* dry = itemOf (*view, "dry");
    ASSERT_TRUE (verb != nullptr && dry != nullptr);
    for (auto* item : {verb, dry})
    {
        ASSERT_NE (item->meterTap, nullptr);
        EXPECT_GE (item->meterTap->index, 0) << item->element.meter << " names a meter of the kit";
        EXPECT_EQ (item->meterTap->left.channels(), 2) << "returns are metered in stereo";
    }
    processor->tick(); // the processor's housekeeping learns that meters are shown

    // A soft kick: its close stem, a flat 0.125, is the mono close bus at 0 dB, sent after the
    // fader at -6 dB into both sides of "verb".
    run (*processor, 9600, 256, {noteOn (0, RenderKit::kickNote, 30)});
    view->tickAt (now += 16.0);

    const float expected = sampler::testing::takeLevel (0, 0) * std::pow (10.0f, sendDb / 20.0f);
    const auto& fed = verb->meterTap->left.levels;
    ASSERT_EQ (fed.size(), 2u);
    EXPECT_NEAR (fed[0], expected, 1e-4f);
    EXPECT_NEAR (fed[1], expected, 1e-4f);
    for (const float level : dry->meterTap->left.levels)
        EXPECT_EQ (level, 0.0f) << "nothing is sent to the dry return";

    // The bars light as many of their 200 pixels as the level's place in -60..0 dB.
    const auto lit = [] (skin::SkinView::Item* item)
    { return dynamic_cast<skin::BarMeter&> (*item->component).lit[0]; };
    const double decibels = 20.0 * std::log10 ((double)expected);
    EXPECT_NEAR (lit (verb), (decibels + 60.0) / 60.0 * 200.0, 1.0);
    EXPECT_EQ (lit (dry), 0);
}

TEST_F (SkinViewReturnMeters, WithoutAShownMeterTheRenderMeasuresNothing)
{
    processor->surface.setStateValue ("bus:close.send:verb", 0.0f);
    {
        auto view =
            makeView (readSkin (R"("pages": [{"id": "main", "background": [{"image": "back"}], "elements": [
            {"type": "meter", "id": "verb", "style": "bar", "meter": "return:verb", "at": [10, 40], "size": [8, 200]}]}])"));
        view->tickAt (1000.0);
        processor->tick();
    }
    processor->tick(); // the view and its meter are gone
    run (*processor, 4800, 256, {noteOn (0, RenderKit::kickNote, 30)});
    const auto& meters = processor->kitHost_.current()->engine->meters;
    const auto& record = meters.levels[(std::size_t)meters.find ("return:verb")];
    EXPECT_EQ (record.updates.load(), 0u) << "no display is open: the return is not measured";
}
} // namespace
} // namespace halvek::drums::testing
