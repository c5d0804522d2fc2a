// The product in the standalone program's own window, as kiru-vazez starts it: the holder over the
// program's settings file (the processor's state restored from "filterState"), a scripted audio
// device whose blocks the test renders when it wants, and the main window showing the product's
// editor. A quit saves the state as the program's quit does, and the next start reads it back.
#pragma once

#include "editor/menu/MenuAutomation.h"
#include "editor/shell/TestId.h"
#include "product/editor/KiruEditor.h"
#include "product/processor/KiruProcessor.h"
#include "product/standalone/StandaloneWindow.h"
#include "tests/editor/support/PeerMouse.h"
#include "tests/processor/drum/DrumFixture.h"
#include "tests/product/standalone/FakeAudioDevice.h"
#include "tests/support/MessageLoop.h"

#include <cstdlib>

namespace halvek::drums::testing
{
class KiruProgramFixture : public DrumProcessorTest
{
protected:
    void SetUp() override
    {
        ::setenv ("KIRU_VAZEZ_GROOVES", "", 1);
        DrumProcessorTest::SetUp();
        KiruEditor::splashShown = false;
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        mouse.reset();
        window.reset();
        settings.reset();
    }

    // Starts the program: the window over a new holder that reads the settings file.
    void start()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Kiru Vazez";
        settings = std::make_unique<juce::PropertiesFile> (env.root().getChildFile ("settings/Kiru Vazez.settings"),
                                                           options);
        halvek::test::FakeDeviceSpec spec;
        spec.rates = {RenderKit::rate};
        spec.bufferSizes = {256};
        spec.defaultBufferSize = 256;
        spec.runThread = false; // blocks come when the test renders them
        spec.recordFrames = 256;
        auto holder = std::make_unique<juce::HalvekStandaloneHolder> (
            settings.get(), [] { return std::unique_ptr<juce::AudioProcessor> (createPluginFilter()); },
            [spec] (juce::AudioDeviceManager& manager)
            { manager.addAudioDeviceType (std::make_unique<halvek::test::FakeAudioDeviceType> (spec)); });
        window = std::make_unique<juce::HalvekStandaloneWindow> ("Kiru Vazez", juce::Colours::black, std::move (holder));
        ASSERT_NE (editor(), nullptr) << "the window shows the product's editor";
        mouse = std::make_unique<halvek::test::PeerMouse> (*window);
    }

    // Quits as the program does: the state saved into the settings file, then the window closed.
    void quit()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        window->getHolder().savePluginState();
        mouse.reset();
        window.reset();
        ASSERT_TRUE (settings->saveIfNeeded());
        settings.reset();
    }

    KiruProcessor& processor() { return *dynamic_cast<KiruProcessor*> (window->getHolder().getProcessor()); }
    KiruEditor* editor() { return dynamic_cast<KiruEditor*> (window->getContentComponent()); }

    // One block of the device through the program's audio callback.
    void renderDeviceBlock()
    {
        if (auto* device = dynamic_cast<halvek::test::FakeAudioDevice*> (
                window->getHolder().getDeviceManager().getCurrentAudioDevice()))
            device->renderBlock();
    }

    // The editor's ticks, the message loop (the processor's 10 Hz timer) and device blocks, until
    // the condition holds.
    bool runUntil (const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds (30))
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end)
        {
            renderDeviceBlock();
            editor()->timerCallback();
            if (done())
                return true;
            halvek::test::runMessageLoopFor (std::chrono::milliseconds (5));
        }
        return false;
    }

    juce::Component& byTestId (const juce::String& id) { return halvek::test::requireByTestId (*editor(), id); }
    juce::Component* findTestId (const juce::String& id) { return halvek::test::findByTestId (*editor(), id); }

    // A click at the centre of a component, through the window's peer.
    void clickOn (juce::Component& c)
    {
        mouse->click (window->getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat()));
    }

    // A key pressed in the window, delivered as the window system delivers it.
    void press (const juce::KeyPress& key) { window->getPeer()->handleKeyPress (key); }

    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<juce::HalvekStandaloneWindow> window;
    std::unique_ptr<halvek::test::PeerMouse> mouse;
};
} // namespace halvek::drums::testing
