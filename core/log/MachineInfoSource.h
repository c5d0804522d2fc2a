// What a processor adds to the machine-information report: its own diagnostics text.
#pragma once

#include <juce_core/juce_core.h>

namespace halvek
{
class MachineInfoSource
{
public:
    virtual ~MachineInfoSource() = default;
    virtual juce::String diagnosticsText() = 0;
};
} // namespace halvek
