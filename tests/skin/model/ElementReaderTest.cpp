// Element records: each type's requirements decide acceptance with exactly one message, unknown
// keys are reported and kept, and the keys that default to other keys copy them.
#include "skin/model/ElementReader.h"

#include "skin/art/DecodedArt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace halvek::drums::skin
{
namespace
{
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Runs element descriptions in JSON through the reader and compares acceptance, messages and the
// fields read. Most tests are tables: a row carries the text, the verdict, the messages in order
// and an optional look at the element, and runCase plays it against a fresh result from
// withImages. The repeat and non-array tests call readElements directly, since they concern lists
// of elements. Image names resolve only against the names withImages registers, so a row that
// names another image expects a complaint.
struct ElementCase
{
    const char* json;
    bool accepted;
    std::vector<std::string> messages;
    std::function<void (const Element&)> check = nullptr;
};

// Gives the reader a skin whose image table is already filled, as image names are looked up there
// while an element is read. The entries have an empty file and an empty DecodedArt, so no picture
// is needed on disk.
LoadResult withImages()
{
    LoadResult result;
    for (const char* name : { "knob", "pad", "font", "lit" })
        result.skin.images[name] = Art { juce::File(), 1, false, std::make_shared<DecodedArt>() };
    return result;
}

// Starts from a new LoadResult for every row, because messages pile up in it and would leak into
// the next comparison. The messages must match in number and order, so a second complaint about
// the same element fails the row. The JSON text is put in the trace to tell which row failed.
void runCase (const ElementCase& c)
{
    SCOPED_TRACE (c.json);
    auto result = withImages();
    Element element;
    const bool accepted = readElement (result, juce::JSON::parse (c.json), "pages[0].elements[3]", false, element);
    EXPECT_EQ (accepted, c.accepted);
    EXPECT_THAT (result.messages, ElementsAreArray (c.messages));
    if (c.check)
        c.check (element);
}

// The place passed to readElement, with the colon and space that precede an element's own
// messages. Messages about a nested object put its key after the place instead, as in
// "pages[0].elements[3].popup: ", so those are spelled out in full.
const std::string where = "pages[0].elements[3]: ";

TEST (ElementReader, EachTypeIsAcceptedOrDroppedWithItsMessage)
{
    // Rejected rows break one requirement at a time, so the expected message shows which check
    // fired. Some pairs show that a requirement depends on another key: a strip meter needs an
    // image while a bar meter needs size, and a drop zone with a piece needs an image while one
    // with a loadAsset action does not.
    const std::vector<ElementCase> cases {
        { R"({"type":"slider","image":"knob"})", false, { where + "unknown type 'slider'" } },
        { R"(42)", false, { where + "unknown type ''" } },
        { R"({"type":"image","image":"knob","hint":{"kind":"bubble"}})", false, { where + "hint kind is popup, pointer or none" } },
        { R"({"type":"image","image":"knob","hint":{"kind":"popup","sides":["below","under"]}})", false,
          { where + "a hint side is below, above, right, left, over or at" } },
        { R"({"type":"image","image":"knob"})", true, {} },
        { R"({"type":"image","image":"gone"})", false, { where + "unknown image 'gone'" } },
        { R"({"type":"button","text":"Go"})", false, { where + "a text button needs rect" } },
        { R"({"type":"button","text":"Go","rect":[0,0,40,20]})", false, { where + "needs bind, set, toggle or action" } },
        { R"({"type":"button","text":"Go","rect":[0,0,40,20],"action":"reset"})", true, {} },
        { R"({"type":"button","action":"reset"})", false, { where + "unknown image ''" } },
        { R"({"type":"meter","style":"bar","meter":"master","size":[4,80]})", true, {} },
        { R"({"type":"meter","style":"strip","meter":"master"})", false, { where + "unknown image ''" } },
        { R"({"type":"meter","style":"bar","meter":"master"})", false, { where + "a bar meter needs size" } },
        { R"({"type":"meter","image":"knob","style":"dots","meter":"m"})", false, { where + "style is strip or bar" } },
        { R"({"type":"meter","image":"knob","meter":"m","range":[0,0]})", false, { where + "range must rise" } },
        { R"({"type":"meter","image":"knob","meter":"m","range":[1]})", true, {},
          [] (const Element& e)
          {
              // A range with one number is not a range: both ends keep their defaults, -60 and 0,
              // and no message is given. A complete range that does not rise, such as [0,0], drops
              // the element instead.
              EXPECT_EQ (e.rangeLow, -60.0f);
              EXPECT_EQ (e.rangeHigh, 0.0f);
          } },
        { R"({"type":"meter","image":"knob"})", false, { where + "meter needs a meter name" } },
        { R"({"type":"meter","image":"knob","meter":"m","mode":"avg"})", false, { where + "mode is peak, rms or reduction" } },
        { R"({"type":"text","rect":[0,0,10,10],"source":"asset:bus:1.0.ir"})", true, {} },
        { R"({"type":"text","rect":[0,0,10,10],"source":"assets:x"})", false,
          { where + "a text element needs rect and text, or source groove, hihatCC, pedalPosition, tempo, version, kitCaption or asset:<node>.<n>.<asset>" } },
        { R"({"type":"text","rect":[0,0,10,10],"text":"Hi","image":"nofont"})", false, { where + "unknown font image 'nofont'" } },
        { R"({"type":"menu","image":"knob","list":"piece:kick.variants"})", true, {} },
        { R"({"type":"menu","image":"knob","list":"piece:.variants"})", false,
          { where + "menu lists piece:<id>.variants, outputs, effects, notes or mapPresets" } },
        { R"({"type":"menu","image":"knob","list":"notes","bind":"kick"})", false, { where + "a notes menu binds map:<trigger>.<slot>" } },
        { R"({"type":"menu","image":"knob","list":"effects","slot":"bus1"})", false, { where + "an effects menu needs slot <node>.<n>" } },
        { R"({"type":"menu","image":"knob","list":"outputs"})", false, { where + "an outputs menu needs bind" } },
        { R"({"type":"image","image":"knob","shape":"ellipse"})", false, { where + "shape is \"rect\" or \"ellipse\", on a hitbox" } },
        { R"({"type":"hitbox","rect":[0,0,5,5],"shape":"ellipse","set":"ui.page=mixer"})", true, {} },
        { R"({"type":"hitbox","rect":[0,0,5,5],"set":"page=mixer"})", false, { where + "set needs ui.<name>=<value>" } },
        { R"({"type":"hitbox","set":"ui.page=mixer"})", false, { where + "hitbox needs rect" } },
        { R"({"type":"image","image":"knob","visibleWhen":"a=1"})", false, { where + "visibleWhen needs == or !=" } },
        { R"({"type":"filmstrip","image":"knob"})", false, { where + "filmstrip needs bind" } },
        { R"({"type":"filmstrip","image":"knob","bind":"x","drag":"spin"})", false, { where + "drag is vertical, horizontal or rotary" } },
        { R"({"type":"veil"})", false, { where + "veil needs rect" } },
        { R"({"type":"value","rect":[0,0,5,5]})", false, { where + "a value box needs rect and bind" } },
        { R"({"type":"filebrowser","rect":[0,0,5,5]})", false, { where + "a file browser needs rect, columns and rowHeight" } },
        { R"({"type":"dropzone","image":"pad","rect":[0,0,5,5]})", false, { where + "a drop zone needs rect and piece, or rect and a loadAsset action" } },
        { R"({"type":"dropzone","image":"pad","rect":[0,0,5,5],"piece":"kick","loadedImage":"x"})", false, { where + "unknown image 'x'" } },
        { R"({"type":"dropzone","rect":[0,0,5,5],"action":"loadAsset slot=master.0 asset=ir"})", true, {} },
        { R"({"type":"dropzone","rect":[0,0,5,5],"piece":"kick"})", false, { where + "unknown image ''" } },
        { R"({"type":"dragsource","rect":[0,0,5,5],"source":"kit"})", false, { where + "a drag source needs rect and source groove" } },
        { R"({"type":"image","image":"knob","popup":{"image":"pop"}})", false, { where + "unknown image 'pop'" } },
        { R"({"type":"image","image":"knob","imageBy":{"value":"v","images":{"a":"lit","b":"zz"}}})", false, { where + "unknown image 'zz'" } },
        { R"({"type":"image","image":"knob","light":{"pieces":["kick"],"velocity":1},"colour":"#102030"})", true,
          { "pages[0].elements[3].light: unknown key 'velocity'" },
          [] (const Element& e)
          {
              // A single object under "light" is read as a list of one rule. The size is asserted
              // first because the next lines index into the list.
              ASSERT_EQ (e.light.size(), 1u);
              EXPECT_EQ (e.light[0].frame, 1);
              EXPECT_EQ (e.light[0].holdMs, 100.0);
              // The row gives "velocity", which is an unknown key, so byVelocity keeps its default
              // of true. The frame and the hold time are defaults too.
              EXPECT_TRUE (e.light[0].byVelocity);
              // Six hex digits carry no alpha, so ff is put in front: #102030 becomes 0xff102030.
              EXPECT_EQ (e.dimColour, 0xff102030u);
              EXPECT_TRUE (e.colourSet);
          } },
        { R"({"type":"image","image":"knob","light":[{"pieces":["kick"]},{"pieces":["snare"],"frame":2},"x"]})", true, {},
          [] (const Element& e)
          {
              // The third entry, "x", is skipped without a message, and the two objects keep their
              // order.
              ASSERT_EQ (e.light.size(), 2u) << "an array of light rules, its non-objects skipped";
              EXPECT_EQ (e.light[0].pieces, std::vector<std::string> { "kick" });
              EXPECT_EQ (e.light[1].pieces, std::vector<std::string> { "snare" });
              EXPECT_EQ (e.light[1].frame, 2);
          } },
        { R"({"type":"image","image":"knob","rect":[1,2,3],"colr":"x","popup":{"img":1}})", true,
          { where + "unknown key 'colr'", "pages[0].elements[3].popup: unknown key 'img'" },
          [] (const Element& e)
          {
              // Three numbers do not make a rect, so it stays at its default and the element is
              // still accepted, without a message about it.
              EXPECT_EQ (e.rect, Rect {});
              // "colr" is reported but does not stand in for "colour", so the default colour
              // remains and colourSet stays false.
              EXPECT_EQ (e.dimColour, 0xffffa500u);
              EXPECT_FALSE (e.colourSet);
          } },
    };
    for (const auto& c : cases)
        runCase (c);
}

TEST (ElementReader, KeysWithDerivedDefaultsAndSpecialForms)
{
    // The channel rows cover its three forms: "stereo" is stored as -2, a number such as 3 is kept
    // as given, and a missing key leaves -1. Code that uses channel must test for the negative
    // values before treating it as an index.
    const std::vector<ElementCase> cases {
        { R"({"type":"meter","image":"knob","meter":"m","channel":"stereo"})", true, {}, [] (const Element& e) { EXPECT_EQ (e.channel, -2); } },
        { R"({"type":"meter","image":"knob","meter":"m","channel":3})", true, {}, [] (const Element& e) { EXPECT_EQ (e.channel, 3); } },
        { R"({"type":"meter","image":"knob","meter":"m"})", true, {},
          [] (const Element& e)
          {
              EXPECT_EQ (e.channel, -1);
              EXPECT_EQ (e.mode, "peak");
              EXPECT_EQ (e.style, "strip");
          } },
        { R"({"type":"button","text":"On","rect":[0,0,9,9],"toggle":"x","value":0,"params":{"a":{"k":2},"e":{}}})", true, {},
          [] (const Element& e)
          {
              // No key for the on-state text is given, so it is copied from "text".
              EXPECT_EQ (e.textOn, "On");
              // The value given is 0, which equals what a missing value might look like; valueSet
              // tells the two apart.
              EXPECT_TRUE (e.valueSet);
              EXPECT_FALSE (e.altValueSet);
              EXPECT_EQ (e.params.at ("a").at ("k"), 2.0f);
              // An empty parameter object leaves no entry, so looking up "e" with at() would
              // throw.
              EXPECT_FALSE (e.params.contains ("e"));
          } },
        { R"({"type":"filebrowser","rect":[0,0,5,5],"columns":[100,"40"],"rowHeight":20,"taper":{"power":2},"hint":{"kind":"pointer","sides":["left"]}})", true, {},
          [] (const Element& e)
          {
              // The text "40" is read as the number 40 beside a plain 100.
              EXPECT_THAT (e.columns, ElementsAre (100, 40));
              EXPECT_EQ (e.taper.power, 2.0);
              // Only the power is given in "taper", so unity keeps its default of 1.
              EXPECT_EQ (e.taper.unity, 1.0);
              EXPECT_THAT (e.hint.sides, ElementsAre ("left"));
          } },
    };
    for (const auto& c : cases)
        runCase (c);
}

TEST (ElementReader, RepeatsDoNotNestAndCarryTheirTemplates)
{
    auto result = withImages();
    // The first repeat holds one good child, one nested repeat and one child with an unknown
    // image. The second repeat names a list the reader does not know.
    const auto elements = readElements (result, juce::JSON::parse (R"([
        {"type":"repeat","list":"pieces","x":[10,40],"pitch":[25,5],"overrides":{"snare":[1,2]},"template":[
            {"type":"image","image":"pad"},
            {"type":"repeat","list":"buses"},
            {"type":"image","image":"nope"}]},
        {"type":"repeat","list":"kits"}])"),
                                        "pages[0].elements", false);
    // Positions in messages count the entries of the source array, not those kept: the bad image
    // is template[2] although template[1] was already refused.
    EXPECT_THAT (result.messages, ElementsAre ("pages[0].elements[0].template[1]: repeaters do not nest",
                                               "pages[0].elements[0].template[2]: unknown image 'nope'",
                                               "pages[0].elements[1]: unknown list 'kits'"));
    // A bad child is dropped from its template and the repeat itself survives, while an unknown
    // list drops the whole repeat.
    ASSERT_EQ (elements.size(), 1u);
    const auto& repeat = elements[0];
    EXPECT_THAT (repeat.x, ElementsAre (10, 40));
    EXPECT_EQ (repeat.pitch, (Point { 25, 5 }));
    EXPECT_EQ (repeat.overrides.at ("snare"), (Point { 1, 2 }));
    ASSERT_EQ (repeat.templateElements.size(), 1u);
    EXPECT_EQ (repeat.templateElements[0].image, "pad");
}

TEST (ElementReader, ReadElementsOfANonArrayIsEmpty)
{
    // The text parses to a single object, not an array. It is treated as no elements at all,
    // without even the complaint that this image element would earn by itself.
    auto result = withImages();
    EXPECT_TRUE (readElements (result, juce::JSON::parse (R"({"type":"image"})"), "overlay", false).empty());
    EXPECT_TRUE (result.messages.empty());
}
} // namespace
} // namespace halvek::drums::skin
