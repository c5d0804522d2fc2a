// The application's device types.
#include "product/standalone/DeviceTypes.h"

#include "product/standalone/JackAudio.h"
#include "product/standalone/MidiDevices.h"

#include <memory>

namespace halvek
{
namespace
{
// Registers two device types with the manager, ALSA first and JACK second. The ALSA type sits in a
// wrapper that owns it, bears its type name and forwards each call. Scanning and creating a device
// also call routeAlsaMessages, after the inner call has returned, because the inner call may have
// replaced the message handler.
class RoutedAlsaType : public juce::AudioIODeviceType
{
public:
    explicit RoutedAlsaType (juce::AudioIODeviceType* alsa) : AudioIODeviceType (alsa->getTypeName()), inner (alsa) {}

    void scanForDevices() override
    {
        inner->scanForDevices();
        MidiDevices::routeAlsaMessages();
    }
    juce::StringArray getDeviceNames (bool wantInputNames) const override { return inner->getDeviceNames (wantInputNames); }
    int getDefaultDeviceIndex (bool forInput) const override { return inner->getDefaultDeviceIndex (forInput); }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return inner->getIndexOfDevice (device, asInput);
    }
    bool hasSeparateInputsAndOutputs() const override { return inner->hasSeparateInputsAndOutputs(); }
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String& input) override
    {
        auto* device = inner->createDevice (output, input);
        MidiDevices::routeAlsaMessages();
        return device;
    }

private:
    std::unique_ptr<juce::AudioIODeviceType> inner;
};
} // namespace

void addStandaloneDeviceTypes (juce::AudioDeviceManager& manager)
{
    MidiDevices::routeAlsaMessages();
    // The factory answers null where JUCE has no ALSA support; JACK is then the one type added
    // here.
    if (auto* alsa = juce::AudioIODeviceType::createAudioIODeviceType_ALSA())
        manager.addAudioDeviceType (std::make_unique<RoutedAlsaType> (alsa));
    manager.addAudioDeviceType (std::make_unique<JackAudioType>());
}
} // namespace halvek
