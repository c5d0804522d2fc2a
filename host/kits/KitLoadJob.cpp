// The load job's steps, in order; every failure destroys the partly built kit on this thread.
#include "host/kits/KitLoadJob.h"

#include "core/files/FileFacts.h"
#include "host/kits/KitMeasuring.h"
#include "host/measure/MeasureCacheFile.h"
#include "kit/container/KitContainer.h"
#include "kit/fields/KitCacheFileName.h"
#include "kit/fields/KitDescriptionFields.h"
#include "kit/reader/KitReader.h"
#include "kit/reader/SamplePath.h"
#include "kit/record/TriggerCurves.h"
#include "sampler/samples/SampleSourceKey.h"
#include "sampler/samples/SamplesFile.h"
#include "sampler/samples/SharedSamples.h"
#include "sampler/samples/SplitPackPath.h"

#include <sys/stat.h>

#include <future>
#include <map>
#include <stdexcept>
#include <system_error>

namespace halvek::drums
{
namespace
{
// Function-local static: made on first use, with thread-safe initialisation, and shared by every
// pool this job builds. Pools are handed its address, so it has to outlive them.
sampler::SharedSamples& sharedSamples()
{
    static sampler::SharedSamples registry;
    return registry;
}

// The initialiser below fills KitMissingSamples by position, and most of its fields are strings,
// so reordering that struct would swap values without a compile error.
KitMissingSamples missingSamplesOf (const std::string& kitPath, const sampler::KitDescription& kit)
{
    const auto& source = kit.sampleSource;
    return {kitPath,
            source.name.empty() ? kit.name : source.name,
            sampler::sampleSourceKey (source),
            source.id,
            source.name,
            source.probes};
}

// Whether the sample file is available; packs are opened once per walk (a failed open is tried
// again for the next entry).
bool openShared (std::map<std::string, std::shared_ptr<const sampler::SamplesFile>>& packs,
                 const std::string& path)
{
    std::string packPath, entryName;
    if (sampler::splitPackPath (path, packPath, entryName))
    {
        // operator[] inserts a null slot for a pack seen for the first time. The slot stays null
        // when the open throws, which is what makes the next entry try again.
        auto& slot = packs[packPath];
        if (slot == nullptr)
        {
            try
            {
                slot = sampler::SamplesFile::open (packPath);
            }
            catch (const std::exception&)
            {
                return false;
            }
        }
        // A pack that opens but lacks the entry still counts as a missing file.
        return slot->entry (entryName) != nullptr;
    }
    struct stat facts
    {
    };
    // stat follows links, so a link whose target is gone is reported as missing.
    return ::stat (path.c_str(), &facts) == 0;
}

// The missing files of the kit, found on a thread of its own.
std::future<std::vector<MissingFile>> checkSampleFilesAhead (const sampler::KitDescription& kit)
{
    // The kit is captured by reference, so it must outlive the check and stay unmodified while it
    // runs. A future from std::async with the async policy waits in its destructor, so when a
    // later step of buildInto throws, the check finishes before the caller destroys the kit.
    const auto check = [&kit] { return openSampleFiles (kit); };
    try
    {
        return std::async (std::launch::async, check);
    }
    catch (const std::system_error&)
    {
        return std::async (std::launch::deferred, check); // no thread: checked where it is asked for
    }
}

// Each step relies on what earlier ones stored in `loaded`. `ok` turns true only after the last
// step, so both an early return and an exception leave it false.
void buildInto (LoadedKit& loaded, const KitLoadJob& job, std::string& error, KitMissingSamples* report,
                bool& ok)
{
    loaded.path = job.path;
    loaded.settings = job.settings;
    // The stamp is taken before the text is read. measureKit later builds the kit's measured key
    // from it, together with the path and the preload length.
    loaded.fileStamp = FileFacts::of (job.path);
    loaded.hasGrooves = sampler::kitFileHasGrooves (job.path);
    loaded.sampleRate = job.sampleRate;

    // The description is read and parsed once; its processor-level keys come from the same text.
    const auto text = sampler::readKitTextOrThrow (job.path);
    loaded.kit = sampler::readKitDescriptionFromText (job.path, text, job.kitLookup, &job.sampleLocations);
    loaded.kitFields = kitDescriptionFieldsOfValidJson (text);
    auto& kit = loaded.kit;
    if (!kit.samplesFound)
    {
        // This failure is a plain return, not an exception: `ok` is still false, so buildLoadedKit
        // answers null and keeps the text set here.
        if (report != nullptr)
            *report = missingSamplesOf (job.path, kit);
        error = samplesNotFoundText (kit);
        return;
    }

    // A piece's velocity curve reaches every trigger that plays the piece.
    sampler::bindTriggerCurves (kit);

    // Every sample file is checked beside the engine's build, which does not need the answer.
    auto missingFiles = checkSampleFilesAhead (kit);
    // Needs kitFields from the parse above, because the start preset is named there. The result
    // drives both the expected file count and the engine's variants.
    loaded.variantChoices = chooseVariants (kit, startVariantsFor (job.start, loaded.kitFields));
    if (job.progress != nullptr)
        job.progress->samplesExpected.exchange (expectedSampleFiles (kit, loaded.variantChoices));

    if (!job.cacheFolder.empty())
    {
        // The cache is created and read before the pool, which receives a raw pointer to it.
        // `loaded` owns it, and without a cache folder the pool gets null.
        loaded.measureCache = std::make_unique<MeasureCache>();
        loaded.measureCache->path = job.cacheFolder + "/" + kitCacheFileName (job.path);
        readMeasureCache (*loaded.measureCache);
    }

    loaded.progress = job.progress;
    sampler::SamplePool::Settings poolSettings;
    poolSettings.storageFormat = sampler::SampleData::int24Format;
    poolSettings.trimDb = 90.0f;
    poolSettings.preloadFrames = job.settings.preloadFrames;
    poolSettings.measureCache = loaded.measureCache.get();
    poolSettings.progress = loaded.progress.get();
    poolSettings.shared = &sharedSamples();
    // The engine is built on a reference to this pool and reaches it again while measuring. Moving
    // the unique_ptr into attachEngine leaves the pool at the same address.
    auto pool = std::make_unique<sampler::SamplePool> (poolSettings);

    sampler::Engine::Settings settings;
    settings.sampleRate = job.sampleRate;
    settings.blockSize = kitBlockSize;
    settings.voiceLimit = job.settings.voiceLimit;
    settings.variants = loaded.variantChoices;
    settings.naturalPitch = job.settings.naturalPitch;
    // The processor that plays the kit builds the interpolation tables of the quality it plays at.
    settings.buildTables = false;
    auto engine = std::make_unique<sampler::Engine> (kit, *pool, settings);
    loaded.attachEngine (std::move (pool), std::move (engine));

    for (std::size_t r = 0; r < kit.returns.size(); ++r)
    {
        auto module =
            job.returnHook ? job.returnHook (kit.returns[r], job.sampleRate, kitBlockSize) : nullptr;
        // A null module is stored too, so returnModules[r] always belongs to return r. The engine
        // gets a raw pointer to a module that `loaded` owns; growth of the vector moves the
        // owners, not the modules.
        loaded.returnModules.push_back (std::move (module));
        loaded.engine->setReturnEffect ((int)r, loaded.returnModules.back().get());
    }
    prepareSpareInserts (loaded, kitBlockSize, job.insertLookup);

    // No break: with several mappings of this name the last one wins, and with none mappingIndex
    // keeps the value it already had.
    for (std::size_t m = 0; m < kit.mappings.size(); ++m)
        if (kit.mappings[m].name == "Kiru Vazez")
            loaded.mappingIndex = (std::int32_t)m;
    sampler::Engine::selectMapping (loaded.engine->triggerState, loaded.mappingIndex);

    loaded.analysisBuses = sampler::analysisBusPerPiece (kit);
    // Waits for the check and rethrows whatever it threw. When no thread could be started, the
    // whole check runs here.
    loaded.missingFiles = missingFiles.get();

    // hardware_concurrency may answer 0 when the count is unknown, which gives one worker. With an
    // automatic request, 16 hardware threads give 8 and 6 give 6.
    const int workers = measureWorkerCount (job.measureWorkers, (int)std::thread::hardware_concurrency());
    try
    {
        // Started last, since measureKit reads the engine, pool, cache and settings filled in
        // above. It keeps a reference to the heap-allocated kit, which stays valid when the owning
        // pointer is returned to the caller.
        loaded.measureThread = std::thread ([&loaded, workers] { measureKit (loaded, workers); });
    }
    catch (const std::system_error& e)
    {
        // Rethrown with the path in front, so the error text names the kit.
        throw std::runtime_error (job.path + ": " + e.what());
    }
    ok = true;
}
} // namespace

std::string samplesNotFoundText (const sampler::KitDescription& kit)
{
    return "The samples for " + kit.name + " were not found (" + kit.samples + ")";
}

// No exception from the build leaves this function. The flag is needed beside the catches because
// samples that were not found end the build without throwing.
std::unique_ptr<LoadedKit> buildLoadedKit (const KitLoadJob& job, std::string& error,
                                           KitMissingSamples* report)
{
    auto loaded = std::make_unique<LoadedKit>();
    bool ok = false;
    try
    {
        buildInto (*loaded, job, error, report, ok);
    }
    catch (const std::exception& e)
    {
        error = e.what();
    }
    catch (...)
    {
        error = job.path + ": unknown error while loading";
    }
    if (!ok)
        return nullptr; // the partly built kit stops and joins what it started
    return loaded;
}

std::string startVariantsFor (const KitStart& start, const juce::var& kitFields)
{
    // A variant text that is set but empty still wins over the preset; every piece then gets its
    // default.
    if (start.variantText)
        return *start.variantText;
    const juce::String preset = kitFields.getProperty ("startPreset", juce::var()).toString();
    if (preset.isEmpty())
        return {};
    // The first match in list order is taken. A start preset "Dry" matches a preset called "Dry"
    // or "Oak - Dry", but not "OakDry".
    for (const auto& [name, text] : start.presetVariants)
        if (name == preset || name.endsWith (" - " + preset))
            return text;
    return {};
}

std::vector<std::int32_t> chooseVariants (const sampler::KitDescription& kit, const std::string& text)
{
    std::map<std::string, std::string> lines;
    // For "kick=k2\nsnare=" the first line is characters 0 to 6 and begin becomes 8. The second
    // has no newline, so end is the size, 14, and begin becomes 15, which ends the loop.
    for (std::size_t begin = 0; begin < text.size();)
    {
        auto end = text.find ('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        const auto line = text.substr (begin, end - begin);
        // Only the first '=' splits, so a variant id may contain more of them. A line without one
        // is ignored.
        if (const auto equals = line.find ('='); equals != std::string::npos)
            lines[line.substr (0, equals)] = line.substr (equals + 1);
        begin = end + 1;
    }
    std::vector<std::int32_t> choices;
    for (const auto& piece : kit.pieces)
    {
        std::int32_t choice = piece.defaultVariant;
        if (const auto it = lines.find (piece.id); it != lines.end())
        {
            std::int32_t found = -1;
            for (std::size_t v = 0; v < piece.variants.size(); ++v)
                if (piece.variants[v].id == it->second)
                    found = (std::int32_t)v;
            // With variants k1 and k2 and default 0, "kick=k2" gives 1, "kick=zz" gives 0 and
            // "kick=" gives -1.
            choice = found >= 0 ? found : (it->second.empty() ? -1 : piece.defaultVariant);
        }
        // One entry per piece, in piece order; expectedSampleFiles pairs the two lists by index.
        choices.push_back (choice);
    }
    return choices;
}

std::int32_t expectedSampleFiles (const sampler::KitDescription& kit,
                                  const std::vector<std::int32_t>& choices)
{
    std::int32_t count = 0;
    for (std::size_t p = 0; p < kit.pieces.size() && p < choices.size(); ++p)
    {
        const auto& piece = kit.pieces[p];
        // Covers the -1 of a piece that loads nothing and a default outside the variant list. The
        // negative test must come first, before the cast to unsigned.
        if (choices[p] < 0 || (std::size_t)choices[p] >= piece.variants.size())
            continue;
        for (const auto& articulation : piece.variants[(std::size_t)choices[p]].articulations)
            for (const auto& alteration : articulation.alterations)
                for (const auto& layer : alteration.layers)
                    for (const auto& robin : layer.robins)
                        for (const auto& file : robin.files)
                            count += file.empty() ? 0 : 1;
    }
    return count;
}

std::vector<MissingFile> openSampleFiles (const sampler::KitDescription& kit)
{
    // Holds the packs open until the walk ends, so later entries of the same pack reuse it.
    std::map<std::string, std::shared_ptr<const sampler::SamplesFile>> packs;
    std::vector<MissingFile> missing;
    for (const auto& piece : kit.pieces)
        for (const auto& variant : piece.variants)
            for (const auto& articulation : variant.articulations)
                for (const auto& alteration : articulation.alterations)
                    for (std::size_t l = 0; l < alteration.layers.size(); ++l)
                    {
                        const auto& layer = alteration.layers[l];
                        for (std::size_t r = 0; r < layer.robins.size(); ++r)
                            for (std::size_t s = 0; s < layer.robins[r].files.size(); ++s)
                            {
                                const auto& file = layer.robins[r].files[s];
                                if (file.empty() ||
                                    openShared (packs, sampler::resolveSamplePath (kit, file)))
                                    continue;
                                // Layer and robin numbers are reported from 1, so l = 0 and r = 1
                                // become 1 and 2. A file beyond the piece's named stems gets its
                                // position instead: s = 2 with two stems gives "3".
                                missing.push_back (
                                    {piece.name, variant.name,
                                     articulation.name.empty() ? articulation.id : articulation.name,
                                     alteration.id,
                                     s < piece.stems.size() ? piece.stems[s].name : std::to_string (s + 1),
                                     file, layer.low, layer.high, (std::int32_t)l + 1, (std::int32_t)r + 1});
                            }
                    }
    return missing;
}

void prepareSpareInserts (LoadedKit& kit, int blockSize, const InsertLookup& lookup)
{
    // Modules are made before the lock is taken, so it is held only for the swap. An empty lookup
    // leaves this map empty, and the swap then clears the kit's earlier spares.
    std::map<std::string, LoadedKit::ModuleList> spares;
    if (lookup)
        for (const auto& chain : kit.kit.chains)
            for (const auto& insert : chain.inserts)
                if (auto module = lookup (insert.type, kit.sampleRate, blockSize))
                {
                    module->jumpNext = true; // its first processing starts from its settings
                    // One spare per insert, not per type: three inserts of one type leave three
                    // modules in its list.
                    spares[insert.type].push_back (std::move (module));
                }
    {
        const std::lock_guard lock (kit.mutex);
        std::swap (spares, kit.spareInserts);
    }
    // The previous spares are destroyed here, outside the lock.
}
} // namespace halvek::drums
