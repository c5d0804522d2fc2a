// The application's JACK MIDI input port "midi_in", for set-ups where JUCE's ALSA sequencer inputs
// are missing or the audio runs on JACK. Where the audio device is the program's own JACK device,
// the port rides on the device's client: its events are read at the start of the device's cycle
// and reach the block of that cycle at their own frame offsets. Otherwise the port has a client of
// its own, whose events pass from its process thread to the render through a lock-free ring,
// stamped with JACK frame times, and reach the block with their frame offsets one JACK period later
// (a fixed delay, whichever of the two clients the server runs first). The ports connected to it
// stay connected when it moves from one client to the other. libjack is loaded at run time, so the
// program starts without it.
#pragma once

#include "processor/drum/DrumProcessor.h"
#include "product/standalone/JackAudio.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace halvek
{
namespace jack
{
struct Library;
}

class JackMidiInput : public drums::DrumProcessor::ExternalMidi, private JackAudioDevice::MidiCarried
{
public:
    static constexpr int ringCapacity = 1024;
    static constexpr std::int64_t staleFrames = 8192;
    static constexpr const char* deviceName = "JACK MIDI input";
    static constexpr const char* deviceIdentifier = "jack:midi_in";
    static constexpr const char* portStem = "midi_in";

    JackMidiInput();
    ~JackMidiInput() override;

    // Message thread. The render must not be reading this input while it opens or closes (the
    // processor's external MIDI is cleared around them).
    // Registers a client of its own and the port on the running server (never starts one); false
    // when libjack or the server is missing.
    bool open (const juce::String& clientName);
    // Carries the port on `device`'s client; false when the device cannot take it.
    bool openOn (JackAudioDevice& device);
    void close();
    bool isOpen() const { return client != nullptr || carrier != nullptr; }
    // Whether the port rides on `device`'s client.
    bool isCarriedBy (const JackAudioDevice* device) const { return device != nullptr && carrier == device; }
    bool isCarried() const { return carrier != nullptr; }
    // The port's full name ("client:midi_in"), empty while closed.
    juce::String portName() const;

    // Loads libjack and sends its messages to `sink` (any thread) instead of the terminal; call before
    // anything talks to JACK. False when libjack is missing.
    static bool libraryAvailable();
    static void setMessageSink (void (*sink) (const char*));

    static juce::MidiDeviceInfo info() { return {deviceName, deviceIdentifier}; }

    // Whether events reach the render (the "midiInputs" policy's answer); otherwise they are dropped.
    std::atomic<bool> enabled{false};

    // Audio thread: the events due in a block of `numFrames`, their offsets within it.
    int read (int numFrames, sampler::MidiEvent* events, int capacity) noexcept override;

    // Events dropped because the ring or the cycle's list was full (any thread).
    std::uint64_t droppedEvents() const { return dropped.load(); }

private:
    struct Stamped
    {
        std::uint32_t frame = 0;
        std::uint8_t bytes[3]{};
    };

    static int processCallback (std::uint32_t frames, void* self);
    void process (std::uint32_t frames) noexcept;
    int readRing (int numFrames, sampler::MidiEvent* events, int capacity) noexcept;
    int readCycle (int numFrames, sampler::MidiEvent* events, int capacity) noexcept;
    // Calls `take` with each message of the port's buffer that plays (three bytes, a status
    // first) and its frame in the cycle.
    template <typename Take> void forEachPlayable (void* buffer, Take&& take) noexcept;

    void cycleStarted (void* portBuffer, std::uint32_t frames) noexcept override;
    void carrierClosing (const juce::StringArray& connectedFrom) override;

    const jack::Library* api = nullptr;
    void* client = nullptr;
    void* port = nullptr;
    JackAudioDevice* carrier = nullptr;
    std::atomic<bool> carried{false}; // the render's view of which of the two is open
    juce::StringArray connectedFrom;  // kept from the port that was closed for the next one
    std::atomic<std::uint32_t> period{256};

    juce::AbstractFifo fifo{ringCapacity};
    std::array<Stamped, ringCapacity> ring{};
    // The carrier's cycle: its events (frames within the cycle), how many of them the render has
    // taken and how far into the cycle it has rendered. Written and read on the JACK process thread.
    std::array<Stamped, ringCapacity> cycle{};
    int cycleEvents = 0, cycleTaken = 0;
    std::int64_t cycleRendered = 0;
    std::atomic<std::uint64_t> dropped{0};
};
} // namespace halvek
