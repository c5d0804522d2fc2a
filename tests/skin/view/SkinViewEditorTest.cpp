// The editor shows a kit's skin through the skin view: the generated test skin beside the kit
// comes up with its widgets placed, and the editor's ticks keep them in step.
#include "skin/widgets/SheetPicture.h"
#include "editor/shell/DrumEditor.h"
#include "tests/skin/view/SkinViewFixture.h"
#include "tests/support/MessageLoop.h"

namespace halvek::drums::testing
{
TEST_F (SkinViewTest, TheEditorShowsTheKitsSkinThroughTheSkinView)
{
    // The editor finds the skin in the folder "skin" beside the kit.
    skinFolder().copyDirectoryTo (env.root().getChildFile ("skin"));
    env.root().getChildFile ("skin/skin.json").deleteFile();
    readSkin (standardPages());
    skinFolder().getChildFile ("skin.json").copyFileTo (env.root().getChildFile ("skin/skin.json"));

    DrumEditor editor (*processor);
    editor.open();
    // The skin is read on a loader thread; the editor's ticks pick it up.
    for (int n = 0; n < 4000 && editor.skin() == nullptr; ++n)
    {
        editor.timerCallback();
        test::runMessageLoopFor (std::chrono::milliseconds (5));
    }
    ASSERT_NE (editor.skin(), nullptr);
    auto* view = dynamic_cast<skin::SkinView*> (editor.skin());
    ASSERT_NE (view, nullptr) << "the installed skin view, not a stand-in";
    EXPECT_EQ (view->builtPage(), "main");
    auto* lamp = dynamic_cast<skin::SheetPicture*> (byId (*view, "lamp"));
    ASSERT_NE (lamp, nullptr);

    run (*processor, 512, 256, { noteOn (0, RenderKit::kickNote, 100) });
    editor.timerCallback();
    EXPECT_EQ (lamp->overlayFrame, 1) << "the editor's tick lights the lamp";
}
} // namespace halvek::drums::testing
