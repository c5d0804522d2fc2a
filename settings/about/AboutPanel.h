// The generic About panel of the drum instrument: the maker's wordmark, the product name and
// version (with the commit and build date for builds other than releases), the web site, a maker
// line, the trademark notice and the machine-information export. Shown in a veiled overlay when the
// product has no About box of its own. Message thread only.
#pragma once

#include "editor/look/GlyphCloseButton.h"
#include "product/app/BuildInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace halvek
{
class AboutPanel : public juce::Component
{
public:
    // Without a processor there is no export button.
    AboutPanel (const BuildInfo& buildInfo, const juce::AudioProcessor* processor);
    ~AboutPanel() override;

    // Installed by whoever hosts the panel; the close button, Escape and a veil click call it.
    std::function<void()> onClose;
    // Asks where to save and answers the file; empty: the save dialog. Tests install their own.
    std::function<void (std::function<void (const juce::File&)>)> chooseFile;

    // The report now, a save dialog, then the report written where the user chose.
    void exportInfo();

    // Read by tests.
    bool showsCommit() const { return showCommit; }
    juce::Label& titleLabel() { return title; }
    juce::Label& versionLabel() { return version; }
    juce::Label& commitLabel() { return commit; }
    juce::Label& makerLabel() { return maker; }
    juce::HyperlinkButton& websiteLink() { return website; }
    juce::Button* exportButton() { return exporter.get(); }
    juce::Rectangle<float> logoArea() const { return logoBounds; }
    const juce::Drawable* logoDrawable() const { return logo.get(); }

    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    void applyLook();
    juce::Font baseFont();

    BuildInfo build;
    const juce::AudioProcessor* processor;
    bool showCommit;
    std::unique_ptr<juce::Drawable> logo;
    juce::Rectangle<float> logoBounds, trademarkBounds;
    juce::Label title, version, commit, maker;
    juce::HyperlinkButton website;
    GlyphCloseButton close;
    std::unique_ptr<juce::TextButton> exporter;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AboutPanel)
};

// The host part of a web address: what follows "//" up to the next "/" or ":".
juce::String addressHost (const juce::String& address);

// The maker's wordmark as an SVG document drawn in the single colour #040606.
const char* makerWordmarkSvg();

// Opens the panel over the parent, built from the product's build information; nothing when the
// parent is null. `closed` (may be empty) runs once the panel has gone.
void showAbout (juce::Component* parent, const juce::AudioProcessor* processor,
                std::function<void()> closed = {});
} // namespace halvek
