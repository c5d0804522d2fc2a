// The program's JACK audio driver, in place of JUCE's: a device is the program's own JACK client
// ("kiru-vazez") whose ports are connected to another client's (the system's playback and capture
// ports, or any program's). It offers the server's buffer sizes and switches the server to the one
// chosen, and it registers as many output ports as the routing of the instrument's output buses
// needs (up to 64), beyond the ports of the client it plays to: those extra ports are left for the
// user to connect. It can carry the program's MIDI input port as well, read at the start of each
// cycle before the callback renders it, so that the program needs no second client. libjack is
// loaded at run time; without a server the driver lists no device and never starts one. The audio
// thread takes no lock. Message thread, except the process callback.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace halvek
{
namespace jack
{
struct Library;
}

class JackAudioType : public juce::AudioIODeviceType
{
public:
    static constexpr int maxOutputs = 64;
    static constexpr const char* clientName = "kiru-vazez";

    JackAudioType();

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

    // How many output channels the routing plays on (process-wide); a device offers at least that
    // many once it is opened again.
    static void setOutputsWanted (int channels);
    static int outputsWanted();
    // Whether the device is one of this driver's, which grows its outputs to what is wanted.
    static bool growsOutputs (juce::AudioIODevice* device);

private:
    juce::StringArray inputNames, outputNames;
    bool scanned = false;
};

class JackAudioDevice : public juce::AudioIODevice
{
public:
    // A MIDI input whose port this device's client carries.
    class MidiCarried
    {
    public:
        virtual ~MidiCarried() = default;
        // JACK process thread, at the start of every cycle before the audio callback renders it:
        // the port's buffer for the cycle's `frames`.
        virtual void cycleStarted (void* portBuffer, std::uint32_t frames) noexcept = 0;
        // Message thread: the device is going and takes the port with it; `connectedFrom` are the
        // ports that were connected to it.
        virtual void carrierClosing (const juce::StringArray& connectedFrom) = 0;
    };

    JackAudioDevice (const juce::String& outputDevice, const juce::String& inputDevice);
    ~JackAudioDevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override { return callback.load() != nullptr; }
    juce::String getLastError() override { return lastError; }

    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;
    int getXRunCount() const noexcept override { return xruns.load(); }

    // Message thread. Registers the MIDI input port `portName` on this device's client, connects
    // `connectFrom` to it, and hands it to `input` each cycle; false when the client or the server
    // is missing or the port cannot be registered.
    bool carryMidiInput (MidiCarried& input, const char* portName, const juce::StringArray& connectFrom);
    // Ends the carrying once the process callback is past it and removes the port; answers the
    // ports that were connected to it.
    juce::StringArray dropMidiInput();
    // The carried port's full name ("client:port"), empty when none is carried.
    juce::String midiPortName() const;
    // Whether the device has a client on a running server to carry a port on.
    bool canCarryMidi() const { return client != nullptr && !serverGone.load(); }
    // How many times the device asked the server for its port listings (read by tests).
    int portListingsAsked() const noexcept { return listingsAsked.load(); }

    const juce::String outputDevice, inputDevice;

private:
    // What the process callback reads: the ports and which of them carry audio, published whole
    // and replaced only once the callback is past the one before.
    struct Layout
    {
        std::vector<void*> outputs, inputs;
        std::vector<bool> outputOn, inputOn;
        std::vector<float*> outputBuffers; // scratch of the process callback
        std::vector<const float*> inputBuffers;
    };

    // The other client's ports that this device's ports connect to, in the server's order.
    juce::StringArray targetPorts (const juce::String& owner, bool playback) const;
    int outputCount() const;
    // The latency the server reports for the first of the ports, in frames.
    int latencyOf (const std::vector<void*>& ports, bool playback) const;
    void resizePorts (std::vector<void*>& ports, int count, const char* stem, bool output);
    void publish (std::unique_ptr<Layout> next);
    void waitForProcess() const;
    void process (std::uint32_t frames) noexcept;
    void restartAfterBufferChange();

    static int processCallback (std::uint32_t frames, void* self);
    static int bufferSizeCallback (std::uint32_t frames, void* self);
    static int xrunCallback (void* self);
    static void shutdownCallback (void* self);
    static void portRegistrationCallback (std::uint32_t port, int registered, void* self);
    // The server's audio ports of the direction (full names); while the client is active and the
    // server tells it of ports, asked for again only after a port was registered or unregistered
    // anywhere on the server.
    const juce::StringArray& audioPortsOf (bool playback) const;

    const jack::Library* api = nullptr;
    void* client = nullptr;
    std::vector<void*> inputPorts, outputPorts; // registered, message thread
    void* midiPort = nullptr;                   // the carried MIDI input's, message thread
    juce::StringArray midiSources;              // connected to it once the client is active
    std::atomic<MidiCarried*> midiInput{nullptr};
    std::unique_ptr<Layout> layout; // owned here, read by the callback through `published`
    std::atomic<Layout*> published{nullptr};
    juce::BigInteger activeInputs, activeOutputs;
    std::atomic<juce::AudioIODeviceCallback*> callback{nullptr};
    std::atomic<int> inProcess{0};
    std::atomic<int> xruns{0};
    std::atomic<bool> serverGone{false};
    // Raised on JACK's notification thread for every port registered or unregistered; the
    // listings below are of the count they were asked at (message thread).
    std::atomic<std::uint64_t> portChanges{0};
    bool portsWatched = false;
    struct PortListing
    {
        std::uint64_t changes = 0;
        bool valid = false;
        juce::StringArray ports;
    };
    mutable std::array<PortListing, 2> listings; // capture, playback
    mutable std::atomic<int> listingsAsked{0};
    int lastAskedSize = 0; // the buffer size of the last open; only a different one changes the server
    int portLimit = 4096;  // lowered to the ports registered when the server refused one more
    bool opened = false;
    bool activated = false;
    juce::String lastError;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};
} // namespace halvek
