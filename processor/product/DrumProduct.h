// The value that describes one product to the generic drum processor: names, versions, folders,
// output counts, natural pitch, factory presets and what the kit surface is handed unchanged.
#pragma once

#include "kit/record/DrumRecord.h"
#include "params/ids/MixerIds.h"

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace halvek::drums
{
// One embedded factory preset; the text belongs to the product (static data).
struct FactoryPreset
{
    juce::String folder;
    juce::String name;
    const char* text = nullptr;
    std::size_t size = 0;
};

// A piece's natural-pitch default for one mixer parameter, given the piece and its fundamental
// in Hz; none when the mix keeps its own default.
using NaturalDefaults = std::optional<float> (*) (const sampler::Piece& piece, double fundamentalHz,
                                                  mixer::What what);

struct DrumProduct
{
    juce::String name;  // "Kiru Vazez"; also names the product's folders
    juce::String maker; // "Halvek"
    juce::String displayName;
    juce::String tag; // upper-case state tag, "KIRU_VAZEZ"
    juce::String presetExtension;
    juce::String version;
    std::vector<FactoryPreset> factoryPresets;

    juce::File kitsFolder;
    juce::File groovesFolder;
    juce::File userGroovesFolder;
    juce::File favouritesFile;
    juce::String builtInGroovesName;
    juce::String kitManagerName; // the kit manager page's name; empty: the product has none
    bool naturalPitch = false;
    bool welcomeVideo = false; // the product plays a welcome video: its settings offer to switch it off
    bool groovesFolderServesKit = false; // the product's grooves folder is the loaded kit's
    NaturalDefaults naturalDefaults = nullptr;
    // A piece that plays another sound (variant, user sample) loses its stored fundamental.
    bool pitchReset = true;
    // Pieces that keep their kit's own variant: the "variants" text and presets never set them.
    std::vector<std::string> fixedVariantPieces;

    // Output buses: S stereo (the first is the main pair) then M mono; see outputCounts().
    juce::String mainOutputName{"Out"};
    int stereoOutputs = 1;
    int monoOutputs = 0;
    int auStereoOutputs = 0; // 0: the Audio Unit wrapper uses the counts above
    int auMonoOutputs = 0;

    // Handed to the kit surface unchanged.
    std::map<juce::String, juce::String> texts;
    std::vector<std::vector<std::string>> channelGroups;
    std::vector<std::string> channelIds;
    std::vector<std::string> shortChannelIds;
    // Channels the routing commands treat as stereo when the kit does not describe them.
    std::vector<std::string> stereoChannels;
    std::vector<std::string> chokeIds;

    // Skin variables: pages opened over another page (the page left is kept in "ui.returnPage"),
    // variables that survive a switch to another skin, variables stored once for every skin and
    // variables stored per skin, and the values every new skin view starts with.
    std::set<std::string> overlayPages;
    std::set<std::string> keptAcrossSkins;
    std::set<std::string> globalVars;
    std::set<std::string> perSkinVars;
    std::map<std::string, std::string> varDefaults;
};

// S clamped to 1..64 and M to 0..64 - S: there are never more than 64 output buses.
struct OutputCounts
{
    int stereo = 1;
    int mono = 0;
};
OutputCounts outputCounts (const DrumProduct& product);

// The product's data folder (notices, diagnostics log): its per-user config folder.
juce::File dataFolder (const DrumProduct& product);

// A product with no presets, no kit manager and one stereo output, whose kits and grooves folders
// come from the platform's overrides; for tests and command-line tools.
DrumProduct minimalProduct (juce::String name = "Kiru Vazez");
} // namespace halvek::drums
