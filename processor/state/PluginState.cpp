// The drum instrument's state fields with their defaults and traits.
#include "processor/state/PluginState.h"

namespace halvek::drums
{
namespace
{
using namespace fieldTraits;

// Starting value of both mapName, which belongs to the session, and defaultMapName, which all
// instances share, so changing it here changes the two together. It is a string object built
// during static initialisation, not a compile-time constant: a PluginState must therefore not be
// constructed by a static initialiser in another source file, where this string might not exist
// yet.
const juce::String defaultMap ("Kiru Vazez");
} // namespace

// The State base is constructed before the fields, so each can be handed *this. The fields are
// then initialised in the header's declaration order, whatever the order of this list; put a new
// field at the same place in both. ofKit() works on a copy of the traits, so mix carries the kit
// tag while inserts, built from the same slotPresetUndo, does not. A session field and its
// app-wide counterpart can start differently: skinScale at 0 but defaultSkinScale at 1,
// naturalPitch off but defaultNaturalPitch on. Only tempo passes a range, 30 to 300, around its
// default of 120.
PluginState::PluginState (juce::Identifier tag)
    : State (std::move (tag), sessionSchemaVersion, numSlots, 0),
      kitName (*this, "kitName", {}, slotPresetUndo),
      kitPath (*this, "kitPath", {}, slotPresetUndo),
      variants (*this, "variants", {}, ofKit (sharedPreset)),
      inserts (*this, "inserts", {}, slotPresetUndo),
      skinSettings (*this, "skinSettings", {}, shared),
      embeddedAssets (*this, "embeddedAssets", {}, sharedPreset),
      tweaks (*this, "tweaks", {}, ofKit (slotPresetUndo)),
      curves (*this, "curves", {}, slotUndo),
      mix (*this, "mix", {}, ofKit (slotPresetUndo)),
      mixLegacy (*this, "mixLegacy", {}, ofKit (slotPresetUndo)),
      solo (*this, "solo", {}, shared),
      outputs (*this, "outputs", {}, shared),
      otherMixes (*this, "otherMixes", {}, shared),
      automation (*this, "automation", {}, slotUndo),
      userSamples (*this, "userSamples", {}, ofKit (slotPresetUndo)),
      groove (*this, "groove", {}, slotUndo),
      grooveData (*this, "grooveData", {}, slot),
      grooveMap (*this, "grooveMap", {}, slot),
      lane (*this, "lane", {}, slotPresetUndo),
      tempo (*this, "tempo", 120.0f, app, std::nullopt, std::pair { 30.0f, 300.0f }),
      noteMap (*this, "noteMap", {}, shared),
      mapName (*this, "mapName", defaultMap, shared),
      mapUser (*this, "mapUser", false, shared),
      hihatCC (*this, "hihatCC", 4, shared),
      invertCC (*this, "invertCC", false, shared),
      defaultNoteMap (*this, "defaultNoteMap", {}, app),
      defaultOutputs (*this, "defaultOutputs", {}, app),
      defaultMapName (*this, "defaultMapName", defaultMap, app),
      defaultMapUser (*this, "defaultMapUser", false, app),
      defaultHihatCC (*this, "defaultHihatCC", 4, app),
      defaultInvertCC (*this, "defaultInvertCC", false, app),
      libraryFolder (*this, "libraryFolder", {}, app),
      welcomeVideo (*this, "welcomeVideo", true, app),
      welcomeVideoDay (*this, "welcomeVideoDay", {}, app),
      updatesSeen (*this, "updatesSeen", {}, app),
      updatesMenuSeen (*this, "updatesMenuSeen", {}, app),
      kitFolders (*this, "kitFolders", {}, app),
      grooveLinks (*this, "grooveLinks", {}, app),
      grooveAddsCopies (*this, "grooveAddsCopies", false, app),
      kitFiles (*this, "kitFiles", {}, app),
      kitContent (*this, "kitContent", {}, app),
      downloadFolder (*this, "downloadFolder", {}, app),
      contentKeyFile (*this, "contentKeyFile", {}, app),
      trustedAuthorityFile (*this, "trustedAuthorityFile", {}, app),
      sampleFolders (*this, "sampleFolders", {}, app),
      sampleLocations (*this, "sampleLocations", {}, app),
      authoring (*this, "authoring", false, app),
      // The local authoring service is configured by the user; nothing is built in.
      authoringService (*this, "authoringService", {}, app),
      authoringCommand (*this, "authoringCommand", {}, app),
      lastKit (*this, "lastKit", {}, app),
      firstOpen (*this, "firstOpen", {}, app),
      skinScale (*this, "skinScale", 0.0f, shared),
      defaultSkinScale (*this, "defaultSkinScale", 1.0f, app),
      collapsed (*this, "collapsed", false, shared),
      laneOpen (*this, "laneOpen", false, shared),
      keyLights (*this, "keyLights", true, app),
      showValues (*this, "showValues", true, app),
      soloLatch (*this, "soloLatch", false, app),
      keyIcons (*this, "keyIcons", false, app),
      keysZoom (*this, "keysZoom", 0, app),
      keysOpen (*this, "keysOpen", false, shared),
      skinVars (*this, "skinVars", {}, shared),
      kitPages (*this, "kitPages", {}, shared),
      kitVars (*this, "kitVars", {}, shared),
      defaultPreloadFrames (*this, "defaultPreloadFrames", 32768, app),
      defaultBothKits (*this, "defaultBothKits", true, app),
      voiceLimit (*this, "voiceLimit", 2, shared),
      playQuality (*this, "playQuality", 2, shared),
      bounceQuality (*this, "bounceQuality", 3, shared),
      naturalPitch (*this, "naturalPitch", false, shared),
      midiChannel (*this, "midiChannel", 0, shared),
      defaultPreload (*this, "defaultPreload", 1, app),
      defaultVoiceLimit (*this, "defaultVoiceLimit", 2, app),
      defaultPlayQuality (*this, "defaultPlayQuality", 2, app),
      defaultBounceQuality (*this, "defaultBounceQuality", 3, app),
      defaultMidiChannel (*this, "defaultMidiChannel", 0, app),
      defaultNaturalPitch (*this, "defaultNaturalPitch", true, app),
      newsSeen (*this, "newsSeen", {}, app),
      stopOnMiss (*this, "stopOnMiss", false, app)
{
}

// The fields are destroyed in reverse declaration order and the State base last, so the base is
// still whole while each field goes away. By the time the base destructor runs the fields no
// longer exist, so nothing called from there may reach them.
PluginState::~PluginState() = default;
} // namespace halvek::drums
