// The groove library commands, the tag filter and the search box as a user drives them through a
// window's peer: files dropped on the browser are copied (read back byte for byte) or linked after
// the question, failures are told, links are removed and grooves moved to the trash from the row
// menu, a folder's source map asks before it covers everything inside, the chips and the typed
// search narrow the grooves column.
#include "editor/look/Dialog.h"
#include "grooves/testing/MidiBytes.h"
#include "skin/browser/FileBrowser.h"
#include "skin/widgets/GrooveFilter.h"
#include "skin/widgets/GrooveSearchBox.h"
#include "tests/editor/support/EditorChecks.h"
#include "tests/editor/support/PeerMouse.h"
#include "tests/skin/view/SkinViewFixture.h"
#include "tests/skin/view/SkinViewWindow.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/MessageLoop.h"

#include <sys/stat.h>

namespace halvek::drums::testing
{
namespace
{
// Each test declares its window after the view it shows, so the window is destroyed first, while
// the view still exists.
struct CommandWindow : test::SkinViewWindow
{
    explicit CommandWindow (skin::SkinView& shown) : test::SkinViewWindow (shown) {}
};

// Notes on one track at 480 per quarter, a beat apart.
std::string grooveOf (const std::vector<int>& notes)
{
    // Times are deltas from the previous event: each note lasts 60 ticks and the next starts 420
    // later, which makes 480, one beat. For {36, 45, 36} the notes start at 0, 480 and 960, and
    // the track ends at 1020.
    TrackBytes track;
    for (std::size_t i = 0; i < notes.size(); ++i)
        track.noteOn (i == 0 ? 0 : 420, notes[i], 100).noteOff (60, notes[i]);
    track.endOfTrack (0);
    return MidiFileBytes{0, 480, 6, {}, {track}, {}}.bytes();
}

class GrooveCommandsView : public SkinViewTest
{
protected:
    // The order matters: the kit must be loaded and the folders set before a test makes its view.
    // Tests that need another user folder or a link change the surface after this and before
    // makeView.
    void SetUp() override
    {
        SkinViewTest::SetUp();
        // The render kit with its hat tip named as a hi-hat trigger, and a "GM" map like its own.
        auto text = juce::String (RenderKit::document().dump (2)).replace ("\"hat_tip\"", "\"hihat_tip\"");
        // The name was replaced in the JSON text together with its quotes, so every string that is
        // exactly hat_tip changes, wherever it is defined or referred to, and longer names
        // containing it do not.
        auto json = nlohmann::json::parse (text.toStdString());
        // A copy, so the rename below leaves the first mapping under its own name and the kit ends
        // up with both.
        auto gm = json.at ("mappings").at (0);
        gm["name"] = "GM";
        json["mappings"].push_back (gm);
        const auto kit = env.root().getChildFile ("gmkit.json").getFullPathName().toStdString();
        sampler::testing::writeTextFile (kit, json.dump (2));
        processor->loadKit (juce::String (kit));
        // The kit has to be in place before the views are built; a fatal failure here keeps the
        // test body from running.
        ASSERT_TRUE (processor->waitForKit (60.0));
        user = env.root().getChildFile ("User");
        ASSERT_TRUE (user.createDirectory());
        processor->surface.userGroovesFolder = user;
        // The argument is a path ending in favourites.txt, although the method's name speaks of a
        // folder. It lies under the test's own root.
        processor->surface.setCacheFolder (env.root().getChildFile ("cache/favourites.txt"));
    }

    // Makes the parent folders first, so a test can name a nested path such as Funk/Fills/b.mid at
    // once, and returns the file for callers that compare it later.
    juce::File writeFile (const juce::File& file, const std::string& bytes)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    // The browser over most of the page; `extra` adds elements after it.
    std::shared_ptr<const skin::SkinDocument> browserSkin (const std::string& extra = {})
    {
        // The extra text is pasted into the elements array straight after the browser, so it must
        // begin with a comma, as the search box test's does. Left empty, the browser is the only
        // element.
        return readSkin (R"("pages": [{"id": "main", "background": [{"image": "back"}], "elements": [
            {"type": "filebrowser", "id": "grooves", "rect": [0, 60, 400, 220], "columns": [120, 140, 140],
             "rowHeight": 20, "colour": "#c9a04a"})" +
                         extra + "]}]");
    }

    // Also serves as the wait after a change to the library: tests call it again with the new
    // count once they have copied, linked, unlinked or trashed grooves. The browser found is the
    // same one as long as the view lives.
    skin::FileBrowser& browserOf (skin::SkinView& view, std::size_t count)
    {
        // Casting to a reference throws if the element with this id is not a FileBrowser, which
        // ends the test instead of passing on a null pointer.
        auto& browser = dynamic_cast<skin::FileBrowser&> (test::requireByTestId (view, "grooves"));
        // The view's clock moves only when tickAt is called, so each pass of the message loop
        // steps it by 16. The time is a member and goes on from where the last call stopped, never
        // backwards.
        test::runMessageLoopUntil (
            [&]
            {
                view.tickAt (time += 16.0);
                return browser.kitGrooves.size() == count;
            });
        // The loop may also end by running out of time, so the count is checked again here, which
        // puts the actual number in the failure message.
        EXPECT_EQ (browser.kitGrooves.size(), count);
        return browser;
    }

    // Drops the files on the browser as the system does.
    void drop (CommandWindow& window, skin::FileBrowser& browser, const juce::StringArray& files)
    {
        // Holds for files the browser accepts, since both peer calls must return true. A test that
        // expects a refusal has to call the peer itself, as the last one does.
        juce::ComponentPeer::DragInfo info;
        info.files = files;
        info.position = window.getLocalPoint (&browser, browser.getLocalBounds().getCentre());
        ASSERT_TRUE (window.getPeer()->handleDragMove (info));
        ASSERT_TRUE (window.getPeer()->handleDragDrop (info));
        // JUCE delivers the drop to its target by a message, so nothing has reached the browser
        // until the loop runs.
        test::runMessageLoopFor (std::chrono::milliseconds (30));
    }

    // The reference is good only while that dialog is open, so tests fetch it anew for each dialog
    // that follows a press.
    Dialog& dialogIn (CommandWindow& window)
    {
        test::runMessageLoopUntil ([&] { return halvek::test::firstChildOf<Dialog> (window) != nullptr; },
                                   std::chrono::seconds (5));
        auto* dialog = halvek::test::firstChildOf<Dialog> (window);
        // A function returning a reference cannot use the fatal assertions, which return void. The
        // exception ends the test as a failure instead.
        if (dialog == nullptr)
            throw std::runtime_error ("no dialog");
        return *dialog;
    }

    // Keeps the dialog's own order, so comparing the list checks the placing of the buttons as
    // well as their labels.
    static std::vector<juce::String> buttonsOf (Dialog& dialog)
    {
        std::vector<juce::String> labels;
        for (const auto& b : dialog.buttonComponents)
            labels.push_back (b->getButtonText());
        return labels;
    }

    // Clicks through the window's peer at the button's centre, so a button that is covered or
    // misplaced is not reached. A missing label is recorded as a failure, but the test goes on.
    void press (CommandWindow& window, Dialog& dialog, const juce::String& label)
    {
        for (const auto& b : dialog.buttonComponents)
            if (b->getButtonText() == label)
            {
                window.mouse.click (
                    window.getLocalPoint (b.get(), b->getLocalBounds().getCentre().toFloat()));
                // Lets the messages set off by the click run. The return right after it matters:
                // the click may have closed the dialog, and the loop must not touch its buttons
                // again.
                test::runMessageLoopFor (std::chrono::milliseconds (30));
                return;
            }
        ADD_FAILURE() << "no button " << label;
    }

    // Right-clicks the cell and runs the row menu's item with the text (inside a sub-menu when
    // `sub` is given).
    void menuChoice (CommandWindow& window, skin::FileBrowser& browser, juce::Point<int> at,
                     const juce::String& text, const juce::String& sub = {})
    {
        std::optional<juce::PopupMenu> shown;
        // Takes the menu instead of opening it, so the test never has to drive a popup window. It
        // is set on each call, because the menu has to land in this call's own variable.
        browser.showMenu = [&] (juce::PopupMenu menu, juce::Component&) { shown = std::move (menu); };
        const auto p = window.getLocalPoint (&browser, at).toFloat();
        // The second argument makes this a press of the right button. The release is at the same
        // point, so the gesture is a click and not a drag.
        window.mouse.press (p, true);
        window.mouse.release (p);
        ASSERT_TRUE (shown.has_value()) << "no menu at " << at.toString();
        // The lambda gets itself as a parameter because it cannot name itself for the recursion,
        // and the written return type is needed for that call to compile.
        const auto run = [&] (const juce::PopupMenu& menu, auto& self) -> bool
        {
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            {
                auto& item = it.getItem();
                // Goes down only into the sub-menu whose title is `sub`, and the answer from
                // inside it is final. For "General MIDI" in "Source Map", items after that
                // sub-menu are not looked at.
                if (sub.isNotEmpty() && item.text == sub && item.subMenu != nullptr)
                    return self (*item.subMenu, self);
                // An item without an action is passed over, so an entry that merely has the right
                // text does not count as chosen.
                if (item.text == text && item.action)
                {
                    item.action();
                    return true;
                }
            }
            return false;
        };
        ASSERT_TRUE (run (*shown, run)) << "no item " << text;
    }

    // The point of the library row with the id, or of the groove row with the name.
    static juce::Point<int> libraryRow (skin::FileBrowser& browser, const std::string& id)
    {
        // Rows are found by id, not by label, and the point is the middle of the row's height, 30
        // pixels into the column. With 20 pixel rows, index 2 lies 50 below the top. No scroll
        // offset is taken off, so the library column must be at its start.
        for (std::size_t r = 0; r < browser.rows.size(); ++r)
            if (browser.rows[r].id == id)
                return {browser.columnX (0) + 30,
                        browser.topOf (0) + (int)r * browser.rowHeight + browser.rowHeight / 2};
        ADD_FAILURE() << "no library row " << id;
        return {};
    }

    // The point of the entry with the name in the column of the level.
    static juce::Point<int> entryRow (skin::FileBrowser& browser, int level, const std::string& name)
    {
        // Only entries that pass the present folder, tags and search are found. The scroll offset
        // is counted in rows: with 20 pixel rows, entry 5 at offset 3 is drawn in the third row,
        // 50 pixels below the top.
        const auto entries = browser.foldersAt (level);
        for (std::size_t r = 0; r < entries.size(); ++r)
            if (entries[r].name == name)
                return {browser.columnX (browser.columnOfLevel (level)) + 30,
                        browser.topOf (level) +
                            ((int)r - browser.scrollOffsets[(std::size_t)level]) * browser.rowHeight +
                            browser.rowHeight / 2};
        ADD_FAILURE() << "no entry " << name;
        return {};
    }

    // The point of the favourite star of the groove with the name in the grooves column.
    static juce::Point<int> starOf (skin::FileBrowser& browser, const std::string& name)
    {
        // Keeps the row's height and replaces only x: with the first column 120 wide and rows of
        // 20, the star's centre is at 120 + 12 + 10 = 142.
        return entryRow (browser, 1, name).withX (browser.columnWidths[0] + 12 + browser.rowHeight / 2);
    }

    // A file that is not there gives an empty block, so callers that need content check the size
    // as well.
    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    // The newest notice is at the back of the queue. Title and message are joined by a colon and a
    // space, the form the full disk test matches; with no notice the text is empty and matches
    // none of its titles.
    juce::String lastNotice()
    {
        const auto queued = processor->notices_.queued();
        return queued.empty() ? juce::String() : queued.back().title + ": " + queued.back().message;
    }

    // Drags the groove with the name out of the grooves column (by its name, clear of its star),
    // as far as the pointer must go.
    void dragOut (CommandWindow& window, skin::FileBrowser& browser, const std::string& name)
    {
        // Forty pixels beyond the point entryRow gives, which itself lies 30 into the column.
        const auto from =
            window.getLocalPoint (&browser, entryRow (browser, 1, name).translated (40, 0)).toFloat();
        window.mouse.press (from);
        // Six pixels is past the three that a press may wander before it becomes a drag. Tests set
        // the view's startExternalDrag beforehand, so the drag comes to them and not to the
        // desktop.
        window.mouse.drag (from.translated (6.0f, 0.0f));
        window.mouse.release (from.translated (6.0f, 0.0f));
    }

    // Level 1 is the grooves column as filtered, with names less their extension; kitGrooves,
    // which browserOf counts, holds library paths with it.
    static std::vector<std::string> grooveNames (skin::FileBrowser& browser)
    {
        std::vector<std::string> out;
        for (const auto& e : browser.foldersAt (1))
            out.push_back (e.name);
        return out;
    }

    juce::File user;
    // The clock handed to tickAt. It is kept per test, so all views of one test share it.
    double time = 1000.0;
};

TEST_F (GrooveCommandsView, ADroppedGrooveCopiedIntoTheUserGroovesReadsBackByteForByte)
{
    const auto bytes = grooveOf ({36, 45, 36});
    // The upper-case extension is deliberate: the copy below is expected as "Picked Beat.mid",
    // with the name kept and the extension in lower case.
    const auto picked = writeFile (env.root().getChildFile ("Elsewhere/Picked Beat.MID"), bytes);
    auto view = makeView (browserSkin());
    CommandWindow window (*view);
    auto& browser = browserOf (*view, 0);

    drop (window, browser, {picked.getFullPathName()});
    auto& dialog = dialogIn (window);
    EXPECT_EQ (dialog.title, "Add Grooves");
    EXPECT_EQ (
        dialog.message,
        juce::CharPointer_UTF8 ("Do you want to copy this groove into \xe2\x80\x9cUser Grooves\xe2\x80\x9d, "
                                "or link to their current location?"));
    EXPECT_EQ (buttonsOf (dialog), (std::vector<juce::String>{"Cancel", "Link", "Copy"}));
    press (window, dialog, "Copy");

    const auto copied = user.getChildFile ("Picked Beat.mid");
    // The copy is not there as soon as the button is pressed, so the message loop runs until the
    // file appears.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return copied.existsAsFile(); }));
    juce::MemoryBlock back;
    copied.loadFileAsData (back);
    EXPECT_EQ (std::string ((const char*)back.getData(), back.getSize()), bytes);
    EXPECT_TRUE (picked.existsAsFile()) << "the source stays";
    // Waits for the library to list the new file. Its id starts with the name of the user folder's
    // library row, not with the folder's path on disk.
    browserOf (*view, 1);
    EXPECT_EQ (browser.kitGrooves, std::vector<std::string>{"User Grooves/Picked Beat.mid"});
    EXPECT_EQ (halvek::test::firstChildOf<Dialog> (window), nullptr)
        << "a copy that worked says nothing more";
}

TEST_F (GrooveCommandsView, TheAddGroovesLinkAsksForSeveralGroovesAndCopiesThePickedOne)
{
    const auto bytes = grooveOf ({36, 36});
    const auto picked = writeFile (env.root().getChildFile ("Elsewhere/Chosen.mid"), bytes);
    // Gives the library a groove outside the user folder, so that browserOf can wait for a count
    // of 1 while the user folder itself stays empty.
    writeFile (env.root().getChildFile ("grooves/Funk/A.mid"), grooveOf ({36}));
    auto view = makeView (browserSkin());
    skin::SkinView::FileRequest asked;
    int asks = 0;
    // Stands in for the file chooser: it keeps the request for the checks below and answers at
    // once with the chosen file, so no native window opens.
    view->pickFile =
        [&] (const skin::SkinView::FileRequest& request, std::function<void (const juce::File&)> then)
    {
        asked = request;
        ++asks;
        then (picked);
    };
    CommandWindow window (*view);
    auto& browser = browserOf (*view, 1);
    // The middle of the row's label, clear of its disclosure triangle.
    const auto row =
        libraryRow (browser, "User Grooves").withX (browser.columnX (0) + browser.columnWidths[0] / 2);
    window.mouse.click (window.getLocalPoint (&browser, row).toFloat());
    // The link belongs to the empty user folder, so that folder has to be the selected one before
    // the empty state is asked for.
    ASSERT_EQ (browser.selectionPath[0], "User Grooves");
    const auto state = browser.emptyState();
    ASSERT_EQ (state.links.size(), 1u);
    // The layout is worked out from the same state that was just checked, so the click lands on
    // the link wherever the browser places it.
    const auto link = browser.emptyStateLayout (state).linkRects.at (0);
    window.mouse.click (window.getLocalPoint (&browser, link.getCentre()).toFloat());

    ASSERT_EQ (asks, 1);
    EXPECT_EQ (asked.title, "Add Grooves");
    EXPECT_EQ (asked.patterns, "*.mid");
    EXPECT_EQ (asked.start, juce::File::getSpecialLocation (juce::File::userMusicDirectory));
    EXPECT_TRUE (asked.several && !asked.save) << "files and folders, several at once, are opened";
    auto& dialog = dialogIn (window);
    EXPECT_EQ (dialog.title, "Add Grooves");
    press (window, dialog, "Copy");
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return user.getChildFile ("Chosen.mid").existsAsFile(); }));
}

TEST_F (GrooveCommandsView, ACopyThatCannotBeMadeSaysWhyAndLosesNothing)
{
    const auto bytes = grooveOf ({36});
    const auto picked = writeFile (env.root().getChildFile ("Elsewhere/beat.mid"), bytes);
    // A plain file stands where the parent folder would have to be, so creating "Blocker/User"
    // fails whatever rights the tests run with.
    writeFile (env.root().getChildFile ("Blocker"), "x");
    processor->surface.userGroovesFolder = env.root().getChildFile ("Blocker/User");
    auto view = makeView (browserSkin());
    CommandWindow window (*view);
    auto& browser = browserOf (*view, 0);

    drop (window, browser, {picked.getFullPathName()});
    press (window, dialogIn (window), "Copy");
    // Any dialog would not do here: the question may still be open just after the press, so the
    // wait is for one with another title.
    ASSERT_TRUE (test::runMessageLoopUntil (
        [&]
        {
            return halvek::test::firstChildOf<Dialog> (window) != nullptr &&
                   halvek::test::firstChildOf<Dialog> (window)->title != "Add Grooves";
        }));
    auto& told = dialogIn (window);
    EXPECT_EQ (told.title, "Some grooves were not copied");
    EXPECT_EQ (told.message,
               processor->surface.userGroovesFolder.getFullPathName() + ": the folder cannot be created");
    // The source is compared byte for byte, as a copy that failed halfway must not have touched
    // it.
    juce::MemoryBlock back;
    picked.loadFileAsData (back);
    EXPECT_EQ (std::string ((const char*)back.getData(), back.getSize()), bytes);
}

TEST_F (GrooveCommandsView, DroppedFoldersAreLinkedOrExplainedWhenNothingIsNew)
{
    const auto folder = env.root().getChildFile ("Linked Funk");
    writeFile (folder.getChildFile ("a.mid"), grooveOf ({36}));
    // Lies in a subfolder and ends in upper case, and must still be counted as a groove of the
    // linked folder.
    writeFile (folder.getChildFile ("Fills/b.MID"), grooveOf ({45}));
    const auto empty1 = env.root().getChildFile ("Empty One"), empty2 = env.root().getChildFile ("Empty Two");
    empty1.createDirectory();
    empty2.createDirectory();
    const auto inside = writeFile (user.getChildFile ("kept.mid"), grooveOf ({36}));
    const auto linked = env.root().getChildFile ("Linked Before");
    writeFile (linked.getChildFile ("l.mid"), grooveOf ({36}));
    processor->surface.addGrooveLink (linked);
    auto view = makeView (browserSkin());
    CommandWindow window (*view);
    // The two are kept.mid in the user folder and l.mid from the folder linked before the view was
    // made.
    auto& browser = browserOf (*view, 2);

    struct Case
    {
        juce::StringArray files;
        juce::String title, message;
    };
    // None of these drops adds anything, so each gets a message with OK alone. One empty folder is
    // named and two are described together. The literal is split before "Empty" because E is a
    // hexadecimal digit and would be read as part of the escape.
    const Case told[] = {
        {{linked.getFullPathName()}, "Already added", "These grooves are already in User Grooves."},
        {{empty1.getFullPathName()},
         "No grooves found",
         juce::CharPointer_UTF8 ("\xe2\x80\x9c"
                                 "Empty One\xe2\x80\x9d has no MIDI grooves in it.")},
        {{empty1.getFullPathName(), empty2.getFullPathName()},
         "No grooves found",
         "None of these folders have MIDI grooves in them."},
    };
    for (const auto& c : told)
    {
        drop (window, browser, c.files);
        auto& dialog = dialogIn (window);
        EXPECT_EQ (dialog.title, c.title);
        EXPECT_EQ (dialog.message, c.message);
        EXPECT_EQ (buttonsOf (dialog), std::vector<juce::String>{"OK"});
        press (window, dialog, "OK");
    }

    // The folder brings two grooves, and the third file already lies in the user folder. The
    // question therefore speaks of 2 grooves, not 3.
    drop (window, browser, {folder.getFullPathName(), inside.getFullPathName()});
    auto& question = dialogIn (window);
    EXPECT_TRUE (question.message.startsWith ("Do you want to copy these 2 grooves into "))
        << question.message;
    press (window, question, "Link");
    // Links are kept one path to a line in the order they were added, and kept.mid gets none.
    EXPECT_EQ (processor->state_.grooveLinks.get(),
               linked.getFullPathName() + "\n" + folder.getFullPathName());
    // Two grooves from before and two from the new link.
    browserOf (*view, 4);
}

TEST_F (GrooveCommandsView, TheRowMenuRemovesALinkAndMovesAGrooveToTheTrashAfterAsking)
{
    const auto folder = env.root().getChildFile ("Outside");
    writeFile (folder.getChildFile ("a.mid"), grooveOf ({36}));
    processor->surface.addGrooveLink (folder);
    const auto beat = writeFile (user.getChildFile ("Beat 1.MID"), grooveOf ({45}));
    auto view = makeView (browserSkin());
    CommandWindow window (*view);
    auto& browser = browserOf (*view, 2);

    menuChoice (window, browser, libraryRow (browser, "Linked Grooves/Outside"), "Remove...");
    auto& unlink = dialogIn (window);
    EXPECT_EQ (unlink.title, juce::CharPointer_UTF8 ("Remove the link to \xe2\x80\x9cOutside\xe2\x80\x9d?"));
    EXPECT_EQ (buttonsOf (unlink), (std::vector<juce::String>{"Cancel", "Unlink"}));
    press (window, unlink, "Unlink");
    // Only the stored link goes; the row's groove leaves the list with the next scan, which
    // browserOf below waits for.
    EXPECT_EQ (processor->state_.grooveLinks.get(), "");
    EXPECT_TRUE (folder.getChildFile ("a.mid").existsAsFile()) << "unlinking deletes nothing";

    browserOf (*view, 1);
    window.mouse.click (window.getLocalPoint (&browser, libraryRow (browser, "User Grooves")).toFloat());
    ASSERT_EQ (grooveNames (browser), std::vector<std::string>{"Beat 1"});
    const juce::Point<int> row{browser.columnX (1) + 40, browser.topOf (1) + browser.rowHeight / 2};
    // Without a trash folder the move fails and says so; with one the groove goes.
    const juce::File trashCan ("~/.local/share/Trash/files");
    // Three rounds on the same row: a cancel, a move that fails because there is no trash folder,
    // and the same answer once there is one. The order matters, as the last round takes the groove
    // away.
    for (const juce::String answer : {"Cancel", "Move to Trash", "Move to Trash again"})
    {
        if (answer.endsWith ("again"))
        {
            // Made only in the third round; any earlier and the second round's move would succeed.
            ASSERT_TRUE (trashCan.createDirectory());
        }
        menuChoice (window, browser, row, "Remove...");
        auto& trash = dialogIn (window);
        // The literal is split before "Beat" because B is a hexadecimal digit and would be taken
        // into the escape before it.
        EXPECT_EQ (trash.title, juce::CharPointer_UTF8 ("Move \xe2\x80\x9c"
                                                        "Beat 1\xe2\x80\x9d to Trash?"));
        EXPECT_EQ (buttonsOf (trash), (std::vector<juce::String>{"Cancel", "Move to Trash"}));
        // The suffix only tells the rounds apart and is cut off to get the button's label.
        // "Cancel" has no such suffix and passes through whole.
        press (window, trash, answer.upToFirstOccurrenceOf (" again", false, false));
        if (answer == "Move to Trash")
        {
            // The failure has to be dismissed here, so that the next round can right-click the row
            // again.
            auto& told = dialogIn (window);
            EXPECT_EQ (told.title, "Could not move to Trash");
            EXPECT_EQ (told.message, beat.getFullPathName() + ": the Trash could not take it");
            press (window, told, "OK");
        }
        // The file must survive the cancel and the failed move, and be gone only after the last
        // round.
        EXPECT_EQ (beat.existsAsFile(), !answer.endsWith ("again")) << answer;
    }
    EXPECT_TRUE (trashCan.getChildFile ("Beat 1.MID").existsAsFile());
    browserOf (*view, 0);
}

TEST_F (GrooveCommandsView, AFolderWithMapsInsideAsksWhetherItsNewSourceMapCoversEverything)
{
    writeFile (user.getChildFile ("Funk/a.mid"), grooveOf ({36}));
    writeFile (user.getChildFile ("Funk/Fills/b.mid"), grooveOf ({36, 36}));
    // Funky begins with the letters of Funk but is a neighbour, not a folder inside it. Its entry
    // has to survive "Everything" below, so folders must be matched by whole names.
    writeFile (user.getChildFile ("Funky/c.mid"), grooveOf ({36, 36, 36}));
    auto& surface = processor->surface;
    auto view = makeView (browserSkin());
    CommandWindow window (*view);
    auto& browser = browserOf (*view, 3);

    // Without maps inside, the choice is taken at once.
    menuChoice (window, browser, libraryRow (browser, "User Grooves/Funky"), "General MIDI", "Source Map");
    EXPECT_EQ (halvek::test::firstChildOf<Dialog> (window), nullptr);
    EXPECT_EQ (surface.sourceMapEntryOf ("User Grooves/Funky"), "GM");

    // This entry inside Funk is what makes the next choice ask. It is set only after Funky's
    // choice was seen to go through without a question.
    surface.setSourceMap ("User Grooves/Funk/Fills", "GM");
    struct Case
    {
        const char* answer;
        std::map<std::string, std::string> table;
    };
    // The rounds build on one another, as the table is not reset: Cancel changes nothing, "Only
    // This Folder" adds Funk and keeps Fills, so the last round asks again, and "Everything" then
    // removes Fills.
    const Case cases[] = {
        {"Cancel", {{"User Grooves/Funk/Fills", "GM"}, {"User Grooves/Funky", "GM"}}},
        {"Only This Folder",
         {{"User Grooves/Funk", "GM"}, {"User Grooves/Funk/Fills", "GM"}, {"User Grooves/Funky", "GM"}}},
        {"Everything", {{"User Grooves/Funk", "GM"}, {"User Grooves/Funky", "GM"}}},
    };
    for (const auto& c : cases)
    {
        menuChoice (window, browser, libraryRow (browser, "User Grooves/Funk"), "General MIDI", "Source Map");
        auto& dialog = dialogIn (window);
        EXPECT_EQ (dialog.title, juce::CharPointer_UTF8 ("Use General MIDI for everything in \xe2\x80\x9c"
                                                         "Funk\xe2\x80\x9d?"));
        EXPECT_EQ (buttonsOf (dialog),
                   (std::vector<juce::String>{"Cancel", "Only This Folder", "Everything"}));
        press (window, dialog, c.answer);
        // The whole table is compared, so an entry added or lost anywhere else would show too.
        EXPECT_EQ (surface.sourceMaps.entries(), c.table) << c.answer;
    }
}

TEST_F (GrooveCommandsView, TagChipsNarrowTheGroovesAndTheChoiceOutlivesTheView)
{
    // The two grooves differ in note 45, the kit's hat, so the Hat tag fits this one and not
    // kicks.mid.
    writeFile (user.getChildFile ("hats.mid"), grooveOf ({45, 45, 36}));
    writeFile (user.getChildFile ("kicks.mid"), grooveOf ({36, 36}));
    // Set before the view is made, because the chips are looked up as soon as it stands.
    processor->surface.tagFilter = true;
    auto view = makeView (browserSkin());
    CommandWindow window (*view);
    auto& browser = browserOf (*view, 2);
    window.mouse.click (window.getLocalPoint (&browser, libraryRow (browser, "User Grooves")).toFloat());
    EXPECT_EQ (grooveNames (browser), (std::vector<std::string>{"hats", "kicks"}));

    auto* filter = halvek::test::firstChildOf<skin::GrooveFilter> (window);
    ASSERT_NE (filter, nullptr);
    // The chips start at the top of the rectangle that the skin gives the browser.
    EXPECT_EQ (filter->getY(), 60);
    EXPECT_EQ (filter->getHeight(), 20 + 16);
    const auto chip = [&] (int i)
    { return window.getLocalPoint (filter, filter->chipRects().at ((std::size_t)i).getCentre()).toFloat(); };
    window.mouse.click (chip (0));
    EXPECT_EQ (processor->surface.selectedTags, std::set<std::string>{"Hat"});
    EXPECT_EQ (grooveNames (browser), std::vector<std::string>{"hats"});
    // A plain click replaces the choice instead of adding to it. Neither groove has a ride, so the
    // list is empty.
    window.mouse.click (chip (1));
    EXPECT_EQ (processor->surface.selectedTags, std::set<std::string>{"Ride"});
    EXPECT_TRUE (grooveNames (browser).empty());
    // The modifier stays down until hold is called with none, so it must be let go before anything
    // else is clicked.
    window.mouse.hold (juce::ModifierKeys::shiftModifier);
    window.mouse.click (chip (0));
    window.mouse.hold ({});
    EXPECT_EQ (processor->surface.selectedTags, (std::set<std::string>{"Hat", "Ride"}));

    // A second view on the same processor: the choice is kept by the surface, and the new view's
    // filter takes it from there.
    auto again = makeView (browserSkin());
    auto* rebuilt = halvek::test::firstChildOf<skin::GrooveFilter> (*again);
    ASSERT_NE (rebuilt, nullptr);
    EXPECT_EQ (rebuilt->selected, (std::set<std::string>{"Hat", "Ride"}));
}

TEST_F (GrooveCommandsView, TypingInTheSearchBoxNarrowsTheGroovesAndEscapeClearsIt)
{
    writeFile (user.getChildFile ("Funk Beat.mid"), grooveOf ({36}));
    writeFile (user.getChildFile ("Rock Beat.mid"), grooveOf ({36, 36}));
    // The readout ends at 100, the add button starts at 300: a box of 300 - 100 - 43 at (111, ...).
    auto view = makeView (
        browserSkin (R"(, {"type": "text", "id": "groove_origbpm", "rect": [40, 10, 60, 30], "text": "120"},
        {"type": "button", "id": "add", "rect": [300, 10, 80, 30], "text": "Add", "action": "addGrooves"})"));
    CommandWindow window (*view);
    auto& browser = browserOf (*view, 2);
    window.mouse.click (window.getLocalPoint (&browser, libraryRow (browser, "User Grooves")).toFloat());
    auto* box = halvek::test::firstChildOf<skin::GrooveSearchBox> (window);
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (111, 9, 157, 28));

    EXPECT_EQ (grooveNames (browser).size(), 2u);
    // Keys reach the editor as the focused window would deliver them (this display gives windows
    // no keyboard focus, so the editor is handed them directly).
    for (const auto c : juce::String ("  funk "))
        box->editor.keyPressed (juce::KeyPress (c, {}, c));
    test::runMessageLoopFor (std::chrono::milliseconds (50)); // the editor tells of changes by message
    // The surface keeps the text as typed, blanks included, while the browser gets it trimmed. The
    // match ignores case: "funk" finds "Funk Beat".
    EXPECT_EQ (processor->surface.grooveSearchText, "  funk ");
    EXPECT_EQ (browser.searchText, "funk");
    EXPECT_EQ (grooveNames (browser), std::vector<std::string>{"Funk Beat"});

    // The box's click asked the display to focus the window; once that focus arrives the window
    // hands it to its last focused control, so it should land before Escape lets go (a loaded
    // machine may be slow to give it).
    test::runMessageLoopUntil ([&] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); },
                               std::chrono::milliseconds (3000));
    // The editor hands Escape on by message; the focus is read as soon as it is handled, before a
    // focus that came later still could hand it back.
    box->editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // Ends as soon as the search is empty, so the focus is read right after Escape was handled.
    // Running the loop for a fixed time first would let a late focus event in.
    test::runMessageLoopUntil ([&] { return browser.searchText.isEmpty(); },
                               std::chrono::milliseconds (2000));
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
    test::runMessageLoopFor (std::chrono::milliseconds (50));
    // Both copies must be cleared: the text as typed and the browser's trimmed one.
    EXPECT_EQ (processor->surface.grooveSearchText, "");
    EXPECT_EQ (browser.searchText, "");
    EXPECT_EQ (grooveNames (browser).size(), 2u);
}

// Favourites, recent grooves and source maps are rewritten whole at every change: on a full disk
// each keeps the file it had and the user hears which file could not be written.
TEST_F (GrooveCommandsView, OnAFullDiskTheGrooveListsKeepTheirFilesAndSaySo)
{
    writeFile (user.getChildFile ("Funk/a.mid"), grooveOf ({36}));
    writeFile (user.getChildFile ("Funk/b.mid"), grooveOf ({36, 36}));
    writeFile (user.getChildFile ("Rock/c.mid"), grooveOf ({36, 36, 36}));
    auto& surface = processor->surface;
    auto view = makeView (browserSkin());
    // Swallows the drags. Only the entry they leave among the recent grooves matters here.
    view->startExternalDrag = [] (const juce::StringArray&, juce::Component&) {};
    CommandWindow window (*view);
    auto& browser = browserOf (*view, 3);
    window.mouse.click (window.getLocalPoint (&browser, libraryRow (browser, "User Grooves/Funk")).toFloat());
    ASSERT_EQ (grooveNames (browser), (std::vector<std::string>{"a", "b"}));

    // Each list holds an entry first, written while the disk had room.
    window.mouse.click (window.getLocalPoint (&browser, starOf (browser, "a")).toFloat());
    // Dragging a groove out is what puts it among the recent ones.
    dragOut (window, browser, "a");
    menuChoice (window, browser, libraryRow (browser, "User Grooves/Funk"), "General MIDI", "Source Map");
    const auto favourites = bytesOf (surface.favouritesFile), recent = bytesOf (surface.recentFile),
               maps = bytesOf (surface.sourceMaps.file);
    // The limit below allows four bytes, so each file must be longer than that. Otherwise a
    // rewrite could fit and the test would show nothing.
    ASSERT_GT (favourites.getSize(), 4u);
    ASSERT_GT (recent.getSize(), 4u);
    ASSERT_GT (maps.getSize(), 4u);

    struct Case
    {
        const char* what;
        std::function<void()> change;
        juce::File file;
        const juce::MemoryBlock& before;
        juce::String title;
    };
    // Each change touches one list and adds an entry of its own, so its file would differ if the
    // write went through. Rock has no maps inside, so its source map is taken without a question.
    const Case cases[] = {
        {"a star",
         [&] { window.mouse.click (window.getLocalPoint (&browser, starOf (browser, "b")).toFloat()); },
         surface.favouritesFile, favourites, "Couldn't save your favourite grooves"},
        {"a drag out", [&] { dragOut (window, browser, "b"); }, surface.recentFile, recent,
         "Couldn't save your recent grooves"},
        {"a source map",
         [&] {
             menuChoice (window, browser, libraryRow (browser, "User Grooves/Rock"), "General MIDI",
                         "Source Map");
         },
         surface.sourceMaps.file, maps, "Couldn't save the grooves' drum maps"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        {
            // The limit covers the change alone. It ends with the inner block, before the files
            // are read back and before the test framework reports anything.
            test::FileSizeLimit full (4);
            ASSERT_TRUE (full.isActive());
            c.change();
        }
        // Compared with the bytes saved earlier, so a file cut short or emptied by the failed
        // write would show as well.
        EXPECT_EQ (bytesOf (c.file), c.before);
        // Only the start is fixed: the title and the path of the file. The reason after them is
        // left open.
        EXPECT_TRUE (lastNotice().startsWith (c.title + ": " + c.file.getFullPathName() + ": "))
            << lastNotice();
    }
}

// A groove dragged out lands in the user's own folder, which no other user can enter; dropped back
// on the program's browser it is not offered for adding.
TEST_F (GrooveCommandsView, AGrooveDraggedOutIsWrittenToTheUsersOwnFolderAndNotTakenBack)
{
    writeFile (user.getChildFile ("a.mid"), grooveOf ({36, 45}));
    auto view = makeView (browserSkin());
    juce::StringArray dragged;
    view->startExternalDrag = [&] (const juce::StringArray& files, juce::Component&) { dragged = files; };
    CommandWindow window (*view);
    auto& browser = browserOf (*view, 1);
    window.mouse.click (window.getLocalPoint (&browser, libraryRow (browser, "User Grooves")).toFloat());
    dragOut (window, browser, "a");
    ASSERT_EQ (dragged.size(), 1);
    const juce::File file (dragged[0]);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.isAChildOf (env.runtimeDir())) << file.getFullPathName();
    // The word struct is needed, as stat is also the name of the function called below.
    struct stat folder
    {
    };
    ASSERT_EQ (::stat (file.getParentDirectory().getFullPathName().toRawUTF8(), &folder), 0);
    // The mask drops the file type bits, which leaves the permissions. 0700 gives the owner full
    // access and the group and others none.
    EXPECT_EQ (folder.st_mode & 0777, 0700u);
    EXPECT_EQ (folder.st_uid, ::geteuid());

    juce::ComponentPeer::DragInfo info;
    info.files = dragged;
    info.position = window.getLocalPoint (&browser, browser.getLocalBounds().getCentre());
    // The helper drop() asserts that the files are accepted, so it cannot be used for a drop that
    // must be refused. The peer is called directly, and its answers are not checked.
    EXPECT_FALSE (browser.isInterestedInFileDrag (dragged));
    window.getPeer()->handleDragMove (info);
    window.getPeer()->handleDragDrop (info);
    // The same wait as in drop(), so a dialog would have had time to open before the check that
    // there is none.
    test::runMessageLoopFor (std::chrono::milliseconds (30));
    EXPECT_EQ (halvek::test::firstChildOf<Dialog> (window), nullptr) << "no offer to add its own copy";
}
} // namespace
} // namespace halvek::drums::testing
