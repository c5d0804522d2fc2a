// The MIDI input devices the standalone application may ask JUCE for. JUCE 7 reads MIDI on Linux
// only from the ALSA sequencer; where there is none, every question would print ALSA's complaint
// on the terminal. The first question routes ALSA's messages through this module, notices a
// missing sequencer, says so once in the diagnostics log, and no question is asked again.
// Message thread.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

namespace halvek
{
class MidiDevices
{
public:
    using Ask = std::function<juce::Array<juce::MidiDeviceInfo>()>;
    // True once when ALSA reported a sequencer failure since the last call (the flag is cleared).
    using SequencerFailed = std::function<bool()>;
    using Log = std::function<void (const juce::String&)>;

    MidiDevices (Ask ask, SequencerFailed failed, Log log);

    // The ALSA inputs; empty, without asking, once the sequencer was found missing.
    juce::Array<juce::MidiDeviceInfo> inputs();
    bool sequencerMissing() const { return missing; }

    // The process's own instance, over JUCE and ALSA's error handler; its log line goes to `log`.
    static MidiDevices& system();
    static void setSystemLog (Log log);
    // Installs the error handler in ALSA now (the device manager also asks while it restores a setup).
    static void routeAlsaMessages();

    static constexpr const char* missingText = "MIDI: the ALSA sequencer cannot be opened (no /dev/snd/seq?); "
                                               "ALSA MIDI inputs are not used in this run";

private:
    Ask ask;
    SequencerFailed failed;
    Log log;
    bool missing = false;
};
} // namespace halvek
