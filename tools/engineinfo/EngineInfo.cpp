// engineinfo KIT: reads a kit, loads its samples through a sample pool, builds its playback
// engine and prints the engine's limits, buses, returns, pieces with their layers, takes, speeds
// and measured fundamentals, the reports and the load time; or the error.
#include "core/platform/ProgramArguments.h"
#include "kit/reader/KitReader.h"
#include "kit/seal/ContentKeyFile.h"
#include "sampler/engine/Engine.h"
#include "sampler/engine/NaturalDrum.h"
#include "sampler/samples/SampleLocator.h"
#include "sampler/samples/SharedSamples.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

using namespace halvek::sampler;

namespace
{
// Shared by usage() and the argument check in main, so a new option has to be added here and in
// both the check's lists and the parsing loop.
constexpr const char* usageText =
    "usage: engineinfo [--rate HZ] [--preload FRAMES] [--voices N] [--threads N] [--defer] "
    "[--no-natural] [--key-file PATH] KIT";

// Returns the exit status 2, so main can print the text and leave in one statement; errors thrown
// while loading end with 1 instead.
int usage()
{
    std::cerr << usageText << "\n";
    return 2;
}

// The precision comes from the argument through "%.*f": fixed (48000.0, 0) gives "48000" and fixed
// (1.5, 3) gives "1.500". Text that would overflow the buffer is cut by snprintf, not written past
// its end.
std::string fixed (double value, int digits)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", digits, value);
    return text;
}

// Keeps what follows the last slash, so "kick/std/v1.wav" becomes "v1.wav"; a path without a slash
// comes back whole.
std::string fileName (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

// Walks the description and the engine side by side: piece p of the kit is matched with slot p of
// the engine, so `kit` must be the description the engine was built from.
void printEngine (const KitDescription& kit, const Engine& engine, double loadMs)
{
    const auto& settings = engine.settings;
    const int buses = (int)kit.buses.size(), returns = (int)kit.returns.size();
    std::size_t stems = 0;
    for (const auto& piece : kit.pieces)
        stems += piece.stems.size();
    std::cout << "kit: " << kit.name << "\n";
    std::cout << "rate: " << fixed (settings.sampleRate, 0) << " Hz, block " << settings.blockSize
              << ", voices " << settings.voiceLimit << " + " << Engine::spareVoices << ", qualities "
              << settings.playbackQuality << "/" << settings.bouncingQuality << ", preload "
              << engine.pool->settings().preloadFrames << "\n";
    // The channel count is one more than the buses and returns together: a kit with two buses and
    // one return shows 4.
    std::cout << "limits: " << buses + returns + 1 << " of " << Engine::maxChannels << " mixer channels, "
              << kit.pieces.size() << " pieces, " << stems << " stems, " << engine.meters.channelCount
              << " meter channels, " << engine.robinGroups.size() << " robin groups, "
              << engine.takeLoadOrder.size() << " deferred takes, latency " << engine.tables->totalLatency
              << "\n";
    std::cout << "load: " << fixed (loadMs, 1) << " ms\n";
    for (int b = 0; b < buses; ++b)
        std::cout << "bus " << b << ": " << kit.buses[(std::size_t)b].id
                  << (kit.buses[(std::size_t)b].stereo ? " stereo" : " mono") << "\n";
    for (int r = 0; r < returns; ++r)
        std::cout << "return " << r << ": " << kit.returns[(std::size_t)r].id << "\n";

    for (int p = 0; p < (int)kit.pieces.size(); ++p)
    {
        const auto& piece = kit.pieces[(std::size_t)p];
        // Loaded once, so the null check and everything printed for this piece use the same
        // pointer.
        const auto* prepared = engine.pieceSlots[(std::size_t)p].load();
        std::cout << "piece " << p << ": " << piece.id;
        // An empty slot is reported and skipped, as the variant and the articulations can only be
        // reached through the prepared piece.
        if (prepared == nullptr)
        {
            std::cout << " (not prepared)\n";
            continue;
        }
        std::cout << " variant " << piece.variants[(std::size_t)prepared->variantIndex].id;
        // A fundamental of zero or below is taken as none and left out.
        if (prepared->fundamentalHz > 0.0)
            std::cout << ", fundamental " << fixed (prepared->fundamentalHz, 2) << " Hz";
        std::cout << "\n";
        if (const auto* natural = prepared->natural.get())
        {
            // Indexed by the numeric value of the channel kind, so the order here must follow that
            // enum, and a further kind needs a further name.
            static constexpr const char* kinds[] = {"close", "overhead", "room"};
            std::cout << "  natural: " << (natural->analysedAtLoad ? "measured" : "stored")
                      << " analysis, channels";
            for (const auto kind : natural->channelKinds)
                std::cout << " " << kinds[(int)kind];
            if (natural->fundamentalHz > 0.0)
                std::cout << ", fundamental " << fixed (natural->fundamentalHz, 2) << " Hz, band "
                          << fixed (natural->settings.bandLowHz, 1) << ".."
                          << fixed (natural->settings.bandHighHz, 1) << " Hz";
            else
                std::cout << ", no pitch band";
            std::cout << "\n";
        }
        for (const auto& articulation : prepared->articulations)
        {
            std::cout << "  articulation " << articulation.id << "\n";
            for (const auto& alteration : articulation.alterations)
            {
                std::cout << "    alteration " << alteration.id << " (robin group " << alteration.robinGroup
                          << ")\n";
                for (const auto& layer : alteration.layers)
                {
                    std::cout << "      layer " << layer.low << ".." << layer.high << ": "
                              << layer.takes.size() << " takes\n";
                    // Take numbers start again from 0 in each layer.
                    int t = 0;
                    for (const auto& take : layer.takes)
                    {
                        std::cout << "        take " << t++ << " gain " << fixed (take.gain, 3)
                                  << (take.isReady() ? "" : " (deferred)") << ":";
                        // Entries are separated by " | ", and one without a sample prints "-", so
                        // an entry's place in the line still gives its index in take.samples.
                        for (std::size_t s = 0; s < take.samples.size(); ++s)
                        {
                            const auto& entry = take.samples[s];
                            std::cout << (s == 0 ? " " : " | ");
                            if (entry.sample == nullptr)
                            {
                                std::cout << "-";
                                continue;
                            }
                            std::cout << fileName (entry.sample->path) << " " << fixed (entry.sample->rate, 0)
                                      << " Hz x" << fixed (entry.speed, 6);
                            // The frame count is printed for ready takes alone; a deferred take
                            // still shows its file name, rate and speed.
                            if (take.isReady())
                                std::cout << " " << entry.sample->frames << " frames";
                        }
                        std::cout << "\n";
                    }
                }
            }
        }
    }
    for (const auto& report : engine.reports)
        std::cout << "report: " << report << "\n";
    for (const auto& [path, text] : engine.pool->failures())
        std::cout << "failed: " << text << "\n";
}
} // namespace

int main (int argc, char** argv)
{
    // The first list holds the options that stand alone, the second those followed by a value.
    // Both must agree with the parsing loop below.
    if (const int code = halvek::platform::checkProgramArguments (
            argc, argv,
            {usageText,
             {"--defer", "--no-natural"},
             {"--rate", "--preload", "--voices", "--threads", "--key-file"}});
        code >= 0)
        return code;
    std::string kitPath;
    Engine::Settings settings;
    // Set before the arguments are parsed, so that --defer, --no-natural and --rate can override
    // them.
    settings.deferTakeLoads = false;
    settings.naturalPitch = true;
    settings.sampleRate = 48000.0;
    SamplePool::Settings poolSettings;
    try
    {
        // Runs inside the try, so a thrown error is printed and ends with status 1. Keys from
        // --key-file are added during parsing, which is finished before the kit is read.
        halvek::sampler::loadContentKeys ({});
        for (int i = 1; i < argc; ++i)
        {
            const std::string argument = argv[i];
            // Guards the argv[++i] reads. When --rate is the last argument, no option branch
            // matches, the "--" test below catches it and the usage text is printed.
            const bool hasValue = i + 1 < argc;
            // The increment consumes the value, so the loop does not take it for the kit path.
            // Text that is not a number makes std::stod or std::stoi throw, which ends in the
            // catch below with status 1, not 2.
            if (argument == "--rate" && hasValue)
                settings.sampleRate = std::stod (argv[++i]);
            else if (argument == "--preload" && hasValue)
                poolSettings.preloadFrames = std::stoi (argv[++i]);
            else if (argument == "--voices" && hasValue)
                settings.voiceLimit = std::stoi (argv[++i]);
            else if (argument == "--threads" && hasValue)
                settings.preparationThreads = std::stoi (argv[++i]);
            else if (argument == "--key-file" && hasValue)
                halvek::sampler::addContentKeysFromFile (argv[++i]);
            else if (argument == "--defer")
                settings.deferTakeLoads = true;
            else if (argument == "--no-natural")
                settings.naturalPitch = false;
            else if (argument.rfind ("--", 0) == 0 || !kitPath.empty())
                return usage();
            else
                kitPath = argument;
        }
        // Written as a negated comparison so that NaN, which std::stod accepts as "nan", is
        // refused along with zero and negative rates.
        if (kitPath.empty() || !(settings.sampleRate > 0.0))
            return usage();

        // Started after the keys and arguments are dealt with, so the printed time covers reading
        // the kit, setting up the pool and building the engine. The steady clock is not moved by
        // changes to the system time.
        const auto started = std::chrono::steady_clock::now();
        const SampleLocator locator ({}, {});
        const KitResolver resolver = [] (const std::string&, const std::string&) { return std::string(); };
        const auto kit = readKitDescription (kitPath, resolver, &locator);
        // The pool settings carry pointers to these three locals. They are declared before the
        // pool, and the pool before the engine, so destruction runs engine, pool, then these;
        // moving one below the pool would leave the pool with a dangling pointer while it is
        // destroyed.
        SharedSamples shared;
        halvek::drums::MeasureCache cache;
        halvek::drums::LoadProgress progress;
        poolSettings.shared = &shared;
        poolSettings.measureCache = &cache;
        poolSettings.progress = &progress;
        SamplePool pool (poolSettings);
        Engine engine (kit, pool, settings);
        // Read as soon as the engine's constructor returns, so printing is not counted.
        const double loadMs =
            std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
        printEngine (kit, engine, loadMs);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
