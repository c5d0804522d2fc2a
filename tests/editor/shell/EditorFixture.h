// A drum processor over the render tests' generated kit, a minimal skin beside the kit, and editors
// driven tick by tick as their timer would.
#pragma once

#include "editor/shell/DrumEditor.h"
#include "tests/editor/support/EditorChecks.h"
#include "tests/processor/drum/DrumFixture.h"
#include "tests/support/MessageLoop.h"

#include <chrono>
#include <thread>

namespace halvek::drums::testing
{
class EditorTest : public DrumProcessorTest
{
protected:
    // The skin the kit at kitPath() finds: its sibling folder "skin".
    juce::File skinFile() const { return env.root().getChildFile ("skin/skin.json"); }

    // Writes a file of the skin's folder (relative to it), making its folders.
    void writeSkinFile (const std::string& relative, const std::string& bytes)
    {
        const auto file = skinFile().getParentDirectory().getChildFile (juce::String (relative));
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    }

    // A skin of this canvas and these pages, nothing else.
    void writeSkin (int width, int height, const juce::StringArray& pages)
    {
        juce::String list;
        for (const auto& p : pages)
            list << (list.isEmpty() ? "" : ", ") << "{\"id\": \"" << p << "\"}";
        writeSkinFile ("skin.json", ("{\"format\": \"halvek-skin\", \"canvas\": [" + juce::String (width) + ", " +
                                     juce::String (height) + "], \"pages\": [" + list + "]}").toStdString());
    }

    static void load (DrumProcessor& processor, const std::string& path)
    {
        processor.loadKit (juce::String (path));
        ASSERT_TRUE (processor.waitForKit (60.0));
        ASSERT_NE (processor.kitHost_.current(), nullptr) << processor.kitHost_.lastError();
    }

    // Ticks the editor (and every sixth time the processor) until the condition holds.
    static bool tickUntil (DrumEditor& editor, const std::function<bool()>& done,
                           std::chrono::seconds limit = std::chrono::seconds (20))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (int n = 0; std::chrono::steady_clock::now() < end; ++n)
        {
            editor.timerCallback();
            if (done())
                return true;
            test::runMessageLoopFor (std::chrono::milliseconds (5));
        }
        return false;
    }

    // A processor playing the kit at kitPath() with an 800 x 500 skin of these pages, and an open
    // editor that shows the skin (the editor goes first).
    struct Opened
    {
        std::unique_ptr<TestDrumProcessor> processor;
        std::unique_ptr<DrumEditor> editor;
    };

    Opened openOnSkin (const juce::StringArray& pages)
    {
        writeSkin (800, 500, pages);
        Opened opened;
        opened.processor = makeProcessor (256);
        load (*opened.processor, kitPath());
        opened.editor = std::make_unique<DrumEditor> (*opened.processor);
        opened.editor->open();
        auto& editor = *opened.editor;
        EXPECT_TRUE (tickUntil (editor, [&] { return editor.skin() != nullptr; }));
        return opened;
    }

    static bool logged (DrumProcessor& processor, const juce::String& text)
    {
        const auto& lines = processor.log_.lines();
        return std::any_of (lines.begin(), lines.end(), [&] (const juce::String& l) { return l.contains (text); });
    }

    static int countLogged (DrumProcessor& processor, const juce::String& text)
    {
        const auto& lines = processor.log_.lines();
        return (int) std::count_if (lines.begin(), lines.end(), [&] (const juce::String& l) { return l.contains (text); });
    }
};
} // namespace halvek::drums::testing
