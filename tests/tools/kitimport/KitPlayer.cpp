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
    return {frame, 0x90, (std::uint8_t)note, (std::uint8_t)velocity};
}

KitEvent controllerAt (std::int64_t frame, int number, int value)
{
    return {frame, 0xB0, (std::uint8_t)number, (std::uint8_t)value};
}

KitPlayer::KitPlayer (drums::DrumProcessor& p, const std::string& kitPath, double sampleRate, int block)
    : processor (p), rate (sampleRate), blockSize (block)
{
    const sampler::KitResolver resolver = [] (const std::string&, const std::string&)
    { return std::string(); };
    const auto layout = sampler::readKitDescription (kitPath, resolver, nullptr);
    processor.enableAllBuses();
    processor.parameters.humanize->setValueNotifyingHost (0.0f);
    processor.setNonRealtime (true);
    processor.prepareToPlay (rate, blockSize);
    processor.loadKit (juce::String (kitPath));
    processor.waitForKitOffline();
    processor.tick();
    const auto* loaded = processor.kitHost_.current();
    if (processor.kitHost_.status.load() != drums::KitHost::kitLoaded || loaded == nullptr)
        throw std::runtime_error (processor.kitHost_.lastError().empty() ? kitPath + ": the kit did not load"
                                                                         : processor.kitHost_.lastError());
    // After the load, whose start preset has been applied by now: pair 0 is the master.
    const int pairs = processor.getTotalNumOutputChannels() / 2;
    if ((int)layout.buses.size() + 1 > pairs)
        throw std::runtime_error (kitPath + ": more buses than the processor has output pairs");
    for (std::size_t b = 0; b < layout.buses.size(); ++b)
        processor.mixer_.setValue (
            drums::mixer::ParameterAddress{
                drums::mixer::scopeBus, layout.buses[b].id, drums::mixer::What::output, {}},
            {}, (float)(b + 2));
}

const sampler::KitDescription& KitPlayer::kit() const
{
    return processor.kitHost_.current()->kit;
}

int KitPlayer::noteOf (const std::string& triggerId, const std::string& mapping) const
{
    const auto& record = kit();
    for (const auto& map : record.mappings)
        if (map.name == mapping)
            for (const auto& entry : map.notes)
                if (record.triggers[(std::size_t)entry.trigger].id == triggerId && !entry.notes.empty())
                    return entry.notes.front();
    return -1;
}

std::string KitPlayer::busOf (const std::string& triggerId) const
{
    const auto& record = kit();
    for (const auto& trigger : record.triggers)
        if (trigger.id == triggerId && trigger.piece >= 0)
            return record.buses[(std::size_t)record.pieces[(std::size_t)trigger.piece].stems.front().bus].id;
    return {};
}

std::vector<BusAudio> KitPlayer::render (std::int64_t frames, const std::vector<KitEvent>& events)
{
    const auto& record = kit();
    std::vector<BusAudio> buses;
    for (const auto& bus : record.buses)
        buses.push_back ({bus.id, {}, {}});
    buses.push_back ({"master", {}, {}});
    const int channels = processor.getTotalNumOutputChannels();
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    for (std::int64_t start = 0; start < frames; start += blockSize)
    {
        const int n = (int)std::min<std::int64_t> (blockSize, frames - start);
        midi.clear();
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

namespace
{
// The first difference's energy at frame i, both sides.
double differenceEnergy (const BusAudio& bus, std::int64_t i)
{
    if (i <= 0 || i >= (std::int64_t)bus.left.size())
        return 0.0;
    const double l = bus.left[(std::size_t)i] - bus.left[(std::size_t)i - 1];
    const double r = bus.right[(std::size_t)i] - bus.right[(std::size_t)i - 1];
    return l * l + r * r;
}
} // namespace

std::vector<std::int64_t> findOnsets (const BusAudio& bus, double rate)
{
    const auto size = (std::int64_t)bus.left.size();
    // Prefix sums of the difference energy: any window's sum in one subtraction.
    std::vector<double> sums ((std::size_t)size + 1, 0.0);
    for (std::int64_t i = 0; i < size; ++i)
        sums[(std::size_t)i + 1] = sums[(std::size_t)i] + differenceEnergy (bus, i);
    const auto ms = [rate] (double m)
    { return std::max<std::int64_t> ((std::int64_t)std::lround (m * 0.001 * rate), 1); };
    const auto window = ms (1.0), hop = ms (0.25), refractory = ms (40.0);
    std::vector<double> energies;
    for (std::int64_t at = 0; at + window <= size; at += hop)
        energies.push_back (sums[(std::size_t) (at + window)] - sums[(std::size_t)at]);
    const double loudest = energies.empty() ? 0.0 : *std::max_element (energies.begin(), energies.end());
    // The memory of what sounded: the loudest window so far, fading by 20 dB every 100 ms.
    const double fade = std::pow (10.0, -0.2 * 0.25 / 10.0);
    const auto windowHops = (std::size_t) (window / hop);
    std::vector<double> memory (energies.size(), 0.0);
    std::vector<std::int64_t> found;
    std::int64_t quietUntil = -1;
    for (std::size_t k = 0; k < energies.size(); ++k)
    {
        memory[k] = std::max (energies[k], k > 0 ? memory[k - 1] * fade : 0.0);
        const auto at = (std::int64_t)k * hop;
        // Against what sounded up to this window's start.
        const double before = k >= windowHops ? memory[k - windowHops] : 0.0;
        if (at >= quietUntil && energies[k] > 3.0 * before && energies[k] > 1e-6 * loudest)
        {
            found.push_back (at);
            quietUntil = at + refractory;
        }
    }
    return found;
}

double energy (const BusAudio& bus, std::int64_t from, std::int64_t to)
{
    double sum = 0.0;
    for (auto i = std::max<std::int64_t> (from, 0);
         i < std::min<std::int64_t> (to, (std::int64_t)bus.left.size()); ++i)
        sum += (double)bus.left[(std::size_t)i] * bus.left[(std::size_t)i] +
               (double)bus.right[(std::size_t)i] * bus.right[(std::size_t)i];
    return sum;
}
} // namespace halvek::test
