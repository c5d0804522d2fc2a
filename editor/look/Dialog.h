// A modal dialog of the editor: title, message, buttons and an optional text field, shown over a
// host component in a veiled overlay that owns it. The result callback runs on the message thread
// when a button is chosen.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace halvek
{
// Sizes shared by every dialog, in pixels.
struct DialogMetrics
{
    int width = 360;
    int padding = 18;
    int buttonHeight = 28;
    int buttonWidth = 96;
    int gap = 10;
    float titleHeight = 17.0f;
    float messageHeight = 14.0f;

    // The process-wide defaults, built on first use.
    static const DialogMetrics& defaults();
};

struct DialogOverlayOptions
{
    float veilAlpha = 0.65f;
};

class Dialog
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
        int buttonIndex = -1;
        juce::String buttonLabel;
        juce::String text;
        int kind = ButtonSpec::secondary;
        bool accepted = false; // primary or destructive
    };

    Dialog (juce::String title, juce::String message, std::vector<ButtonSpec> buttons, bool hasTextField,
            juce::String initialText, int minFieldChars, const DialogMetrics& metrics);

    juce::String title, message;
    std::vector<ButtonSpec> buttons;
    bool hasTextField = false;
    juce::String initialText;
    int minFieldChars = 0;
    int textAlignment = 0; // 1: title and message centred
    DialogMetrics metrics;

    // The result of choosing button index with the field's text.
    Result resultFor (int index, const juce::String& fieldText) const;

    // Shows the dialog in an overlay over host (nothing when host is null); the overlay owns the
    // dialog and removes itself once a button is chosen, after the callback.
    static void showOverlay (juce::Component* host, std::unique_ptr<Dialog> dialog,
                             std::function<void (const Result&)> callback, DialogOverlayOptions options);
};

// The component showOverlay puts over the host; tests and automation find it with findDialogOverlay.
class DialogOverlay : public juce::Component, private juce::ComponentListener
{
public:
    DialogOverlay (std::unique_ptr<Dialog> dialog, std::function<void (const Dialog::Result&)> callback,
                   DialogOverlayOptions options);
    ~DialogOverlay() override;

    const Dialog& dialog() const { return *owned; }
    juce::String fieldText() const;
    void setFieldText (const juce::String& text);
    // Chooses the button: runs the callback, then removes and deletes the overlay.
    void choose (int index);

    void paint (juce::Graphics&) override;
    void resized() override;

    // Puts the overlay over host; it goes away with the host when no button was chosen.
    void showOver (juce::Component& host);

private:
    void componentBeingDeleted (juce::Component& component) override;

    juce::Rectangle<int> panelBounds() const;

    std::unique_ptr<Dialog> owned;
    std::function<void (const Dialog::Result&)> callback;
    DialogOverlayOptions options;
    juce::Label titleLabel, messageLabel;
    juce::TextEditor field;
    juce::OwnedArray<juce::TextButton> buttonViews;
    bool chosen = false;
    juce::Component::SafePointer<juce::Component> host;
};

// The topmost overlay shown over host, or null.
DialogOverlay* findDialogOverlay (juce::Component* host);

// Two buttons: cancel (cancel kind) then confirm (primary).
std::unique_ptr<Dialog> makeTwoButtonDialog (const juce::String& title, const juce::String& message,
                                             const juce::String& confirm, const juce::String& cancel);
// A text field holding initial; cancel (cancel kind) then accept (primary); at least as wide as
// minChars "0" glyphs plus 16 pixels.
std::unique_ptr<Dialog> makeTextDialog (const juce::String& title, const juce::String& prompt,
                                        const juce::String& initial, const juce::String& accept,
                                        const juce::String& cancel, int minChars);
// Cancel (cancel kind) then confirm (destructive).
std::unique_ptr<Dialog> makeConfirmDialog (const juce::String& title, const juce::String& message,
                                           const juce::String& confirm, const juce::String& cancel);
// One primary button.
std::unique_ptr<Dialog> makeMessageDialog (const juce::String& title, const juce::String& message,
                                           const juce::String& button);
} // namespace halvek
