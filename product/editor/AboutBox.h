// The product's About box: a fixed card with the wordmark, the product picture, the version with
// its build number, a link to the web site, the machine-information export, the copyright and
// the trademark line; a "Kit credits" link beside the web site's shows, in the picture's place,
// the licence and credits of every installed kit. Shown in a veiled overlay over the editor;
// message thread only.
#pragma once

#include "core/platform/OpenAddress.h"
#include "editor/look/GlyphCloseButton.h"
#include "editor/look/KiruStyle.h"
#include "product/app/BuildInfo.h"
#include "product/processor/KitCredits.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KiruProcessor;

namespace halvek
{
class BackgroundPool;
}

namespace kiru
{
class KiruAbout : public juce::Component
{
public:
    class Link : public juce::Button
    {
    public:
        Link();
        juce::URL url;
        // The arrow that marks a link leaving the program.
        bool leaves = true;
        // Opens the address; tests install their own.
        std::function<void (const juce::URL&)> open = [] (const juce::URL& u)
        { halvek::platform::openWebAddress (u.toString (true)); };

    protected:
        void clicked() override;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    KiruAbout (KiruProcessor& processor, const halvek::BuildInfo& build);

    std::function<void()> onClose;
    // Asks where to save and answers the file (none when cancelled); empty: the save chooser.
    // Tests install their own.
    std::function<void (std::function<void (const juce::File&)>)> chooseFile;

    // The export: the report now, a save chooser, then the report written where the user chose.
    void exportInfo();
    // Writes the report made at the click into the chosen file (the chooser's completion). A failed
    // write shows its reason in a dialog over the box.
    void saveReport (const juce::File& file, const juce::String& report);

    const juce::String& version() const { return versionText; }
    const juce::String& copyright() const { return copyrightText; }
    const juce::Image& image() const { return picture; }
    Link& websiteLink() { return link; }
    // The installed kits' credits, read in the background when the box opens: the link shows once
    // one of them has any; a click on it shows them instead of the picture, a second the picture.
    void setKitCredits (const std::vector<KitCredits>& kits);
    bool showsKitCredits() const { return creditsView.isVisible(); }

    void resized() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;

    static constexpr int boxWidth = 451, boxHeight = 463;

private:
    void followLabelColour();
    juce::Font versionFont() const;
    void readKitCredits();
    void toggleKitCredits();

    KiruProcessor& processor;
    juce::Image picture;
    juce::String versionText;
    juce::String copyrightText;
    Link link;
    Link creditsLink;
    juce::TextEditor creditsView;
    halvek::GlyphCloseButton closeButton;
    style::DialogButton exportButton{"Save machine info for support", false, false};
    std::unique_ptr<juce::FileChooser> chooser;
    float versionLeft = 0.0f;
    // The dots before the version line's links.
    float separatorX[2] = {};
    int separators = 0;
    std::shared_ptr<halvek::BackgroundPool> pool; // while the kits' credits are read
};

// Opens the About box over the editor (nothing when it is null).
void showAbout (juce::Component* editor, KiruProcessor& processor);
} // namespace kiru
