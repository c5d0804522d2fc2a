// Arbitrary bytes through the bounded session reader into both upgrade hooks: a session of any
// stored version is rewritten and applied by the state, and the same checked tree is rewritten as
// a session and as a preset's state at every version that migrates. Nothing may crash, and every
// tweaks and legacy mix text the rewriting writes must read back as a JSON object.
#include "core/state/Field.h"
#include "core/state/ValueTreeStreamCheck.h"
#include "mixer/mix/JsonText.h"
#include "processor/drum/DrumProcessor.h"

#include <cstddef>
#include <cstdint>

namespace
{
using halvek::drums::DrumProcessor;

struct FuzzState : halvek::State
{
    FuzzState() : State ("KIRU_VAZEZ", 6, 2, 0) {}
    halvek::Field<juce::String> tweaks{*this, "tweaks", {}, {1, true, true, true}};
    halvek::Field<juce::String> mixLegacy{*this, "mixLegacy", {}, {1, true, true, true}};
};

void expectReadable (const juce::String& text)
{
    if (text.isNotEmpty() && halvek::drums::parseJsonText (text).getDynamicObject() == nullptr)
        __builtin_trap();
}

// The two shared steps on every parameter tree of the tree, with the tweaks text found beside it.
void rewriteEveryParameterTree (const juce::ValueTree& tree)
{
    for (const auto& child : tree)
        if (child.getNumChildren() > 0)
        {
            auto params = child.getChild (0).createCopy();
            expectReadable (DrumProcessor::migrateLegacyTweaks (params, child["tweaks"].toString()));
            expectReadable (DrumProcessor::extractLegacyMix (params));
        }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20) || halvek::checkValueTreeStream (data, size).has_value())
        return 0;

    // The state's own path: its session read calls the hook with the stored version first.
    FuzzState state;
    state.migrateSession = [] (int version, juce::ValueTree& session)
    { DrumProcessor::migrateSession (version, session); };
    state.migratePreset = [] (int version, juce::ValueTree& preset)
    { DrumProcessor::migratePreset (version, preset); };
    state.readSession (data, (int)size);
    juce::MemoryBlock out;
    state.writeSession (out);

    juce::MemoryInputStream in (data, size, false);
    const auto tree = juce::ValueTree::readFromStream (in);
    rewriteEveryParameterTree (tree);
    for (const int version : {3, 4, 5})
    {
        auto session = tree.createCopy();
        DrumProcessor::migrateSession (version, session);
        auto preset = tree.createCopy();
        DrumProcessor::migratePreset (version, preset);
        // The same tree as a preset's state: the state's preset apply runs the hook on a copy.
        juce::ValueTree typed ("KIRU_VAZEZ_PRESET");
        typed.copyPropertiesAndChildrenFrom (tree, nullptr);
        typed.setProperty ("schemaVersion", version, nullptr);
        state.applyPreset (typed);
    }
    return 0;
}
