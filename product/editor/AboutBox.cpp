// Layout, painting and the export of the About box, and its list of the installed kits' credits.
#include "product/editor/AboutBox.h"

#include "core/threads/BackgroundPool.h"
#include "editor/look/DialogLook.h"
#include "editor/look/DialogOverlay.h"
#include "editor/shell/TestId.h"
#include "editor/shell/UiConstants.h"
#include "product/editor/MachineInfo.h"
#include "product/processor/KiruProcessor.h"
#include "settings/about/AboutPanel.h"
#include "settings/about/MachineInfoExport.h"

namespace kiru
{
// The array is declared without its length, so sizeof cannot give it here and the size has to come
// as a constant of its own.
extern const unsigned char aboutPictureBytes[];
extern const std::size_t aboutPictureBytesSize;

namespace
{
constexpr float versionSize = 13.908002f, copyrightSize = 13.176002f, trademarkSize = 11.712001f,
                wordmarkSize = 24.156002f, creditsSize = 12.5f;
// The version line's links: each follows a dot this far from the end of what comes before.
constexpr float dotOffset = 10.017422f, linkOffset = 21.777004f, dotSize = 1.7421603f,
                arrowWidth = 14.372822f;
const juce::Colour versionColour (0xffafb6bb);
// The picture's place on the card, which the kits' credits take when they are shown.
const juce::Rectangle<float> pictureBounds (25.261324f, 97.99651f, 400.69687f, 227.35191f);
constexpr float pictureCorner = 8.710801f, creditsMargin = 12.0f;

float textWidth (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}
} // namespace

// The text set here is a default that the box replaces for both of its links. Links take no
// keyboard focus, so a click on one leaves the keys, Escape among them, with the box.
KiruAbout::Link::Link() : juce::Button ("Website")
{
    setButtonText ("Website");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (false);
}

// A link without an address does nothing here. The kit credits link never gets one and acts
// through its onClick, which juce::Button calls in addition to this.
void KiruAbout::Link::clicked()
{
    if (!url.isEmpty() && open)
        open (url);
}

void KiruAbout::Link::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto colour = halvek::ui::colours::aboutLink();
    if (highlighted || down)
    {
        // Takes each channel part of the way to white: 155 is 100 short of 255, 100 / 1.25 is 80,
        // so it becomes 175. 255 stays 255, and the alpha is carried over unchanged.
        const auto brighten = [] (juce::uint8 c)
        { return (juce::uint8)juce::roundToInt (255.0f - (255.0f - c) / 1.25f); };
        colour = juce::Colour (brighten (colour.getRed()), brighten (colour.getGreen()),
                               brighten (colour.getBlue()), colour.getAlpha());
    }
    const auto font = style::font (false, versionSize);
    g.setFont (font);
    g.setColour (colour);
    // The baseline lies one ascent below the link's top edge. resized() places that edge one
    // ascent above the version line's baseline, so the two must use the same font.
    const float a = font.getAscent();
    g.drawSingleLineText (getButtonText(), 0, juce::roundToInt (a));
    if (!leaves)
        return;
    // The gap of 7.839721 and the arrow's 6.533101 add up to arrowWidth, 14.372822, which
    // resized() reserves after the text. Change them together, or the arrow is cut off or the line
    // sits off centre.
    const float x0 = textWidth (font, getButtonText()) + 7.839721f;
    juce::Path arrow;
    arrow.startNewSubPath (x0, a);
    arrow.lineTo (x0 + 6.533101f, a - 6.533101f);
    // The second sub-path is the head, drawn as one line through the corner where the shaft ends,
    // so that the mitred joint gives it a sharp tip.
    arrow.startNewSubPath (x0 + 1.95993f, a - 6.533101f);
    arrow.lineTo (x0 + 6.533101f, a - 6.533101f);
    arrow.lineTo (x0 + 6.533101f, a - 1.95993f);
    g.strokePath (arrow, juce::PathStrokeType (0.9581882f, juce::PathStrokeType::mitered,
                                               juce::PathStrokeType::square));
}

KiruAbout::KiruAbout (KiruProcessor& p, const halvek::BuildInfo& build)
    : processor (p), picture (juce::ImageFileFormat::loadFrom (aboutPictureBytes, aboutPictureBytesSize)),
      versionText ("Version " + build.versionText()),
      copyrightText (juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 ")) +
                     juce::String (juce::Time::getCurrentTime().getYear()) + " Halvek. All rights reserved.")
{
    halvek::setTestId (*this, "dialog");
    setWantsKeyboardFocus (true);

    link.url = juce::URL (build.website);
    link.setButtonText (halvek::addressHost (build.website));
    halvek::setTestId (link, "about.website");
    addChildComponent (link);
    // Without an address the link stays hidden, and resized() then leaves out its dot and its
    // width as well.
    link.setVisible (build.website.isNotEmpty());

    creditsLink.setButtonText ("Kit credits");
    creditsLink.setName ("Kit credits");
    // A click stays inside the box, so the link is drawn without the arrow and measured without
    // the room for it.
    creditsLink.leaves = false;
    creditsLink.setTooltip ("Who recorded the installed kits, and their licences");
    halvek::setTestId (creditsLink, "about.credits");
    creditsLink.onClick = [this] { toggleKitCredits(); };
    // Added hidden: setKitCredits() shows it once there is something to read.
    addChildComponent (creditsLink);

    // Read-only text the user can select and copy; keys stay with the box (Escape closes it).
    creditsView.setMultiLine (true, true);
    creditsView.setReadOnly (true);
    creditsView.setCaretVisible (false);
    creditsView.setScrollbarsShown (true);
    creditsView.setWantsKeyboardFocus (false);
    creditsView.setMouseClickGrabsKeyboardFocus (false);
    // The editor's own background and outlines are transparent because paint() draws the rounded
    // panel behind the text.
    creditsView.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    creditsView.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    creditsView.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    creditsView.setColour (juce::TextEditor::textColourId, versionColour);
    creditsView.setColour (juce::TextEditor::highlightColourId,
                           halvek::ui::colours::aboutLink().withAlpha (0.3f));
    halvek::setTestId (creditsView, "about.credits.text");
    addChildComponent (creditsView);

    halvek::setTestId (closeButton, "dialog.done");
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeButton);

    halvek::setTestId (exportButton, "about.export");
    exportButton.setTooltip ("Saves a file you can send to Support if something goes wrong.");
    exportButton.onClick = [this] { exportInfo(); };
    addAndMakeVisible (exportButton);

    // Setting the size runs resized(), which measures the links' texts and checks their
    // visibility, so both must be set up before this.
    setSize (boxWidth, boxHeight);
    readKitCredits();
}

// The processor is asked for the usable kits and their paths here, on the calling thread. The job
// receives copies of these strings and never touches the processor. Its result returns to the
// message thread, where it is dropped if the box has gone in the meantime.
void KiruAbout::readKitCredits()
{
    std::vector<std::pair<juce::String, juce::String>> installed;
    for (const char* kit : {KiruProcessor::grande, KiruProcessor::groove})
        if (processor.isKitUsable (kit))
            installed.emplace_back (kit, processor.kitDescriptionPath (kit));
    if (installed.empty())
        return;
    // The box keeps a share of the pool in a member, so the pool is not released on return from
    // this function while the job is still waiting.
    pool = halvek::backgroundPool();
    pool->addJob (
        [safe = juce::Component::SafePointer<KiruAbout> (this), installed]
        {
            std::vector<KitCredits> found;
            // Kits whose description yields no credits are left out. The others keep the order of
            // the list above.
            for (const auto& [kit, path] : installed)
                if (auto credits = kiru::readKitCredits (kit, path))
                    found.push_back (std::move (*credits));
            juce::MessageManager::callAsync (
                [safe, found]
                {
                    if (safe != nullptr)
                        safe->setKitCredits (found);
                });
        });
}

// Replaces the whole text, so it may be called again with another list. An empty list hides the
// link and the text, which brings the picture back.
void KiruAbout::setKitCredits (const std::vector<KitCredits>& kits)
{
    creditsView.clear();
    const auto regular = style::font (false, creditsSize);
    for (std::size_t i = 0; i < kits.size(); ++i)
    {
        // A TextEditor's font applies to the text inserted after it is set, so the heading's font
        // and the regular one are switched around each kit's name.
        creditsView.setFont (style::font (true, versionSize));
        // Each insertion leaves the caret behind the new text, so the parts follow one another.
        // From the second kit on, the extra newline leaves a blank line above the name.
        creditsView.insertTextAtCaret ((i > 0 ? "\n" : "") + kits[i].kit + "\n");
        creditsView.setFont (regular);
        for (const auto& line : kits[i].credits)
            creditsView.insertTextAtCaret (line + "\n");
        if (kits[i].licence.isNotEmpty())
            creditsView.insertTextAtCaret ("Licence: " + kits[i].licence + "\n");
    }
    // The insertions leave the caret at the end. Moving it to the start makes a long text open at
    // its top.
    creditsView.setCaretPosition (0);
    creditsLink.setVisible (!kits.empty());
    if (kits.empty())
        creditsView.setVisible (false);
    // Showing or hiding the link changes the width of the centred line and the number of dots, and
    // a child's visibility does not lay out its parent.
    resized();
    repaint();
}

// Opens the text only while its link is shown, and closes it otherwise. The repaint is needed
// because the box itself draws the picture or the panel behind the text.
void KiruAbout::toggleKitCredits()
{
    creditsView.setVisible (!creditsView.isVisible() && creditsLink.isVisible());
    repaint();
}

// Used for measuring in resized() and for drawing in paint(), so that the text takes exactly the
// room reserved for it.
juce::Font KiruAbout::versionFont() const
{
    return style::font (false, versionSize);
}

void KiruAbout::resized()
{
    closeButton.setBounds (halvek::closeButtonBounds (getWidth()));
    exportButton.setBounds (juce::roundToInt ((float)getWidth() * 0.5f - 99.73868f), 345, 199, 38);

    // The version, then each shown link after a dot, the line centred on the card.
    const auto font = versionFont();
    const float vw = textWidth (font, versionText);
    const auto width = [&] (const Link& l)
    { return textWidth (font, l.getButtonText()) + (l.leaves ? arrowWidth : 0.0f); };
    float lineWidth = vw;
    for (const auto* l : {&link, &creditsLink})
        if (l->isVisible())
            lineWidth += linkOffset + width (*l);
    // With a version text 100 wide and one link 60 wide, the line is 100 + 21.78 + 60 = 181.78
    // wide. On the 451 wide card it starts at 134.61, the text ends at 234.61, the dot stands at
    // 244.63 and the link at 256.39.
    versionLeft = ((float)getWidth() - lineWidth) / 2.0f;
    float end = versionLeft + vw;
    separators = 0;
    for (auto* l : {&link, &creditsLink})
        if (l->isVisible())
        {
            // separatorX has room for two dots, one for each link in the list above. A further
            // link needs a larger array.
            separatorX[separators++] = end + dotOffset;
            const juce::Rectangle<float> area (end + linkOffset, 72.51742f - font.getAscent(), width (*l),
                                               font.getHeight());
            // The component's bounds are rounded outwards to whole pixels, but the next link is
            // placed from the exact right edge, so that the rounding does not add up along the
            // line.
            l->setBounds (area.getSmallestIntegerContainer());
            end = area.getRight();
        }
    creditsView.setBounds (
        pictureBounds.reduced (creditsMargin, creditsMargin * 0.5f).getSmallestIntegerContainer());
}

// Paints from back to front: the frame, the band at the foot, the picture or the credits panel,
// then the texts. The positions of the version line come from the last resized().
void KiruAbout::paint (juce::Graphics& g)
{
    const auto& look = halvek::dialogLook();
    if (look.paintBackground)
        look.paintBackground (g, *this);
    else
        halvek::paintPanelFrame (g, *this, findColour (juce::ResizableWindow::backgroundColourId),
                                 findColour (juce::Label::textColourId));

    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        // The clip follows the card's rounded corners, which the square ends of the band would
        // otherwise paint over. It ends with the saved state, so the texts below are drawn
        // unclipped.
        clip.addRoundedRectangle (1.0f, 1.0f, std::max (0.0f, (float)getWidth() - 2.0f),
                                  std::max (0.0f, (float)getHeight() - 2.0f), 14.679442f);
        g.reduceClipRegion (clip);
        g.setColour (halvek::ui::colours::aboutBand());
        g.fillRect (
            juce::Rectangle<float> (0.0f, 402.87457f, (float)getWidth(), (float)getHeight() - 402.87457f));
        g.setColour (halvek::ui::colours::aboutBandLine());
        g.fillRect (juce::Rectangle<float> (0.0f, 402.87457f, (float)getWidth(), 0.8710801f));
    }

    if (creditsView.isVisible())
    {
        g.setColour (halvek::ui::colours::aboutBand());
        g.fillRoundedRectangle (pictureBounds, pictureCorner);
        g.setColour (halvek::ui::colours::aboutBandLine());
        // Pulled in by half the line's width, so that the outline stays inside the panel.
        g.drawRoundedRectangle (pictureBounds.reduced (0.5f), pictureCorner, 1.0f);
    }
    else if (picture.isValid())
    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addRoundedRectangle (pictureBounds, pictureCorner);
        g.reduceClipRegion (clip);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        const auto area = halvek::ui::aboutPictureArea();
        // Only the chosen part of the image is drawn. It is stretched to fill the bounds, so a
        // part with other proportions would look distorted.
        g.drawImage (picture.getClippedImage (area), pictureBounds, juce::RectanglePlacement::stretchToFit);
    }

    // The wordmark spans a fixed width whatever the face's own spacing.
    const juce::String wordmark ("KIRU VAZEZ");
    auto bold = style::font (true, wordmarkSize).boldened();
    const float natural = textWidth (bold, wordmark);
    // The missing width is shared among the gaps between the letters and given as a fraction of
    // the font's height, as JUCE expects. If 18 units are missing over the 9 gaps, each gets 2,
    // which at a height of 24 is a factor of about 0.083. A face that runs too wide gets a
    // negative factor.
    bold.setExtraKerningFactor ((152.00348f - natural) / (float)(wordmark.length() - 1) / bold.getHeight());
    g.setFont (bold);
    g.setColour (halvek::ui::colours::aboutWordmark());
    g.drawSingleLineText (wordmark, juce::roundToInt ((float)getWidth() / 2.0f), 46,
                          juce::Justification::horizontallyCentred);

    g.setFont (versionFont());
    g.setColour (versionColour);
    g.drawSingleLineText (versionText, juce::roundToInt (versionLeft), 73);
    for (int i = 0; i < separators; ++i)
        g.fillEllipse (separatorX[i], 68.597557f, dotSize, dotSize);

    g.setFont (style::font (false, copyrightSize));
    g.drawSingleLineText (copyrightText, getWidth() / 2, 427, juce::Justification::horizontallyCentred);
    g.setFont (style::font (false, trademarkSize));
    g.setColour (halvek::ui::colours::aboutTrademark());
    g.drawSingleLineText ("VST is a registered trademark of Steinberg Media Technologies GmbH.",
                          getWidth() / 2, 444, juce::Justification::horizontallyCentred);
}

// Takes Escape only without modifier keys, and counts it as handled even when no onClose is set.
// Other keys are left to the parent.
bool KiruAbout::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey &&
        key.getModifiers().withoutMouseButtons() == juce::ModifierKeys())
    {
        if (onClose)
            onClose();
        return true;
    }
    return false;
}

// The close button keeps a colour of its own, so it has to be copied again whenever the look may
// have changed. Comparing first saves needless repaints.
void KiruAbout::followLabelColour()
{
    const auto colour = findColour (juce::Label::textColourId);
    if (colour != closeButton.glyphColour)
    {
        closeButton.glyphColour = colour;
        closeButton.repaint();
    }
}

void KiruAbout::parentHierarchyChanged()
{
    followLabelColour();
    // Focus can only be taken once the box is on screen, and this is also called when it is
    // removed from its parent.
    if (isShowing())
        grabKeyboardFocus();
}

void KiruAbout::lookAndFeelChanged()
{
    followLabelColour();
}

// The report is made before the chooser opens, so it describes the state at the click. The box may
// be closed while the user is choosing, so the completion checks that it still exists. An empty
// file means that the user cancelled.
void KiruAbout::exportInfo()
{
    const auto report = machineInfoText (&processor);
    juce::Component::SafePointer<KiruAbout> safe (this);
    auto save = [safe, report] (const juce::File& file)
    {
        if (safe != nullptr && file != juce::File())
            safe->saveReport (file, report);
    };
    // The chooser is held in a member because a file chooser shown asynchronously must outlive the
    // call that opens it.
    if (chooseFile)
        chooseFile (std::move (save));
    else
        halvek::chooseMachineInfoFile (chooser, buildInfo().productName, std::move (save));
}

void KiruAbout::saveReport (const juce::File& file, const juce::String& report)
{
    // The parent is passed where there is one, since the box covers only part of it.
    halvek::saveMachineInfo (file, report, getParentComponent() != nullptr ? getParentComponent() : this);
}

// The overlay takes ownership of the box, and the two refer to each other through SafePointers, as
// either may go first. onClose can only be set once the overlay exists, so the overlay's callback
// looks it up when it is called.
void showAbout (juce::Component* editor, KiruProcessor& processor)
{
    if (editor == nullptr)
        return;
    style::installDialogLook();
    auto box = std::make_unique<KiruAbout> (processor, buildInfo());
    auto* about = box.get();
    juce::Component::SafePointer<KiruAbout> safeBox (about);
    auto* overlay = halvek::openOverlay (*editor, std::move (box), {0.65f, true}, {},
                                         [safeBox]
                                         {
                                             if (safeBox != nullptr && safeBox->onClose)
                                                 safeBox->onClose();
                                         });
    juce::Component::SafePointer<halvek::DialogOverlay> safe (overlay);
    about->onClose = [safe]
    {
        if (safe != nullptr)
            safe->exitModalState (0);
    };
}
} // namespace kiru
