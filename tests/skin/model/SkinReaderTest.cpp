// The top level of skin descriptions: every problem a message at its where, defaults kept,
// includes overridden by the skin's own images, paths kept inside the skin's folder.
#include "skin/model/SkinReader.h"

#include "tests/skin/model/SkinFolder.h"
#include "tests/support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace halvek::drums::skin
{
namespace
{
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::StartsWith;

// Reads whole skin descriptions, from text with parseSkin or from disk with loadSkin, and compares
// the messages and the skin that results. The fixture gives every test a folder with three small
// image files below the environment's root; paths in a description are resolved against that
// folder. The tables check values and limits, and the later tests cover files, includes, paths and
// text refused before it is read as a skin. Most problems leave a message and a usable remainder,
// so many cases check both.
class SkinReader : public test::IsolatedTest
{
protected:
    // The image files hold just the letter x. The reader needs them to exist but does not turn
    // them down for their content, so the tests need no real pictures.
    SkinReader()
    {
        folder.write ("a.png", "x");
        folder.write ("b.png", "x");
        folder.write ("art/c.png", "x");
    }

    // A skin text with the given top-level members after format, canvas and one page "main".
    static std::string skin (const std::string& members)
    {
        // The members are pasted in as raw JSON after a comma, so they must be complete
        // "key":value pairs and must not repeat format, canvas or pages.
        return R"({"format":"halvek-skin","canvas":[1100,700],"pages":[{"id":"main"}])"
               + (members.empty() ? std::string() : "," + members) + "}";
    }

    // Messages about files quote the full path, which differs from run to run and so has to be
    // built here.
    std::string path (const char* relative) const
    {
        return folder.root().getChildFile (relative).getFullPathName().toStdString();
    }

    LoadResult parse (const std::string& text) const { return parseSkin (juce::String (text), folder.root()); }

    // Built from env, which belongs to the base class and therefore exists by then; as a member it
    // is also ready before the constructor body writes into it.
    test::SkinFolder folder { env.root() };
};

// One row of a table: the messages must match in number and order, and a null check means that
// only the messages matter.
struct TopCase
{
    const char* name;
    std::string text;
    std::vector<std::string> messages;
    std::function<void (const Skin&)> check;
};

TEST_F (SkinReader, TopLevelCasesGiveTheirMessagesAndValues)
{
    const auto minimal = R"({"format":"halvek-skin","canvas":[1100,700],"pages":[{"id":"main"}]})";
    // A bad value is brought into range where that makes sense: scale 7 becomes 4 and scale 0
    // becomes 1, both with the same message. Keys starting with an underscore pass as comments,
    // while "Format" with a capital is unknown and also leaves "format" missing, hence two
    // messages. A page without an id is reported but kept.
    const std::vector<TopCase> cases {
        { "minimal", minimal, {},
          [] (const Skin& s)
          {
              EXPECT_EQ (s.canvasWidth, 1100);
              EXPECT_EQ (s.canvasHeight, 700);
              ASSERT_EQ (s.pages.size(), 1u);
              EXPECT_EQ (s.pages[0].id, "main");
              EXPECT_TRUE (s.pages[0].background.empty());
              EXPECT_TRUE (s.pages[0].elements.empty());
              EXPECT_EQ (s.scale, 1);
              EXPECT_EQ (s.style.menuBackground, 0xff1c1c1eu);
              EXPECT_EQ (s.style.valuePopup.fill, 0xd9141416u);
              // The popup's colours have defaults even when the style does not describe one;
              // "present" tells whether it did.
              EXPECT_FALSE (s.style.valuePopup.present);
          } },
        { "scale 7", skin (R"("scale":7)"), { "scale: expected 1 to 4" }, [] (const Skin& s) { EXPECT_EQ (s.scale, 4); } },
        { "scale 0", skin (R"("scale":0)"), { "scale: expected 1 to 4" }, [] (const Skin& s) { EXPECT_EQ (s.scale, 1); } },
        { "one-element canvas", R"({"format":"halvek-skin","canvas":[5],"pages":[{"id":"main"}]})",
          { "canvas: expected [width, height]" }, [] (const Skin& s) { EXPECT_EQ (s.canvasWidth, 0); } },
        { "comment keys and capital Format",
          R"({"Format":"halvek-skin","_note":"x","canvas":[1,1],"pages":[{"id":"p","_c":1}]})",
          { "skin: unknown key 'Format'", "format: expected \"halvek-skin\"" }, nullptr },
        { "frame counts", skin (R"("images":{"z":{"file":"a.png","frames":0},"m":{"file":"b.png","frames":-3}})"), {},
          [] (const Skin& s)
          {
              // Counts of 0 and -3 both become 1 without a message, so a loaded image has at least
              // one frame.
              EXPECT_EQ (s.images.at ("z").frames, 1);
              EXPECT_EQ (s.images.at ("m").frames, 1);
          } },
        { "colours", skin (R"("style":{"menuBackground":"#1c1c1e","menuText":"801c1c1e","valueText":"abc"})"), {},
          [] (const Skin& s)
          {
              // Six digits get an opaque ff in front and eight are taken as they are, with or
              // without "#". Fewer digits are read as a plain hex number, not as doubled digits:
              // "abc" gives 0xff000abc.
              EXPECT_EQ (s.style.menuBackground, 0xff1c1c1eu);
              EXPECT_EQ (s.style.menuText, 0x801c1c1eu);
              EXPECT_EQ (s.style.valueText, 0xff000abcu);
          } },
        { "unknown background image",
          R"({"format":"halvek-skin","canvas":[1,1],"pages":[{"id":"main","background":{"image":"nope"}}]})",
          { "pages[0].background: unknown image 'nope'" },
          [] (const Skin& s)
          {
              // Only the layer with the unknown image goes; its page stays.
              ASSERT_EQ (s.pages.size(), 1u);
              EXPECT_TRUE (s.pages[0].background.empty());
          } },
        { "background layers as an array",
          R"({"format":"halvek-skin","canvas":[1,1],"images":{"a":{"file":"a.png"},"b":{"file":"b.png"}},
              "pages":[{"id":"main","background":[{"image":"a"},{"image":"b","visibleWhen":"ui.x==1"},3]}]})",
          {},
          [] (const Skin& s)
          {
              ASSERT_EQ (s.pages.size(), 1u);
              // The 3 in the array is not an object and is skipped without a message, which leaves
              // two layers in their order.
              ASSERT_EQ (s.pages[0].background.size(), 2u);
              EXPECT_EQ (s.pages[0].background[0].image, "a");
              EXPECT_EQ (s.pages[0].background[1].image, "b");
              EXPECT_EQ (s.pages[0].background[1].visibleWhen, "ui.x==1");
          } },
        { "empty pages", R"({"format":"halvek-skin","canvas":[1,1],"pages":[]})",
          { "pages: a skin needs at least one page" }, nullptr },
        { "page without id", R"({"format":"halvek-skin","canvas":[1,1],"pages":[{"elements":[]}]})",
          { "pages[0]: missing id" }, [] (const Skin& s) { EXPECT_EQ (s.pages.size(), 1u); } },
        { "missing image file", skin (R"("images":{"gone":{"file":"gone.png","wide":1}})"),
          { "images.gone: unknown key 'wide'", "images.gone: missing file " + path ("gone.png") },
          nullptr },
        { "popup image unknown", skin (R"("style":{"popupImage":"nope","popupHoldMs":250})"),
          { "style.popupImage: unknown image 'nope'" },
          [] (const Skin& s)
          {
              // The unknown name is cleared rather than kept, so later code does not look for an
              // image that is not there. The hold time next to it is still read.
              EXPECT_TRUE (s.style.popupImage.empty());
              EXPECT_EQ (s.style.popupHoldMs, 250.0);
          } },
        { "value popup", skin (R"("style":{"valuePopup":{"fill":"10203040","arrow":[8,4],"gap":1,"bogus":1}}})"),
          { "style.valuePopup: unknown key 'bogus'" },
          [] (const Skin& s)
          {
              // An unknown key inside the popup is reported but does not stop the rest from being
              // read; the arrow's two numbers are its width and its height.
              EXPECT_TRUE (s.style.valuePopup.present);
              EXPECT_EQ (s.style.valuePopup.fill, 0x10203040u);
              EXPECT_EQ (s.style.valuePopup.arrowWidth, 8.0f);
              EXPECT_EQ (s.style.valuePopup.arrowHeight, 4.0f);
              EXPECT_EQ (s.style.valuePopup.gap, 1.0f);
          } },
        { "vars as text", skin (R"("vars":{"ui.page":"main","n":3})"), {},
          [] (const Skin& s)
          {
              // Variables are stored as text, so the number 3 becomes "3".
              EXPECT_EQ (s.vars.at ("ui.page"), "main");
              EXPECT_EQ (s.vars.at ("n"), "3");
          } },
        { "image in a subfolder, horizontal", skin (R"("images":{"c":{"file":"art/c.png","frames":4,"horizontal":true}})"), {},
          [this] (const Skin& s)
          {
              const auto& art = s.images.at ("c");
              EXPECT_EQ (art.file, folder.root().getChildFile ("art/c.png"));
              EXPECT_EQ (art.frames, 4);
              EXPECT_TRUE (art.horizontal);
              EXPECT_NE (art.decoded, nullptr);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = parse (c.text);
        EXPECT_THAT (result.messages, ElementsAreArray (c.messages));
        if (c.check)
            c.check (result.skin);
    }
}

// Skins the view would turn into windows, images or work beyond any display: each refused with a
// message at its where, the rest of the skin kept.
TEST_F (SkinReader, ValuesBeyondTheBoundsOfAShowableSkinAreRefusedWithAMessage)
{
    // Wraps one element in an otherwise valid skin, so a message can only come from that element,
    // at pages[0].elements[0].
    const auto page = [] (const std::string& element)
    {
        return R"({"format":"halvek-skin","canvas":[1000,600],"pages":[{"id":"main","elements":[)" + element +
               "]}]}";
    };
    // The finished text has 7 + 20000 * 9 = 180007 characters. The length is what gets reported,
    // with no second message about the number of terms.
    std::string terms = "ui.a==1";
    for (int i = 0; i < 20000; ++i)
        terms += "&&ui.a==1";
    // Limits are inclusive: a canvas of 4096 by 4096 and a font of 256 pass without a message. An
    // element beyond a limit is dropped, whereas a canvas beyond it leaves the size at 0 and keeps
    // the pages. A canvas with no height gets the message about its form, even though its width is
    // also too large.
    const std::vector<TopCase> cases{
        {"a canvas of 30000 by 20000",
         R"({"format":"halvek-skin","canvas":[30000,20000],"pages":[{"id":"main"}]})",
         {"canvas: at most 4096 by 4096"},
         [] (const Skin& s)
         {
             EXPECT_EQ (s.canvasWidth, 0) << "not shown at that size";
             EXPECT_EQ (s.pages.size(), 1u);
         }},
        {"a canvas too wide and of no height",
         R"({"format":"halvek-skin","canvas":[1500002,0],"pages":[{"id":"main"}]})",
         {"canvas: expected [width, height]"},
         [] (const Skin& s) { EXPECT_EQ (s.canvasWidth, 0); }},
        {"the largest canvas",
         R"({"format":"halvek-skin","canvas":[4096,4096],"pages":[{"id":"main"}]})",
         {},
         [] (const Skin& s) { EXPECT_EQ (s.canvasWidth, 4096); }},
        {"a text over two billion units",
         page (R"({"type":"text","rect":[0,0,2e9,2e9],"text":"x"})"),
         {"pages[0].elements[0]: rect out of range: positions within -4096 to 4096, sizes up to 4096"},
         [] (const Skin& s) { EXPECT_TRUE (s.pages.at (0).elements.empty()); }},
        {"a picture far away",
         page (R"({"type":"hitbox","rect":[5000,0,10,10],"set":"ui.a=1"})"),
         {"pages[0].elements[0]: rect out of range: positions within -4096 to 4096, sizes up to 4096"},
         nullptr},
        {"a bar meter of absurd size",
         page (R"({"type":"meter","style":"bar","meter":"m","at":[0,0],"size":[10,100000]})"),
         {"pages[0].elements[0]: size out of range: positions within -4096 to 4096, sizes up to 4096"},
         nullptr},
        {"a font of a million units",
         page (R"({"type":"text","rect":[0,0,100,20],"text":"x","fontSize":1e6})"),
         {"pages[0].elements[0]: fontSize out of range: at most 256"},
         nullptr},
        {"a text at the largest font",
         page (R"({"type":"text","rect":[0,0,100,20],"text":"x","fontSize":256})"),
         {},
         [] (const Skin& s) { EXPECT_EQ (s.pages.at (0).elements.size(), 1u); }},
        {"an expression of 20001 terms",
         page (R"({"type":"text","rect":[0,0,100,20],"text":"x","visibleWhen":")" + terms + R"("})"),
         {"pages[0].elements[0]: visibleWhen is longer than 1024 characters"},
         nullptr},
        {"an expression of 65 short terms",
         page (R"({"type":"text","rect":[0,0,100,20],"text":"x","moveWhen":"a==1)" +
               []
               {
                   // 65 terms take only 4 + 64 * 6 = 388 characters, well below the 1024 allowed,
                   // so this reaches the limit on terms and not the one on length.
                   std::string more;
                   for (int i = 0; i < 64; ++i)
                       more += "||a==1";
                   return more;
               }() +
               R"("})"),
         {"pages[0].elements[0]: moveWhen has more than 64 terms"},
         nullptr},
        {"style fonts out of range",
         skin (R"("style":{"menuFontSize":1e9,"valueFontSize":0,"valuePopup":{"knobTextSize":900}})"),
         {"style.menuFontSize: expected 0 (not included) to 256",
          "style.valueFontSize: expected 0 (not included) to 256",
          "style.valuePopup.knobTextSize: expected 0 (not included) to 256"},
         [] (const Skin& s)
         {
             // Font sizes in the style are not clamped as the scale is: a value out of range is
             // ignored and the default remains. Zero is out of range as well.
             EXPECT_EQ (s.style.menuFontSize, 13.0f) << "the default stays";
             EXPECT_EQ (s.style.valueFontSize, 11.0f);
             EXPECT_EQ (s.style.valuePopup.knobTextSize, 11.0f);
         }},
        {"an image of too many frames",
         skin (R"("images":{"z":{"file":"a.png","frames":100000}})"),
         {"images.z: more than 4096 frames"},
         [] (const Skin& s) { EXPECT_FALSE (s.images.contains ("z")); }},
        {"a background far off",
         R"({"format":"halvek-skin","canvas":[10,10],"images":{"a":{"file":"a.png"}},
              "pages":[{"id":"main","background":{"image":"a","offset":[0,9000]}}]})",
         {"pages[0].background: offset out of range: positions within -4096 to 4096, sizes up to 4096"},
         [] (const Skin& s) { EXPECT_TRUE (s.pages.at (0).background.empty()); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = parse (c.text);
        EXPECT_THAT (result.messages, ElementsAreArray (c.messages));
        if (c.check)
            c.check (result.skin);
    }
}

TEST_F (SkinReader, AMissingFileGivesTheDefaultSkinAndOneMessage)
{
    // The fixture does not write skin.json, so the file is missing although its folder exists.
    const auto result = loadSkin (folder.skinFile());
    EXPECT_THAT (result.messages, ElementsAre ("skin.json: missing file " + path ("skin.json")));
    EXPECT_EQ (result.skin.canvasWidth, 0);
    EXPECT_EQ (result.skin.scale, 1);
    EXPECT_TRUE (result.skin.pages.empty());
}

TEST_F (SkinReader, TextThatIsNotJsonGivesOneMessage)
{
    // The text breaks off after the colon. Only the start of the message is compared, as the rest
    // describes the parse error.
    folder.write ("skin.json", "{\"format\": ");
    const auto result = loadSkin (folder.skinFile());
    ASSERT_EQ (result.messages.size(), 1u);
    EXPECT_THAT (result.messages[0], StartsWith ("skin.json: "));
    EXPECT_TRUE (result.skin.pages.empty());
}

TEST_F (SkinReader, LoadsAFolderAndResolvesPathsAgainstIt)
{
    // The same file serves as image and font, since only the path is under test here.
    folder.write ("skin.json", skin (R"("images":{"a":{"file":"a.png"}},"style":{"font":"a.png"})"));
    const auto result = loadSkin (folder.skinFile());
    EXPECT_TRUE (result.messages.empty());
    EXPECT_EQ (result.skin.images.at ("a").file, folder.root().getChildFile ("a.png"));
    EXPECT_EQ (result.skin.style.font, folder.root().getChildFile ("a.png"));
}

TEST_F (SkinReader, TheSkinsOwnImagesOverrideIncludedOnesAndIncludesReadOnlyImages)
{
    // Paths in an include are relative to the include's own folder: "../a.png" from inc/ is a.png
    // in the skin folder. Climbing with ".." is allowed as long as the result stays inside.
    folder.write ("inc/one.json", R"({"images":{"x":{"file":"../a.png"},"y":{"file":"../art/c.png"}},
                                      "pages":[{"id":"ignored"}],"style":{"menuText":"000000"}})");
    folder.write ("inc/two.json", R"({"images":{"y":{"file":"../b.png"}}})");
    // Three layers compete: one.json gives y as art/c.png, two.json comes later and replaces it
    // with b.png, and the skin's own x replaces the included one. Overriding gives no message.
    const auto result = parse (skin (R"("include":["inc/one.json","inc/two.json","inc/none.json"],
                                          "images":{"x":{"file":"b.png"}})"));
    // The missing third include is reported at its index and does not undo the first two.
    EXPECT_THAT (result.messages, ElementsAre ("include[2]: missing file " + path ("inc/none.json")));
    EXPECT_EQ (result.skin.images.at ("x").file, folder.root().getChildFile ("b.png"));
    EXPECT_EQ (result.skin.images.at ("y").file, folder.root().getChildFile ("b.png"));
    EXPECT_EQ (result.skin.pages.size(), 1u);
    // The include's menuText of 000000 is ignored, as is its page, so the default colour remains.
    EXPECT_EQ (result.skin.style.menuText, 0xffd2dce1u);
}

TEST_F (SkinReader, AnIncludeThatIsNotJsonIsReportedAtItsIndex)
{
    folder.write ("bad.json", "[1,");
    const auto result = parse (skin (R"("include":["bad.json"])"));
    ASSERT_EQ (result.messages.size(), 1u);
    EXPECT_THAT (result.messages[0], StartsWith ("include[0]: "));
}

TEST_F (SkinReader, PathsThatLeaveTheSkinFolderAreRefused)
{
    // The files outside really exist, so a refusal is about where they are and cannot be mistaken
    // for a missing file.
    env.root().getChildFile ("outside.png").replaceWithText ("x");
    env.root().getChildFile ("outside.json").replaceWithText (R"({"images":{}})");
    const auto outside = env.root().getChildFile ("outside.png").getFullPathName().toStdString();
    // Called on the target, with the link to create as the argument: link.png lies in the skin
    // folder but leads out of it. The test stops if the link cannot be made, since the case would
    // then prove nothing.
    ASSERT_TRUE (env.root().getChildFile ("outside.png").createSymbolicLink (folder.root().getChildFile ("link.png"), true));
    // Here the link is a parent part of the path: "pack.hkit/a.png" looks local by its text, and
    // only following the link shows that it leaves.
    ASSERT_TRUE (env.root().getChildFile ("outside.png").createSymbolicLink (folder.root().getChildFile ("pack.hkit"), true));
    const auto result = parse (skin (R"("include":["../outside.json"],
        "images":{"up":{"file":"../outside.png"},"abs":{"file":")" + outside + R"("},"link":{"file":"link.png"},"entry":{"file":"pack.hkit/a.png"}},
        "style":{"font":"../outside.png"})"));
    // The order is includes, images as written, then style. The path is quoted as the description
    // gives it, not resolved.
    EXPECT_THAT (result.messages,
                 ElementsAre ("include[0]: path leaves the skin folder: ../outside.json",
                              "images.up: path leaves the skin folder: ../outside.png",
                              "images.abs: path leaves the skin folder: " + outside,
                              "images.link: path leaves the skin folder: link.png",
                              "images.entry: path leaves the skin folder: pack.hkit/a.png",
                              "style.font: path leaves the skin folder: ../outside.png"));
    EXPECT_TRUE (result.skin.images.empty());
}

// A leading '~' is part of a file's name in the skin folder, not a home folder: an unknown user's
// name once sent the path check climbing without end (a stack overflow).
TEST_F (SkinReader, ANameStartingWithATildeIsAFileOfTheSkinFolder)
{
    folder.write ("./~tilde.json", R"({"images":{}})"); // "./": the fixture writes through JUCE too
    folder.write ("./~tilde.png", "x");
    // The second include names a folder that does not exist. It must end in an ordinary message,
    // whose wording after the index is left open.
    const auto result = parse (skin (R"("include":["~tilde.json","~halvek-nobody/missing.json"],
        "images":{"t":{"file":"~tilde.png"}})"));
    // One message in total also shows that the first include and the image with a tilde were
    // found.
    ASSERT_EQ (result.messages.size(), 1u) << ::testing::PrintToString (result.messages);
    EXPECT_THAT (result.messages[0], StartsWith ("include[1]: "));
    EXPECT_EQ (result.skin.images.count ("t"), 1u);
}

TEST_F (SkinReader, OversizedOrDeeplyNestedTextIsRefusedWithAMessage)
{
    // 200 nested arrays exceed the limit of 64 levels although the brackets match, so it is the
    // depth that is refused and not the syntax. The message is the only one, with none about the
    // missing canvas or pages.
    const auto deep = std::string (200, '[') + std::string (200, ']');
    const auto nested = parse (R"({"format":"halvek-skin","vars":)" + deep + "}");
    EXPECT_THAT (nested.messages, ElementsAre ("skin.json: nested deeper than 64 levels"));

    EXPECT_THAT (parse (skin (R"("scale":18888888888888888888888)")).messages,
                 ElementsAre ("skin.json: a number with too many digits"));

    // Nine mebibytes of spaces, written to disk because loadSkin is what reads the file. Only the
    // start of the message is compared, so the test does not fix the exact limit.
    folder.write ("skin.json", std::string (9 * 1024 * 1024, ' '));
    const auto large = loadSkin (folder.skinFile());
    ASSERT_EQ (large.messages.size(), 1u);
    EXPECT_THAT (large.messages[0], StartsWith ("skin.json: larger than"));

    // The bytes ff and fe never occur in UTF-8, so the text is refused even though its quotes and
    // braces are complete.
    folder.write ("skin.json", "{\"format\": \"\xff\xfe\"}");
    EXPECT_THAT (loadSkin (folder.skinFile()).messages, ElementsAre ("skin.json: not UTF-8 text"));

    // Lists a.png 40 times as an include. The file holds no JSON, so earlier entries may add
    // messages of their own, and the check below looks at the last one only.
    std::string many = R"({"format":"halvek-skin","canvas":[1,1],"pages":[{"id":"p"}],"include":[)";
    for (int i = 0; i < 40; ++i)
        many += std::string (i == 0 ? "" : ",") + "\"a.png\"";
    const auto includes = parse (many + "]}");
    ASSERT_FALSE (includes.messages.empty());
    // Indices 0 to 31 are within the limit, and the 33rd entry, index 32, gets the message.
    // Nothing follows it, so the entries after that are not reported one by one.
    EXPECT_EQ (includes.messages.back(), "include[32]: more than 32 includes");
}
} // namespace
} // namespace halvek::drums::skin
