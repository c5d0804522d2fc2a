// Skins found for kits (folder, siblings, packed kits), their stamps, and the process-wide cache
// that reads each skin once with the skin reader on a thread of its own: shared loads, the
// reader's messages, a skin and its art read from a packed kit, a changed stamp starting a new
// load, and nothing read or decoded on the message thread.
#include "core/files/FileFacts.h"
#include "editor/skinload/SkinCache.h"
#include "editor/skinload/SkinLocation.h"
#include "editor/skinload/SkinStamp.h"
#include "kit/container/KitContainerWriter.h"
#include "skin/art/DecodedArt.h"
#include "tests/skin/art/ArtFiles.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace halvek::drums::skin
{
namespace
{
using SkinLoading = halvek::test::IsolatedTest;

// The smallest skin these tests load without a message: it names no images, so nothing depends on
// art files. Its canvas size and page order are read back further down.
const char* const plainSkin = R"({"format": "halvek-skin", "canvas": [800, 500], "pages": [{"id": "main"}, {"id": "mixer"}]})";

// Makes the parent folders first, so a test can name a nested path straight away. A failed
// ASSERT_TRUE leaves only this helper, and the calling test runs on with the failure recorded.
void write (const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (text));
}

std::string path (const juce::File& f)
{
    return f.getFullPathName().toStdString();
}

TEST_F (SkinLoading, EachKitFindsItsSkinInTheFirstPlaceThatHasOne)
{
    const auto root = env.root();
    // A kit folder with a "skin" folder of its own.
    const auto folderKit = root.getChildFile ("Folder");
    write (folderKit.getChildFile ("skin/skin.json"), plainSkin);
    // A kit description with a sibling "skin" folder, and one with "<name>_skin" only.
    const auto siblingKit = root.getChildFile ("a/Kit.json");
    write (siblingKit, "{}");
    write (root.getChildFile ("a/skin/skin.json"), plainSkin);
    // Both candidates exist for this kit, and the case table expects a/skin, so this folder proves
    // that the plain "skin" folder wins over the one named after the kit.
    write (root.getChildFile ("a/Kit_skin/skin.json"), plainSkin);
    const auto namedKit = root.getChildFile ("b/Vazez.hkit");
    // The text is no valid container, so the search has to get past a packed kit it cannot open
    // and still reach the Vazez_skin folder beside it.
    write (namedKit, "not a container");
    write (root.getChildFile ("b/Vazez_skin/skin.json"), plainSkin);
    // A packed kit whose skin is an entry inside it.
    sampler::KitContainerWriter writer;
    writer.addEntry ("kit.json", "{}");
    writer.addEntry ("skin/skin.json", plainSkin);
    const auto packed = root.getChildFile ("c/Packed.hkit");
    ASSERT_TRUE (packed.getParentDirectory().createDirectory());
    const auto bytes = writer.toKitFile();
    ASSERT_TRUE (packed.replaceWithData (bytes.data(), bytes.size()));
    const auto bare = root.getChildFile ("d/Bare.json");
    write (bare, "{}");

    struct Case
    {
        juce::File kit;
        juce::File skin; // none: no skin
    };
    // A skin inside a packed kit is named by a path running through the container as if it were a
    // folder: c/Packed.hkit/skin/skin.json, which does not exist on disk as a file.
    const Case cases[] = {
        {folderKit, folderKit.getChildFile ("skin/skin.json")},
        {siblingKit, root.getChildFile ("a/skin/skin.json")},
        {namedKit, root.getChildFile ("b/Vazez_skin/skin.json")},
        {packed, packed.getChildFile ("skin/skin.json")},
        {bare, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (findSkinFile (path (c.kit)), c.skin == juce::File() ? std::string() : path (c.skin))
            << c.kit.getFullPathName();

    // The packed skin's stamp is the container's: no folder walk.
    const auto facts = FileFacts::readFromDisk (packed);
    EXPECT_EQ (skinStamp (path (packed.getChildFile ("skin/skin.json"))),
               std::to_string (facts.size) + "/" + std::to_string (facts.modified));
}

TEST_F (SkinLoading, TheMessageThreadLearnsTheSkinPathFromTheBackgroundAndARelativePathHasNone)
{
    const auto kit = env.root().getChildFile ("k/Kit.json");
    write (kit, "{}");
    write (env.root().getChildFile ("k/skin/skin.json"), plainSkin);
    EXPECT_EQ (skinPathFor ("relative/Kit.json"), "");
    EXPECT_EQ (skinPathFor (""), "");
    // This must be the first request for this kit. Its skin is already on disk, so the empty
    // answer means "not known yet" here, while for the two paths above it means there is none to
    // find.
    EXPECT_EQ (skinPathFor (path (kit)), "") << "the first answer on the message thread never searches";
    // Asks again while the message loop runs, until the background search has delivered its
    // answer; an empty string counts as still waiting.
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return ! skinPathFor (path (kit)).empty(); }));
    EXPECT_EQ (skinPathFor (path (kit)), path (env.root().getChildFile ("k/skin/skin.json")));
}

TEST_F (SkinLoading, TwoRequestsShareOneLoadAndAChangedFolderStartsAnother)
{
    const auto skinFile = env.root().getChildFile ("s/skin/skin.json");
    write (skinFile, plainSkin);
    // The counter belongs to the whole process and earlier tests may have raised it, so the test
    // compares it with its value here and not with zero.
    const int before = SkinCache::messageThreadWork.load();
    auto& cache = SkinCache::instance();
    auto first = cache.get (path (skinFile), "mixer");
    // A different page is asked for, yet the same entry must come back: the page is no part of
    // what tells loads apart, the path and stamp are.
    auto second = cache.get (path (skinFile), "");
    EXPECT_EQ (first, second);
    // This blocks the message thread, so the load must finish without needing anything from the
    // message loop.
    const auto& result = first->result.get(); // waits for the loader thread
    EXPECT_EQ (result.skin->canvasWidth(), 800);
    EXPECT_EQ (result.skin->pageIds(), (std::vector<std::string>{"main", "mixer"}));
    EXPECT_TRUE (result.messages.empty());

    // Any new file in the skin's folder changes the stamp.
    const auto oldStamp = first->stamp;
    // The content is no real image, which does no harm because the skin never refers to it; its
    // presence in the folder is enough to change the stamp.
    write (skinFile.getSiblingFile ("art.png"), "x");
    auto third = cache.get (path (skinFile), "");
    EXPECT_NE (third, first);
    EXPECT_NE (third->stamp, oldStamp);
    // The counter below covers this second load only once it has ended.
    third->result.wait();
    EXPECT_EQ (SkinCache::messageThreadWork.load(), before) << "no skin is read on the message thread";
}

TEST_F (SkinLoading, AMissingOrBrokenSkinArrivesAsAnEmptySkinWithItsMessage)
{
    const auto missing = env.root().getChildFile ("none/skin.json");
    auto entry = SkinCache::instance().get (path (missing), "");
    const auto& result = entry->result.get();
    // The failure arrives as a message in the result, not as an exception from get(), and the skin
    // pointer can still be followed.
    EXPECT_EQ (result.messages, (std::vector<std::string>{"skin.json: missing file " + path (missing)}));
    EXPECT_TRUE (result.skin->pageIds().empty());

    const auto broken = env.root().getChildFile ("broken/skin.json");
    write (broken, "{ nope");
    const auto brokenEntry = SkinCache::instance().get (path (broken), "");
    const auto& bad = brokenEntry->result.get();
    ASSERT_EQ (bad.messages.size(), 1u);
    // rfind with position 0 looks only at the start of the string, so this checks the prefix and
    // leaves the parser's own wording open.
    EXPECT_EQ (bad.messages[0].rfind ("skin.json: ", 0), 0u) << bad.messages[0];
    EXPECT_EQ (bad.skin->canvasWidth(), 0);
    EXPECT_TRUE (bad.skin->pageIds().empty());
}

TEST_F (SkinLoading, ASkinInsideAPackedKitLoadsWithItsIncludeAndItsFirstPagesArtWarmed)
{
    sampler::KitContainerWriter writer;
    writer.addEntry ("kit.json", "{}");
    // Page "main" uses "back", "other" uses "more", and "third" names "gone", which no file
    // defines. The images themselves come from the included file.
    writer.addEntry ("skin/skin.json", R"({"format": "halvek-skin", "canvas": [300, 200], "include": ["parts/art.json"],
        "pages": [{"id": "main", "background": [{"image": "back"}]}, {"id": "other", "background": [{"image": "more"}]},
                  {"id": "third", "elements": [{"type": "image", "image": "gone"}]}]})");
    // Image paths count from the file that declares them: "../art/back.png" in skin/parts leads to
    // skin/art/back.png. Both images share that picture but differ in frames, so they can be told
    // apart as decoded and undecoded.
    writer.addEntry ("skin/parts/art.json",
                     R"({"images": {"back": {"file": "../art/back.png"}, "more": {"file": "../art/back.png", "frames": 3}}})");
    writer.addEntry ("skin/art/back.png", test::pngBytes (test::gradientStrip (12, 6)));
    const auto packed = env.root().getChildFile ("p/Packed.hkit");
    ASSERT_TRUE (packed.getParentDirectory().createDirectory());
    const auto bytes = writer.toKitFile();
    ASSERT_TRUE (packed.replaceWithData (bytes.data(), bytes.size()));

    const auto skinPath = findSkinFile (path (packed));
    ASSERT_EQ (skinPath, path (packed.getChildFile ("skin/skin.json")));
    const int before = SkinCache::messageThreadWork.load();
    // With no page named, the load warms the art of the first page, "main".
    const auto entry = SkinCache::instance().get (skinPath, "");
    const auto& result = entry->result.get();
    // Indices count from zero, so the third page's first element is pages[2].elements[0]. The
    // unknown image costs one message and the rest of the skin still loads.
    EXPECT_EQ (result.messages, (std::vector<std::string>{"pages[2].elements[0]: unknown image 'gone'"}));
    EXPECT_EQ (result.skin->canvasWidth(), 300);
    EXPECT_EQ (result.skin->canvasHeight(), 200);
    EXPECT_EQ (result.skin->pageIds(), (std::vector<std::string>{"main", "other", "third"}));
    const auto& images = result.skin->model().images;
    ASSERT_EQ (images.size(), 2u);
    // Asked before the image is fetched on the next line, so that fetch can have no part in the
    // answer.
    EXPECT_TRUE (DecodedArt::isDecoded (images.at ("back"))) << "the first page's art is decoded by the load";
    EXPECT_EQ (DecodedArt::image (images.at ("back")).getWidth(), 12);
    // The two pages need "back" and "more"; "back" is decoded already, which leaves "more" even
    // though it names the same picture file.
    EXPECT_EQ (result.skin->undecodedArt ({"main", "other"}), (std::vector<std::string>{"more"}));
    EXPECT_EQ (SkinCache::messageThreadWork.load(), before);
}
} // namespace
} // namespace halvek::drums::skin
