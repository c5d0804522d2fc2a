// The About panel's content, look, layout, painting, keys, export and hosting.
#include "settings/about/AboutPanel.h"

#include "editor/look/DialogLook.h"
#include "editor/look/DialogOverlay.h"
#include "editor/shell/TestId.h"
#include "product/editor/MachineInfo.h"
#include "settings/about/MachineInfoExport.h"

namespace halvek
{
namespace
{
// Shows the build's product details in a small panel and lets the user save a support report. The
// constructor fills the labels and creates the export button if it was given a processor.
// applyLook derives fonts, colours and the tinted wordmark from the current look, and resized
// leaves behind the rectangles that paint draws into. The close button, Escape and the overlay's
// dismissal meet in onClose, which showAbout installs so that its work is done once.
const juce::Colour logoColour (0xff040606);
} // namespace

// Cuts at whichever of "/" and ":" comes first. For "a//b.c:1/d" the rest is "b.c:1/d", "/" is at
// 5 and ":" at 3, so the result is "b.c". An address without "//" gives an empty string.
juce::String addressHost (const juce::String& address)
{
    const auto rest = address.fromFirstOccurrenceOf ("//", false, false);
    int end = rest.length();
    for (const auto stop : {'/', ':'})
        if (const int at = rest.indexOfChar (stop); at >= 0)
            end = juce::jmin (end, at);
    return rest.substring (0, end);
}

AboutPanel::AboutPanel (const BuildInfo& buildInfo, const juce::AudioProcessor* processorIn)
    : build (buildInfo), processor (processorIn),
      showCommit (buildInfo.buildType != "Release" && buildInfo.commit.isNotEmpty() &&
                  buildInfo.commit != "unknown"),
      website (addressHost (buildInfo.website), juce::URL (buildInfo.website))
{
    setTestId (*this, "dialog");
    setWantsKeyboardFocus (true);

    title.setText (build.productName, juce::dontSendNotification);
    version.setText ("Version " + build.versionText(), juce::dontSendNotification);
    // The separator is spelled as UTF-8 bytes and wrapped in CharPointer_UTF8, because a plain
    // char literal handed to juce::String is expected to be ASCII.
    commit.setText ("commit " + build.commit + (build.markCommit ? "*" : "") +
                        juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + "built " + build.buildDate,
                    juce::dontSendNotification);
    maker.setText (juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 ")) +
                       juce::String (juce::Time::getCurrentTime().getYear()) + " Halvek. Made for drummers.",
                   juce::dontSendNotification);
    for (auto* label : {&title, &version, &commit, &maker})
    {
        label->setJustificationType (juce::Justification::centred);
        label->getProperties().set ("lcOwnFont", true);
        // Clicks on a label go through to the panel behind it.
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }
    // The loop above made all four labels visible, so the commit line has to be hidden after it.
    commit.setVisible (showCommit);

    setTestId (website, "about.website");
    addChildComponent (website);
    website.setVisible (build.website.isNotEmpty());

    setTestId (close, "dialog.done");
    close.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (close);

    // A null processor leaves exporter null, which applyLook and resized test before they touch
    // it.
    if (processor != nullptr)
    {
        exporter = std::make_unique<juce::TextButton> ("Save Machine Info for Support");
        setTestId (*exporter, "about.export");
        exporter->setTooltip ("Saves a file you can send to Support if something goes wrong.");
        exporter->onClick = [this] { exportInfo(); };
        addAndMakeVisible (*exporter);
    }

    // Comes after the children exist, because setSize runs resized, which places them. The two
    // heights differ by 15, the height of the commit row.
    applyLook();
    setSize (380, showCommit ? 260 : 245);
}

AboutPanel::~AboutPanel() = default;

// The callers set their own height on this font, so only its typeface and style matter here.
juce::Font AboutPanel::baseFont()
{
    return getLookAndFeel().getLabelFont (title);
}

void AboutPanel::applyLook()
{
    const auto text = findColour (juce::Label::textColourId);
    // The wordmark is parsed again on each call, since a drawable that was tinted once no longer
    // contains logoColour for replaceColour to find. logoColour must equal the fill in
    // makerWordmarkSvg, and that text must stay well-formed XML because the parse result is
    // dereferenced.
    logo = juce::Drawable::createFromSVG (*juce::parseXML (makerWordmarkSvg()));
    if (logo != nullptr)
        logo->replaceColour (logoColour, text.withAlpha (0.55f));

    const auto base = baseFont();
    title.setFont (base.withHeight (22.0f));
    title.setColour (juce::Label::textColourId, text);
    version.setFont (base.withHeight (13.0f));
    commit.setFont (base.withHeight (12.0f));
    maker.setFont (base.withHeight (12.0f));
    for (auto* label : {&version, &commit, &maker})
        label->setColour (juce::Label::textColourId, text.withAlpha (0.55f));
    website.setFont (base.withHeight (12.0f), false, juce::Justification::centred);

    // glyphColour is a plain field, so the button has to be told to repaint when it changes.
    if (close.glyphColour != text)
    {
        close.glyphColour = text;
        close.repaint();
    }
    if (exporter != nullptr)
        exporter->setColour (juce::TextButton::textColourOffId, text);
    repaint();
}

// The look and its colours can come from the parent, so they are read again once the panel has a
// new place. Focus is taken only while showing, as JUCE cannot focus a component that is off
// screen; without focus Escape would not arrive.
void AboutPanel::parentHierarchyChanged()
{
    applyLook();
    if (isShowing())
        grabKeyboardFocus();
}

void AboutPanel::lookAndFeelChanged()
{
    applyLook();
}

void AboutPanel::resized()
{
    const int w = getWidth();
    close.setBounds (w - 42, 12, 30, 30);
    auto area = getLocalBounds();
    // Each take removes a strip from the top of what is left, so the order of the calls is the
    // order on screen, and a bare take is a gap.
    const auto take = [&area] (int height) { return area.removeFromTop (height); };
    const auto column = [w] (juce::Rectangle<int> row)
    { return row.withX (34).withWidth (juce::jmax (0, w - 68)); };

    // With the commit row and the export button the strips add up to 238 of the 260 pixels;
    // without the commit row they add up to 223 of 245. Both leave 22 below, so a new row needs
    // the same amount added in the constructor.
    take (26);
    logoBounds = column (take (22)).toFloat();
    take (12);
    title.setBounds (column (take (28)));
    take (4);
    version.setBounds (column (take (18)));
    if (showCommit)
        commit.setBounds (column (take (15)));
    take (22);
    website.setBounds (column (take (18)));
    take (4);
    maker.setBounds (column (take (15)));
    take (6);
    // The notice gets smaller margins than the column: 348 pixels instead of 312 at a width of
    // 380.
    trademarkBounds = take (14).withX (16).withWidth (juce::jmax (0, w - 32)).toFloat();
    if (exporter != nullptr)
    {
        take (12);
        const auto row = column (take (22));
        exporter->setBounds (row.withSizeKeepingCentre (juce::jmin (150, row.getWidth()), row.getHeight()));
    }
}

void AboutPanel::paint (juce::Graphics& g)
{
    const auto text = findColour (juce::Label::textColourId);
    paintPanelFrame (g, *this, findColour (juce::ResizableWindow::backgroundColourId), text);
    if (logo != nullptr)
        logo->drawWithin (g, logoBounds, juce::RectanglePlacement::centred, 1.0f);
    g.setColour (text.withAlpha (0.42f));
    g.setFont (baseFont().withHeight (11.5f));
    // Stays on one line and may be squeezed to 90 percent of its width before it is cut short.
    g.drawFittedText ("VST is a registered trademark of Steinberg Media Technologies GmbH.",
                      trademarkBounds.toNearestInt(), juce::Justification::centred, 1, 0.9f);
}

// Escape counts as handled even when no onClose is installed, so it does not travel on to the
// parent.
bool AboutPanel::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;
    if (onClose)
        onClose();
    return true;
}

void AboutPanel::exportInfo()
{
    // The report reads the processor; it changes nothing in it.
    const auto report = kiru::machineInfoText (const_cast<juce::AudioProcessor*> (processor));
    // The answer may arrive after the panel was deleted; then nothing is written.
    juce::Component::SafePointer<AboutPanel> safe (this);
    auto save = [safe, report] (const juce::File& file)
    {
        // chooseFile may answer an empty file for a cancelled choice. A failure dialog goes over
        // the parent when there is one, so that it is not confined to the panel.
        if (safe != nullptr && file != juce::File())
            saveMachineInfo (file, report,
                             safe->getParentComponent() != nullptr ? safe->getParentComponent()
                                                                   : safe.getComponent());
    };
    if (chooseFile)
        chooseFile (std::move (save));
    else
        chooseMachineInfoFile (chooser, build.productName, std::move (save));
}

void showAbout (juce::Component* parent, const juce::AudioProcessor* processor, std::function<void()> closed)
{
    if (parent == nullptr)
        return;
    auto owned = std::make_unique<AboutPanel> (kiru::buildInfo(), processor);
    // Ownership moves into the overlay below, so the raw pointer is taken first and used
    // afterwards to install onClose.
    auto* panel = owned.get();
    juce::Component::SafePointer<AboutPanel> safePanel (panel);
    // The overlay's own dismissal is sent through onClose too, so `closed` also runs for a click
    // on the veil. onClose is set only after this call, hence the test for an empty function.
    auto* overlay = openOverlay (*parent, std::move (owned), {0.65f, true}, {},
                                 [safePanel]
                                 {
                                     if (safePanel != nullptr && safePanel->onClose)
                                         safePanel->onClose();
                                 });
    juce::Component::SafePointer<DialogOverlay> safeOverlay (overlay);
    panel->onClose = [safeOverlay, closed = std::move (closed), done = false]() mutable
    {
        if (done)
            return;
        // Set before exitModalState, because ending the overlay can lead back into onClose through
        // the callback above; the second entry then returns at once. The flag lives inside the
        // stored lambda, which is why that is mutable.
        done = true;
        if (safeOverlay != nullptr)
            safeOverlay->exitModalState (0);
        if (closed)
            closed();
    };
}
} // namespace halvek
