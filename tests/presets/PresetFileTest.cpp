// The preset document: shortest float text, capture, writing, reading every damaged fixture,
// the byte-order mark and binary forms, the size cap and applying a document onto the state.
#include "presets/PresetFile.h"
#include "presets/PresetCapture.h"
#include "presets/ShortestFloat.h"
#include "tests/presets/PresetStateFixture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <clocale>

namespace halvek
{
namespace
{
using test::fixtureSpec;

// Checks preset documents at each stage: a number's text, a state captured as a tree, a file on
// disk, and a tree applied back onto a state. The first two tests need no files; the others share
// a fixture with a temporary root. Bytes become a tree through parsePresetXml, and presetFromTree
// turns a tree into a status and a state, so some tests enter there directly while others go
// through writePresetFile and readPresetFile. Status 0 is success and the other numbers are kinds
// of failure, which presetStatusText turns into messages.
TEST (ShortestFloatTest, FewestDigitsThatReadBackAsTheSameFloat)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // The double is narrowed to float before its digits are chosen. 16777217 is 2^24 + 1, which a
    // float can't hold, so it rounds to 16777216; 123456.789 needs only eight digits to find its
    // float again, since neighbours there are about 0.008 apart.
    const Case cases[]{
        {0.5, "0.5"},
        {0.1, "0.1"},
        {1.0, "1"},
        {-3.25, "-3.25"},
        {1.0 / 3.0, "0.33333334"},
        {16777217.0, "16777216"},
        {1e-7, "1e-07"},
        {0.0, "0"},
        {(double)0.1f, "0.1"},
        {123456.789, "123456.79"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (shortestFloat (c.value).value_or ("none"), juce::String (c.text)) << c.value;
    // Nine significant digits are kept when the float needs them.
    const float nine = 0.100000024f;
    // Eight digits would give 0.10000002, which lies nearer the next float down (about
    // 0.1000000164) than this one (about 0.1000000238), so the ninth digit is what makes it read
    // back unchanged.
    EXPECT_EQ (shortestFloat (nine).value_or (""), "0.100000024");
    // Infinity and NaN have no preset text; the empty optional tells the caller so, instead of a
    // word that a reader would have to parse.
    EXPECT_FALSE (shortestFloat (std::numeric_limits<double>::infinity()).has_value());
    EXPECT_FALSE (shortestFloat (std::nan ("")).has_value());
}

TEST (ShortestFloatTest, IgnoresTheLocaleDecimalComma)
{
    // Passing a null locale only asks for the current one. The answer is copied because a later
    // setlocale call may overwrite the buffer it points to.
    const char* previous = std::setlocale (LC_NUMERIC, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    if (std::setlocale (LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no German locale here";
    // The locale belongs to the whole process, so it is put back before the expectation runs and
    // can't leak into later tests. The skip above needs no restore, as a failed setlocale changes
    // nothing.
    const auto text = shortestFloat (0.25);
    std::setlocale (LC_NUMERIC, saved.c_str());
    EXPECT_EQ (text.value_or (""), "0.25");
}

struct PresetFileTest : test::IsolatedTest
{
    // The test's own files live beside the spec's data folder, not in it, so counting the files
    // here sees only what the test wrote.
    juce::File folder = env.root().getChildFile ("presets");
    PresetSpec spec = fixtureSpec (env.root().getChildFile ("data"));
    void SetUp() override { folder.createDirectory(); }
};

TEST_F (PresetFileTest, CaptureHoldsThePresetFieldsAndFlaggedParametersOnly)
{
    test::PresetState state;
    state.kitName.set ("Kit A");
    state.mix.set ("{\"master\":-2}");
    state.groove.set ("not in presets");
    // The stored double is really about 0.1000000015, the float nearest to 0.1. Capturing has to
    // write it as "0.1" and not with the double's trailing digits.
    state.params->values["drive"] = 0.1f;

    const auto element = captureStateTree (state);
    EXPECT_EQ (element.getType().toString(), "KIRU_VAZEZ_PRESET");
    EXPECT_EQ ((int)element["schemaVersion"], 6);
    const auto fields = element.getChildWithName ("FIELDS");
    const char* presetFields[]{"kitName", "kitPath", "variants",  "inserts",     "embeddedAssets",
                               "tweaks",  "mix",     "mixLegacy", "userSamples", "lane"};
    // Asserted, not expected, because the loop below uses the property count to index presetFields
    // and would run past its end if there were more.
    ASSERT_EQ (fields.getNumProperties(), (int)std::size (presetFields));
    for (int i = 0; i < fields.getNumProperties(); ++i)
        EXPECT_EQ (fields.getPropertyName (i).toString(), presetFields[i]);
    EXPECT_EQ (fields["kitName"].toString(), "Kit A");
    EXPECT_EQ (fields["mix"].toString(), "{\"master\":-2}");

    const auto params = element.getChildWithName ("PARAMS");
    // The state also has a width parameter, but it isn't flagged for presets, so drive is the only
    // child.
    ASSERT_EQ (params.getNumChildren(), 1);
    EXPECT_EQ (params.getChild (0)["id"].toString(), "drive");
    EXPECT_EQ (params.getChild (0)["value"].toString(), "0.1");
}

TEST_F (PresetFileTest, WrittenFileReadsBackAsTheSameStateElement)
{
    test::PresetState state;
    state.kitName.set ("Kit B");
    // Angle brackets, an ampersand, quotes and non-ASCII letters make the round trip depend on XML
    // escaping and on UTF-8 being used both ways.
    state.lane.set ("lane text with <markup> & \"quotes\" and Ünïcode");
    const auto element = captureStateTree (state);
    const auto target = folder.getChildFile ("Mine.kdpreset");

    ASSERT_TRUE (writePresetFile (spec, target, element, {}).wasOk());
    const auto text = target.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    // The leading line feed shows that the root starts its own line right after the declaration.
    // With the check for carriage returns below, this fixes the line endings as plain line feeds.
    EXPECT_TRUE (text.contains ("\n<HALVEK_PRESET formatVersion=\"1\" product=\"KIRU_VAZEZ\""));
    EXPECT_FALSE (text.contains ("\r"));
    EXPECT_TRUE (text.contains ("pluginVersion=\"1.2.3\""));
    EXPECT_FALSE (text.contains ("META"));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary left behind";

    const auto read = readPresetFile (spec, target);
    ASSERT_EQ (read.status, 0);
    EXPECT_TRUE (read.state.isEquivalentTo (element));
    EXPECT_EQ (read.pluginVersion, "1.2.3");
    EXPECT_FALSE (read.meta.isValid());

    // Writing again to the same target must replace the earlier file. An invalid meta tree, as in
    // the first write, leaves the META element out; a valid one is stored and comes back beside
    // the state.
    juce::ValueTree meta ("META");
    meta.setProperty ("author", "me", nullptr);
    ASSERT_TRUE (writePresetFile (spec, target, element, meta).wasOk());
    EXPECT_EQ (readPresetFile (spec, target).meta["author"].toString(), "me");
}

TEST_F (PresetFileTest, EveryDamagedFixtureGivesItsStatusAndItsText)
{
    for (const auto& damaged : test::damagedFiles())
    {
        const auto file = folder.getChildFile (damaged.name);
        ASSERT_TRUE (test::writeBytes (file, damaged.bytes));
        const auto read = readPresetFile (spec, file);
        EXPECT_EQ (read.status, damaged.status) << damaged.name;
        // A failed read must hand back no state at all, so a caller can't apply half of a damaged
        // document by mistake.
        EXPECT_FALSE (read.state.isValid()) << damaged.name;
    }
    struct Text
    {
        int status;
        const char* text;
    };
    // Statuses 3 and 7 are separate results that share one message, so the number says more than
    // the text does.
    const Text texts[]{
        {1, "The preset file no longer exists."}, {2, "The file is too large to be a preset."},
        {3, "The file is not a valid preset."},   {4, "That preset belongs to another plugin."},
        {7, "The file is not a valid preset."},
    };
    for (const auto& t : texts)
        EXPECT_EQ (presetStatusText (t.status), t.text);
}

TEST_F (PresetFileTest, MissingFolderOrOtherNonFileIsMissing)
{
    EXPECT_EQ (readPresetFile (spec, folder.getChildFile ("none.kdpreset")).status, 1);
    EXPECT_EQ (readPresetFile (spec, folder).status, 1);
    EXPECT_EQ (readPresetFile (spec, juce::File()).status, 1);
    // A device can be opened like a file but /dev/zero has no end, so it has to be turned away
    // before reading. It gets the same status as a path that doesn't exist.
    EXPECT_EQ (readPresetFile (spec, juce::File ("/dev/zero")).status, 1);
}

TEST_F (PresetFileTest, SizeCapIsTheSpecsOrEightMebibytes)
{
    const auto doc = test::presetDocument (test::fixtureTag, {{"kitName", "Kit A"}});
    auto exact = doc;
    // Spaces after the root element are legal XML, so padding brings the file to the cap without
    // changing what it means.
    exact.resize ((size_t)PresetSpec::defaultMaxBytes, ' ');
    const auto file = folder.getChildFile ("exact.kdpreset");
    file.replaceWithData (exact.data(), exact.size());
    EXPECT_EQ (readPresetFile (spec, file).status, 0) << "a file of exactly the cap is read";

    auto small = spec;
    // One byte below the document's length is the smallest step that trips the limit. A cap of
    // zero or less selects the default instead of refusing everything, as the later cases show.
    small.maxPresetBytes = (juce::int64)doc.size() - 1;
    const auto docFile = folder.getChildFile ("doc.kdpreset");
    docFile.replaceWithData (doc.data(), doc.size());
    EXPECT_EQ (readPresetFile (small, docFile).status, 2);
    small.maxPresetBytes = 0;
    EXPECT_EQ (readPresetFile (small, docFile).status, 0);
    small.maxPresetBytes = -5;
    EXPECT_EQ (small.maxBytes(), PresetSpec::defaultMaxBytes);
}

TEST_F (PresetFileTest, ByteOrderMarkAndBinaryFormsParse)
{
    const auto doc = test::presetDocument (test::fixtureTag, {{"kitName", "Kit A"}});
    // The parser has to pass both the three bytes of the mark and the white space that follows
    // them before it looks for markup.
    const auto withMark = std::string ("\xef\xbb\xbf \n\t") + doc;
    const auto fromMark = presetFromTree (spec, parsePresetXml (withMark.data(), withMark.size()));
    ASSERT_EQ (fromMark.status, 0);
    EXPECT_EQ (fromMark.state.getChildWithName ("FIELDS")["kitName"].toString(), "Kit A");

    juce::MemoryOutputStream binary;
    // JUCE's binary tree form goes through the same parser as the text, and must give an
    // equivalent state.
    parsePresetXml (doc.data(), doc.size()).writeToStream (binary);
    const auto fromBinary = presetFromTree (spec, parsePresetXml (binary.getData(), binary.getDataSize()));
    ASSERT_EQ (fromBinary.status, 0);
    EXPECT_TRUE (fromBinary.state.isEquivalentTo (fromMark.state));

    // The binary form after trailing bytes, or cut short, is refused by the stream check.
    auto longer = juce::MemoryBlock (binary.getData(), binary.getDataSize());
    longer.append ("x", 1);
    EXPECT_FALSE (parsePresetXml (longer.getData(), longer.getSize()).isValid());
    EXPECT_FALSE (parsePresetXml (binary.getData(), binary.getDataSize() - 3).isValid());
}

TEST_F (PresetFileTest, ProductAttributeDecidesOtherProductButMayBeMissing)
{
    // An empty buffer, even a null one, must lead to status 3 and not to a crash.
    auto tree = parsePresetXml (nullptr, 0);
    EXPECT_EQ (presetFromTree (spec, tree).status, 3);
    const auto doc = test::presetDocument (test::fixtureTag, {{"kitName", "Kit A"}});
    tree = parsePresetXml (doc.data(), doc.size());
    tree.removeProperty ("product", nullptr);
    EXPECT_EQ (presetFromTree (spec, tree).status, 0);
    tree.setProperty ("product", "", nullptr);
    EXPECT_EQ (presetFromTree (spec, tree).status, 0);
    tree.setProperty ("product", "OTHER", nullptr);
    EXPECT_EQ (presetFromTree (spec, tree).status, 4);
    tree.setProperty ("product", test::fixtureTag, nullptr);
    // The child outlives its temporary parent because a ValueTree holds a counted reference. Its
    // type "x" isn't the preset root, which gives status 3.
    EXPECT_EQ (
        presetFromTree (spec, juce::ValueTree ("PRESET").getOrCreateChildWithName ("x", nullptr)).status, 3);
}

TEST_F (PresetFileTest, WritingWhereNoFileCanBeCreatedFailsAndLeavesNothing)
{
    // A file where the folder should be makes the write fail even for root.
    const auto blocker = folder.getChildFile ("blocker");
    blocker.replaceWithText ("x");
    const auto target = blocker.getChildFile ("Mine.kdpreset");
    test::PresetState state;
    const auto result = writePresetFile (spec, target, captureStateTree (state), {});
    ASSERT_TRUE (result.failed());
    EXPECT_TRUE (
        result.getErrorMessage().startsWith ("Couldn't create a file in " + blocker.getFullPathName()));
    EXPECT_TRUE (result.getErrorMessage().endsWith (" (no write access?)"));
    // The one entry is the blocker itself, so the failed write left neither a target nor a
    // temporary file.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (PresetFileTest, ApplyingSetsPresetFieldsAndFlaggedKnownParametersAsOneStep)
{
    test::PresetState state;
    state.groove.set ("keep");
    // Three entries must have no effect: groove isn't a preset field, width isn't flagged for
    // presets and the state knows no parameter called unknown.
    const auto doc = test::presetDocument (test::fixtureTag, {{"kitName", "Kit A"}, {"groove", "ignored"}},
                                           {{"drive", 0.25}, {"width", 0.0}, {"unknown", 3.0}});
    const auto read = presetFromTree (spec, parsePresetXml (doc.data(), doc.size()));
    ASSERT_EQ (read.status, 0);

    // Counted here because the earlier groove change may have added steps of its own.
    const int undoBefore = state.undoCount();
    int presetListeners = 0;
    state.addPresetListener ([&] { ++presetListeners; });
    ASSERT_TRUE (state.applyPreset (read.state));
    EXPECT_EQ (state.kitName.get(), "Kit A");
    EXPECT_EQ (state.groove.get(), "keep");
    EXPECT_DOUBLE_EQ (state.params->values["drive"], 0.25);
    EXPECT_DOUBLE_EQ (state.params->values["width"], 1.0);
    EXPECT_EQ (state.undoCount(), undoBefore + 1);
    EXPECT_EQ (presetListeners, 1);

    // The same document again changes nothing: no step, but listeners still hear it.
    ASSERT_TRUE (state.applyPreset (read.state));
    EXPECT_EQ (state.undoCount(), undoBefore + 1);
    EXPECT_EQ (presetListeners, 2);

    // Only fields: parameters keep their values.
    auto onlyFields = read.state.createCopy();
    // Works on a deep copy, since a plain ValueTree copy shares its data and removing PARAMS would
    // change read.state too.
    onlyFields.removeChild (onlyFields.getChildWithName ("PARAMS"), nullptr);
    state.params->values["drive"] = 0.75;
    ASSERT_TRUE (state.applyPreset (onlyFields));
    EXPECT_DOUBLE_EQ (state.params->values["drive"], 0.75);

    ASSERT_EQ (state.undoCount(), undoBefore + 1);
    // The repeated and fields-only applies added no step, so a single undo goes back past the
    // first apply to the empty kit name.
    state.undo();
    EXPECT_EQ (state.kitName.get(), "");
    EXPECT_FALSE (state.applyPreset (juce::ValueTree ("OTHER_PRESET")));
}
} // namespace
} // namespace halvek
