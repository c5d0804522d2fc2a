// Skins following the kit under a running editor: a skin read by the skin reader (includes, art
// warmed before it shows, its problems in the editor's report), the variables kept across editor
// sessions, a skin rebuilt after its files change, and a thousand ticks with kits switching
// underneath while nothing of a skin is read or decoded on the message thread.
#include "editor/skinload/PlaceholderSkinView.h"
#include "skin/art/DecodedArt.h"
#include "tests/editor/shell/EditorFixture.h"
#include "tests/skin/art/ArtFiles.h"

namespace halvek::drums::testing
{
namespace
{
// A later modification time for the file, and the file facts told at once.
void touch (const std::string& path)
{
    juce::File (path).setLastModificationTime (juce::Time::getCurrentTime() +
                                               juce::RelativeTime::seconds (5));
    FileFacts::instance()->record (juce::File (path));
}

TEST_F (EditorTest, ASkinWithAnIncludeShowsItsFirstPageAtItsCanvasSizeWithItsArtDecoded)
{
    writeSkinFile ("art/back.png", test::pngBytes (test::gradientStrip (16, 9)));
    writeSkinFile ("parts/images.json", R"({"images": {"back": {"file": "../art/back.png"}}})");
    writeSkinFile ("skin.json",
                   R"({"format": "halvek-skin", "canvas": [640, 360], "include": ["parts/images.json"],
        "pages": [{"id": "main", "background": [{"image": "back"}]}, {"id": "mixer"}]})");
    auto processor = makeProcessor (256);
    load (*processor, kitPath());
    const int before = skin::SkinCache::messageThreadWork.load();
    DrumEditor editor (*processor);
    editor.open();
    ASSERT_TRUE (tickUntil (editor, [&] { return editor.skin() != nullptr; }));

    auto& view = *editor.skin();
    EXPECT_EQ (view.getWidth(), 640);
    EXPECT_EQ (view.getHeight(), 360);
    EXPECT_EQ (view.pageShown(), "main");
    EXPECT_TRUE (view.hasPage ("mixer"));
    EXPECT_TRUE (editor.skinMessageText().isEmpty()) << editor.skinMessageText();
    const auto& images = view.document().model().images;
    ASSERT_EQ (images.count ("back"), 1u) << "the included image table reaches the shown skin";
    EXPECT_TRUE (skin::DecodedArt::isDecoded (images.at ("back")))
        << "the first page's art is warmed before it shows";
    EXPECT_EQ (skin::SkinCache::messageThreadWork.load(), before);
}

TEST_F (EditorTest, TheSkinReadersProblemsReachTheEditorsReportAndTheSkinStillShows)
{
    struct Case
    {
        const char* skinText;
        const char* report;
    };
    const Case cases[] = {
        {R"({"format": "halvek-skin", "canvas": [500, 300], "colour": "red", "pages": [{"id": "main"}]})",
         "skin: unknown key 'colour'\n"},
        {R"({"format": "halvek-skin", "canvas": [520, 300],
            "pages": [{"id": "main", "elements": [{"type": "button", "text": "Go"}]}]})",
         "pages[0].elements[0]: a text button needs rect\n"},
    };
    for (const auto& c : cases)
    {
        writeSkinFile ("skin.json", c.skinText);
        auto processor = makeProcessor (256);
        load (*processor, kitPath());
        DrumEditor editor (*processor);
        editor.open();
        EXPECT_TRUE (tickUntil (editor, [&]
                                { return editor.skin() != nullptr && !editor.skinMessageText().isEmpty(); }))
            << c.report;
        EXPECT_EQ (editor.skinMessageText(), c.report);
        EXPECT_NE (editor.skin(), nullptr) << c.report;
    }
}

TEST_F (EditorTest, ASkinThatCannotBeShownSaysWhyOnItsPageAndInTheDiagnosticsLog)
{
    struct Case
    {
        const char* skinText;
        const char* problem; // the reader's "where: what", as it starts
    };
    const Case cases[] = {
        {R"({"format": "halvek-skin", "canvas": [500, 300], "pages": [)", "skin.json: "},
        {R"({"format": "halvek-skin", "canvas": [0, 300], "pages": [{"id": "main"}]})",
         "canvas: expected [width, height]"},
        {R"({"format": "halvek-skin", "canvas": [500, 300], "pages": []})",
         "pages: a skin needs at least one page"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.skinText);
        writeSkinFile ("skin.json", c.skinText);
        auto processor = makeProcessor (256);
        load (*processor, kitPath());
        DrumEditor editor (*processor);
        editor.open();
        ASSERT_TRUE (tickUntil (editor, [&] { return editor.skin() != nullptr; }))
            << "a page, not a blank window";
        auto* page = dynamic_cast<skin::PlaceholderSkinView*> (editor.skin());
        ASSERT_NE (page, nullptr);
        ASSERT_FALSE (page->problemLines().isEmpty());
        EXPECT_TRUE (page->problemLines()[0].startsWith (c.problem)) << page->problemLines()[0];
        EXPECT_TRUE (page->isVisible());
        EXPECT_GT (page->getWidth(), 0);
        EXPECT_TRUE (logged (*processor, "skin " + skinFile().getFullPathName() + ": " + c.problem));
        // What the page draws: its problems, not an empty frame.
        const auto image = page->createComponentSnapshot (page->getLocalBounds());
        int inked = 0;
        const auto ground = image.getPixelAt (page->getWidth() / 2, page->getHeight() - 3);
        for (int y = 0; y < image.getHeight() / 4; ++y)
            for (int x = 0; x < image.getWidth(); x += 2)
                inked += std::abs (image.getPixelAt (x, y).getBrightness() - ground.getBrightness()) > 0.3f
                             ? 1
                             : 0;
        EXPECT_GT (inked, 200) << "the page shows text";
    }
}

TEST_F (EditorTest, SkinVariablesSurviveClosingAndReopeningTheEditor)
{
    auto [processor, opened] = openOnSkin ({"main", "mixer"});
    ASSERT_NE (opened->skin(), nullptr);
    {
        auto& editor = *opened;
        editor.skin()->setVar ("ui.page", "mixer");
        editor.skin()->setVar ("ui.zoom", "2");
        EXPECT_EQ (editor.skin()->pageShown(), "mixer");
        opened.reset();
    }
    EXPECT_EQ (processor->state_.skinVars.get(), "kit\nui.canAddGrooves=1\nui.page=mixer\nui.zoom=2\n")
        << "the view offers adding grooves while there is a user grooves folder";
    EXPECT_EQ (processor->state_.kitPages.get(), "kit=mixer\n");

    DrumEditor again (*processor);
    again.open();
    ASSERT_TRUE (tickUntil (again, [&] { return again.skin() != nullptr; }));
    EXPECT_EQ (again.skin()->pageShown(), "mixer");
    EXPECT_EQ (again.skin()->var ("ui.zoom"), "2");
}

TEST_F (EditorTest, AKitWithoutASkinShowsNoSkinAndAChangedSkinIsRebuilt)
{
    auto processor = makeProcessor (256);
    load (*processor, kitPath());
    DrumEditor editor (*processor);
    editor.open();
    for (int i = 0; i < 10; ++i)
        editor.timerCallback();
    EXPECT_EQ (editor.skin(), nullptr);

    writeSkin (800, 500, {"main"});
    // The kit's skin lookup is cached by the kit file's facts: touching the kit asks again.
    touch (kitPath());
    ASSERT_TRUE (tickUntil (editor, [&] { return editor.skin() != nullptr; }));

    writeSkin (640, 400, {"main", "other"});
    ASSERT_TRUE (
        tickUntil (editor, [&] { return editor.skin() != nullptr && editor.skin()->getWidth() == 640; }))
        << "rebuilt at a stamp check once the changed skin has been read";
    EXPECT_TRUE (editor.skin()->hasPage ("other"));
    EXPECT_TRUE (editor.skinMessageText().isEmpty());
}

// At rest the wanted kit's skin path is not looked up tick after tick (the file facts it was
// found by answer from memory and have not changed); a skin that then appears beside the kit, the
// kit file touched, still shows at the ticks after the file facts saw it.
TEST_F (EditorTest, AtRestTheKitsSkinPathIsNotLookedUpAgainYetASkinAppearingShows)
{
    auto processor = makeProcessor (256);
    load (*processor, kitPath());
    DrumEditor editor (*processor);
    editor.open();
    // Thirty ticks in a row that look nothing up: file writes of a loaded machine elsewhere move
    // the file facts' count now and then.
    const auto restsForThirtyTicks = [&editor]
    {
        const auto lookups = editor.skinPathLookups();
        for (int tick = 0; tick < 30; ++tick)
            editor.timerCallback();
        return editor.skinPathLookups() == lookups;
    };
    EXPECT_TRUE (tickUntil (editor, restsForThirtyTicks)) << "nothing changed, nothing is looked up";
    EXPECT_EQ (editor.skin(), nullptr);

    writeSkin (800, 500, {"main"});
    touch (kitPath());
    ASSERT_TRUE (tickUntil (editor, [&] { return editor.skin() != nullptr; }));
    EXPECT_EQ (editor.skin()->getWidth(), 800);
    EXPECT_TRUE (tickUntil (editor, restsForThirtyTicks)) << "the skin found, nothing is looked up again";
}

TEST_F (EditorTest, AThousandTicksWithKitsSwitchingUnderneathReadNoSkinOnTheMessageThread)
{
    writeSkin (800, 500, {"main"});
    writeKit ("Two", [] (Json&) {});
    const auto twoSkin = env.kitsFolder().getChildFile ("Two/skin/skin.json");
    ASSERT_TRUE (twoSkin.getParentDirectory().createDirectory());
    ASSERT_TRUE (twoSkin.replaceWithText (
        R"({"format": "halvek-skin", "canvas": [700, 450], "pages": [{"id": "main"}]})"));

    auto processor = makeProcessor (256);
    load (*processor, kitPath());
    const int before = skin::SkinCache::messageThreadWork.load();
    DrumEditor editor (*processor);
    editor.open();
    const std::string kits[] = {kitFile ("Two").toStdString(), kitPath()};
    for (int tick = 0; tick < 1000; ++tick)
    {
        if (tick % 150 == 0)
            processor->loadKit (juce::String (kits[(tick / 150) % 2]));
        if (tick % 6 == 0)
            processor->tick();
        editor.timerCallback();
        if (tick % 20 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    ASSERT_TRUE (processor->waitForKit (60.0));
    const auto width = processor->kitHost_.current()->path == kitPath() ? 800 : 700;
    EXPECT_TRUE (
        tickUntil (editor, [&] { return editor.skin() != nullptr && editor.skin()->getWidth() == width; }));
    EXPECT_EQ (skin::SkinCache::messageThreadWork.load(), before);
    EXPECT_LE (processor->recentSkins.size(), 2u);
    EXPECT_LE (editor.skinSlots().size(), 3u);
}

// While nothing in the shown skin's folder changes, its files are not walked second after second
// (the folder's watch answers); a file written in one of its subfolders, as an artwork edited in
// place, is still taken up at the next stamp check: the skin is built again.
TEST_F (EditorTest, AtRestTheShownSkinsFolderIsNotWalkedYetAFileChangedInASubfolderRebuildsTheSkin)
{
    writeSkinFile ("art/notes.txt", "first");
    auto opened = openOnSkin ({"main"});
    auto& editor = *opened.editor;
    ASSERT_NE (editor.skin(), nullptr);
    // Marks the view shown now: one built again has no mark (it may lie at the same address).
    editor.skin()->getProperties().set ("shownBefore", true);
    const auto rebuilt = [&editor]
    { return editor.skin() != nullptr && !editor.skin()->getProperties().contains ("shownBefore"); };
    const auto quietFor = [&editor] (std::chrono::milliseconds span)
    {
        tickUntil (
            editor, [] { return false; }, std::chrono::duration_cast<std::chrono::seconds> (span));
    };

    quietFor (std::chrono::seconds (3));
    const auto checks = editor.skinStampChecks();
    quietFor (std::chrono::seconds (3));
    EXPECT_EQ (editor.skinStampChecks(), checks) << "three stamp checks at rest, each walked the folder";

    writeSkinFile ("art/notes.txt", "second, longer");
    EXPECT_FALSE (rebuilt());
    EXPECT_TRUE (tickUntil (editor, rebuilt)) << "the changed file was not taken up";
    EXPECT_GT (editor.skinStampChecks(), checks);
}
} // namespace
} // namespace halvek::drums::testing
