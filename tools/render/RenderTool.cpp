// render KIT MIDIFILE OUT.wav [--rate R] [--block N] [--quality Q] [--preload FRAMES] [--outputs]
// [--key-file PATH] [--groove [--tempo BPM]] [--mix FILE]: builds the whole drum processor from the
// minimal product, loads the kit as a session would (the processor's kit host, its takes loaded by
// the kit's measuring thread, its measure cache in the product's cache folder; the offline switch
// waits for it), plays the MIDI file through processBlock block by block offline (at the file's own
// tempo map, or with --groove as a groove: read by the groove reader and played twice by the groove
// player at --tempo, else the tempo in the file's name, else 120) and on until every voice has
// ended and the output has stayed under -120 dBFS on every channel for a block (of at least 512
// frames), or for at most 30 s after the last event, writes the stereo master (and with --outputs
// every further output pair) as WAV files and prints the load and the render's real-time factor.
// --mix applies a mix description (the "mix" setting's JSON) through the processor's mixer host
// before the kit plays.
// --preload sets the frames of every sample the load keeps in memory ahead of its stream (16384,
// 32768 or 65536, the sizes the instrument's preload setting takes), 16384 when not given: the
// heads cover the disk's latency while a live render plays them, and an offline render waits for
// every streamed read instead, so the smallest heads render the same (within a few 24-bit steps,
// where heads and streamed tails meet) in half the heads' memory of the instrument's live default.
// The size is the tool's own: the instrument's saved preload setting is neither used nor changed.
// --threads N spreads the render's voices and natural slots over N threads, piece by piece (by
// default as many as the cores this process may run on; 1 renders on one thread). Every output is
// the same with any number above 1, and within rounding of the sums (far below one 24-bit step)
// of the one-thread render.
#include "core/memory/LargeBlocks.h"
#include "core/platform/ProgramArguments.h"
#include "core/platform/TextFile.h"
#include "core/threads/CoresAvailable.h"
#include "grooves/loading/BuildGroove.h"
#include "grooves/midi/ReadMidiFile.h"
#include "host/kits/KitHost.h"
#include "host/kits/LoadNotices.h"
#include "kit/reader/KitReader.h"
#include "kit/seal/ContentKeyFile.h"
#include "mixer/mix/JsonText.h"
#include "processor/drum/DrumProcessor.h"
#include "processor/state/PluginState.h"
#include "sampler/engine/Engine.h"
#include "sampler/samples/SampleLocator.h"
#include "tools/support/WavFileWriter.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

using namespace halvek;

namespace
{
constexpr std::int64_t midiSizeLimit = 16 * 1024 * 1024;
// The tail: a render goes on after its last event until nothing sounds and every output channel
// has stayed under this level (-120 dBFS) for a block of at least `quietFrames`, and stops at the
// latest `longestTailSeconds` after the last event.
constexpr float quietLevel = 1e-6f;
constexpr int quietFrames = 512;
constexpr double longestTailSeconds = 30.0;
constexpr std::int64_t mixSizeLimit = 4 * 1024 * 1024;
// A render plays at most this long (before its tail): a file whose events lie further away, or a
// groove whose two passes take longer, is refused rather than written out as gigabytes.
constexpr double maxRenderSeconds = 3600.0;
// JUCE's MIDI buffer finds each added event's place by a walk from its start, so a block's events
// cost time by their square: a block ends early where it would hold more events than this, and a
// file with more than this many events at one frame is refused.
constexpr std::size_t maxEventsAtOneFrame = 1024;

constexpr const char* usageText =
    "usage: render [--rate R] [--block N] [--quality 1|2|3] [--outputs] [--key-file PATH]"
    " [--preload 16384|32768|65536] [--threads N] [--groove [--tempo BPM]] [--mix FILE] KIT MIDIFILE OUT.wav";

// The heads an offline render needs: the smallest size the preload setting takes.
constexpr int defaultPreloadFrames = 16384;
constexpr int maxThreads = 256;


int usage()
{
    std::cerr << usageText << "\n";
    return 2;
}

// The --preload value: one of the sizes the instrument's preload setting takes, or nullopt.
std::optional<int> preloadFrames (const std::string& text)
{
    for (const int frames : {16384, 32768, 65536})
        if (text == std::to_string (frames))
            return frames;
    return std::nullopt;
}

struct TimedEvent
{
    std::int64_t frame;
    juce::MidiMessage message;
};

std::string tooLong (const std::string& path)
{
    return path + ": longer than " + std::to_string ((int)maxRenderSeconds) + " s, the most a render plays";
}

// Seconds at a tick, from the file's tempo changes: one table built once and searched per event,
// so a file dense with events or tempo changes costs no more than its size.
class TempoMap
{
public:
    TempoMap (const juce::MidiFile& midi, int ticksPerQuarter)
    {
        std::vector<std::pair<double, double>> changes; // tick, seconds per quarter
        for (int t = 0; t < midi.getNumTracks(); ++t)
            for (const auto* holder : *midi.getTrack (t))
                if (holder->message.isTempoMetaEvent())
                    changes.emplace_back (holder->message.getTimeStamp(),
                                          holder->message.getTempoSecondsPerQuarterNote());
        std::stable_sort (changes.begin(), changes.end(),
                          [] (const auto& a, const auto& b) { return a.first < b.first; });
        const double tickLength = 1.0 / ticksPerQuarter;
        segments.push_back ({0.0, 0.0, 0.5 * tickLength}); // 120 BPM until the first change
        for (const auto& [tick, secondsPerQuarter] : changes)
        {
            const auto& last = segments.back();
            segments.push_back ({tick, last.seconds + (tick - last.tick) * last.secondsPerTick,
                                 secondsPerQuarter * tickLength});
        }
    }

    double seconds (double tick) const
    {
        // The last change at or before the tick; changes at the same tick take the last one.
        auto after = std::upper_bound (segments.begin(), segments.end(), tick,
                                       [] (double t, const Segment& s) { return t < s.tick; });
        const auto& segment = *std::prev (after);
        return segment.seconds + (tick - segment.tick) * segment.secondsPerTick;
    }

private:
    struct Segment
    {
        double tick, seconds, secondsPerTick;
    };
    std::vector<Segment> segments;
};

// Every channel event of every track, in time order, at its frame. Throws "path: problem".
std::vector<TimedEvent> readMidiFile (const std::string& path, double rate)
{
    const auto read = platform::readWholeFile (path, midiSizeLimit);
    if (!read.bytes.has_value())
        throw std::runtime_error (read.error());
    juce::MemoryInputStream stream (read.bytes->data(), read.bytes->size(), false);
    juce::MidiFile midi;
    // Note-offs are not paired: that pairing costs time by the square of the notes held.
    if (!midi.readFrom (stream, false))
        throw std::runtime_error (path + ": not a readable MIDI file");
    const int format = midi.getTimeFormat();
    double smpteTicksPerSecond = 0.0;
    if (format < 0)
        smpteTicksPerSecond = (double)(-(format >> 8)) * (double)(format & 0xff);
    if (format == 0 || (format < 0 && !(smpteTicksPerSecond > 0.0)))
        throw std::runtime_error (path + ": not a readable MIDI file (division 0)");
    const TempoMap tempo (midi, std::max (format, 1));

    std::vector<TimedEvent> events;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* holder : *midi.getTrack (t))
        {
            const auto& message = holder->message;
            if (message.getRawDataSize() != 3 || message.isMetaEvent() || message.isSysEx())
                continue;
            const double tick = message.getTimeStamp();
            const double seconds = format < 0 ? tick / smpteTicksPerSecond : tempo.seconds (tick);
            if (!(seconds <= maxRenderSeconds))
                throw std::runtime_error (tooLong (path));
            events.push_back ({(std::int64_t)std::llround (seconds * rate), message});
        }
    std::stable_sort (events.begin(), events.end(),
                      [] (const auto& a, const auto& b) { return a.frame < b.frame; });
    for (std::size_t i = maxEventsAtOneFrame; i < events.size(); ++i)
        if (events[i].frame == events[i - maxEventsAtOneFrame].frame)
            throw std::runtime_error (path + ": more than " + std::to_string (maxEventsAtOneFrame) +
                                      " events at one moment");
    return events;
}

// The file as a groove, its notes as they are (the kit's own notes).
drums::Groove readGroove (const std::string& path)
{
    drums::NoteTranslation same;
    for (int n = 0; n < 128; ++n)
        same[(std::size_t)n] = n;
    const auto read = platform::readWholeFile (path, midiSizeLimit);
    if (!read.bytes.has_value())
        throw std::runtime_error (read.error());
    std::string problem;
    const auto data = drums::parseMidiFile (*read.bytes, &problem);
    if (!data.has_value())
        throw std::runtime_error (path + ": " + problem);
    return drums::buildGrooveFrom (*data, same, std::filesystem::path (path).stem().string());
}

// The kit's buses and returns, read ahead of the load to lay out the processor's outputs.
sampler::KitDescription readLayout (const std::string& kitPath)
{
    const sampler::KitResolver resolver = [] (const std::string&, const std::string&)
    { return std::string(); };
    return sampler::readKitDescription (kitPath, resolver, nullptr);
}

// The processor as the render needs it: no editor.
class RenderProcessor : public drums::DrumProcessor
{
public:
    explicit RenderProcessor (drums::DrumProduct product) : DrumProcessor (std::move (product), 0) {}
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
};

// Loads the kit through the processor with heads of `preload` frames and waits, as an offline
// render does, until it is published and measured. The preload goes to the kit host alone: the
// processor's own setting is shared with every instance through the app's configuration file.
// Throws the kit host's error text ("path: problem").
void loadThroughProcessor (drums::DrumProcessor& processor, const std::string& kitPath, int preload)
{
    auto settings = processor.kitHost_.engineSettings();
    settings.preloadFrames = preload;
    processor.kitHost_.setSettings (settings);
    const auto began = std::chrono::steady_clock::now();
    processor.loadKit (juce::String (kitPath));
    processor.waitForKitOffline();
    processor.tick(); // reports the load
    auto& host = processor.kitHost_;
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
    for (const auto& notice : drums::kitLoadNotices (host.current(), host.publishedMissing(), {}))
        std::cout << "notice " << notice.key << ": " << notice.title << ". " << notice.message << "\n";
    if (host.status.load() != drums::KitHost::kitLoaded || host.current() == nullptr)
        throw std::runtime_error (host.lastError().empty() ? kitPath + ": the kit did not load"
                                                           : host.lastError());

    const auto& kit = *host.current();
    char line[200];
    std::snprintf (line, sizeof (line),
                   "loaded %s in %.3f s: %d sample files, heads of %d frames, measure caches in %s",
                   kit.kit.name.c_str(), seconds,
                   kit.progress != nullptr ? (int)kit.progress->samplesObtained.load() : 0,
                   (int)kit.settings.preloadFrames, host.cacheFolder().c_str());
    std::cout << line << "\n";
}

// The text of a mix description file. Throws "path: problem".
juce::String readMixFile (const std::string& path)
{
    const auto read = platform::readWholeFile (path, mixSizeLimit);
    if (!read.bytes.has_value())
        throw std::runtime_error (read.error());
    const auto text = platform::utf8Text (*read.bytes);
    if (!text.has_value())
        throw std::runtime_error (path + ": not UTF-8 text");
    if (text->isNotEmpty() && drums::parseJsonText (*text).getDynamicObject() == nullptr)
        throw std::runtime_error (path + ": not a mix description (a JSON object)");
    return *text;
}

// A stereo 24-bit WAV file written block by block into a temporary file beside its target, which
// it replaces only once it is complete: a render that fails leaves the old file as it was.
struct WavOutput
{
    juce::File target;
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<tools::WavFileWriter> writer;
};

WavOutput openWav (const juce::File& file, double rate)
{
    WavOutput output{file, std::make_unique<juce::TemporaryFile> (file), nullptr};
    try
    {
        output.writer = std::make_unique<tools::WavFileWriter> (output.temporary->getFile(), 2, rate);
    }
    catch (const std::runtime_error&)
    {
        throw std::runtime_error (file.getFullPathName().toStdString() + ": cannot be written");
    }
    return output;
}

// The writer's errors name the temporary file; the user is told of the target.
void writeBlock (WavOutput& output, const juce::File& file, const float* const* pair, int n)
{
    try
    {
        output.writer->write (pair, n);
    }
    catch (const std::runtime_error&)
    {
        throw std::runtime_error (file.getFullPathName().toStdString() + ": cannot be written");
    }
}

void completeWav (WavOutput& output, const juce::File& file)
{
    try
    {
        output.writer->complete();
    }
    catch (const std::runtime_error&)
    {
        throw std::runtime_error (file.getFullPathName().toStdString() + ": cannot be written");
    }
}

// The file name part that an output pair's id gives: ids come from the kit, so only letters,
// digits, "-", "_" and "." are kept (every other byte becomes "_") and the length is bounded; the
// name can then never leave the output folder. An id that gives a name already taken, or none,
// gets the pair's number.
std::vector<std::string> outputNameParts (const std::vector<std::string>& ids)
{
    constexpr std::size_t longest = 64;
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        std::string part;
        for (const char c : ids[i].substr (0, longest))
            part += std::isalnum ((unsigned char)c) != 0 || c == '-' || c == '_' || c == '.' ? c : '_';
        if (part.empty() || std::find (parts.begin(), parts.end(), part) != parts.end())
            part += (part.empty() ? "" : "-") + std::to_string (i + 1);
        parts.push_back (part);
    }
    return parts;
}
} // namespace

int main (int argc, char** argv)
{
    if (const int code = halvek::platform::checkProgramArguments (
            argc, argv,
            {usageText,
             {"--outputs", "--groove"},
             {"--rate", "--block", "--quality", "--preload", "--threads", "--key-file", "--tempo", "--mix"}});
        code >= 0)
        return code;
    // The tool owns its process: the kit load's freed buffers go back instead of staying resident
    // through the render.
    (void)keepLargeBlocksMapped();
    const juce::ScopedJuceInitialiser_GUI juce;
    double rate = 48000.0;
    int block = 512;
    int quality = 3;
    int preload = defaultPreloadFrames;
    int threads = halvek::threads::coresAvailable (maxThreads);
    bool allOutputs = false;
    bool asGroove = false;
    double tempo = 0.0;
    std::string mixPath;
    std::vector<std::string> paths;
    try
    {
        sampler::loadContentKeys ({});
        for (int i = 1; i < argc; ++i)
        {
            const std::string argument = argv[i];
            const bool hasValue = i + 1 < argc;
            if (argument == "--rate" && hasValue)
                rate = std::stod (argv[++i]);
            else if (argument == "--block" && hasValue)
                block = std::stoi (argv[++i]);
            else if (argument == "--quality" && hasValue)
                quality = std::stoi (argv[++i]);
            else if (argument == "--preload" && hasValue)
            {
                const std::string value = argv[++i];
                const auto frames = preloadFrames (value);
                if (!frames.has_value())
                {
                    std::cerr << "--preload: \"" << value << "\" is not 16384, 32768 or 65536 frames\n";
                    return 2;
                }
                preload = *frames;
            }
            else if (argument == "--threads" && hasValue)
            {
                const std::string value = argv[++i];
                threads = std::atoi (value.c_str());
                if (threads < 1 || threads > maxThreads || value != std::to_string (threads))
                {
                    std::cerr << "--threads: \"" << value << "\" is not a count from 1 to " << maxThreads
                              << "\n";
                    return 2;
                }
            }
            else if (argument == "--key-file" && hasValue)
                sampler::addContentKeysFromFile (argv[++i]);
            else if (argument == "--outputs")
                allOutputs = true;
            else if (argument == "--groove")
                asGroove = true;
            else if (argument == "--tempo" && hasValue)
                tempo = std::stod (argv[++i]);
            else if (argument == "--mix" && hasValue)
                mixPath = argv[++i];
            else if (argument.rfind ("--", 0) == 0)
                return usage();
            else
                paths.push_back (argument);
        }
        if (paths.size() != 3 || !(rate >= 8000.0 && rate <= 384000.0) || block < 1 || block > 65536 ||
            quality < 1 || quality > 3 || tempo < 0.0 || tempo > 1000.0 || (tempo > 0.0 && !asGroove))
            return usage();

        const auto events = asGroove ? std::vector<TimedEvent>() : readMidiFile (paths[1], rate);
        const auto groove = asGroove ? readGroove (paths[1]) : drums::Groove();
        if (asGroove && tempo <= 0.0)
            tempo = drums::grooveTempoFromName (std::filesystem::path (paths[1]).filename().string());
        if (asGroove && tempo <= 0.0)
            tempo = 120.0;
        if (asGroove &&
            !(2.0 * (double)groove.lengthTicks * 60.0 / (tempo * std::max (groove.ticksPerQuarter, 1)) <=
              maxRenderSeconds))
            throw std::runtime_error (tooLong (paths[1]));
        // The kit loads by full path, as the instrument keeps it; a path given relative to the
        // working folder is made whole here.
        const auto kitPath =
            juce::File::getCurrentWorkingDirectory().getChildFile (paths[0]).getFullPathName().toStdString();
        const auto layout = readLayout (kitPath);

        // One stereo output for the master and, with --outputs, one per kit bus and return.
        const int buses = std::min ((int)layout.buses.size(), drums::DrumProcessor::maxKitBuses);
        const int returns = std::min ((int)layout.returns.size(), drums::DrumProcessor::maxKitReturns);
        std::vector<std::string> pairNames;
        if (allOutputs)
        {
            for (int b = 0; b < buses; ++b)
                pairNames.push_back (layout.buses[(std::size_t)b].id);
            for (int r = 0; r < returns; ++r)
                pairNames.push_back (layout.returns[(std::size_t)r].id);
        }
        auto product = drums::minimalProduct();
        product.stereoOutputs = 1 + (int)pairNames.size();
        RenderProcessor processor (drums::DrumProcessor::adjustForWrapper (std::move (product), false));
        processor.enableAllBuses();
        processor.state_.bounceQuality.set (quality);
        processor.setNonRealtime (true);
        processor.prepareToPlay (rate, block);
        // With --outputs the processor's mixer host routes every bus and return to an output pair of
        // its own.
        if (allOutputs)
        {
            using drums::mixer::ParameterAddress;
            for (int b = 0; b < buses; ++b)
                processor.mixer_.setValue (ParameterAddress{drums::mixer::scopeBus,
                                                            layout.buses[(std::size_t)b].id,
                                                            drums::mixer::What::output,
                                                            {}},
                                           {}, (float)(b + 2));
            for (int r = 0; r < returns; ++r)
                processor.mixer_.setValue (ParameterAddress{drums::mixer::scopeReturn,
                                                            layout.returns[(std::size_t)r].id,
                                                            drums::mixer::What::output,
                                                            {}},
                                           {}, (float)(buses + r + 2));
        }
        loadThroughProcessor (processor, kitPath, preload);
        // The tool's thread is the audio thread: the engine takes its render threads between blocks.
        if (const auto* kit = processor.kitHost_.current(); kit != nullptr && kit->engine != nullptr)
            kit->engine->setRenderThreads (threads);
        // A loaded kit starts from its own mix (or preset); the given mix replaces it and the mixer
        // host republishes it into the playing kit.
        if (!mixPath.empty())
            processor.state_.mix.set (readMixFile (mixPath));

        // Every output pair goes to its own file: the master to OUT.wav, the others beside it.
        const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (paths[2]);
        std::vector<juce::File> files{out};
        for (const auto& part : outputNameParts (pairNames))
            files.push_back (out.getParentDirectory().getChildFile (
                out.getFileNameWithoutExtension() + "-" + juce::String (part) + out.getFileExtension()));
        std::vector<WavOutput> writers;
        for (const auto& file : files)
            writers.push_back (openWav (file, rate));

        // Two passes of the groove, then the tail with the player stopped.
        std::int64_t grooveFrames = 0;
        if (asGroove)
        {
            processor.grooves.tempoSetting = (float)tempo;
            processor.grooves.publishedGroove = &groove;
            processor.parameters.groovePlay->setValueNotifyingHost (1.0f);
            grooveFrames = (std::int64_t)std::ceil (2.0 * (double)groove.lengthTicks * 60.0 * rate /
                                                    (tempo * std::max (groove.ticksPerQuarter, 1)));
        }
        // Every event lies before `played`; the tail runs from there.
        const std::int64_t played = (events.empty() ? 0 : events.back().frame + 1) + grooveFrames;
        const std::int64_t longest = played + (std::int64_t)std::ceil (longestTailSeconds * rate);
        const int quietNeeded = std::max (block, quietFrames);
        const int channels = processor.getTotalNumOutputChannels();
        juce::AudioBuffer<float> buffer (channels, block);
        juce::MidiBuffer midi;
        std::size_t next = 0;
        double renderSeconds = 0.0;
        std::int64_t total = 0;
        std::int64_t quiet = 0; // frames since the output last reached the quiet level
        const auto sounding = [&processor]
        {
            const auto* kit = processor.kitHost_.current();
            return kit != nullptr && kit->engine != nullptr && kit->engine->sounding();
        };
        for (std::int64_t start = 0;
             start < played || (start < longest && (quiet < quietNeeded || sounding()));)
        {
            int n = (int)std::min<std::int64_t> (block, (start < played ? played : longest) - start);
            if (next + maxEventsAtOneFrame < events.size() &&
                events[next + maxEventsAtOneFrame].frame < start + n)
                n = (int)std::max<std::int64_t> (1, events[next + maxEventsAtOneFrame].frame - start);
            if (asGroove && start < grooveFrames)
                n = (int)std::min<std::int64_t> (n, grooveFrames - start);
            else if (asGroove && start == grooveFrames)
                processor.parameters.groovePlay->setValueNotifyingHost (0.0f);
            midi.clear();
            for (; next < events.size() && events[next].frame < start + n; ++next)
                midi.addEvent (events[next].message, (int)(events[next].frame - start));
            buffer.setSize (channels, n, false, false, true);
            const auto began = std::chrono::steady_clock::now();
            processor.processBlock (buffer, midi);
            renderSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
            for (std::size_t w = 0; w < writers.size(); ++w)
            {
                const float* pair[] = {buffer.getReadPointer (2 * (int)w),
                                       buffer.getReadPointer (2 * (int)w + 1)};
                writeBlock (writers[w], files[w], pair, n);
            }
            // The quiet run counts the block's frames after its last one at or above the level.
            int loudEnd = 0;
            for (int c = 0; c < channels; ++c)
            {
                const float* x = buffer.getReadPointer (c);
                for (int i = n; i > loudEnd; --i)
                    if (std::abs (x[i - 1]) >= quietLevel)
                    {
                        loudEnd = i;
                        break;
                    }
            }
            quiet = loudEnd > 0 ? n - loudEnd : quiet + n;
            start += n;
            total = start;
        }
        processor.grooves.publishedGroove = nullptr;
        for (std::size_t w = 0; w < writers.size(); ++w)
        {
            auto& output = writers[w];
            completeWav (output, files[w]);
            if (!output.temporary->overwriteTargetFileWithTemporary())
                throw std::runtime_error (output.target.getFullPathName().toStdString() +
                                          ": cannot be replaced");
        }
        for (const auto& file : files)
            std::cout << "wrote " << file.getFullPathName() << "\n";

        const double audioSeconds = (double)total / rate;
        char line[160];
        std::snprintf (line, sizeof (line),
                       "rendered %.2f s of audio in %.3f s: %.1f x real time (quality %d, block %d)",
                       audioSeconds, renderSeconds, renderSeconds > 0.0 ? audioSeconds / renderSeconds : 0.0,
                       quality, block);
        std::cout << line << "\n";
        // The work the render did, for its time per voice channel and frame.
        if (const auto* kit = processor.kitHost_.current(); kit != nullptr && kit->engine != nullptr)
        {
            const auto& work = kit->engine->render;
            std::snprintf (line, sizeof (line),
                           "voices: %.1f voice-channel seconds (natural slot channels: %.1f s rested, "
                           "%.1f s left out below hearing)",
                           (double)work.voiceChannelFrames / rate, (double)work.restedSlotFrames / rate,
                           (double)work.quietSlotFrames / rate);
            std::cout << line << "\n";
            std::snprintf (line, sizeof (line), "threads: %d (%llu segments spread over them)",
                           kit->engine->renderThreads(), (unsigned long long)work.spreadSegments);
            std::cout << line << "\n";
        }
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
