// The key lights of a connected hardware keyboard: its keys take the colours of the drum pieces
// they play, follow its octave shift, and its play and stop buttons start and stop the groove.
// A thread of its own ("Komplete Kontrol") sends the light reports and reads the buttons; the
// rest runs on the message thread. A keyboard that goes away ends the thread; the next colour
// update (the processor sends one whenever the MIDI device list changes) looks for it again.
#pragma once

#include "processor/drum/KeyLights.h"
#include "processor/lights/HidDevices.h"
#include "processor/lights/LightReport.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace halvek::drums
{
class KompleteKeyboard final : public KeyLights, private juce::Thread, private juce::AsyncUpdater
{
public:
    // Opens nothing yet.
    explicit KompleteKeyboard (std::shared_ptr<HidDevices> devices = hidapiDevices());
    ~KompleteKeyboard() override;

    // Stores the colours; the running thread sends them. Without one, looks for a keyboard (unless
    // another instance of the process drives it) and starts the thread when one opens.
    void setKeyColours (const std::array<std::uint8_t, 128>& colours) override;
    // Darkens the keys, closes the keyboard and ends the thread (waits up to 2 s).
    void stop() override;

    // Whether a keyboard is open and its thread runs.
    bool isOpen() const { return isThreadRunning(); }
    const KeyboardModel* openModel() const { return model; }

    // How long the thread waits in one read, in milliseconds.
    static constexpr int readTimeoutMs = 50;

private:
    void run() override;
    void handleAsyncUpdate() override;
    bool openKeyboard();
    void sendColours (int offset);

    std::shared_ptr<HidDevices> devices;
    std::unique_ptr<HidDevice> device; // only the thread touches it once started
    const KeyboardModel* model = nullptr;
    std::mutex mutex; // guards colours
    std::array<std::uint8_t, 128> colours{};
    std::atomic<bool> coloursDirty{false}, playPending{false}, stopPending{false};
};
} // namespace halvek::drums
