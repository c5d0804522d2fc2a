// render-demo DIR [--name NAME]: writes a playable demo kit (kick, snare and hi-hat on a close and an
// overhead bus, two velocity layers of two takes each, a short and a long reverb return) into DIR/kit with
// its version label in DIR/kit/content.json and the product skin in DIR/kit/skin, a looped rock groove as
// DIR/groove.mid (again as DIR/groove 100bpm.mid, whose name gives render
// --groove its tempo) and a spaced test of single hits as DIR/hits.mid. The kit is named NAME
// ("Render Demo" when none is given): a demo kit installed in place of a product kit takes that
// kit's name, so that the program knows it by one name.
#include "core/platform/ProgramArguments.h"
#include "kit/testing/KitJson.h"
#include "sampler/samples/testing/WavWriter.h"
#include "tools/support/MidiWriting.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <random>
#include <stdexcept>

using namespace halvek::sampler::testing;
using halvek::tools::addNote;
using halvek::tools::writeMidi;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double twoPi = 6.283185307179586;
constexpr int kickNote = 36, snareNote = 38, hatNote = 42;

struct Voice
{
    const char* id;
    const char* type;
    int note;
    double seconds;
};

const Voice voices[] = { { "kick", "kick", kickNote, 0.7 }, { "snare", "snare", snareNote, 0.6 }, { "hat", "hihat", hatNote, 0.25 } };

// One synthetic hit. `level` sets the loudness of the layer, `take` varies the noise and tuning
// a little, `overhead` makes the distant microphone's duller, later and quieter signal.
std::vector<float> synthesise (const Voice& voice, float level, int take, bool overhead)
{
    const int frames = (int) (voice.seconds * sampleRate);
    std::vector<float> out ((std::size_t) frames);
    std::mt19937 random ((unsigned) (take * 7919 + (overhead ? 17 : 3) + voice.note));
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const double detune = 1.0 + 0.01 * take;
    const int delay = overhead ? 96 : 0; // 2 ms further away
    double phase = 0.0;
    float lowpass = 0.0f, dull = 0.0f;
    for (int i = delay; i < frames; ++i)
    {
        const double t = (i - delay) / sampleRate;
        const double attack = std::min (1.0, t / 0.001);
        const double tail = std::min (1.0, (frames - i) / (0.05 * sampleRate)); // ends in silence
        double x = 0.0;
        const std::string type = voice.type;
        if (type == "kick")
        {
            phase += twoPi * (48.0 + 70.0 * std::exp (-t / 0.04)) * detune / sampleRate;
            x = std::sin (phase) * std::exp (-t / 0.22) + 0.3 * noise (random) * std::exp (-t / 0.004);
        }
        else if (type == "snare")
        {
            phase += twoPi * 188.0 * detune / sampleRate;
            x = 0.6 * std::sin (phase) * std::exp (-t / 0.08) + 0.7 * noise (random) * std::exp (-t / 0.15);
        }
        else
        {
            const float n = noise (random);
            lowpass += 0.3f * (n - lowpass);
            x = (n - lowpass) * std::exp (-t / 0.05);
        }
        float y = (float) (x * attack * tail * level);
        if (overhead)
        {
            dull += 0.2f * (y - dull);
            y = 0.5f * dull;
        }
        out[(std::size_t) i] = y;
    }
    return out;
}

void writeKit (const std::filesystem::path& dir, const std::string& name)
{
    KitJsonBuilder kit (name);
    kit.bus (busJson ("close", false)).bus (busJson ("oh"));
    // The two reverb returns the product's kits carry; the buses send nothing to them until a
    // send is turned up.
    kit.addReturn (returnJson ("reverb_short", "reverb_short")).addReturn (returnJson ("reverb_long", "reverb_long"));
    Json notes = Json::object();
    for (const auto& voice : voices)
    {
        auto piece = pieceJson (voice.id, voice.type, { { "close", "close" }, { "oh", "oh" } }, { "std" }, 2, 2);
        const auto& layers = piece["variants"][0]["articulations"][0]["alterations"][0]["layers"];
        for (std::size_t l = 0; l < layers.size(); ++l)
            for (std::size_t t = 0; t < layers[l]["robins"].size(); ++t)
                for (const auto& [stem, file] : layers[l]["robins"][t]["files"].items())
                {
                    const auto path = dir / "Samples" / file.get<std::string>();
                    std::filesystem::create_directories (path.parent_path());
                    WavSpec spec;
                    spec.bits = 24;
                    spec.rate = sampleRate;
                    const float level = l == 0 ? 0.12f : 0.3f;
                    writeWav (path.string(), { synthesise (voice, level, (int) t, stem == "oh") }, spec);
                }
        kit.piece (piece).trigger (triggerJson (voice.id, voice.id));
        notes[voice.id] = { voice.note };
    }
    kit.mapping ("default", notes);
    writeTextFile ((dir / "kit.json").string(), kit.text());
    // The kit's version, shown by the product on its Info page.
    writeTextFile ((dir / "content.json").string(), Json{{"label", HALVEK_DEMO_KIT_LABEL}}.dump (2));
}

// The product skin as the build drew it, copied beside the kit, where the editor looks for it.
void installSkin (const std::filesystem::path& target)
{
    const std::filesystem::path source = KIRU_PRODUCT_SKIN_DIR;
    if (! std::filesystem::is_regular_file (source / "skin.json"))
        throw std::runtime_error (source.string() + ": no product skin (build the kiru_product_skin target)");
    std::filesystem::remove_all (target);
    std::filesystem::copy (source, target, std::filesystem::copy_options::recursive);
}

// Eight bars at 100 BPM: kick on one and the "and" of three, snare on two and four, eighth hats.
void writeGroove (const std::filesystem::path& path)
{
    constexpr int tpq = 480;
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (600000), 0.0);
    for (int bar = 0; bar < 8; ++bar)
    {
        const double start = bar * 4.0 * tpq;
        for (int eighth = 0; eighth < 8; ++eighth)
            addNote (track, hatNote, start + eighth * tpq / 2.0, eighth % 2 == 0 ? 100 : 45, 60);
        addNote (track, kickNote, start, 115, 60);
        addNote (track, kickNote, start + 2.5 * tpq, 90, 60);
        addNote (track, snareNote, start + tpq, 110, 60);
        addNote (track, snareNote, start + 3.0 * tpq, bar % 2 == 1 ? 127 : 105, 60);
        if (bar % 4 == 3)
            addNote (track, snareNote, start + 3.75 * tpq, 40, 30);
    }
    track.updateMatchedPairs();
    writeMidi (path, track, tpq);
}

// Single hits one second apart at 120 BPM (two beats), each sound ending before the next.
void writeHits (const std::filesystem::path& path)
{
    constexpr int tpq = 96;
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    const int notes[] = { kickNote, snareNote, hatNote, kickNote, snareNote };
    for (int i = 0; i < 5; ++i)
        addNote (track, notes[i], (0.5 + 2.0 * i) * tpq, 100, 24);
    track.updateMatchedPairs();
    writeMidi (path, track, tpq);
}
} // namespace

int main (int argc, char** argv)
{
    constexpr const char* usage = "usage: render-demo DIR [--name NAME]";
    if (const int code = halvek::platform::checkProgramArguments (argc, argv, {usage, {}, {"--name"}}); code >= 0)
        return code;
    const bool named = argc == 4 && std::string (argv[2]) == "--name";
    if (argc != 2 && !named)
    {
        std::cerr << usage << "\n";
        return 2;
    }
    try
    {
        const std::filesystem::path dir = argv[1];
        std::filesystem::create_directories (dir / "kit");
        writeKit (dir / "kit", named ? argv[3] : "Render Demo");
        installSkin (dir / "kit" / "skin");
        writeGroove (dir / "groove.mid");
        writeGroove (dir / "groove 100bpm.mid");
        writeHits (dir / "hits.mid");
        std::cout << "demo kit: " << (dir / "kit" / "kit.json").string() << "\n";
        std::cout << "groove: " << (dir / "groove.mid").string() << "\n";
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
