// The model the skin and the editor bind to. It reaches the kit host, insert host, tweaks and
// mixer host it was attached to (each may be null) and answers every state id through its
// state-id layer; it holds the drum-map state and the groove library cache. Message thread.
#pragma once

#include "fx/kinds/InsertParameter.h"
#include "grooves/library/GrooveScan.h"
#include "grooves/library/SourceMaps.h"
#include "grooves/maps/DrumMapState.h"
#include "params/stateids/StateIds.h"

#include <juce_core/juce_core.h>

#include <set>

namespace halvek::drums
{
class KitSurface : public StateIds
{
public:
    /** A surface whose insert questions the insert catalogue answers. */
    KitSurface();

    /** The description of an "insert:" parameter id: fixed ones for "link", "bypass" and the
        stepped release of "bus_comp", else a copy of the catalogue's spec for the kind at that slot
        (a reverb's "size" defaults to the kit's own value for that slot when it has one). None when
        the id does not parse, the slot is empty, or the catalogue does not know kind or parameter. */
    std::optional<fx::InsertParamSpec> describeInsertParameter (std::string_view id) const;

    /** Replaces the return read offsets with those of a kit description's "returns" list. */
    void applyReturnReadOffsets (const juce::var& returns);

    //==============================================================================================
    // Drum maps. Its `kitHost` is the surface's view of the loaded kit.
    DrumMapState drumMaps;
    // The kit host's generation of the loaded kit (a reload counts as another).
    std::function<int()> kitGeneration;

    //==============================================================================================
    // Grooves.
    juce::File userGroovesFolder;
    juce::File productGroovesFolder;
    bool productGroovesPreferred = false;
    // The export folder for dragged-out grooves: "<product> MIDI" in the per-user temporary folder.
    juce::File midiExportFolder;
    SourceMaps sourceMaps;

    // The "grooveLinks" setting changed: a different list bumps the groove change counter.
    void setGrooveLinks (const juce::String& text);
    const std::vector<juce::File>& grooveLinks() const { return links; }

    std::string kitGroovesFolder() const;
    std::string grooveFilePath (const std::string& id) const;
    const std::vector<GrooveEntry>& kitGrooves();
    const std::set<std::string>& missingGrooves() const { return cacheMissing; }
    const std::vector<LinkedGroove>& linkedGrooveEntries() const { return cacheLinked; }
    std::uint64_t grooveFingerprint() const;
    std::string sourceMapOf (const std::string& id) { return sourceMaps.sourceMapOf (id); }
    std::shared_ptr<GrooveScan> grooveScan() const { return scan; }

    // The current groove for the browser; a changed not-found flag bumps the change counter.
    void setGrooveStatus (const std::string& id, const std::string& name, bool notFound);
    const std::string& grooveId() const { return statusId; }
    const std::string& grooveName() const { return statusName; }
    bool grooveNotFound() const { return statusNotFound; }
    int grooveRevision = 0;

private:
    void applyScan (GrooveScanResult result, const std::string& folder, int generation);

    std::vector<juce::File> links;
    std::string cacheFolder;
    int cacheGeneration = -1;
    std::uint64_t cacheFingerprint = 0;
    std::vector<GrooveEntry> cacheGrooves;
    std::vector<LinkedGroove> cacheLinked;
    std::set<std::string> cacheMissing;
    std::vector<juce::File> cacheWatched;
    std::shared_ptr<GrooveScan> scan = std::make_shared<GrooveScan>();
    std::string statusId, statusName;
    bool statusNotFound = false;
};
} // namespace halvek::drums
