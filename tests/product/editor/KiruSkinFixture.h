// The product skin as the build draws it, installed beside the only product kit (the render kit,
// its map also named "GM", with a groove in the product's grooves folder) and shown by the
// product's editor, with the page opened by a click on its tab. A test may add to the kit before it
// is written.
#pragma once

#include "editor/look/Dialog.h"
#include "editor/menu/MenuAutomation.h"
#include "fx/catalogue/InsertCatalogue.h"
#include "grooves/testing/MidiBytes.h"
#include "skin/view/SkinView.h"
#include "tests/editor/support/EditorChecks.h"
#include "tests/product/editor/KiruEditorFixture.h"

#include <algorithm>

namespace halvek::drums::testing
{
inline const juce::File builtSkin{HALVEK_PRODUCT_SKIN};
inline const juce::File skinArtefacts{HALVEK_SKIN_ARTEFACTS};

// Kicks at the given ticks of a one-bar MIDI file at 480 ticks a quarter.
inline std::string kicksAt (std::initializer_list<std::uint32_t> ticks)
{
    TrackBytes track;
    std::uint32_t at = 0;
    for (const auto t : ticks)
    {
        track.noteOn (t - at, 36, 100).noteOff (60, 36);
        at = t + 60;
    }
    track.endOfTrack (4 * 480 - at);
    return MidiFileBytes{0, 480, 6, {}, {track}, {}}.bytes();
}

class KiruSkinFixture : public KiruEditorFixture
{
protected:
    void SetUp() override
    {
        KiruEditorFixture::SetUp();
        ASSERT_TRUE (builtSkin.getChildFile ("skin.json").existsAsFile())
            << "no product skin at " << builtSkin.getFullPathName();
        // The render kit, its map also under the name "GM", the map grooves are written for.
        writeKit (KiruProcessor::groove,
                  [this] (auto& json)
                  {
                      auto gm = json.at ("mappings").at (0);
                      gm["name"] = "GM";
                      json["mappings"].push_back (gm);
                      addToKit (json);
                  });
        // One groove in the product's grooves folder (which serves its kits), written before the
        // kit is read.
        const auto grooves = env.root().getChildFile ("product-grooves");
        ::setenv ("KIRU_VAZEZ_GROOVES", grooves.getFullPathName().toRawUTF8(), 1);
        const auto groove = grooves.getChildFile ("Rock").getChildFile ("Straight.mid");
        ASSERT_TRUE (groove.getParentDirectory().createDirectory());
        const auto bytes = kicksAt ({0, 720});
        ASSERT_TRUE (groove.replaceWithData (bytes.data(), bytes.size()));
        const auto folder = juce::File (kitFile (KiruProcessor::groove)).getSiblingFile ("skin");
        ASSERT_TRUE (builtSkin.copyDirectoryTo (folder));
        makeProcessor();
        // The mixer compares exact levels: no humanized velocities.
        processor->parameters.humanize->setValueNotifyingHost (0.0f);
        settleKit();
        openEditor();
        ASSERT_TRUE (tickUntil ([&] { return pageShown().isNotEmpty(); })) << "the product skin shows";
    }

    // Pieces, triggers or mappings a test adds to the kit (samples go below env.root()/"Samples").
    virtual void addToKit (Json&) {}

    halvek::drums::skin::SkinView& view()
    {
        return dynamic_cast<halvek::drums::skin::SkinView&> (*editor->skin());
    }

    juce::String pageShown()
    {
        auto* view = dynamic_cast<halvek::drums::skin::SkinView*> (editor->skin());
        return view != nullptr && view->pageRecord() != nullptr ? juce::String (view->pageRecord()->id)
                                                                : juce::String();
    }

    // A click on the page's tab, then the editor's ticks until the page is built.
    void openPage (const juce::String& page)
    {
        clickOn (byTestId ("tabs." + page));
        ASSERT_TRUE (tickUntil ([&] { return pageShown() == page; }))
            << "the tab opens the " << page << " page";
        for (int i = 0; i < 3; ++i)
            editor->timerCallback();
    }

    // The master's left channel for `frames` frames with a hit of `note` at the start.
    std::vector<float> hit (int note, int frames = 19200)
    {
        return run (*processor, frames, 256, {noteOn (0, note, 100)})[0];
    }

    // The editor as it looks now, kept under the build's artefacts.
    void keepSnapshot (const juce::String& name, float scale = 1.0f)
    {
        ASSERT_TRUE (skinArtefacts.createDirectory());
        const auto image = halvek::test::checkedSnapshot (*editor, scale);
        const auto file = skinArtefacts.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    // The rows of the menu a click on the control opened.
    std::vector<halvek::e2e::MenuEntry> menuOf (const juce::String& id)
    {
        halvek::e2e::openMenuEntries().clear();
        clickOn (byTestId (id));
        tickUntil ([] { return !halvek::e2e::openMenuEntries().empty(); }, std::chrono::seconds (2));
        return halvek::e2e::openMenuEntries();
    }

    // Opens the control's menu and runs its row at the path; false when it has none enabled.
    bool pick (const juce::String& id, const juce::String& path)
    {
        const auto rows = menuOf (id);
        juce::PopupMenu::dismissAllActiveMenus();
        for (const auto& row : rows)
            if (row.path == path && row.enabled)
            {
                row.action();
                return true;
            }
        ADD_FAILURE() << "no row " << path << " in the menu of " << id;
        return false;
    }

    // The dialog over the editor with that title, once the ticks brought it (at once without
    // `wait`); null when none came.
    halvek::Dialog* dialogTitled (const juce::String& title, bool wait = true)
    {
        halvek::Dialog* found = nullptr;
        std::function<void (juce::Component&)> find = [&] (juce::Component& c)
        {
            if (auto* d = dynamic_cast<halvek::Dialog*> (&c);
                d != nullptr && d->title == title && d->isShowing())
                found = d;
            for (auto* child : c.getChildren())
                find (*child);
        };
        find (*editor);
        if (found == nullptr && wait)
            tickUntil (
                [&]
                {
                    find (*editor);
                    return found != nullptr;
                },
                std::chrono::seconds (3));
        return found;
    }

    // Answers every dialog the ticks bring with its "OK" (the notices the editor shows) and answers
    // their titles.
    juce::StringArray answerNotices()
    {
        juce::StringArray titles;
        for (int round = 0; round < 20; ++round)
        {
            halvek::Dialog* shown = nullptr;
            std::function<void (juce::Component&)> find = [&] (juce::Component& c)
            {
                if (auto* d = dynamic_cast<halvek::Dialog*> (&c); d != nullptr && d->isShowing())
                    shown = d;
                for (auto* child : c.getChildren())
                    find (*child);
            };
            editor->timerCallback();
            halvek::test::runMessageLoopFor (std::chrono::milliseconds (10));
            find (*editor);
            if (shown != nullptr)
            {
                titles.add (shown->title + ": " + shown->message);
                answer (*shown, "OK");
            }
        }
        return titles;
    }

    // Clicks the dialog's button with that text.
    void answer (halvek::Dialog& dialog, const juce::String& button)
    {
        for (auto& b : dialog.buttonComponents)
            if (b->getButtonText() == button)
            {
                clickOn (*b);
                return;
            }
        ADD_FAILURE() << "no button " << button << " in " << dialog.title;
    }

    // Lets the mixer's ramps and the last hit's tail die away.
    void settle() { run (*processor, 48000, 256); }

    // The insert kind chosen by name in the first slot's menu, opened by a click, until the
    // control of its panel shows.
    void chooseForFirstSlot (const char* key, const char* panelControl)
    {
        const juce::String kind (halvek::fx::findInsertKind (key)->displayName);
        clickOn (byTestId ("effects.slot0.kind"));
        ASSERT_TRUE (tickUntil ([] { return !halvek::e2e::openMenuEntries().empty(); }))
            << "the slot's menu opens";
        const auto entries = halvek::e2e::openMenuEntries();
        const auto row =
            std::find_if (entries.begin(), entries.end(), [&] (const auto& e) { return e.path == kind; });
        ASSERT_NE (row, entries.end()) << "no row " << kind;
        row->action();
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (tickUntil (
            [&] { return findTestId (panelControl) != nullptr && findTestId (panelControl)->isVisible(); }))
            << "the insert's panel shows " << panelControl;
    }
};
} // namespace halvek::drums::testing
