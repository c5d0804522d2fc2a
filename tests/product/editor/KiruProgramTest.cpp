// The product as the program runs it, in its own window over a scripted audio device, driven by
// pointer and keys: every header and mixer value and the sound come back after a quit and a start
// (the device plays its first block before the first tick, as the program's does); undo and redo
// in the header and by Ctrl+Z and Ctrl+Shift+Z take a drag back and forth, control and sound; the
// snapshot slots keep their own values; a kit button of a kit that is not installed leaves the
// playing kit playing and says why; the welcome movie is found where set-up installs it, a missing
// one is logged as not found, and Escape closes the splash and the About box; a kit measured by an
// earlier run shows no splash; a factory groove with ORIG BPM on plays at its own tempo; and the
// Drums page shows controls only for the microphones the selected piece records.
#include "editor/look/Dialog.h"
#include "editor/look/DialogOverlay.h"
#include "fx/catalogue/InsertCatalogue.h"
#include "product/editor/AboutBox.h"
#include "product/header/HeaderControls.h"
#include "skin/browser/FileBrowser.h"
#include "skin/view/SkinView.h"
#include "tests/content/support/PlayableKit.h"
#include "tests/processor/drum/SettleKit.h"
#include "tests/product/editor/KiruProgramFixture.h"

#include <cmath>

namespace
{
using halvek::drums::testing::noteOn;
using halvek::drums::testing::RenderKit;

const juce::File builtSkin{HALVEK_PRODUCT_SKIN};

class KiruProgramTest : public halvek::drums::testing::KiruProgramFixture
{
protected:
    // A product kit (TeskGroove unless named), with the product skin beside it. Its channels
    // are named as the product's kits name them, which the skin's controls are bound to: the
    // stems after the buses they feed, the returns "reverb_short" and "reverb_long".
    void installKit (const char* name = KiruProcessor::groove, const char* startPreset = nullptr,
                     std::function<void (halvek::sampler::testing::Json&)> more = {})
    {
        writeKit (name,
                  [startPreset, more] (halvek::sampler::testing::Json& kit)
                  {
                      if (startPreset != nullptr)
                          kit["startPreset"] = startPreset;
                      // The map the factory grooves are written for, under its name.
                      auto gm = kit.at ("mappings").at (0);
                      gm["name"] = "GM";
                      kit["mappings"].push_back (gm);
                      renameIn (kit["returns"], "verb", "reverb_short");
                      auto second = kit["returns"][0];
                      second["id"] = second["name"] = "reverb_long";
                      kit["returns"].push_back (second);
                      for (auto& piece : kit["pieces"])
                          for (auto& stem : piece["stems"])
                              renameIn (piece, stem["id"].get<std::string>(), stem["bus"].get<std::string>());
                      if (more)
                          more (kit);
                  });
        ASSERT_TRUE (builtSkin.copyDirectoryTo (juce::File (kitFile (name)).getSiblingFile ("skin")));
    }

    // Every key and string of the value equal to `from` becomes `to`.
    static void renameIn (halvek::sampler::testing::Json& value, const std::string& from,
                          const std::string& to)
    {
        if (value.is_string() && value.get<std::string>() == from)
            value = to;
        if (value.is_array())
            for (auto& item : value)
                renameIn (item, from, to);
        if (!value.is_object())
            return;
        if (value.contains (from))
        {
            value[to] = value[from];
            value.erase (from);
        }
        for (auto& [key, item] : value.items())
            renameIn (item, from, to);
    }

    // The welcome movie where set-up installs it: the user's data folder, not in the data dirs.
    void installMovie()
    {
        const auto folder = env.dataHome().getChildFile ("halvek/Kiru Vazez");
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (
            juce::File (HALVEK_WELCOME_MOVIE_PATH).copyFileTo (folder.getChildFile ("welcome.hmovie")));
    }

    // Starts the program and waits until its kit plays and the skin shows a page.
    void startOverKit()
    {
        start();
        ASSERT_TRUE (runUntil (
            [&] { return halvek::drums::testing::kitSettled (processor()) && pageShown().isNotEmpty(); }))
            << "the kit loads and its skin shows";
    }

    // Waits until the first start's kit is loaded and measured, quits, and starts as a new process
    // would: the splash is decided at once and none shows.
    void startAgainOnceMeasured()
    {
        ASSERT_TRUE (runUntil (
            [&]
            {
                const auto* kit = processor().kitHost_.current();
                return halvek::drums::testing::kitSettled (processor()) && kit != nullptr &&
                       kit->measuringEnded.load();
            }))
            << "the kit is loaded and measured";
        quit();

        KiruEditor::splashShown = false; // a new process
        start();
        EXPECT_TRUE (editor()->splashDecisionTaken());
        EXPECT_EQ (editor()->splashComponent(), nullptr)
            << "the measure cache on disk says the kit was measured";
    }

    juce::String pageShown()
    {
        auto* view = dynamic_cast<halvek::drums::skin::SkinView*> (editor()->skin());
        return view != nullptr && view->pageRecord() != nullptr ? juce::String (view->pageRecord()->id)
                                                                : juce::String();
    }

    void openPage (const juce::String& page)
    {
        clickOn (byTestId ("tabs." + page));
        ASSERT_TRUE (runUntil ([&] { return pageShown() == page; }))
            << "the tab opens the " << page << " page";
        for (int i = 0; i < 3; ++i)
            editor()->timerCallback();
    }

    // A drag by the pointer from the control's centre, in ten steps.
    void dragBy (const juce::String& id, float dx, float dy)
    {
        auto& c = byTestId (id);
        const auto from = window->getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat());
        mouse->press (from);
        for (int step = 1; step <= 10; ++step)
            mouse->drag (from.translated (dx * (float)step / 10.0f, dy * (float)step / 10.0f));
        mouse->release (from.translated (dx, dy));
        editor()->timerCallback();
    }

    // What a control shows: a slider's value, a button's state.
    double shown (const juce::String& id)
    {
        auto& c = byTestId (id);
        if (auto* slider = dynamic_cast<juce::Slider*> (&c))
            return slider->getValue();
        if (auto* button = dynamic_cast<juce::Button*> (&c))
            return button->getToggleState() ? 1.0 : 0.0;
        ADD_FAILURE() << id << " shows no value";
        return 0.0;
    }

    // The crash's sustained level on the left channel, a frame inside the hit (its samples are
    // flat), with its tail let die away afterwards.
    float crashLevel()
    {
        auto& p = processor();
        run (p, 48000, 256);
        const auto out = run (p, 4800, 256, {noteOn (0, RenderKit::crashNote, 100)});
        run (p, 48000, 256);
        return out[0][200];
    }

    // Picks an item of the header's menu, opened by a click on its button: the menu closes, then
    // the item's action runs, as a pick does.
    void chooseFromMenu (const juce::String& item)
    {
        clickOn (byTestId ("header.settings"));
        ASSERT_TRUE (runUntil ([] { return !halvek::e2e::openMenuEntries().empty(); })) << "the menu opens";
        std::function<void()> action;
        for (const auto& entry : halvek::e2e::openMenuEntries())
            if (entry.path == item)
                action = entry.action;
        juce::PopupMenu::dismissAllActiveMenus();
        runUntil ([] { return halvek::e2e::openMenuEntries().empty(); });
        ASSERT_TRUE (action) << "no item " << item;
        action();
    }
};

// The controls the restart test moves and reads, page by page, and what the pointer does to each.
struct Edit
{
    const char* page; // empty: the header
    const char* id;
    float dx, dy; // a drag; (0, 0) is a click
};

const Edit edits[] = {
    {"", "header.master", -40.0f, 0.0f},
    {"mixer", "mixer.bus.close.level", 0.0f, 20.0f},
    {"mixer", "mixer.bus.close.pan", 0.0f, -30.0f},
    {"mixer", "mixer.bus.close.send.short", 0.0f, -40.0f},
    {"mixer", "mixer.bus.oh.mute", 0.0f, 0.0f},
    {"mixer", "mixer.bus.close.solo", 0.0f, 0.0f},
    {"mixer", "mixer.return.reverb_short.level", 0.0f, -40.0f},
    {"drums", "drums.piece.crash.level", 0.0f, 15.0f},
    {"drums", "drums.piece.kick.mute", 0.0f, 0.0f},
    {"drums", "drums.mic.kick.close.level", 0.0f, -30.0f},
};

TEST_F (KiruProgramTest, EveryHeaderAndMixerValueAndTheSoundComeBackAfterAQuitAndAStart)
{
    installKit();
    startOverKit();
    processor().parameters.humanize->setValueNotifyingHost (0.0f); // exact levels
    const float before = crashLevel();
    ASSERT_GT (std::abs (before), 0.01f);

    // Slot B, the next preset, then every edit there, by the pointer.
    clickOn (byTestId ("header.slot.b"));
    auto& preset = editor()->productHeader().presetButton();
    const auto firstPreset = preset.text();
    clickOn (byTestId ("header.preset.next"));
    ASSERT_TRUE (runUntil ([&] { return preset.text() != firstPreset; })) << "the next preset loads";
    std::map<juce::String, double> moved;
    for (const auto& edit : edits)
    {
        if (*edit.page != 0)
            openPage (edit.page);
        const double was = shown (edit.id);
        if (edit.dx == 0.0f && edit.dy == 0.0f)
        {
            clickOn (byTestId (edit.id));
            editor()->timerCallback();
        }
        else
            dragBy (edit.id, edit.dx, edit.dy);
        moved[edit.id] = shown (edit.id);
        EXPECT_NE (moved[edit.id], was) << edit.id << " moved";
    }
    // An insert in the close bus's first slot, chosen from the slot's menu on the Effects page.
    openPage ("effects");
    clickOn (byTestId ("effects.channel.close"));
    clickOn (byTestId ("effects.slot0.kind"));
    ASSERT_TRUE (runUntil ([] { return !halvek::e2e::openMenuEntries().empty(); }))
        << "the slot's menu opens";
    const auto entries = halvek::e2e::openMenuEntries();
    const juce::String kind (halvek::fx::findInsertKind ("saturation")->displayName);
    const auto row =
        std::find_if (entries.begin(), entries.end(), [&] (const auto& e) { return e.path == kind; });
    ASSERT_NE (row, entries.end()) << "no row " << kind;
    row->action();
    juce::PopupMenu::dismissAllActiveMenus();
    const auto chainOfClose = [&] { return processor().inserts_.chains().at ("bus:close"); };
    ASSERT_EQ (chainOfClose().size(), 1u);
    const auto presetShown = preset.text();
    const float edited = crashLevel();
    ASSERT_GT (std::abs (edited), 0.001f);
    ASSERT_GT (std::abs (edited / before - 1.0f), 0.1f) << "the edits change the sound";
    quit();

    // The next start: its device plays a block before anything else runs.
    start();
    renderDeviceBlock();
    ASSERT_TRUE (runUntil (
        [&] { return halvek::drums::testing::kitSettled (processor()) && pageShown().isNotEmpty(); }));
    editor()->timerCallback();
    EXPECT_TRUE (editor()->productHeader().slotButton (1).selected) << "slot B is still the active one";
    EXPECT_EQ (editor()->productHeader().presetButton().text(), presetShown) << "the preset is the one left";
    ASSERT_EQ (chainOfClose().size(), 1u) << "the insert is back";
    EXPECT_EQ (chainOfClose().front().type, "saturation");
    for (const auto& edit : edits)
    {
        if (*edit.page != 0 && pageShown() != edit.page)
            openPage (edit.page);
        EXPECT_EQ (shown (edit.id), moved[edit.id]) << edit.id << " is back as it was left";
    }
    processor().parameters.humanize->setValueNotifyingHost (0.0f);
    EXPECT_NEAR (crashLevel() / edited, 1.0f, 0.001f) << "the instrument sounds as it was left";

    // Slot A kept the values it had before slot B took over (solo is no slot's: it goes first).
    openPage ("mixer");
    clickOn (byTestId ("mixer.bus.close.solo"));
    clickOn (byTestId ("header.slot.a"));
    openPage ("drums");
    EXPECT_EQ (shown ("drums.piece.crash.level"), 0.0);
    EXPECT_NEAR (crashLevel() / before, 1.0f, 0.001f) << "slot A sounds as the kit started";
}

TEST_F (KiruProgramTest, ADragThenUndoRestoresTheControlAndTheSoundAndRedoTakesTheDragAgain)
{
    installKit();
    startOverKit();
    processor().parameters.humanize->setValueNotifyingHost (0.0f);
    auto& header = editor()->productHeader();
    auto& undo = header.undoButton();
    auto& redo = header.redoButton();
    const int steps = processor().state_.undoCount();
    EXPECT_EQ (undo.isEnabled(), steps > 0);
    EXPECT_FALSE (redo.isEnabled()) << "nothing to redo yet";

    openPage ("mixer");
    const auto fader = juce::String ("mixer.bus.close.level");
    const double level = shown (fader);
    const float loud = crashLevel();
    dragBy (fader, 0.0f, 60.0f);
    const double lowered = shown (fader);
    ASSERT_LT (lowered, level);
    const float quiet = crashLevel();
    ASSERT_LT (std::abs (quiet), 0.9f * std::abs (loud)) << "the drag lowered the sound";
    EXPECT_EQ (processor().state_.undoCount(), steps + 1) << "a whole drag is one step";
    EXPECT_TRUE (undo.isEnabled());

    // Undo by the header's button: the fader and the sound are back.
    clickOn (undo);
    editor()->timerCallback();
    EXPECT_EQ (shown (fader), level);
    EXPECT_NEAR (crashLevel() / loud, 1.0f, 0.001f);
    EXPECT_TRUE (redo.isEnabled());
    EXPECT_EQ (redo.getTooltip(), "Redo " + processor().state_.redoLabels()[0]);

    // Redo by Ctrl+Shift+Z, undo by Ctrl+Z, in the window.
    press (
        juce::KeyPress ('Z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 'Z'));
    editor()->timerCallback();
    EXPECT_EQ (shown (fader), lowered);
    EXPECT_NEAR (crashLevel() / quiet, 1.0f, 0.001f);
    EXPECT_FALSE (redo.isEnabled()) << "nothing more to redo";
    press (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 'z'));
    editor()->timerCallback();
    EXPECT_EQ (shown (fader), level);

    // The master fader in the header: its drag is undone too.
    const double master = shown ("header.master");
    dragBy ("header.master", -40.0f, 0.0f);
    ASSERT_NE (shown ("header.master"), master);
    press (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 'z'));
    editor()->timerCallback();
    EXPECT_EQ (shown ("header.master"), master);
    EXPECT_NEAR (crashLevel() / loud, 1.0f, 0.001f);
}

TEST_F (KiruProgramTest, TheMicrophonesPanelShowsOnlyTheMicrophonesTheSelectedPieceRecords)
{
    // A room bus that no piece records into: the panel has no control for it.
    installKit (KiruProcessor::groove, nullptr,
                [] (halvek::sampler::testing::Json& kit)
                { kit["buses"].push_back (halvek::sampler::testing::busJson ("room", true)); });
    startOverKit();
    openPage ("drums");
    const auto shown = [&] (const juce::String& id)
    {
        const auto* control = findTestId (id);
        return control != nullptr && control->isShowing();
    };
    const auto select = [&] (const juce::String& piece)
    {
        clickOn (byTestId ("drums.piece." + piece + ".select"));
        editor()->timerCallback();
    };

    for (const char* piece : {"kick", "crash"})
    {
        SCOPED_TRACE (piece);
        select (piece);
        const juce::String mic = juce::String ("drums.mic.") + piece;
        for (const char* control :
             {".close.level", ".close.level.value", ".oh.level", ".oh.invert", ".oh.delay"})
            EXPECT_TRUE (shown (mic + control)) << control;
        for (const char* control : {".room.level", ".room.level.value", ".room.invert", ".room.delay"})
            EXPECT_FALSE (shown (mic + control)) << control << ": the piece records no room microphone";
    }
    EXPECT_FALSE (shown ("drums.mic.kick.close.level")) << "another piece's microphones are hidden";
}

TEST_F (KiruProgramTest, AFirstStartHasNothingToUndoAndAKitButtonIsOneStepBack)
{
    installKit();
    installKit (KiruProcessor::grande);
    startOverKit();
    auto& undo = editor()->productHeader().undoButton();
    const auto* first = processor().kitHost_.current();
    ASSERT_NE (first, nullptr);
    const juce::String firstPath (first->path);
    const auto firstName = processor().state_.kitName.get();
    EXPECT_EQ (processor().state_.undoCount(), 0) << "the kit the program starts with is no step; steps: "
                                                  << processor().state_.undoLabels().joinIntoString (", ");
    EXPECT_FALSE (undo.isEnabled());

    // Ctrl+Z has nothing to take back: the kit and its setting stay.
    press (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 'z'));
    for (int i = 0; i < 5; ++i)
        runUntil ([] { return false; }, std::chrono::seconds (0));
    EXPECT_EQ (processor().kitHost_.current(), first);
    EXPECT_EQ (processor().state_.kitName.get(), firstName);
    EXPECT_EQ (processor().state_.kitPath.get(), firstPath);

    // The other kit's button is a step, and undo goes back to the first kit.
    const juce::String other =
        firstName == KiruProcessor::groove ? KiruProcessor::grande : KiruProcessor::groove;
    clickOn (byTestId ("header.kit." + other.toLowerCase()));
    ASSERT_TRUE (runUntil (
        [&] {
            return processor().state_.kitName.get() == other &&
                   halvek::drums::testing::kitSettled (processor());
        }));
    editor()->timerCallback();
    ASSERT_TRUE (undo.isEnabled());
    EXPECT_EQ (undo.getTooltip(), "Undo Load kit");
    clickOn (undo);
    ASSERT_TRUE (runUntil (
        [&]
        {
            return processor().state_.kitName.get() == firstName &&
                   halvek::drums::testing::kitSettled (processor());
        }));
    EXPECT_EQ (juce::String (processor().kitHost_.current()->path), firstPath);
}

TEST_F (KiruProgramTest, AKitButtonOfAKitThatIsNotInstalledLeavesThePlayingKitPlayingAndSaysWhy)
{
    installKit();
    startOverKit();
    processor().parameters.humanize->setValueNotifyingHost (0.0f);
    const float level = crashLevel();
    ASSERT_GT (std::abs (level), 0.01f);
    const auto* playing = processor().kitHost_.current();

    clickOn (byTestId ("header.kit.teskgrande"));
    ASSERT_TRUE (runUntil (
        [&] { return editor()->kitManagerPage().currentMode() == kiru::KiruContentPanel::kitNeeded; }))
        << "Manage Kits opens on the kit that is not here";
    for (int i = 0; i < 20; ++i)
        runUntil ([] { return false; }, std::chrono::seconds (0));
    EXPECT_EQ (processor().kitHost_.current(), playing) << "nothing was unloaded";
    EXPECT_EQ (processor().state_.kitName.get(), KiruProcessor::groove);
    EXPECT_NEAR (crashLevel() / level, 1.0f, 0.001f) << "the kit still sounds";
}

TEST_F (KiruProgramTest, AKitButtonOfAnInstalledKitLoadsItAndTheButtonOfThePlayingKitChangesNothing)
{
    installKit();
    installKit (KiruProcessor::grande);
    startOverKit();
    clickOn (byTestId ("header.kit.teskgroove"));
    ASSERT_TRUE (runUntil ([&] { return halvek::drums::testing::kitSettled (processor()); }));
    const auto* playing = processor().kitHost_.current();
    const auto playingName = processor().state_.kitName.get();

    // The playing kit's own button: it stays loaded as it is.
    clickOn (
        byTestId (playingName == KiruProcessor::groove ? "header.kit.teskgroove" : "header.kit.teskgrande"));
    for (int i = 0; i < 20; ++i)
        runUntil ([] { return false; }, std::chrono::seconds (0));
    EXPECT_EQ (processor().kitHost_.current(), playing);

    // The other one loads.
    const juce::String other =
        playingName == KiruProcessor::groove ? KiruProcessor::grande : KiruProcessor::groove;
    clickOn (byTestId ("header.kit." + other.toLowerCase()));
    ASSERT_TRUE (runUntil (
        [&]
        {
            const auto* kit = processor().kitHost_.current();
            return kit != nullptr && kit != playing && halvek::drums::testing::kitSettled (processor());
        }));
    EXPECT_EQ (processor().state_.kitName.get(), other);
    EXPECT_EQ (findTestId ("dialog"), nullptr) << "no notice";
}

TEST_F (KiruProgramTest, AKitButtonAppliesTheNewKitsStartPresetAsTheStartUpKitGetsItsOwn)
{
    // Both kits start with "Default": each kit's factory preset "Studio - Default".
    installKit (KiruProcessor::groove, "Default");
    installKit (KiruProcessor::grande, "Default");
    startOverKit();
    const auto activePreset = [&]
    {
        auto& presets = processor().presets_;
        return presets.slotRecords()[(std::size_t)processor().state_.activeSlot()].id.toText();
    };
    const auto shownPreset = [&]
    {
        editor()->timerCallback();
        return dynamic_cast<kiru::PresetButton&> (byTestId ("header.preset")).text();
    };
    const auto first = processor().state_.kitName.get();
    EXPECT_EQ (activePreset(), "factory:Factory/" + first + "/Studio - Default");
    EXPECT_EQ (shownPreset(), "Default");

    const juce::String other = first == KiruProcessor::groove ? KiruProcessor::grande : KiruProcessor::groove;
    const auto* playing = processor().kitHost_.current();
    const auto swapped = [&]
    {
        return runUntil (
            [&]
            {
                const auto* kit = processor().kitHost_.current();
                return kit != nullptr && kit != playing && halvek::drums::testing::kitSettled (processor());
            });
    };
    clickOn (byTestId ("header.kit." + other.toLowerCase()));
    ASSERT_TRUE (swapped());
    EXPECT_EQ (processor().state_.kitName.get(), other);
    EXPECT_EQ (activePreset(), "factory:Factory/" + other + "/Studio - Default")
        << "the new kit's start preset, not the old kit's record";
    EXPECT_EQ (shownPreset(), "Default") << "unmodified";
}

TEST_F (KiruProgramTest, AFirstStartFindsTheWelcomeMovieWhereSetUpPutsItAndEscapeClosesTheSplash)
{
    installMovie();
    start(); // no kit: the welcome
    ASSERT_TRUE (runUntil (
        [&] { return editor()->splashComponent() != nullptr && editor()->splashComponent()->isShowing(); }))
        << "the movie in the user's data folder is found";
    auto* splash = editor()->splashComponent();
    EXPECT_EQ (splash->mode(), kiru::KiruSplash::Mode::Welcome);
    runUntil ([] { return false; }, std::chrono::seconds (0));
    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (splash->isClosing()) << "Escape closes the splash";
    // The fade takes fifteen editor ticks, each followed by a whole-window paint of veil, shadow
    // and fading parts: seconds apiece under a thread sanitizer on a loaded machine.
    EXPECT_TRUE (runUntil ([&] { return editor()->splashComponent() == nullptr; }, std::chrono::seconds (60)))
        << "the splash fades out and goes";
}

TEST_F (KiruProgramTest, AMissingWelcomeMovieIsLoggedAsNotFound)
{
    start();
    ASSERT_TRUE (runUntil ([&] { return editor()->splashDecisionTaken(); }));
    EXPECT_EQ (editor()->splashComponent(), nullptr);
    const auto expected = "welcome splash: " + kiru::welcomeMovieFile().getFullPathName() + ": not found";
    const auto& lines = processor().log_.lines();
    EXPECT_TRUE (std::any_of (lines.begin(), lines.end(),
                              [&] (const juce::String& line) { return line.endsWith (expected); }))
        << "no line \"" << expected << "\"";
}

TEST_F (KiruProgramTest, EscapeClosesTheAboutBoxAlsoWhenTheWindowHadNotTheFocus)
{
    start();
    chooseFromMenu ("About...");
    ASSERT_TRUE (runUntil ([&] { return findTestId ("about.export") != nullptr; })) << "the About box opens";
    // The box opened while the menu's window held the keyboard focus, so it could not take it; the
    // program's window gets the focus back afterwards.
    juce::Component::unfocusAllComponents();
    window->getPeer()->handleFocusGain();
    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (runUntil ([&] { return findTestId ("about.export") == nullptr; })) << "Escape closes it";
}

TEST_F (KiruProgramTest, AFactoryGrooveWithOrigBpmOnPlaysAtItsOwnTempo)
{
    installKit();
    startOverKit();
    processor().parameters.humanize->setValueNotifyingHost (0.0f);
    EXPECT_EQ (processor().state_.tempo.get(), 120.0f);
    openPage ("grooves");
    auto& browser = dynamic_cast<halvek::drums::skin::FileBrowser&> (byTestId ("grooves.browser"));
    const std::string groove = "Rock/Rock 96 Groove.mid";
    ASSERT_TRUE (runUntil (
        [&]
        {
            return std::find (browser.kitGrooves.begin(), browser.kitGrooves.end(), groove) !=
                   browser.kitGrooves.end();
        }))
        << "the factory grooves are installed and listed";

    // The Rock folder in the LIBRARY column, then a double click on the groove in its list.
    const auto cell = [&] (int column, int row)
    {
        const juce::Point<int> p (browser.columnX (column) + browser.columnWidths[(std::size_t)column] / 2,
                                  browser.topOf (browser.levelOfColumn (column)) + row * browser.rowHeight +
                                      browser.rowHeight / 2);
        return window->getLocalPoint (&browser, p).toFloat();
    };
    const auto rows = browser.libraryRows();
    const auto rock = std::find_if (rows.begin(), rows.end(), [] (const auto& r) { return r.id == "Rock"; });
    ASSERT_NE (rock, rows.end());
    mouse->click (cell (0, (int)(rock - rows.begin())));
    editor()->timerCallback();
    const auto listed = browser.groovesIn ("Rock", true);
    EXPECT_EQ (browser.countText ("Rock"), juce::String (listed.size()) + " grooves")
        << "the count is the rows'";
    EXPECT_EQ (listed.size(), 3u) << "each of the Rock folder's grooves is its own";
    const auto at = std::find (listed.begin(), listed.end(), groove);
    ASSERT_NE (at, listed.end());
    const auto row = cell (1, (int)(at - listed.begin()));
    mouse->move (row);
    mouse->click (row);
    mouse->click (row);
    ASSERT_TRUE (runUntil ([&] { return processor().parameters.groovePlay->get(); }))
        << "the double click plays it";
    EXPECT_EQ (processor().state_.groove.get(), juce::String (groove));

    // ORIG BPM on: the groove's own 96 BPM.
    if (shown ("grooves.origbpm") == 0.0)
        clickOn (byTestId ("grooves.origbpm"));
    ASSERT_TRUE (runUntil ([&] { return processor().state_.tempo.get() == 96.0f; }))
        << "the tempo follows the groove: " << processor().state_.tempo.get();

    // Its kicks lie on beats 1, 3 and 4 of each bar: 30000 frames a beat at 96 BPM.
    processor().parameters.groovePlay->setValueNotifyingHost (0.0f);
    run (processor(), 48000, 256);
    clickOn (byTestId ("grooves.play"));
    ASSERT_TRUE (runUntil ([&] { return processor().parameters.groovePlay->get(); }));
    const auto out = run (processor(), 125000, 256);
    const auto hits = halvek::drums::testing::onsets (out[0]);
    ASSERT_GE (hits.size(), 4u);
    EXPECT_EQ (hits[2] - hits[1], 30000) << "beats 3 and 4";
    EXPECT_EQ (hits[3] - hits[2], 30000) << "beat 4 and the next bar's first";
}

TEST_F (KiruProgramTest, AKitMeasuredByAnEarlierRunShowsNoSplash)
{
    installKit();
    installMovie();
    start();
    ASSERT_NE (editor()->splashComponent(), nullptr) << "the first start prepares the kit";
    EXPECT_EQ (editor()->splashComponent()->mode(), kiru::KiruSplash::Mode::Preparing);
    ASSERT_NO_FATAL_FAILURE (startAgainOnceMeasured());
    EXPECT_TRUE (runUntil ([&] { return pageShown().isNotEmpty(); })) << "the skin shows";
}

// The product's own kits are packed: their measure cache records no sample files, only what the
// measuring found (natural analyses, or nothing at all).
TEST_F (KiruProgramTest, APackedKitMeasuredByAnEarlierRunShowsNoSplash)
{
    halvek::test::writePlayableKit (env.kitsFolder().getChildFile ("TeskGroove.hkit"), KiruProcessor::groove);
    installMovie();
    start();
    ASSERT_NE (editor()->splashComponent(), nullptr) << "the first start prepares the kit";
    ASSERT_NO_FATAL_FAILURE (startAgainOnceMeasured());
}
} // namespace
