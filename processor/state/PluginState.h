// The drum instrument's state: every setting of one instance as a typed field, saved with the
// host's session, kept per slot, or shared by all instances through "config.xml".
#pragma once

#include "core/state/Field.h"

namespace halvek::drums
{
// The trait sets the instrument's fields use.
namespace fieldTraits
{
// Session values kept per slot, saved in presets, undoable.
inline constexpr Traits slotPresetUndo { 1, true, true, true, false, false, 0 };
// Session values kept per slot, undoable, not in presets.
inline constexpr Traits slotUndo { 1, true, false, true, false, false, 0 };
// Session values kept per slot only.
inline constexpr Traits slot { 1, true, false, false, false, false, 0 };
// One session value for both slots, saved in presets.
inline constexpr Traits sharedPreset { 1, false, true, false, false, false, 0 };
// One session value for both slots.
inline constexpr Traits shared { 1, false, false, false, false, false, 0 };
// Shared by all instances through "config.xml".
inline constexpr Traits app { 0, false, false, false, false, false, 0 };

// The same traits marked as belonging to the loaded kit.
constexpr Traits ofKit (Traits traits)
{
    traits.tags |= 1u << static_cast<std::uint32_t> (Tag::kit);
    return traits;
}
} // namespace fieldTraits

class PluginState : public State
{
public:
    static constexpr int sessionSchemaVersion = 6;
    static constexpr int numSlots = 2;

    // tag: the product's upper-case tag, such as "KIRU_VAZEZ".
    explicit PluginState (juce::Identifier tag);
    ~PluginState() override;

    using Text = Field<juce::String>;
    using Flag = Field<bool>;
    using Number = Field<float>;
    using Whole = Field<int>;

    // Members are declared in registration order: the order of notifications and factory defaults.
    Text kitName;
    Text kitPath;
    Text variants;
    Text inserts;
    Text skinSettings;
    Text embeddedAssets;
    Text tweaks;
    Text curves;
    Text mix;
    Text mixLegacy;
    Text solo;
    Text outputs;
    Text otherMixes;
    Text automation;
    Text userSamples;
    Text groove;
    Text grooveData;
    Text grooveMap;
    Text lane;
    Number tempo;
    Text noteMap;
    Text mapName;
    Flag mapUser;
    Whole hihatCC;
    Flag invertCC;
    Text defaultNoteMap;
    Text defaultOutputs;
    Text defaultMapName;
    Flag defaultMapUser;
    Whole defaultHihatCC;
    Flag defaultInvertCC;
    Text libraryFolder;
    Flag welcomeVideo;
    Text welcomeVideoDay;
    Text updatesSeen;
    Text updatesMenuSeen;
    Text kitFolders;
    Text grooveLinks;
    Flag grooveAddsCopies;
    Text kitFiles;
    Text kitContent;
    Text downloadFolder;
    // The content key file and one extra trusted certificate authority for the content server (the
    // environment's HALVEK_CONTENT_KEY_FILE and HALVEK_CA_FILE take precedence).
    Text contentKeyFile;
    Text trustedAuthorityFile;
    Text sampleFolders;
    Text sampleLocations;
    Flag authoring;
    Text authoringService;
    Text authoringCommand;
    Text lastKit;
    Text firstOpen;
    Number skinScale;
    Number defaultSkinScale;
    Flag collapsed;
    Flag laneOpen;
    Flag keyLights;
    Flag showValues;
    Flag soloLatch;
    Flag keyIcons;
    Whole keysZoom;
    Flag keysOpen;
    Text skinVars;
    Text kitPages;
    Text kitVars;
    Whole defaultPreloadFrames;
    Flag defaultBothKits;
    Whole voiceLimit;
    Whole playQuality;
    Whole bounceQuality;
    Flag naturalPitch;
    Whole midiChannel;
    Whole defaultPreload;
    Whole defaultVoiceLimit;
    Whole defaultPlayQuality;
    Whole defaultBounceQuality;
    Whole defaultMidiChannel;
    Flag defaultNaturalPitch;
    Text newsSeen;
    Flag stopOnMiss;
};
} // namespace halvek::drums
