// "Reset Defaults".
#include "settings/engine/EngineSettings.h"

#include "editor/shell/WindowScaling.h"
#include "processor/state/PluginState.h"

namespace halvek::drums
{
namespace
{
// Resets the engine settings by setting each field to its own factory value, then walks up from
// the origin to the first component that can scale the window. A null origin skips that walk, and
// the fields are reset all the same.
template <typename T> void factory (Field<T>& field)
{
    field.set (field.getFactoryValue(), {});
}
} // namespace

void resetEngineSettings (PluginState& state, juce::Component* origin)
{
    // In this order: each write's callback brings the engine along.
    factory (state.defaultPreloadFrames);
    factory (state.voiceLimit);
    factory (state.playQuality);
    factory (state.bounceQuality);
    factory (state.midiChannel);
    factory (state.defaultVoiceLimit);
    factory (state.defaultPlayQuality);
    factory (state.defaultBounceQuality);
    factory (state.defaultMidiChannel);
    factory (state.stopOnMiss);
    factory (state.keyLights);
    factory (state.defaultBothKits);
    factory (state.showValues);
    factory (state.welcomeVideo);
    factory (state.defaultSkinScale);
    factory (state.defaultNaturalPitch);
    // Copies the default that was reset just above, so the pitch method ends on that default's
    // factory value; moved before that reset, it would pick up the user's old default.
    state.naturalPitch.set (state.defaultNaturalPitch.get(), {});

    for (auto* c = origin; c != nullptr; c = c->getParentComponent())
        if (auto* editor = dynamic_cast<WindowScaling*> (c))
        {
            editor->setWindowScale (0.0f);
            break;
        }
}
} // namespace halvek::drums
