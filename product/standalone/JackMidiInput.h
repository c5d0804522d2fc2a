// One JACK MIDI input port of the application's own client, for set-ups where JUCE's ALSA
// sequencer inputs are missing or the audio runs on JACK. libjack is loaded at run time, so the
// program starts without it. The port's events pass from the JACK process thread to the render
// through a lock-free ring, stamped with JACK frame times, and reach the block with their frame
// offsets one JACK period later (a fixed delay, whichever of the two clients the server runs first).
#pragma once

#include "processor/drum/DrumProcessor.h"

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

class JackMidiInput : public drums::DrumProcessor::ExternalMidi
{
public:
    static constexpr int ringCapacity = 1024;
    static constexpr std::int64_t staleFrames = 8192;
    static constexpr const char* deviceName = "JACK MIDI input";
    static constexpr const char* deviceIdentifier = "jack:midi_in";

    JackMidiInput();
    ~JackMidiInput() override;

    // Message thread: registers the client and its port "midi_in" on the running server (never
    // starts one); false when libjack or the server is missing.
    bool open (const juce::String& clientName);
    void close();
    bool isOpen() const { return client != nullptr; }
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

    // Events dropped because the ring was full (any thread).
    std::uint64_t droppedEvents() const { return dropped.load(); }

private:
    struct Stamped
    {
        std::uint32_t frame = 0;
        std::uint8_t bytes[3]{};
    };

    static int processCallback (std::uint32_t frames, void* self);
    void process (std::uint32_t frames) noexcept;

    const jack::Library* api = nullptr;
    void* client = nullptr;
    void* port = nullptr;
    std::atomic<std::uint32_t> period{256};

    juce::AbstractFifo fifo{ringCapacity};
    std::array<Stamped, ringCapacity> ring{};
    std::atomic<std::uint64_t> dropped{0};
};
} // namespace halvek
