// The one modal dialog: a title, a message, an optional one-line text field and a row of buttons,
// with an X glyph in the corner. Shown in a dialog overlay; its answer arrives once, through a
// callback. Sizes, fonts, colours, buttons and background come from the dialog look.
#pragma once

#include "editor/look/DialogLook.h"
#include "editor/look/DialogOverlay.h"
#include "editor/look/GlyphCloseButton.h"

#include <vector>

namespace halvek
{
class Dialog : public juce::Component
{
public:
    struct ButtonSpec
    {
        enum Kind : int
        {
            primary = 0,
            cancel = 1,
            destructive = 2,
            secondary = 3,
        };
        juce::String label;
        int kind = primary;
    };

    struct Result
    {
        int index = -1;
        juce::String label;
        juce::String text;
        int kind = ButtonSpec::secondary;
        bool confirmed = false;
    };

    Dialog (juce::String title, juce::String message, std::vector<ButtonSpec> buttons, bool withTextField,
            const juce::String& initialText, int textFieldChars, DialogMetrics metrics);

    juce::String title;
    juce::String message;
    std::vector<ButtonSpec> buttons;
    bool accentPrimary = false;
    juce::Colour destructiveColour; // transparent: none
    DialogMetrics metrics;
    int textFieldChars = 0;
    GlyphCloseButton closeGlyph;
    std::vector<std::unique_ptr<juce::Button>> buttonComponents;
    std::unique_ptr<juce::TextEditor> textField;
    juce::Rectangle<int> titleArea, messageArea;
    std::function<void (Result)> onResult;
    std::function<void()> closeOverlay;

    // Answers with button index (outside the list: none), then closes the overlay.
    void finish (int index);
    // The size the dialog takes in its overlay.
    juce::Rectangle<int> preferredSize() const;

    // Hosts the dialog in an overlay over the target; a null target discards it without an answer.
    static void showOverlay (juce::Component* target, std::unique_ptr<Dialog> dialog, std::function<void (Result)> onResult,
                             DialogOverlayOptions options);

    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    int firstOfKind (int kind) const;
    void takeInitialFocus();
    void cancel();
    void refreshColours();
    juce::Font titleFont() const;
    juce::Font messageFont() const;
    int sidePadding() const;
    int titleGap() const;
    int contentWidth() const;
    int buttonWidth (size_t i) const;
    int messageHeight (int width) const;
    juce::String shownTitle() const;
};

std::unique_ptr<Dialog> makeDialog (const juce::String& title, const juce::String& message,
                                    std::vector<Dialog::ButtonSpec> buttons);
// One primary button.
std::unique_ptr<Dialog> makeMessageDialog (const juce::String& title, const juce::String& message,
                                           const juce::String& button);
// Cancel (cancel kind) then accept (primary), with a text field holding the initial text.
std::unique_ptr<Dialog> makeTextDialog (const juce::String& title, const juce::String& message,
                                        const juce::String& initialText, const juce::String& accept,
                                        const juce::String& cancel, int textFieldChars);
// Cancel (cancel kind) then confirm (destructive).
std::unique_ptr<Dialog> makeConfirmDialog (const juce::String& title, const juce::String& message,
                                           const juce::String& confirm, const juce::String& cancel);
} // namespace halvek
