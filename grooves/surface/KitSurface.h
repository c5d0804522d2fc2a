// The model the skin and the editor bind to. It reaches the kit host, insert host, tweaks and
// mixer host it was attached to (each may be null) and answers every state id through its
// state-id layer; it holds the drum-map state, the groove library cache, the piece-variant and
// audition jobs with their retirement to the kit host's reaper, the meter taps and the per-user
// groove files. Message thread, except where a member says otherwise.
#pragma once

#include "fx/kinds/InsertParameter.h"
#include "grooves/library/GrooveScan.h"
#include "grooves/library/SourceMaps.h"
#include "grooves/maps/DrumMapState.h"
#include "grooves/surface/MeterTap.h"
#include "grooves/surface/PieceRows.h"
#include "params/stateids/StateIds.h"
#include "sampler/engine/PreparedDrum.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <exception>
#include <memory>
#include <set>
#include <thread>

namespace halvek::drums
{
class KitHost;

// One queued piece-variant or user-sample request.
struct PieceRequest
{
    std::int32_t piece = -1;   // index of the piece in the playing kit
    std::int32_t variant = -1; // variant index; -1 for a user-sample request
    bool user = false;
    std::string path; // the user sample; empty in a variant request (or to remove the user sample)
};

class KitSurface : public StateIds
{
public:
    using PlayNote = std::function<void (int note, int velocity)>;
    using LoadKit = std::function<void (const std::string& path)>;

    // One piece-variant or user-sample load on a thread of its own. Its thread writes `missing`,
    // `result` and `error`, then sets `done`; the surface reads them only after joining it. Its
    // members go in reverse: the error, the prepared piece, the thread, the lists and texts.
    struct Job
    {
        std::int32_t generation = -1; // the kit host's generation at the start
        std::int32_t piece = -1;
        std::int32_t variant = -1;
        bool user = false;
        bool cancelled = false;
        std::string path;
        std::string pieceName;
        std::vector<std::string> missing; // sample files the job got no data for
        std::int32_t fileCount = 0;
        std::int32_t filesAtStart = 0;
        double megabytesAtStart = 0.0;
        std::thread thread; // joined before the job is destroyed
        std::atomic<bool> done{false};
        std::unique_ptr<sampler::PreparedPiece> result;
        std::exception_ptr error;
    };

    // One audition being built on a thread of its own; its result goes before its thread.
    struct AuditionJob
    {
        std::int32_t generation = -1;
        std::int32_t auditionId = -1;
        std::thread thread;
        std::atomic<bool> done{false};
        std::unique_ptr<sampler::PreparedPiece> result;
    };

    /** A surface without a kit host (tests of the parts that need none); its insert questions the
        insert catalogue answers. */
    KitSurface();
    /** A surface over the kit host, which outlives it: takes the host's change-callback slot and
        reads the loaded kit through it. */
    KitSurface (KitHost& kitHost, PlayNote playNoteFunction, LoadKit loadKitFunction);
    /** Gives the change-callback slot back, joins the job and audition threads still running (the
        only wait for them on this thread), then frees the members in reverse. */
    ~KitSurface() override;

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
    // Per-note views of the loaded kit, empty without one: a row per trigger with the notes of the
    // map in effect, and an entry per piece with the bus each stem plays through as the playing
    // engine routes it (as the kit record routes it when the surface has no kit host).
    std::vector<PieceRow> pieceRows() const;
    std::vector<PieceListEntry> pieceList() const;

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

    //==============================================================================================
    // Callbacks into the processor.
    PlayNote playNote; // queues a note-on into the processor's user-interface MIDI queue
    LoadKit loadKit;
    // A piece lost the work queued or running for it: bring its mixer values up to date.
    std::function<void (int piece)> pieceChanged;
    std::function<std::string()> kitName; // the playing kit's name, or empty
    std::function<int (int note)> noteToPiece;
    std::function<void (int note)> notePlayed; // counts a played note for the key lights
    std::function<bool (int pair)> outputAvailable;
    std::function<void (const std::string& path)> setUserSample; // the "userSamples" setting
    std::function<void()> resetCurves; // the velocity curves back to their defaults
    // Grooves: the "groove" setting, the groove-play parameter, a stored tempo, the export of a
    // groove as a MIDI file, the "grooveLinks" lines and the "grooveAddsCopies" setting.
    std::function<void (const std::string& id)> chooseGroove;
    std::function<void()> playGroove;
    std::function<void (float bpm)> setGrooveTempo;
    std::function<juce::File (const std::string& id)> exportGroove;
    std::function<void (const juce::File&)> addGrooveLink, removeGrooveLink;
    std::function<bool()> groovesAddCopies;
    std::function<void (bool)> setGroovesAddCopies;
    // Routing presets: their folder ("Routing" beside the user drum maps) and a further setting.
    juce::File routingFolder;
    std::function<void (const juce::String&)> setRoutingText;

    // Set by the product layer and its editor.
    std::string kitTitle; // "KIT " and the kit's name in capitals
    std::string productGroovesName;
    std::map<std::string, std::string> uiDefaults; // user-interface values the product presets
    std::function<juce::MemoryBlock (const std::string& name)> readAsset;
    std::function<void()> showKitManager; // emptied again by the product editor's destructor
    std::function<void()> productHook;

    //==============================================================================================
    // Piece-variant and audition jobs (started and collected by the kit host's piece jobs).
    KitHost* host = nullptr;
    std::unique_ptr<Job> job;
    std::deque<PieceRequest> requests;
    std::vector<std::unique_ptr<AuditionJob>> auditions;
    int auditionCount = 0; // moves whenever the auditions are retired
    std::string auditionPiece, auditionVariant;

    // Hands the running job to the kit host's reaper, which joins and frees it; a job whose thread
    // is not joinable goes at once. The message thread never waits for a loading thread here.
    void finishJob();
    // The same for every audition job, after moving the audition counter on.
    void finishAuditions();
    // The kit host's change hook: every piece that loses its job or requests is reported once, in
    // increasing order, and every meter tap follows the new kit.
    void kitChanged();

    //==============================================================================================
    // Meter taps: each holds a count on one engine meter while it lives. Null without a kit host.
    std::unique_ptr<MeterTap> meter (std::string name);
    const std::set<MeterTap*>& liveMeterTaps() const { return meterTaps; }
    // The number of live taps, published on every insertion and removal.
    std::atomic<int> meterTapCount{0};

    //==============================================================================================
    // Per-user groove files: "favourites.txt" as given, "recent.txt" and "source-maps.txt" beside
    // it. The empty file makes all three empty. The next reads take them in again.
    void setCacheFolder (const juce::File& favourites);
    juce::File favouritesFile, recentFile;
    std::set<std::string> favourites; // as last read
    std::int64_t favouritesTime = -1; // file time when last read, -1 = never
    std::vector<std::string> recent;  // as last read
    std::int64_t recentTime = -1;
    int favouritesRevision = 0; // bumped by the groove browser

private:
    void retire (std::shared_ptr<void> owner, std::thread& thread);
    void refreshMapKit();

    std::set<MeterTap*> meterTaps;        // live taps, by address
    std::shared_ptr<const MapKit> mapKit; // the loaded kit as the drum maps see it (with a kit host)
    std::uint64_t mapKitGeneration = 0;   // the published kit it was copied from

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
