// The audio settings card over a device manager of scripted device types, in an editor-like window,
// driven by pointer events: the Device section by driver kind, switching drivers (no devices,
// devices that fail to open, the previous device kept), the device signature's rebuilds, the
// arrangements, the Performance rows and the control-panel link.
#include "settings/audio/AudioSettingsCard.h"
#include "editor/menu/MenuAutomation.h"
#include "settings/card/SettingsCardRow.h"
#include "tests/settings/audio/ScriptedDevices.h"
#include "tests/settings/card/CardHost.h"

namespace halvek
{
namespace
{
using test::ScriptedDevice;
using test::ScriptedDeviceType;

// Drives the settings card with simulated pointer events and checks both what its rows show and
// what the juce::AudioDeviceManager ends up with. A test first registers scripted driver types
// with useScriptedTypes, which also tries to open the first device, then calls open() and works on
// rows found by label. Changes reach the card partly through posted messages, so the helpers run
// the message loop and the tests poll for a result before reading it. A rebuild replaces the row
// components, so rows are looked up again rather than kept across a change.
class AudioSettingsCardTest : public ::testing::Test
{
protected:
    // Closes the card while the host and the manager still exist, and gives what closing posts
    // time to run before the members are destroyed. There is nothing to close when a test never
    // opened a card or closed it itself.
    void TearDown() override
    {
        if (auto* card = shown())
            card->onClose();
        test::runMessageLoopFor (std::chrono::milliseconds (20));
    }

    // Overwrites options.inputChannels with the fixture's inputs, so a test sets that field before
    // the call and not the option. It throws on a missing card because it returns a reference, and
    // an ASSERT macro can only return from a void function.
    AudioSettingsCard& open (AudioSettingsOptions options = {})
    {
        options.inputChannels = inputs;
        auto* card = showAudioSettings (&host.content, manager, std::move (options));
        if (card == nullptr)
            throw std::runtime_error ("no card");
        test::runMessageLoopFor (std::chrono::milliseconds (30));
        return *card;
    }
    AudioSettingsCard* shown() { return dynamic_cast<AudioSettingsCard*> (host.card()); }

    // Section indexes follow the card's order, so they depend on the arrangement: by default 0 is
    // Device, 1 Channels and 2 Performance, while the two-column arrangement puts Performance at
    // 1.
    juce::StringArray labels (int section)
    {
        juce::StringArray found;
        for (auto& r : shown()->rows())
            if (r->sectionIndex == section)
                found.add (r->rowSpec().label);
        return found;
    }
    // Searches every section and returns the first match, or null if no row has the label. The
    // pointer is good only until the next rebuild, which drops the row.
    SettingsCard::Row* row (const juce::String& label)
    {
        for (auto& r : shown()->rows())
            if (r->rowSpec().label == label)
                return r.get();
        return nullptr;
    }
    // Clicks the row and picks the entry from its menu, as a user does.
    void pick (const juce::String& label, const juce::String& entry)
    {
        auto* r = row (label);
        ASSERT_NE (r, nullptr) << label;
        // A click that a busy display did not deliver is given once more, past the reopen guard.
        const auto opened = [] { return !e2e::openMenuEntries().empty(); };
        host.click (*r);
        if (!test::runMessageLoopUntil (opened, std::chrono::milliseconds (1500)))
        {
            test::runMessageLoopFor (std::chrono::milliseconds (700));
            host.click (*r);
        }
        ASSERT_TRUE (test::runMessageLoopUntil (opened)) << label;
        // The action is copied out while the menu is still open, because its entries are gone
        // after the dismissal. An entry that matches nothing leaves the function empty, which the
        // ASSERT below catches.
        std::function<void()> action;
        for (auto& e : e2e::openMenuEntries())
            if (e.path == entry)
                action = e.action;
        juce::PopupMenu::dismissAllActiveMenus();
        test::runMessageLoopUntil ([] { return e2e::openMenuEntries().empty(); });
        ASSERT_TRUE (action) << entry;
        action();
        test::runMessageLoopFor (std::chrono::milliseconds (30));
    }

    // The pointer rests on the row: its hover tip shows in the card's tip area.
    void expectTipOver (juce::Component& r, const juce::String& text)
    {
        // Moving to the close button first makes the next move a fresh entry into the row, even if
        // an earlier click left the pointer resting on it.
        host.point (shown()->closeButton());
        host.point (r);
        EXPECT_TRUE (
            test::runMessageLoopUntil ([&] { return shown()->shownTip() == text; }, std::chrono::seconds (5)))
            << shown()->shownTip() << " in place of " << text;
    }

    int inputs = 0;
    // Declared before host, so it is destroyed after it: members go in reverse order, and the
    // window with any card inside must not outlive the manager the card works on.
    juce::AudioDeviceManager manager;
    test::CardHost host;
};

TEST_F (AudioSettingsCardTest, ANullParentShowsNothing)
{
    test::useScriptedTypes (manager, test::scriptedTypes ({new ScriptedDeviceType ("Fake", {{"Card"}})}));
    EXPECT_EQ (showAudioSettings (nullptr, manager, {}), nullptr);
    EXPECT_EQ (host.card(), nullptr);
}

TEST_F (AudioSettingsCardTest, TheDeviceSectionFollowsTheDriverKind)
{
    // Only Duplex has inputs. With separate inputs and outputs the scripted type leaves Playback
    // only out of its input names, which gives the Input row Duplex and None while Output still
    // lists both devices.
    ScriptedDevice duplex{"Duplex"};
    duplex.inputs = {"In 1", "In 2"};
    test::useScriptedTypes (manager,
                            test::scriptedTypes ({new ScriptedDeviceType ("Split", {duplex, {"Playback only"}}, true),
                                    new ScriptedDeviceType ("Joined", {{"Card A"}, {"Card B"}}, false)}),
                            2);
    inputs = 2;
    auto& card = open();
    EXPECT_EQ (testId (card), "audio-settings");
    EXPECT_EQ (labels (0), juce::StringArray ({"Driver", "Output", "Input"}));
    EXPECT_EQ (row ("Driver")->currentChoice(), "Split");
    EXPECT_EQ (row ("Output")->rowSpec().choices, juce::StringArray ({"Duplex", "Playback only"}));
    EXPECT_EQ (row ("Input")->rowSpec().choices, juce::StringArray ({"Duplex", "None"}));
    EXPECT_EQ (row ("Input")->currentChoice(), "Duplex");

    pick ("Input", "None");
    EXPECT_EQ (manager.getAudioDeviceSetup().inputDeviceName, "");
    EXPECT_EQ (row ("Input")->currentChoice(), "None");

    // Joined reports no separate inputs and outputs, so one Device row takes the place of Output
    // and Input, and choosing Card B there sets both names in the setup.
    pick ("Driver", "Joined");
    ASSERT_EQ (manager.getCurrentAudioDeviceType(), "Joined");
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return labels (0).contains ("Device"); }));
    EXPECT_EQ (labels (0), juce::StringArray ({"Driver", "Device"}));
    pick ("Device", "Card B");
    EXPECT_EQ (manager.getCurrentAudioDevice()->getName(), "Card B");
    EXPECT_EQ (manager.getAudioDeviceSetup().inputDeviceName, "Card B");
}

TEST_F (AudioSettingsCardTest, ADriverWithoutDevicesIsNamedInTheCardAndTheDriverStays)
{
    struct Case
    {
        const char* type;
        const char* title;
        const char* message;
    };
    const Case cases[] = {
        {"ASIO", "No driver installed", "Install your audio interface's driver to use ASIO."},
        {"JACK", "No device found", "No JACK device found."},
    };
    test::useScriptedTypes (
        manager, test::scriptedTypes ({new ScriptedDeviceType ("ALSA", {{"Card"}}), new ScriptedDeviceType ("ASIO", {}),
                         new ScriptedDeviceType ("JACK", {})}));
    open();
    for (const auto& c : cases)
    {
        pick ("Driver", c.type);
        EXPECT_EQ (manager.getCurrentAudioDeviceType(), "ALSA") << c.type;
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return row (c.type) != nullptr; })) << c.type;
        EXPECT_EQ (row (c.type)->rowSpec().valueText(), c.title);
        expectTipOver (*row (c.type), c.message);
    }
    // Choosing the driver in use clears the problem and changes nothing else.
    pick ("Driver", "ALSA");
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return row ("JACK") == nullptr; }));
    EXPECT_EQ (manager.getCurrentAudioDevice()->getName(), "Card");
}

// A first start on a machine whose driver lists no device: the row where the device would be
// chosen says so instead of offering an empty choice.
TEST_F (AudioSettingsCardTest, ADriverListingNoDeviceSaysSoWhereTheDeviceIsChosen)
{
    for (const bool separate : {true, false})
    {
        SCOPED_TRACE (separate ? "separate inputs and outputs" : "one device list");
        // Each pass needs its own manager, since types added to the fixture's would pile up from
        // one pass to the next.
        juce::AudioDeviceManager devices;
        test::useScriptedTypes (devices, test::scriptedTypes ({new ScriptedDeviceType ("ALSA", {}, separate)}));
        auto* card = showAudioSettings (&host.content, devices, {});
        ASSERT_NE (card, nullptr);
        test::runMessageLoopFor (std::chrono::milliseconds (30));
        const auto* device = row (separate ? "Output" : "Device");
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->rowSpec().valueText(), "No device found");
        EXPECT_TRUE (device->rowSpec().choices.isEmpty()) << "nothing to choose";
        // The card must be gone before devices goes out of scope at the end of the pass; TearDown
        // would be too late.
        card->onClose();
        test::runMessageLoopFor (std::chrono::milliseconds (20));
    }
}

TEST_F (AudioSettingsCardTest, ADriverWhoseDevicesFailToOpenSaysWhyAndThePreviousDeviceStays)
{
    // Both devices of Pro fail, so no fallback within the driver can succeed. The tip below names
    // USB Interface, the first in the list, and not HDMI.
    ScriptedDevice busy{"USB Interface"}, other{"HDMI"};
    busy.openError = "Can't open the audio device: busy";
    other.openError = "Device or resource busy";
    test::useScriptedTypes (manager, test::scriptedTypes ({new ScriptedDeviceType ("ALSA", {{"Onboard"}}),
                                             new ScriptedDeviceType ("Pro", {busy, other})}));
    open();
    pick ("Driver", "Pro");
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "ALSA");
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getName(), "Onboard");
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return row ("Pro") != nullptr; }));
    EXPECT_EQ (row ("Pro")->rowSpec().valueText(), "Did not open");
    expectTipOver (*row ("Pro"), "Couldn't open USB Interface. Close other apps using it and try again.");
}

TEST_F (AudioSettingsCardTest, TheOpenFailureTextTakesTheFirstLineOfTheError)
{
    struct Case
    {
        const char* error;
        const char* text;
    };
    // In the second case the first line ends in an exclamation mark, which is dropped before the
    // full stop is added. The third loses its outer spaces and all three dots first. In the last,
    // nothing remains once the punctuation is off, so the general advice stands in, as it does for
    // the busy error.
    const Case cases[] = {
        {"Can't open the audio device: busy", "Couldn't open Card. Close other apps using it and try again."},
        {"Sample rate not supported!\nThe device said 22050",
         "Couldn't open Card: Sample rate not supported."},
        {"  Device unplugged...  ", "Couldn't open Card: Device unplugged."},
        {"", "Couldn't open Card. Close other apps using it and try again."},
        {"!.", "Couldn't open Card. Close other apps using it and try again."},
    };
    for (const auto& c : cases)
        EXPECT_EQ (AudioSettingsCard::openFailureText ("Card", c.error), c.text) << c.error;
}

TEST_F (AudioSettingsCardTest, WithOneDriverThereIsNoDriverRowEvenWhileAProblemIsStored)
{
    test::useScriptedTypes (manager, test::scriptedTypes ({new ScriptedDeviceType ("ALSA", {{"Card"}})}));
    auto& card = open();
    // Stored directly, because a card with a single driver type has no Driver row from which a
    // failed switch could be picked.
    card.reportDriverProblem ({"ALSA", "No device found", "No ALSA device found."});
    test::runMessageLoopFor (std::chrono::milliseconds (30));
    EXPECT_EQ (labels (0), juce::StringArray ({"Device"}));
}

TEST_F (AudioSettingsCardTest, ARateChangeRebuildsTheRowsAndABufferChangeOnlyRefreshesThem)
{
    test::useScriptedTypes (manager, test::scriptedTypes ({new ScriptedDeviceType ("ALSA", {{"Card"}})}));
    auto& card = open();
    // Looks for a mark on the row component itself: a refresh keeps the component and its
    // property, a rebuild makes a new one without it.
    const auto rebuilt = [&] { return !row ("Buffer size")->getProperties().contains ("seen"); };
    row ("Buffer size")->getProperties().set ("seen", true);
    pick ("Buffer size", "128 samples, 2.9 ms");
    EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 128);
    // Gives a mistaken rebuild time to happen; without the wait the negative check could pass too
    // early.
    test::runMessageLoopFor (std::chrono::milliseconds (50));
    EXPECT_FALSE (rebuilt()) << "the buffer size is not part of the signature";
    EXPECT_EQ (row ("Buffer size")->currentChoice(), "128 samples, 2.9 ms");

    pick ("Sample rate", "48000 Hz");
    EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);
    ASSERT_TRUE (test::runMessageLoopUntil (rebuilt)) << "a new rate is a new signature";
    // The 128 samples lasted 128 / 44100 = 2.90 ms before; at 48000 Hz they last 128 / 48000 =
    // 2.67 ms, shown as 2.7, so the old text would be wrong if the row were left as it was.
    EXPECT_EQ (row ("Buffer size")->currentChoice(), "128 samples, 2.7 ms") << "milliseconds at the new rate";
    // Device, Sample rate and Buffer size: one driver gives no Driver row, a device without a
    // control panel no Driver settings row, and channels are not rows.
    EXPECT_EQ (card.rows().size(), 3u);
}

TEST_F (AudioSettingsCardTest, ANotificationDuringASwitchIsReplayedOnceAfterIt)
{
    test::useScriptedTypes (manager, test::scriptedTypes ({new ScriptedDeviceType ("ALSA", {{"Card"}})}));
    auto& card = open();
    const auto rebuilt = [&] { return !row ("Sample rate")->getProperties().contains ("seen"); };
    row ("Sample rate")->getProperties().set ("seen", true);
    card.switching (
        [&]
        {
            auto setup = manager.getAudioDeviceSetup();
            setup.sampleRate = 48000.0;
            manager.setAudioDeviceSetup (setup, true);
            // Called by hand because the manager's own change message is asynchronous and would
            // not arrive until the loop runs, after the switch.
            card.changeListenerCallback (&manager);
            EXPECT_FALSE (rebuilt()) << "no rebuild inside the switch";
        });
    // Even right after the switch the old rows stand; the rebuild needs a turn of the message
    // loop.
    EXPECT_FALSE (rebuilt()) << "the replay is posted";
    ASSERT_TRUE (test::runMessageLoopUntil (rebuilt));
}

TEST_F (AudioSettingsCardTest, ThePerformanceRowsOfferTheDevicesRatesAndSizesAboveTheFloor)
{
    ScriptedDevice odd{"Card"};
    odd.rates = {44100.0, 96000.0};
    odd.sizes = {32, 64, 128};
    // The device opens at its default of 32, below the floor of 64 set further down, so opening
    // the card has to raise it. The floor also removes 32 from the choices, leaving 64 / 44100 =
    // 1.45 ms, shown as 1.5, and 128 / 44100 = 2.90 ms.
    odd.defaultSize = 32;
    test::useScriptedTypes (manager, test::scriptedTypes ({new ScriptedDeviceType ("ALSA", {odd})}));
    AudioSettingsOptions options;
    options.minBufferSize = 64;
    auto& card = open (options);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 64) << "raised to the floor";
    EXPECT_EQ (row ("Sample rate")->rowSpec().choices, juce::StringArray ({"44100 Hz", "96000 Hz"}));
    EXPECT_EQ (row ("Sample rate")->currentChoice(), "44100 Hz");
    EXPECT_EQ (row ("Buffer size")->rowSpec().choices,
               juce::StringArray ({"64 samples, 1.5 ms", "128 samples, 2.9 ms"}));
    EXPECT_EQ (row ("Buffer size")->currentChoice(), "64 samples, 1.5 ms");
    EXPECT_EQ (card.tipFor (row ("Buffer size")->rowSpec().tipKey),
               "Smaller buffers respond faster and use more CPU.");
    EXPECT_EQ (row ("Driver settings"), nullptr) << "the device has no control panel";
}

TEST_F (AudioSettingsCardTest, WithoutADevicePerformanceSaysSoAndTheListsAreEmpty)
{
    // The driver lists the device, but opening it fails, so the manager holds none; this differs
    // from a driver with an empty list.
    ScriptedDevice broken{"Card"};
    broken.openError = "gone";
    test::useScriptedTypes (manager, test::scriptedTypes ({new ScriptedDeviceType ("ALSA", {broken})}));
    ASSERT_EQ (manager.getCurrentAudioDevice(), nullptr);
    inputs = 2;
    open();
    EXPECT_EQ (labels (2), juce::StringArray ({"No device"}));
    EXPECT_EQ (labels (1), juce::StringArray()) << "the channel lists stand in for the rows";
    EXPECT_EQ (row ("Driver settings"), nullptr);
    auto* in = dynamic_cast<ChannelList*> (test::findByTestId (host, "audio-settings.inputs"));
    auto* out = dynamic_cast<ChannelList*> (test::findByTestId (host, "audio-settings.outputs"));
    ASSERT_NE (in, nullptr);
    ASSERT_NE (out, nullptr);
    EXPECT_TRUE (in->ticks().empty());
    EXPECT_TRUE (out->ticks().empty());
}

TEST_F (AudioSettingsCardTest, TheControlPanelLinkOpensThePanelAndRestartsTheDevice)
{
    ScriptedDevice panel{"Card"};
    panel.controlPanel = true;
    // The raw pointer stays usable after ownership passes to the manager, which keeps the type
    // alive for the whole test; it is needed to read panelsShown.
    auto* type = new ScriptedDeviceType ("ALSA", {panel});
    test::useScriptedTypes (manager, test::scriptedTypes ({type}));
    open();
    auto* r = row ("Driver settings");
    ASSERT_NE (r, nullptr);
    ASSERT_NE (r->link(), nullptr);
    EXPECT_EQ (r->link()->shownText(), "Open control panel");
    // Kept for comparison only and not to be dereferenced after the click, since the restart
    // destroys this device.
    const auto* device = manager.getCurrentAudioDevice();
    host.click (*r->link());
    EXPECT_EQ (type->panelsShown, 1);
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_NE (manager.getCurrentAudioDevice(), device) << "the device was opened anew";
}

TEST_F (AudioSettingsCardTest, TheSectionsStandInOneTwoOrThreeColumns)
{
    test::useScriptedTypes (manager, test::scriptedTypes ({new ScriptedDeviceType ("ALSA", {{"Card"}})}));
    struct Case
    {
        bool oneColumn, twoColumns;
        std::vector<int> columns; // Device, then the sections in the card's order
        juce::StringArray titles;
    };
    // oneColumn wins when both flags are set, and with neither the sections get a column each.
    // With two columns Performance comes before Channels, so that it stacks under Device in column
    // 0 and Channels has column 1 to itself.
    const Case cases[] = {
        {true, false, {0, 0, 0}, {"Device", "Channels", "Performance"}},
        {true, true, {0, 0, 0}, {"Device", "Channels", "Performance"}},
        {false, true, {0, 0, 1}, {"Device", "Performance", "Channels"}},
        {false, false, {0, 1, 2}, {"Device", "Channels", "Performance"}},
    };
    for (const auto& c : cases)
    {
        AudioSettingsOptions options;
        options.oneColumn = c.oneColumn;
        options.twoColumns = c.twoColumns;
        auto& card = open (options);
        juce::StringArray titles;
        for (const auto& s : card.spec().sections)
            titles.add (s.title);
        EXPECT_EQ (titles, c.titles);
        std::vector<int> columns;
        for (const auto& [column, top] : card.sectionPlaces())
            columns.push_back (column);
        EXPECT_EQ (columns, c.columns) << c.oneColumn << c.twoColumns;
        card.onClose();
        test::runMessageLoopFor (std::chrono::milliseconds (20));
    }
}

TEST_F (AudioSettingsCardTest, TheTestButtonPlaysAToneAndKeepsTheCardOpen)
{
    test::useScriptedTypes (manager, test::scriptedTypes ({new ScriptedDeviceType ("ALSA", {{"Card"}})}));
    auto& card = open();
    auto* test = card.footerButton();
    ASSERT_NE (test, nullptr);
    EXPECT_EQ (testId (*test), "settings.test");
    EXPECT_EQ (test->getButtonText(), "Test");
    // host.click also runs the message loop for 20 ms, so a close that the button had posted would
    // show in the check below.
    host.click (*test);
    EXPECT_EQ (shown(), &card) << "the card stays while the tone plays";
}
} // namespace
} // namespace halvek
