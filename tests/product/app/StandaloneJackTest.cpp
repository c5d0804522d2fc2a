// The program's Audio/MIDI Setup card in the program as it starts (its holder, window, editor and
// device types), against a private JACK server on its dummy backend, driven by pointer events on
// the card's rows and ticks, and checked with JACK's own clients: the driver, device, sample rate
// and buffer size switched by clicks (jack_lsp, jack_bufsize, a jack_rec recording); a driver whose
// devices do not open keeps the JACK device; the main pair moved to channels 3 and 4; a routing to
// four stereo pairs growing eight JACK ports that each carry their bus (and a device of fixed
// channels naming the buses it has no channel for); the MIDI inputs None, the JACK port and All
// with jack_midiseq playing; notes sent to the program's MIDI port sounding at the very frames they
// were sent at, on the program's one JACK client, before and after the audio device restarts; and
// the card a first start without a device offers. ALSA's devices come from the
// test's own
// ~/.asoundrc (a null device, one that cannot open); the program last played on JACK.
#include "editor/menu/MenuAutomation.h"
#include "kit/testing/KitJson.h"
#include "product/app/StandaloneStart.h"
#include "product/processor/KiruProcessor.h"
#include "product/standalone/MidiDevices.h"
#include "product/standalone/StandaloneRouting.h"
#include "sampler/samples/testing/WavWriter.h"
#include "settings/audio/AudioSettingsCard.h"
#include "settings/card/SettingsCardRow.h"
#include "tests/editor/support/PeerMouse.h"
#include "tests/editor/support/RealPointer.h"
#include "tests/processor/drum/SettleKit.h"
#include "tests/product/app/JackTakes.h"
#include "tests/product/standalone/FakeAudioDevice.h"
#include "tests/product/standalone/JackMidiSender.h"
#include "tests/product/standalone/JackOnsetRecorder.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using halvek::test::JackServer;
using halvek::test::runMessageLoopFor;
using halvek::test::runMessageLoopUntil;
using namespace std::chrono_literals;
namespace kits = halvek::sampler::testing;

constexpr int notes[] = {36, 38, 41, 43};

const char* const nullDevice = R"(pcm.halveknull {
    type null
    hint { show on description "Halvek null" }
}
)";
const char* const brokenDevice = R"(pcm.halvekbroken {
    type hw
    card 7
    hint { show on description "Halvek broken" }
}
)";

class StandaloneJackTest : public halvek::test::IsolatedTest
{
protected:
    void SetUp() override { writeFourBusKit(); }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        mouse = nullptr;
        window = nullptr;
        juce::endStandalone();
        settings = nullptr;
        jack = nullptr;
    }

    // TeskGroove as four pieces, each with one stem on its own stereo bus b1..b4, played by the
    // notes 36, 38, 41 and 43: a tenth of a second at a quarter of full scale.
    void writeFourBusKit()
    {
        kits::KitJsonBuilder kit ("TeskGroove");
        auto mapping = kits::Json::object();
        for (int b = 1; b <= 4; ++b)
        {
            const auto n = std::to_string (b);
            kit.bus (kits::busJson ("b" + n));
            kit.piece (kits::pieceJson ("p" + n, "tom", {{"s" + n, "b" + n}}, {"std"}, 1, 1));
            kit.trigger (kits::triggerJson ("t" + n, "p" + n));
            mapping["t" + n] = {notes[b - 1]};
        }
        kit.mapping ("default", mapping);
        const auto folder = env.kitsFolder().getChildFile ("TeskGroove");
        ASSERT_TRUE (folder.getChildFile ("skin").createDirectory());
        kits::writeTextFile (folder.getChildFile ("TeskGroove.json").getFullPathName().toStdString(),
                             kit.text());
        ASSERT_TRUE (
            folder.getChildFile ("skin/skin.json")
                .replaceWithText (
                    R"({"format": "halvek-skin", "canvas": [1000, 630], "pages": [{"id": "main"}]})"));
        for (int b = 1; b <= 4; ++b)
        {
            const auto n = juce::String (b);
            const auto wav = folder.getChildFile ("Samples/p" + n + "/std/v1_r1_s" + n + ".wav");
            ASSERT_TRUE (wav.getParentDirectory().createDirectory());
            kits::writeWav (wav.getFullPathName().toStdString(), {std::vector<float> (4800, 0.25f)});
        }
    }

    void writeAlsaDevices (const juce::String& text)
    {
        ASSERT_TRUE (env.home().getChildFile (".asoundrc").replaceWithText (text));
    }

    void startServer (int playbackPorts = 2)
    {
        for (const char* program :
             {"jackd", "jack_lsp", "jack_bufsize", "jack_connect", "jack_rec", "jack_midiseq"})
            if (!JackServer::installed (program))
                GTEST_SKIP() << program << " is not installed";
        jack = std::make_unique<JackServer> (48000, 256, playbackPorts);
        ASSERT_TRUE (jack->running()) << "the private JACK server did not start";
        // Answering jack_lsp is not all the program needs: it looks for the hardware's ports.
        ASSERT_TRUE (runMessageLoopUntil (
            [] { return halvek::test::jackPorts().contains ("system:playback_1"); }, 20s))
            << "the private JACK server lists no playback port";
    }
    bool playPattern (int loopFrames, const std::vector<std::pair<int, int>>& notes)
    {
        return halvek::test::playPattern (*jack, "halvek-seq", "kiru-vazez:midi_in", loopFrames, notes);
    }
    std::vector<std::vector<float>> record (const juce::StringArray& ports, int seconds)
    {
        return halvek::test::recordPorts (ports, seconds, env.root().getChildFile ("take.wav"));
    }

    // The program as it starts, over the test's settings file (which, with `usedJack`, says that
    // the program last played on JACK's system ports); returns once its kit plays.
    void startProgram (bool usedJack = false,
                       std::function<void (juce::AudioDeviceManager&)> deviceTypes = {})
    {
        settings = std::make_unique<juce::PropertiesFile> (
            env.configHome().getChildFile ("Kiru Vazez.settings"), juce::PropertiesFile::Options());
        if (usedJack)
        {
            juce::XmlElement setup ("DEVICESETUP");
            setup.setAttribute ("deviceType", "JACK");
            setup.setAttribute ("audioOutputDeviceName", "system");
            settings->setValue ("audioSetup", &setup);
        }
        juce::StandaloneStart start;
        start.settings = settings.get();
        start.deviceTypes = std::move (deviceTypes);
        window = juce::startStandaloneWindow (start);
        ASSERT_NE (window, nullptr);
        mouse = std::make_unique<halvek::test::PeerMouse> (*window);
        product = dynamic_cast<KiruProcessor*> (window->getHolder().getProcessor());
        ASSERT_NE (product, nullptr);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return halvek::drums::testing::kitSettled (*product); }, 60s))
            << "the kit did not load";
        // A menu of a program that has no focus hides again at once (JUCE closes the menus of a
        // program in the background), and a loaded display can take seconds to hand the focus over.
        ASSERT_TRUE (runMessageLoopUntil (
            [&]
            {
                window->getPeer()->grabFocus();
                return window->getPeer()->isFocused();
            },
            20s))
            << "the window did not get the keyboard focus";
    }

    // Sends note 36 at `frame` of a cycle three times, each once the recorder has heard silence
    // long enough to tell an onset: every onset heard on `out_1` must lie as far from the frame
    // time its note was sent at as the program's latency; a failure names the distances heard.
    ::testing::AssertionResult soundsOnTime (halvek::test::JackMidiSender& sender,
                                             halvek::test::JackOnsetRecorder& recorder, std::uint32_t frame)
    {
        juce::StringArray heard;
        bool onTime = true;
        for (int send = 0; send < 3; ++send)
        {
            if (!runMessageLoopUntil ([&] { return recorder.hearsOnsets(); }, 5s))
            {
                heard.add ("no silence before it");
                onTime = false;
                continue;
            }
            const auto onsetsBefore = recorder.onsets().size();
            const int sentBefore = sender.sentCount();
            sender.send (0x90, 36, 100, frame);
            if (!runMessageLoopUntil (
                    [&]
                    { return sender.sentCount() > sentBefore && recorder.onsets().size() > onsetsBefore; },
                    5s))
            {
                heard.add ("nothing");
                onTime = false;
                continue;
            }
            const auto distance = (std::int32_t) (recorder.onsets()[onsetsBefore] - sender.lastSentFrame());
            heard.add (juce::String (distance));
            onTime = onTime && distance == product->getLatencySamples();
        }
        if (onTime)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "notes sent at frame " << frame << " of a cycle sounded " << heard.joinIntoString (", ")
               << " frames after them, not " << product->getLatencySamples();
    }

    juce::AudioDeviceManager& devices() { return window->getHolder().getDeviceManager(); }
    juce::Component& byId (const juce::String& id) { return halvek::test::requireByTestId (*window, id); }
    juce::Component* findId (const juce::String& id) { return halvek::test::findByTestId (*window, id); }
    halvek::SettingsCard::Row& row (const juce::String& id)
    {
        return dynamic_cast<halvek::SettingsCard::Row&> (byId (id));
    }

    void click (juce::Component& c)
    {
        halvek::test::scrollIntoView (c);
        const auto centre = window->getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat());
        mouse->move (centre);
        mouse->click (centre);
        runMessageLoopFor (30ms);
    }

    // Opens the menu of a control and runs the entry's action, as the entry's click does. A click
    // that a busy display did not deliver is given once more.
    void pick (juce::Component& opener, const juce::String& entry)
    {
        const auto opened = [] { return !halvek::e2e::openMenuEntries().empty(); };
        // The window holds the keyboard focus, as a window manager gives it to the window clicked:
        // JUCE closes the menus of a program whose window has lost it.
        halvek::test::focusWindowOf (*window);
        click (opener);
        // A click is given again only when its menu has had time to show on a loaded machine (a
        // sanitized build can take seconds): a second click on a menu that is only slow would
        // close it again.
        if (!runMessageLoopUntil (opened, 8s))
            click (opener);
        ASSERT_TRUE (runMessageLoopUntil (opened, 10s)) << halvek::testId (opener);
        std::function<void()> action;
        juce::StringArray offered;
        for (const auto& e : halvek::e2e::openMenuEntries())
        {
            offered.add (e.path);
            if (e.path == entry && e.enabled)
                action = e.action;
        }
        juce::PopupMenu::dismissAllActiveMenus();
        runMessageLoopUntil ([] { return halvek::e2e::openMenuEntries().empty(); });
        ASSERT_TRUE (action) << entry << " not among " << offered.joinIntoString (", ");
        action();
        // Past the reopen guard of a menu dropped from the same control.
        runMessageLoopFor (650ms);
    }
    void pick (const juce::String& rowId, const juce::String& entry) { pick (byId (rowId), entry); }

    // The header's menu, "Settings...", and the card's "Audio/MIDI Setup...".
    // The kit can be playing before the JACK device has opened on a loaded machine, and the card
    // lists the channels of the device open when it is shown: a test that reads them waits for this.
    ::testing::AssertionResult playsOnSystemPorts()
    {
        if (runMessageLoopUntil (
                [&] {
                    return halvek::test::jackConnectionsOf ("kiru-vazez:out_1")
                        .contains ("system:playback_1");
                },
                20s))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the program's first port is not on the server's first playback port:\n"
               << halvek::test::jackPorts ({"-c"}).joinIntoString ("\n");
    }

    halvek::AudioSettingsCard& openAudioCard()
    {
        pick ("header.settings", "Settings...");
        auto* setup = findId ("settings.audio-midi-setup");
        if (setup == nullptr)
            throw std::runtime_error ("the Settings card has no Audio/MIDI Setup button");
        click (*setup);
        if (!runMessageLoopUntil ([&] { return findId ("audio-settings") != nullptr; }, 15s))
            throw std::runtime_error ("no audio card");
        runMessageLoopFor (300ms); // laid out and centred over the editor
        return dynamic_cast<halvek::AudioSettingsCard&> (byId ("audio-settings"));
    }

    std::unique_ptr<JackServer> jack;
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<juce::HalvekStandaloneWindow> window;
    std::unique_ptr<halvek::test::PeerMouse> mouse;
    KiruProcessor* product = nullptr;
};

TEST_F (StandaloneJackTest, TheCardSwitchesDriverDeviceRateAndBufferSizeByClicks)
{
    writeAlsaDevices (nullDevice);
    startServer();
    startProgram (true);
    ASSERT_NE (devices().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (devices().getCurrentAudioDeviceType(), "JACK");
    EXPECT_EQ (devices().getCurrentAudioDevice()->getName(), "system");
    EXPECT_TRUE (halvek::test::jackConnectionsOf ("kiru-vazez:out_1").contains ("system:playback_1"));

    auto& card = openAudioCard();
    EXPECT_EQ (card.getTitle(), "Audio/MIDI Setup");
    EXPECT_EQ (row ("settings.driver").currentChoice(), "JACK");
    EXPECT_EQ (row ("settings.output").currentChoice(), "system");
    EXPECT_EQ (row ("settings.buffer-size").currentChoice(), "256 samples, 5.3 ms");

    pick ("settings.buffer-size", "128 samples, 2.7 ms");
    EXPECT_TRUE (runMessageLoopUntil ([&] { return halvek::test::jackBufferSize() == 128; }, 15s))
        << halvek::test::jackBufferSize();
    EXPECT_EQ (row ("settings.buffer-size").currentChoice(), "128 samples, 2.7 ms");

    pick ("settings.driver", "ALSA");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return devices().getCurrentAudioDeviceType() == "ALSA"; }, 20s))
        << card.driverProblem().title << ": " << card.driverProblem().message;
    ASSERT_NE (devices().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (devices().getCurrentAudioDevice()->getName(), "Halvek null");
    EXPECT_FALSE (halvek::test::jackPorts().contains ("kiru-vazez:out_1")) << "the JACK client is gone";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return findId ("settings.sample-rate") != nullptr; }, 15s));
    pick ("settings.sample-rate", "96000 Hz");
    EXPECT_EQ (devices().getCurrentAudioDevice()->getCurrentSampleRate(), 96000.0);

    pick ("settings.driver", "JACK");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return devices().getCurrentAudioDeviceType() == "JACK"; }, 20s));
    ASSERT_TRUE (runMessageLoopUntil (
        [&] { return halvek::test::jackConnectionsOf ("kiru-vazez:out_2").contains ("system:playback_2"); },
        15s));
    EXPECT_EQ (halvek::test::jackBufferSize(), 128) << "the server keeps the size chosen";
    EXPECT_EQ (devices().getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);

    ASSERT_TRUE (playPattern (24000, {{0, 36}}));
    const auto take = record ({"kiru-vazez:out_1", "kiru-vazez:out_2"}, 2);
    ASSERT_EQ (take.size(), 2u);
    for (const auto& channel : take)
    {
        const auto found = halvek::test::onsets (channel);
        ASSERT_GE (found.size(), 2u) << "the JACK device plays the notes";
        // Loose: a loaded machine's server may skip a few cycles of a client, shortening the take.
        EXPECT_NEAR (found[1] - found[0], 24000, 2400) << "one note every half second";
    }
}

TEST_F (StandaloneJackTest, ADriverWhoseDevicesDoNotOpenSaysWhyAndTheJackDeviceStays)
{
    writeAlsaDevices (brokenDevice);
    startServer();
    startProgram (true);
    ASSERT_EQ (devices().getCurrentAudioDeviceType(), "JACK");
    auto& card = openAudioCard();

    pick ("settings.driver", "ALSA");
    EXPECT_EQ (devices().getCurrentAudioDeviceType(), "JACK");
    ASSERT_NE (devices().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (devices().getCurrentAudioDevice()->getName(), "system");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return findId ("settings.alsa") != nullptr; }, 15s));
    EXPECT_EQ (row ("settings.alsa").rowSpec().valueText(), "Did not open");
    const auto why = card.tipFor (row ("settings.alsa").rowSpec().tipKey);
    EXPECT_TRUE (why.startsWith ("Couldn't open Halvek broken")) << why;
    EXPECT_TRUE (why.endsWith (".")) << why;
    EXPECT_TRUE (runMessageLoopUntil (
        [&] { return halvek::test::jackConnectionsOf ("kiru-vazez:out_1").contains ("system:playback_1"); },
        15s))
        << "the JACK device plays again";
}

TEST_F (StandaloneJackTest, TheMainPairPlaysOnTheChannelsTickedInTheOutputsList)
{
    startServer (8);
    startProgram();
    ASSERT_TRUE (playsOnSystemPorts());
    openAudioCard();
    auto* outputs = dynamic_cast<halvek::ChannelList*> (findId ("audio-settings.outputs"));
    ASSERT_NE (outputs, nullptr);
    EXPECT_EQ (outputs->ticks().size(), 8u);
    click (byId ("audio-settings.outputs.3"));
    click (byId ("audio-settings.outputs.4"));
    EXPECT_EQ (halvek::standaloneRouting().mainOutputs.toString(), "2,3");
    EXPECT_EQ (settings->getValue ("mainOutputs"), "2,3");

    ASSERT_TRUE (playPattern (24000, {{0, 36}}));
    const auto take =
        record ({"kiru-vazez:out_1", "kiru-vazez:out_2", "kiru-vazez:out_3", "kiru-vazez:out_4"}, 2);
    ASSERT_EQ (take.size(), 4u);
    EXPECT_LT (halvek::test::peakOf (take[0]), 0.001f);
    EXPECT_LT (halvek::test::peakOf (take[1]), 0.001f);
    EXPECT_GE (halvek::test::onsets (take[2]).size(), 2u) << "the main pair's left on channel 3";
    EXPECT_GE (halvek::test::onsets (take[3]).size(), 2u) << "the main pair's right on channel 4";
}

TEST_F (StandaloneJackTest, ARoutingToFourStereoPairsGrowsEightPortsThatEachCarryTheirBus)
{
    startServer (2);
    startProgram();
    ASSERT_TRUE (playsOnSystemPorts());
    ASSERT_EQ (devices().getCurrentAudioDevice()->getOutputChannelNames().size(), 2);
    product->state_.outputs.set (
        "bus:b1.output=out:2\nbus:b2.output=out:3\nbus:b3.output=out:4\nbus:b4.output=out:5\n"
        "master.output=none");
    ASSERT_TRUE (
        runMessageLoopUntil ([&] { return halvek::test::jackPorts().contains ("kiru-vazez:out_8"); }, 20s))
        << halvek::test::jackPorts().joinIntoString (" ");
    EXPECT_FALSE (halvek::test::jackPorts().contains ("kiru-vazez:out_9"));
    EXPECT_TRUE (halvek::test::jackConnectionsOf ("kiru-vazez:out_1").contains ("system:playback_1"))
        << halvek::test::jackPorts ({"-c"}).joinIntoString ("\n");
    EXPECT_TRUE (halvek::test::jackConnectionsOf ("kiru-vazez:out_2").contains ("system:playback_2"));
    for (int port = 3; port <= 8; ++port)
        EXPECT_TRUE (halvek::test::jackConnectionsOf ("kiru-vazez:out_" + juce::String (port)).isEmpty())
            << "left for the user";

    // The four notes a quarter of the loop apart: each pair sounds only at its own note, so that
    // all the pairs' onsets, taken together in time, come pair after pair in the notes' order. The
    // spacing is loose: a loaded machine's server may skip a few cycles of a client, which shortens
    // the take between two onsets by whole periods.
    ASSERT_TRUE (playPattern (48000, {{0, 36}, {12000, 38}, {24000, 41}, {36000, 43}}));
    juce::StringArray recorded;
    for (int port = 1; port <= 8; ++port)
        recorded.add ("kiru-vazez:out_" + juce::String (port));
    const auto take = record (recorded, 4);
    ASSERT_EQ (take.size(), 8u);
    std::vector<std::pair<int, int>> hits; // frame, pair
    for (int pair = 0; pair < 4; ++pair)
    {
        const auto left = halvek::test::onsets (take[(size_t)(2 * pair)], 0.005f, 2400);
        const auto right = halvek::test::onsets (take[(size_t)(2 * pair + 1)], 0.005f, 2400);
        EXPECT_GE (left.size(), 2u) << "pair " << pair + 1 << " of " << take[(size_t)(2 * pair)].size()
                                    << " frames";
        EXPECT_EQ (left, right) << "pair " << pair + 1;
        for (const auto frame : left)
            hits.emplace_back (frame, pair);
    }
    std::sort (hits.begin(), hits.end());
    ASSERT_GE (hits.size(), 8u);
    for (std::size_t i = 1; i < hits.size(); ++i)
    {
        EXPECT_EQ (hits[i].second, (hits[i - 1].second + 1) % 4)
            << "at frame " << hits[i].first << ": pair " << hits[i].second + 1 << " carries bus b"
            << hits[i].second + 1 << " after pair " << hits[i - 1].second + 1;
        EXPECT_NEAR (hits[i].first - hits[i - 1].first, 12000, 4000) << "at frame " << hits[i].first;
    }

    // All back to the master: the extra ports go again.
    product->state_.outputs.set ({});
    EXPECT_TRUE (
        runMessageLoopUntil ([&] { return !halvek::test::jackPorts().contains ("kiru-vazez:out_3"); }, 20s));
    EXPECT_TRUE (halvek::test::jackConnectionsOf ("kiru-vazez:out_1").contains ("system:playback_1"));
}

TEST_F (StandaloneJackTest, NotesOnTheMidiPortSoundAtTheFramesSentOnTheProgramsOneClient)
{
    startServer();
    startProgram();
    ASSERT_TRUE (playsOnSystemPorts());
    const auto ports = halvek::test::jackPorts();
    EXPECT_TRUE (ports.contains ("kiru-vazez:midi_in")) << ports.joinIntoString (" ");
    for (const auto& port : ports)
        if (port.startsWith ("kiru-vazez"))
            EXPECT_TRUE (port.startsWith ("kiru-vazez:")) << port << ": the program has one JACK client";

    halvek::test::JackMidiSender sender ("frame-sender");
    halvek::test::JackOnsetRecorder recorder ("frame-recorder");
    ASSERT_TRUE (sender.connectTo ("kiru-vazez:midi_in"));
    ASSERT_TRUE (recorder.connectFrom ("kiru-vazez:out_1"));
    for (const std::uint32_t frame : {0u, 1u, 97u, 200u, 255u})
        EXPECT_TRUE (soundsOnTime (sender, recorder, frame));
}

TEST_F (StandaloneJackTest, TheMidiPortKeepsItsConnectionsAndItsFramesAcrossAudioDeviceRestarts)
{
    writeAlsaDevices (nullDevice);
    startServer();
    startProgram (true);
    ASSERT_TRUE (playsOnSystemPorts());
    halvek::test::JackMidiSender sender ("frame-sender");
    halvek::test::JackOnsetRecorder recorder ("frame-recorder");
    ASSERT_TRUE (sender.connectTo ("kiru-vazez:midi_in"));
    ASSERT_TRUE (recorder.connectFrom ("kiru-vazez:out_1"));
    EXPECT_TRUE (soundsOnTime (sender, recorder, 10));
    const auto senderOnPort = [] (const juce::String& port)
    { return halvek::test::jackConnectionsOf (port).contains ("frame-sender:out"); };

    openAudioCard();
    pick ("settings.buffer-size", "128 samples, 2.7 ms");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return halvek::test::jackBufferSize() == 128; }, 15s));
    EXPECT_TRUE (senderOnPort ("kiru-vazez:midi_in"));
    EXPECT_TRUE (soundsOnTime (sender, recorder, 100));

    // Audio elsewhere: the port has a client of its own where ALSA has no sequencer, and is closed
    // where it has one; the sender's connection follows it either way.
    pick ("settings.driver", "ALSA");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return devices().getCurrentAudioDeviceType() == "ALSA"; }, 20s));
    EXPECT_TRUE (
        runMessageLoopUntil ([] { return !halvek::test::jackPorts().contains ("kiru-vazez:midi_in"); }, 15s));
    if (halvek::MidiDevices::system().sequencerMissing())
        EXPECT_TRUE (runMessageLoopUntil ([&] { return senderOnPort ("kiru-vazez-midi:midi_in"); }, 15s))
            << halvek::test::jackPorts ({"-c"}).joinIntoString ("\n");

    pick ("settings.driver", "JACK");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return devices().getCurrentAudioDeviceType() == "JACK"; }, 20s));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return senderOnPort ("kiru-vazez:midi_in"); }, 15s))
        << halvek::test::jackPorts ({"-c"}).joinIntoString ("\n");
    EXPECT_FALSE (halvek::test::jackPorts().contains ("kiru-vazez-midi:midi_in")) << "one client again";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return recorder.connectFrom ("kiru-vazez:out_1"); }, 15s));
    EXPECT_TRUE (soundsOnTime (sender, recorder, 37));
}

// A computer whose one driver lists no device.
class NoDevices : public juce::AudioIODeviceType
{
public:
    NoDevices() : juce::AudioIODeviceType ("ALSA") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return {}; }
    int getDefaultDeviceIndex (bool) const override { return -1; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return nullptr; }
};

TEST_F (StandaloneJackTest, AFirstStartWithoutADeviceOffersTheCardOverTheEditorOnce)
{
    const auto noDevices = [] (juce::AudioDeviceManager& manager)
    { manager.addAudioDeviceType (std::make_unique<NoDevices>()); };
    startProgram (false, noDevices);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return findId ("audio-settings") != nullptr; }, 15s));
    EXPECT_EQ (devices().getCurrentAudioDevice(), nullptr);
    EXPECT_NE (findId ("settings.no-device"), nullptr) << "Performance says there is no device";
    EXPECT_TRUE (settings->getBoolValue (juce::audioSetupOfferedKey));

    mouse = nullptr;
    window = nullptr;
    juce::endStandalone();
    settings = nullptr; // written as the program writes it when it quits
    startProgram (false, noDevices);
    runMessageLoopFor (1s);
    EXPECT_EQ (findId ("audio-settings"), nullptr) << "offered once";
}

TEST_F (StandaloneJackTest, OnADeviceWithFixedChannelsANoticeNamesTheBusesWithoutOne)
{
    halvek::test::FakeDeviceSpec spec;
    spec.runThread = false;
    startProgram (false,
                  [spec] (juce::AudioDeviceManager& manager) {
                      manager.addAudioDeviceType (std::make_unique<halvek::test::FakeAudioDeviceType> (spec));
                  });
    std::vector<halvek::Notice> reported;
    product->notices_.observer = [&] (const halvek::Notice& notice) { reported.push_back (notice); };
    product->state_.outputs.set ("bus:b1.output=out:2\nbus:b2.output=out:3\nbus:b3.output=out:5");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !reported.empty(); }, 15s));
    EXPECT_EQ (reported[0].key, "outputs-without-channel");
    EXPECT_EQ (reported[0].title, "Outputs have no channel");
    EXPECT_TRUE (reported[0].message.startsWith ("Stereo 2, Stereo 4 have no output channel on Fake device"))
        << reported[0].message;
    runMessageLoopFor (2s);
    EXPECT_EQ (reported.size(), 1u) << "said once while nothing changes";
    product->notices_.observer = {};
}

TEST_F (StandaloneJackTest, TheMidiInputRowSwitchesTheJackPortOffAndOn)
{
    startServer();
    startProgram();
    ASSERT_TRUE (playsOnSystemPorts());
    openAudioCard();
    EXPECT_EQ (row ("settings.midi-input").rowSpec().choices,
               juce::StringArray ({"None", "All", "JACK MIDI input"}));
    EXPECT_EQ (row ("settings.midi-input").currentChoice(), "All");
    ASSERT_TRUE (playPattern (12000, {{0, 36}}));
    const auto heard = [&]
    {
        runMessageLoopFor (400ms); // the last hit before the switch dies away
        const auto take = record ({"kiru-vazez:out_1"}, 1);
        if (take.empty())
        {
            ADD_FAILURE() << "jack_rec recorded nothing";
            return std::size_t{0};
        }
        return halvek::test::onsets (take[0], 0.005f, 2400).size();
    };
    EXPECT_GE (heard(), 2u);

    pick ("settings.midi-input", "None");
    EXPECT_EQ (halvek::standaloneRouting().midiInputs.toString(), "none");
    EXPECT_EQ (heard(), 0u) << "no MIDI input plays";

    pick ("settings.midi-input", "JACK MIDI input");
    EXPECT_EQ (halvek::standaloneRouting().midiInputs.toString(), "chosen");
    EXPECT_GE (heard(), 2u);

    pick ("settings.midi-input", "None");
    EXPECT_EQ (heard(), 0u);
    pick ("settings.midi-input", "All");
    EXPECT_EQ (settings->getValue ("midiInputs"), "all");
    EXPECT_GE (heard(), 2u);
}
} // namespace
