// The kit load job: turns one kit path into one complete loaded kit away from the message and
// audio threads (description, sample source check, variant choice, measure cache, pool, engine,
// return modules, spare inserts, default mapping, output channels, missing files, measuring
// thread), or into nothing and a failure text.
#pragma once

#include "host/kits/KitEngineSettings.h"
#include "host/kits/LoadedKit.h"
#include "host/kits/MissingFile.h"
#include "kit/reader/KitResolver.h"
#include "kit/record/KitDescription.h"
#include "sampler/samples/LoadProgress.h"
#include "sampler/samples/SampleLocator.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvek::drums
{
// What the processor's start hook gives a load: the variant choice of the preset it applies, and
// the variant choices of the kit's presets by preset name.
struct KitStart
{
    std::optional<std::string> variantText;
    std::vector<std::pair<juce::String, std::string>> presetVariants;
};

// The sample source a kit needs and that was not found.
struct KitMissingSamples
{
    std::string kitPath;
    std::string displayName; // the source's name, else the kit's
    std::string sourceKey;
    std::string sourceId;
    std::string sourceName;
    std::vector<std::string> probes;
};

// (return, sample rate, block size) to the return's insert module, or null.
using ReturnHook = std::function<std::unique_ptr<fx::Module> (const sampler::KitReturn&, double, int)>;
// (insert type, sample rate, block size) to a new module of that kind prepared for them, or null for
// a kind it does not know. Empty until an insert catalogue is installed: then no spares are made.
using InsertLookup = std::function<std::unique_ptr<fx::Module> (const std::string& type, double, int)>;

struct KitLoadJob
{
    std::string path;
    double sampleRate = 48000.0;
    std::string cacheFolder; // empty: the kit gets no measure cache
    ReturnHook returnHook;
    sampler::KitResolver kitLookup;
    sampler::SampleLocator sampleLocations;
    std::shared_ptr<LoadProgress> progress; // null: the load counts nowhere
    KitEngineSettings settings;
    std::int32_t measureWorkers = 0; // 0 or less: automatic
    KitStart start;
    InsertLookup insertLookup;
};

inline constexpr int kitBlockSize = 512;

// The kit, or null with `error` set ("<path>: <problem>", or the samples-not-found text) and, when
// the sample source was not found and `report` is not null, the report filled.
std::unique_ptr<LoadedKit> buildLoadedKit (const KitLoadJob& job, std::string& error,
                                           KitMissingSamples* report);

// "The samples for <kit name> were not found (<samples location>)".
std::string samplesNotFoundText (const sampler::KitDescription& kit);

// The start record's variant text, else the text of the preset named by the kit's "startPreset".
std::string startVariantsFor (const KitStart& start, const juce::var& kitFields);

// Per piece, the variant to load from lines "<piece id>=<variant id>": an unknown id keeps the
// default, an empty one loads nothing (-1); a later line for a piece wins.
std::vector<std::int32_t> chooseVariants (const sampler::KitDescription& kit, const std::string& text);

// Non-empty file entries of the chosen variants.
std::int32_t expectedSampleFiles (const sampler::KitDescription& kit,
                                  const std::vector<std::int32_t>& choices);

// Every file entry of every variant that is not available (each pack opened once).
std::vector<MissingFile> openSampleFiles (const sampler::KitDescription& kit);

// Prepares a module per insert of the kit's default chains that `lookup` knows, into `spareInserts`.
void prepareSpareInserts (LoadedKit& kit, int blockSize, const InsertLookup& lookup);
} // namespace halvek::drums
