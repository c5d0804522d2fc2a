// A scripted audio device type for the standalone application's tests: one device whose output
// channels, sample rates and buffer sizes a test chooses, and whose audio thread renders blocks
// into a recording of every output channel while it plays, at the pace of its sample rate.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace halvek::test
{
struct FakeDeviceSpec
{
    juce::StringArray outputNames{"out 1", "out 2"};
    juce::Array<double> rates{44100.0, 48000.0};
    juce::Array<int> bufferSizes{64, 128, 256};
    int defaultBufferSize = 256;
    // Frames recorded per output channel; the audio thread stops recording when they are full.
    int recordFrames = 48000;
    bool runThread = true; // false: blocks are rendered only by renderBlock()
};

class FakeAudioDevice : public juce::AudioIODevice
{
public:
    FakeAudioDevice (const FakeDeviceSpec& s) : AudioIODevice ("Fake device", "Fake"), spec (s) {}
    ~FakeAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return spec.outputNames; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return spec.rates; }
    juce::Array<int> getAvailableBufferSizes() override { return spec.bufferSizes; }
    int getDefaultBufferSize() override { return spec.defaultBufferSize; }

    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double sampleRate, int bufferSize) override
    {
        close();
        active = outputs;
        active.setRange (spec.outputNames.size(), 256, false);
        rate = spec.rates.contains (sampleRate) ? sampleRate : spec.rates[0];
        block = spec.bufferSizes.contains (bufferSize) ? bufferSize : spec.defaultBufferSize;
        recorded.assign ((size_t) spec.outputNames.size(), std::vector<float> ((size_t) spec.recordFrames, 0.0f));
        recordedFrames = 0;
        opened = true;
        return {};
    }

    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* c) override
    {
        if (!opened || c == nullptr || callback != nullptr)
            return;
        c->audioDeviceAboutToStart (this);
        {
            const std::lock_guard lock (mutex);
            callback = c;
        }
        if (spec.runThread)
        {
            running = true;
            thread = std::thread ([this] {
                // Paced as a sound card is, one block per block's duration, so a slow (sanitized,
                // loaded) test cannot see the recording fill up before the event it waits for.
                const auto period = std::chrono::duration<double> ((double) block / rate);
                auto next = std::chrono::steady_clock::now();
                while (running.load())
                {
                    renderBlock();
                    next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
                    std::this_thread::sleep_until (next);
                }
            });
        }
    }

    void stop() override
    {
        running = false;
        if (thread.joinable())
            thread.join();
        juce::AudioIODeviceCallback* c = nullptr;
        {
            const std::lock_guard lock (mutex);
            std::swap (c, callback);
        }
        if (c != nullptr)
            c->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return block; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return active; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // One block through the callback, appended to the recording (device output channel order).
    void renderBlock()
    {
        const std::lock_guard lock (mutex);
        if (callback == nullptr)
            return;
        const int n = block;
        std::vector<float*> outs;
        for (int i = 0; i < spec.outputNames.size(); ++i)
            if (active[i])
                outs.push_back (scratch[(size_t) i].data());
        for (auto& channel : scratch)
            std::fill (channel.begin(), channel.end(), 0.0f);
        callback->audioDeviceIOCallbackWithContext (nullptr, 0, outs.data(), (int) outs.size(), n, {});
        const int frames = recordedFrames.load();
        const int take = std::min (n, spec.recordFrames - frames);
        for (int i = 0; i < spec.outputNames.size() && take > 0; ++i)
            std::copy_n (scratch[(size_t) i].data(), take, recorded[(size_t) i].data() + frames);
        recordedFrames.store (frames + std::max (0, take));
    }

    void prepareScratch() { scratch.assign ((size_t) spec.outputNames.size(), std::vector<float> ((size_t) spec.bufferSizes.getLast() * 4, 0.0f)); }

    FakeDeviceSpec spec;
    std::vector<std::vector<float>> recorded;
    std::atomic<int> recordedFrames{0};

private:
    std::vector<std::vector<float>> scratch;
    juce::BigInteger active;
    double rate = 44100.0;
    int block = 256;
    bool opened = false;
    std::mutex mutex;
    juce::AudioIODeviceCallback* callback = nullptr;
    std::atomic<bool> running{false};
    std::thread thread;
};

class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    explicit FakeAudioDeviceType (FakeDeviceSpec s) : AudioIODeviceType ("Fake"), spec (std::move (s)) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : juce::StringArray ("Fake device");
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device != nullptr && !asInput ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        if (outputName.isNotEmpty() && outputName != "Fake device")
            return nullptr;
        auto* device = new FakeAudioDevice (spec);
        device->prepareScratch();
        last = device;
        return device;
    }

    FakeDeviceSpec spec;
    // The device made last (owned by the device manager).
    FakeAudioDevice* last = nullptr;
};

// Makes the fake type the manager's only type and opens its device with every output active.
inline FakeAudioDeviceType& useFakeDevice (juce::AudioDeviceManager& manager, FakeDeviceSpec spec)
{
    auto type = std::make_unique<FakeAudioDeviceType> (std::move (spec));
    auto& ref = *type;
    manager.addAudioDeviceType (std::move (type));
    manager.setCurrentAudioDeviceType ("Fake", false);
    return ref;
}
} // namespace halvek::test
