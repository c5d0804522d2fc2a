// The insert host against a real engine: modules kept by uid, new ones created and prepared,
// removed ones faded or retired by the chain publication, parameters and assets applied, and the
// placeholder of kinds that cannot be created.
#include "mixer/inserts/InsertHost.h"
#include "processor/state/PluginState.h"
#include "tests/mixer/support/MixKit.h"
#include "tests/mixer/support/TestKinds.h"
#include "tests/mixer/support/TestPlayingKit.h"
#include "tests/processor/drum/DrumFixture.h"

namespace halvek::drums::testing
{
namespace
{
// The version is the one of the kind found, or 1 when no kind has that name. It is set here only:
// changing the type of the result afterwards leaves the version as it was.
InsertState gainInsert (std::int64_t uid, const std::string& type = "gain",
                        std::map<std::string, float> params = {})
{
    InsertState state;
    state.uid = uid;
    state.type = type;
    state.version = findTestKind (type) != nullptr ? findTestKind (type)->version : 1;
    state.params = std::move (params);
    return state;
}

class InsertHostTest : public halvek::test::IsolatedTest
{
public:
    void SetUp() override
    {
        kitPath = MixKit::write (env.root().getFullPathName().toStdString());
        kit = loadKit (kitPath, MixKit::rate);
        playing.kit = kit.get();
        host = std::make_unique<InsertHost> (state.inserts, playing, findTestKind);
        host->log = [this] (const juce::String& line) { logged.add (line); };
    }

    sampler::Engine& engine() { return *kit->engine; }
    // Refers to the set current at the time of the call. A publication replaces the set, so call
    // this again afterwards and do not keep the reference across one.
    const sampler::EngineTables& tables() { return *engine().tables; }
    // The test kit has five rows: its two buses, its two returns and the master. The answer -1 for
    // an unknown channel must not be used as an index.
    int row (const std::string& channel)
    {
        for (int i = 0; i <= 4; ++i)
            if (InsertHost::channelId (kit->kit, i) == channel)
                return i;
        return -1;
    }
    // Null has two meanings: no module is live under this uid, or the live one is a placeholder
    // and not a TestGainModule.
    TestGainModule* live (std::int64_t uid)
    {
        const auto found = engine().moduleMap.find (uid);
        return found == engine().moduleMap.end() ? nullptr
                                                 : dynamic_cast<TestGainModule*> (found->second.module.get());
    }
    // Renders `frames` frames in sub-blocks of 512 and answers the master's left channel.
    std::vector<float> render (LoadedKit& loaded, int frames, std::vector<sampler::MidiEvent> events = {})
    {
        std::vector<float> master;
        // The outputs begin with a left and right pair for each bus, so with two buses the
        // master's left channel is number 4.
        const int channel = 2 * (int)loaded.kit.buses.size();
        for (int done = 0; done < frames; done += 512)
        {
            const int n = std::min (512, frames - done);
            std::vector<sampler::MidiEvent> chunk;
            // Picks the events that fall into this sub-block and counts their offsets from its
            // start: an event at frame 600 goes to the second block at 600 - 512 = 88.
            for (const auto& e : events)
                if (e.offset >= done && e.offset < done + n)
                    chunk.push_back ({e.offset - done, e.status, e.data1, e.data2});
            loaded.engine->renderChunk (chunk.data(), (int)chunk.size(), loaded.outputs.data(), n);
            // Copied at once, because the next chunk writes into the same buffers.
            master.insert (master.end(), loaded.outputs[(std::size_t)channel],
                           loaded.outputs[(std::size_t)channel] + n);
        }
        return master;
    }

    PluginState state{"TEST"};
    TestPlayingKit playing;
    std::string kitPath;
    std::unique_ptr<LoadedKit> kit;
    std::unique_ptr<InsertHost> host;
    juce::StringArray logged;
};

TEST_F (InsertHostTest, ASecondSyncWithTheSameStatesCreatesAndPublishesNothingAndSetsParametersAgain)
{
    host->setStates ({{"bus:close", {gainInsert (1, "gain", {{"gain", 0.5f}})}}}, "Add insert");
    auto* module = live (1);
    ASSERT_NE (module, nullptr);
    EXPECT_EQ (module->prepared, 1);
    EXPECT_EQ (module->gain.load(), 0.5f);
    // The sequence grows with each published set, so an unchanged value after sync proves that
    // nothing was published.
    const auto sequence = tables().sequence;
    const auto calls = module->params.size();
    host->sync();
    EXPECT_EQ (live (1), module);
    EXPECT_EQ (tables().sequence, sequence);
    EXPECT_EQ (module->params.size(), calls + 1); // the one stored parameter, set again
    EXPECT_EQ (tables().chainLengths[(std::size_t)row ("bus:close")], 1);
    EXPECT_EQ (engine().moduleMap.at (1).chain, row ("bus:close"));
}

TEST_F (InsertHostTest, ARemovedZeroLatencyInsertFadesInItsSlotAndIsFreedAfterItsHold)
{
    host->setStates ({{"master", {gainInsert (1), gainInsert (2)}}}, "Add");
    auto* removed = live (1);
    const int master = row ("master");
    // The counter is shared by the whole process, so only the difference is compared.
    const int aliveBefore = TestGainModule::alive().load();
    host->setStates ({{"master", {gainInsert (2)}}}, "Remove");
    // The row still has two slots: the removed module keeps slot 0, marked as fading, and insert 2
    // stays in slot 1.
    EXPECT_EQ (tables().chainLengths[(std::size_t)master], 2);
    EXPECT_EQ (tables().chains[(std::size_t)master][0], removed);
    EXPECT_EQ (tables().chainFading[(std::size_t)master][0], 1);
    EXPECT_EQ (tables().chainFading[(std::size_t)master][1], 0);
    ASSERT_EQ (engine().fadingModules.size(), 1u);
    // A fading module is no longer found by its uid; fadingModules keeps it alive meanwhile.
    EXPECT_EQ (engine().moduleMap.count (1), 0u);

    // 30 ms + two blocks of 512 at 48 kHz: 1440 + 1024 frames after the set is applied.
    render (*kit, 512);
    engine().collectRetired(); // stamps the start
    // 2048 frames after the stamp are short of the 2464 needed. The next 512 make 2560, so the
    // collection after them releases the module and publishes a row of one.
    render (*kit, 2048);
    engine().collectRetired();
    EXPECT_EQ (engine().fadingModules.size(), 1u) << "released before its hold";
    render (*kit, 512);
    engine().collectRetired();
    EXPECT_TRUE (engine().fadingModules.empty());
    EXPECT_EQ (tables().chainLengths[(std::size_t)master], 1);
    // Release only takes the module out of the newest set. The engine has to render with that set
    // once before the next collection may destroy the module.
    render (*kit, 1024);
    engine().collectRetired();
    EXPECT_EQ (TestGainModule::alive().load(), aliveBefore - 1);
}

TEST_F (InsertHostTest, ALatencyChangeOrAFullRowRetiresTheRemovedModuleAtOnce)
{
    const int master = row ("master");
    // late_gain has latency, so removing it changes the delay of the chain and no fading slot is
    // kept for it.
    host->setStates ({{"master", {gainInsert (1, "late_gain"), gainInsert (2)}}}, "Add");
    host->setStates ({{"master", {gainInsert (2)}}}, "Remove");
    EXPECT_EQ (tables().chainLengths[(std::size_t)master], 1);
    EXPECT_TRUE (engine().fadingModules.empty());

    // Eight inserts fill a row. A module that is replaced there would need a ninth slot to fade
    // in, so it is retired at once.
    std::vector<InsertState> eight;
    for (int i = 10; i < 18; ++i)
        eight.push_back (gainInsert (i));
    host->setStates ({{"master", eight}}, "Eight");
    eight[3].type = "refused"; // replaced in a full row by a placeholder of no latency
    eight[3].version = 1;
    host->setStates ({{"master", eight}}, "Retype");
    EXPECT_EQ (tables().chainLengths[(std::size_t)master], 8);
    EXPECT_TRUE (engine().fadingModules.empty());
}

TEST_F (InsertHostTest, RetypingKeepsTheUidAndFadesTheOldModuleNextToTheNew)
{
    const int close = row ("bus:close");
    host->setStates ({{"bus:close", {gainInsert (4)}}}, "Add");
    auto* old = live (4);
    // Only the type will change: the uid stays 4, and a uid with another type counts as a new
    // module.
    auto retyped = gainInsert (4);
    retyped.type = "refused"; // no module can be made: the placeholder
    host->setStates ({{"bus:close", {retyped}}}, "Retype");
    // Valid for the checks below because nothing is published until the next setStates.
    const auto& set = tables();
    EXPECT_EQ (set.chainLengths[(std::size_t)close], 2);
    EXPECT_EQ (set.chains[(std::size_t)close][0], old); // in its old slot, before the new module
    EXPECT_EQ (set.chainFading[(std::size_t)close][0], 1);
    EXPECT_EQ (set.chainFading[(std::size_t)close][1], 0);
    // The uid now leads to the placeholder, while the old gain module is reachable only through
    // its fading slot.
    auto* placeholder = engine().moduleMap.at (4).module.get();
    EXPECT_NE (dynamic_cast<InsertHost::Missing*> (placeholder), nullptr);
    EXPECT_TRUE (placeholder->bypassed.load());
    EXPECT_EQ (logged.size(), 1);
    // Neither a repeated sync nor a second insert of the refused kind adds another log line.
    host->sync();
    host->setStates ({{"bus:close",
                       {retyped,
                        []
                        {
                            auto s = gainInsert (5);
                            s.type = "refused";
                            return s;
                        }()}}},
                     "More");
    EXPECT_EQ (logged.size(), 1) << "a refusal is logged once per kind";
    // The text keeps the type the user chose, even though no module could be made for it.
    EXPECT_TRUE (state.inserts.get().contains ("\"refused\""));
}

TEST_F (InsertHostTest, UnknownKindsPlayBypassedAndKeepTheirStateInTheText)
{
    // No kind called "fancy" exists, so its parameter and asset cannot be applied to anything;
    // they must still survive unchanged.
    auto unknown = gainInsert (3, "fancy", {{"drive", 0.3f}});
    unknown.assets["ir"] = "abc";
    host->setStates ({{"master", {unknown}}}, "Add");
    auto* module = engine().moduleMap.at (3).module.get();
    EXPECT_NE (dynamic_cast<InsertHost::Missing*> (module), nullptr);
    EXPECT_TRUE (module->bypassed.load());
    EXPECT_EQ (host->chains().at ("master")[0], unknown);
    // 0.3f is widened to double when written, hence the long digits. Writing the float at its own
    // precision would change this text.
    EXPECT_TRUE (state.inserts.get().contains (R"("params": {"drive": 0.300000011920929})"));
}

TEST_F (InsertHostTest, AParameterThatLeavesTheStateReturnsToItsDefaultOnce)
{
    host->setStates ({{"master", {gainInsert (1, "gain", {{"gain", 2.0f}, {"tone", 0.1f}})}}}, "Add");
    auto* module = live (1);
    // Forgets the calls made while adding, so the counts below cover the next publication only.
    module->params.clear();
    host->setStates ({{"master", {gainInsert (1, "gain", {{"gain", 2.0f}})}}}, "Drop tone");
    // Index 1 is tone, whose default is 0.5. The second count ignores the value and so shows that
    // tone was set to nothing else in between.
    EXPECT_EQ (std::count (module->params.begin(), module->params.end(), std::pair{1, 0.5f}), 1);
    EXPECT_EQ (std::count_if (module->params.begin(), module->params.end(),
                              [] (const auto& p) { return p.first == 1; }),
               1);
    module->params.clear();
    host->sync();
    // tone has left the state and is back at its default, so a later sync sets gain alone, which
    // is index 0.
    EXPECT_EQ (module->params, (std::vector<std::pair<int, float>>{{0, 2.0f}}));
}

TEST_F (InsertHostTest, BypassIsPublishedWithTheChainAndAParameterWriteIsOneUndoStep)
{
    auto insert = gainInsert (1);
    host->setStates ({{"master", {insert}}}, "Add");
    const int master = row ("master");
    // Bypass is read from the published set, where it stands beside the module's slot, not from
    // the module.
    EXPECT_EQ (tables().chainBypassed[(std::size_t)master][0], 0);
    insert.bypass = true;
    host->setStates ({{"master", {insert}}}, "Bypass insert");
    EXPECT_EQ (tables().chainBypassed[(std::size_t)master][0], 1);
    // The insert is addressed by channel and position in the chain, not by uid. Position 1 and the
    // unknown channel below are refused with false.
    EXPECT_TRUE (host->setParameter ("master", 0, "gain", 3.0f));
    EXPECT_EQ (live (1)->gain.load(), 3.0f);
    EXPECT_EQ (state.undoLabels()[state.undoCount() - 1], "Insert parameter");
    EXPECT_FALSE (host->setParameter ("master", 1, "gain", 3.0f));
    EXPECT_FALSE (host->setParameter ("bus:none", 0, "gain", 3.0f));
    state.undo();
    // The state before the write held no gain at all, so undo takes the parameter back to its
    // default of 1, not to an earlier number.
    EXPECT_EQ (live (1)->gain.load(), 1.0f);
}

TEST_F (InsertHostTest, AnAssetIsAppliedOnceTheStoreHoldsIt)
{
    AssetStore store;
    host->assetStore = &store;
    auto insert = gainInsert (1);
    insert.assets["ir"] = "late-id";
    // The store does not know the id yet. The insert is created anyway and is handed nothing.
    host->setStates ({{"master", {insert}}}, "Add");
    EXPECT_TRUE (live (1)->assets.empty());
    // A one-channel WAV of 64 frames.
    juce::MemoryBlock wav;
    {
        juce::WavAudioFormat format;
        // The writer owns the stream. Leaving this scope destroys both, which completes the WAV
        // header and trims the block to its final size, so wav must not be read before that.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (wav, false), MixKit::rate, 1, 16, {}, 0));
        juce::AudioBuffer<float> buffer (1, 64);
        buffer.clear();
        buffer.setSample (0, 0, 0.5f);
        writer->writeFromAudioSampleBuffer (buffer, 0, 64);
    }
    // The store keeps the bytes under the id it is given, which here is not a content id.
    ASSERT_EQ (store.add ("late-id", "ir.wav", wav), "late-id");
    // The states have not changed since the insert was added; sync looks at missing assets again
    // all the same.
    host->sync();
    ASSERT_EQ (live (1)->assets.size(), 1u);
    EXPECT_NE (live (1)->assets[0], nullptr);
    host->sync();
    EXPECT_EQ (live (1)->assets.size(), 1u) << "an applied asset is not handed again";
}

TEST_F (InsertHostTest, MovingDownKeepsTheModuleMovingUpMakesANewOne)
{
    host->setStates ({{"bus:oh", {gainInsert (1)}}, {"master", {gainInsert (2)}}}, "Add");
    auto* first = live (1);
    auto* second = live (2);
    // Down means to a lower row number, here from bus:oh in row 1 to bus:close in row 0. The same
    // module object is carried over.
    host->setStates ({{"bus:close", {gainInsert (1)}}, {"master", {gainInsert (2)}}}, "Move down");
    EXPECT_EQ (live (1), first);
    EXPECT_EQ (engine().moduleMap.at (1).chain, row ("bus:close"));
    // The old row may be empty or still hold one fading slot. Length minus fading flag is 0 in
    // both cases.
    EXPECT_EQ (tables().chainLengths[(std::size_t)row ("bus:oh")] -
                   (int)tables().chainFading[(std::size_t)row ("bus:oh")][0],
               0);
    // Up means from row 0 to the master, the last row. Only the presence of a live module is
    // checked for uid 1, while uid 2 must keep its object although the chain around it changed.
    host->setStates ({{"master", {gainInsert (2), gainInsert (1)}}}, "Move up");
    EXPECT_NE (live (1), nullptr);
    EXPECT_EQ (live (2), second);
    EXPECT_EQ (engine().moduleMap.at (1).chain, row ("master"));
    // Looks for each live module in all rows. Fading modules are not in the map, so their slots
    // are passed over.
    for (const auto& [uid, entry] : engine().moduleMap)
        for (int r = 0; r < (int)tables().chains.size(); ++r)
            for (int k = 0; k < tables().chainLengths[(std::size_t)r]; ++k)
                if (tables().chains[(std::size_t)r][(std::size_t)k] == entry.module.get())
                {
                    EXPECT_EQ (r, entry.chain) << "uid " << uid << " stands in another row";
                }
}

TEST_F (InsertHostTest, PollRepublishesAChainWhoseModuleChangedLatencyOnce)
{
    int changes = 0;
    host->onChainsChanged = [&] { ++changes; };
    host->setStates ({{"bus:oh", {gainInsert (1)}}}, "Add");
    // Adding the insert may already have called the hook; from here on only poll counts.
    changes = 0;
    EXPECT_FALSE (host->poll());
    // The module changes its latency by itself, without any change of the stored states, so only
    // poll can notice it.
    live (1)->addLatency (32);
    const auto sequence = tables().sequence;
    EXPECT_TRUE (host->poll());
    EXPECT_EQ (tables().sequence, sequence + 1);
    // bus:oh now comes 32 frames late, so bus:close is delayed by the same 32 to stay in time with
    // it.
    EXPECT_EQ (tables().busCompensation[(std::size_t)row ("bus:close")], 32);
    // The new latency is now the published one, so a second poll finds no difference.
    EXPECT_FALSE (host->poll());
    EXPECT_EQ (changes, 1);
}

TEST_F (InsertHostTest, KitDefaultInsertsTakeUidsAfterTheLargestAndDropChannelsTheKitLacks)
{
    // The largest uid, 40, sits on a channel this kit does not have. The channel is dropped, yet
    // its uid still counts, so the new inserts get 41 and 42.
    host->setStates (
        {{"bus:gone", {gainInsert (40)}}, {"master", {gainInsert (3)}}, {"bus:oh", {gainInsert (7)}}}, "Add");
    // A copy, so that the chains added here do not alter the kit that is playing.
    auto record = kit->kit;
    sampler::InsertChain chain;
    chain.node = "master";
    chain.inserts = {{"gain", false, {{"level", 0.25f}}, 1}, {"late_gain", true, {}, 1}};
    record.chains = {chain};
    host->loadKitInserts (record);
    const auto& chains = host->chains();
    EXPECT_EQ (chains.count ("bus:gone"), 0u);
    ASSERT_EQ (chains.at ("master").size(), 2u);
    EXPECT_EQ (chains.at ("master")[0].uid, 41);
    EXPECT_EQ (chains.at ("master")[1].uid, 42);
    // The kit's insert was written for version 1, where the parameter was called level. Loading
    // converts it to version 2, which calls it gain.
    EXPECT_FLOAT_EQ (chains.at ("master")[0].params.at ("gain"), 0.25f);
    EXPECT_EQ (chains.at ("master")[0].version, 2);
    // The record lists nothing for bus:oh, so the insert there stays, while the master's own
    // insert was replaced.
    EXPECT_EQ (chains.at ("bus:oh")[0].uid, 7);
    EXPECT_EQ (state.undoLabels()[state.undoCount() - 1], "Load kit");
}

TEST_F (InsertHostTest, KitDefaultsFillOnlyChannelsWithoutAnEntryAndWriteNothingOtherwise)
{
    auto record = kit->kit;
    const auto chainOf = [] (const std::string& node, std::vector<sampler::InsertSpec> inserts)
    {
        sampler::InsertChain chain;
        chain.node = node;
        chain.inserts = std::move (inserts);
        return chain;
    };
    record.chains = {chainOf ("master", {{"gain", false, {{"level", 0.5f}}, 1}}),
                     chainOf ("bus:oh", {{"gain", true, {}, 1}, {"late_gain", false, {}, 1}}),
                     chainOf ("bus:close", {{"gain", false, {}, 1}})};
    // The master has an entry (an empty list counts), bus:close has one; bus:oh has none.
    host->setStates ({{"master", {}}, {"bus:close", {gainInsert (9)}}, {"return:verb", {gainInsert (4)}}},
                     "Add");
    const int steps = state.undoCount();
    const auto text = state.inserts.get();

    EXPECT_TRUE (host->addKitDefaults (record));
    const auto& chains = host->chains();
    EXPECT_TRUE (chains.at ("master").empty()) << "an empty list is the user's choice";
    ASSERT_EQ (chains.at ("bus:close").size(), 1u);
    EXPECT_EQ (chains.at ("bus:close")[0].uid, 9);
    ASSERT_EQ (chains.at ("bus:oh").size(), 2u);
    // The uids in use are 9 and 4, so the two inserts added to bus:oh get 10 and 11.
    EXPECT_EQ (chains.at ("bus:oh")[0].uid, 10) << "one more than the largest uid of any channel";
    EXPECT_EQ (chains.at ("bus:oh")[1].uid, 11);
    EXPECT_TRUE (chains.at ("bus:oh")[0].bypass);
    EXPECT_EQ (chains.at ("bus:oh")[1].type, "late_gain");
    EXPECT_NE (state.inserts.get(), text);

    // Everything the kit lists has an entry now: nothing is written.
    const auto filled = state.inserts.get();
    // The answer is false when nothing was added, and then the stored text is left alone. A record
    // without chains gives the same.
    EXPECT_FALSE (host->addKitDefaults (record));
    EXPECT_EQ (state.inserts.get(), filled);
    record.chains.clear();
    EXPECT_FALSE (host->addKitDefaults (record));
    EXPECT_EQ (state.inserts.get(), filled);
    EXPECT_LE (state.undoCount(), steps + 1) << "at most the unlabelled write of the one addition";
}

TEST_F (InsertHostTest, ARemovedModuleFadesLinearlyFromItsOutputToItsInput)
{
    // Two engines hear the same kick; one has a silencing insert on the master that is removed.
    auto dryKit = loadKit (kitPath, MixKit::rate);
    // Both engines are prepared in the same way, so that the insert is the only difference between
    // their outputs.
    for (auto* loaded : {kit.get(), dryKit.get()})
    {
        loaded->engine->readMixSnapshot();
        loaded->engine->applyTargets (sampler::BlockInstruction{1, 0, false, 0, 0}, true);
    }
    host->setStates ({{"master", {gainInsert (1, "gain", {{"gain", 0.0f}})}}}, "Add");
    const std::vector<sampler::MidiEvent> kick{{0, 0x90, MixKit::kickNote, 100}};
    // Nine blocks of 512. The fade is measured on the tail of this kick, so both engines must have
    // played the same number of frames before it.
    const auto before = render (*kit, 4608, kick);
    const auto dryBefore = render (*dryKit, 4608, kick);
    EXPECT_EQ (rms (before, 1000, 4608), 0.0);
    // The dry kick must still be loud enough for the ratios below to mean something.
    EXPECT_GT (rms (dryBefore, 1000, 4608), 0.05);
    host->setStates ({{"master", {}}}, "Remove");
    const auto wet = render (*kit, 2048);
    const auto dry = render (*dryKit, 2048);
    // 0.02 s at 48 kHz are 960 frames, so each frame adds 1/960. That is shorter than the 30 ms a
    // fading module is kept, so the crossfade ends before its slot goes.
    const double step = 1.0 / (0.02 * MixKit::rate); // the render's crossfade step
    const int fadeFrames = (int)std::lround (1.0 / step);
    int checked = 0;
    for (int k = 0; k < 2048; ++k)
    {
        // The module's output is silence, so what is heard is the input times its share of the
        // crossfade: 1/960 at frame 0, one half at frame 479 and 1 from frame 959 on.
        const double expected = std::min (1.0, (k + 1) * step);
        // Quiet frames are skipped, because dividing by a value near zero would magnify rounding
        // errors.
        if (std::abs (dry[(std::size_t)k]) > 0.05f)
        {
            EXPECT_NEAR (wet[(std::size_t)k] / dry[(std::size_t)k], expected, 1e-4) << "frame " << k;
            ++checked;
        }
    }
    // More than 480 frames must have been compared; otherwise a nearly silent tail would pass
    // without testing anything.
    EXPECT_GT (checked, fadeFrames / 2);
}
} // namespace
} // namespace halvek::drums::testing
