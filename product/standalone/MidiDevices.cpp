// ALSA MIDI inputs behind a check for the sequencer.
#include "product/standalone/MidiDevices.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace halvek
{
namespace
{
std::atomic<bool> sequencerFailure{false};

// ALSA's messages about the sequencer are kept for MidiDevices; every other one is printed as
// ALSA itself would print it.
void alsaMessage (const char* file, int line, const char* function, int error, const char* format, ...)
{
    if (file != nullptr && std::strstr (file, "seq") != nullptr)
    {
        sequencerFailure.store (true);
        return;
    }
    std::fprintf (stderr, "ALSA lib %s:%i:(%s) ", file != nullptr ? file : "?", line, function != nullptr ? function : "?");
    va_list arguments;
    va_start (arguments, format);
    std::vfprintf (stderr, format, arguments);
    va_end (arguments);
    if (error != 0)
        std::fprintf (stderr, ": %s", snd_strerror (error));
    std::fputc ('\n', stderr);
}

MidiDevices::Log& systemLog()
{
    static MidiDevices::Log log;
    return log;
}
} // namespace

MidiDevices::MidiDevices (Ask a, SequencerFailed f, Log l) : ask (std::move (a)), failed (std::move (f)), log (std::move (l)) {}

juce::Array<juce::MidiDeviceInfo> MidiDevices::inputs()
{
    if (missing || !ask)
        return {};
    auto list = ask();
    if (failed && failed())
    {
        missing = true;
        if (log)
            log (missingText);
        return {};
    }
    return list;
}

void MidiDevices::routeAlsaMessages()
{
    // JUCE's ALSA audio code installs a silent handler of its own while it scans devices: ours is
    // put back before every question.
    snd_lib_error_set_handler (&alsaMessage);
}

void MidiDevices::setSystemLog (Log log)
{
    systemLog() = std::move (log);
}

MidiDevices& MidiDevices::system()
{
    static MidiDevices devices{[]
                               {
                                   routeAlsaMessages();
                                   return juce::MidiInput::getAvailableDevices();
                               },
                               [] { return sequencerFailure.exchange (false); },
                               [] (const juce::String& line)
                               {
                                   if (systemLog())
                                       systemLog() (line);
                               }};
    return devices;
}
} // namespace halvek
