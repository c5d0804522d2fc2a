// The processor's wiring reached through the kit surface's hooks and the parameters, as the skin
// and the host would: curve gestures and their reset, grooves, tempo, linked groove folders,
// variants, user samples, played notes, piece errors, the keyboard's lights and buttons, the MIDI
// device list, the standalone device's output names and which outputs can be chosen.
#include "grooves/testing/MidiBytes.h"
#include "kit/container/KitContainerWriter.h"
#include "mixer/inserts/EmbeddedAssets.h"
#include "processor/drum/TickClock.h"
#include "tests/processor/drum/DrumFixture.h"
#include "tests/support/MessageLoop.h"

namespace halvek::drums::testing
{
namespace
{
// The housekeeping clock, stepped by the test.
struct SteppedClock
{
    // The value is static, so it carries over from one test to the next. Tests step it by a
    // relative amount through tickAfter and rely on no absolute reading.
    static inline std::atomic<double> ms{1000.0};
    static double now() { return ms.load(); }
};

// Every value change and gesture of the parameters it listens to, in order.
struct ParameterLog : juce::AudioProcessorParameter::Listener
{
    // Registers itself with each parameter by raw pointer, so the parameters must outlive the log.
    // In the tests the log is declared after the processor and is therefore destroyed first.
    explicit ParameterLog (std::vector<juce::AudioProcessorParameter*> watched)
        : parameters (std::move (watched))
    {
        for (auto* p : parameters)
            p->addListener (this);
    }
    // Unregistering here keeps the parameters from calling a dead listener when the test goes on,
    // or the processor is torn down, after the log is gone.
    ~ParameterLog() override
    {
        for (auto* p : parameters)
            p->removeListener (this);
    }
    // Records only that a value was written, not which one, so the tests check resulting values on
    // the parameters themselves. One vector shared with the gesture events keeps the relative
    // order of begin, set and end.
    void parameterValueChanged (int index, float) override { events.push_back (nameOf (index) + " set"); }
    void parameterGestureChanged (int index, bool starting) override
    {
        events.push_back (nameOf (index) + (starting ? " begin" : " end"));
    }
    // The index is the parameter's place in its processor, not in the watched list, so it is
    // matched against each parameter's own index. An index that belongs to no watched parameter
    // gives "?".
    std::string nameOf (int index) const
    {
        for (auto* p : parameters)
            if (p->getParameterIndex() == index)
                return p->getName (64).toStdString();
        return "?";
    }
    std::vector<juce::AudioProcessorParameter*> parameters;
    std::vector<std::string> events;
};

// Drives the processor's housekeeping by hand. With the stepped clock installed, code that
// measures time through the tick clock sees it move only when a test calls tickAfter, while a
// plain tick() runs the housekeeping at an unchanged time.
class ProcessorHooksTest : public DrumProcessorTest
{
protected:
    void SetUp() override
    {
        DrumProcessorTest::SetUp();
        tickClock::set (&SteppedClock::now);
    }
    // The clock is installed through a function pointer that outlives the fixture, so it is taken
    // out again after each test.
    void TearDown() override { tickClock::set (nullptr); }

    // The time moves before the tick, so the tick already sees the new time. With 1500 ms,
    // anything due within a second and a half of the previous step is due in this call.
    static void tickAfter (DrumProcessor& processor, double ms)
    {
        SteppedClock::ms = SteppedClock::ms.load() + ms;
        processor.tick();
    }
};

// The value in the parameter's own units: getValue gives the normalised 0..1 form, which the
// parameter's range maps back.
float plain (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getValue());
}

// Writes a value given in the parameter's own units and notifies listeners, but opens no gesture.
// Tests that need a user's drag must put begin and end calls around it, and without them the write
// looks like a restored value.
void setPlain (juce::RangedAudioParameter& p, float value)
{
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

TEST_F (ProcessorHooksTest, OnlyGesturesOnTheGlobalCurveApplyItToThePlayingKit)
{
    auto processor = makeProcessor (256);
    publish (*processor);
    std::vector<int> applied;
    // The hook must get the published kit along with the amount. Each call appends, so the
    // vector's length also counts how often the curve was applied.
    processor->onGlobalCurve = [&] (const sampler::KitDescription& kit, int amount)
    {
        EXPECT_EQ (kit.name, "Render Kit");
        applied.push_back (amount);
    };
    auto& global = *processor->parameters.globalCurve;

    setPlain (global, 20.0f); // as a session or preset restores it: no gesture
    processor->tick();
    EXPECT_TRUE (applied.empty());

    // The gesture stays open over the next two ticks: the first must act on 12.4 as 12, the second
    // must find the same amount and do nothing.
    global.beginChangeGesture();
    setPlain (global, 12.4f);
    processor->tick();
    EXPECT_EQ (applied, (std::vector<int>{12})) << "a running gesture acts, rounded";
    processor->tick();
    EXPECT_EQ (applied.size(), 1u) << "an unchanged value acts once";
    // Both the new value and the end of the gesture fall between two ticks. Looking only at
    // whether a gesture is open at tick time would miss -30, so the gesture has to be remembered
    // until the next tick.
    setPlain (global, -30.0f);
    global.endChangeGesture();
    processor->tick();
    EXPECT_EQ (applied, (std::vector<int>{12, -30})) << "a gesture that ended since the last tick acts";
    // No gesture surrounds this write. If the memory of the ended gesture were not cleared by the
    // tick that used it, the 5 would be applied as a third entry.
    setPlain (global, 5.0f);
    processor->tick();
    EXPECT_EQ (applied.size(), 2u) << "the ended gesture was consumed";
}

TEST_F (ProcessorHooksTest, AGestureOnThePedalCurveSwitchesItOnAsAHostGesture)
{
    auto processor = makeProcessor (256);
    auto& pedal = *processor->parameters.pedalCurve;
    auto& on = *processor->parameters.pedalCurveOn;
    ASSERT_FALSE (on.get());

    setPlain (pedal, 15.0f);
    processor->tick();
    EXPECT_FALSE (on.get()) << "a restored value does not switch the curve on";

    // Watches only the switch, and only from here on, so the log holds what the tick does to it
    // and none of the pedal curve's own events.
    ParameterLog log ({&on});
    // The whole drag is over before the tick runs, so the tick has to notice a gesture that both
    // began and ended since the last one.
    pedal.beginChangeGesture();
    setPlain (pedal, 25.0f);
    pedal.endChangeGesture();
    processor->tick();
    EXPECT_TRUE (on.get());
    EXPECT_EQ (log.events,
               (std::vector<std::string>{"Hi-Hat Pedal Curve On begin", "Hi-Hat Pedal Curve On set",
                                         "Hi-Hat Pedal Curve On end"}));

    // Switched off again by the user, another drag turns it on once more; with it on, nothing.
    on.setValueNotifyingHost (1.0f);
    // Drops whatever the write above logged. Any event left after the next tick would then come
    // from the processor touching a switch that is already on.
    log.events.clear();
    pedal.beginChangeGesture();
    setPlain (pedal, 30.0f);
    processor->tick();
    pedal.endChangeGesture();
    EXPECT_TRUE (log.events.empty());
}

TEST_F (ProcessorHooksTest, ResetCurvesIsThreeHostGesturesLeavingBothCurvesAtZeroAndTheSwitchOff)
{
    auto processor = makeProcessor (256);
    auto& params = processor->parameters;
    // All three parameters are moved away from their reset values first, since a reset that did
    // nothing would otherwise pass the value checks.
    setPlain (*params.pedalCurve, 20.0f);
    params.pedalCurveOn->setValueNotifyingHost (1.0f);
    setPlain (*params.globalCurve, -10.0f);

    ParameterLog log ({params.pedalCurve, params.pedalCurveOn, params.globalCurve});
    // The reset acts within this call and needs no tick. Each parameter's gesture is closed before
    // the next one opens, which is the order the log checks: pedal curve, its switch, global
    // curve.
    processor->surface.resetCurves();
    EXPECT_EQ (plain (*params.pedalCurve), 0.0f);
    EXPECT_FALSE (params.pedalCurveOn->get());
    EXPECT_EQ (plain (*params.globalCurve), 0.0f);
    EXPECT_EQ (log.events,
               (std::vector<std::string>{"Hi-Hat Pedal Curve begin", "Hi-Hat Pedal Curve set",
                                         "Hi-Hat Pedal Curve end", "Hi-Hat Pedal Curve On begin",
                                         "Hi-Hat Pedal Curve On set", "Hi-Hat Pedal Curve On end",
                                         "Global Curve begin", "Global Curve set", "Global Curve end"}));
}

TEST_F (ProcessorHooksTest, ChoosingAGrooveSetsItAndChoosingItAgainReloadsItWhileItsFileExists)
{
    auto processor = makeProcessor (256);
    auto& state = processor->state_;
    const auto folder = env.root().getChildFile ("Linked");
    ASSERT_TRUE (folder.createDirectory());
    const auto groove = folder.getChildFile ("beat.mid");
    // The content is no valid MIDI on purpose: this test follows the groove's id and its stored
    // copy, not its notes.
    ASSERT_TRUE (groove.replaceWithText ("not a MIDI file"));
    processor->surface.addGrooveLink (folder);
    // A linked groove's id is built from a fixed first part, the linked folder's own name and the
    // file's name below it. The surface must be able to turn it back into the full path.
    const std::string id = "Linked Grooves/Linked/beat.mid";
    ASSERT_EQ (processor->surface.grooveFilePath (id), groove.getFullPathName().toStdString());

    processor->surface.chooseGroove (id);
    EXPECT_EQ (state.groove.get(), juce::String (id));
    EXPECT_TRUE (state.undoLabels().contains ("Choose groove"));

    // A marker no load would produce. If it is still there after the second choice, the file was
    // not read again; if it is replaced, it was.
    state.grooveData.set ("cached copy");
    processor->surface.chooseGroove (id);
    EXPECT_NE (state.grooveData.get(), "cached copy") << "the same groove is read from its file again";

    // With the file gone a reload would have nothing to put in place of the stored copy, so the
    // marker must survive. That keeps a session's groove playable when its file has been removed.
    ASSERT_TRUE (groove.deleteFile());
    state.grooveData.set ("cached copy");
    processor->surface.chooseGroove (id);
    EXPECT_EQ (state.grooveData.get(), "cached copy") << "a groove whose file is gone is left alone";
}

TEST_F (ProcessorHooksTest, ChoosingAPackedKitsGrooveAgainReadsItFromTheContainerWhileItsIndexListsIt)
{
    auto processor = makeProcessor (256);
    auto& state = processor->state_;
    publish (*processor);
    // The playing kit as the drum maps see it: packed, with the "GM" map its grooves are written in.
    auto record = kits.back()->kit;
    // Works on a copy of the kit record, so the published kit keeps its own maps. The kick takes
    // notes 35 and 36 here, and the groove written below plays 36.
    record.mappings.push_back ({"GM", {{triggerIndex (record, "kick"), {35, 36}}}});
    const auto hkit = env.root().getChildFile ("Packed.hkit").getFullPathName().toStdString();
    const auto packed = std::make_shared<const MapKit> (MapKit{record, hkit});
    // The lambda holds its own shared pointer, so the packed kit lives as long as the hook that
    // hands it out.
    processor->surface.drumMaps.kitHost = [packed] { return packed; };

    TrackBytes track;
    track.noteOn (0, 36, 100).noteOff (240, 36).endOfTrack (240);
    const auto groove = MidiFileBytes{0, 480, 6, {}, {track}, {}}.bytes();
    // Writes the whole container anew at the same path, with or without the groove, so a second
    // call replaces the first file. The ASSERT inside leaves only this lambda when it fails: the
    // test records the failure but runs on.
    const auto writeContainer = [&] (bool withGroove)
    {
        sampler::KitContainerWriter writer;
        writer.addEntry ("kit", "{}");
        if (withGroove)
            writer.addEntry ("grooves/Rock/beat.mid", groove);
        ASSERT_TRUE (sampler::writeBytesToFile (hkit, writer.toKitFile()));
    };
    writeContainer (true);
    const std::string id = "Rock/beat.mid";
    // For a packed groove the path is the container's path followed by the entry's name, which is
    // the id with "grooves/" in front. It looks like a file path but names nothing on disk, so a
    // plain file check cannot decide whether the groove still exists.
    const auto entryPath = processor->surface.grooveFilePath (id);
    ASSERT_EQ (entryPath, hkit + "/grooves/Rock/beat.mid");
    ASSERT_FALSE (juce::File (juce::String (entryPath)).exists()) << "no such file on disk";

    processor->surface.chooseGroove (id);
    // The stored copy is a text made from the id and the bytes. Encoding the same bytes here gives
    // the exact text that loading the entry must leave in the state.
    const auto fromEntry = GrooveLoader::encodeCopy (id, groove);
    ASSERT_EQ (state.grooveData.get(), juce::String (fromEntry)) << "the entry was loaded and copied";

    // A copy that differs from the entry (a session's) is dropped and the entry read again,
    // without an undo step.
    state.grooveData.set (juce::String (GrooveLoader::encodeCopy (id, "MThd")));
    // Counted after the altered copy was set, so a step made by that write is not mistaken for one
    // made by choosing the groove again.
    const int steps = state.undoCount();
    processor->surface.chooseGroove (id);
    EXPECT_EQ (state.grooveData.get(), juce::String (fromEntry));
    EXPECT_EQ (state.undoCount(), steps);

    // The container no longer lists the groove: choosing it again leaves everything as it is.
    writeContainer (false);
    // The container file itself still exists, now holding only its "kit" entry. The marker can
    // survive only if the choice looks at the container's index and not just at whether the
    // container is there.
    state.grooveData.set ("cached copy");
    processor->surface.chooseGroove (id);
    EXPECT_EQ (state.grooveData.get(), "cached copy");
    EXPECT_EQ (state.groove.get(), juce::String (id));
}

TEST_F (ProcessorHooksTest, OnScreenNotesAndVelocitiesOutsideTheMidiRangeAreDroppedNotMasked)
{
    auto processor = makeProcessor (256);
    publish (*processor);
    const int kick = RenderKit::kickNote;
    struct Case
    {
        int note, velocity;
        bool sounds;
    };
    // Each value outside 0..127 would be the kick at velocity 100 if it were masked to seven bits;
    // the sounding case comes last, so no earlier kick can ring into a later case.
    const Case cases[] = {
        {kick + 128, 100, false}, {kick - 128, 100, false}, {kick, 100 + 128, false},
        {kick, 100 - 128, false}, {kick, 100, true},
    };
    for (const auto& test : cases)
    {
        processor->surface.playNote (test.note, test.velocity);
        // Each case renders its own stretch and is judged by the loudest sample of the first
        // channel. The 0.01 threshold separates the kick from silence.
        const auto out = run (*processor, 4096, 256);
        float peak = 0.0f;
        for (const float x : out[0])
            peak = std::max (peak, std::abs (x));
        EXPECT_EQ (peak > 0.01f, test.sounds) << test.note << " " << test.velocity;
    }

    // Twice the sample's length is enough for the kick to run out. The last frame must be exactly
    // zero, or the remaining sound could pass for the kick expected at the end.
    const auto rest = run (*processor, 2 * RenderKit::sampleFrames, 256);
    ASSERT_EQ (rest[0].back(), 0.0f) << "the kick has ended";

    // The other on-screen calls drop such values too: they take no room in the render's queue, so
    // a queue then filled to the brim with valid events still takes its last kick.
    processor->injectNoteOff (kick + 128);
    processor->injectNoteOff (kick, 200);
    processor->injectController (4 + 128, 64);
    processor->injectController (4, -1);
    processor->injectNoteOn (-1, 100);
    // Nothing is rendered in between, so the queue keeps every accepted event. These
    // uiMidiCapacity - 2 note-offs and the kick after them make uiMidiCapacity - 1. Had one of the
    // out-of-range calls above been queued as well, the kick would find no room and stay silent.
    for (int i = 0; i < DrumProcessor::uiMidiCapacity - 2; ++i)
        processor->injectNoteOff (kick);
    processor->injectNoteOn (kick, 100);
    const auto out = run (*processor, 4096, 256);
    EXPECT_GT (*std::max_element (out[0].begin(), out[0].end()), 0.01f);
}

TEST_F (ProcessorHooksTest, ARestoreStopsAPlayingGrooveWhetherTheBlobIsTakenRefusedOrHasNoGrooveSection)
{
    auto saved = makeProcessor (256);
    // Saved with playback on, so the whole-session case also shows that a restore does not start
    // the groove again from what was saved.
    saved->parameters.groovePlay->setValueNotifyingHost (1.0f);
    juce::MemoryBlock session;
    saved->getStateInformation (session);

    auto tree = juce::ValueTree::readFromData (session.getData(), session.getSize());
    ASSERT_TRUE (tree.getChildWithName ("GROOVE").isValid());
    // Cuts only the groove section out of an otherwise real session, so the blob is still readable
    // and differs in that one respect.
    tree.removeChild (tree.getChildWithName ("GROOVE"), nullptr);
    juce::MemoryOutputStream withoutGroove;
    tree.writeToStream (withoutGroove);

    const char junk[] = "not a session";
    // The entries point into buffers owned by the locals above, which must outlive the loop. The
    // empty blob keeps a valid pointer and has size 0.
    const struct
    {
        const char* name;
        const void* data;
        int size;
    } blobs[] = {
        {"a whole session", session.getData(), (int)session.getSize()},
        {"a session without a groove section", withoutGroove.getData(), (int)withoutGroove.getDataSize()},
        {"a refused blob", junk, (int)sizeof (junk)},
        {"an empty blob", junk, 0},
    };
    for (const auto& blob : blobs)
    {
        // Every blob gets a new processor with playback switched on, so one case cannot leave
        // playback off for the next.
        auto restored = makeProcessor (256);
        restored->parameters.groovePlay->setValueNotifyingHost (1.0f);
        restored->setStateInformation (blob.data, blob.size);
        EXPECT_FALSE (restored->parameters.groovePlay->get()) << blob.name;
    }
}

TEST_F (ProcessorHooksTest, EmbeddedAssetsAreTakenOnceEachAndUndecodableOnesSkipped)
{
    auto processor = makeProcessor (256);
    // The length of 16 leaves out the string's terminating zero, so the id is computed from the
    // text alone.
    const juce::MemoryBlock bytes ("impulse response", 16);
    const auto id = assetContentId (bytes.getData(), bytes.getSize());
    const auto text = [&] (const juce::String& data)
    { return "{\"" + juce::String (id) + "\": {\"name\": \"room\", \"data\": \"" + data + "\"}}"; };

    // JUCE's text form of a memory block is its size, a dot and the encoded bytes. The size 16 is
    // right here and the characters after the dot are not, so it is the decoding that fails.
    processor->state_.embeddedAssets.set (text ("16.!!not base64!!"));
    EXPECT_EQ (processor->assets_.entry (id), nullptr) << "undecodable data is skipped";
    processor->state_.embeddedAssets.set (text (bytes.toBase64Encoding()));
    const auto* entry = processor->assets_.entry (id);
    ASSERT_NE (entry, nullptr) << "later valid data for the same key is taken";

    // Once decoded an asset stays, whatever a later text holds for its key or leaves out.
    processor->state_.embeddedAssets.set (text (juce::MemoryBlock ("other", 5).toBase64Encoding()));
    // The write above put other bytes under the same key, and this one leaves the key out
    // altogether. Neither may touch the decoded asset.
    processor->state_.embeddedAssets.set ("{}");
    // Compares addresses, not contents: the entry must be the same object, so a pointer obtained
    // earlier stays usable after the setting changes.
    EXPECT_EQ (processor->assets_.entry (id), entry);
}

TEST_F (ProcessorHooksTest, EveryReportedNoticeLeavesOneLogLineWithItsSeverityKeyAndTitle)
{
    auto processor = makeProcessor (256);
    // Reports one notice, checks that the log grew by exactly one line and returns a copy of that
    // line. The notice's message text must not show up in it.
    const auto logged = [&] (const Notice& notice)
    {
        const auto before = processor->log_.lines().size();
        processor->notices_.report (notice);
        const auto& lines = processor->log_.lines();
        EXPECT_EQ (lines.size(), before + 1);
        return lines.back();
    };
    EXPECT_TRUE (logged ({2, "disk-slow", "Disk too slow", "Not logged.", 0})
                     .endsWith ("notice sev=2 [disk-slow] Disk too slow"));
    // An empty title still leaves the space after the bracket, so the line keeps its form.
    EXPECT_TRUE (logged ({1, "untitled", "", "Not logged either.", 0}).endsWith ("notice sev=1 [untitled] "));
}

TEST_F (ProcessorHooksTest, NoteTableFillsSkipKitMapNotesOutsideTheMidiRange)
{
    auto processor = makeProcessor (256);
    // The kit's own map (in effect while "noteMap" is empty) names notes no MIDI message carries;
    // masked to seven bits they would take notes 72 and 127.
    auto loaded = loadKit (kitPath(), RenderKit::rate);
    const int kick = triggerIndex (loaded->kit, "kick");
    // 200 masked to seven bits is 72, and -1 is 127, which is why those two places are looked at
    // below. Only the third note is a real one.
    loaded->kit.mappings[0].notes = {{kick, {200, -1, RenderKit::kickNote}}};
    // The fixture takes ownership before publishing, because the processor is handed a raw
    // pointer. The kit must stay in this list for as long as it may be played.
    kits.push_back (std::move (loaded));
    processor->kits.publish (kits.back().get());
    processor->state_.noteMap.set ("");
    processor->checkMapSilent();

    const auto& table = kits.back()->engine->triggerState.noteTrigger;
    EXPECT_EQ (table[(std::size_t)RenderKit::kickNote], kick);
    EXPECT_EQ (table[72], -1);
    EXPECT_EQ (table[127], -1);
    // An empty place holds -1. With 128 notes and one assigned, 127 must be empty, which also
    // rules out a stray entry anywhere else.
    EXPECT_EQ (std::count (table.begin(), table.end(), -1), 127) << "the kick's one note is the only entry";
}

TEST_F (ProcessorHooksTest, SettingATempoTurnsTheGroovesOwnTempoOffFirst)
{
    auto processor = makeProcessor (256);
    auto& original = *processor->parameters.grooveOrigBpm;
    // Starts with the groove's own tempo on, the case in which the set tempo would have no say.
    // The second call below runs with it already off and must still store the new value.
    original.setValueNotifyingHost (1.0f);
    processor->surface.setGrooveTempo (95.0f);
    EXPECT_FALSE (original.get());
    EXPECT_EQ (processor->state_.tempo.get(), 95.0f);
    // The same number has to arrive twice: in the saved state and in the atomic value of the
    // groove player.
    EXPECT_EQ (processor->grooves.tempoSetting.load(), 95.0f);
    processor->surface.setGrooveTempo (101.0f);
    EXPECT_FALSE (original.get());
    EXPECT_EQ (processor->state_.tempo.get(), 101.0f);
}

TEST_F (ProcessorHooksTest, LinkingAndUnlinkingGrooveFoldersRewritesTheLinkLines)
{
    auto processor = makeProcessor (256);
    auto& links = processor->state_.grooveLinks;
    // These folders are never created. Linking works on paths alone, so a link to a folder that is
    // not there is kept too.
    const auto a = env.root().getChildFile ("A"), b = env.root().getChildFile ("B"),
               c = env.root().getChildFile ("C");
    const auto pathA = a.getFullPathName(), pathB = b.getFullPathName();

    struct Case
    {
        juce::String before;
        juce::File folder;
        bool link;
        juce::String after;
    };
    const Case cases[] = {
        {"", a, true, pathA},
        // An already linked folder drops its old line (with its text after the tab) and comes last.
        {pathA + "\tnote\n\n" + pathB, a, true, pathB + "\n" + pathA},
        {"  " + pathA + "  \n" + pathB, a, false, pathB},
        // Unlinking a folder that is not linked only drops the empty lines.
        {pathA + "\n\n   \n" + pathB + "\n", c, false, pathA + "\n" + pathB},
    };
    for (const auto& test : cases)
    {
        // Replaces the whole text, so each case starts from its own lines and nothing carries over
        // from the previous one.
        links.set (test.before);
        if (test.link)
            processor->surface.addGrooveLink (test.folder);
        else
            processor->surface.removeGrooveLink (test.folder);
        EXPECT_EQ (links.get(), test.after) << test.before;
    }
    // Reads back what the last case left, two plain paths, and gets them as files in line order.
    EXPECT_EQ (processor->surface.grooveLinks(), (std::vector<juce::File>{a, b}));

    processor->surface.setGroovesAddCopies (true);
    EXPECT_TRUE (processor->state_.grooveAddsCopies.get());
    EXPECT_TRUE (processor->surface.groovesAddCopies());
}

TEST_F (ProcessorHooksTest, TheVariantsSettingIsAppliedAndItsNormalFormWrittenBackWithoutAnUndoStep)
{
    auto processor = makeProcessor (256);
    auto& state = processor->state_;

    // Without a kit there are no pieces to check the choices against, so the text must be kept as
    // it stands until one is published.
    state.variants.set ("kick=zzz\ncrash=yyy");
    EXPECT_TRUE (processor->surface.variantChoices().empty()) << "no kit: nothing applied";
    EXPECT_EQ (state.variants.get(), "kick=zzz\ncrash=yyy");
    EXPECT_EQ (processor->surface.normalisedVariants ("kick=std"), "") << "no kit: no canonical form";
    EXPECT_EQ (processor->soundingTrigger (5), 5) << "no kit: every trigger is its own";

    publish (*processor);
    // The step a user's write makes, measured with a text already in canonical form (one line per
    // piece in kit order, each ending in a newline).
    const std::string canonical = "kick=std\ncrash=std\nhihat=std\n";
    int before = state.undoCount();
    state.variants.set (juce::String (canonical));
    // The cost of a plain write in undo steps is measured, not assumed, so the later comparison
    // holds whatever that number is.
    const int userStep = state.undoCount() - before;
    EXPECT_EQ (state.variants.get().toStdString(), canonical);

    // The same choices in another order, with lines that hold no choice: rewritten, no step of its own.
    state.variants.set ("x");
    // Taken after the throwaway value is set, which makes sure the next write is a real change and
    // that only this change is counted.
    before = state.undoCount();
    // Traced line by line: hihat and kick are valid, the empty line and "noequals" hold no choice,
    // "crash=" is superseded by "crash=std", and the carriage return is not part of the value.
    // Sorted into kit order this is the canonical text again.
    state.variants.set ("hihat=std\n\nnoequals\ncrash=\ncrash=std\r\nkick=std");
    EXPECT_EQ (state.variants.get().toStdString(), canonical);
    EXPECT_EQ (state.undoCount() - before, userStep) << "the write-back makes no undo step of its own";

    // Choices that differ from what the kit plays stay as the user wrote them.
    state.variants.set ("crash=yyy");
    EXPECT_EQ (state.variants.get(), "crash=yyy");
    EXPECT_EQ (processor->surface.variantChoices().at ("crash"), "yyy");

    // A choice on the surface is written in canonical form, and the note table follows the map.
    auto& noteTable = kits.back()->engine->triggerState.noteTrigger;
    // Spoils the kick's entry on purpose, so that finding the right trigger there afterwards
    // proves the table was filled again. The reference points into the published kit's engine and
    // is valid only while that kit lives.
    noteTable[(std::size_t)RenderKit::kickNote] = -1;
    // The surface hands out its choices for editing in place. The edit alone writes nothing to the
    // state: onVariantsChanged has to follow it.
    processor->surface.variantChoices()["hihat"] = "";
    processor->surface.onVariantsChanged();
    // The kick, which nobody chose, is written out as "std", the earlier crash choice is kept, and
    // the empty hi-hat choice stays as a line with nothing after the equals sign.
    EXPECT_EQ (state.variants.get(), "kick=std\ncrash=yyy\nhihat=\n");
    EXPECT_EQ (noteTable[(std::size_t)RenderKit::kickNote], triggerIndex (kits.back()->kit, "kick"))
        << "the note table is rebuilt";
}

TEST_F (ProcessorHooksTest, UserSamplesPlayedNotesPieceErrorsAndTheLoadingKitPath)
{
    auto processor = makeProcessor (256);
    processor->surface.storeUserSamples ("snare=/samples/snare.wav");
    EXPECT_EQ (processor->state_.userSamples.get(), "snare=/samples/snare.wav");
    EXPECT_TRUE (processor->state_.undoLabels().contains ("User sample"));

    processor->surface.notePlayed (36);
    // 164 modulo 128 is 36, so both calls raise the same counter. Unlike playNote, which drops
    // such a value, this count folds it back into range.
    processor->surface.notePlayed (36 + 128);
    EXPECT_EQ (processor->keyNoteOns[36].load(), 2) << "notes are counted modulo 128";

    std::vector<Notice> notices;
    // The observer sees every report, including repeats, while the queue takes a notice with this
    // key just once. Hence two notices here and one in the queue.
    processor->notices_.observer = [&] (const Notice& notice) { notices.push_back (notice); };
    processor->surface.onVariantFailed ("snare", "file gone");
    processor->surface.onVariantFailed ("snare", "file gone");
    ASSERT_EQ (notices.size(), 2u);
    EXPECT_EQ (notices[0].severity, 1);
    EXPECT_EQ (notices[0].onceMode, 1) << "shown once per notice centre";
    EXPECT_EQ (processor->notices_.queued().size(), 1u);
    EXPECT_EQ (notices[0].key, "variant-load-snare");
    EXPECT_EQ (notices[0].title, "Couldn't load this snare sound");
    EXPECT_EQ (notices[0].message, "Try another sound, or download the kit again.");

    EXPECT_EQ (processor->loadingKitPath(), "") << "no load runs";
    EXPECT_EQ (processor->surface.kitName(), "");
    publish (*processor);
    EXPECT_EQ (processor->surface.kitName(), "Render Kit");
}

TEST_F (ProcessorHooksTest, TheSurfaceReadsTheGroovePlayersStateTheKitListAndTheLoadingKitPath)
{
    auto processor = makeProcessor (256);
    EXPECT_EQ (processor->surface.grooveTempo(), processor->state_.tempo.get()) << "before any block";
    // Stands in for the audio thread: no block is rendered in this test, so these values stay as
    // written and the surface must simply pass them on.
    processor->grooves.tempoInUse.store (96.5f);
    processor->grooves.hostTempoKnown.store (true);
    processor->grooves.usingGrooveTempo.store (false);
    EXPECT_EQ (processor->surface.grooveTempo(), 96.5f);
    EXPECT_TRUE (processor->surface.hostTempoKnown());
    EXPECT_FALSE (processor->surface.grooveOwnTempo());

    // A kit file added to a kit folder is listed at the next read, without a folder setting change.
    const auto before = processor->surface.kitList().entries.size();
    // Only the number of entries was kept from the first read, not the list, because the next read
    // may scan again and change what a reference would show.
    const auto folder = processor->kitFolders().getFirst().getChildFile ("Added Kit");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Added Kit.json")
                     .replaceWithText ("{\"format\": \"halvek-kit\", \"name\": \"Added Kit\"}"));
    const auto& list = processor->surface.kitList();
    EXPECT_EQ (list.entries.size(), before + 1);
    EXPECT_TRUE (std::any_of (list.entries.begin(), list.entries.end(),
                              [] (const KitEntry& e) { return e.name == "Added Kit"; }));

    EXPECT_EQ (processor->surface.loadingKitPath(), "") << "no load runs";
}

TEST_F (ProcessorHooksTest, TheKitListIsScannedAgainOnlyWhenTheFolderListingChanged)
{
    auto processor = makeProcessor (256);
    const auto folder = processor->kitFolders().getFirst().getChildFile ("Kit One");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Kit One.json");
    const auto header = [] (const char* name)
    { return juce::String ("{\"format\": \"halvek-kit\", \"name\": \"") + name + "\"}"; };
    ASSERT_TRUE (file.replaceWithText (header ("Kit One")));
    // Each call reads the kit list anew, and that read is the moment the folder listing is
    // compared and, if it changed, scanned.
    const auto named = [&] (const std::string& name)
    {
        const auto& entries = processor->surface.kitList().entries;
        return std::any_of (entries.begin(), entries.end(),
                            [&] (const KitEntry& e) { return e.name == name; });
    };
    ASSERT_TRUE (named ("Kit One"));

    // File and folder times advance in clock ticks: later changes are made a tick apart from the
    // files written so far, so that a change of time shows.
    std::this_thread::sleep_for (std::chrono::milliseconds (1100));

    // The file rewritten in place leaves every folder's time alone: the list is not scanned again.
    {
        // Written through a stream because JUCE's replaceWithText writes a temporary file and
        // moves it into place, which would change the folder's time. An existing file is opened at
        // its end, hence the move to 0 and the truncation. The block closes the stream before the
        // list is read.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (out.setPosition (0));
        ASSERT_TRUE (out.truncate().wasOk());
        out.writeText (header ("Kit Number Two"), false, false, nullptr);
    }
    // The old name is still listed although the file now says otherwise: a change inside a file
    // alone is not noticed.
    EXPECT_TRUE (named ("Kit One"));
    EXPECT_TRUE (named ("Kit One")) << "two reads in a row, no scan";

    // A file added beside it changes the listing: the next read scans and sees both.
    ASSERT_TRUE (folder.getChildFile ("Kit Three.json").replaceWithText (header ("Kit Three")));
    // The new file triggers a scan of everything, so the name rewritten earlier comes to light
    // together with it.
    EXPECT_TRUE (named ("Kit Number Two"));
    EXPECT_TRUE (named ("Kit Three"));
}

// A keyboard that records what it was asked to show.
struct FakeKeys : KeyLights
{
    // Keeps a copy of every set of colours, indexed by note number, so the length of the list
    // tells how often the keyboard was updated.
    void setKeyColours (const std::array<std::uint8_t, 128>& colours) override { shown.push_back (colours); }
    void stop() override { ++stops; }
    std::vector<std::array<std::uint8_t, 128>> shown;
    int stops = 0;
};

TEST_F (ProcessorHooksTest, TheKeyboardShowsTheMapWhileKeyLightsAreOnAndItsButtonsPlayAndStop)
{
    auto processor = makeProcessor (256);
    publish (*processor);
    auto keys = std::make_unique<FakeKeys>();
    // Taken before ownership moves to the processor. The reference is usable only as long as the
    // processor keeps this keyboard.
    auto& fake = *keys;
    processor->setKeyboard (std::move (keys));

    // Starting from on, this makes a real change and reaches stop() once. Switching back on must
    // then send the colours straight away, without waiting for a tick.
    processor->state_.keyLights.set (false); // on by default
    EXPECT_EQ (fake.stops, 1);
    processor->state_.keyLights.set (true);
    ASSERT_EQ (fake.shown.size(), 1u);
    EXPECT_NE (fake.shown[0][(std::size_t)RenderKit::kickNote], 0) << "the kick's key is lit";
    EXPECT_EQ (fake.shown[0][0], 0) << "a key that plays nothing is dark";

    processor->state_.noteMap.set ("kick=60");
    ASSERT_EQ (fake.shown.size(), 2u) << "a new map is shown";
    EXPECT_NE (fake.shown[1][60], 0);

    processor->state_.keyLights.set (false);
    EXPECT_EQ (fake.stops, 2);
    processor->state_.noteMap.set ("kick=61");
    EXPECT_EQ (fake.shown.size(), 2u) << "nothing is shown while the lights are off";

    auto& play = *processor->parameters.groovePlay;
    // Calls the handlers the processor attached in setKeyboard, as a press of the keyboard's own
    // buttons would, and they work even though the key lights are off.
    fake.onPlay();
    EXPECT_TRUE (play.get());
    fake.onStop();
    EXPECT_FALSE (play.get());
}

TEST_F (ProcessorHooksTest, AChangedMidiDeviceListSendsTheKeyColoursAgainAfterHalfASecond)
{
    auto processor = makeProcessor (256);
    auto keys = std::make_unique<FakeKeys>();
    auto& fake = *keys;
    processor->setKeyboard (std::move (keys));
    processor->state_.keyLights.set (false);
    juce::Array<juce::MidiDeviceInfo> devices;
    devices.add (juce::MidiDeviceInfo ("Keys", "usb-1"));
    int asked = 0;
    // Returns the array as it is at the moment of asking, so the test plugs and unplugs devices by
    // editing it between ticks. The counter shows when the processor really asked.
    processor->midiDevices_.lister = [&]
    {
        ++asked;
        return devices;
    };

    tickAfter (*processor, 100.0); // the starting list
    // How often the first tick asks is left open. Later checks count from here.
    const int first = asked;
    ASSERT_GE (first, 1);
    tickAfter (*processor, 100.0);
    EXPECT_EQ (asked, first) << "the list is asked for every 1.5 s, not every tick";

    // Lights off: a change sends nothing.
    devices.add (juce::MidiDeviceInfo ("Pads", "usb-2"));
    // The last question was 1600 ms ago by the stepped clock, 100 from the tick before and 1500
    // from this one, so the list is due again.
    tickAfter (*processor, 1500.0);
    EXPECT_EQ (asked, first + 1);
    // The polling follows the stepped clock, but the half-second delay runs on the message loop in
    // real time. Waiting 700 ms lets any pending call arrive before the check that none did.
    halvek::test::runMessageLoopFor (std::chrono::milliseconds (700));
    EXPECT_TRUE (fake.shown.empty());

    processor->state_.keyLights.set (true);
    // Switching the lights on may send colours itself, so the count is taken after it and only the
    // device change can add to it.
    const auto shown = fake.shown.size();
    devices.remove (0);
    tickAfter (*processor, 1500.0);
    EXPECT_EQ (fake.shown.size(), shown) << "not before the device has settled";
    EXPECT_TRUE (halvek::test::runMessageLoopUntil ([&] { return fake.shown.size() == shown + 1; },
                                                    std::chrono::seconds (5)));

    // A processor gone before the delay ends sends nothing (the delayed call finds it dead).
    devices.add (juce::MidiDeviceInfo ("Keys", "usb-1"));
    tickAfter (*processor, 1500.0);
    // Destroyed after the tick saw the change but before the message loop ran the delayed call.
    // The keyboard goes with the processor, so fake must not be used from here on; the test passes
    // if the loop then runs without touching either.
    processor.reset();
    halvek::test::runMessageLoopFor (std::chrono::milliseconds (700));
}

TEST (ProcessorOutputNames, DeviceChannelNamesLabelTheBuses)
{
    const juce::StringArray device{"Output 1", "Output 2", "Output 3", "Output 4",
                                   "Left",     "Right",    "Speaker",  "Speaker"};
    struct Case
    {
        int stereo, mono, channels;
        juce::StringArray labels;
    };
    // The stereo count includes the main pair, so 5 stereo and 2 mono give 1 + 5 + 2 = 8 labels.
    // The extra pairs and the mono outputs each count from the device's first channel, which is
    // why "Output 1" appears both in a pair and alone.
    const Case cases[] = {
        {5,
         2,
         8,
         {"Master", "Main Out", "Output 1-2", "Output 3-4", "Left / Right", "Speaker / Speaker", "Output 1",
          "Output 2"}},
        // Fewer channels than the outputs need: the bus names fill the gap.
        {4,
         3,
         2,
         {"Master", "Main Out", "Output 1-2", "Stereo 2", "Stereo 3", "Output 1", "Output 2", "Mono 3"}},
        {1, 0, 0, {"Master", "Main Out"}},
    };
    for (const auto& test : cases)
    {
        juce::StringArray names;
        for (int i = 0; i < test.channels; ++i)
            names.add (device[i]);
        EXPECT_EQ (DrumProcessor::deviceOutputLabels (names, "Out", test.stereo, test.mono), test.labels)
            << test.stereo << " " << test.mono << " " << test.channels;
    }
    // Index 2 is the first extra pair. Two names join into a range when they match up to their
    // final numbers, and extra spaces before the number do not matter. Otherwise both names are
    // kept with a slash between them.
    EXPECT_EQ (DrumProcessor::deviceOutputLabels ({"Out 7", "Out 8"}, "Out", 2, 0)[2], "Out 7-8");
    EXPECT_EQ (DrumProcessor::deviceOutputLabels ({"Out 12", "Out  13"}, "Out", 2, 0)[2], "Out 12-13");
    EXPECT_EQ (DrumProcessor::deviceOutputLabels ({"A 1", "B 2"}, "Out", 2, 0)[2], "A 1 / B 2");
}

TEST_F (ProcessorHooksTest, TheStandaloneDevicesNamesReachTheMixAndDecideWhichOutputsCanBeChosen)
{
    // Three stereo and two mono outputs, with the optional buses not enabled. The name list has
    // "Master" in front, so bus n is found at place n + 1.
    auto processor = makeProcessor (256, RenderKit::rate, 3, 2, false);
    auto& surface = processor->surface;
    EXPECT_EQ (processor->mixerOutputNames,
               (juce::StringArray{"Master", "Main Out", "Stereo 1", "Stereo 2", "Mono 1", "Mono 2"}));

    // In a host: the buses the host enabled with their channel counts.
    EXPECT_TRUE (surface.outputAvailable (0));
    EXPECT_FALSE (surface.outputAvailable (1)) << "a bus the host left off";
    processor->enableAllBuses();
    // Buses 0 to 2 are stereo and 3 to 4 mono, so 5 is the first number past the end.
    for (int bus = 0; bus < 5; ++bus)
        EXPECT_TRUE (surface.outputAvailable (bus)) << bus;
    EXPECT_FALSE (surface.outputAvailable (5)) << "no such bus";

    // The standalone application: the device's channels decide.
    std::optional<juce::StringArray> device;
    processor->standaloneOutputNames = [&] { return device; };
    int changes = 0;
    processor->onOutputNamesChanged = [&] (const juce::StringArray&) { ++changes; };
    processor->tick();
    EXPECT_EQ (changes, 0) << "no names while the device manager is not ready";

    // Three channels are enough for the first extra pair and both mono outputs. The second pair
    // would need a fourth, so it keeps its bus name.
    device = juce::StringArray{"Out 1", "Out 2", "Out 3"};
    processor->tick();
    processor->tick();
    EXPECT_EQ (changes, 1) << "the same names change nothing";
    EXPECT_EQ (processor->mixerOutputNames,
               (juce::StringArray{"Master", "Main Out", "Out 1-2", "Stereo 2", "Out 1", "Out 2"}));
    // With S = 3 stereo buses and three device channels, bus 2 needs channels 2 and 3 and fails on
    // the second, while mono bus 4 needs only channel 4 - 3 = 1. A negative bus is refused as
    // well.
    struct Case
    {
        int bus;
        bool available;
    };
    // Stereo bus n takes the device pair 2n-2, 2n-1; mono bus n the channel n - S.
    for (const auto& [bus, available] :
         {Case{0, true}, {1, true}, {2, false}, {3, true}, {4, true}, {-1, false}})
        EXPECT_EQ (surface.outputAvailable (bus), available) << bus;
}

TEST_F (ProcessorHooksTest, LocatingSamplesRefusesAnEmptyPathOrAKitWithNothingMissing)
{
    auto processor = makeProcessor (256);
    EXPECT_FALSE (processor->locateSamples (""));
    // The folder exists, so the path is not what is refused here. No kit has been published, and
    // so no sample can be missing.
    EXPECT_FALSE (processor->locateSamples (env.root().getFullPathName()));
    EXPECT_TRUE (processor->state_.sampleLocations.get().isEmpty()) << "nothing learned";
}
} // namespace
} // namespace halvek::drums::testing
