// The user notices of a collected kit load: a failure says whether the samples were not found or
// the kit could not be loaded; a published kit reports drums and sounds it lacks.
#pragma once

#include "core/notices/Notice.h"
#include "host/kits/KitLoadJob.h"
#include "host/kits/LoadedKit.h"

#include <vector>

namespace halvek::drums
{
// "Download <name> again in <page> to fix it." and its forms without a name or a page.
juce::String reinstallAdvice (const juce::String& name, const juce::String& kitManagerPage);

// For a failed load (`kit` null): "kit-samples" when the report names a sample source, else
// "kit-load", which says the load's error ("path: problem") when there is one and advises
// installing the kit again when there is none. For a published kit: "kit-incomplete" when it
// left parts out, then "kit-missing-samples" when sample files are missing.
std::vector<Notice> kitLoadNotices (const LoadedKit* kit, const KitMissingSamples& missing,
                                    const juce::String& kitManagerPage, const juce::String& error = {});
} // namespace halvek::drums
