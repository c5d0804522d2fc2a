// The product's processor over the only installed kit "TeskGroove" (with a plain skin beside it)
// and the product's editor it makes, in a window of its own, driven tick by tick and by pointer
// events through the window's peer.
#pragma once

#include "editor/shell/TestId.h"
#include "product/editor/KiruEditor.h"
#include "product/processor/KiruProcessor.h"
#include "tests/editor/support/PeerMouse.h"
#include "tests/processor/drum/DrumFixture.h"
#include "tests/processor/drum/SettleKit.h"
#include "tests/support/MessageLoop.h"

#include <cstdlib>

namespace kiru::testing
{
using halvek::drums::testing::RenderKit;

class KiruEditorTest : public halvek::drums::testing::DrumProcessorTest
{
protected:
    void SetUp() override
    {
        ::setenv ("KIRU_VAZEZ_GROOVES", "", 1);
        DrumProcessorTest::SetUp();
        writeKit (KiruProcessor::groove, [] (auto&) {});
        // A plain skin of the product's content size beside the kit.
        const auto skin = juce::File (kitFile (KiruProcessor::groove)).getSiblingFile ("skin").getChildFile ("skin.json");
        ASSERT_TRUE (skin.getParentDirectory().createDirectory());
        ASSERT_TRUE (skin.replaceWithText (R"({"format": "halvek-skin", "canvas": [1000, 630], "pages": [{"id": "main"}]})"));
        processor.reset (dynamic_cast<KiruProcessor*> (createPluginFilter()));
        ASSERT_NE (processor, nullptr);
        processor->setNonRealtime (true);
        processor->prepareToPlay (RenderKit::rate, 256);
        ASSERT_TRUE (halvek::drums::testing::tickProcessorUntil (
            *processor, [&] { return halvek::drums::testing::kitSettled (*processor); }, std::chrono::seconds (30)));

        editor.reset (dynamic_cast<KiruEditor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr) << "the product's processor makes the product's editor";
        editor->addToDesktop (0);
        mouse = std::make_unique<halvek::test::PeerMouse> (*editor);
        editor->setVisible (true);
        ASSERT_TRUE (tickUntil ([&] { return editor->skin() != nullptr; })) << "the kit's skin shows";
    }

    // Ticks the editor as its timer would until the condition holds.
    bool tickUntil (const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (std::chrono::steady_clock::now() < end)
        {
            editor->timerCallback();
            if (done())
                return true;
            halvek::test::runMessageLoopFor (std::chrono::milliseconds (5));
        }
        return false;
    }
    void TearDown() override
    {
        if (editor != nullptr)
        {
            juce::PopupMenu::dismissAllActiveMenus();
            editor->removeFromDesktop();
            processor->editorBeingDeleted (editor.get());
        }
        mouse.reset();
        editor.reset(); // before the processor it shows
        processor.reset();
    }

    juce::Component& byTestId (const juce::String& id) { return halvek::test::requireByTestId (*editor, id); }

    // The centre of a key, `down` of the way from its top, in the editor's coordinates.
    juce::Point<float> key (int note, float down = 0.5f)
    {
        auto& keyboard = dynamic_cast<juce::MidiKeyboardComponent&> (byTestId ("keys.keyboard"));
        const auto r = keyboard.getRectangleForKey (note);
        return editor->getLocalPoint (&keyboard, juce::Point<float> (r.getCentreX(), r.getY() + r.getHeight() * down));
    }

    // The mouse at a point of the editor, its left button down or up.
    void send (juce::Point<float> p, bool down) { down ? mouse->drag (p) : mouse->release (p); }

    std::vector<float> block() { return run (*processor, 256, 256)[0]; }

    // The area of a component in the editor's coordinates.
    juce::Rectangle<int> areaOf (juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()); }

    std::unique_ptr<KiruProcessor> processor;
    std::unique_ptr<KiruEditor> editor;
    std::unique_ptr<halvek::test::PeerMouse> mouse;
};
} // namespace kiru::testing
