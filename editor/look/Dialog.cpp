// Dialogs, their overlay and the dialog factories.
#include "editor/look/Dialog.h"

namespace halvek
{
const DialogMetrics& DialogMetrics::defaults()
{
    static const DialogMetrics metrics;
    return metrics;
}

Dialog::Dialog (juce::String titleIn, juce::String messageIn, std::vector<ButtonSpec> buttonsIn, bool field,
                juce::String initial, int minChars, const DialogMetrics& metricsIn)
    : title (std::move (titleIn)), message (std::move (messageIn)), buttons (std::move (buttonsIn)),
      hasTextField (field), initialText (std::move (initial)), minFieldChars (minChars), metrics (metricsIn)
{
}

Dialog::Result Dialog::resultFor (int index, const juce::String& fieldText) const
{
    Result result;
    if (index < 0 || index >= (int)buttons.size())
        return result;
    const auto& button = buttons[(size_t)index];
    result.buttonIndex = index;
    result.buttonLabel = button.label;
    result.text = hasTextField ? fieldText : juce::String();
    result.kind = button.kind;
    result.accepted = button.kind == ButtonSpec::primary || button.kind == ButtonSpec::destructive;
    return result;
}

void Dialog::showOverlay (juce::Component* host, std::unique_ptr<Dialog> dialog,
                          std::function<void (const Result&)> callback, DialogOverlayOptions options)
{
    if (host == nullptr || dialog == nullptr)
        return;
    // Owned by itself: deleted when a button is chosen or when the host goes away.
    (new DialogOverlay (std::move (dialog), std::move (callback), options))->showOver (*host);
}

void DialogOverlay::showOver (juce::Component& hostIn)
{
    host = &hostIn;
    hostIn.addAndMakeVisible (this);
    hostIn.addComponentListener (this);
    setBounds (hostIn.getLocalBounds());
    toFront (true);
}

void DialogOverlay::componentBeingDeleted (juce::Component& component)
{
    component.removeComponentListener (this);
    host = nullptr;
    delete this;
}

//==================================================================================================
DialogOverlay::DialogOverlay (std::unique_ptr<Dialog> dialog, std::function<void (const Dialog::Result&)> cb,
                              DialogOverlayOptions opts)
    : owned (std::move (dialog)), callback (std::move (cb)), options (opts)
{
    const auto justification =
        owned->textAlignment == 1 ? juce::Justification::centred : juce::Justification::centredLeft;
    titleLabel.setText (owned->title, juce::dontSendNotification);
    titleLabel.setFont (juce::Font (owned->metrics.titleHeight, juce::Font::bold));
    titleLabel.setJustificationType (justification);
    messageLabel.setText (owned->message, juce::dontSendNotification);
    messageLabel.setFont (juce::Font (owned->metrics.messageHeight));
    messageLabel.setJustificationType (justification);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (messageLabel);
    if (owned->hasTextField)
    {
        field.setText (owned->initialText, false);
        field.onReturnKey = [this]
        {
            for (int i = 0; i < (int)owned->buttons.size(); ++i)
                if (owned->buttons[(size_t)i].kind == Dialog::ButtonSpec::primary)
                    return buttonViews[i]->triggerClick();
        };
        addAndMakeVisible (field);
    }
    for (int i = 0; i < (int)owned->buttons.size(); ++i)
    {
        auto* button = buttonViews.add (new juce::TextButton (owned->buttons[(size_t)i].label));
        // The overlay deletes itself when chosen: leave the button's click handling first.
        button->onClick = [safe = juce::Component::SafePointer<DialogOverlay> (this), i]
        {
            juce::MessageManager::callAsync (
                [safe, i]
                {
                    if (safe != nullptr)
                        safe->choose (i);
                });
        };
        addAndMakeVisible (button);
    }
    setWantsKeyboardFocus (true);
}

DialogOverlay::~DialogOverlay()
{
    if (auto* h = host.getComponent())
        h->removeComponentListener (this);
}

juce::String DialogOverlay::fieldText() const
{
    return field.getText();
}

void DialogOverlay::setFieldText (const juce::String& text)
{
    field.setText (text, false);
}

void DialogOverlay::choose (int index)
{
    if (chosen)
        return;
    chosen = true;
    const auto result = owned->resultFor (index, field.getText());
    // The callback may show the next dialog over the same host; this overlay leaves first.
    std::unique_ptr<DialogOverlay> self (this);
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    if (callback)
        callback (result);
}

juce::Rectangle<int> DialogOverlay::panelBounds() const
{
    const auto& m = owned->metrics;
    auto width = m.width;
    if (owned->hasTextField && owned->minFieldChars > 0)
        width = juce::jmax (width, juce::roundToInt (juce::Font (m.messageHeight)
                                                         .getStringWidthFloat (juce::String::repeatedString (
                                                             "0", owned->minFieldChars))) +
                                       16 + 2 * m.padding);
    const auto height = m.padding * 2 + 24 + 40 + (owned->hasTextField ? 34 : 0) + m.buttonHeight + m.gap;
    return getLocalBounds().withSizeKeepingCentre (juce::jmin (width, getWidth()),
                                                   juce::jmin (height, getHeight()));
}

void DialogOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (options.veilAlpha));
    const auto panel = panelBounds().toFloat();
    g.setColour (juce::Colour (0xff26292e));
    g.fillRoundedRectangle (panel, 6.0f);
}

void DialogOverlay::resized()
{
    const auto& m = owned->metrics;
    auto area = panelBounds().reduced (m.padding);
    titleLabel.setBounds (area.removeFromTop (24));
    messageLabel.setBounds (area.removeFromTop (40));
    if (owned->hasTextField)
        field.setBounds (area.removeFromTop (28).withTrimmedBottom (2));
    auto row = area.removeFromBottom (m.buttonHeight);
    for (int i = buttonViews.size(); --i >= 0;)
    {
        buttonViews[i]->setBounds (row.removeFromRight (m.buttonWidth));
        row.removeFromRight (m.gap);
    }
}

DialogOverlay* findDialogOverlay (juce::Component* host)
{
    if (host == nullptr)
        return nullptr;
    for (int i = host->getNumChildComponents(); --i >= 0;)
        if (auto* overlay = dynamic_cast<DialogOverlay*> (host->getChildComponent (i)))
            return overlay;
    return nullptr;
}

//==================================================================================================
std::unique_ptr<Dialog> makeTwoButtonDialog (const juce::String& title, const juce::String& message,
                                             const juce::String& confirm, const juce::String& cancel)
{
    return std::make_unique<Dialog> (title, message,
                                     std::vector<Dialog::ButtonSpec>{{cancel, Dialog::ButtonSpec::cancel},
                                                                     {confirm, Dialog::ButtonSpec::primary}},
                                     false, juce::String(), 0, DialogMetrics::defaults());
}

std::unique_ptr<Dialog> makeTextDialog (const juce::String& title, const juce::String& prompt,
                                        const juce::String& initial, const juce::String& accept,
                                        const juce::String& cancel, int minChars)
{
    return std::make_unique<Dialog> (title, prompt,
                                     std::vector<Dialog::ButtonSpec>{{cancel, Dialog::ButtonSpec::cancel},
                                                                     {accept, Dialog::ButtonSpec::primary}},
                                     true, initial, minChars, DialogMetrics::defaults());
}

std::unique_ptr<Dialog> makeConfirmDialog (const juce::String& title, const juce::String& message,
                                           const juce::String& confirm, const juce::String& cancel)
{
    return std::make_unique<Dialog> (
        title, message,
        std::vector<Dialog::ButtonSpec>{{cancel, Dialog::ButtonSpec::cancel},
                                        {confirm, Dialog::ButtonSpec::destructive}},
        false, juce::String(), 0, DialogMetrics::defaults());
}

std::unique_ptr<Dialog> makeMessageDialog (const juce::String& title, const juce::String& message,
                                           const juce::String& button)
{
    return std::make_unique<Dialog> (title, message,
                                     std::vector<Dialog::ButtonSpec>{{button, Dialog::ButtonSpec::primary}},
                                     false, juce::String(), 0, DialogMetrics::defaults());
}
} // namespace halvek
