// workload DIR: writes the large kit that speed is measured on into DIR/kit (8 pieces x 8
// microphones x 8 velocity layers x 2 round-robin takes: 1,024 mono 24-bit 48 kHz WAV files of
// 2.3 s, about 340 MB), a 62 s groove as DIR/groove.mid and a 32 s dense pattern of flams and rolls
// as DIR/dense.mid. The hits are synthetic: decaying tones and noise, reaching each microphone
// later, quieter and duller the further away it stands.
#include "core/platform/ProgramArguments.h"
#include "kit/testing/KitJson.h"
#include "sampler/samples/testing/WavWriter.h"
#include "tools/support/MidiWriting.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

using namespace halvek::sampler::testing;
using halvek::tools::writeMidi;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double twoPi = 6.283185307179586;
constexpr double hitSeconds = 2.3;
constexpr int layerCount = 8, takeCount = 2;

struct PieceSpec
{
    const char* id;
    const char* type;
    int note;
    double toneHz; // 0: noise only
    double decaySeconds;
};

const PieceSpec pieces[] = {
    {"kick", "kick", 36, 55.0, 0.45}, {"snare", "snare", 38, 190.0, 0.35}, {"tom1", "tom", 48, 140.0, 0.5},
    {"tom2", "tom", 45, 110.0, 0.55}, {"tom3", "tom", 41, 85.0, 0.6},      {"hihat", "hihat", 42, 0.0, 0.3},
    {"ride", "ride", 51, 0.0, 0.8},   {"crash", "cymbal", 49, 0.0, 0.7},
};

struct MicSpec
{
    const char* id;
    const char* bus;
    double delayMs; // travel time from the piece
    double level;
    double dullness; // one-pole low-pass coefficient share: 0 bright .. 0.9 dull
};

// Two close microphones, then overheads, room and far pairs further away.
const MicSpec mics[] = {
    {"close", "close", 0.0, 1.0, 0.0},   {"sub", "close", 0.4, 0.8, 0.6},
    {"oh_l", "oh", 2.9, 0.45, 0.2},      {"oh_r", "oh", 3.3, 0.42, 0.2},
    {"room_l", "room", 11.0, 0.25, 0.5}, {"room_r", "room", 12.5, 0.24, 0.5},
    {"far_l", "far", 24.0, 0.15, 0.7},   {"far_r", "far", 26.0, 0.14, 0.7},
};

// One microphone's take of one hit: a tone whose pitch falls a little and noise, both decaying,
// delayed by the microphone's distance, and ending in silence.
std::vector<float> synthesise (const PieceSpec& piece, const MicSpec& mic, int layer, int take)
{
    const auto frames = (std::size_t) (hitSeconds * sampleRate);
    std::vector<float> out (frames, 0.0f);
    std::minstd_rand random ((unsigned)(piece.note * 1009 + layer * 37 + take * 7 + (int)(mic.delayMs * 10)));
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const double level = 0.9 * mic.level * std::pow (10.0, -2.0 * (layerCount - 1 - layer) / 20.0 * 1.5);
    const auto delay = (std::size_t)std::lround (mic.delayMs * 0.001 * sampleRate);
    const double detune = 1.0 + 0.004 * take;
    const double noiseShare = piece.toneHz > 0.0 ? 0.35 : 1.0;
    const double decayStep = std::exp (-1.0 / (piece.decaySeconds * sampleRate));
    const double fadeFrames = 0.05 * sampleRate;
    double envelope = 1.0, phase = 0.0, dull = 0.0, bright = 0.0;
    for (std::size_t i = delay; i < frames; ++i)
    {
        const double t = (double)(i - delay) / sampleRate;
        double x = noiseShare * noise (random);
        if (piece.toneHz > 0.0)
        {
            phase += twoPi * piece.toneHz * detune * (1.0 + 0.5 * std::exp (-t / 0.03)) / sampleRate;
            x += (1.0 - noiseShare) * std::sin (phase);
        }
        else
        {
            bright += 0.5 * (x - bright); // cymbals: keep the upper band of the noise
            x -= bright;
        }
        const double attack = std::min (1.0, t / 0.0005);
        const double end = std::min (1.0, (double)(frames - i) / fadeFrames);
        dull += (1.0 - mic.dullness) * (x - dull);
        out[i] = (float)(dull * envelope * attack * end * level);
        envelope *= decayStep;
    }
    return out;
}

void writeKit (const std::filesystem::path& dir)
{
    KitJsonBuilder kit ("Speed Workload");
    kit.bus (busJson ("close", false)).bus (busJson ("oh")).bus (busJson ("room")).bus (busJson ("far"));
    std::vector<std::pair<std::string, std::string>> stems;
    for (const auto& mic : mics)
        stems.emplace_back (mic.id, mic.bus);
    Json notes = Json::object();
    struct Job
    {
        std::filesystem::path path;
        const PieceSpec* piece;
        const MicSpec* mic;
        int layer, take;
    };
    std::vector<Job> jobs;
    for (const auto& piece : pieces)
    {
        auto json = pieceJson (piece.id, piece.type, stems, {"std"}, layerCount, takeCount);
        const auto& layers = json["variants"][0]["articulations"][0]["alterations"][0]["layers"];
        for (std::size_t l = 0; l < layers.size(); ++l)
            for (std::size_t t = 0; t < layers[l]["robins"].size(); ++t)
                for (const auto& item : layers[l]["robins"][t]["files"].items())
                {
                    const std::string stem = item.key();
                    const auto& file = item.value();
                    const auto* mic = std::find_if (std::begin (mics), std::end (mics),
                                                    [&] (const MicSpec& m) { return stem == m.id; });
                    jobs.push_back ({dir / "Samples" / file.get<std::string>(), &piece, mic, (int)l, (int)t});
                }
        kit.piece (json).trigger (triggerJson (piece.id, piece.id));
        notes[piece.id] = {piece.note};
    }
    kit.mapping ("default", notes);
    for (const auto& job : jobs)
        std::filesystem::create_directories (job.path.parent_path());

    // The files are independent: written by a few threads at once.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::string error;
    const auto worker = [&]
    {
        for (auto i = next++; i < jobs.size() && !failed; i = next++)
            try
            {
                const auto& job = jobs[i];
                WavSpec spec;
                spec.bits = 24;
                spec.rate = sampleRate;
                writeWav (job.path.string(), {synthesise (*job.piece, *job.mic, job.layer, job.take)}, spec);
            }
            catch (const std::exception& e)
            {
                if (!failed.exchange (true))
                    error = e.what();
            }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::clamp (std::thread::hardware_concurrency() / 2, 1u, 4u); ++t)
        threads.emplace_back (worker);
    for (auto& thread : threads)
        thread.join();
    if (failed)
        throw std::runtime_error (error);
    writeTextFile ((dir / "kit.json").string(), kit.text());
}

void addNote (juce::MidiMessageSequence& track, int note, double tick, int velocity)
{
    halvek::tools::addNote (track, note, tick, velocity, 30);
}

int note (const char* id)
{
    for (const auto& piece : pieces)
        if (std::string (id) == piece.id)
            return piece.note;
    return 0;
}

// 31 bars at 120 BPM (62 s): eighth hi-hats or ride, kick and snare, a tom fill every fourth bar
// and a crash at each phrase start.
void writeGroove (const std::filesystem::path& path)
{
    constexpr int tpq = 480;
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    for (int bar = 0; bar < 31; ++bar)
    {
        const double start = bar * 4.0 * tpq;
        const char* cymbal = (bar / 8) % 2 == 0 ? "hihat" : "ride";
        for (int eighth = 0; eighth < 8; ++eighth)
            addNote (track, note (cymbal), start + eighth * tpq / 2.0,
                     eighth % 2 == 0 ? 100 : 60 + 5 * (bar % 3));
        if (bar % 8 == 0)
            addNote (track, note ("crash"), start, 118);
        addNote (track, note ("kick"), start, 112);
        addNote (track, note ("kick"), start + 2.5 * tpq, 92);
        addNote (track, note ("snare"), start + tpq, 108);
        addNote (track, note ("snare"), start + 3.0 * tpq, bar % 2 == 1 ? 124 : 104);
        if (bar % 4 == 3)
        {
            const char* toms[] = {"tom1", "tom1", "tom2", "tom2", "tom3", "tom3"};
            for (int s = 0; s < 6; ++s)
                addNote (track, note (toms[s]), start + 2.0 * tpq + s * tpq / 3.0, 80 + 7 * s);
        }
    }
    track.updateMatchedPairs();
    writeMidi (path, track, tpq);
}

// 16 bars at 120 BPM (32 s) of dense playing: sixteenth hi-hats, flams (a soft grace note 25 ms
// before the main stroke) on every snare and tom accent, thirty-second snare rolls rising in
// velocity, kick doubles and crashes.
void writeDense (const std::filesystem::path& path)
{
    constexpr int tpq = 480;
    constexpr double flamTicks = 0.025 * 2.0 * tpq; // 25 ms at 120 BPM
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    const auto flam = [&] (const char* id, double tick, int velocity)
    {
        addNote (track, note (id), tick - flamTicks, velocity / 3);
        addNote (track, note (id), tick, velocity);
    };
    for (int bar = 0; bar < 16; ++bar)
    {
        const double start = bar * 4.0 * tpq;
        for (int s = 0; s < 16; ++s)
            addNote (track, note (bar % 2 == 0 ? "hihat" : "ride"), start + s * tpq / 4.0,
                     s % 4 == 0 ? 110 : 55 + 4 * (s % 4));
        for (int beat = 0; beat < 4; ++beat)
        {
            addNote (track, note ("kick"), start + beat * tpq, 115);
            addNote (track, note ("kick"), start + beat * tpq + tpq / 4.0, 85);
        }
        if (bar % 4 == 0)
            addNote (track, note ("crash"), start, 120);
        flam ("snare", start + tpq, 118);
        flam ("snare", start + 3.0 * tpq, 122);
        flam (bar % 2 == 0 ? "tom1" : "tom3", start + 2.5 * tpq, 105);
        // A roll of thirty-seconds across the last beat, rising from soft to loud.
        for (int r = 0; r < 8; ++r)
            addNote (track, note (bar % 3 == 2 ? "tom2" : "snare"),
                     start + 3.0 * tpq + r * tpq / 8.0 + tpq / 16.0, 40 + 10 * r);
    }
    track.updateMatchedPairs();
    writeMidi (path, track, tpq);
}
} // namespace

int main (int argc, char** argv)
{
    constexpr const char* usage = "usage: workload DIR";
    if (const int code = halvek::platform::checkProgramArguments (argc, argv, {usage}); code >= 0)
        return code;
    if (argc != 2)
    {
        std::cerr << usage << "\n";
        return 2;
    }
    try
    {
        const std::filesystem::path dir = argv[1];
        std::filesystem::create_directories (dir / "kit");
        writeKit (dir / "kit");
        writeGroove (dir / "groove.mid");
        writeDense (dir / "dense.mid");
        std::cout << "kit: " << (dir / "kit" / "kit.json").string() << "\n";
        std::cout << "groove: " << (dir / "groove.mid").string() << "\n";
        std::cout << "dense: " << (dir / "dense.mid").string() << "\n";
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
