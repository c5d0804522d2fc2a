// Manage Kits in the product's editor, driven by clicks on its test ids through the window's peer,
// against a content server on 127.0.0.1 over HTTPS serving the two product kits cut into parts: the
// welcome form of a first start downloads both; a download paused, the program quit and started
// again, resumed; a download cancelled and the kit removed, each after its confirmation; a kit file
// located elsewhere; a read-only kits folder refused; the card of a kit asked for in the header;
// the manual installation steps when the server cannot be reached. Snapshots of every mode at
// scale 1 and 2 go to artefacts/kitmanager.
#include "tests/product/editor/KiruEditorFixture.h"

#include "content/downloads/KitCutter.h"
#include "content/downloads/KitDownloads.h"
#include "content/kitmanager/KitWidgets.h"
#include "kit/seal/ContentKey.h"
#include "tests/content/support/PlayableKit.h"
#include "tests/support/net/TestServers.h"

namespace
{
using Panel = kiru::KiruContentPanel;
// The name does three jobs: it is the catalogue entry, the stem of the kit file and, in lower
// case, the end of its test ids. TeskGrande gives TeskGrande.hkit and kits.tile.teskgrande.
constexpr const char* grandeKit = "TeskGrande";
constexpr const char* grooveKit = "TeskGroove";

// One answer in a server plan, as a JSON-like object. The returned var holds the new object by
// reference count, so nobody deletes it by hand.
juce::var planAnswer (std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    auto* made = new juce::DynamicObject();
    for (const auto& [name, value] : fields)
        made->setProperty (name, value);
    return juce::var (made);
}

// SetUp makes the content key, the kits, their parts and the catalogue, but starts no server. Each
// test sets KIRU_CONTENT_MANIFEST itself before it makes the processor, since the address differs
// between the tests.
class KiruKitManagerTest : public halvek::drums::testing::KiruEditorFixture
{
protected:
    halvek::test::TrustTestAuthority trust;
    // The document root of the plain server, and the folder the fault server's plan takes its
    // files from: content-v26.json at the top, the parts below "parts". The initialiser reads env,
    // which the base class has constructed by then.
    juce::File served = env.root().getChildFile ("served");
    // Filled by SetUp, one entry per kit. planStalling reads the part ids and sizes from here, so
    // it can only be called after SetUp.
    std::map<juce::String, halvek::drums::content::CutKit> cuts;

    void SetUp() override
    {
        KiruEditorFixture::SetUp();
        // Every test gets a fresh random key. The file is written and its path exported before a
        // kit is written or a processor made, so both sides work in the same environment.
        const auto key = halvek::sampler::randomContentKey().toBytes();
        const auto keyFile = env.root().getChildFile ("content.key");
        ASSERT_TRUE (keyFile.replaceWithData (key.data(), key.size()));
        ::setenv ("HALVEK_CONTENT_KEY_FILE", keyFile.getFullPathName().toRawUTF8(), 1);
        // Each round hands in the text so far and takes back the text with one more entry. The
        // file is therefore written once, after the loop, when both kits are in it.
        std::string catalogue;
        for (const char* kit : {grandeKit, grooveKit})
        {
            const auto source = sourceFile (kit);
            halvek::test::writePlayableKit (source, kit, "1.1");
            halvek::drums::content::CutOptions options;
            options.name = kit;
            options.partSize = 40000;
            cuts[kit] = halvek::drums::content::cutKit (source.getFullPathName().toStdString(),
                                                        served.getChildFile ("parts"), options);
            // planStalling holds up the part at index 1. With three parts or more there is a whole
            // part before it, so that progress shows, and at least one after it, so that the
            // download is not done when the stall ends. A fatal failure here keeps the test body
            // from running.
            ASSERT_GE (cuts[kit].parts.size(), 3u);
            catalogue = halvek::drums::content::catalogueWithEntry (catalogue, options, cuts[kit]);
        }
        ASSERT_TRUE (served.getChildFile ("content-v26.json").replaceWithText (juce::String (catalogue)));
    }
    void TearDown() override
    {
        // The base class tears down while the key variable is still set. The restart test calls
        // this method by hand and the framework calls it again at the end, so everything in it has
        // to bear a second run.
        KiruEditorFixture::TearDown();
        ::unsetenv ("HALVEK_CONTENT_KEY_FILE");
    }

    // The uncut kits stay in a folder of their own, apart from the installed ones. Tests also use
    // them as a wrong pick, as a file to copy elsewhere and as a folder of kits fetched by hand.
    juce::File sourceFile (const juce::String& kit) const
    {
        return env.root().getChildFile ("source").getChildFile (kit + ".hkit");
    }
    // Where a finished download ends up. A kit that was located elsewhere is not here: its path
    // comes from the processor's kitDescriptionPath.
    juce::File installedFile (const juce::String& kit) const
    {
        return env.kitsFolder().getChildFile (kit + ".hkit");
    }

    // The fault server serving every part whole, but each kit's second part stopping halfway and
    // stalling the first two times it is asked for.
    juce::var planStalling (int stallSeconds)
    {
        // The plan maps each request path to a list of answers, given in order. For a second part
        // the list is stalled, stalled, whole; for every other path it is one whole answer.
        auto* paths = new juce::DynamicObject();
        paths->setProperty ("/content-v26.json",
                            juce::Array<juce::var>{planAnswer (
                                {{"file", served.getChildFile ("content-v26.json").getFullPathName()}})});
        for (const auto& [kit, cut] : cuts)
            for (size_t i = 0; i < cut.parts.size(); ++i)
            {
                const auto path = "/parts/" + juce::String (cut.parts[i].id) + ".hpart";
                // Dropping the leading slash turns the request path into a path below the served
                // folder: "/parts/x.hpart" becomes "parts/x.hpart".
                const auto file = served.getChildFile (path.substring (1)).getFullPathName();
                juce::Array<juce::var> answers;
                // The cast binds before the division, so a part of 40000 bytes is cut after 20000.
                // With two stalls in the list, a download begun before a restart and the one
                // resumed after it can both be caught under way.
                if (i == 1)
                    for (int stalls = 0; stalls < 2; ++stalls)
                        answers.add (planAnswer ({{"file", file},
                                                  {"cutAfter", (int)cut.parts[i].bytes / 2},
                                                  {"stallSeconds", stallSeconds}}));
                answers.add (planAnswer ({{"file", file}}));
                paths->setProperty (path, answers);
            }
        return juce::var (paths);
    }

    // Asked of the editor at each call and not kept, because a restart within a test replaces the
    // editor and its page.
    Panel& page() { return editor->kitManagerPage(); }
    // Polling conditions call this anew each time, so they read the tile as it is at that tick.
    // The casts here and in mainLabel are to references: a test id on a component of another type
    // throws instead of giving null.
    const Panel::Tile& tile (const juce::String& kit)
    {
        return dynamic_cast<Panel::TileView&> (byTestId ("kits.tile." + kit.toLowerCase())).record();
    }
    // The one main button changes its job with the state of the kits, and its text tells which:
    // "Download selected", "Pause downloads", "Resume downloads", "Try again" or "Done".
    juce::String mainLabel() { return dynamic_cast<juce::Button&> (byTestId ("kits.main")).getButtonText(); }

    // The window takes the keyboard: menus of a program in the background close themselves.
    void focusWindow()
    {
        // The focus is asked for again at each poll, as the window system may grant it late. After
        // three seconds the test goes on without it; the result is not checked.
        halvek::test::runMessageLoopUntil (
            [this]
            {
                editor->getPeer()->grabFocus();
                return editor->getPeer()->isFocused();
            },
            std::chrono::seconds (3));
    }

    // For tests whose server answers: the manifest variable has to be set before this call. It
    // returns once the list state is 2; without a server the state becomes 3, so that test opens
    // its editor by itself.
    void openOnNoKit()
    {
        makeProcessor();
        openEditor();
        focusWindow();
        ASSERT_TRUE (tickUntil ([&] { return processor->downloads()->listState() == 2; }));
    }

    // Picks an entry of the menu a click opened, by a click on its row.
    void chooseInMenu (const juce::String& entry, const juce::StringArray& entries)
    {
        juce::Component* menu = nullptr;
        ASSERT_TRUE (tickUntil ([&] { return (menu = openMenu()) != nullptr; })) << "a menu opened";
        // A menu takes a row's click only a moment after it opened (the opening click's release is
        // not a choice); a loaded machine may show it late, so the moment counts from here.
        halvek::test::runMessageLoopFor (std::chrono::milliseconds (400));
        // Comparing the pointers catches a menu that closed, or was replaced, during the wait; the
        // click would otherwise land on whatever lies there now.
        ASSERT_EQ (openMenu(), menu) << "the menu stays open";
        // A row is found by its place, not by its text, so entries must be the menu's own list in
        // its own order. In "Show in Files", "Remove from this computer" the second has index 1
        // and gets the second row. An entry not in the list gives -1 and fails.
        const int index = entries.indexOf (entry);
        ASSERT_GE (index, 0);
        std::vector<juce::Component*> rows;
        // Hidden children and those at most 4 pixels high are no entries. Counting one of them
        // would shift every row after it, which the size check below would report.
        for (auto* child : menu->getChildren())
            if (child->isVisible() && child->getHeight() > 4)
                rows.push_back (child);
        ASSERT_EQ ((int)rows.size(), entries.size()) << "one row per entry";
        auto* row = rows[(size_t)index];
        // The mouse works through a window's peer, so a menu with its own desktop window is
        // clicked there, and one drawn inside the editor through the editor. The row's centre is
        // converted to that window's coordinates.
        auto& window = menu->isOnDesktop() ? *menu : *editor;
        halvek::test::PeerMouse menuMouse (window);
        const auto at = window.getLocalPoint (row, row->getLocalBounds().getCentre().toFloat());
        // The pointer goes to the row first, so that the menu has it under the mouse when the
        // click comes.
        menuMouse.move (at);
        menuMouse.click (at);
        // A menu hands over its choice through the message loop, after the click has returned;
        // without this run the caller would look too early.
        halvek::test::runMessageLoopFor (std::chrono::milliseconds (100));
    }

    // The popup menu's window: on the desktop, or inside the editor.
    juce::Component* openMenu()
    {
        // The first showing desktop window with children that is neither the editor nor a tooltip
        // counts as the menu. A further window opened by a test would be taken for it.
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i);
                c != editor.get() && c->isShowing() && dynamic_cast<juce::TooltipWindow*> (c) == nullptr &&
                c->getNumChildComponents() > 0)
                return c;
        return findNamed (*editor, "menu");
    }

    // Searches depth first and returns the first match, or null. The root itself is not tested,
    // and a component counts only when it and its parents are visible.
    static juce::Component* findNamed (juce::Component& root, const juce::String& name)
    {
        for (auto* child : root.getChildren())
        {
            if (child->getName() == name && child->isShowing())
                return child;
            if (auto* found = findNamed (*child, name))
                return found;
        }
        return nullptr;
    }

    // Clicks the button of the open dialog that reads the label.
    void answerDialog (const juce::String& label)
    {
        // The dialog opens some ticks after the menu choice, so both it and the button are polled
        // for. Only direct children of the dialog are looked at.
        juce::Button* button = nullptr;
        ASSERT_TRUE (tickUntil (
            [&]
            {
                if (auto* dialog = findTestId ("dialog"))
                    for (auto* child : dialog->getChildren())
                        if (auto* b = dynamic_cast<juce::Button*> (child);
                            b != nullptr && b->getButtonText() == label)
                            button = b;
                return button != nullptr;
            }))
            << "a dialog with " << label;
        clickOn (*button);
        // Waits up to two seconds for the dialog to go, without checking that it did; the caller's
        // next expectation shows whether the answer took effect.
        tickUntil ([&] { return findTestId ("dialog") == nullptr; }, std::chrono::seconds (2));
    }

    // The page as the user sees it, at the editor's scale and twice that.
    void snapshot (const juce::String& name)
    {
        // A sibling replaces the last part of the artefacts path, so the pictures land next to the
        // skin's own folder and not in it.
        const auto folder = juce::File (HALVEK_SKIN_ARTEFACTS).getSiblingFile ("kitmanager");
        ASSERT_TRUE (folder.createDirectory());
        for (const float scale : {1.0f, 2.0f})
        {
            const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
            juce::FileOutputStream out (
                folder.getChildFile (name + "@" + juce::String ((int)scale) + "x.png"));
            // A JUCE file stream opens an existing file at its end. Going back to the start and
            // truncating makes a second run replace the picture instead of appending to it.
            out.setPosition (0);
            out.truncate();
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        }
    }
};
} // namespace

TEST_F (KiruKitManagerTest, AFirstStartWithoutKitsDownloadsBothFromTheWelcomeFormAndPlaysOnceDone)
{
    // The server runs before the processor exists, as its address goes into the variable the
    // processor starts with. Being local to the test, it is gone before TearDown runs.
    halvek::test::NginxServer server (served);
    ASSERT_TRUE (server.isRunning()) << server.problem();
    ::setenv ("KIRU_CONTENT_MANIFEST", server.url ("content-v26.json").toRawUTF8(), 1);
    openOnNoKit();
    // The catalogue is loaded when openOnNoKit returns, but the tiles follow at a later tick, so
    // the first look at a tile has to wait.
    ASSERT_TRUE (tickUntil ([&] { return tile (grandeKit).status == "Ready to download"; }))
        << tile (grandeKit).status;
    EXPECT_EQ (page().currentMode(), Panel::welcome) << "the welcome form opens by itself";
    EXPECT_FALSE (byTestId ("dialog.done").isVisible()) << "no Close before a kit is usable";
    EXPECT_EQ (tile (grooveKit).status, "Ready to download");
    EXPECT_EQ (tile (grandeKit).state, Panel::ticked);
    EXPECT_EQ (mainLabel(), "Download selected");
    EXPECT_TRUE (page().freeSpace().endsWith (" available"));
    snapshot ("welcome");

    clickOn (byTestId ("kits.main"));
    ASSERT_TRUE (
        tickUntil ([&] { return processor->isKitUsable (grandeKit) && processor->isKitUsable (grooveKit); },
                   std::chrono::seconds (60)))
        << tile (grandeKit).status << " / " << tile (grooveKit).status;
    ASSERT_TRUE (tickUntil ([&] { return tile (grooveKit).status == "Installed, up to date"; }));
    EXPECT_EQ (tile (grandeKit).status, "Installed, up to date");
    EXPECT_EQ (tile (grandeKit).actions, (juce::StringArray{"Show in Files", "Remove from this computer"}));
    EXPECT_EQ (mainLabel(), "Done");
    clickOn (byTestId ("kits.main"));
    EXPECT_EQ (page().currentMode(), Panel::none);
    ASSERT_TRUE (tickUntil (
        [&]
        {
            // There is no current kit until the first one has loaded, so null is an expected
            // answer while polling.
            const auto* kit = processor->kitHost_.current();
            return kit != nullptr && halvek::drums::testing::kitSettled (*processor);
        },
        std::chrono::seconds (30)));
    EXPECT_EQ (page().isCovering(), editor->skin() == nullptr) << "an opaque cover only while no skin shows";

    // Manage Kits from the header's menu, over the playing kit.
    editor->showKitManager();
    ASSERT_TRUE (tickUntil ([&] { return page().currentMode() == Panel::manage; }));
    EXPECT_TRUE (byTestId ("dialog.done").isVisible());
    EXPECT_EQ (dynamic_cast<juce::Button&> (byTestId ("dialog.done")).getTooltip(), "Close");
    snapshot ("manage");
    clickOn (byTestId ("dialog.done"));
    EXPECT_EQ (page().currentMode(), Panel::none);

    // Escape leaves Manage Kits as Close does.
    editor->showKitManager();
    ASSERT_EQ (page().currentMode(), Panel::manage);
    // The key press goes to the peer, which passes it to the focused component. False asks for the
    // focus on the page itself; a focused child would not do.
    ASSERT_TRUE (page().hasKeyboardFocus (false));
    editor->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (page().currentMode(), Panel::none);
}

TEST_F (KiruKitManagerTest, APausedDownloadResumesAfterARestartAndCancelAndRemoveAskFirst)
{
    // Each stall lasts 25 seconds, long enough to open menus and answer dialogs while the download
    // is still under way.
    halvek::test::FaultServer server (planStalling (25));
    ASSERT_TRUE (server.isRunning()) << server.problem();
    ::setenv ("KIRU_CONTENT_MANIFEST", server.url ("content-v26.json").toRawUTF8(), 1);
    openOnNoKit();
    ASSERT_TRUE (tickUntil ([&] { return tile (grooveKit).status == "Ready to download"; }));
    clickOn (byTestId ("kits.tile.teskgroove"));
    EXPECT_EQ (tile (grooveKit).state, Panel::unticked) << "a click on the tile unticks it";
    clickOn (byTestId ("kits.main"));
    // Progress is above zero once bytes have arrived. Below zero it means that the kit has no
    // download, which is what the test waits for after a cancel.
    ASSERT_TRUE (tickUntil ([&] { return tile (grandeKit).progress > 0.0f && !tile (grandeKit).paused; }));
    EXPECT_EQ (mainLabel(), "Pause downloads");
    EXPECT_FALSE (processor->downloads()->isActive (grooveKit)) << "the unticked kit is left alone";
    EXPECT_TRUE (tile (grandeKit).status.contains ("%, ")) << tile (grandeKit).status;

    clickOn (byTestId ("kits.menu.teskgrande"));
    // A failed ASSERT inside chooseInMenu leaves only that helper. The wrapper ends the test as
    // well, instead of letting it run on with no choice made.
    ASSERT_NO_FATAL_FAILURE (chooseInMenu ("Pause", tile (grandeKit).actions));
    ASSERT_TRUE (tickUntil ([&] { return tile (grandeKit).paused; }));
    EXPECT_TRUE (tile (grandeKit).status.startsWith ("Paused at ")) << tile (grandeKit).status;
    EXPECT_EQ (mainLabel(), "Resume downloads");

    // Quit, and start again.
    TearDown();
    ::setenv ("HALVEK_CONTENT_KEY_FILE",
              env.root().getChildFile ("content.key").getFullPathName().toRawUTF8(), 1);
    // TearDown cleared the key variable, so it is set again to the same file. SetUp is not
    // repeated: it would write a new random key and cut the kits anew, and the parts already on
    // disk would no longer belong to them. The fault server runs on through the restart.
    openOnNoKit();
    ASSERT_TRUE (tickUntil ([&] { return tile (grandeKit).paused; })) << tile (grandeKit).status;
    EXPECT_FALSE (processor->downloads()->isActive (grandeKit))
        << "a kit the user paused does not restart by itself";
    EXPECT_EQ (mainLabel(), "Resume downloads");
    // Ticks do not outlive the page, so TeskGroove is unticked once more; otherwise the main
    // button would start it along with the resumed kit.
    EXPECT_EQ (tile (grooveKit).state, Panel::ticked) << "a new page offers every kit ticked";
    clickOn (byTestId ("kits.tile.teskgroove"));
    EXPECT_EQ (tile (grooveKit).state, Panel::unticked);
    clickOn (byTestId ("kits.main"));
    ASSERT_TRUE (tickUntil ([&] { return tile (grandeKit).progress > 0.0f && !tile (grandeKit).paused; }))
        << "resumed from the parts on disk: " << tile (grandeKit).status;

    // A download with bytes fetched is cancelled only after the user confirms.
    clickOn (byTestId ("kits.menu.teskgrande"));
    ASSERT_NO_FATAL_FAILURE (chooseInMenu ("Cancel", tile (grandeKit).actions));
    answerDialog ("Keep downloading");
    EXPECT_TRUE (processor->downloads()->hasUnfinishedDownload (grandeKit)) << "kept";
    clickOn (byTestId ("kits.menu.teskgrande"));
    ASSERT_NO_FATAL_FAILURE (chooseInMenu ("Cancel", tile (grandeKit).actions));
    answerDialog ("Cancel download");
    ASSERT_TRUE (tickUntil ([&] { return tile (grandeKit).progress < 0.0f; }));
    EXPECT_EQ (tile (grandeKit).state, Panel::unticked) << "a cancelled kit is not started again";
    // An unfinished download keeps its bytes in a file next to the final one, named with ".part"
    // added. Cancelling has to take that away too.
    EXPECT_FALSE (installedFile (grandeKit).getSiblingFile ("TeskGrande.hkit.part").exists());
    EXPECT_EQ (mainLabel(), "Download selected");
    // Cancelling unticked one kit and the click after the restart the other, so the button has
    // nothing to act on.
    EXPECT_FALSE (dynamic_cast<juce::Button&> (byTestId ("kits.main")).isEnabled()) << "nothing is ticked";

    clickOn (byTestId ("kits.tile.teskgrande"));
    clickOn (byTestId ("kits.main"));
    // The kit's file is in place a moment before its download has finished, and until then its tile
    // offers the download's actions: its menu offers the installed kit's once the tile says so.
    ASSERT_TRUE (tickUntil (
        [&]
        { return processor->isKitUsable (grandeKit) && tile (grandeKit).status == "Installed, up to date"; },
        std::chrono::seconds (60)))
        << tile (grandeKit).status;

    // Removing an installed kit asks first: "Keep" keeps it, "Remove" removes it.
    clickOn (byTestId ("kits.menu.teskgrande"));
    ASSERT_NO_FATAL_FAILURE (chooseInMenu ("Remove from this computer", tile (grandeKit).actions));
    answerDialog ("Keep");
    EXPECT_TRUE (installedFile (grandeKit).existsAsFile());
    EXPECT_EQ (tile (grandeKit).status, "Installed, up to date");
    clickOn (byTestId ("kits.menu.teskgrande"));
    ASSERT_NO_FATAL_FAILURE (chooseInMenu ("Remove from this computer", tile (grandeKit).actions));
    answerDialog ("Remove");
    ASSERT_TRUE (tickUntil ([&] { return page().currentMessage().text == "Removed from this computer"; }))
        << page().currentMessage().text << " / " << tile (grandeKit).status;
    EXPECT_FALSE (installedFile (grandeKit).exists()) << "a kit downloaded in this run can be removed";
    EXPECT_EQ (tile (grandeKit).status, "Removed from this computer");
}

TEST_F (KiruKitManagerTest, AKitFileElsewhereIsLocatedAndAReadOnlyKitsFolderIsRefused)
{
    halvek::test::NginxServer server (served);
    ASSERT_TRUE (server.isRunning()) << server.problem();
    ::setenv ("KIRU_CONTENT_MANIFEST", server.url ("content-v26.json").toRawUTF8(), 1);
    const auto elsewhere = env.root().getChildFile ("other drive");
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_TRUE (sourceFile (grooveKit).copyFileTo (elsewhere.getChildFile ("TeskGroove.hkit")));
    openOnNoKit();
    ASSERT_TRUE (tickUntil ([&] { return tile (grooveKit).status == "Ready to download"; }));

    juce::File answer;
    page().runChooser = [&] (std::unique_ptr<juce::FileChooser>, int,
                             std::function<void (const juce::File&)> done) { done (answer); };
    // An existing kit file, but the other kit's: it is refused, and the tile names the file it
    // wants.
    answer = sourceFile (grandeKit);
    clickOn (byTestId ("kits.menu.teskgroove"));
    chooseInMenu ("Locate...", tile (grooveKit).actions);
    ASSERT_TRUE (tickUntil ([&] { return tile (grooveKit).status == "Please locate TeskGroove.hkit"; }))
        << tile (grooveKit).status;
    answer = elsewhere.getChildFile ("TeskGroove.hkit");
    clickOn (byTestId ("kits.menu.teskgroove"));
    chooseInMenu ("Locate...", tile (grooveKit).actions);
    ASSERT_TRUE (tickUntil ([&] { return tile (grooveKit).status == "Installed, up to date"; }))
        << tile (grooveKit).status;
    // The located file is used where it lies: the kit's path is the one picked, not a copy in the
    // kits folder.
    EXPECT_EQ (juce::File (processor->kitDescriptionPath (grooveKit)), answer);

    const auto readOnly = env.root().getChildFile ("read-only");
    ASSERT_TRUE (readOnly.createDirectory());
    ASSERT_TRUE (readOnly.setReadOnly (true));
    // Running as root, a read-only mode does not stop a write: the page asks the folder's mode.
    page().folderIsWritable = [&] (const juce::File& f) { return f != readOnly && f.hasWriteAccess(); };
    answer = readOnly;
    const auto before = processor->kitsFolder();
    clickOn (byTestId ("kits.change"));
    EXPECT_EQ (page().currentMessage().text, "Kiru Vazez can't save to that folder. Pick another one.");
    EXPECT_EQ (page().currentMessage().key, "folder");
    EXPECT_EQ (processor->kitsFolder(), before);
    // The condition is never true, so this only lets the page tick for one second. The message
    // lasts three, so it still stands and hides the button.
    tickUntil ([&] { return false; }, std::chrono::seconds (1));
    EXPECT_FALSE (byTestId ("kits.change").isVisible()) << "the message stands in the library row";

    const auto newFolder = env.root().getChildFile ("new kits");
    ASSERT_TRUE (newFolder.createDirectory());
    answer = newFolder;
    // The button is hidden behind the message and cannot be clicked until it goes. One second has
    // passed, so the five allowed here cover the rest.
    ASSERT_TRUE (tickUntil ([&] { return page().currentMessage().text.isEmpty(); }, std::chrono::seconds (5)))
        << "a folder message lasts three seconds";
    clickOn (byTestId ("kits.change"));
    // The processor and its downloads each hold the folder, and both have to follow the change, or
    // new kits would be saved in the old place.
    EXPECT_EQ (processor->kitsFolder(), newFolder);
    EXPECT_EQ (processor->downloads()->currentKitsFolder(), newFolder);
    EXPECT_TRUE (page().libraryPathShown().endsWith ("new kits"));
    readOnly.setReadOnly (false);
}

TEST_F (KiruKitManagerTest, AKitAskedForInTheHeaderThatIsNotInstalledOpensItsCardAndThePlayingKitPlaysOn)
{
    halvek::test::NginxServer server (served);
    ASSERT_TRUE (server.isRunning()) << server.problem();
    ::setenv ("KIRU_CONTENT_MANIFEST", server.url ("content-v26.json").toRawUTF8(), 1);
    openOverSettledKit();
    ASSERT_TRUE (tickUntil ([&] { return processor->downloads()->listState() == 2; }));
    // Kept as an address: if the click in the header reloaded or replaced the kit, the comparison
    // below would fail.
    const auto* playing = processor->kitHost_.current();
    ASSERT_NE (playing, nullptr);
    EXPECT_EQ (page().currentMode(), Panel::none);

    clickOn (byTestId ("header.kit.teskgrande"));
    ASSERT_TRUE (tickUntil ([&] { return page().currentMode() == Panel::kitNeeded; }));
    EXPECT_EQ (page().shownOverlay().text, "This kit is yours. Download it to start playing.");
    EXPECT_EQ (page().shownOverlay().buttons, (juce::StringArray{"Back", "Manage Kits"}));
    EXPECT_EQ (editor->productHeader().kitToShow(), grandeKit);
    EXPECT_EQ (processor->kitHost_.current(), playing) << "the playing kit keeps playing";
    snapshot ("kitNeeded");

    // The test id takes the button's text in lower case, space included: "Manage Kits" becomes
    // "manage kits".
    clickOn (byTestId ("kits.popup.manage kits"));
    ASSERT_EQ (page().currentMode(), Panel::manage);
    clickOn (byTestId ("kits.main"));
    ASSERT_TRUE (tickUntil ([&] { return processor->isKitUsable (grandeKit); }, std::chrono::seconds (60)));
    clickOn (byTestId ("dialog.done"));
    ASSERT_TRUE (tickUntil (
        [&]
        {
            // The old kit is loaded and settled all along, so those two conditions hold from the
            // start; only the path tells that the new kit has taken its place.
            const auto* kit = processor->kitHost_.current();
            return kit != nullptr && halvek::drums::testing::kitSettled (*processor) &&
                   kit->path == installedFile (grandeKit).getFullPathName().toStdString();
        },
        std::chrono::seconds (30)))
        << "the kit asked for loads once installed";
    EXPECT_EQ (page().currentMode(), Panel::none);
}

// At rest the page is hidden and its ticks derive no tile; a kit installed meanwhile shows on its
// tile as soon as the page opens from the settings menu.
TEST_F (KiruKitManagerTest, AHiddenPageDerivesNoTileAndShowsAKitInstalledMeanwhileOnceOpened)
{
    openOverSettledKit();
    focusWindow();
    ASSERT_EQ (page().currentMode(), Panel::none);
    ASSERT_FALSE (page().isVisible());
    // The ticks are called directly, with no wait between them, so the counter can only move
    // through the page's own work in them.
    const int derived = page().tileDerivations();
    for (int tick = 0; tick < 30; ++tick)
        editor->timerCallback();
    EXPECT_EQ (page().tileDerivations(), derived) << "a hidden page works out no tile";

    // A copy of the tile before the install, to compare with later. It is taken after the counter
    // was checked, as asking for a tile may itself count as a derivation.
    const auto missing = page().tileFor (grandeKit);
    writeProductKit (KiruProcessor::grande);
    ASSERT_TRUE (tickUntil ([&] { return processor->isKitUsable (grandeKit); }));
    ASSERT_EQ (page().currentMode(), Panel::none);

    pickFromSettingsMenu ("Manage Kits...");
    ASSERT_TRUE (tickUntil ([&] { return page().currentMode() == Panel::manage && page().isShowing(); }));
    const auto& shown = tile (grandeKit);
    EXPECT_TRUE (byTestId ("kits.tile." + juce::String (grandeKit).toLowerCase()).isShowing());
    EXPECT_NE (shown.status, missing.status) << shown.status;
    // The tile on show is compared with one worked out at this moment, so a page that opened with
    // an outdated record fails here.
    EXPECT_EQ (shown, page().tileFor (grandeKit))
        << "the shown tile is the installed kit's: " << shown.status;
    snapshot ("manageAfterHiddenInstall");
}

// At rest the playing kit's files are not looked up tick after tick; their going away from outside,
// and coming back, still show at the ticks after the file facts saw them.
TEST_F (KiruKitManagerTest, AtRestThePlayingKitIsNotLookedUpAgainYetItsFilesGoingAndComingShow)
{
    openOverSettledKit();
    ASSERT_EQ (page().currentMode(), Panel::none);
    // The first ticks bring the kit's paths into the file facts and its content row into the state;
    // then thirty ticks in a row look nothing up.
    const auto restsForThirtyTicks = [&]
    {
        // True only if a whole run of thirty ticks made no lookup. tickUntil repeats the run, so
        // early lookups fail one attempt and not the test.
        const auto lookups = processor->kitUsableLookups();
        for (int tick = 0; tick < 30; ++tick)
            editor->timerCallback();
        return processor->kitUsableLookups() == lookups;
    };
    EXPECT_TRUE (tickUntil (restsForThirtyTicks, std::chrono::seconds (20)))
        << "nothing changed, nothing is looked up";

    const juce::File description (kitFile (KiruProcessor::groove));
    // The file stays in its folder under another name, so its going and its coming back are plain
    // renames and the content is the same afterwards.
    const auto away = description.getSiblingFile ("moved away.json");
    ASSERT_TRUE (description.moveFileTo (away));
    EXPECT_TRUE (tickUntil ([&] { return page().currentMode() == Panel::kitNeeded; }))
        << "the kit's description gone, its card shows";
    EXPECT_EQ (editor->productHeader().kitToShow(), grooveKit);

    ASSERT_TRUE (away.moveFileTo (description));
    EXPECT_TRUE (tickUntil ([&] { return page().currentMode() == Panel::none; }))
        << "the description back, the card goes";
    EXPECT_NE (processor->kitHost_.current(), nullptr);
}

TEST_F (KiruKitManagerTest, WithoutTheContentServerTheWelcomeFormOffersTryAgainAndTheManualSteps)
{
    ::setenv ("KIRU_CONTENT_MANIFEST", "https://127.0.0.1:9/content-v26.json", 1);
    // Nothing is expected to listen at that port, so the connection fails at once. openOnNoKit
    // does not fit here, as it waits for a list that never arrives.
    makeProcessor();
    openEditor();
    ASSERT_TRUE (tickUntil ([&] { return processor->downloads()->listState() == 3; }));
    ASSERT_TRUE (tickUntil ([&] { return tile (grandeKit).showsError; }));
    EXPECT_EQ (tile (grandeKit).status, "Couldn't connect to the download server");
    EXPECT_EQ (tile (grandeKit).advice, "A firewall or VPN may be blocking it. Try another network.");
    EXPECT_EQ (mainLabel(), "Try again");
    ASSERT_TRUE (byTestId ("kits.manual").isVisible());

    clickOn (byTestId ("kits.manual"));
    ASSERT_EQ (page().currentMode(), Panel::manualInstall);
    EXPECT_EQ (dynamic_cast<juce::Button&> (byTestId ("manual.link")).getButtonText(),
               Panel::kitDownloadPage);
    clickOn (byTestId ("manual.copy"));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), Panel::kitDownloadPage);
    EXPECT_EQ (dynamic_cast<juce::Button&> (byTestId ("manual.copy")).getButtonText(), "Copied");
    snapshot ("manualInstall");

    // The kit files copied in by hand are found.
    page().runChooser =
        [&] (std::unique_ptr<juce::FileChooser>, int, std::function<void (const juce::File&)> done)
    { done (env.root().getChildFile ("source")); };
    clickOn (byTestId ("manual.locate"));
    // One pick of the folder makes both kits usable, each found by its file name in it.
    ASSERT_TRUE (
        tickUntil ([&] { return processor->isKitUsable (grandeKit) && processor->isKitUsable (grooveKit); }));
    clickOn (byTestId ("manual.back"));
    EXPECT_EQ (page().currentMode(), Panel::welcome);
    // Close was hidden in the welcome form as long as no kit could be used; the same form now
    // offers it, as the user can leave for a playing kit.
    EXPECT_TRUE (byTestId ("dialog.done").isVisible()) << "a kit is usable now";
}
