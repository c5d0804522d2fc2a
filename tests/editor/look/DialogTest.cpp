// Dialogs over an editor-like host on the Xvfb desktop, driven by key presses and mouse events
// through the window's peer: where the overlay goes, focus, Return and Escape, the buttons, the X,
// outside clicks, stacking, the host's resize and deletion, the product style's sizes, and
// snapshots at scale 1 and 2 that must show every part inside the dialog and no text clipped.
#include "editor/look/Dialog.h"
#include "editor/look/KiruStyle.h"
#include "editor/look/LookAndFeel.h"
#include "editor/look/TextFit.h"
#include "editor/shell/MenuPresentation.h"
#include "editor/shell/TestId.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace halvek
{
namespace
{
// The editor's dialog layer: hosts overlays, drawn at a scale of its own, shown while it has any.
class Layer : public juce::Component, public OverlayHost
{
public:
    // JUCE calls this when children are added, removed or reordered, so the last overlay to leave
    // also hides the layer.
    void childrenChanged() override { setVisible (getNumChildComponents() > 0); }
};

// An editor-like window: content, and a dialog layer on top that it offers to its subtree.
class Host : public juce::Component, public MenuPresentation
{
public:
    // The body needs its order: the layer is added after the content so that it lies on top, and
    // the bounds are set before the window is put on the desktop. setBounds already runs
    // resized(), which relies on layerScale having its initial value.
    Host()
    {
        setLookAndFeel (&look);
        addAndMakeVisible (content);
        content.addAndMakeVisible (deep);
        addChildComponent (layer);
        // The layer itself lets clicks fall through to the content, while the overlays inside it
        // still receive theirs.
        layer.setInterceptsMouseClicks (false, true);
        setBounds (0, 0, 900, 600);
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible (true);
    }
    // The look is a member and is destroyed before the Component base, so the base must let go of
    // it first.
    ~Host() override { setLookAndFeel (nullptr); }

    void setLayerScale (float s)
    {
        layer.setTransform (juce::AffineTransform::scale (s));
        // The bounds are in the layer's own units, before its transform. At scale 2 a host 1400
        // wide needs a layer 700 wide to be covered, and rounding up keeps a fractional last pixel
        // covered too.
        layer.setBounds (0, 0, (int)std::ceil (getWidth() / s), (int)std::ceil (getHeight() / s));
    }
    void resized() override
    {
        content.setBounds (getLocalBounds());
        deep.setBounds (40, 40, 100, 30);
        // The scale is applied again on each resize, so a test that changes layerScale has to do
        // so before it calls setSize.
        setLayerScale (layerScale);
    }
    int menuHosting() const override { return 0; }
    juce::Component* menuParent() const override { return nullptr; }
    // The interface method is const but hands out a component that callers will add children to,
    // hence the cast.
    juce::Component* dialogLayer() const override { return const_cast<Layer*> (&layer); }

    LookAndFeel look { 1.0f };
    juce::Component content, deep;
    Layer layer;
    float layerScale = 1.0f;
};

// Opens dialogs over a Host and gathers their answers in `results`, in the order they arrive. The
// overlay and its dialog are looked up afresh on each call, so overlay(), dialog() and button()
// refer to whichever dialog is found at that moment.
struct DialogFixture : ::testing::Test
{
    // Held by pointer so that a test can destroy the window while a dialog is open. The helpers
    // that use the host must not be called after that.
    std::unique_ptr<Host> host = std::make_unique<Host>();
    std::vector<Dialog::Result> results;
    // Moves on by 50 ms for each mouse event, so the events reach the peer in rising time order.
    juce::int64 time = juce::Time::currentTimeMillis();

    DialogFixture()
    {
        // The dialog look is shared between tests and some of them install the product style.
        // Putting the default back here keeps the order of the tests from mattering.
        dialogLook() = DialogLook();
        // The window takes the keyboard, as the user's window would.
        test::runMessageLoopUntil (
            [this]
            {
                // The window system grants focus in its own time, so the request is repeated until
                // the peer reports it or three seconds pass.
                host->getPeer()->grabFocus();
                return host->getPeer()->isFocused();
            },
            std::chrono::seconds (3));
    }

    void show (std::unique_ptr<Dialog> d, DialogOverlayOptions options = {})
    {
        // Starts from `deep`, nested two levels below the host, so the dialog code has to climb
        // through the parents to find the layer. The callback writes into this fixture.
        Dialog::showOverlay (&host->deep, std::move (d), [this] (Dialog::Result r) { results.push_back (r); }, options);
        test::runMessageLoopFor (std::chrono::milliseconds (30));
    }
    DialogOverlay* overlay() const { return findDialogOverlay (&host->layer); }
    // Null when there is no overlay, and also when its panel is something other than a Dialog.
    Dialog* dialog() const { return overlay() != nullptr ? dynamic_cast<Dialog*> (overlay()->panel()) : nullptr; }

    void key (const juce::KeyPress& k)
    {
        // Goes in at the peer, so JUCE routes the key to whatever holds the focus, as it would for
        // a real one.
        host->getPeer()->handleKeyPress (k);
        settle();
    }
    void type (const juce::String& text)
    {
        // The character is passed twice, as key code and as text, because a text editor inserts
        // the text character and not the code.
        for (auto c : text)
            host->getPeer()->handleKeyPress (juce::KeyPress ((int)c, {}, c));
    }
    // A left click at a point of a component, through the window's peer.
    void click (juce::Component& c, juce::Point<int> local)
    {
        // The peer expects positions in the window's component. The conversion also takes in the
        // layer's scale.
        const auto at = host->getLocalPoint (&c, local).toFloat();
        auto* peer = host->getPeer();
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        // A move without a button comes first, so the component is under the mouse before the
        // press.
        peer->handleMouseEvent (mouse, at, {}, 0.0f, 0.0f, time += 50);
        peer->handleMouseEvent (mouse, at, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, time += 50);
        peer->handleMouseEvent (mouse, at, {}, 0.0f, 0.0f, time += 50);
        settle();
    }
    void click (juce::Component& c) { click (c, c.getLocalBounds().getCentre()); }
    // Needs an open dialog, as nothing here checks for one.
    juce::Button& button (int i) { return *dialog()->buttonComponents[(size_t)i]; }
    static void settle() { test::runMessageLoopFor (std::chrono::milliseconds (30)); }
};

TEST_F (DialogFixture, ANoticeOpensInTheDialogLayerTakesFocusAndEscapeAnswersNone)
{
    show (makeMessageDialog ("Preset library", "Something happened.", "OK"));
    ASSERT_NE (overlay(), nullptr);
    EXPECT_EQ (overlay()->getParentComponent(), &host->layer) << "the layer offered by the presentation";
    EXPECT_EQ (overlay()->getBounds(), host->layer.getLocalBounds());
    EXPECT_TRUE (overlay()->isCurrentlyModal());
    EXPECT_EQ (testId (*dialog()), "dialog");
    EXPECT_TRUE (button (0).hasKeyboardFocus (false)) << "the primary button without a field";
    EXPECT_EQ (dialog()->getBounds().getCentre(), overlay()->getLocalBounds().getCentre());

    juce::Image veil (juce::Image::ARGB, 10, 10, true);
    {
        juce::Graphics g (veil);
        // Painting the overlay directly draws the veil without its children, and the image starts
        // out transparent, so the alpha read below is the veil's own: 0.65 * 255 = 165.75, rounded
        // to 166.
        overlay()->paint (g);
    }
    EXPECT_EQ (veil.getPixelAt (5, 5).getAlpha(), 166);

    key (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_EQ (results.size(), 1u);
    // A notice has no cancel button for Escape to stand for, so the index is -1 and the label
    // empty. Its kind is 3, where the tests below get 1 for a cancel button and 2 for Delete.
    EXPECT_EQ (results[0].index, -1);
    EXPECT_EQ (results[0].label, "");
    EXPECT_EQ (results[0].kind, 3);
    EXPECT_FALSE (results[0].confirmed);
    EXPECT_EQ (overlay(), nullptr) << "gone once answered";
}

TEST_F (DialogFixture, ReturnAndEscapeInTheTextFieldAnswerWithTheTypedText)
{
    show (makeTextDialog ("Save Preset", "Preset name:", "", "Save", "Cancel", 24));
    ASSERT_NE (dialog(), nullptr);
    ASSERT_TRUE (dialog()->textField->hasKeyboardFocus (false));
    type ("Snare");
    key (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_EQ (results.size(), 1u);
    // Save is passed to makeTextDialog before Cancel, yet it has index 1 and Cancel index 0. The
    // confirm dialogs number their buttons the same way.
    EXPECT_EQ (results[0].index, 1);
    EXPECT_EQ (results[0].label, "Save");
    EXPECT_EQ (results[0].text, "Snare");
    EXPECT_TRUE (results[0].confirmed);

    show (makeTextDialog ("Rename Preset", "New name:", "Old", "Rename", "Cancel", 24));
    type ("New");
    key (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_EQ (results.size(), 2u);
    EXPECT_EQ (results[1].index, 0);
    EXPECT_EQ (results[1].kind, 1);
    EXPECT_FALSE (results[1].confirmed);
    // The text comes back on a cancel as well, so callers must look at `confirmed` and not at
    // whether there is text.
    EXPECT_EQ (results[1].text, "New") << "the initial text was selected and typed over";
}

TEST_F (DialogFixture, ButtonsAndTheCloseGlyphAnswerOnceWhenClicked)
{
    show (makeConfirmDialog ("Delete Preset", "Delete it?", "Delete", "Cancel"));
    click (button (1));
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].index, 1);
    EXPECT_EQ (results[0].kind, 2);
    EXPECT_TRUE (results[0].confirmed);

    show (makeConfirmDialog ("Delete Preset", "Delete it?", "Delete", "Cancel"));
    click (dialog()->closeGlyph);
    ASSERT_EQ (results.size(), 2u);
    EXPECT_EQ (results[1].index, 0) << "the X does what the cancel button does";
    EXPECT_FALSE (results[1].confirmed);

    show (makeConfirmDialog ("Delete Preset", "Delete it?", "Delete", "Cancel"));
    // No message loop runs between the two calls, so the dialog is still there for the second one.
    // Only one answer may be added to the two already gathered.
    dialog()->finish (0);
    dialog()->finish (1);
    EXPECT_EQ (results.size(), 3u) << "a second answer before the overlay goes is ignored";
}

TEST_F (DialogFixture, ReturnWithoutAPrimaryButtonIsConsumedAndDoesNothing)
{
    // Neither button is primary, so Return has nothing to press.
    show (makeDialog ("Choose", "Pick one.", {{"Left", Dialog::ButtonSpec::secondary}, {"Right", Dialog::ButtonSpec::cancel}}));
    ASSERT_NE (dialog(), nullptr);
    // Called directly, because the return value is what matters here: true keeps Return from
    // travelling on to the components behind. Shift+Return and ordinary letters are passed on.
    EXPECT_TRUE (dialog()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (results.empty());
    EXPECT_FALSE (dialog()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (dialog()->keyPressed (juce::KeyPress ('x')));
}

TEST_F (DialogFixture, DialogsStackAndEachKeyGoesToTheTopmost)
{
    show (makeMessageDialog ("First", "Below.", "OK"));
    auto* first = overlay();
    show (makeConfirmDialog ("Second", "Above.", "Delete", "Cancel"));
    auto* second = overlay();
    ASSERT_NE (first, second);
    // The last child of a JUCE component is drawn on top, so the newer overlay has to come last.
    EXPECT_EQ (host->layer.getIndexOfChildComponent (second), host->layer.getNumChildComponents() - 1);
    EXPECT_TRUE (second->isCurrentlyModal());

    // Becomes null if the overlay is deleted, which makes it possible to check that `first` still
    // exists before using it.
    juce::Component::SafePointer<DialogOverlay> firstAlive (first);
    key (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].label, "Cancel") << "the top dialog answered";
    ASSERT_NE (firstAlive, nullptr);
    EXPECT_TRUE (first->isCurrentlyModal());
    // With the second overlay gone, button (0) now finds the OK button of the first.
    click (button (0));
    ASSERT_EQ (results.size(), 2u);
    EXPECT_EQ (results[1].label, "OK");
}

TEST_F (DialogFixture, OutsideClicksDismissOnlyWhenAllowedAndTheEdgeLineIsOutside)
{
    show (makeConfirmDialog ("Question", "Sure?", "Yes", "No"));
    const auto panel = dialog()->getBounds();
    // A point on the veil, 20 pixels left of the panel.
    click (*overlay(), {panel.getX() - 20, panel.getY()});
    EXPECT_TRUE (results.empty()) << "dialogs pass false";
    // Closes this dialog and forgets its answer, so the count below starts from zero.
    key (juce::KeyPress (juce::KeyPress::escapeKey));
    results.clear();

    show (makeConfirmDialog ("Question", "Sure?", "Yes", "No"), {0.65f, true});
    const auto bounds = dialog()->getBounds();
    // getRight() is the first column outside a rectangle. Right - 1 is therefore the last one in
    // the panel, and right itself already counts as an outside click.
    click (*overlay(), {bounds.getRight() - 1, bounds.getCentreY()});
    EXPECT_TRUE (results.empty()) << "inside the panel";
    click (*overlay(), {bounds.getRight(), bounds.getCentreY()});
    ASSERT_EQ (results.size(), 1u);
    // An allowed outside click answers like the cancel button.
    EXPECT_EQ (results[0].label, "No");
}

TEST_F (DialogFixture, TheVeilFollowsTheHostAndDiesWithItWithoutAnAnswer)
{
    show (makeMessageDialog ("Resize", "Follow me.", "OK"));
    // Host::resized() runs inside this call and resizes the layer. The overlay has to follow at
    // once, since no message loop runs before the checks.
    host->setSize (700, 500);
    EXPECT_EQ (overlay()->getBounds(), host->layer.getLocalBounds());
    EXPECT_EQ (dialog()->getBounds().getCentre(), overlay()->getLocalBounds().getCentre());

    // A JUCE parent does not delete its children, so both pointers are watched to see that the
    // overlay and its panel really go with the host.
    juce::Component::SafePointer<DialogOverlay> gone (overlay());
    juce::Component::SafePointer<juce::Component> panel (dialog());
    host.reset();
    EXPECT_EQ (gone, nullptr);
    EXPECT_EQ (panel, nullptr);
    // Gives an answer posted late the chance to show up before the results are checked.
    settle();
    EXPECT_TRUE (results.empty());

    Dialog::showOverlay (nullptr, makeMessageDialog ("t", "m", "OK"), [this] (Dialog::Result r) { results.push_back (r); }, {});
    EXPECT_TRUE (results.empty()) << "no host, no answer";
}

TEST_F (DialogFixture, TheProductStyleSizesNoticesAndKeepsWithinItsWidths)
{
    kiru::style::installDialogLook();
    const auto installed = dialogLook().metrics.padding;
    kiru::style::installDialogLook();
    // Were the style added on top of what is there, the second call would change the padding.
    EXPECT_EQ (dialogLook().metrics.padding, installed) << "a second call changes nothing";

    auto notice = makeMessageDialog ("Kit updated", "The kit was updated.", "OK");
    notice->metrics.alignment = 1;
    show (std::move (notice));
    auto& d = *dialog();
    const auto ok = button (0).getBounds();
    EXPECT_GE (ok.getWidth(), 137);
    EXPECT_NEAR (ok.getCentreX(), d.getWidth() / 2, 1);
    EXPECT_EQ (d.titleArea.getX(), 53) << "no overlap with the glyph: the full content width";
    // 53 pixels of padding on each side, with nothing taken off for the close glyph.
    EXPECT_EQ (d.titleArea.getWidth(), d.getWidth() - 2 * 53);
    // With a width of 0, x is the offset from the dialog's right edge. The glyph starts 34 pixels
    // before that edge and is 28 wide, which leaves 6 pixels beside it.
    EXPECT_EQ (closeButtonBounds (0), juce::Rectangle<int> (-34, 4, 28, 28));
    key (juce::KeyPress (juce::KeyPress::returnKey));

    // 40 times 20 characters make 800, far too long for one line.
    const auto longMessage = juce::String::repeatedString ("a long message word ", 40);
    show (makeMessageDialog ({}, longMessage, "OK"));
    // 480 for the content plus 53 on each side is 586.
    EXPECT_EQ (dialog()->getWidth(), 480 + 2 * 53) << "the width stops at maxWidth";
    EXPECT_TRUE (dialog()->titleArea.isEmpty()) << "no title row";
    EXPECT_GT (dialog()->messageArea.getHeight(), 3 * 14) << "wrapped over several lines";
}

// The outline colour at the middle of a button's left edge.
juce::Colour leftEdge (juce::Button& b)
{
    // The snapshot uses the button's own coordinates at scale 1, so column 0 is its left edge.
    const auto image = b.createComponentSnapshot (b.getLocalBounds(), true, 1.0f);
    return image.getPixelAt (0, image.getHeight() / 2);
}

TEST_F (DialogFixture, OnlyAPrimaryButtonBesideOthersWearsTheGoldEdge)
{
    kiru::style::installDialogLook();
    // Allows a difference below 40 in each channel. The two colours compared below are 107 apart
    // in red, so no pixel can pass for both.
    const auto near = [] (juce::Colour c, juce::uint32 expected)
    {
        const juce::Colour e (expected);
        return std::abs (c.getRed() - e.getRed()) < 40 && std::abs (c.getGreen() - e.getGreen()) < 40 &&
               std::abs (c.getBlue() - e.getBlue()) < 40;
    };
    show (makeMessageDialog ("Notice", "One button.", "OK"));
    // The lone OK button takes the focus as primary in the first test, but with no other button
    // beside it the edge stays neutral.
    EXPECT_TRUE (near (leftEdge (button (0)), 0xff5e6065)) << leftEdge (button (0)).toDisplayString (true);
    key (juce::KeyPress (juce::KeyPress::escapeKey));

    show (makeTextDialog ("Save Preset", "Preset name:", "x", "Save", "Cancel", 24));
    EXPECT_TRUE (near (leftEdge (button (1)), 0xffc9a04a)) << leftEdge (button (1)).toDisplayString (true);
    EXPECT_TRUE (near (leftEdge (button (0)), 0xff5e6065)) << "cancel stays neutral";
}

TEST_F (DialogFixture, WithoutAHookTheCloseGlyphSitsAtItsDefaultPlace)
{
    // Relies on the fixture having put the default look back.
    EXPECT_EQ (closeButtonBounds (0), juce::Rectangle<int> (-42, 12, 30, 30));
    show (makeMessageDialog ("Title", "Message", "OK"));
    EXPECT_EQ (dialog()->closeGlyph.getBounds(), closeButtonBounds (dialog()->getWidth()));
    EXPECT_EQ (testId (dialog()->closeGlyph), "dialog.close");
}

// What a user would see: every part inside the dialog, no text wider than its place.
void expectUnclipped (Dialog& d, const juce::String& what)
{
    // The fonts and sizes are written out here, so the text checks only mean something while the
    // dialog paints with the same ones.
    const auto local = d.getLocalBounds();
    for (auto* child : d.getChildren())
        EXPECT_TRUE (local.contains (child->getBounds())) << what << ": " << child->getName();
    const auto titleFont = kiru::style::font (true, 20.905924f);
    if (d.title.isNotEmpty())
        EXPECT_LE (textWidth (d.title, titleFont), (float)d.titleArea.getWidth()) << what;
    const auto buttonFont = kiru::style::font (false, 13.69338f);
    // Asks for 8 pixels to spare beyond the width of the label.
    for (auto& b : d.buttonComponents)
        EXPECT_LE (textWidth (b->getButtonText(), buttonFont) + 8.0f, (float)b->getWidth()) << what;
    // Wraps the message again at the width of its area and compares the heights, with half a pixel
    // allowed for rounding.
    juce::AttributedString s;
    s.append (d.message, kiru::style::font (false, 13.937283f));
    s.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout (s, (float)d.messageArea.getWidth());
    EXPECT_LE (layout.getHeight(), (float)d.messageArea.getHeight() + 0.5f) << what;
}

TEST_F (DialogFixture, SnapshotsAtScaleOneAndTwoShowTheWholeDialog)
{
    kiru::style::installDialogLook();
    // Images are written only when this variable names a folder. The checks run either way.
    const auto folder = juce::SystemStats::getEnvironmentVariable ("HALVEK_SCREENSHOTS", {});
    for (const float scale : {1.0f, 2.0f})
    {
        // Set before setSize, because Host::resized() reads it. At scale 2 the window of 1400 x
        // 1000 gives the layer 700 x 500 units.
        host->layerScale = scale;
        host->setSize (scale > 1 ? 1400 : 900, scale > 1 ? 1000 : 600);
        auto d = makeTextDialog ("Save Preset", "Preset name:", "Bright Room", "Save", "Cancel", 24);
        d->metrics.alignment = 1;
        show (std::move (d));
        ASSERT_NE (dialog(), nullptr);
        const auto what = "scale " + juce::String (scale);
        expectUnclipped (*dialog(), what);
        // Takes the layer's transform into account, so at scale 2 the area is twice the dialog's
        // own width.
        const auto onScreen = host->getLocalArea (dialog(), dialog()->getLocalBounds());
        EXPECT_TRUE (host->getLocalBounds().contains (onScreen)) << what;
        EXPECT_NEAR (onScreen.getWidth(), dialog()->getWidth() * scale, 2.0) << what;

        // Taken at scale 1, as the layer's transform already enlarges the dialog.
        const auto image = host->createComponentSnapshot (host->getLocalBounds(), true, 1.0f);
        // The panel's fill shows at its centre and the veil outside it.
        const auto inside = image.getPixelAt (onScreen.getX() + 4 * (int)scale, onScreen.getCentreY());
        // The pixel lies 4 dialog units in from the left edge, 8 pixels at scale 2. That is within
        // the padding, where no text or button can disturb the exact colour.
        EXPECT_EQ (inside.getARGB(), 0xff18191bu) << what;
        if (folder.isNotEmpty())
        {
            juce::FileOutputStream out (juce::File (folder).getChildFile ("dialog-" + juce::String ((int)scale) + ".png"));
            // FileOutputStream opens an existing file at its end. Going back to the start and
            // cutting it there keeps an earlier image from remaining in front of the new one.
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
        // Closes the dialog so that the next scale starts with an empty layer.
        key (juce::KeyPress (juce::KeyPress::escapeKey));
    }
}
} // namespace
} // namespace halvek
