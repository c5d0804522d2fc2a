// Gathering and formatting the machine-information report.
#include "product/editor/MachineInfo.h"

#include "core/log/MachineInfoSource.h"
#include "core/platform/SafeFileWrite.h"
#include "core/platform/TextFile.h"
#include "product/standalone/StandaloneRouting.h"

#include <sys/utsname.h>

namespace kiru
{
namespace
{
// An unreadable file gives an empty string, just as a blank first line does, so deviceText needs
// one test for both.
juce::String firstLineOf (const juce::File& file)
{
    const auto text = halvek::platform::readTextFile (file, 4096);
    return text ? text->upToFirstOccurrenceOf ("\n", false, false).trim() : juce::String();
}

juce::String kernelText()
{
    utsname names{};
    if (uname (&names) != 0)
        return {};
    return juce::String (names.sysname) + " " + juce::String (names.release) + " " + juce::String (names.machine);
}

juce::String osText()
{
    const auto release = halvek::platform::readTextFile (juce::File ("/etc/os-release"), 64 * 1024);
    // A missing file and one without a usable name both leave this empty, and JUCE's own name for
    // the system then takes its place.
    auto name = release ? distributionName (*release) : juce::String();
    if (name.isEmpty())
        name = juce::SystemStats::getOperatingSystemName();
    const auto kernel = kernelText();
    return kernel.isEmpty() ? name : name + ", kernel " + kernel;
}

juce::String deviceText()
{
    // The board's model as the firmware names it, else the machine architecture.
    auto vendor = firstLineOf (juce::File ("/sys/devices/virtual/dmi/id/sys_vendor"));
    auto model = firstLineOf (juce::File ("/sys/devices/virtual/dmi/id/product_name"));
    // The model decides: a vendor alone is not reported, and the machine architecture, such as
    // "x86_64", stands in.
    if (model.isNotEmpty())
        return vendor.isNotEmpty() ? vendor + " " + model : model;
    utsname names{};
    return uname (&names) == 0 ? juce::String (names.machine) : juce::String();
}

juce::String simdText()
{
    using S = juce::SystemStats;
    juce::StringArray found;
    if (S::hasNeon())
        found.add ("NEON");
    // Of the x86 levels only the highest is named, as it implies those below: a machine with AVX2
    // gives "AVX2" without AVX or SSE. With nothing found the text is empty and renderMachineInfo
    // leaves the line out.
    if (S::hasAVX512F())
        found.add ("AVX-512");
    else if (S::hasAVX2())
        found.add ("AVX2");
    else if (S::hasAVX())
        found.add ("AVX");
    else if (S::hasSSE42())
        found.add ("SSE4.2");
    else if (S::hasSSE2())
        found.add ("SSE2");
    return found.joinIntoString (", ");
}

// The standalone's open device comes first, as it also tells the device name and buffer size.
// Otherwise the processor's sample rate is used once it is above zero: 44100.0 gives "host at
// 44100 Hz". With neither, the text is empty.
juce::String audioText (juce::AudioProcessor* processor)
{
    if (auto* devices = halvek::standaloneRouting().deviceManager)
        if (auto* device = devices->getCurrentAudioDevice())
            return device->getTypeName() + " (" + device->getName() + ") at "
                   + juce::String (juce::roundToInt (device->getCurrentSampleRate())) + " Hz, "
                   + juce::String (device->getCurrentBufferSizeSamples()) + " samples";
    if (processor != nullptr && processor->getSampleRate() > 0)
        return "host at " + juce::String (juce::roundToInt (processor->getSampleRate())) + " Hz";
    return {};
}

void keyed (juce::String& text, const juce::String& key, const juce::String& value)
{
    text << key << ": " << value << "\n";
}
} // namespace

juce::String distributionName (const juce::String& osRelease)
{
    juce::StringPairArray values;
    for (const auto& line : juce::StringArray::fromLines (osRelease))
    {
        const auto key = line.upToFirstOccurrenceOf ("=", false, false).trim();
        // Without a "=" the key would be the whole line, so the sign needs a test of its own.
        if (key.isEmpty() || key.startsWithChar ('#') || !line.containsChar ('='))
            continue;
        // Only the first "=" splits the line, so a value may hold more of them. The surrounding
        // quotes go, and a repeated key keeps its last value.
        values.set (key, line.fromFirstOccurrenceOf ("=", false, false).trim().unquoted());
    }
    if (values["PRETTY_NAME"].isNotEmpty())
        return values["PRETTY_NAME"];
    // The trim removes the space left when one of the two is missing: NAME=Foo alone gives "Foo".
    // With neither, the result is empty and osText falls back.
    return (values["NAME"] + " " + values["VERSION"]).trim();
}

juce::String withoutPrivateDetails (const juce::String& text, const juce::String& home)
{
    // The home folder only as a whole path part: "/home/ada" is not the start of "/home/adaline".
    auto out = text;
    // Without its end slash the folder matches both "/home/ada" and "/home/ada/x". A home of "/"
    // becomes empty here and the replacement is skipped.
    const auto folder = home.trimCharactersAtEnd ("/");
    if (folder.isNotEmpty())
    {
        juce::String replaced;
        int from = 0;
        for (int at = out.indexOf (folder); at >= 0; at = out.indexOf (from, folder))
        {
            // Reading at the end of a JUCE string gives 0, so a folder that ends the text counts
            // as whole.
            const auto after = out[at + folder.length()];
            const bool whole = after == 0 || after == '/' || juce::CharacterFunctions::isWhitespace (after) || after == '"'
                               || after == '\'' || after == ')';
            // Both outcomes copy the text before the match and move past it. With the home
            // "/home/ada", "/home/ada/x /home/adaline" becomes "~/x /home/adaline".
            replaced << out.substring (from, at) << (whole ? juce::String ("~") : folder);
            from = at + folder.length();
        }
        out = replaced + out.substring (from);
    }
    // A web address keeps its scheme, host and path; a query ("?...") may carry keys or tokens.
    juce::String result;
    int i = 0;
    while (i < out.length())
    {
        const int start = out.indexOf (i, "://");
        if (start < 0)
            break;
        // The scan starts after the three characters of "://". A "#" ends the kept part just as
        // "?" does, so fragments are dropped too.
        int end = start + 3;
        while (end < out.length() && !juce::CharacterFunctions::isWhitespace (out[end]) && out[end] != '?' && out[end] != '#')
            ++end;
        result << out.substring (i, end);
        i = end;
        if (i < out.length() && (out[i] == '?' || out[i] == '#'))
            while (i < out.length() && !juce::CharacterFunctions::isWhitespace (out[i]) && out[i] != ')')
                ++i;
    }
    result << out.substring (i);
    return result;
}

MachineInfo gatherMachineInfo (juce::AudioProcessor* processor)
{
    const auto& build = buildInfo();
    MachineInfo info;
    info.productName = build.productName;
    info.version = build.version;
    info.buildType = build.buildType;
    info.commit = build.commit;
    info.markCommit = build.markCommit;
    info.buildDate = build.buildDate;
    if (processor != nullptr)
    {
        const auto type = processor->wrapperType;
        info.format = juce::AudioProcessor::getWrapperTypeDescription (type);
        if (type != juce::AudioProcessor::wrapperType_Standalone)
            info.host = juce::PluginHostType().getHostDescription();
    }
    info.os = osText();
    info.device = deviceText();
    info.cpuModel = juce::SystemStats::getCpuModel();
    info.cpuVendor = juce::SystemStats::getCpuVendor();
    info.simd = simdText();
    info.physicalCores = juce::SystemStats::getNumPhysicalCpus();
    info.logicalCores = juce::SystemStats::getNumCpus();
    info.cpuMhz = juce::SystemStats::getCpuSpeedInMegahertz();
    info.memoryMb = juce::SystemStats::getMemorySizeInMegabytes();
    info.audio = audioText (processor);
    info.juceVersion = juce::SystemStats::getJUCEVersion();
    info.generated = juce::Time::getCurrentTime().toString (true, true, true, false);
    // A dynamic_cast of a null pointer gives null, so this needs no check of its own; a processor
    // without the interface leaves extra empty.
    if (auto* source = dynamic_cast<halvek::MachineInfoSource*> (processor))
        info.extra = source->diagnosticsText();
    return info;
}

// The text still holds private details, which machineInfoText takes out afterwards. Format, host,
// SIMD, audio and extra vanish when empty; the other lines are written regardless.
juce::String renderMachineInfo (const MachineInfo& info)
{
    juce::String text;
    text << info.productName << " " << info.version << " (" << info.buildType << ")\n";
    keyed (text, "Commit", info.commit + (info.markCommit ? "*" : ""));
    keyed (text, "Built", info.buildDate);
    keyed (text, "Generated", info.generated);
    text << "\n[Plugin]\n";
    if (info.format.isNotEmpty())
        keyed (text, "Format", info.format);
    if (info.host.isNotEmpty())
        keyed (text, "Host", info.host);
    text << "\n[System]\n";
    keyed (text, "OS", info.os);
    keyed (text, "Device", info.device);
    keyed (text, "CPU", info.cpuVendor.isEmpty() ? info.cpuModel : info.cpuModel + " (" + info.cpuVendor + ")");
    keyed (text, "Cores", juce::String (info.physicalCores) + " physical / " + juce::String (info.logicalCores)
                              + " logical @ " + juce::String (info.cpuMhz) + " MHz");
    if (info.simd.isNotEmpty())
        keyed (text, "SIMD", info.simd);
    keyed (text, "Memory", juce::String (info.memoryMb) + " MB");
    if (info.audio.isNotEmpty())
        keyed (text, "Audio", info.audio);
    keyed (text, "JUCE", info.juceVersion);
    if (info.extra.isNotEmpty())
        text << "\n" << info.extra << (info.extra.endsWithChar ('\n') ? "" : "\n");
    return text;
}

// The filter runs over the finished text, so the processor's diagnostics pass through it along
// with the fields.
juce::String machineInfoText (juce::AudioProcessor* processor)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    return withoutPrivateDetails (renderMachineInfo (gatherMachineInfo (processor)), home);
}

// The report is written without filtering, so text for export should come from machineInfoText,
// not straight from renderMachineInfo.
juce::Result writeMachineInfo (const juce::File& file, const juce::String& report)
{
    return halvek::platform::replaceFileSafelyWithCrLf (file, report);
}
} // namespace kiru
