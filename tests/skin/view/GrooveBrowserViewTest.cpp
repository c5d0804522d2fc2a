// The groove browser placed by the skin view over a processor whose kit has grooves, driven as a
// user drives it through a window's peer: rows list the kit's grooves, a click selects, a double
// click plays the groove through the processor, the keyboard moves the selection, the wheel and
// the fade zones scroll, an empty folder says so and offers its link, and the view state survives
// a new view.
#include "grooves/testing/MidiBytes.h"
#include "skin/browser/FileBrowser.h"
#include "tests/editor/support/PeerMouse.h"
#include "tests/skin/view/SkinViewFixture.h"
#include "tests/skin/view/SkinViewWindow.h"
#include "tests/support/MessageLoop.h"

namespace halvek::drums::testing
{
namespace
{
constexpr int ticksPerQuarter = 480;

// A window holding the view at its origin, so window and view points agree.
struct BrowserWindow : test::SkinViewWindow
{
    explicit BrowserWindow (skin::SkinView& shown) : test::SkinViewWindow (shown) {}
};

// Kicks (GM note 36) at the given ticks, one bar long at 480 ticks per quarter.
std::string kicksAt (std::vector<std::uint32_t> ticks, int velocity = 100)
{
    TrackBytes track;
    std::uint32_t at = 0;
    for (const auto t : ticks)
    {
        track.noteOn (t - at, 36, velocity).noteOff (60, 36);
        at = t + 60;
    }
    track.endOfTrack (4 * ticksPerQuarter - at);
    return MidiFileBytes{0, ticksPerQuarter, 6, {}, {track}, {}}.bytes();
}

class GrooveBrowserView : public SkinViewTest
{
protected:
    void SetUp() override
    {
        SkinViewTest::SetUp();
        // The render kit with its mapping also named "GM", the map grooves are written for.
        auto json = RenderKit::document();
        auto gm = json.at ("mappings").at (0);
        gm["name"] = "GM";
        json["mappings"].push_back (gm);
        const auto kit = env.root().getChildFile ("gmkit.json").getFullPathName().toStdString();
        sampler::testing::writeTextFile (kit, json.dump (2));
        processor->loadKit (juce::String (kit));
        ASSERT_TRUE (processor->waitForKit (60.0));
        processor->surface.userGroovesFolder = env.root().getChildFile ("User");
        ASSERT_TRUE (processor->surface.userGroovesFolder.createDirectory());
        processor->state_.tempo.set (120.0f);
    }

    void writeGroove (const std::string& id, const std::string& bytes)
    {
        const auto file = env.root().getChildFile ("grooves").getChildFile (juce::String (id));
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    }

    // One page holding the browser: 400 x 240 at (0, 40), columns 120, 140, 140, rows of 20.
    std::shared_ptr<const skin::SkinDocument> browserSkin()
    {
        return readSkin (R"("pages": [{"id": "main", "background": [{"image": "back"}], "elements": [
            {"type": "filebrowser", "id": "grooves", "rect": [0, 40, 400, 240], "columns": [120, 140, 140],
             "rowHeight": 20, "colour": "#c9a04a"}]}])");
    }

    // Ticks the view until its browser lists `count` grooves (the library is scanned off the
    // message thread).
    skin::FileBrowser& listed (skin::SkinView& view, std::size_t count)
    {
        auto& browser = dynamic_cast<skin::FileBrowser&> (test::requireByTestId (view, "grooves"));
        test::runMessageLoopUntil (
            [&]
            {
                view.tickAt (time += 16.0);
                return browser.kitGrooves.size() == count;
            });
        EXPECT_EQ (browser.kitGrooves.size(), count);
        return browser;
    }

    // The centre of row `row` of the browser's column `column`, in window points.
    static juce::Point<float> cell (BrowserWindow& window, skin::FileBrowser& browser, int column, int row)
    {
        const int level = browser.levelOfColumn (column);
        const int x = browser.columnX (column) + browser.columnWidths[static_cast<std::size_t> (column)] / 2;
        const int y = browser.topOf (level) +
                      (row - browser.scrollOffsets[static_cast<std::size_t> (level)]) * browser.rowHeight +
                      browser.rowHeight / 2;
        return window.getLocalPoint (&browser, juce::Point<int> (x, y)).toFloat();
    }

    static std::vector<std::string> grooveNames (skin::FileBrowser& browser)
    {
        std::vector<std::string> out;
        for (const auto& e : browser.foldersAt (1))
            out.push_back (e.name);
        return out;
    }

    double time = 1000.0;
};

TEST_F (GrooveBrowserView, RowsListTheKitsGroovesAClickSelectsAndADoubleClickPlaysTheGrooveOnItsBeats)
{
    writeGroove ("Funk/Beat 01.mid", kicksAt ({0, 960}));
    writeGroove ("Funk/Beat 02.mid", kicksAt ({0, 480, 960}));
    writeGroove ("Rock/Straight.mid", kicksAt ({0, 720}));
    auto view = makeView (browserSkin());
    BrowserWindow window (*view);
    auto& browser = listed (*view, 3);

    EXPECT_EQ (browser.getBounds(), juce::Rectangle<int> (0, 40, 400, 240));
    EXPECT_EQ (browser.columnWidths, (std::vector<int>{120, 163}))
        << "the library's preview panel takes the rest";
    EXPECT_EQ (browser.selectionPath[0], "*");
    EXPECT_EQ (grooveNames (browser), (std::vector<std::string>{"Beat 01", "Beat 02", "Straight"}));

    window.mouse.click (cell (window, browser, 1, 2));
    EXPECT_EQ (browser.selectedGroove, "Rock/Straight.mid");
    EXPECT_EQ (processor->state_.groove.get(), "") << "a click only selects";

    const auto before = processor->state_.undoLabels().size();
    window.mouse.click (cell (window, browser, 1, 2));
    EXPECT_EQ (processor->state_.groove.get(), "Rock/Straight.mid");
    EXPECT_EQ (processor->state_.undoLabels().size(), before + 1);
    EXPECT_EQ (processor->state_.undoLabels()[before], "Choose groove");
    ASSERT_TRUE (processor->parameters.groovePlay->get()) << "the double click starts playback";

    // 120 BPM at 48 kHz: a quarter is 24000 frames; the kicks lie at ticks 0 and 720.
    const auto frameOf = [] (double tick)
    { return static_cast<std::int64_t> (tick / ticksPerQuarter * 0.5 * RenderKit::rate); };
    const auto out = run (*processor, 40000, 256);
    EXPECT_EQ (onsets (out[0]), (std::vector<std::int64_t>{frameOf (0), frameOf (720)}));

    // The next refresh marks it as the current groove.
    view->tickAt (time += 16.0);
    EXPECT_EQ (browser.currentGroove, "Rock/Straight.mid");
}

TEST_F (GrooveBrowserView, TheKeyboardMovesTheSelectionAndChoosesEachGroove)
{
    writeGroove ("A.mid", kicksAt ({0}));
    writeGroove ("B.mid", kicksAt ({480}));
    writeGroove ("C.mid", kicksAt ({960}));
    auto view = makeView (browserSkin());
    BrowserWindow window (*view);
    auto& browser = listed (*view, 3);

    window.mouse.click (cell (window, browser, 1, 0));
    ASSERT_TRUE (browser.hasKeyboardFocus (false));
    const auto key = [&] (int code) { window.getPeer()->handleKeyPress (juce::KeyPress (code)); };
    key (juce::KeyPress::downKey);
    EXPECT_EQ (browser.selectedGroove, "B.mid");
    EXPECT_EQ (processor->state_.groove.get(), "B.mid") << "moving onto a groove chooses it";
    key (juce::KeyPress::downKey);
    key (juce::KeyPress::downKey);
    EXPECT_EQ (browser.selectedGroove, "C.mid") << "the last row stays selected";
    key (juce::KeyPress::upKey);
    EXPECT_EQ (processor->state_.groove.get(), "B.mid");

    // Left moves to the LIBRARY column, where Down steps to the next row and selects it.
    key (juce::KeyPress::leftKey);
    EXPECT_EQ (browser.focusLevel, 0);
    key (juce::KeyPress::downKey);
    EXPECT_EQ (browser.selectionPath[0], "/");
    EXPECT_EQ (grooveNames (browser), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F (GrooveBrowserView, TheWheelAndTheFadeZonesScrollAndANewViewRestoresTheOffset)
{
    for (int i = 0; i < 30; ++i)
        writeGroove ("Many/G" + std::to_string (i) + ".mid", kicksAt ({static_cast<std::uint32_t> (i * 10)}));
    auto view = makeView (browserSkin());
    {
        BrowserWindow window (*view);
        auto& browser = listed (*view, 30);
        ASSERT_EQ (browser.visibleRows (1), 12);
        const auto over = cell (window, browser, 1, 3);

        for (int i = 0; i < 3; ++i)
            window.mouse.wheel (over, -0.02f); // 0.36, 0.72, 1.08 rows
        EXPECT_EQ (browser.scrollOffsets[1], 1);
        window.mouse.wheel (over, -0.5f);
        EXPECT_EQ (browser.scrollOffsets[1], 10);
        window.mouse.wheel (over, -2.0f);
        EXPECT_EQ (browser.scrollOffsets[1], 18) << "at most entries less visible rows";

        // A press in the top fade zone pages up by the visible rows less two.
        window.mouse.click (cell (window, browser, 1, 18));
        EXPECT_EQ (browser.scrollOffsets[1], 8);
        EXPECT_EQ (browser.selectedGroove, "") << "a page click selects nothing";
    }
    auto again = makeView (browserSkin());
    BrowserWindow window (*again);
    auto& browser = listed (*again, 30);
    EXPECT_EQ (browser.scrollOffsets[1], 8) << "the saved view comes back";
}

TEST_F (GrooveBrowserView, AnEmptyUserFolderSaysSoAndItsLinkAddsGrooves)
{
    writeGroove ("Funk/A.mid", kicksAt ({0}));
    auto view = makeView (browserSkin());
    int asked = 0;
    view->onAddGrooves = [&] { ++asked; };
    BrowserWindow window (*view);
    auto& browser = listed (*view, 1);
    EXPECT_TRUE (browser.canAddGrooves) << "no element of the page adds grooves";

    const auto userRow = std::find_if (browser.rows.begin(), browser.rows.end(),
                                       [] (const auto& r) { return r.id == "User Grooves"; });
    ASSERT_NE (userRow, browser.rows.end());
    window.mouse.click (cell (window, browser, 0, static_cast<int> (userRow - browser.rows.begin())));
    EXPECT_EQ (browser.selectionPath[0], "User Grooves");
    const auto state = browser.emptyState();
    ASSERT_EQ (state.lines.size(), 1);
    EXPECT_EQ (state.lines[0], "No grooves in User Grooves");
    ASSERT_EQ (state.links.size(), 1u);
    EXPECT_EQ (state.links[0].text, "Add Grooves...");

    const auto link = browser.emptyStateLayout (state).linkRects.at (0);
    window.mouse.click (window.getLocalPoint (&browser, link.getCentre()).toFloat());
    EXPECT_EQ (asked, 1);
}

TEST_F (GrooveBrowserView, TheAllGroovesArrowOpensTheFolderAboveTheUserGrooves)
{
    writeGroove ("Funk/A.mid", kicksAt ({0}));
    auto view = makeView (browserSkin());
    std::vector<juce::File> opened;
    view->revealFolder = [&] (const juce::File& folder) { opened.push_back (folder); };
    BrowserWindow window (*view);
    auto& browser = listed (*view, 1);
    const auto all =
        std::find_if (browser.rows.begin(), browser.rows.end(), [] (const auto& r) { return r.id == "*"; });
    ASSERT_NE (all, browser.rows.end());
    const int row = static_cast<int> (all - browser.rows.begin());

    // The arrow sits in the rightmost row height and six pixels of the LIBRARY column.
    const auto arrow =
        window.getLocalPoint (&browser, juce::Point<int> (120 - 6 - 10, row * 20 + 10)).toFloat();
    window.mouse.move (arrow);
    EXPECT_EQ (browser.hoverId, "*");
    EXPECT_EQ (browser.tooltipAt (browser.getLocalPoint (&window, arrow.toInt())), "Show in Finder");
    window.mouse.click (arrow);
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0], processor->surface.userGroovesFolder.getParentDirectory());
    EXPECT_EQ (browser.selectionPath[0], "*") << "the arrow does not select";

    // Elsewhere on the row the press selects it.
    window.mouse.click (window.getLocalPoint (&browser, juce::Point<int> (60, row * 20 + 10)).toFloat());
    EXPECT_EQ (browser.openFolder, "*");
    EXPECT_EQ (opened.size(), 1u);
}

TEST_F (GrooveBrowserView, DraggingARowOutHandsTheGrooveOverAsAMidiFile)
{
    writeGroove ("Funk/Beat 01.mid", kicksAt ({0, 960}));
    processor->surface.midiExportFolder = env.root().getChildFile ("export");
    auto view = makeView (browserSkin());
    juce::StringArray dragged;
    view->startExternalDrag = [&] (const juce::StringArray& files, juce::Component&) { dragged = files; };
    BrowserWindow window (*view);
    auto& browser = listed (*view, 1);

    const auto row = cell (window, browser, 1, 0);
    window.mouse.press (row);
    window.mouse.drag (row.translated (2.0f, 0.0f));
    EXPECT_TRUE (dragged.isEmpty()) << "not beyond three pixels yet";
    window.mouse.drag (row.translated (10.0f, 0.0f));
    window.mouse.drag (row.translated (20.0f, 0.0f));
    window.mouse.release (row.translated (20.0f, 0.0f));
    ASSERT_EQ (dragged.size(), 1) << "one drag per press";
    const juce::File file (dragged[0]);
    EXPECT_TRUE (file.isAChildOf (processor->surface.midiExportFolder));
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    ASSERT_TRUE (midi.readFrom (in, false));
    int kicks = 0;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* event : *midi.getTrack (t))
            kicks += event->message.isNoteOn() && event->message.getNoteNumber() == 36;
    EXPECT_EQ (kicks, 2);
}

TEST_F (GrooveBrowserView, TheBrowserDrawsItsRowsAndSelectionAtEveryScale)
{
    writeGroove ("Funk/Beat 01.mid", kicksAt ({0}));
    writeGroove ("Funk/Beat 02.mid", kicksAt ({480}));
    auto view = makeView (browserSkin());
    BrowserWindow window (*view);
    auto& browser = listed (*view, 2);
    window.mouse.click (cell (window, browser, 1, 1));
    ASSERT_EQ (browser.selectedGroove, "Funk/Beat 02.mid");

    const juce::Colour accent (0xffc9a04a);
    for (const float scale : {1.0f, 2.0f})
    {
        const auto image = browser.createComponentSnapshot (browser.getLocalBounds(), true, scale);
        const auto at = [&] (int x, int y)
        { return image.getPixelAt (static_cast<int> (x * scale), static_cast<int> (y * scale)); };
        ASSERT_EQ (image.getWidth(), static_cast<int> (400 * scale));
        ASSERT_EQ (image.getHeight(), static_cast<int> (240 * scale));
        // The selected row's band: the accent at 0.35 over nothing.
        const auto band = at (250, 30);
        EXPECT_NEAR (band.getAlpha(), 89, 3) << scale;
        EXPECT_NEAR (band.getRed(), accent.getRed(), 3) << scale;
        EXPECT_NEAR (band.getBlue(), accent.getBlue(), 3) << scale;
        // The unselected row above it has no band, and both rows carry their label's ink.
        EXPECT_LT (at (250, 10).getAlpha(), 30) << scale;
        const auto inked = [&] (int row)
        {
            int count = 0;
            for (int x = 150; x < 230; ++x)
                for (int y = row * 20 + 4; y < row * 20 + 16; ++y)
                    count += at (x, y).getBrightness() > 0.6f && at (x, y).getAlpha() > 100;
            return count;
        };
        EXPECT_GT (inked (0), 10) << scale;
        EXPECT_GT (inked (1), 10) << scale;
        // The LIBRARY column's dividing shadow lies right of its edge.
        EXPECT_GT (at (121, 200).getAlpha(), 60) << scale;
        if (const auto* dir = std::getenv ("HALVEK_SNAPSHOT_DIR"))
        {
            juce::File file (juce::String (dir) + "/groove-browser-" + juce::String (scale, 0) + ".png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
    }
}
} // namespace
} // namespace halvek::drums::testing
