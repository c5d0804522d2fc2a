// The program's JACK MIDI input on a private JACK server: jack_midiseq plays into the port as the
// program opens it, and the processor that reads the port plays the notes only on the chosen MIDI
// channel and completes a note learn and a hi-hat controller learn from what arrives there.
#include "product/standalone/JackMidiInput.h"
#include "tests/processor/drum/DrumFixture.h"
#include "tests/processor/drum/SettleKit.h"
#include "tests/product/standalone/JackMidiSender.h"
#include "tests/support/JackClients.h"
#include "tests/support/JackServer.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace halvek::drums::testing
{
namespace
{
constexpr int block = 256;

class JackMidiInputTest : public DrumProcessorTest
{
protected:
    void SetUp() override
    {
        DrumProcessorTest::SetUp();
        if (!test::JackServer::installed ("jackd") || !test::JackServer::installed ("jack_midiseq"))
            GTEST_SKIP() << "jackd and jack_midiseq are needed";
        server = std::make_unique<test::JackServer>();
        ASSERT_TRUE (server->running()) << "the private JACK server did not start";

        writeKit ("Kit A", [] (Json&) {});
        processor = std::make_unique<TestDrumProcessor> (testProduct());
        processor->parameters.humanize->setValueNotifyingHost (0.0f);
        // The render keeps the wall clock's pace only roughly here (sanitizer builds are slow):
        // streamed tails are waited for and a late block never stops the sound.
        processor->setNonRealtime (true);
        processor->prepareToPlay (RenderKit::rate, block);
        processor->loadKit (kitFile ("Kit A"));
        ASSERT_TRUE (settleKit (*processor)) << processor->kitHost_.lastError();

        input.enabled.store (true);
        // A loaded machine's server may take a while to take a client in.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (!input.open ("kiru-vazez-midi") && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        ASSERT_TRUE (input.isOpen());
        processor->setExternalMidi (&input);
    }

    void TearDown() override
    {
        if (processor != nullptr)
            processor->setExternalMidi (nullptr);
        input.close();
        processor = nullptr;
        server = nullptr;
    }

    // jack_midiseq looping `note` every quarter second into the port.
    void playLoop (int note)
    {
        ASSERT_TRUE (test::playPattern (*server, "seq" + juce::String (note), input.portName(), 12000,
                                        {{0, note}}, 2000))
            << "jack_midiseq could not be connected to " << input.portName();
    }

    // Renders host blocks in step with the wall clock for `seconds`, ticking the processor every
    // 100 ms; answers the largest output sample.
    float renderFor (double seconds, const std::function<bool()>& done = {})
    {
        float peak = 0.0f;
        const auto start = std::chrono::steady_clock::now();
        auto nextTick = start;
        for (int n = 0;; ++n)
        {
            const auto due =
                start + std::chrono::microseconds ((long long)(n * block * 1.0e6 / RenderKit::rate));
            if (due - start > std::chrono::duration<double> (seconds))
                break;
            std::this_thread::sleep_until (due);
            for (const auto& channel : run (*processor, block, block))
                for (const float sample : channel)
                    peak = std::max (peak, std::abs (sample));
            if (std::chrono::steady_clock::now() >= nextTick)
            {
                processor->tick();
                nextTick += std::chrono::milliseconds (100);
                if (done && done())
                    break;
            }
        }
        return peak;
    }

    std::unique_ptr<test::JackServer> server;
    std::unique_ptr<TestDrumProcessor> processor;
    JackMidiInput input;
};

TEST_F (JackMidiInputTest, NotesFromThePortPlayOnlyOnTheChosenChannel)
{
    playLoop (RenderKit::kickNote); // jack_midiseq plays on channel 1
    struct Case
    {
        int channel;
        bool heard;
    };
    for (const auto c : {Case{2, false}, Case{1, true}, Case{0, true}, Case{10, false}})
    {
        SCOPED_TRACE ("channel " + std::to_string (c.channel));
        processor->state_.midiChannel.set (c.channel);
        renderFor (0.7); // what the last channel let through has ended
        const float peak = renderFor (1.0);
        if (c.heard)
            EXPECT_GT (peak, 0.1f);
        else
            EXPECT_EQ (peak, 0.0f);
    }
}

TEST_F (JackMidiInputTest, ANoteFromThePortCompletesANoteLearn)
{
    auto& maps = processor->surface.drumMaps;
    constexpr int learned = 40; // plays nothing in the kit's map
    maps.toggleNoteLearn ("kick", 1);
    ASSERT_TRUE (maps.learnArmed.load());
    playLoop (learned);
    renderFor (3.0, [&] { return maps.pendingTrigger.empty(); });
    EXPECT_FALSE (maps.learnArmed.load());
    EXPECT_EQ (maps.notesOf ("kick"), std::make_pair (RenderKit::kickNote, learned));
}

TEST_F (JackMidiInputTest, AControllerFromThePortCompletesTheHiHatLearnOnlyOnTheChosenChannel)
{
    test::JackMidiSender sender ("cc-sender");
    ASSERT_TRUE (sender.isOpen());
    ASSERT_TRUE (sender.connectTo (input.portName()));
    processor->state_.midiChannel.set (3);
    auto& maps = processor->surface.drumMaps;
    const int before = processor->state_.hihatCC.get();
    maps.toggleControllerLearn();
    ASSERT_TRUE (maps.learnArmed.load());

    sender.send (0xB0, 11, 64); // channel 1: not the chosen one
    renderFor (0.5);
    EXPECT_TRUE (maps.learnArmed.load());
    EXPECT_EQ (processor->state_.hihatCC.get(), before);

    sender.send (0xB2, 12, 64); // channel 3
    renderFor (3.0, [&] { return !maps.learnArmed.load(); });
    EXPECT_FALSE (maps.learnArmed.load());
    EXPECT_EQ (processor->state_.hihatCC.get(), 12);
}
} // namespace
} // namespace halvek::drums::testing
