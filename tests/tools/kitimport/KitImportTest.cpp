// The Hydrogen kit converter on generated kit folders: each odd input a reader meets (missing and
// unreadable samples, empty instruments, overlapping and repeated velocity ranges, 8-bit, 32-bit
// float, AIFF and FLAC samples, paths out of the folder, broken XML) either converts into a kit
// whose layers and stored samples are what the input says, or fails with the "path: problem"
// text and leaves nothing behind.
#include "tools/kitimport/KitImport.h"
#include "kit/container/KitText.h"
#include "kit/reader/KitReader.h"
#include "sampler/samples/BlockDecoding.h"
#include "sampler/samples/testing/PackWriter.h"
#include "tests/support/TestEnvironment.h"
#include "tests/tools/kitimport/HydrogenFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace halvek::test
{
namespace
{
using tools::kitimport::importKit;
using tools::kitimport::ImportOptions;

// Reads the kit back through the sampler's own reader, so the tests judge the file the converter
// wrote and not its report. The resolver answers each request with an empty string.
sampler::KitDescription readConverted (const std::filesystem::path& path)
{
    const sampler::KitResolver resolver = [] (const std::string&, const std::string&)
    { return std::string(); };
    return sampler::readKitDescription (path.string(), resolver, nullptr);
}

// The reference points into the kit passed in, so that kit must outlive it; a temporary would
// leave it dangling. An unknown id throws, which fails the test with the id in its message.
const sampler::Piece& pieceNamed (const sampler::KitDescription& kit, const std::string& id)
{
    for (const auto& piece : kit.pieces)
        if (piece.id == id)
            return piece;
    throw std::runtime_error ("no piece " + id);
}

// A take's samples as the instrument decodes them from the pack, one vector a channel.
std::vector<std::vector<float>> decodedTake (const std::filesystem::path& kitFile,
                                             const std::string& entryName)
{
    // The pack stays open to the end of the function, since the entry and the blocks decoded below
    // are read through it.
    const auto pack = sampler::SamplesFile::open (kitFile.string());
    const auto* entry = pack->entry (entryName);
    if (entry == nullptr)
        throw std::runtime_error (entryName + ": not in the pack");
    // Full length from the start, because the blocks are decoded straight into their places in
    // these vectors.
    std::vector<std::vector<float>> channels (entry->channels,
                                              std::vector<float> ((std::size_t)entry->frames));
    sampler::DecodeScratch scratch;
    for (int block = 0; block < (int)entry->blockOffsets.size(); ++block)
    {
        // Blocks lie end to end, framesPerBlock frames apart: block 2 starts at frame 2 *
        // framesPerBlock.
        const auto first = (std::size_t)block * (std::size_t)entry->framesPerBlock;
        // A mono take has no second vector to point into, so its right output is null. Just two
        // outputs are filled, which fits packs made from sources of at most two channels.
        sampler::ChannelOutputs outputs{channels[0].data() + first,
                                        entry->channels > 1 ? channels[1].data() + first : nullptr};
        if (!sampler::decodeBlock (scratch, *pack, *entry, block, outputs))
            throw std::runtime_error (entryName + ": block " + std::to_string (block) + " does not decode");
    }
    return channels;
}

// The value a stored integer sample stands for.
float valueOf (std::int32_t stored, int bits)
{
    // The same scale as HydrogenFixture::writeWav: 16384 at 16 bits is 0.5. Up to 24 bits the
    // float is exact, which is why the tests can compare with equality.
    return (float)std::ldexp ((double)stored, 1 - bits);
}

// What convert() hands back: the description for its pieces and layers, and the path for opening
// the stored samples again.
struct Converted
{
    std::filesystem::path file;
    sampler::KitDescription kit;
};

// Gives each test a kit folder to fill and an output path, both under the test's own root. A file
// written as "../outside.wav" therefore leaves the kit folder but stays within that root. A test
// fills the fixture first, then calls convert() when it expects a kit or failure() when it expects
// an error.
class KitImportTest : public IsolatedTest
{
protected:
    HydrogenFixture fixture{env.root().getChildFile ("hydrogen")};
    // Just a path: nothing here makes the folder, so a test that needs a file in it beforehand
    // creates it.
    std::filesystem::path out{env.root().getChildFile ("out").getFullPathName().toStdString()};

    std::filesystem::path folder() const { return fixture.folder.getFullPathName().toStdString(); }
    std::string xmlPath() const { return (folder() / "drumkit.xml").string(); }

    // The name is passed explicitly, so the result is Fixture.hkit whatever the XML calls the kit.
    // Tests about the kit's own name fill in their options themselves and leave the name out.
    Converted convert (const std::string& name = "Fixture")
    {
        ImportOptions options;
        options.kitFolder = folder();
        options.outFolder = out;
        options.name = name;
        const auto report = importKit (options);
        return {report.kitFile, readConverted (report.kitFile)};
    }

    // The conversion's error text; empty when it converted.
    std::string failure()
    {
        try
        {
            // This also reads the finished kit back, so a kit that converts but cannot be loaded
            // gives an error text as well.
            convert();
        }
        catch (const std::exception& e)
        {
            return e.what();
        }
        return {};
    }

    // Nothing at all in the output folder, not even a temporary file.
    bool outputEmpty() const
    {
        // A converter that fails early may not have made the folder at all, and that counts as
        // empty too. The error_code overloads report trouble without throwing out of the check.
        std::error_code error;
        return !std::filesystem::exists (out, error) || std::filesystem::is_empty (out, error);
    }

    // One instrument with one layer, whose default range of 0 to 1 covers all velocities. The
    // sample file itself is left to the test.
    void oneKick (const std::string& file) { fixture.writeKit ({{"Kick", {{file}}}}); }
};

// One broken kit folder and the message it must give. The build step is a function because the
// table is made before there is any fixture to write into.
struct FailingCase
{
    const char* name;
    std::function<void (HydrogenFixture&)> build;
    // The expected text, with "$KIT" for the kit folder.
    const char* error;
};

class FailingInputs : public KitImportTest, public ::testing::WithParamInterface<FailingCase>
{
};

TEST_P (FailingInputs, FailWithThePathAndTheProblemAndLeaveNothing)
{
    const auto& c = GetParam();
    c.build (fixture);
    // The kit folder differs from test to test, so its path is put into the expected text at run
    // time.
    const auto expected = juce::String (c.error).replace ("$KIT", folder().string()).toStdString();
    // The whole message is compared. A conversion that wrongly succeeds gives an empty text and
    // fails here as well.
    EXPECT_EQ (failure(), expected);
    EXPECT_TRUE (outputEmpty());
}

// A tenth of a second at 48 kHz, loudest at its first frame. It serves wherever a test needs some
// valid sample and its contents do not matter.
const IntegerChannel kick = hitSignal (4800, 16);

INSTANTIATE_TEST_SUITE_P (
    OddInputs, FailingInputs,
    ::testing::Values (
        FailingCase{"MissingSample",
                    [] (HydrogenFixture& f) {
                        // The description names a file that is not written.
                        f.writeKit ({{"Kick", {{"gone.wav"}}}});
                    },
                    "$KIT/gone.wav: cannot open"},
        FailingCase{"NoDrumkitXml", [] (HydrogenFixture&) {}, "$KIT/drumkit.xml: no such file"},
        FailingCase{"NotADrumKit",
                    [] (HydrogenFixture& f) { f.writeText ("drumkit.xml", "<song><name>x</name></song>"); },
                    "$KIT/drumkit.xml: not a Hydrogen drum kit (its root element is <song>)"},
        FailingCase{"OnlyEmptyInstruments",
                    [] (HydrogenFixture& f) {
                        // With every instrument empty the conversion fails. One empty instrument
                        // beside a filled one is merely left out, as
                        // AnEmptyInstrumentIsLeftOutAndSaidSo shows.
                        f.writeKit ({{"Kick", {}}, {"Snare", {}}});
                    },
                    "$KIT/drumkit.xml: no instrument has a sample"},
        FailingCase{
            "PathUpAndOut",
            [] (HydrogenFixture& f)
            {
                // The file is really there and readable, so the error can come from its place
                // alone and not from a failed open.
                f.writeWav ("../outside.wav", {kick}, 16);
                f.writeKit ({{"Kick", {{"../outside.wav"}}}});
            },
            "$KIT/drumkit.xml: instrument 1 (Kick): ../outside.wav: a sample path outside the kit folder"},
        FailingCase{
            "AbsolutePath",
            [] (HydrogenFixture& f) {
                // An absolute path to a file that Linux systems have, so here too the refusal
                // cannot be put down to a missing file.
                f.writeKit ({{"Kick", {{"/etc/passwd"}}}});
            },
            "$KIT/drumkit.xml: instrument 1 (Kick): /etc/passwd: a sample path outside the kit folder"},
        FailingCase{"LinkOut",
                    [] (HydrogenFixture& f)
                    {
                        f.writeWav ("../outside.wav", {kick}, 16);
                        // The link's own name looks harmless: it has no ".." and lies in the kit
                        // folder. Its place outside shows only when the link is followed.
                        f.folder.getSiblingFile ("outside.wav")
                            .createSymbolicLink (f.folder.getChildFile ("link.wav"), true);
                        f.writeKit ({{"Kick", {{"link.wav"}}}});
                    },
                    "$KIT/drumkit.xml: instrument 1 (Kick): link.wav: a sample path outside the kit folder"},
        FailingCase{"TextNamedWav",
                    [] (HydrogenFixture& f)
                    {
                        // The name says WAV and the contents are plain text, so the error depends
                        // on the converter looking at the bytes.
                        f.writeText ("kick.wav",
                                     "not audio at all, only text that is long enough to look at");
                        f.writeKit ({{"Kick", {{"kick.wav"}}}});
                    },
                    "$KIT/kick.wav: not a WAV, AIFF or FLAC file"},
        FailingCase{"ThreeChannels",
                    [] (HydrogenFixture& f)
                    {
                        f.writeWav ("kick.wav", {kick, kick, kick}, 16);
                        f.writeKit ({{"Kick", {{"kick.wav"}}}});
                    },
                    "$KIT/kick.wav: 3 channels (at most 2)"},
        FailingCase{"NumberThatIsText",
                    [] (HydrogenFixture& f)
                    {
                        f.writeWav ("kick.wav", {kick}, 16);
                        // Written by hand because writeKit takes its ranges as numbers and cannot
                        // produce "abc".
                        f.writeText ("drumkit.xml",
                                     "<drumkit_info><instrumentList><instrument><name>Kick</name>"
                                     "<layer><filename>kick.wav</filename><min>abc</min></layer>"
                                     "</instrument></instrumentList></drumkit_info>");
                    },
                    "$KIT/drumkit.xml: instrument 1 (Kick): <min> abc is not a number"},
        FailingCase{
            "TwoMicrophoneComponents",
            [] (HydrogenFixture& f)
            {
                f.writeWav ("kick.wav", {kick}, 16);
                // The same component goes in twice, since it is having more than one that the
                // message is about.
                const std::string component =
                    "<instrumentComponent><layer><filename>kick.wav</filename></layer>"
                    "</instrumentComponent>";
                f.writeText ("drumkit.xml", "<drumkit_info><instrumentList><instrument><name>Kick</name>" +
                                                component + component +
                                                "</instrument></instrumentList></drumkit_info>");
            },
            "$KIT/drumkit.xml: instrument 1 (Kick): layers for several microphones (instrument components), "
            "which this reader does not take"},
        FailingCase{"DeepNesting",
                    [] (HydrogenFixture& f)
                    {
                        // A hundred open elements, well past the limit of 64. They are not closed
                        // either, so the expected text also shows that the depth limit is met
                        // before the mismatched end tag is reported.
                        std::string deep;
                        for (int i = 0; i < 100; ++i)
                            deep += "<a>";
                        f.writeText ("drumkit.xml", "<drumkit_info>" + deep + "</drumkit_info>");
                    },
                    "$KIT/drumkit.xml: nested deeper than 64 elements"}),
    [] (const auto& info) { return std::string (info.param.name); });

// The XML parser's own words follow "not XML: ": only the start is the converter's.
TEST_F (KitImportTest, TheXmlParsersProblemFollowsThePath)
{
    // The instrumentList is not closed, so the root's end tag does not match.
    fixture.writeText ("drumkit.xml", "<drumkit_info><name>x</name><instrumentList></drumkit_info>");
    const auto text = failure();
    // Searching backwards from position 0 can match just at the start, which makes this a test for
    // a prefix. The parser's wording after it is not fixed here, and the next line asks merely
    // that there is some.
    EXPECT_EQ (text.rfind (xmlPath() + ": not XML: ", 0), 0u) << text;
    EXPECT_GT (text.size(), (xmlPath() + ": not XML: ").size()) << text;
}

TEST_F (KitImportTest, AnEmptyInstrumentIsLeftOutAndSaidSo)
{
    fixture.writeWav ("kick.wav", {kick}, 16);
    fixture.writeKit ({{"Kick", {{"kick.wav"}}}, {"15", {}}});
    // No name is set, so the file takes the one in the XML, which writeKit gives as "Fixture Kit"
    // by default.
    ImportOptions options;
    options.kitFolder = folder();
    options.outFolder = out;
    const auto report = importKit (options);
    EXPECT_EQ (report.kitFile, out / "Fixture Kit.hkit");
    EXPECT_EQ (report.warnings, std::vector<std::string>{"1 instrument without a sample left out"});
    const auto kit = readConverted (report.kitFile);
    ASSERT_EQ (kit.pieces.size(), 1u);
    EXPECT_EQ (kit.pieces[0].id, "kick");
}

// A take's level in the kit: the trim of the piece's first take.
float firstTrimDb (const sampler::KitDescription& kit, const std::string& piece)
{
    // Takes the first element at each level without checking, so the piece must have at least one
    // variant, articulation, alteration, layer and take.
    return pieceNamed (kit, piece).variants[0].articulations[0].alterations[0].layers[0].robins[0].trimDb;
}

// The drums set the kit's level, so that kits converted from different sources play alike: a hot
// percussion take (ForzeeStereo's stick click peaks 10 dB over its drums) neither makes the whole
// kit quiet nor peaks over the drums' loudest hit.
TEST_F (KitImportTest, TheDrumsSetTheKitsLevelAndAHotterPercussionTakeIsBroughtDownToTheirs)
{
    // Three takes whose peaks are known fractions of full scale: about -6 dB, -12 dB and -0.1 dB.
    // "Stick" is read as percussion, the other two as drums.
    fixture.writeWav ("kick.wav", {hitSignal (4800, 24, 0.5)}, 24);
    fixture.writeWav ("snare.wav", {hitSignal (4800, 24, 0.25)}, 24);
    fixture.writeWav ("stick.wav", {hitSignal (4800, 24, 0.99)}, 24);
    fixture.writeKit ({{"Kick", {{"kick.wav"}}}, {"Snare", {{"snare.wav"}}}, {"Stick", {{"stick.wav"}}}});
    const auto converted = convert();
    // Source peak plus trim is the level at which a take plays. For the kick that is -6.02 dB plus
    // a trim near -1.98 dB, which makes -8 dB.
    const auto peakDb = [] (double peak) { return 20.0 * std::log10 (peak); };
    // The kick, the drums' loudest hit, peaks at -8 dBFS; the snare keeps its 6 dB below it.
    EXPECT_NEAR (peakDb (0.5) + firstTrimDb (converted.kit, "kick"), -8.0, 0.06);
    // Equal trims keep the distance between the two drums as the source had it.
    EXPECT_NEAR (firstTrimDb (converted.kit, "snare"), firstTrimDb (converted.kit, "kick"), 0.01);
    // The stick needs a trim of its own, near -7.91 dB. With the drums' trim it would peak at
    // about -2 dB, well over the kick.
    EXPECT_NEAR (peakDb (0.99) + firstTrimDb (converted.kit, "stick"), -8.0, 0.06);
}

TEST_F (KitImportTest, TheContentRecordNamesTheEditionACatalogueCutFromTheKitNames)
{
    fixture.writeWav ("kick.wav", {kick}, 16);
    oneKick ("kick.wav");
    const auto converted = convert();
    // The record lies inside the kit file and is addressed as though that file were a folder.
    const auto text = sampler::readKitText (converted.file.string() + "/content.json", nullptr);
    ASSERT_TRUE (text.has_value());
    const auto record = nlohmann::json::parse (*text);
    // A record without a label yields the empty default, so the comparison fails plainly instead
    // of throwing.
    EXPECT_EQ (record.value ("label", ""), "1.0");
}

// The layers as the XML gives them and the velocity layers the kit must have. The expected ones
// are sorted by velocity, whatever the order in the file.
struct RangeCase
{
    const char* name;
    std::vector<FixtureLayer> layers;
    // Per MIDI velocity layer: low, high, and the files of its takes.
    std::vector<std::tuple<int, int, std::vector<std::string>>> expected;
};

class VelocityRanges : public KitImportTest, public ::testing::WithParamInterface<RangeCase>
{
};

// Hydrogen plays, for a velocity v, the first layer (in file order) whose range holds v / 127, and
// the nearest layer when none does; layers of one range are round robins here.
TEST_P (VelocityRanges, EveryVelocityPlaysTheLayerHydrogenPlays)
{
    const auto& c = GetParam();
    // The files hold the same sound, so the take names are what tells the layers apart.
    for (const auto& layer : c.layers)
        fixture.writeWav (layer.file, {kick}, 16);
    fixture.writeKit ({{"Kick", c.layers}});
    const auto converted = convert();
    const auto& layers =
        pieceNamed (converted.kit, "kick").variants[0].articulations[0].alterations[0].layers;
    // The counts are asserted before the loops, as these index both lists side by side.
    ASSERT_EQ (layers.size(), c.expected.size());
    for (std::size_t i = 0; i < layers.size(); ++i)
    {
        const auto& [low, high, files] = c.expected[i];
        EXPECT_EQ (layers[i].low, low) << i;
        EXPECT_EQ (layers[i].high, high) << i;
        ASSERT_EQ (layers[i].robins.size(), files.size()) << i;
        // Takes of one layer are compared in file order. Each is stored under its piece's folder
        // without the extension, so a.wav becomes "kick/a".
        for (std::size_t t = 0; t < files.size(); ++t)
            EXPECT_EQ (layers[i].robins[t].files[0], "kick/" + files[t]) << i << " " << t;
    }
}

// A bound b falls at velocity b * 127. For 0.5 that is 63.5, so 63 plays the lower layer and 64
// the upper. For 0.4 it is 50.8: with b.wav first in the file it wins from 51 on, leaving a.wav 1
// to 50. In "Nested" a.wav comes first and covers everything, so b.wav is not in the kit at all.
// In "Reversed" a minimum above the maximum still gives the full range.
INSTANTIATE_TEST_SUITE_P (
    OddInputs, VelocityRanges,
    ::testing::Values (
        RangeCase{"Tiled", {{"a.wav", 0.0, 0.5}, {"b.wav", 0.5, 1.0}}, {{1, 63, {"a"}}, {64, 127, {"b"}}}},
        // 0.4 .. 0.5 belongs to both; the first in the file wins it.
        RangeCase{
            "Overlapping", {{"a.wav", 0.0, 0.5}, {"b.wav", 0.4, 1.0}}, {{1, 63, {"a"}}, {64, 127, {"b"}}}},
        RangeCase{"OverlappingLaterFirst",
                  {{"b.wav", 0.4, 1.0}, {"a.wav", 0.0, 0.5}},
                  {{1, 50, {"a"}}, {51, 127, {"b"}}}},
        // 57 / 127 lies nearer 0.3, 58 / 127 nearer 0.6.
        RangeCase{"Gap", {{"a.wav", 0.0, 0.3}, {"b.wav", 0.6, 1.0}}, {{1, 57, {"a"}}, {58, 127, {"b"}}}},
        RangeCase{"SameRangeTwice",
                  {{"a.wav", 0.0, 0.5}, {"b.wav", 0.5, 1.0}, {"c.wav", 0.5, 1.0}},
                  {{1, 63, {"a"}}, {64, 127, {"b", "c"}}}},
        RangeCase{"Nested", {{"a.wav", 0.0, 1.0}, {"b.wav", 0.4, 0.6}}, {{1, 127, {"a"}}}},
        RangeCase{"Reversed", {{"a.wav", 1.0, 0.0}}, {{1, 127, {"a"}}}}),
    [] (const auto& info) { return std::string (info.param.name); });

// One source format: how to write the sample, which values must come out of the pack, and the
// width and kind in which the pack must hold them.
struct FormatCase
{
    const char* name;
    std::function<void (HydrogenFixture&, const char* file)> write;
    // The values the instrument must decode, one vector a channel.
    std::function<std::vector<std::vector<float>>()> expected;
    // The width in the pack, which is not that of the source for 8-bit samples: these are stored
    // in 16 bits.
    int storedBits;
    bool storedFloat;
};

class SampleFormats : public KitImportTest, public ::testing::WithParamInterface<FormatCase>
{
};

// Integer samples stay exact (8-bit ones widened to 16 bits), floating-point ones stay floats.
TEST_P (SampleFormats, TheStoredSamplesAreTheSourceValues)
{
    const auto& c = GetParam();
    // The extension says nothing about the format, so the converter has to recognise it from the
    // contents.
    c.write (fixture, "kick.sample");
    oneKick ("kick.sample");
    const auto converted = convert();
    const auto& take =
        pieceNamed (converted.kit, "kick").variants[0].articulations[0].alterations[0].layers[0].robins[0];
    // Opened here for the entry's stored format. The samples themselves are decoded separately by
    // decodedTake.
    const auto pack = sampler::SamplesFile::open (converted.file.string());
    const auto* entry = pack->entry (take.files[0]);
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ ((int)entry->bits, c.storedBits);
    EXPECT_EQ (entry->floatFlag, c.storedFloat);
    EXPECT_EQ (entry->codec, c.storedFloat ? 0 : 1);
    const auto decoded = decodedTake (converted.file, take.files[0]);
    const auto expected = c.expected();
    ASSERT_EQ (decoded.size(), expected.size());
    for (std::size_t ch = 0; ch < expected.size(); ++ch)
    {
        ASSERT_EQ (decoded[ch].size(), expected[ch].size());
        // Counts the differences so that a broken format gives one message per channel and not
        // thousands. The comparison has no tolerance: a single changed bit is an error.
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < expected[ch].size(); ++i)
            wrong += decoded[ch][i] != expected[ch][i] ? 1 : 0;
        EXPECT_EQ (wrong, 0u) << "channel " << ch;
    }
}

using Channels = std::vector<std::vector<float>>;

// Scales by the source's width, which also suits 8-bit samples stored in 16 bits: 100 / 128 and
// 25600 / 32768 are both 0.78125.
std::vector<float> values (const IntegerChannel& channel, int bits)
{
    std::vector<float> out;
    for (const auto v : channel)
        out.push_back (valueOf (v, bits));
    return out;
}

// Decaying tones starting at their loudest frame, so no lead-in is cut from them.
const IntegerChannel eightBit = hitSignal (6000, 8, 0.9, 0, 180.0);
const IntegerChannel sixteen = hitSignal (9000, 16, 0.7, 0, 210.0);
const IntegerChannel twentyFour = hitSignal (9000, 24, 0.8, 0, 330.0);
// Another pitch and level than the left channel, so that swapped or doubled channels would show.
const IntegerChannel twentyFourRight = hitSignal (9000, 24, 0.5, 0, 440.0);
const std::vector<float> floats = []
{
    auto hit = floatHit (7000, 1.5); // louder than full scale: a float file may hold that
    // A single frame far below -1, beyond the tone's own peak, so that limiting to full scale
    // would be seen. The value has an exact float form and can be compared with equality.
    hit[100] = -2.25f;
    return hit;
}();

// One row is written at 44100 Hz and must keep its number of frames, so a conversion to another
// rate would fail the size check. The stereo rows use two different signals to fix the channel
// order.
INSTANTIATE_TEST_SUITE_P (
    OddInputs, SampleFormats,
    ::testing::Values (
        FormatCase{"EightBitWav",
                   [] (HydrogenFixture& f, const char* file) { f.writeWav (file, {eightBit}, 8); },
                   [] { return Channels{values (eightBit, 8)}; }, 16, false},
        FormatCase{"SixteenBitWav",
                   [] (HydrogenFixture& f, const char* file) { f.writeWav (file, {sixteen}, 16, 44100); },
                   [] { return Channels{values (sixteen, 16)}; }, 16, false},
        FormatCase{"StereoTwentyFourBitWav",
                   [] (HydrogenFixture& f, const char* file) {
                       f.writeWav (file, {twentyFour, twentyFourRight}, 24);
                   },
                   [] {
                       return Channels{values (twentyFour, 24), values (twentyFourRight, 24)};
                   },
                   24, false},
        FormatCase{"FloatWav",
                   [] (HydrogenFixture& f, const char* file) { f.writeFloatWav (file, {floats}); },
                   [] { return Channels{floats}; }, 32, true},
        FormatCase{"SixteenBitAiff",
                   [] (HydrogenFixture& f, const char* file) { f.writeAiff (file, {sixteen}, 16); },
                   [] { return Channels{values (sixteen, 16)}; }, 16, false},
        FormatCase{"TwentyFourBitAiff",
                   [] (HydrogenFixture& f, const char* file) { f.writeAiff (file, {twentyFour}, 24); },
                   [] { return Channels{values (twentyFour, 24)}; }, 24, false},
        FormatCase{"TwentyFourBitFlac",
                   [] (HydrogenFixture& f, const char* file) {
                       f.writeFlac (file, {twentyFour, twentyFourRight}, 24);
                   },
                   [] {
                       return Channels{values (twentyFour, 24), values (twentyFourRight, 24)};
                   },
                   24, false}),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (KitImportTest, APannedMonoInstrumentBecomesAStereoTakeWithThePanInItsSides)
{
    fixture.writeWav ("kick.wav", {twentyFour}, 24);
    // Mono in the source: the second channel of the result can come only from the pan.
    FixtureInstrument panned{"Kick", {{"kick.wav"}}};
    panned.panLeft = 1.0;
    panned.panRight = 0.5;
    fixture.writeKit ({panned});
    const auto converted = convert();
    const auto& piece = pieceNamed (converted.kit, "kick");
    // The piece must declare itself stereo as well, beside the take holding two channels.
    EXPECT_TRUE (piece.stems[0].stereo);
    const auto decoded = decodedTake (
        converted.file, piece.variants[0].articulations[0].alterations[0].layers[0].robins[0].files[0]);
    ASSERT_EQ (decoded.size(), 2u);
    // Every 97th frame is enough to see a wrong gain, and keeps a failure's output short.
    for (std::size_t i = 0; i < twentyFour.size(); i += 97)
    {
        EXPECT_EQ (decoded[0][i], valueOf (twentyFour[i], 24)) << i;
        // Half of an odd 24-bit value lies between two steps: 3 becomes 1.5. The tolerance is one
        // step, 1 / 2^23, while the left side at full gain must match exactly.
        EXPECT_NEAR (decoded[1][i], 0.5f * valueOf (twentyFour[i], 24), 1.0f / 8388608.0f) << i;
    }
}

TEST_F (KitImportTest, ATakeStartsOneMillisecondBeforeItsStrokeNotAtTheRoomNoiseBeforeIt)
{
    // 20 ms of quiet (a hiss at -70 dB of the hit), then the stroke.
    auto hit = hitSignal (4800, 24, 0.8, 960);
    // Fills the 960 silent frames, 20 ms at 48 kHz, with a value that changes sign at each frame.
    // It is not zero, so a converter that looked for the first sounding frame would start the take
    // far too early.
    for (int i = 0; i < 960; ++i)
        hit[(std::size_t)i] = (i % 2 == 0 ? 1 : -1) * 2600;
    fixture.writeWav ("kick.wav", {hit}, 24);
    oneKick ("kick.wav");
    const auto converted = convert();
    const auto decoded = decodedTake (converted.file, "kick/kick");
    // Of the 960 frames before the stroke 48 remain, one millisecond, which leaves 4800 - 960 + 48
    // = 3888.
    ASSERT_EQ (decoded[0].size(), hit.size() - 960 + 48);
    // Faded in over the millisecond kept, then the stroke exactly.
    EXPECT_LT (std::abs (decoded[0][0]), valueOf (2600, 24));
    // 912 frames were cut from the front, so frame 48 of the take is frame 960 of the source, and
    // frame 1000 is frame 1912.
    EXPECT_EQ (decoded[0][48], valueOf (hit[960], 24));
    EXPECT_EQ (decoded[0][1000], valueOf (hit[1912], 24));
}

TEST_F (KitImportTest, AnAiffFileNamedWavAndTheOldOneSampleFormConvert)
{
    // The extension is wrong on purpose: what counts is that the bytes are AIFF.
    fixture.writeAiff ("snare.wav", {sixteen}, 16);
    fixture.writeWav ("kick.wav", {kick}, 16);
    // No layers, just the file name on the instrument itself, which writeKit puts out as a bare
    // filename element.
    FixtureInstrument old{"Kick"};
    old.sample = "kick.wav";
    fixture.writeKit ({old, {"Snare", {{"snare.wav"}}}});
    const auto converted = convert();
    ASSERT_EQ (converted.kit.pieces.size(), 2u);
    const auto& layers =
        pieceNamed (converted.kit, "kick").variants[0].articulations[0].alterations[0].layers;
    ASSERT_EQ (layers.size(), 1u);
    // The old form has no velocity range, so its sample must answer the whole range from 1 to 127.
    EXPECT_EQ (layers[0].low, 1);
    EXPECT_EQ (layers[0].high, 127);
    EXPECT_EQ (decodedTake (converted.file, "snare/snare")[0], values (sixteen, 16));
}

TEST_F (KitImportTest, ALatinOneDescriptionKeepsItsAccentedNames)
{
    fixture.writeWav ("kick.wav", {kick}, 16);
    // The bytes e9 and e0 are accented letters in Latin-1 and not valid UTF-8 as they stand here.
    // The literal is split before "dale" because "d" and "a" are hexadecimal digits and would be
    // read as part of the escape.
    fixture.writeText ("drumkit.xml",
                       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><drumkit_info><name>Caf\xe9</name>"
                       "<instrumentList><instrument><name>Grosse caisse \xe0 p\xe9"
                       "dale</name>"
                       "<filename>kick.wav</filename></instrument></instrumentList></drumkit_info>");
    ImportOptions options;
    options.kitFolder = folder();
    options.outFolder = out;
    const auto report = importKit (options);
    // The same letters must come out as UTF-8, two bytes each, both in the file name and in the
    // instrument's name below.
    EXPECT_EQ (report.kitFile.filename().string(), "Caf\xc3\xa9.hkit");
    const auto kit = readConverted (report.kitFile);
    EXPECT_EQ (kit.pieces[0].name, "Grosse caisse \xc3\xa0 p\xc3\xa9"
                                   "dale");
}

TEST_F (KitImportTest, AnExistingKitFileIsKeptUnlessReplacingIsAskedFor)
{
    fixture.writeWav ("kick.wav", {kick}, 16);
    oneKick ("kick.wav");
    std::filesystem::create_directories (out);
    const auto target = out / "Fixture.hkit";
    ASSERT_TRUE (juce::File (target.string()).replaceWithText ("the user's own kit"));
    // convert() leaves force at its default, so the existing file must stop it. The next line
    // checks that its contents were not touched.
    EXPECT_EQ (failure(), target.string() + ": already exists (--force replaces it)");
    EXPECT_EQ (juce::File (target.string()).loadFileAsString(), "the user's own kit");

    ImportOptions options;
    options.kitFolder = folder();
    options.outFolder = out;
    options.name = "Fixture";
    options.force = true;
    importKit (options);
    // The old contents were plain text and no kit, so reading one piece back shows that the file
    // was replaced.
    EXPECT_EQ (readConverted (target).pieces.size(), 1u);
    // Only the kit: the temporary file it was written into is gone.
    EXPECT_EQ (
        std::distance (std::filesystem::directory_iterator (out), std::filesystem::directory_iterator()), 1);
}

TEST_F (KitImportTest, AFailureHalfWayLeavesTheOldKitAndNoTemporaryFile)
{
    fixture.writeWav ("kick.wav", {kick}, 16);
    fixture.writeText ("snare.wav", "broken");
    // The sound kick comes before the broken snare, so the failure is not on the first sample.
    fixture.writeKit ({{"Kick", {{"kick.wav"}}}, {"Snare", {{"snare.wav"}}}});
    std::filesystem::create_directories (out);
    const auto target = out / "Fixture.hkit";
    ASSERT_TRUE (juce::File (target.string()).replaceWithText ("the kit before"));
    ImportOptions options;
    options.kitFolder = folder();
    options.outFolder = out;
    options.name = "Fixture";
    // Without this the existing file alone would be a reason to refuse, and the broken sample
    // would not be what the test shows.
    options.force = true;
    EXPECT_THROW (importKit (options), std::runtime_error);
    EXPECT_EQ (juce::File (target.string()).loadFileAsString(), "the kit before");
    // One entry is the old kit itself, so a temporary file left beside it would make two.
    EXPECT_EQ (
        std::distance (std::filesystem::directory_iterator (out), std::filesystem::directory_iterator()), 1);
}

TEST_F (KitImportTest, ANameThatWouldBeAPathIsRefused)
{
    fixture.writeWav ("kick.wav", {kick}, 16);
    oneKick ("kick.wav");
    // Two names with a slash, one that starts with a dot and one with a tab. The dot is an allowed
    // character elsewhere in a name, as the message says, so ".hidden" is refused for its place.
    for (const char* name : {"../up", "a/b", ".hidden", "tab\there"})
    {
        ImportOptions options;
        options.kitFolder = folder();
        options.outFolder = out;
        options.name = name;
        // Caught by hand because the text is checked too. A name that is accepted is reported, and
        // the loop goes on to the others.
        try
        {
            importKit (options);
            ADD_FAILURE() << name << " was taken";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (std::string (e.what()),
                       std::string (name) +
                           ": not usable as a kit name (letters, digits, blanks and -_.,()+&' only)");
        }
    }
    // Checked once after the loop, so it covers what any of the four attempts might have left.
    EXPECT_TRUE (outputEmpty());
}
} // namespace
} // namespace halvek::test
