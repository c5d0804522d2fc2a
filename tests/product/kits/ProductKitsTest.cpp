// The product's two kits as set-up makes them from hydrogen-drumkits, played by the product's own
// processor: every factory groove from the Grooves page plays each note that the kit's "GM" map
// covers within 3 ms of its time, on the bus of its piece, and nothing else starts (the strokes are
// found in the audio, against the groove file's own note list); the hi-hat pedal moves the hi-hat's
// one note through the closed, half-open and open recordings (told apart by their likeness to the
// recordings themselves); and a closing foot chokes an open hat, a grab chokes a splash.
#include "content/downloads/KitCutter.h"
#include "grooves/player/GroovePattern.h"
#include "product/grooves/GroovePack.h"
#include "product/processor/KiruProcessor.h"
#include "tests/processor/drum/SettleKit.h"
#include "tests/support/AudioFile.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestEnvironment.h"
#include "tests/tools/kitimport/KitPlayer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <set>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace halvek::test
{
namespace
{
using drums::DrumProcessor;

const std::filesystem::path drumkits = "/usr/share/hydrogen/data/drumkits";

class ProductKits : public IsolatedTest
{
protected:
    void SetUp() override
    {
        // The product's own grooves folder, which it fills with its factory grooves.
        ::setenv ("KIRU_VAZEZ_GROOVES", "", 1);
    }

    // The kit as set-up made it, installed in the product's kits folder.
    void install (const std::string& kit)
    {
        const auto made =
            juce::File (buildProgram (HALVEK_PRODUCT_KITS)).getChildFile (juce::String (kit) + ".hkit");
        EXPECT_TRUE (made.existsAsFile())
            << made.getFullPathName() << " (made by the test product.kits.make)";
        env.kitsFolder().createDirectory();
        installed = env.kitsFolder().getChildFile (juce::String (kit) + ".hkit");
        made.createSymbolicLink (installed, true);
    }

    // The kit installed; the product's processor.
    std::unique_ptr<DrumProcessor> product (const std::string& kit)
    {
        install (kit);
        return std::unique_ptr<DrumProcessor> (dynamic_cast<DrumProcessor*> (createPluginFilter()));
    }

    juce::File installed;
};

struct FileNote
{
    double tick;
    int note, velocity;
};

// The note-ons of a Standard MIDI File.
std::vector<FileNote> noteOns (const juce::MemoryBlock& bytes, int& ticksPerQuarter)
{
    juce::MemoryInputStream stream (bytes, false);
    juce::MidiFile file;
    EXPECT_TRUE (file.readFrom (stream));
    ticksPerQuarter = file.getTimeFormat();
    std::vector<FileNote> notes;
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* event : *file.getTrack (t))
            if (event->message.isNoteOn())
                notes.push_back ({event->message.getTimeStamp(), event->message.getNoteNumber(),
                                  (int)event->message.getVelocity()});
    return notes;
}

// The loudest millisecond's energy of the bus between two frames.
double loudestMillisecond (const BusAudio& bus, std::int64_t from, std::int64_t to, double rate)
{
    const auto step = (std::int64_t) (0.001 * rate);
    double loudest = 0.0;
    for (auto at = std::max<std::int64_t> (from, 0); at + step <= to; at += step / 4)
        loudest = std::max (loudest, energy (bus, at, at + step));
    return loudest;
}

// The tempo a groove's name ends in: "Rock 120 Groove.mid" is 120.
double tempoOf (const juce::String& name)
{
    const auto words = juce::StringArray::fromTokens (name.fromLastOccurrenceOf ("/", false, false), " ", "");
    for (const auto& word : words)
        if (word.containsOnly ("0123456789") && word.isNotEmpty())
            return word.getDoubleValue();
    return 0.0;
}

// The trigger the kit's map of that name plays for the note, or empty.
std::string triggerFor (const sampler::KitDescription& kit, const std::string& mapName, int note)
{
    std::string found;
    for (const auto& map : kit.mappings)
        if (map.name == mapName)
            for (const auto& entry : map.notes)
                for (const auto n : entry.notes)
                    if (n == note)
                        found = kit.triggers[(std::size_t)entry.trigger].id;
    return found;
}

struct KitGroove
{
    const char* kit;
    std::string groove;
};

// Each kit with each factory groove, as the product's groove archive lists them.
std::vector<KitGroove> kitsAndGrooves()
{
    juce::ZipFile archive (
        new juce::MemoryInputStream (kiru::grooveArchive().data(), kiru::grooveArchive().size(), false),
        true);
    std::vector<KitGroove> all;
    for (const char* kit : {"TeskGroove", "TeskGrande"})
        for (const auto& [name, index] : kiru::grooveEntries (archive))
            all.push_back ({kit, name.toStdString()});
    return all;
}

class FactoryGrooves : public ProductKits, public ::testing::WithParamInterface<KitGroove>
{
};

TEST (FactoryGrooveList, HoldsTheGroovesOfTheGroovesPage)
{
    EXPECT_GE (kitsAndGrooves().size(), 20u);
}

TEST_P (FactoryGrooves, PlayEveryNoteTheKitCoversWithinThreeMillisecondsOfItsTime)
{
    const std::string kitName = GetParam().kit;
    const juce::String name = GetParam().groove;
    auto processor = product (kitName);
    // The product puts its factory grooves in place in the background, in this test's fresh home.
    const auto pack = kiru::defaultGroovesFolder().getChildFile ("Kiru Grooves");
    ASSERT_TRUE (
        drums::testing::tickProcessorUntil (*processor, [&] { return kiru::groovePackCompleteIn (pack); }));
    KitPlayer player (*processor, installed.getFullPathName().toStdString(), 48000.0);
    const auto& kit = player.kit();
    // Chosen as the Grooves page chooses it, by its place in the product's grooves folder, once
    // the product has put it there.
    ASSERT_TRUE (drums::testing::tickProcessorUntil (
        *processor,
        [&] { return juce::File (processor->surface.grooveFilePath (name.toStdString())).existsAsFile(); }));
    player.silence();
    processor->state_.groove.set (name);
    const auto* groove = processor->grooves.publishedGroove.load();
    ASSERT_NE (groove, nullptr);
    const double tempo = tempoOf (name);
    ASSERT_GT (tempo, 0.0);
    processor->grooves.tempoSetting = (float)tempo;
    int ticksPerQuarter = 0;
    const auto notes = noteOns (kiru::readBuiltInGroove (name), ticksPerQuarter);
    ASSERT_GT (ticksPerQuarter, 0);
    const double framesPerTick = 60.0 / tempo / ticksPerQuarter * player.rate;
    // One pass; the next pass's first stroke lies past the end of what is compared.
    const auto length = (std::int64_t)std::llround ((double)groove->lengthTicks * framesPerTick);
    processor->parameters.groovePlay->setValueNotifyingHost (1.0f);
    const auto buses = player.render (length + (std::int64_t) (0.3 * player.rate));
    processor->parameters.groovePlay->setValueNotifyingHost (0.0f);

    // The covered notes of each bus.
    struct Played
    {
        std::int64_t frame;
        std::string trigger;
        int velocity;
    };
    std::map<std::string, std::vector<Played>> expected;
    int covered = 0;
    for (const auto& n : notes)
        if (const auto trigger = triggerFor (kit, "GM", n.note); !trigger.empty())
        {
            expected[player.busOf (trigger)].push_back (
                {(std::int64_t)std::llround (n.tick * framesPerTick), trigger, n.velocity});
            ++covered;
        }
    EXPECT_GT (covered, 0);
    const auto near = (std::int64_t) (0.003 * player.rate);
    const auto end = length - (std::int64_t) (0.05 * player.rate);
    // Notes whose stroke does not show at once, each with the loudest millisecond of what rang
    // where it fell.
    std::vector<std::pair<Played, double>> hidden;
    for (const auto& bus : buses)
    {
        if (bus.id == "master")
            continue;
        // Where a note is, a stroke that rises 3 dB over what rings is seen; elsewhere only one
        // that rises 5 dB counts as a stroke, so that the swell of a cymbal's wash does not.
        const StrokeFinder finder (bus, player.rate);
        const auto onsets = finder.strokes (3.0);
        const auto& wanted = expected[bus.id];
        const auto ms = [&] (double m) { return (std::int64_t) (m * 0.001 * player.rate); };
        for (const auto& n : wanted)
            if (!finder.strokeNear (n.frame, 3.0, 2.0))
            {
                const double rang =
                    loudestMillisecond (bus, n.frame - ms (9.0), n.frame - ms (1.0), player.rate);
                const bool rises =
                    loudestMillisecond (bus, n.frame, n.frame + ms (10.0), player.rate) > 1.5 * rang;
                hidden.push_back ({n, rises ? -1.0 : rang});
            }
        // Nothing the groove does not play: no stroke within 20 dB of the bus's loudest
        // without a note (what a long ring stirs far below that is no stroke).
        for (const auto& onset : onsets)
        {
            if (onset.frame < end && onset.levelDb > -20.0)
            {
                EXPECT_TRUE (std::any_of (wanted.begin(), wanted.end(),
                                          [&] (const Played& n)
                                          { return std::abs (onset.frame - n.frame) <= near; }))
                    << "a stroke at " << onset.frame / player.rate << " s on " << bus.id << " ("
                    << onset.levelDb << " dB) has no note";
            }
        }
    }
    // A soft stroke over the ring of a loud one of a piece that rings on (a hi-hat, a ride)
    // shows only as its attack lifts the level within 10 ms (marked -1 above), or not at all
    // when it stays below the ring. Each such stroke starts on time all the same, alone; one
    // that does not show must be quieter than what rang where it fell.
    for (const auto& [n, rang] : hidden)
    {
        player.silence();
        const auto at = (std::int64_t) (0.01 * player.rate);
        const auto alone = player.render ((std::int64_t) (0.05 * player.rate),
                                          {noteAt (at, player.noteOf (n.trigger), n.velocity)});
        const auto& bus = busNamed (alone, player.busOf (n.trigger));
        EXPECT_TRUE (StrokeFinder (bus, player.rate).strokeNear (at, 3.0, 3.0))
            << n.trigger << " at velocity " << n.velocity << " does not start on time even alone";
        if (rang >= 0.0)
        {
            EXPECT_LT (loudestMillisecond (bus, at, at + (std::int64_t) (0.01 * player.rate), player.rate),
                       rang)
                << "a note at " << n.frame / player.rate << " s (" << n.trigger
                << ") is not heard over what rang";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BothKits, FactoryGrooves, ::testing::ValuesIn (kitsAndGrooves()),
                          [] (const ::testing::TestParamInfo<KitGroove>& info)
                          {
                              std::string name = std::string (info.param.kit) + "_";
                              for (const char c : info.param.groove.substr (0, info.param.groove.rfind ('.')))
                                  name += std::isalnum ((unsigned char)c) ? c : '_';
                              return name;
                          });

// The stroke's envelope: the level in dB of each 4 ms of its first 80 ms, the loudest at 0. A
// hi-hat's takes differ most in how fast they fall: closed soon, half open later, open slowly.
std::vector<double> envelopeOf (const float* x, std::int64_t size, std::int64_t start, double rate)
{
    const auto step = (std::int64_t) (0.004 * rate);
    std::vector<double> levels;
    for (int w = 0; w < 20; ++w)
    {
        double sum = 1e-12;
        for (std::int64_t i = start + w * step; i < start + (w + 1) * step && i < size; ++i)
            sum += (double)x[i] * x[i];
        levels.push_back (10.0 * std::log10 (sum));
    }
    const double top = *std::max_element (levels.begin(), levels.end());
    for (auto& l : levels)
        l -= top;
    return levels;
}

// The mean difference of two envelopes, in dB.
double envelopeDistance (const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs (a[i] - b[i]);
    return sum / (double)a.size();
}

struct PedalCase
{
    const char* kit;
    const char* source; // the Hydrogen kit the product kit is made of
    double rate;        // its recordings' rate: played at it, they are not resampled
    // The recordings of each take, by the start of their file names.
    const char *closed, *half, *open;
};

class HiHatPedal : public ProductKits, public ::testing::WithParamInterface<PedalCase>
{
};

TEST_P (HiHatPedal, ASweepOfThePedalMovesTheHiHatThroughItsClosedHalfOpenAndOpenTakes)
{
    const auto& c = GetParam();
    auto processor = product (c.kit);
    KitPlayer player (*processor, installed.getFullPathName().toStdString(), c.rate);
    const int note = player.noteOf ("hihat");
    ASSERT_GE (note, 0);

    // The recordings, by take.
    std::map<std::string, std::vector<juce::AudioBuffer<float>>> recordings;
    for (const auto& file : std::filesystem::directory_iterator (drumkits / c.source))
        for (const auto& [take, prefix] :
             {std::pair ("closed", c.closed), std::pair ("half", c.half), std::pair ("open", c.open)})
            if (file.path().filename().string().rfind (prefix, 0) == 0)
                recordings[take].push_back (readAudioFile (juce::File (file.path().string())));
    ASSERT_EQ (recordings.size(), 3u);

    const int controller = processor->state_.hihatCC.get();
    std::vector<std::string> heard;
    for (const int position : {0, 25, 45, 65, 85, 100, 127})
    {
        player.silence();
        const auto at = (std::int64_t) (0.01 * c.rate);
        const auto buses = player.render ((std::int64_t) (0.08 * c.rate),
                                          {controllerAt (0, controller, position), noteAt (at, note, 100)});
        const auto& hat = busNamed (buses, "hihat");
        const auto onsets = findOnsets (hat, c.rate);
        ASSERT_FALSE (onsets.empty()) << "pedal at " << position;
        const auto rendered =
            envelopeOf (hat.left.data(), (std::int64_t)hat.left.size(), onsets[0].frame, c.rate);
        std::string best;
        double nearest = 1e9;
        for (const auto& [take, files] : recordings)
            for (const auto& recording : files)
            {
                // A recording from where its stroke starts (its first frame at -40 dB of its peak).
                const auto* r = recording.getReadPointer (0);
                const auto size = (std::int64_t)recording.getNumSamples();
                float peak = 0.0f;
                for (std::int64_t i = 0; i < size; ++i)
                    peak = std::max (peak, std::abs (r[i]));
                std::int64_t first = 0;
                while (first < size && std::abs (r[first]) <= 0.01f * peak)
                    ++first;
                if (const double d = envelopeDistance (rendered, envelopeOf (r, size, first, c.rate));
                    d < nearest)
                {
                    nearest = d;
                    best = take;
                }
            }
        heard.push_back (best);
    }
    // Closed at rest, half open on the way, open at the top.
    EXPECT_EQ (heard, (std::vector<std::string>{"closed", "closed", "half", "half", "half", "open", "open"}));
}

INSTANTIATE_TEST_SUITE_P (BothKits, HiHatPedal,
                          ::testing::Values (PedalCase{"TeskGroove", "The Black Pearl 1.0", 44100.0,
                                                       "SabianHatClosed", "SabianHatSemiOpen",
                                                       "SabianHatOpen"},
                                             PedalCase{"TeskGrande", "ForzeeStereo", 48000.0, "HiHatClosed",
                                                       "HiHatSemiopen", "HiHatOpen"}),
                          [] (const auto& info) { return std::string (info.param.kit); });

struct ChokeCase
{
    const char* kit;
    const char *ringing, *choking;
};

class Chokes : public ProductKits, public ::testing::WithParamInterface<ChokeCase>
{
};

TEST_P (Chokes, TheChokingStrokeEndsWhatRings)
{
    const auto& c = GetParam();
    auto processor = product (c.kit);
    KitPlayer player (*processor, installed.getFullPathName().toStdString(), 48000.0);
    const int ringing = player.noteOf (c.ringing), choking = player.noteOf (c.choking);
    ASSERT_GE (ringing, 0);
    ASSERT_GE (choking, 0);
    const auto bus = player.busOf (c.ringing);
    const auto rate = player.rate;
    const auto chokeAt = (std::int64_t) (0.3 * rate), frames = (std::int64_t) (1.3 * rate);
    // Once the choke has had 100 ms to end the ring.
    const auto from = chokeAt + (std::int64_t) (0.1 * rate);

    // The pedal up: an open hat rings while it is up, and closes when it goes down.
    const auto up = controllerAt (0, processor->state_.hihatCC.get(), 127);
    player.silence();
    const auto alone = player.render (frames, {up, noteAt (0, ringing, 110)});
    player.silence();
    const auto choked = player.render (frames, {up, noteAt (0, ringing, 110), noteAt (chokeAt, choking, 90)});
    player.silence();
    const auto chokeAlone = player.render (frames, {up, noteAt (chokeAt, choking, 90)});

    const double ring = energy (busNamed (alone, bus), from, frames);
    ASSERT_GT (ring, 0.0);
    // What is left of the ring: the choked render less the choking stroke's own sound.
    BusAudio residual{bus, {}, {}};
    const auto& withChoke = busNamed (choked, bus);
    const auto& own = busNamed (chokeAlone, bus);
    for (std::size_t i = 0; i < withChoke.left.size(); ++i)
    {
        residual.left.push_back (withChoke.left[i] - own.left[i]);
        residual.right.push_back (withChoke.right[i] - own.right[i]);
    }
    EXPECT_LT (energy (residual, from, frames), 0.02 * ring)
        << c.ringing << " rings on through " << c.choking;
    EXPECT_GT (energy (own, chokeAt, frames), 0.0) << c.choking << " is not heard";
}

INSTANTIATE_TEST_SUITE_P (Kits, Chokes,
                          ::testing::Values (ChokeCase{"TeskGroove", "hihat_open", "hihat_pedal"},
                                             ChokeCase{"TeskGrande", "hihat_open", "hihat_pedal"},
                                             ChokeCase{"TeskGroove", "splash", "splash_choke"}),
                          [] (const auto& info)
                          { return std::string (info.param.kit) + "_" + info.param.choking; });

// The peak of the trigger's stroke at full velocity on its piece's bus, in dBFS.
double strokePeakDb (KitPlayer& player, const std::string& trigger)
{
    player.silence();
    const auto buses =
        player.render ((std::int64_t) (0.5 * player.rate), {noteAt (64, player.noteOf (trigger), 127)});
    const auto& bus = busNamed (buses, player.busOf (trigger));
    float peak = 0.0f;
    for (std::size_t i = 0; i < bus.left.size(); ++i)
        peak = std::max ({peak, std::abs (bus.left[i]), std::abs (bus.right[i])});
    return 20.0 * std::log10 (std::max (peak, 1.0e-9f));
}

// A switch between the two kits neither drops nor jumps the level: their drums play alike.
TEST_F (ProductKits, BothKitsPlayTheirKickAndSnareAtOneLevel)
{
    std::map<std::string, std::map<std::string, double>> peakDb;
    for (const char* kit : {"TeskGroove", "TeskGrande"})
    {
        auto processor = product (kit);
        KitPlayer player (*processor, installed.getFullPathName().toStdString(), 48000.0);
        for (const char* trigger : {"kick", "snare"})
            peakDb[kit][trigger] = strokePeakDb (player, trigger);
    }
    for (const char* trigger : {"kick", "snare"})
    {
        EXPECT_NEAR (peakDb["TeskGrande"][trigger], peakDb["TeskGroove"][trigger], 3.0) << trigger;
        EXPECT_NEAR (peakDb["TeskGrande"][trigger], -8.0, 3.0)
            << trigger << " leaves the headroom the kits keep";
    }
}

// Set-up installs a kit the content server may also publish, cut from the same file: the program
// then offers no update of it (the footer's "... update available", the tile's "Update available").
TEST_F (ProductKits, TheKitSetUpInstallsIsUpToDateWithACatalogueCutFromIt)
{
    for (const char* kit : {"TeskGroove", "TeskGrande"})
    {
        SCOPED_TRACE (kit);
        const auto server = env.root().getChildFile ("server").getChildFile (kit);
        ASSERT_TRUE (server.createDirectory());
        install (kit);
        drums::content::CutOptions options;
        options.name = kit;
        const auto cut = drums::content::cutKit (installed.getFullPathName().toStdString(),
                                                 server.getChildFile ("parts"), options);
        const auto catalogue = server.getChildFile ("content-v26.json");
        ASSERT_TRUE (catalogue.replaceWithText (drums::content::catalogueWithEntry ({}, options, cut)));
        ::setenv ("KIRU_CONTENT_MANIFEST", juce::URL (catalogue).toString (false).toRawUTF8(), 1);

        std::unique_ptr<KiruProcessor> processor (dynamic_cast<KiruProcessor*> (createPluginFilter()));
        ASSERT_NE (processor, nullptr);
        ASSERT_TRUE (drums::testing::tickProcessorUntil (
            *processor, [&] { return processor->downloads()->listState() == kiru::KitDownloads::ready; },
            std::chrono::seconds (30)))
            << "the catalogue is read";
        EXPECT_EQ (processor->kitsWithUpdates(), std::vector<juce::String>{});
        ::unsetenv ("KIRU_CONTENT_MANIFEST");
        installed.deleteFile();
    }
}
} // namespace
} // namespace halvek::test
