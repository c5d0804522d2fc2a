// The kit surface model: return read offsets, the groove folders and the groove list cache.
#include "grooves/surface/KitSurface.h"

#include "core/files/FileFacts.h"
#include "core/threads/TickDepth.h"
#include "fx/catalogue/InsertCatalogue.h"
#include "grooves/surface/InsertCatalogueLink.h"
#include "grooves/surface/ReturnReadOffsets.h"
#include "host/kits/KitHost.h"
#include "kit/container/KitContainer.h"
#include "params/ids/FixedInsertParameters.h"
#include "params/ids/InsertParameterId.h"

#include <algorithm>

namespace halvek::drums
{
namespace
{
// A fixed description as an ordinary linear, shown parameter without an off end.
fx::InsertParamSpec specOf (const FixedInsertParameter& fixed, const std::string& id)
{
    fx::InsertParamSpec spec;
    spec.id = id;
    spec.label = fixed.label;
    spec.minValue = fixed.minimum;
    spec.maxValue = fixed.maximum;
    spec.defaultValue = fixed.defaultValue;
    spec.choices = fixed.choices;
    spec.unit = fixed.unit;
    return spec;
}

bool isFolder (const juce::File& folder)
{
    // A default File stands for no folder set and is answered without asking for file facts.
    return folder != juce::File() && FileFacts::instance()->get (folder).isDirectory;
}
} // namespace

KitSurface::KitSurface()
{
    // The other constructor delegates here, so both set the catalogue view.
    insertCatalogue = insertCatalogueLink();
}

KitSurface::KitSurface (KitHost& kitHost, PlayNote playNoteFunction, LoadKit loadKitFunction) : KitSurface()
{
    playNote = std::move (playNoteFunction);
    loadKit = std::move (loadKitFunction);
    // Hands out the snapshot refreshMapKit last made, not the host's current kit. This and the
    // next function capture this, so the surface must stay at its address while they are in use.
    drumMaps.kitHost = [this] { return mapKit; };
    kitGeneration = [this] { return (int)kitGenerationNow(); };
    attachKitHost (&kitHost);
}

// Brings the snapshot into line with the host's kit. A new one is made only when none exists or
// the generation differs; holders of the former shared pointer keep their MapKit alive.
void KitSurface::refreshMapKit()
{
    const auto* kit = kitHost != nullptr ? kitHost->current() : nullptr;
    if (kit == nullptr)
        mapKit = nullptr;
    else if (mapKit == nullptr || kit->generation != mapKitGeneration)
        mapKit = std::make_shared<const MapKit> (MapKit{kit->kit, kit->path});
    // pieceList compares this number with the host's current generation before it reads the
    // engine's mix.
    mapKitGeneration = kit != nullptr ? kit->generation : 0;
}

std::shared_ptr<const MapKit> KitSurface::loadedMapKit()
{
    refreshMapKit();
    return mapKit;
}

std::unique_ptr<MeterTap> KitSurface::meter (std::string name)
{
    if (kitHost == nullptr)
        return nullptr;
    // The caller owns the tap; the set keeps only its address. The callback removes that address
    // and recounts, and it captures this, so the surface must still exist whenever a tap runs it.
    auto tap = std::make_unique<MeterTap> (*kitHost, std::move (name),
                                           [this] (MeterTap* gone)
                                           {
                                               meterTaps.erase (gone);
                                               countMeterTaps();
                                           });
    meterTaps.insert (tap.get());
    countMeterTaps();
    return tap;
}

void KitSurface::showMeter (MeterTap& tap, bool shown)
{
    tap.show (shown);
    countMeterTaps();
}

void KitSurface::countMeterTaps()
{
    // Counts the taps now showing, not all that exist. A full recount stays right even when a tap
    // is shown twice in a row.
    meterTapCount.exchange ((int)std::count_if (meterTaps.begin(), meterTaps.end(),
                                                [] (const MeterTap* tap) { return tap->shows(); }));
}

void KitSurface::setCacheFolder (const juce::File& favourites)
{
    const bool none = favourites == juce::File();
    favouritesFile = favourites;
    // The recent list and the source maps sit beside the favourites file, so one path places all
    // three, and a default File unsets them together.
    recentFile = none ? juce::File() : favourites.getSiblingFile ("recent.txt");
    sourceMaps.setFile (none ? juce::File() : favourites.getSiblingFile ("source-maps.txt"));
    // The times and lists are reset together, so nothing read from the former files remains.
    favouritesTime = -1;
    recentTime = -1;
    favouriteKeys.clear();
    recentEntries.clear();
}

std::optional<fx::InsertParamSpec> KitSurface::describeInsertParameter (std::string_view id) const
{
    const auto parsed = parseInsertParameterId (id, insertIdPrefix, true);
    if (!parsed)
        return std::nullopt;
    // The type is that of the insert in the slot now, so the same id can describe another
    // parameter once the insert changes.
    const auto type = insertTypeAt (parsed->channel, parsed->slot);
    if (type.empty())
        return std::nullopt;
    // Fixed parameters come first: one with the same id as a catalogue parameter hides it.
    if (const auto fixed = fixedInsertParameter (type, parsed->parameter))
        return specOf (*fixed, parsed->parameter);

    const auto* kind = fx::findInsertKind (type);
    if (kind == nullptr)
        return std::nullopt;
    for (const auto& spec : kind->params)
        if (spec.id == parsed->parameter)
        {
            // The spec belongs to the catalogue, so the default is changed on a copy. Only a
            // reverb's "size" takes its default from the kit's chain, and only when the chain has
            // a value.
            auto copy = spec;
            if (type == "reverb" && spec.id == "size")
                if (const auto kitSize = kitChainValue (parsed->channel, parsed->slot, "size"))
                    copy.defaultValue = *kitSize;
            return copy;
        }
    return std::nullopt;
}

void KitSurface::applyReturnReadOffsets (const juce::var& returns)
{
    returnReadOffsets = returnReadOffsetsOf (returns);
}

std::vector<PieceRow> KitSurface::pieceRows() const
{
    const auto kit = drumMaps.kitHost ? drumMaps.kitHost() : nullptr;
    if (kit == nullptr)
        return {};
    const auto entries = drumMaps.entries(); // parsed once for every row
    return pieceRowsOf (kit->record,
                        [&entries] (const std::string& id)
                        {
                            for (const auto& entry : entries)
                                if (entry.id == id)
                                    return std::pair<int, int> (entry.note1, entry.note2);
                            // An id without a map entry gets -1 for both notes.
                            return std::pair<int, int> (-1, -1);
                        });
}

std::vector<PieceListEntry> KitSurface::pieceList() const
{
    const auto kit = drumMaps.kitHost ? drumMaps.kitHost() : nullptr;
    if (kit == nullptr)
        return {};
    const auto* loaded = kitHost != nullptr ? kitHost->current() : nullptr;
    // The host may hold another kit than the snapshot. Its stem numbers need not fit this record,
    // so the list is then built without bus lookup until refreshMapKit has run.
    if (loaded == nullptr || loaded->engine == nullptr || loaded->generation != mapKitGeneration)
        return pieceListOf (kit->record, nullptr);
    const auto& mix = loaded->engine->mixState;
    return pieceListOf (kit->record,
                        [&mix] (int piece, int stem)
                        {
                            if (piece >= (int)mix.firstStem.size())
                                return -1;
                            // firstStem is where a piece's stems begin in stemBus: with 5 there,
                            // stem 2 of the piece is read at 7. Past the end of either vector the
                            // answer is -1.
                            const auto global = mix.firstStem[(std::size_t)piece] + (std::uint64_t)stem;
                            return global < mix.stemBus.size() ? (int)mix.stemBus[(std::size_t)global] : -1;
                        });
}

void KitSurface::setGrooveLinks (const juce::String& text)
{
    auto parsed = parseGrooveLinks (text);
    // Equal links leave the revision alone, so the fingerprint stays as it was and the list isn't
    // scanned again for them.
    if (parsed == links)
        return;
    links = std::move (parsed);
    ++grooveRevision;
}

// Takes the first that applies: the preferred product folder, the path inside a packed kit, the
// folder beside the kit file, then the product folder as a fallback. The path inside a packed kit
// is returned without a check that it exists, so that kit never reaches the fallback. Empty means
// no folder.
std::string KitSurface::kitGroovesFolder() const
{
    const auto kit = drumMaps.kitHost ? drumMaps.kitHost() : nullptr;
    if (kit == nullptr)
        return {};
    if (productGroovesPreferred && isFolder (productGroovesFolder))
        return productGroovesFolder.getFullPathName().toStdString();
    if (sampler::isKitContainer (kit->path))
        return kit->path + "/grooves";
    if (const auto beside = juce::File (kit->path).getSiblingFile ("grooves"); isFolder (beside))
        return beside.getFullPathName().toStdString();
    if (isFolder (productGroovesFolder))
        return productGroovesFolder.getFullPathName().toStdString();
    return {};
}

std::string KitSurface::grooveFilePath (const std::string& id) const
{
    // The slash belongs to the prefix, so an id that merely begins with the same letters still
    // goes to the kit's folder.
    const std::string linkedPrefix = std::string (linkedGroovesRoot) + "/";
    const std::string userPrefix = std::string (userGroovesRoot) + "/";
    if (id.rfind (linkedPrefix, 0) == 0)
    {
        const auto rest = id.substr (linkedPrefix.size());
        for (const auto& link : linkedGrooves (links))
        {
            // A link is matched whole or as a leading folder: with a link named "jazz",
            // "jazz/a.mid" looks for "a.mid" inside it, while "jazz2/a.mid" doesn't match.
            if (rest == link.name)
                return link.file.getFullPathName().toStdString();
            if (rest.rfind (link.name + "/", 0) == 0)
                return childInside (link.file, rest.substr (link.name.size() + 1));
        }
        return {};
    }
    if (id.rfind (userPrefix, 0) == 0)
        return childInside (userGroovesFolder, id.substr (userPrefix.size()));

    const auto folder = kitGroovesFolder();
    if (folder.empty() || !isSafeGroovePath (id))
        return {};
    // A packed kit's folder is a path inside the container: the id is checked, not resolved.
    if (sampler::isKitContainer (drumMaps.kitHost()->path) && folder.rfind (drumMaps.kitHost()->path, 0) == 0)
        return folder + "/" + id;
    return childInside (juce::File (folder), id);
}

std::uint64_t KitSurface::grooveFingerprint() const
{
    auto facts = FileFacts::instance();
    std::uint64_t fingerprint = 0;
    if (userGroovesFolder != juce::File())
        if (const auto user = facts->get (userGroovesFolder); user.isDirectory)
            fingerprint = (std::uint64_t)user.modified;
    // Multiplying before each addition makes the order count: a user folder time of 2 and one
    // watched time of 5 give 2 * 31 + 5 = 67.
    for (const auto& folder : cacheWatched)
        fingerprint = fingerprint * 31 + (std::uint64_t)facts->get (folder).modified;
    // The revision goes in from bit 44 up, so its low 20 bits take part. The 32-bit cast comes
    // first to keep a sign from spreading over the upper bits.
    return fingerprint ^ ((std::uint64_t) (std::uint32_t)grooveRevision << 44);
}

void KitSurface::applyScan (GrooveScanResult result, const std::string& folder, int generation)
{
    cacheGrooves = std::move (result.grooves);
    cacheLinked = std::move (result.linked);
    cacheMissing = std::move (result.missing);
    cacheWatched = std::move (result.watched);
    cacheFolder = folder;
    cacheGeneration = generation;
    // Must follow the new cacheWatched, because the fingerprint runs over that list.
    cacheFingerprint = grooveFingerprint();
    contentKeys.clear(); // a file changed on disk gets its new key with the new listing
}

const std::vector<GrooveEntry>& KitSurface::kitGrooves()
{
    const auto folder = kitGroovesFolder();
    const auto fingerprint = grooveFingerprint();
    const int generation = kitGeneration ? kitGeneration() : 0;
    if (auto result = scan->take (folder, generation, fingerprint))
        applyScan (std::move (*result), folder, generation);

    // An empty list never counts as current, so the next call asks for a listing again.
    const bool current = cacheFolder == folder && cacheGeneration == generation &&
                         cacheFingerprint == fingerprint && !cacheGrooves.empty();
    if (!current)
    {
        // Inside a tick the message thread never lists folders: a background scan does.
        if (tickDepth > 0)
            scan->ask (folder, generation, fingerprint, userGroovesFolder, links);
        else
            applyScan (scanGrooves (folder, userGroovesFolder, links), folder, generation);
    }

    // A chosen groove that wasn't found is listed all the same and marked as missing. The entry
    // stays in the cache, so the search keeps later calls from adding it twice.
    if (statusNotFound && !statusId.empty() &&
        std::none_of (cacheGrooves.begin(), cacheGrooves.end(),
                      [this] (const GrooveEntry& e) { return e.id == statusId; }))
    {
        cacheGrooves.push_back ({statusId, false});
        cacheMissing.insert (statusId);
    }
    // This refers to the cache itself: a later call may replace the entries, so don't hold
    // iterators across calls.
    return cacheGrooves;
}

void KitSurface::setGrooveStatus (const std::string& id, const std::string& name, bool notFound)
{
    // Only a change of the missing entry raises the revision, as it alters what kitGrooves lists.
    // Moving from one found groove to another causes no scan.
    if (notFound != statusNotFound || (notFound && statusNotFound && id != statusId))
        ++grooveRevision;
    statusId = id;
    statusName = name;
    statusNotFound = notFound;
}
} // namespace halvek::drums
