// The audio card's Channels section and input meter: channel lists kept within the bus by the
// earliest-first rule (clicked by pointer), the main pair routed through "mainOutputs", channel
// labels, the lists' height in one column, the MIDI input and output rows with and without a
// policy, the input mute and the meter's segments.
#include "editor/menu/MenuAutomation.h"
#include "settings/audio/AudioSettingsCard.h"
#include "settings/card/SettingsCardRow.h"
#include "tests/settings/audio/ScriptedDevices.h"
#include "tests/settings/card/CardHost.h"

#include <memory>
#include <set>
#include <vector>

namespace halvek
{
namespace
{
using test::ScriptedDevice;
using test::ScriptedDeviceType;

// Tests the audio settings card from its channel rules up to the whole card. The first tests call
// static functions and free helpers directly; the later ones open a card on scripted devices and
// then click or choose in it. Effects are read back where the card leaves them: in the
// AudioDeviceManager's current device, in the values of the options, or in a FakeMidi that stands
// in for the system's MIDI inputs. A card must be closed and the message loop run before another
// is opened or the fixture goes, which the fixture's TearDown does for the last one.
juce::BigInteger bits (const std::vector<int>& channels)
{
    juce::BigInteger b;
    for (int c : channels)
        b.setBit (c);
    return b;
}

// Both the set and the order are carried from step to step, since toggledChannels updates the
// order it is given. In the first case the order grows to 0, 1; switching on 2 would make three,
// so 0 drops out. A later untick of 1 leaves just 2, and 0 does not come back.
TEST (ChannelListRule, TheEarliestSwitchedOnChannelMakesWayAndUntickingNeverSwitchesAnotherOn)
{
    struct Step
    {
        int channel;
        bool on;
        std::vector<int> after;
    };
    struct Case
    {
        std::vector<int> start;
        int most;
        std::vector<Step> steps;
    };
    // Each step gives the channel, its new state and the channels that must be on afterwards. The
    // third case shows that an untick frees a place: 0 goes, so 3 fits beside 1 and nothing is
    // pushed out.
    const Case cases[] = {
        // Eight inputs, a two-channel bus, nothing active: 0, 1, 2 in turn leave 1 and 2.
        {{}, 2, {{0, true, {0}}, {1, true, {0, 1}}, {2, true, {1, 2}}, {1, false, {2}}}},
        // 0 and 1 active when the card opens: they enter the order as [1, 0], so 1 goes first.
        {{0, 1}, 2, {{2, true, {0, 2}}}},
        {{0, 1}, 2, {{0, false, {1}}, {3, true, {1, 3}}}},
        // No limit.
        {{}, 0, {{0, true, {0}}, {5, true, {0, 5}}, {7, true, {0, 5, 7}}}},
    };
    for (const auto& c : cases)
    {
        auto set = bits (c.start);
        std::vector<int> order;
        for (const auto& step : c.steps)
        {
            set = ChannelList::toggledChannels (set, order, step.channel, step.on, c.most);
            EXPECT_EQ (set, bits (step.after)) << "channel " << step.channel;
        }
    }
}

// A name that is empty, blank or a bare number is replaced by the channel's place, counted from
// one. The name "3" at index 3 therefore reads "Input 4", not "Input 3". Other names are trimmed.
// Reading a channel list skips blank, negative and huge entries and keeps the rest.
TEST (ChannelListRule, LabelsNameBlankAndNumberedChannelsByTheirPlaceAndTextsReadLeniently)
{
    const juce::StringArray names{"Mic", "", "  ", "3", " Line  "};
    EXPECT_EQ (ChannelList::channelLabel (names, 0, true), "Mic");
    EXPECT_EQ (ChannelList::channelLabel (names, 1, false), "Output 2");
    EXPECT_EQ (ChannelList::channelLabel (names, 2, false), "Output 3");
    EXPECT_EQ (ChannelList::channelLabel (names, 3, true), "Input 4");
    EXPECT_EQ (ChannelList::channelLabel (names, 4, true), "Line");

    EXPECT_EQ (channelsFromText (" 3, ,-1"), bits ({3}));
    EXPECT_EQ (channelsFromText ("0,1"), bits ({0, 1}));
    EXPECT_EQ (channelsFromText ("99999,2"), bits ({2})) << "a huge number sets nothing";
    EXPECT_EQ (channelsText (bits ({2, 0, 5})), "0,2,5");
    EXPECT_EQ (channelsText ({}), "");
}

TEST (InputMeterSegments, TheLevelLightsSixteenthsOfSixtyDecibels)
{
    struct Case
    {
        double level;
        int lit;
    };
    // Sixteen segments over 60 dB are 3.75 dB each, and a segment begun counts as lit. At -59 dB
    // the level is 1 dB into the range, which lights 1; 0.5 is about -6 dB, 54 / 3.75 = 14.4,
    // which lights 15. Levels at or below 0.001, negative ones included, light none, and levels
    // above 1.0 stay at 16.
    const Case cases[] = {
        {0.0, 0},  {-0.5, 0}, {0.001, 0}, {0.0005, 0}, {std::pow (10.0, -59.0 / 20.0), 1},
        {0.5, 15}, {1.0, 16}, {4.0, 16},
    };
    for (const auto& c : cases)
        EXPECT_EQ (InputLevelMeter::litFor (c.level), c.lit) << c.level;
}

// MIDI inputs a test switches: two, or one, listed in order.
struct FakeMidi
{
    juce::Array<juce::MidiDeviceInfo> devices;
    // Holds device identifiers, not names, so a test compares it with strings such as "alsa:keys".
    std::set<juce::String> enabled;

    // Returns three callbacks: list the devices, ask whether one is on, switch one on or off. They
    // capture this, so the FakeMidi must neither move nor die while a card may still call them.
    MidiInputSwitches switches()
    {
        return {[this] { return devices; },
                [this] (const juce::MidiDeviceInfo& d) { return enabled.count (d.identifier) > 0; },
                [this] (const juce::MidiDeviceInfo& d, bool on)
                {
                    if (on)
                        enabled.insert (d.identifier);
                    else
                        enabled.erase (d.identifier);
                }};
    }
};

// Owns the device manager, the fake MIDI inputs and the window that hosts the card. Tests first
// set up a device, then call open, and afterwards look up rows by label or components by test id.
class AudioChannelsTest : public ::testing::Test
{
protected:
    // A test may have closed its card already, in which case the cast gives null and nothing is
    // closed twice. The short run of the message loop lets work posted by the close finish while
    // the fixture's members still exist.
    void TearDown() override
    {
        if (auto* card = dynamic_cast<AudioSettingsCard*> (host.card()))
            card->onClose();
        test::runMessageLoopFor (std::chrono::milliseconds (20));
    }

    // The options are copied, yet a test sees the card's changes in its own variable, because
    // copies of a juce::Value share one source. A missing card is thrown rather than asserted,
    // since the function has to return a reference.
    AudioSettingsCard& open (AudioSettingsOptions options)
    {
        auto* card = showAudioSettings (&host.content, manager, std::move (options));
        if (card == nullptr)
            throw std::runtime_error ("no card");
        test::runMessageLoopFor (std::chrono::milliseconds (30));
        return *card;
    }
    // Gives the first row with this label, or null when the card has none. Look the row up again
    // after anything that may rebuild the rows; an older pointer may no longer be valid.
    SettingsCard::Row* row (AudioSettingsCard& card, const juce::String& label)
    {
        for (auto& r : card.rows())
            if (r->rowSpec().label == label)
                return r.get();
        return nullptr;
    }
    juce::Component& byId (const juce::String& id) { return test::requireByTestId (host, id); }
    // The one device of an ALSA type, opened with that many input and output channels.
    void useDevice (const ScriptedDevice& device, int inputs, int outputs)
    {
        test::useScriptedTypes (manager, test::scriptedTypes ({new ScriptedDeviceType ("ALSA", {device})}), inputs, outputs);
    }
    // The lists can scroll, so the tick is brought into view before the pointer goes to it.
    void clickTick (const juce::String& id)
    {
        auto& tick = byId (id);
        test::scrollIntoView (tick);
        host.click (tick);
    }

    // The MIDI inputs a test switches, kept until the host has closed its window: the card paints
    // once more as the host closes it, after a test's own variables are gone.
    FakeMidi& fakeMidi() { return *midis.emplace_back (std::make_unique<FakeMidi>()); }

    // Members are destroyed in reverse order, so the manager outlives the host and the card that
    // was given a reference to it.
    juce::AudioDeviceManager manager;
    std::vector<std::unique_ptr<FakeMidi>> midis; // before the host: it outlives the host's last paint
    test::CardHost host;
};

TEST_F (AudioChannelsTest, TickedChannelsReachTheDeviceWithinTheBus)
{
    ScriptedDevice interface {
        "Interface"
    };
    interface.inputs = {"1", "2", "3", "4", "5", "6", "7", "8"};
    interface.outputs = {"Main L", "Main R", "Line 3", "Line 4"};
    useDevice (interface, 2, 2);
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    auto setup = manager.getAudioDeviceSetup();
    // The device was opened with two inputs on. Clearing them takes effect only with the default
    // channels switched off, as the manager would otherwise fill in its own set again.
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    manager.setAudioDeviceSetup (setup, true);
    AudioSettingsOptions options;
    options.inputChannels = 2;
    auto& card = open (options);
    ASSERT_NE (card.meter(), nullptr);
    EXPECT_EQ (card.accessoryArea().getWidth(), 200.0f);
    EXPECT_EQ (dynamic_cast<juce::Button&> (byId ("audio-settings.inputs.4")).getButtonText(), "Input 4");

    // Test ids count from one and the bits from zero. Ticks 1, 2 and 3 switch on 0, 1 and 2; the
    // bus holds two, so 0 makes way and {1, 2} is left.
    for (const char* id : {"audio-settings.inputs.1", "audio-settings.inputs.2", "audio-settings.inputs.3"})
        clickTick (id);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getActiveInputChannels(), bits ({1, 2}));
    // This tick is already on, so the click switches channel 1 off and does not bring channel 0
    // back.
    clickTick ("audio-settings.inputs.2");
    EXPECT_EQ (manager.getCurrentAudioDevice()->getActiveInputChannels(), bits ({2}));

    // Both outputs are active as the device opened: the third takes the place of the second.
    ASSERT_EQ (manager.getCurrentAudioDevice()->getActiveOutputChannels(), bits ({0, 1}));
    clickTick ("audio-settings.outputs.3");
    EXPECT_EQ (manager.getCurrentAudioDevice()->getActiveOutputChannels(), bits ({0, 2}));
    EXPECT_TRUE (dynamic_cast<ChannelList::Tick&> (byId ("audio-settings.outputs.3")).isOn());
}

// With routesMainOutputs set, a tick changes the text in mainOutputs and not the device, which
// keeps all six outputs open. The pair is still limited to two: from "0,1" the third tick replaces
// 1, giving "0,2", and the fourth then replaces 0, the one switched on earliest, giving "2,3".
TEST_F (AudioChannelsTest, TheMainPairIsRoutedThroughItsValueWhenTheProgramRoutesIt)
{
    ScriptedDevice wide{"Wide"};
    wide.outputs = {"1", "2", "3", "4", "5", "6"};
    useDevice (wide, 0, 6);
    AudioSettingsOptions options;
    options.inputChannels = 0;
    options.routesMainOutputs = true;
    options.mainOutputs = "0,1";
    auto& card = open (options);
    EXPECT_EQ (card.meter(), nullptr) << "no input: no meter";
    EXPECT_EQ (card.accessoryArea().getWidth(), 0.0f);
    EXPECT_EQ (test::findByTestId (host, "audio-settings.inputs"), nullptr);
    const auto active = manager.getCurrentAudioDevice()->getActiveOutputChannels();
    clickTick ("audio-settings.outputs.3");
    EXPECT_EQ (options.mainOutputs.toString(), "0,2");
    clickTick ("audio-settings.outputs.4");
    EXPECT_EQ (options.mainOutputs.toString(), "2,3");
    EXPECT_EQ (manager.getCurrentAudioDevice()->getActiveOutputChannels(), active)
        << "the device is left alone";
}

TEST_F (AudioChannelsTest, InOneColumnTheListsAreAsHighAsTheirChannelsNeedUpToTheLimit)
{
    ScriptedDevice stereo{"Stereo"};
    stereo.inputs = {"In 1", "In 2"};
    useDevice (stereo, 2, 2);
    AudioSettingsOptions options;
    options.oneColumn = true;
    options.channelsHeight = 500.0f;
    auto& card = open (options);
    auto& list = dynamic_cast<ChannelList&> (byId ("audio-settings.outputs"));
    const float h = list.font().getHeight();
    // Two channel rows of 1.5 font heights, one part of 1.6 font heights and 12 fixed. The parts
    // are rounded separately, so the sum must be built the same way: a font height of 14 gives 2 *
    // 21 + 22 + 12 = 76.
    const float wanted = (float)(2 * juce::roundToInt (1.5f * h) + juce::roundToInt (1.6f * h) + 12);
    EXPECT_EQ (card.spec().sections[1].componentHeight, wanted);
    EXPECT_FALSE (list.needsScroll());
    // byId searches the whole host, so the first card is closed before a second one with the same
    // ids is opened.
    card.onClose();
    test::runMessageLoopFor (std::chrono::milliseconds (20));

    // A limit below the wanted height wins, and the list then has to scroll. Under the limit of
    // 500 above, the height came from the channels alone.
    options.channelsHeight = 40.0f;
    auto& low = open (options);
    EXPECT_EQ (low.spec().sections[1].componentHeight, 40.0f);
    EXPECT_TRUE (dynamic_cast<ChannelList&> (byId ("audio-settings.outputs")).needsScroll());
}

TEST_F (AudioChannelsTest, TheMidiInputRowFollowsThePolicyAndSwitchesTheInputs)
{
    useDevice (ScriptedDevice ("Card"), 0, 2);
    const juce::MidiDeviceInfo keys{"Keys", "alsa:keys"}, pads{"Pads", "alsa:pads"},
        jack{"JACK MIDI input", "jack:midi_in"};
    struct Case
    {
        const char* name;
        std::vector<juce::MidiDeviceInfo> devices;
        const char* policy; // nullptr: no policy value
        std::set<juce::String> enabled;
        juce::StringArray choices;
        juce::String marked;
        juce::String pick;
        juce::String policyAfter;
        std::set<juce::String> enabledAfter;
    };
    // "All" is offered once a policy value exists, even for a single device; one device without a
    // policy gets just "None" and its name. A policy of "all" marks "All" even while no input is
    // enabled. Under "chosen" the single enabled input is marked by name, and two enabled out of
    // three mark nothing, as no one choice describes them.
    const Case cases[] = {
        {"one device, no policy", {keys}, nullptr, {}, {"None", "Keys"}, "None", "Keys", "", {"alsa:keys"}},
        {"policy all marks All before the inputs follow",
         {keys, jack},
         "all",
         {},
         {"None", "All", "Keys", "JACK MIDI input"},
         "All",
         "JACK MIDI input",
         "chosen",
         {"jack:midi_in"}},
        {"All with a single device",
         {jack},
         "chosen",
         {"jack:midi_in"},
         {"None", "All", "JACK MIDI input"},
         "JACK MIDI input",
         "All",
         "all",
         {"jack:midi_in"}},
        {"None switches every input off",
         {keys, pads, jack},
         "all",
         {"alsa:keys", "alsa:pads", "jack:midi_in"},
         {"None", "All", "Keys", "Pads", "JACK MIDI input"},
         "All",
         "None",
         "none",
         {}},
        {"two of three enabled marks nothing",
         {keys, pads, jack},
         "chosen",
         {"alsa:keys", "alsa:pads"},
         {"None", "All", "Keys", "Pads", "JACK MIDI input"},
         "",
         "Pads",
         "chosen",
         {"alsa:pads"}},
    };
    for (const auto& c : cases)
    {
        // A new FakeMidi for every case keeps the enabled inputs of one from leaking into the
        // next.
        auto& midi = fakeMidi();
        for (const auto& d : c.devices)
            midi.devices.add (d);
        midi.enabled = c.enabled;
        AudioSettingsOptions options;
        options.inputChannels = 0;
        options.acceptsMidi = true;
        // Without a policy the value stays void, which is different from setting an empty text,
        // and it still reads as "" after the pick.
        if (c.policy != nullptr)
            options.midiInputs = juce::String (c.policy);
        options.midiInputSwitches = midi.switches();
        auto& card = open (options);
        auto* r = row (card, "MIDI input");
        ASSERT_NE (r, nullptr) << c.name;
        EXPECT_EQ (r->rowSpec().choices, c.choices) << c.name;
        EXPECT_EQ (r->currentChoice(), c.marked) << c.name;
        // Calls the row's choice handler directly. Picking one input switches the others off: with
        // Keys and Pads enabled, "Pads" leaves just "alsa:pads".
        r->rowSpec().choose (r->rowSpec().choices.indexOf (c.pick));
        EXPECT_EQ (options.midiInputs.toString(), c.policyAfter) << c.name;
        EXPECT_EQ (midi.enabled, c.enabledAfter) << c.name;
        card.onClose();
        test::runMessageLoopFor (std::chrono::milliseconds (20));
    }
}

TEST_F (AudioChannelsTest, AMidiInputThatAppearsRebuildsTheRowAndThePickIsMadeByPointer)
{
    useDevice (ScriptedDevice ("Card"), 0, 2);
    auto& midi = fakeMidi();
    AudioSettingsOptions options;
    options.inputChannels = 0;
    options.acceptsMidi = true;
    options.midiInputs = "all";
    options.midiInputSwitches = midi.switches();
    auto& card = open (options);
    // With no device at all, the policy still brings "All" beside "None". The new input makes the
    // third choice that the wait below looks for.
    EXPECT_EQ (row (card, "MIDI input")->rowSpec().choices, juce::StringArray ({"None", "All"}));
    midi.devices.add ({"JACK MIDI input", "jack:midi_in"});
    // The row is fetched anew on every pass, because the rebuild may replace the one seen before.
    ASSERT_TRUE (test::runMessageLoopUntil (
        [&] { return row (card, "MIDI input")->rowSpec().choices.size() == 3; }, std::chrono::seconds (4)))
        << "the MIDI devices are polled";

    host.click (*row (card, "MIDI input"));
    ASSERT_TRUE (test::runMessageLoopUntil ([] { return !e2e::openMenuEntries().empty(); }));
    // The action is copied out of the menu entry so that it can run after the menu has closed.
    std::function<void()> none;
    for (auto& e : e2e::openMenuEntries())
        if (e.path == "None")
            none = e.action;
    juce::PopupMenu::dismissAllActiveMenus();
    test::runMessageLoopUntil ([] { return e2e::openMenuEntries().empty(); });
    // Checked only after the menu was dismissed, so that a missing entry does not end the test
    // with a menu still open.
    ASSERT_TRUE (none);
    none();
    EXPECT_EQ (options.midiInputs.toString(), "none");
    EXPECT_TRUE (midi.enabled.empty());
}

// One click has to change both the shared value and the row's own toggle state. The meter stays on
// the card while muted, with no segment lit, and is not removed as it is for a card without
// inputs.
TEST_F (AudioChannelsTest, TheMuteRowWritesTheSharedValueAndTheMeterGoesDarkWhileMuted)
{
    ScriptedDevice mic{"Card"};
    mic.inputs = {"Mic"};
    useDevice (mic, 1, 2);
    AudioSettingsOptions options;
    options.inputChannels = 1;
    options.offerMuteInput = true;
    options.muteInput = false;
    auto& card = open (options);
    auto* mute = row (card, "Mute input");
    ASSERT_NE (mute, nullptr);
    EXPECT_EQ (card.tipFor (mute->rowSpec().tipKey), "Stops feedback when a mic picks up your speakers.");
    host.click (*mute);
    EXPECT_TRUE ((bool)options.muteInput.getValue());
    EXPECT_TRUE (mute->getToggleState());
    ASSERT_NE (card.meter(), nullptr);
    EXPECT_EQ (card.meter()->lit(), 0);
    EXPECT_EQ (testId (*card.meter()), "audio-settings.input-meter");
}

TEST_F (AudioChannelsTest, TheMidiOutputRowMarksNoneForADeviceThatIsGone)
{
    useDevice (ScriptedDevice ("Card"), 0, 2);
    // The identifier matches no device, so the row falls back to "None" and does not show the
    // unknown one.
    manager.setDefaultMidiOutputDevice ("no-such-device");
    AudioSettingsOptions options;
    options.inputChannels = 0;
    options.producesMidi = true;
    auto& card = open (options);
    auto* r = row (card, "MIDI output");
    ASSERT_NE (r, nullptr);
    // Just the first choice is compared, because this test does not set which MIDI outputs are
    // listed after it.
    EXPECT_EQ (r->rowSpec().choices[0], "None");
    EXPECT_EQ (r->currentChoice(), "None");
}

TEST_F (AudioChannelsTest, TheCardLooksRightAtBothScales)
{
    ScriptedDevice interface {
        "USB Audio Interface"
    };
    interface.inputs = {"Mic 1", "Mic 2"};
    interface.outputs = {"1", "2", "3", "4"};
    // Two device types, a MIDI input, the mute row and the single column are combined here so that
    // one card shows them together for the visual check and the snapshots.
    test::useScriptedTypes (manager,
                            test::scriptedTypes ({new ScriptedDeviceType ("ALSA", {interface}, true),
                                                  new ScriptedDeviceType ("JACK", {ScriptedDevice ("system")}, true)}),
                            2, 2);
    auto& midi = fakeMidi();
    midi.devices.add ({"JACK MIDI input", "jack:midi_in"});
    AudioSettingsOptions options;
    options.acceptsMidi = true;
    options.midiInputs = "all";
    options.offerMuteInput = true;
    options.muteInput = false;
    options.oneColumn = true;
    options.metrics.minColumnWidth = 500.0f;
    options.midiInputSwitches = midi.switches();
    auto& card = open (options);
    test::checkWhatAUserSees (card);
    test::keepSnapshots (card, "audio-settings");
}
} // namespace
} // namespace halvek
