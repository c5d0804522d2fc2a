// Feeds arbitrary bytes to the preset reader: they are refused with a status or applied to a
// state, never a crash, a hang or a huge allocation.
#include "core/state/ValueTreeStreamCheck.h"
#include "presets/PresetCapture.h"
#include "presets/PresetFile.h"
#include "core/platform/StrictUtf8.h"
#include "processor/state/PluginState.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    halvek::PresetSpec spec;
    spec.tag = "KIRU_VAZEZ";
    const auto tree = halvek::parsePresetXml (data, size);

    // Whatever was taken as a binary tree passed the stream check first; whatever was taken as
    // XML text is strict UTF-8.
    const std::size_t start = size >= 3 && data[0] == 0xEF ? 3 : 0;
    std::size_t first = start;
    while (first < size && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar)data[first]))
        ++first;
    const bool xml = first < size && data[first] == '<';
    if (tree.isValid() && !xml && halvek::checkValueTreeStream (data, size).has_value())
        __builtin_trap();
    if (tree.isValid() && xml &&
        !halvek::isStrictUtf8 (reinterpret_cast<const char*> (data) + start, size - start))
        __builtin_trap();

    const auto read = halvek::presetFromTree (spec, tree);
    if (read.status == halvek::PresetReadResult::ok)
    {
        halvek::drums::PluginState state ("KIRU_VAZEZ");
        if (state.applyPreset (read.state))
            (void)halvek::captureStateTree (state);
    }
    return 0;
}
