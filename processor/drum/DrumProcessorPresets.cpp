// The processor's preset glue: the preset manager's factory source, sections and start-up default,
// the factory-variants scan, preset picks that change the kit, the per-kit memory of mix, preset
// and tweaks, the variants a kit load prepares, the preset a loaded kit gets, the kit
// description's processor-level keys and the kit label. Message thread, except the scan's task.
#include "processor/drum/DrumProcessor.h"

#include "core/state/ScopedRestoring.h"
#include "grooves/surface/KeyColours.h"
#include "mixer/mix/OtherMixes.h"
#include "processor/drum/KitApplying.h"
#include "processor/drum/TickClock.h"

#include <utility>

namespace halvek::drums
{
namespace
{
constexpr double presetSettleMs = 1000.0;

bool isExistingFile (const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}

std::string rememberedPresetOf (const juce::String& otherMixes, const std::string& kitName)
{
    const auto others = readOtherMixes (otherMixes);
    const auto found = others.presets.find (kitName);
    return found != others.presets.end() ? found->second : std::string();
}
} // namespace

PresetSpec DrumProcessor::presetSpecFor (const DrumProduct& product)
{
    PresetSpec spec;
    spec.maker = product.maker;
    spec.product = product.name;
    // The same tag the state is built with: a preset's state element is named after it.
    spec.tag = product.tag.isNotEmpty() ? product.tag : juce::String ("HALVEK");
    if (product.presetExtension.isNotEmpty())
        spec.extension = product.presetExtension;
    spec.pluginVersion = product.version;
    return spec;
}

void DrumProcessor::installPresets()
{
    std::vector<halvek::FactoryPreset> entries;
    for (const auto& preset : product_.factoryPresets)
        entries.push_back ({preset.folder, preset.name, preset.text, preset.size});
    presets_.addSource ("Factory", std::move (entries), false);

    // The factory presets' variants are read on a thread of their own; the first kit start waits
    // for them. The task owns its entries and a copy of the description; the texts are static.
    factoryVariants_ = std::async (std::launch::async,
                                   [spec = presets_.getSpec(), scan = factoryScanEntries (presets_)]
                                   {
                                       if (auto* hook = beforeFactoryScan.load())
                                           hook();
                                       return scanFactoryVariants (spec, scan);
                                   })
                           .share();

    presets_.addSection (
        "KIT", [this] (juce::ValueTree& tree) { saveKitSection (tree); }, [] (const juce::ValueTree&) {}, nullptr);

    if (wrapperType != wrapperType_AAX)
        presets_.loadDefault();

    kitHost_.startHook = [this] (const std::string& path) { return kitStartRequest (path); };
}

//==================================================================================================
int DrumProcessor::loadPreset (const PresetId& id)
{
    loadGraceUntilMs = tickClock::nowMs() + presetSettleMs;
    loadGrace.store (true);

    const auto rows = presets_.list();
    if (const auto* row = findListed (rows, id);
        row != nullptr && belongsToOtherKit (*row, state_.kitName.get()))
        if (const auto* entry = kitList_.find (presetTopFolder (*row).toStdString()))
            if (const juce::String path (entry->path); isExistingFile (path))
            {
                // Known before the kit host asks which variants to prepare, which it does at once.
                presetForLoad = id.toText();
                loadKit (path);
                return 0;
            }
    return presets_.load (id);
}

void DrumProcessor::leaveKit()
{
    storeKitMix();
    state_.resetTagged (Tag::kit);
    mixer_.clearSolo();
}

void DrumProcessor::storeKitMix()
{
    const auto name = state_.kitName.get().toStdString();
    if (name.empty())
        return;
    auto others = readOtherMixes (state_.otherMixes.get());
    others.kits[name] = mixer_.mix;
    const auto remember = [&name] (std::map<std::string, std::string>& table, const std::string& value)
    {
        if (value.empty())
            table.erase (name);
        else
            table[name] = value;
    };
    remember (others.presets, presets_.activeSlot().id.toText().toStdString());
    remember (others.tweaks, state_.tweaks.get().toStdString());
    state_.otherMixes.set (writeOtherMixes (others));
}

KitHost::Start DrumProcessor::kitStartRequest (const std::string& kitPath)
{
    KitHost::Start start;
    const juce::String path (kitPath);
    if (path == state_.kitPath.get())
    {
        start.variantText = state_.variants.get().toStdString();
        return start;
    }

    const auto name = kitNameOfPath (path);
    for (const auto& reference :
         {pendingPreset, juce::String (rememberedPresetOf (state_.otherMixes.get(), name.toStdString()))})
        if (const auto id = kitPresetId (name, reference); !id.isEmpty())
            if (auto variants = presetVariants (id))
            {
                start.variantText = std::move (*variants);
                return start;
            }

    const auto folder = kitPresetFolder (name, presetAccess());
    auto cached = kitVariants_.find (folder);
    if (cached == kitVariants_.end() && factoryVariants_.valid())
    {
        // The first kit start may wait here for the scan. A scan that failed keeps its exception
        // in the shared result, so every start sees it again: the kit's presets are read below.
        try
        {
            const auto& scanned = factoryVariants_.get();
            if (const auto found = scanned.find (folder); found != scanned.end())
                cached = kitVariants_.emplace (folder, found->second).first;
        }
        catch (const std::exception& e)
        {
            log_.log ("factory variants scan failed: %s", e.what());
        }
    }
    if (cached == kitVariants_.end())
    {
        cached = kitVariants_.emplace (folder, PresetVariants{}).first;
        for (const auto& row : presets_.list())
            if (row.id.kind == PresetId::factory && folderBelowSource (row) == folder)
                if (auto variants = presetVariants (row.id))
                    cached->second.emplace_back (row.name, std::move (*variants));
    }
    start.presetVariants = cached->second;
    return start;
}

std::optional<std::string> DrumProcessor::presetVariants (const PresetId& id) const
{
    return variantsIn (readPreset (presets_, id));
}

PresetId DrumProcessor::kitPresetId (const juce::String& kitName, const juce::String& reference) const
{
    return kitPresetIdIn (presets_.list(), kitName, reference);
}

PresetId DrumProcessor::startPresetId (const juce::String& kitName) const
{
    return startPresetIdIn (presets_.list(), presetAccess(), kitName, startPreset);
}

//==================================================================================================
void DrumProcessor::finishKitLoad (const juce::String& kitName, const juce::String& reference)
{
    // What a kit brings along (its preset, remembered mix and tweaks) belongs to the kit's own
    // load step: undoing that one step takes all of it back.
    const ScopedRestoring restoring (state_);
    const KitApplying applying (surface);
    if (reference.isNotEmpty())
    {
        applyKitPreset (reference);
        return;
    }
    const auto name = kitName.toStdString();
    applyKitPreset (juce::String (rememberedPresetOf (state_.otherMixes.get(), name)));
    mixer_.restoreKitMix (name);
    if (const auto tweaks = mixer_.rememberedTweaks (name); tweaks && *tweaks != state_.tweaks.get())
        state_.tweaks.set (*tweaks);
}

void DrumProcessor::applyKitPreset (const juce::String& reference)
{
    const auto* kit = kitHost_.current();
    if (kit == nullptr)
        return;
    if (const auto id = kitPresetId (juce::String (kit->kit.name), reference);
        !id.isEmpty() && presets_.load (id) == PresetReadResult::ok)
        return;
    loadStartPreset();
}

void DrumProcessor::loadStartPreset()
{
    const auto* kit = kitHost_.current();
    if (kit == nullptr)
        return;
    if (const auto id = startPresetId (juce::String (kit->kit.name)); !id.isEmpty())
        presets_.load (id); // a start preset that fails leaves the kit as it loaded, unreported
}

//==================================================================================================
void DrumProcessor::applyKitDescription (const std::string& kitPath)
{
    // The load job read the description's fields with the kit; the key tables followed the kit
    // change already (refreshMapKit).
    const auto* kit = kitHost_.current();
    const auto fields = kit != nullptr && kit->path == kitPath ? kit->kitFields : juce::var();
    startPreset = fields.hasProperty ("startPreset") ? fields["startPreset"].toString() : juce::String();

    const auto& returns = fields["returns"];
    surface.applyReturnReadOffsets (returns);
    if (const auto* list = returns.getArray())
        for (const auto& element : *list)
            if (element.isObject())
                mixer_.setReturnOffset (
                    element["id"].toString().toStdString(),
                    element.hasProperty ("levelOffsetDb") ? (float)element["levelOffsetDb"] : 0.0f);
}

std::string DrumProcessor::kitLabel()
{
    const auto path = kitHost_.status.load() == KitHost::loadingKit && !requestedPath.empty()
                          ? requestedPath
                          : state_.kitPath.get().toStdString();
    if (path == labelPath)
        return labelText;
    labelPath = path;
    if (const auto* entry = kitList_.findByPath (path))
        labelText = kitEntryLabel (*entry);
    else
        labelText = kitNameOfPath (juce::String (path)).toStdString();
    return labelText;
}
} // namespace halvek::drums
