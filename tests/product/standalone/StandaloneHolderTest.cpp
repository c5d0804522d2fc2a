// The holder: the processor's state saved as "filterState" and restored by the next holder, the
// device state saved as "audioSetup", nothing read or written without settings, and the stop fade.
#include "product/standalone/StandaloneHolder.h"

#include "tests/product/standalone/ChannelValuesProcessor.h"
#include "tests/product/standalone/FakeAudioDevice.h"
#include "tests/product/standalone/StopFadeCheck.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace halvek
{
namespace
{
using test::ChannelValuesProcessor;

class StandaloneHolderTest : public test::IsolatedTest
{
protected:
    juce::File settingsFile() const { return env.root().getChildFile ("settings/Kiru Vazez.settings"); }

    // Each call reads the file afresh, so one object's changes reach the next only after they have
    // been saved.
    std::unique_ptr<juce::PropertiesFile> openSettings() const
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Kiru Vazez";
        return std::make_unique<juce::PropertiesFile> (settingsFile(), options);
    }

    // The holder gets `settings` as a bare pointer that the caller keeps owning, so the settings
    // must outlive it; null means none. With `thread` the device runs by itself and has room for 4
    // s of sound (192000 frames), otherwise for one block of 256. The device lambda holds its own
    // copy of `spec`, which is local here.
    static std::unique_ptr<juce::HalvekStandaloneHolder> makeHolder (juce::PropertySet* settings, bool thread = false)
    {
        test::FakeDeviceSpec spec;
        spec.rates = {48000.0};
        spec.bufferSizes = {128, 256};
        spec.defaultBufferSize = 256;
        spec.runThread = thread;
        spec.recordFrames = thread ? 48000 * 4 : 256;
        return std::make_unique<juce::HalvekStandaloneHolder> (
            settings, [] { return std::make_unique<ChannelValuesProcessor>(); },
            [spec] (juce::AudioDeviceManager& manager) { manager.addAudioDeviceType (std::make_unique<test::FakeAudioDeviceType> (spec)); });
    }

    // Only for holders from makeHolder(), whose processor is of this type; for another the cast
    // gives null.
    static ChannelValuesProcessor& processorOf (juce::HalvekStandaloneHolder& holder)
    {
        return *dynamic_cast<ChannelValuesProcessor*> (holder.getProcessor());
    }
};

TEST_F (StandaloneHolderTest, TheProcessorStateComesBackAtTheNextStart)
{
    {
        auto settings = openSettings();
        auto holder = makeHolder (settings.get());
        ASSERT_NE (holder->getDeviceManager().getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (holder->getProcessor()->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
        EXPECT_EQ (holder->getProcessor()->getTotalNumOutputChannels(), 2) << "only the main bus is enabled";
        // The user picks the device (as on the settings page): only a chosen setup is stored.
        auto& manager = holder->getDeviceManager();
        auto setup = manager.getAudioDeviceSetup();
        // Not the default of 256, so that finding 128 at the next start shows it came from the
        // settings.
        setup.bufferSize = 128;
        ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), "");
        processorOf (*holder).state = "kit: snare";
        holder->savePluginState();
        // The holder ends before the settings are saved, so that anything it stores on its way out
        // is in the file too.
        holder = nullptr;
        ASSERT_TRUE (settings->saveIfNeeded());
    }
    auto settings = openSettings();
    EXPECT_TRUE (settings->containsKey ("filterState"));
    const auto setup = settings->getXmlValue ("audioSetup");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "Fake");
    EXPECT_EQ (setup->getIntAttribute ("audioDeviceBufferSize"), 128);
    EXPECT_TRUE (settings->containsKey ("shouldMuteInput"));

    auto holder = makeHolder (settings.get());
    // A processor without a restored state says "defaults", as the next test shows, so this text
    // can only come from the file.
    EXPECT_EQ (processorOf (*holder).state, "kit: snare");
    EXPECT_EQ (holder->getDeviceManager().getAudioDeviceSetup().bufferSize, 128);
}

TEST_F (StandaloneHolderTest, WithoutSettingsNothingIsReadOrWritten)
{
    {
        auto settings = openSettings();
        // A state that could be restored is put in the file first, so that "defaults" below shows
        // it was not read.
        settings->setValue ("filterState", juce::MemoryBlock ("saved", 5).toBase64Encoding());
        ASSERT_TRUE (settings->saveIfNeeded());
    }
    const auto before = settingsFile().loadFileAsString();
    {
        // The holder also ends inside this block, so the comparison after it covers a write at
        // destruction as well as one from savePluginState().
        auto holder = makeHolder (nullptr);
        EXPECT_EQ (processorOf (*holder).state, "defaults");
        processorOf (*holder).state = "changed";
        holder->savePluginState();
    }
    EXPECT_EQ (settingsFile().loadFileAsString(), before);
}

TEST_F (StandaloneHolderTest, StoppingFadesTheOutputOver20msThenDetachesTheProcessor)
{
    auto holder = makeHolder (nullptr, true);
    auto& fake = *dynamic_cast<test::FakeAudioDevice*> (holder->getDeviceManager().getCurrentAudioDevice());
    // 4096 frames are 16 blocks of 256, so the recording holds a stretch at full level before the
    // fade.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return fake.recordedFrames.load() >= 4096; }));
    holder->stopPlaying();
    // Counted once stopPlaying() has returned. The 20 ms wait spans 3.75 blocks of 256 at 48000
    // Hz, time enough for a processor still attached to be called again.
    const int blocks = processorOf (*holder).blocks.load();
    test::runMessageLoopFor (std::chrono::milliseconds (20));
    EXPECT_EQ (processorOf (*holder).blocks.load(), blocks) << "the processor is detached";
    // The device is stopped before its recording is read, so that its thread no longer adds to it.
    fake.stop();
    // At 48000 Hz the fade is 960 samples long and so ends inside its fourth block. The levels 1
    // and 2 are the processor's constant values on the main pair.
    test::expectStopFade (fake.recorded[0], fake.recordedFrames.load(), 1.0f, 48000.0, 256);
    test::expectStopFade (fake.recorded[1], fake.recordedFrames.load(), 2.0f, 48000.0, 256);
}
} // namespace
} // namespace halvek
