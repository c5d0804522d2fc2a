// The model the skin and the editor bind to. It reaches the kit host, insert host, tweaks and
// mixer host it was attached to (each may be null) and answers every state id through its
// state-id layer; it holds the drum-map state, the groove library cache, the variant and
// audition jobs with their retirement to the kit host's reaper, the meter taps and the per-user
// groove files. Message thread, except where a member says otherwise.
#pragma once

#include "core/threads/BackgroundPool.h"
#include "fx/kinds/InsertParameter.h"
#include "grooves/library/GrooveAnalysis.h"
#include "grooves/library/GrooveScan.h"
#include "grooves/library/SourceMaps.h"
#include "grooves/library/UserGrooveFiles.h"
#include "grooves/maps/DrumMapState.h"
#include "grooves/surface/MeterTap.h"
#include "grooves/surface/RoutingPresets.h"
#include "grooves/surface/SurfaceJob.h"
#include "grooves/surface/TriggerRows.h"
#include "grooves/surface/UserSampleTable.h"
#include "host/kitlist/KitList.h"
#include "params/stateids/StateIds.h"
#include "sampler/engine/PreparedDrum.h"
#include "sampler/engine/Voice.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>

namespace juce
{
class RangedAudioParameter;
}

namespace halvek::drums
{
class KitHost;
struct LoadedKit;

class KitSurface : public StateIds
{
public:
    using Job = PieceJob;
    using AuditionJob = drums::AuditionJob;
    using PlayNote = std::function<void (int note, int velocity)>;
    using LoadKit = std::function<void (const std::string& path)>;

    /** A surface without a kit host (tests of the parts that need none); its insert questions the
        insert catalogue answers. */
    KitSurface();
    /** A surface over the kit host, which outlives it: attached through `attachKitHost`, so its
        kit-change hook is the host's `onChange`, and it reads the loaded kit through it. */
    KitSurface (KitHost& kitHost, PlayNote playNoteFunction, LoadKit loadKitFunction);
    /** Removes its kit-change hook, joins the running piece job and every audition (the only wait
        for them on this thread), and tells the meter taps still alive that it is gone. */
    ~KitSurface() override;
    KitSurface (const KitSurface&) = delete;
    KitSurface& operator= (const KitSurface&) = delete;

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
    // Per note, for the keys strip's key lights and the note menus' rows: the colour index and
    // the row kind; and the trigger that sounds for a trigger whose piece has no sound loaded.
    // Installed by the processor, which keeps the kit's colour and fallback tables.
    std::function<std::array<std::uint8_t, 128>()> keyColours;
    std::function<std::array<std::int32_t, 128>()> noteKinds;
    std::function<int (int trigger)> soundingTrigger;

    // The loaded kit as the drum maps see it, copied once per published kit and shared by every
    // reader of maps against it (the processor's among them); null without a kit host or a kit.
    std::shared_ptr<const MapKit> loadedMapKit();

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

    // Changes of the source-map table, each re-reading the file first and saving it after: nothing
    // for an id outside the library or without a cache folder. An empty map id removes the entry;
    // `setSourceMapInside` first drops every entry below the folder.
    void setSourceMap (const std::string& id, const std::string& mapId);
    void setSourceMapInside (const std::string& folderId, const std::string& mapId);
    bool hasSourceMapsInside (const std::string& folderId) { return sourceMaps.hasEntriesInside (folderId); }
    // The id's own entry, without the folders' fallback.
    std::string sourceMapEntryOf (const std::string& id) { return sourceMaps.entryOf (id); }
    // Writes the table and tells `onSourceMapsSaved`.
    void saveSourceMaps();
    // The maps a groove's notes may be written for: ("GM", "General MIDI"), the kit's other maps,
    // then the user maps ("user:" + name).
    std::vector<std::pair<std::string, std::string>> sourceMapChoices() const;

    // Copies groove files and folders into the user grooves folder (or its sub-folder at the
    // relative path) as one job on the background pool, never overwriting: clashing names get
    // " (2)", " (3)"... Files over the groove size are skipped. `done`, when set, receives what was
    // created (in source order) and a "path: problem" line per groove not copied, on the message
    // thread, also when nothing was copied. A sub-folder path that would leave the user grooves
    // folder copies nothing.
    using CopyDone = std::function<void (std::vector<juce::File> created, juce::StringArray problems)>;
    void copyGrooves (std::vector<juce::File> sources, CopyDone done, const std::string& subFolder);
    static juce::File uniqueChild (const juce::File& folder, const juce::String& name,
                                   const juce::String& suffix);

    // Favourites by content key: marks or unmarks the groove and rewrites "favourites.txt" whole.
    // Nothing without a favourites file or for a groove without a key.
    void toggleFavouriteGroove (const std::string& id);

    // The groove's hand tags, judged by its source map or else the kit's "GM" map, cached per id
    // until the kit or the source-map table changes; and its preview clip (the last one cached).
    HandTags handTagsOf (const std::string& id);
    GrooveClip clipOf (const std::string& id);

    // The groove browser's lasting state: whether it shows the tag filter (set by the product),
    // the tags chosen and the search text typed.
    bool tagFilter = false;
    std::set<std::string> selectedTags;
    std::string grooveSearchText;
    std::shared_ptr<GrooveScan> grooveScan() const { return scan; }

    // The current groove for the browser; a changed not-found flag bumps the change counter.
    void setGrooveStatus (const std::string& id, const std::string& name, bool notFound);
    const std::string& grooveId() const { return statusId; }
    const std::string& grooveName() const { return statusName; }
    bool grooveNotFound() const { return statusNotFound; }
    int grooveRevision = 0;
    // The groove browser's last reported view, restored when a page places a browser again.
    std::optional<BrowserViewState> savedBrowserView;

    //==============================================================================================
    // Piece jobs: variants, user samples and auditions of the playing kit, built on threads of
    // their own and swapped into its engine. Message thread.

    /** Binds the surface to the kit host (or none) and installs its kit-change hook as the host's
        `onChange`; a hook installed before runs after it. The host outlives the binding. */
    void attachKitHost (KitHost* host);
    KitHost* kitHostAttached() const { return kitHost; }

    /** Collects finished auditions, then the finished job, then starts queued requests. */
    void poll();
    void collectAuditions();

    /** The user samples of the playing kit, rebuilt empty after a kit change. */
    UserSampleTable& userSamples();
    /** The variant index each piece plays (-1: none), copied from the kit after a kit change. */
    std::vector<std::int32_t>& variantIndices();
    /** Silences the piece and forgets its user sample. */
    void clearPiece (LoadedKit& kit, int piece);

    /** Records the path as requested for the piece, drops the piece's queued requests and queues
        the user-sample request at the end (an empty path removes the sample); the next poll starts
        it. The job opens the path only as a regular file within the sample reader's size cap. */
    void queueUserSample (int piece, const std::string& path);
    /** Applies "piece id=path" lines (`parseAssignments`) to the kit's pieces of the user type
        whose requested path differs, then polls. Nothing without a playing kit. */
    void setUserSamples (const std::string& text);
    /** One user piece's sample (an empty path unloads it): the same path again is queued anew;
        another is stored with every user piece's line through `storeUserSamples`, else applied. */
    void setUserSample (const std::string& pieceId, const std::string& path);

    /** The chosen variant id per piece id, emptied when another kit path plays. */
    std::map<std::string, std::string>& variantChoices();
    /** Records and applies a choice: an empty variant id silences the piece at once, another
        queues its load. False without a kit, for an unknown piece or an unknown variant id (the
        choice stays recorded). */
    bool chooseVariant (const std::string& pieceId, const std::string& variantId);
    /** The id of the variant the piece plays now; empty when none or the kit has no such piece. */
    std::string currentVariantName (const std::string& pieceId);
    /** The requested variant id when the piece lists it, else the piece's first listed variant
        (empty when it lists none or there is no such piece). */
    std::string effectiveVariant (const std::string& pieceId, const std::string& requested);
    /** The "variants" text in its canonical form for the playing kit: one "piece=variant\n" line
        per piece in kit order (fixed-variant pieces left out), the value being the piece's
        recorded choice, else the text's own entry when it names what the piece plays, else what
        the piece plays (possibly empty). Empty without a playing kit. */
    std::string normalisedVariants (const std::string& text);

    /** Applies a "variants" text: one "piece=variant" line per piece (split at the first "=";
        lines without "=" or with an empty piece name are skipped, and so are lines for special
        pieces, which get their kit's default variant instead). Every pair is recorded as the
        piece's choice; a piece already playing the requested variant is left alone. */
    void applyVariants (const std::string& text);
    // Pieces whose variant a preset never sets and the "variants" text never holds: the product
    // description's fixed-variant pieces.
    std::vector<std::string> specialPieces;
    // Raised by the processor while it applies a kit or a preset.
    bool kitApplying = false;

    /** Previews a variant of a piece (an empty variant id stops the preview). True when a preview
        job started or the preview was stopped. */
    bool auditionVariant (const std::string& pieceId, const std::string& variantId);
    /** Whether a preview of the variant could start now: previews on, a kit playing that has the
        piece and the variant. */
    bool canPreview (const std::string& pieceId, const std::string& variantId);
    /** True while the variant's preview is the current one and is still building, waiting in the
        engine's audition slot or sounding. */
    bool isPreviewing (const std::string& pieceId, const std::string& variantId);

    // A piece job failed ("path: problem" for a refused or unreadable user sample), or a variant
    // loaded with samples missing.
    std::function<void (const std::string& pieceId, const std::string& error)> onVariantFailed;
    std::function<void()> onVariantsChanged;
    // A piece's prepared sound was swapped or cleared, or it lost or finished the work queued or
    // running for it (a kit change reports every such piece once, in increasing order): bring its
    // mixer values up to date.
    std::function<void (int piece)> onPieceSoundChanged;
    // Test seam run on each piece job's thread before it builds.
    PieceJobSeam pieceJobSeam;

    bool previewsEnabled = true;
    std::uint32_t revision = 0; // moves whenever what a piece plays changed
    std::int32_t batchJobs = 0, batchFilesDone = 0;
    double batchStartMegabytes = 0.0;
    std::int32_t auditionId = 0;
    std::string auditionedPiece, auditionedVariant;

    const std::deque<PieceRequest>& queuedRequests() const { return requests; }

    // The running batch of piece jobs, counted in sample files, with the megabytes read since it
    // began; none while no batch runs or no kit plays.
    struct Progress
    {
        std::string label; // the job's piece while the batch holds one job, else the kit's name
        std::int32_t done = 0, total = 0;
        double megabytes = 0.0;
    };
    std::optional<Progress> progress();
    const Job* runningJob() const { return job.get(); }
    std::size_t auditionCount() const { return auditions.size(); }

    /** Plays one trigger of the playing kit by its id, as a click on the piece does: the trigger
        (through `soundingTrigger` when installed) is queued on the engine's trigger ring at the
        velocity (clamped to 1..127) and its first mapped note is flashed through `notePlayed`.
        False without a playing kit, for an id the kit lacks, or when the ring is full. */
    bool auditionTrigger (const std::string& triggerId, int velocity);

    //==============================================================================================
    // The hit log: what the playing kit's renderer triggered, drained from its event ring on the
    // message thread with the piece and sample names resolved. Record n (numbered from 0 in the
    // order added) sits at n - hitsDropped in `hits`; readers advance `hitsSeen` past what they
    // handled.
    struct Hit
    {
        sampler::HitRecord event;
        std::string pieceName;  // empty when not resolved
        std::string sampleName; // empty when not resolved
    };
    static constexpr std::size_t maxHits = 512;
    std::deque<Hit> hits;
    std::uint64_t hitsDropped = 0;
    std::uint64_t hitsSeen = 0;
    // Drains the playing engine's hit ring into `hits` (records on pieces the kit lacks are dropped).
    void collectHits();

    //==============================================================================================
    // Callbacks into the processor.
    PlayNote playNote; // queues a note-on into the processor's user-interface MIDI queue
    LoadKit loadKit;
    std::function<std::string()> kitName; // the playing kit's name, or empty
    std::function<int (int note)> noteToPiece;
    std::function<void (int note)> notePlayed; // counts a played note for the key lights
    std::function<bool (int pair)> outputAvailable;
    std::function<void (const std::string& text)> storeUserSamples; // the "userSamples" setting
    std::function<void()> resetCurves; // the velocity curves back to their defaults
    // A problem the user should hear of (a refused file): a title and a "path: problem" message.
    std::function<void (const std::string& title, const std::string& message)> reportProblem;
    // A file that could not be written, through `reportProblem`: the title and the failure's
    // "path: problem".
    void reportWriteProblem (const std::string& title, const juce::Result& failure);
    // Grooves: the "groove" setting, the groove-play parameter, a stored tempo, the export of a
    // groove as a MIDI file, the "grooveLinks" lines and the "grooveAddsCopies" setting.
    std::function<void (const std::string& id)> chooseGroove;
    // Called after the surface has written its source-map table: the current groove follows a
    // changed source map.
    std::function<void()> onSourceMapsSaved;
    // The groove player's state: the tempo it plays at, whether the host's tempo is known and
    // whether the groove plays at its own tempo.
    std::function<float()> grooveTempo;
    std::function<bool()> hostTempoKnown, grooveOwnTempo;
    // The kit folders' kits (rescanned first when a folder's listing changed), and the path of the
    // kit being loaded (empty while no load runs).
    std::function<const KitList&()> kitList;
    std::function<std::string()> loadingKitPath;
    std::function<void()> playGroove;
    std::function<void (float bpm)> setGrooveTempo;
    std::function<juce::File (const std::string& id)> exportGroove;
    std::function<void (const juce::File&)> addGrooveLink, removeGrooveLink;
    std::function<bool()> groovesAddCopies;
    std::function<void (bool)> setGroovesAddCopies;
    // Routing presets: their folder ("Routing" beside the user drum maps) and the hooks onto the
    // "outputs" and "defaultOutputs" settings.
    RoutingPresets routing;
    // What the outputs menus need of the processor and the product: whether the Audio Unit wrapper
    // runs it, whether the output names come from the standalone application's audio device, the
    // product's channel order (bus ids, and "return:" + id), the groups of channels that share one
    // output when outputs run short, and the channels the routing commands treat as stereo when
    // the kit lacks them.
    bool hostIsAudioUnit = false;
    bool deviceOutputs = false;
    std::vector<std::string> channelOrder;
    std::vector<std::vector<std::string>> linkGroups;
    std::vector<std::string> stereoChannels;
    // The automation slots as the skin's controls reach them. Slot numbers outside 0..31 answer
    // an empty label and host index -1.
    struct AutomationHooks
    {
        std::function<int (const std::string& id)> slotOf; // -1 for none or an empty id
        std::function<juce::String (int slot)> labelOf;
        std::function<void (const std::string& id, int slot)> assign;
        std::function<int (const juce::RangedAudioParameter& parameter)> hostIndexOf;
        std::function<void (const std::string& id, bool begin)> gesture;
        std::function<int (int slot)> slotHostIndex;
    };
    AutomationHooks automationHooks;

    // Set by the product layer and its editor.
    std::string kitTitle; // "KIT " and the kit's name in capitals
    // The loaded kit's content version as a caption ("KIT " and the version text in capitals),
    // shown by the skin's "kitCaption" text source.
    std::string kitCaption;
    // Puts the product's built-in grooves back into its grooves folder in the background; the
    // skin's "reinstallGrooves" action calls it. Empty: the action does nothing.
    std::function<void()> reinstallGrooves;
    // The bytes of a built-in groove by its path in the product's groove archive; empty when unknown.
    std::function<juce::MemoryBlock (const std::string& name)> grooveReader;
    std::string productGroovesName;
    std::map<std::string, std::string> uiDefaults; // user-interface values the product presets
    std::function<juce::MemoryBlock (const std::string& name)> readAsset;
    std::function<void()> showKitManager; // emptied again by the product editor's destructor
    std::function<void()> productHook;
    // The version text the skin's "version" source shows, stored by the processor.
    std::string versionText;
    // Pieces found with every sample loaded while the kit of that generation loads its samples in
    // the background; the skin's loading spinners stop asking for them.
    std::set<int> completePieces;
    std::int32_t completePiecesGeneration = -1;
    // Raised by the processor's tick when groove play was switched on with no groove loaded; the
    // skin view then shows the groove browser.
    int grooveRequests = 0;

    //==============================================================================================
    // Gestures of the skin's controls: one undo step from the start of a drag to its end, named
    // after what it edits ("Insert parameter" for insert ids, the state's name for mixer ids,
    // "Edit" for tweaks); mixer ids also tell the automation slots' gesture hook.
    void beginGesture (const std::string& id);
    void endGesture (const std::string& id);
    // A mixer id that moves along with a drag (true) or stops (false); nothing for other ids.
    void noteMoving (const std::string& id, bool moving);
    // The undo steps of the state every store writes to; installed by the processor.
    std::function<void (const juce::String& label)> openUndoStep;
    std::function<void()> closeUndoStep;
    // A bus solo button clicked with alt or shift held; installed by the processor.
    std::function<void (const std::string& bus, bool alt, bool shift)> busSoloClick;

    //==============================================================================================
    // Meter taps: each holds a count on one engine meter while it lives and shows. Null without a
    // kit host.
    std::unique_ptr<MeterTap> meter (std::string name);
    const std::set<MeterTap*>& liveMeterTaps() const { return meterTaps; }
    // A tap of this surface shown or hidden (MeterTap::show), counted at once.
    void showMeter (MeterTap& tap, bool shown);
    // The number of live taps that show, published on every insertion, removal, show and hide.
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

    // The groove browser's side of those files. Favourites and recent entries name grooves by
    // content key; the lists below hold the ids of the listed grooves (missing links and files
    // left out) that they name, re-read whenever a file's modification time changed and kept
    // across library rescans. A changed list bumps `favouritesRevision`.
    bool favouritesEnabled() const { return favouritesFile != juce::File(); }
    // The favourite grooves by id (`favourites`), and the recent ones newest first (`recent`).
    // Inside a tick the favourites stay as they were while a listed groove's key is unknown.
    const std::set<std::string>& favouriteGrooves();
    const std::vector<std::string>& recentGrooves();
    bool isFavouriteGroove (const std::string& id);
    // The position of the groove's content key in the recent file, newest 0; none when absent.
    std::optional<int> recentGrooveIndex (const std::string& id);

    // The groove's file contents (kit, user or linked groove, or an entry of a packed kit); empty
    // when it cannot be read or is larger than a listed groove may be.
    std::string grooveBytes (const std::string& id) const;
    // The groove's content key, computed once per id until the next library listing (0 stays too).
    std::uint64_t grooveContentKey (const std::string& id);

    // Records the groove as the most recently used: its content key moves to the front of the
    // recent file (at most `maxRecentGrooves` entries), which is rewritten and `recentCount`
    // bumped. Nothing for a groove without a key, one inside a packed kit, one already first, or
    // without a recent file.
    void noteRecentGroove (const std::string& id);
    static constexpr std::size_t maxRecentGrooves = 50;
    int recentCount = 0;

private:
    LoadedKit* playingKit() const;
    std::int32_t kitGenerationNow() const;
    void finishCollectedJob();
    void startRequests();
    void startJob (LoadedKit& kit, const PieceRequest& request);
    // The kit host's change hook: retires the jobs to the reaper, settles every piece that lost
    // work, refreshes the drum maps' kit and rebinds every meter tap while the replaced kit lives.
    void onKitChanged();
    void finishJob();
    void finishAuditions();
    void dropRequestsOf (int piece);
    int pieceIndexOf (const LoadedKit& kit, const std::string& pieceId) const;
    void refreshMapKit();

    KitHost* kitHost = nullptr;
    std::function<void()> hookBefore; // the host's onChange before ours
    std::deque<PieceRequest> requests;
    std::unique_ptr<Job> job;
    std::vector<std::unique_ptr<AuditionJob>> auditions;
    UserSampleTable userSampleTable;
    std::vector<std::int32_t> playingVariants;
    std::int32_t playingVariantsGeneration = -1;
    std::map<std::string, std::string> choices;
    std::string choicesKitPath;

    std::set<MeterTap*> meterTaps;        // live taps, by address
    std::shared_ptr<const MapKit> mapKit; // the loaded kit as the drum maps see it (with a kit host)
    std::uint64_t mapKitGeneration = 0;   // the published kit it was copied from

    void countMeterTaps();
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

    void reloadGrooveLists();
    std::map<std::uint64_t, std::string> favouriteKeys; // content key to name, as last read
    std::vector<RecentGroove> recentEntries;            // as last read, newest first
    std::map<std::string, std::uint64_t> contentKeys;   // emptied with every new listing

    // Hand tags and clips: the kit whose "GM" table is built, the tables of source maps and the
    // results, all for one source-map generation.
    const void* tagsKit = nullptr;
    TagTable gmTagTable{};
    std::map<std::string, TagTable> mapTagTables;
    std::map<std::string, HandTags> handTagsCache;
    int tagsGeneration = -1;
    std::string clipId;
    GrooveClip clipCache;
    bool clipCached = false;
    // Held from the first groove copy on, so that queued copies are not dropped with the pool.
    std::shared_ptr<BackgroundPool> copyPool;
};
} // namespace halvek::drums
