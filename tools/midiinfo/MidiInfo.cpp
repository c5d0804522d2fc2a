// midiinfo FILE: prints what the groove MIDI reader makes of a file (plain, or an entry of a
// packed kit; keys for sealed kits from HALVEK_CONTENT_KEY_FILE), or the reader's error text
// (exit status 1).
#include "core/platform/ProgramArguments.h"
#include "grooves/midi/ReadMidiFile.h"
#include "kit/seal/ContentKeyFile.h"

#include <cstdio>
#include <iostream>

int main (int argc, char** argv)
{
    constexpr const char* usage = "usage: midiinfo FILE";
    if (const int code = halvek::platform::checkProgramArguments (argc, argv, {usage}); code >= 0)
        return code;
    if (argc != 2)
    {
        std::cerr << usage << "\n";
        return 2;
    }
    try
    {
        halvek::sampler::loadContentKeys ({});
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }
    std::string error;
    const auto data = halvek::drums::readMidiFile (argv[1], &error);
    if (!data.has_value())
    {
        std::cerr << error << "\n";
        return 1;
    }
    std::printf ("ticksPerQuarter %d\ntimeSignature %d/%d\nendTick %llu\nevents %zu\n", data->ticksPerQuarter,
                 data->numerator, data->denominator, (unsigned long long)data->endTick, data->events.size());
    // One line per event: tick, status, data1, data2 (decimal).
    for (const auto& event : data->events)
        std::printf ("%llu %d %d %d\n", (unsigned long long)event.tick, event.status, event.data1,
                     event.data2);
    return 0;
}
