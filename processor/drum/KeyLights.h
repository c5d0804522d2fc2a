// The lights of a hardware keyboard's keys and its transport buttons. The processor drives the USB
// keyboards the instrument knows (processor/lights/); tests install keyboards of their own, and a
// keyboard that shows nothing stands in where none is given. Message thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace halvek::drums
{
class KeyLights
{
public:
    virtual ~KeyLights() = default;

    // One palette index per MIDI note (0 is dark). The device thread starts on the first call.
    virtual void setKeyColours (const std::array<std::uint8_t, 128>& colours) = 0;
    // Darkens the keys and stops the device thread.
    virtual void stop() = 0;

    // The keyboard's play and stop buttons, delivered on the message thread.
    std::function<void()> onPlay, onStop;
};

// No keyboard: nothing lights, no button is ever pressed.
class NoKeyLights final : public KeyLights
{
public:
    void setKeyColours (const std::array<std::uint8_t, 128>&) override {}
    void stop() override {}
};
} // namespace halvek::drums
