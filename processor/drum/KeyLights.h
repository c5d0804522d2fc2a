// The lights of a hardware keyboard's keys and its transport buttons. The keyboards the instrument
// knows are USB devices; where none is present (or on a machine without the device support) the
// processor keeps a keyboard that shows nothing. Message thread.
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
