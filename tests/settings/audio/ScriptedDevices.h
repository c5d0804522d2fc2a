// Audio device types whose devices a test describes: names, channels, rates and buffer sizes, an
// error a device answers when it is opened, and a control panel. Devices run no audio thread; the
// manager opens, starts and stops them as it would a sound card.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <vector>

namespace halvek::test
{
// Stands in for sound cards so that a juce::AudioDeviceManager can be tested without hardware. A
// test describes each device as plain data; the device type holding these descriptions answers the
// manager's questions about names and creates devices, each with its own copy of its description.
// Opening a device either returns the scripted error or fits the requested rate, size and channels
// to what the description allows. Control-panel calls are counted on the type, so the count
// survives a device being replaced.
struct ScriptedDevice
{
    // Left implicit so that a test can write {"Card"} where a device is expected.
    ScriptedDevice (const char* n = "") : name (n) {}

    juce::String name;
    juce::StringArray inputs;
    juce::StringArray outputs{"Out 1", "Out 2"};
    juce::Array<double> rates{44100.0, 48000.0};
    juce::Array<int> sizes{32, 64, 128, 256};
    int defaultSize = 256;
    juce::String openError; // not empty: opening fails with this text
    bool controlPanel = false;
};

class ScriptedAudioDevice : public juce::AudioIODevice
{
public:
    ScriptedAudioDevice (const ScriptedDevice& d, const juce::String& typeName, int* panelsShown)
        : AudioIODevice (d.name, typeName), spec (d), panels (panelsShown)
    {
    }
    ~ScriptedAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return spec.outputs; }
    juce::StringArray getInputChannelNames() override { return spec.inputs; }
    juce::Array<double> getAvailableSampleRates() override { return spec.rates; }
    juce::Array<int> getAvailableBufferSizes() override { return spec.sizes; }
    int getDefaultBufferSize() override { return spec.defaultSize; }

    // Follows the JUCE convention that an empty result means success. Closing first stops a
    // running callback and leaves the device closed if the scripted error is returned.
    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double rate,
                       int size) override
    {
        close();
        if (spec.openError.isNotEmpty())
            return spec.openError;
        activeIns = ins;
        activeIns.setRange (spec.inputs.size(), 256, false);
        activeOuts = outs;
        // Drops requested channels the device lacks: with two outputs, bits 2 to 257 are cleared,
        // so a request for four channels keeps 0 and 1.
        activeOuts.setRange (spec.outputs.size(), 256, false);
        // An unlisted rate falls back to the first in the list, an unlisted size to defaultSize:
        // with the default description, 22050 and 100 become 44100 and 256.
        currentRate = spec.rates.contains (rate) ? rate : spec.rates[0];
        currentSize = spec.sizes.contains (size) ? size : spec.defaultSize;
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
        if (opened && c != nullptr && callback == nullptr)
        {
            c->audioDeviceAboutToStart (this);
            callback = c;
        }
    }
    void stop() override
    {
        // The pointer is cleared before the call, so a repeated or nested stop() finds null and
        // the callback hears of the stop once per start.
        if (auto* c = std::exchange (callback, nullptr))
            c->audioDeviceStopped();
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return currentSize; }
    double getCurrentSampleRate() override { return currentRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
    juce::BigInteger getActiveInputChannels() const override { return activeIns; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
    bool hasControlPanel() const override { return spec.controlPanel; }
    bool showControlPanel() override
    {
        if (panels != nullptr)
            ++*panels;
        return true;
    }

private:
    ScriptedDevice spec;
    int* panels;
    juce::BigInteger activeIns, activeOuts;
    double currentRate = 44100.0;
    int currentSize = 256;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

class ScriptedDeviceType : public juce::AudioIODeviceType
{
public:
    ScriptedDeviceType (const juce::String& name, std::vector<ScriptedDevice> d, bool separate = false)
        : AudioIODeviceType (name), devices (std::move (d)), separateIO (separate)
    {
    }

    void scanForDevices() override { ++scans; }
    // Only the input names of a type with separate inputs and outputs are filtered; a joined type
    // gives the same list for both directions.
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        juce::StringArray names;
        for (const auto& d : devices)
            if (!wantInputNames || !separateIO || !d.inputs.isEmpty())
                names.add (d.name);
        return names;
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device == nullptr ? -1 : getDeviceNames (asInput).indexOf (device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return separateIO; }
    // The output name wins, so a pair of different names yields one device, the output's. The
    // first match is taken, an unknown name gives null, and the caller owns the result.
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String& input) override
    {
        const auto wanted = output.isNotEmpty() ? output : input;
        for (const auto& d : devices)
            if (d.name == wanted)
                return new ScriptedAudioDevice (d, getTypeName(), &panelsShown);
        return nullptr;
    }

    std::vector<ScriptedDevice> devices;
    bool separateIO;
    int scans = 0;
    int panelsShown = 0;
};

// The types, owned (the list is made with `new`).
inline std::vector<std::unique_ptr<ScriptedDeviceType>> scriptedTypes (std::initializer_list<ScriptedDeviceType*> list)
{
    std::vector<std::unique_ptr<ScriptedDeviceType>> owned;
    for (auto* t : list)
        owned.emplace_back (t);
    return owned;
}

// Adds the types to the manager (in order) and opens the first type's first device.
inline void useScriptedTypes (juce::AudioDeviceManager& manager,
                              std::vector<std::unique_ptr<ScriptedDeviceType>> types, int inputs = 0,
                              int outputs = 2)
{
    for (auto& type : types)
        manager.addAudioDeviceType (std::move (type));
    // Must come after the types are added, since JUCE creates the platform's own types when the
    // manager has none. No saved state is passed.
    manager.initialise (inputs, outputs, nullptr, false);
}
} // namespace halvek::test
