// A product kit the catalogue offers, asked for in the product's header: the click opens its card,
// Manage Kits starts its download, the footer shows it with its progress, and the kit plays once
// it is installed.
#include "tests/product/editor/KiruEditorFixture.h"

#include "tests/content/support/PlayableKit.h"
#include "tests/support/net/TestServers.h"

namespace
{
using halvek::drums::testing::RenderKit;

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    // The var returned below shares ownership of this object by reference count, so nobody deletes
    // it by hand.
    auto* made = new juce::DynamicObject();
    for (const auto& [name, value] : fields)
        made->setProperty (name, value);
    return juce::var (made);
}

// SetUp prepares the kit's files and the content key but opens nothing. Each test first puts the
// manifest's address in the environment, and then calls openOverSettledKit().
class KiruDownloadsTest : public halvek::drums::testing::KiruEditorFixture
{
protected:
    halvek::test::TrustTestAuthority trust;
    juce::File served = env.root().getChildFile ("served");
    halvek::drums::content::CutKit cut;

    // Held by pointer so that a test can take the key away before it opens the editor.
    std::unique_ptr<halvek::test::ContentKeyFile> key;

    void SetUp() override
    {
        KiruEditorFixture::SetUp();
        key = std::make_unique<halvek::test::ContentKeyFile> (env.root().getChildFile ("content.key"));
        cut = halvek::test::servePlayableKit (served, "TeskGrande", "1.1");
        // With three parts or more, the one that stalls has whole ones beside it.
        ASSERT_GE (cut.parts.size(), 3u);
    }

    juce::String partPath (size_t i) const { return "/parts/" + juce::String (cut.parts[i].id) + ".hpart"; }
    // The leading slash has to go, because getChildFile takes a path that starts with one as
    // absolute: "/parts/a.hpart" becomes "parts/a.hpart" below `served`.
    juce::File partFile (size_t i) const { return served.getChildFile (partPath (i).substring (1)); }
};
} // namespace

TEST_F (KiruDownloadsTest, AKitAskedForInTheHeaderDownloadsWithItsProgressInTheFooterAndThenPlays)
{
    // Every part served whole, but the last one stalls for two seconds halfway the first time.
    auto* paths = new juce::DynamicObject();
    paths->setProperty ("/content-v26.json",
                        juce::Array<juce::var>{
                            object ({{"file", served.getChildFile ("content-v26.json").getFullPathName()}})});
    const auto last = cut.parts.size() - 1;
    for (size_t i = 0; i < cut.parts.size(); ++i)
    {
        juce::Array<juce::var> answers;
        // The last part gets two answers, in order: one cut at half its bytes, 500 for a part of
        // 1001, and then the whole file added below for the next request.
        if (i == last)
            answers.add (object ({{"file", partFile (i).getFullPathName()},
                                  {"cutAfter", (int)cut.parts[i].bytes / 2},
                                  {"stallSeconds", 2}}));
        answers.add (object ({{"file", partFile (i).getFullPathName()}}));
        paths->setProperty (partPath (i), answers);
    }
    // The extra brackets are needed: without them the line would declare a function named `server`
    // that takes a var called `paths`.
    halvek::test::FaultServer server ((juce::var (paths)));
    ASSERT_TRUE (server.isRunning()) << server.problem();
    ::setenv ("KIRU_CONTENT_MANIFEST", server.url ("content-v26.json").toRawUTF8(), 1);

    openOverSettledKit();
    ASSERT_TRUE (tickUntil ([&] { return processor->downloads()->listState() == 2; }));
    EXPECT_EQ (editor->footer().info, "");
    clickOn (byTestId ("header.kit.teskgrande"));
    ASSERT_TRUE (tickUntil ([&] { return findTestId ("kits.popup.manage kits") != nullptr; }));
    clickOn (byTestId ("kits.popup.manage kits"));
    clickOn (byTestId ("kits.main"));

    ASSERT_TRUE (tickUntil ([&] { return editor->footer().info.startsWith ("Downloading TeskGrande "); }))
        << editor->footer().info;
    ASSERT_TRUE (tickUntil ([&] { return editor->footer().progress > 0.2f; }));
    EXPECT_LT (editor->footer().progress, 1.0f);
    // Text and progress are read with no tick between them, so they belong to the same moment. The
    // percentage is rounded to the nearest whole number: 0.374 shows as 37%.
    const auto shown = editor->footer().info;
    EXPECT_EQ (shown, "Downloading TeskGrande " +
                          juce::String ((int)std::nearbyint (editor->footer().progress * 100.0f)) + "%");

    const auto installed = env.kitsFolder().getChildFile ("TeskGrande.hkit");
    ASSERT_TRUE (tickUntil ([&] { return processor->isKitUsable ("TeskGrande"); }, std::chrono::seconds (40)));
    clickOn (byTestId ("dialog.done"));
    // A usable kit is not yet the playing one, so this waits for the load as well. The path tells
    // the downloaded file from the kit that played before, and the null check comes first because
    // there may be no current kit during the change.
    ASSERT_TRUE (tickUntil (
        [&]
        {
            const auto* kit = processor->kitHost_.current();
            return kit != nullptr && halvek::drums::testing::kitSettled (*processor) &&
                   kit->path == installed.getFullPathName().toStdString();
        },
        std::chrono::seconds (40)))
        << editor->footer().info << " / " << processor->downloads()->progress ("TeskGrande").message;
    EXPECT_TRUE (tickUntil ([&] { return editor->footer().info.isEmpty(); })) << editor->footer().info;
    EXPECT_EQ (editor->productHeader().kitToShow(), "TeskGrande");
    const auto sound =
        run (*processor, 24000, 256, {halvek::drums::testing::noteOn (100, RenderKit::kickNote, 110)});
    float peak = 0.0f;
    for (const auto value : sound[0])
        peak = std::max (peak, std::abs (value));
    EXPECT_GT (peak, 0.01f) << "the downloaded kit plays";
}

TEST_F (KiruDownloadsTest, AKitThatCannotStartDownloadingSaysWhyOnItsTile)
{
    ::setenv ("KIRU_CONTENT_MANIFEST",
              juce::URL (served.getChildFile ("content-v26.json")).toString (false).toRawUTF8(), 1);
    key.reset();
    openOverSettledKit();
    // The manifest is a plain file here, so the list loads without a server or the key, and only
    // the download itself is refused.
    ASSERT_TRUE (tickUntil ([&] { return processor->downloads()->listState() == 2; }));
    editor->showKitManager();
    clickOn (byTestId ("kits.main"));
    // Nothing is ticked after the click, so the reason must be on the tile by the time clickOn
    // returns.
    EXPECT_EQ (editor->kitManagerPage().tileFor ("TeskGrande").status,
               "Kits can't be downloaded without the content key.");
    // The refused kit must not stay in the queue either.
    EXPECT_FALSE (processor->downloads()->isQueuedWaiting ("TeskGrande"));
}
