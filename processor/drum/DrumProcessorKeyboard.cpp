// The hardware keyboard's lights and buttons: the key colours follow the map while "keyLights" is
// on, the play and stop buttons drive the groove, and a change of the MIDI device list sends the
// colours again after 500 ms (a keyboard plugged in takes that long to be ready). Message thread.
#include "processor/drum/DrumProcessor.h"

namespace halvek::drums
{
namespace
{
constexpr int deviceSettleMs = 500;
} // namespace

void DrumProcessor::installKeyboardHooks()
{
    state_.keyLights.onChange = [this] (bool on)
    {
        if (on)
            sendKeyColours();
        else
            keyboard_->stop();
    };
    setKeyboard (std::move (keyboard_));
    midiDevices_.onChange = [this, alive = std::weak_ptr<bool> (alive_)]
    {
        juce::Timer::callAfterDelay (deviceSettleMs,
                                     [this, alive]
                                     {
                                         if (alive.lock() != nullptr && state_.keyLights.get())
                                             sendKeyColours();
                                     });
    };
}

void DrumProcessor::setKeyboard (std::unique_ptr<KeyLights> keyboard)
{
    keyboard_ = keyboard != nullptr ? std::move (keyboard) : std::make_unique<NoKeyLights>();
    keyboard_->onPlay = [this]
    {
        if (parameters.groovePlay != nullptr)
            parameters.groovePlay->setValueNotifyingHost (1.0f);
    };
    keyboard_->onStop = [this]
    {
        if (parameters.groovePlay != nullptr)
            parameters.groovePlay->setValueNotifyingHost (0.0f);
    };
}

void DrumProcessor::sendKeyColours()
{
    // The drum maps' view of the kit may not have been made yet when a kit was published directly.
    if (kitHost_.current() != nullptr && mapKit == nullptr)
        refreshMapKit();
    keyboard_->setKeyColours (keyColours());
}
} // namespace halvek::drums
