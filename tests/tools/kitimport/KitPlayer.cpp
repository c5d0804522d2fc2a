// Playing kit files through a drum processor offline, and finding where hits start.
#include "tests/tools/kitimport/KitPlayer.h"

#include "kit/reader/KitReader.h"
#include "tests/processor/drum/TestDrumProcessor.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace halvek::test
{
KitEvent noteAt (std::int64_t frame, int note, int velocity)
{
    // 0x90 is a note-on on the first MIDI channel. Note and velocity are cut to a byte unchecked,
    // so keep them within 0 to 127; by MIDI convention velocity 0 acts as a note-off.
    return {frame, 0x90, (std::uint8_t)note, (std::uint8_t)velocity};
}

KitEvent controllerAt (std::int64_t frame, int number, int value)
{
    return {frame, 0xB0, (std::uint8_t)number, (std::uint8_t)value};
}

KitPlayer::KitPlayer (drums::DrumProcessor& p, const std::string& kitPath, double sampleRate, int block)
    : processor (p), rate (sampleRate), blockSize (block)
{
    // This separate reading of the file serves only for the ids and the number of the buses; the
    // kit that sounds is the one the processor loads below.
    const sampler::KitResolver resolver = [] (const std::string&, const std::string&)
    { return std::string(); };
    const auto layout = sampler::readKitDescription (kitPath, resolver, nullptr);
    processor.enableAllBuses();
    // Humanize goes to zero before anything is rendered, to keep its variation out of the audio
    // that tests measure.
    processor.parameters.humanize->setValueNotifyingHost (0.0f);
    processor.setNonRealtime (true);
    processor.prepareToPlay (rate, blockSize);
    processor.loadKit (juce::String (kitPath));
    // The load has to be waited for and the processor ticked before current() is read; the check
    // below then sees the result of this load.
    processor.waitForKitOffline();
    processor.tick();
    const auto* loaded = processor.kitHost_.current();
    if (processor.kitHost_.status.load() != drums::KitHost::kitLoaded || loaded == nullptr)
        throw std::runtime_error (processor.kitHost_.lastError().empty() ? kitPath + ": the kit did not load"
                                                                         : processor.kitHost_.lastError());
    // After the load, whose start preset has been applied by now: pair 0 is the master.
    const int pairs = processor.getTotalNumOutputChannels() / 2;
    // The extra one is the master's pair: eight kit buses need nine output pairs.
    if ((int)layout.buses.size() + 1 > pairs)
        throw std::runtime_error (kitPath + ": more buses than the processor has output pairs");
    // Bus b gets the output value b + 2 and is read back by render() from pair b + 1. The first
    // bus thus has value 2 and arrives on channels 2 and 3. Change both places together.
    for (std::size_t b = 0; b < layout.buses.size(); ++b)
        processor.mixer_.setValue (
            drums::mixer::ParameterAddress{
                drums::mixer::scopeBus, layout.buses[b].id, drums::mixer::What::output, {}},
            {}, (float)(b + 2));
}

const sampler::KitDescription& KitPlayer::kit() const
{
    // There is no null check because the constructor throws when no kit is loaded.
    return processor.kitHost_.current()->kit;
}

int KitPlayer::noteOf (const std::string& triggerId, const std::string& mapping) const
{
    const auto notes = notesOf (triggerId, mapping);
    return notes.empty() ? -1 : notes.front();
}

std::vector<int> KitPlayer::notesOf (const std::string& triggerId, const std::string& mapping) const
{
    const auto& record = kit();
    std::vector<int> notes;
    // Entries are joined in order and nothing is removed, so a note listed twice for the trigger
    // appears twice. An unknown trigger or mapping gives an empty list, which noteOf() turns into
    // -1.
    for (const auto& map : record.mappings)
        if (map.name == mapping)
            for (const auto& entry : map.notes)
                if (record.triggers[(std::size_t)entry.trigger].id == triggerId)
                    notes.insert (notes.end(), entry.notes.begin(), entry.notes.end());
    return notes;
}

std::string KitPlayer::busOf (const std::string& triggerId) const
{
    const auto& record = kit();
    // Only the first stem of the piece decides the bus. An unknown trigger, or one without a piece
    // (a negative index), gives an empty id.
    for (const auto& trigger : record.triggers)
        if (trigger.id == triggerId && trigger.piece >= 0)
            return record.buses[(std::size_t)record.pieces[(std::size_t)trigger.piece].stems.front().bus].id;
    return {};
}

// Event frames count from the start of this call, not from earlier renders, while the processor
// keeps its state between calls; use silence() to stop voices from running on into the next
// render. Events outside 0 to frames are dropped.
std::vector<BusAudio> KitPlayer::render (std::int64_t frames, const std::vector<KitEvent>& events)
{
    const auto& record = kit();
    std::vector<BusAudio> buses;
    for (const auto& bus : record.buses)
        buses.push_back ({bus.id, {}, {}});
    buses.push_back ({"master", {}, {}});
    // Reserved whole: growing block by block copies every frame again at each doubling, and under
    // the address sanitizer each new allocation faults its pages in afresh.
    for (auto& bus : buses)
    {
        bus.left.reserve ((std::size_t)std::max<std::int64_t> (frames, 0));
        bus.right.reserve ((std::size_t)std::max<std::int64_t> (frames, 0));
    }
    const int channels = processor.getTotalNumOutputChannels();
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    for (std::int64_t start = 0; start < frames; start += blockSize)
    {
        // The last block is cut to what remains: 1300 frames in blocks of 512 give 512, 512 and
        // 276.
        const int n = (int)std::min<std::int64_t> (blockSize, frames - start);
        midi.clear();
        // The list need not be sorted, since each block searches all of it. An event at frame 1100
        // falls in the block starting at 1024 and is placed at offset 76.
        for (const auto& e : events)
            if (e.frame >= start && e.frame < start + n)
            {
                const std::uint8_t bytes[] = {e.status, e.data1, e.data2};
                midi.addEvent (bytes, 3, (int)(e.frame - start));
            }
        buffer.setSize (channels, n, false, false, true);
        processor.processBlock (buffer, midi);
        for (std::size_t b = 0; b < buses.size(); ++b)
        {
            // The buses on pairs 1.., the master on pair 0.
            const int pair = b + 1 < buses.size() ? (int)b + 1 : 0;
            buses[b].left.insert (buses[b].left.end(), buffer.getReadPointer (2 * pair),
                                  buffer.getReadPointer (2 * pair) + n);
            buses[b].right.insert (buses[b].right.end(), buffer.getReadPointer (2 * pair + 1),
                                   buffer.getReadPointer (2 * pair + 1) + n);
        }
    }
    return buses;
}

void KitPlayer::silence()
{
    processor.kitHost_.current()->engine->silence();
}

// The reference points into the given vector, so that vector must outlive it; do not keep the
// result of a call on a temporary.
const BusAudio& busNamed (const std::vector<BusAudio>& buses, const std::string& id)
{
    const auto found =
        std::find_if (buses.begin(), buses.end(), [&] (const BusAudio& b) { return b.id == id; });
    if (found == buses.end())
        throw std::runtime_error ("no bus " + id);
    return *found;
}

std::unique_ptr<drums::DrumProcessor> makeGenericProcessor (int stereoOutputs)
{
    return std::make_unique<drums::testing::TestDrumProcessor> (drums::testing::testProduct (stereoOutputs));
}

StrokeFinder::StrokeFinder (const BusAudio& bus, double sampleRate) : rate (sampleRate)
{
    const auto size = (std::int64_t)bus.left.size();
    // Prefix sums of the energy of the first difference of both sides (the upper part of the
    // spectrum, where a stroke's attack lies): any window's sum in one subtraction.
    std::vector<double> sums ((std::size_t)size + 1, 0.0);
    // Frame 0 has no predecessor and adds nothing. sums[i] holds the energy of the frames before
    // i, so a window from a to b is sums[b] - sums[a].
    for (std::int64_t i = 1; i < size; ++i)
    {
        const auto at = (std::size_t)i;
        const double l = (double)bus.left[at] - bus.left[at - 1],
                     r = (double)bus.right[at] - bus.right[at - 1];
        sums[at + 1] = sums[at] + (l * l + r * r);
    }
    hop = frames (0.25);
    // At 48000 Hz a hop is 12 frames and a window 48, so windowHops is 4 and recentHops is 32.
    // Audio shorter than one window leaves no energies, and then no stroke is found.
    windowHops = (std::size_t) (frames (1.0) / hop);
    recentHops = (std::size_t) (frames (8.0) / hop);
    energies.reserve ((std::size_t) (std::max<std::int64_t> (size - frames (1.0), 0) / hop + 1));
    for (std::int64_t at = 0; at + frames (1.0) <= size; at += hop)
        energies.push_back (sums[(std::size_t) (at + frames (1.0))] - sums[(std::size_t)at]);
    loudest = energies.empty() ? 0.0 : *std::max_element (energies.begin(), energies.end());
    // The memory of what sounded: the loudest window so far, fading by 10 dB every 100 ms.
    const double fade = std::pow (10.0, -0.1 * 0.25 / 10.0);
    memory.assign (energies.size(), 0.0);
    for (std::size_t k = 0; k < energies.size(); ++k)
        memory[k] = std::max (energies[k], k > 0 ? memory[k - 1] * fade : 0.0);
}

std::int64_t StrokeFinder::frames (double ms) const
{
    // Never less than one frame, so the hop can be divided by and the loops advance at low rates
    // too.
    return std::max<std::int64_t> ((std::int64_t)std::lround (ms * 0.001 * rate), 1);
}

bool StrokeFinder::startsAt (std::size_t k, double rise) const
{
    // The loudest of the windows that end where this one starts, over the last 8 ms.
    double recent = 0.0;
    // Window j must end by the start of window k, or the attack itself would count as its own
    // past. With 4 and 32 hops, window 40 is compared with windows 4 to 36. The first windows have
    // no past, so only the test against the loudest one holds them back.
    for (std::size_t j = k >= windowHops + recentHops ? k - windowHops - recentHops : 0; j + windowHops <= k;
         ++j)
        recent = std::max (recent, energies[j]);
    const double remembered = k >= windowHops ? memory[k - windowHops] : 0.0;
    // The comparisons are strict so that silence, where every value is zero, never counts as a
    // start; strokes() therefore never divides by a zero loudest.
    return energies[k] > rise * recent && energies[k] > 0.1 * remembered && energies[k] > 1e-5 * loudest;
}

std::vector<Onset> StrokeFinder::strokes (double rise) const
{
    std::vector<Onset> found;
    std::int64_t quietUntil = -1;
    for (std::size_t k = 0; k < energies.size(); ++k)
    {
        const auto at = (std::int64_t)k * hop;
        if (at < quietUntil || !startsAt (k, rise))
            continue;
        // The frame is where the window begins, so it can lie up to a window's length before the
        // attack. The level is 0 dB for the loudest window and negative for the others.
        found.push_back ({at, 10.0 * std::log10 (energies[k] / loudest)});
        quietUntil = at + frames (40.0);
    }
    return found;
}

std::optional<std::int64_t> StrokeFinder::strokeNear (std::int64_t frame, double toleranceMs,
                                                      double rise) const
{
    const auto from = std::max<std::int64_t> (frame - frames (toleranceMs), 0);
    // The division rounds down and may land before the range, hence the second check: from 100
    // with a hop of 12 starts at frame 96, which is skipped for 108. Both ends of the range count.
    for (auto k = (std::size_t) (from / hop);
         k < energies.size() && (std::int64_t)k * hop <= frame + frames (toleranceMs); ++k)
        if ((std::int64_t)k * hop >= from && startsAt (k, rise))
            return (std::int64_t)k * hop;
    return std::nullopt;
}

std::vector<Onset> findOnsets (const BusAudio& bus, double rate)
{
    // Builds all the window energies anew on each call; for several questions about one bus, keep
    // a StrokeFinder.
    return StrokeFinder (bus, rate).strokes();
}

double energy (const BusAudio& bus, std::int64_t from, std::int64_t to)
{
    double sum = 0.0;
    // The range is clamped to the audio, so bounds outside it are harmless and an empty or
    // reversed range gives 0.
    for (auto i = std::max<std::int64_t> (from, 0);
         i < std::min<std::int64_t> (to, (std::int64_t)bus.left.size()); ++i)
        sum += (double)bus.left[(std::size_t)i] * bus.left[(std::size_t)i] +
               (double)bus.right[(std::size_t)i] * bus.right[(std::size_t)i];
    return sum;
}
} // namespace halvek::test
