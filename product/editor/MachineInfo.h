// The machine-information report for support: the build, the plug-in format and host, the Linux
// machine (distribution, kernel, CPU, memory, audio device) and the processor's own diagnostics.
// It names no home folder, query string or token.
#pragma once

#include "product/app/BuildInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kiru
{
struct MachineInfo
{
    juce::String productName, version, buildType, commit;
    bool markCommit = false;
    juce::String buildDate;
    juce::String format, host;
    juce::String os, device, cpuModel, cpuVendor, simd;
    int physicalCores = 0, logicalCores = 0, cpuMhz = 0, memoryMb = 0;
    juce::String audio; // device type, device and rate; empty when the program has no device
    juce::String juceVersion;
    juce::String generated;
    juce::String extra;
};

// The report's text, one "\n" per line. Without a processor there is no format, host or extra text.
juce::String machineInfoText (juce::AudioProcessor* processor);
// The fields for this machine and processor, the report's time being now.
MachineInfo gatherMachineInfo (juce::AudioProcessor* processor);
// The record as text (the report's fixed line format).
juce::String renderMachineInfo (const MachineInfo& info);
// The text with the home folder written as "~" and the query of every web address left out.
juce::String withoutPrivateDetails (const juce::String& text, const juce::String& home);
// The distribution's name from the text of /etc/os-release (PRETTY_NAME, else NAME and VERSION).
juce::String distributionName (const juce::String& osRelease);
// The report written for export: CR LF line ends, UTF-8 without a byte-order mark, replacing the
// file through a temporary file beside it. The result says what failed.
juce::Result writeMachineInfo (const juce::File& file, const juce::String& report);
} // namespace kiru
