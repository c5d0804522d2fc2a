// The generic editor's construction, opening and closing, and its small services: the press
// watch, the window keys, focus rules, painting and the host's parameter lookup.
#include "editor/shell/DrumEditor.h"

#include "editor/bars/HeaderBar.h"
#include "editor/shell/ClickFocus.h"
#include "processor/drum/DrumProcessor.h"

using halvek::drums::DrumProcessor;

namespace
{
bool isStandalone (const juce::AudioProcessor& processor)
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}
} // namespace

// The base class gets a reference to attachments before that member is constructed, so its
// constructor may only keep the reference. A null header or footer is replaced by the standard
// bar.
DrumEditor::DrumEditor (DrumProcessor& processorIn, std::unique_ptr<halvek::drums::DrumHeader> header,
                        std::unique_ptr<halvek::drums::FooterBar> footer)
    : ParameterMappedEditor (processorIn, attachments), RefreshTimer (static_cast<juce::Component&> (*this)),
      processor (processorIn), surface (processorIn.surface), attachments (processorIn.internalSet),
      headerBar (header != nullptr ? std::move (header)
                                   : std::make_unique<halvek::drums::HeaderBar> (processorIn)),
      footerBar (footer != nullptr ? std::move (footer) : std::make_unique<halvek::drums::FooterBar>())
{
    // Installed before open binds the first control, since registerControl tests for this function
    // when it marks a control.
    attachments.parameterIndexOf = [this] (juce::RangedAudioParameter* parameter)
    { return processor.automationIndexOf (parameter->paramID); };

    setLookAndFeel (&look);
    // The true asks for events of all nested children too, so one listener sees presses anywhere
    // in the editor.
    addMouseListener (&pressWatch, true);
    addMouseListener (&restSigns, true);
    addKeyListener (&restSigns);
    processor.addListener (&restSigns);
    // The footer shows hover tips instead of a tooltip window.
    tooltipWindow.reset();

    content.setVisible (false);
    content.setInterceptsMouseClicks (false, false);
    addChildComponent (content);
    addAndMakeVisible (*headerBar);
    addAndMakeVisible (*footerBar);
    addChildComponent (dialogs);

    footerBar->onWarningClick = [this] { processor.clearStopReport(); };
    // Evaluated at each call, so menus follow the skin view that exists at that time and fall back
    // to the editor's own look without one.
    headerBar->menuLook = [this]() -> juce::LookAndFeel*
    {
        if (skinView != nullptr)
            return &skinView->getLookAndFeel();
        return &look;
    };
    headerBar->onToggleCollapsed = [this]
    {
        processor.state_.collapsed.set (!processor.state_.collapsed.get(), {});
        applyLayout();
    };
    // The hook genericView is asked when the menu is built, not during construction, so a derived
    // editor's override is reached. The item appears only when both views exist.
    headerBar->addViewMenuItems = [this] (juce::PopupMenu& menu)
    {
        if (skinView == nullptr || genericView() == nullptr)
            return;
        // The menu may outlive the editor, hence the safe pointer. The label is fixed when the
        // menu is built, while the click flips whichever view is current then.
        menu.addItem (kitView ? "Generic view" : "Kit view",
                      [safe = juce::Component::SafePointer<DrumEditor> (this)]
                      {
                          if (safe != nullptr)
                              safe->setKitView (!safe->kitView);
                      });
    };
}

DrumEditor::~DrumEditor()
{
    // The safe pointer is null if the window has already gone; otherwise the window would keep a
    // listener that is about to be destroyed.
    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (&windowKeys);
    closeDown();
}

void DrumEditor::bindMasterFader()
{
    auto& fader = headerBar->masterFader();
    // The text is taken once and kept in masterTip, so binding again reuses the first tip instead
    // of reading back a changed one.
    if (masterTip.isEmpty())
        masterTip = fader.getTooltip().isNotEmpty() ? fader.getTooltip() : juce::String ("Master volume");
    attachments.attachSlider (fader, "output");
    fader.setTooltip (masterTip);
    fader.setDescription (masterTip);
}

void DrumEditor::open()
{
    if (opened)
        return;
    opened = true;
    bindMasterFader();
    surface.collectHits();
    // The mark is a running total, not an index into the list: with 10 hits dropped and 5 still
    // held it becomes 15, so hits from before the opening count as seen.
    surface.hitsSeen = surface.hitsDropped + surface.hits.size();
    setSize (1100, headerBar->preferredHeight() + footerBar->preferredHeight() + 640);
    sync();
    processor.editorOpened (juce::AudioProcessor::getWrapperTypeDescription (processor.wrapperType) +
                            juce::String (", ") + juce::PluginHostType().getHostDescription() + ", " +
                            juce::SystemStats::getOperatingSystemName());
    // The timer starts after the first sync, and closeDown takes a running timer as the sign that
    // there is an open editor to report as closed.
    startTimerHz (shownTickHz);
    watchRestWake (true);
    processor.addTickWakeListener (&processorWake);
}

void DrumEditor::closeDown()
{
    auto& probe = processor.tickProbe_;
    // On a second run the timer is already stopped, so the closing is reported once, even when the
    // destructor follows an explicit call.
    if (isTimerRunning())
    {
        probe.editorClosed();
        probe.log->log ("[%d] editor closed", probe.instance);
    }
    stopTimer();
    watchRestWake (false);
    processor.removeTickWakeListener (&processorWake);
    processor.editorShows (false);
    // Only finished loads are touched. The zero wait tests readiness, because get on a load still
    // running would block the message thread.
    for (auto& slot : skinList)
        if (slot.entry != nullptr &&
            slot.entry->result.wait_for (std::chrono::seconds (0)) == std::future_status::ready)
            slot.entry->result.get().skin->releaseArt();
    removeMouseListener (&pressWatch);
    removeMouseListener (&restSigns);
    removeKeyListener (&restSigns);
    processor.removeListener (&restSigns);
    // Members are destroyed in reverse order, so the header bar with its fader goes before
    // attachments. Clearing here lets the bindings unhook while the fader still exists.
    attachments.clear();
    // The look is a member and dies before the component base does, so the component must stop
    // pointing to it first.
    setLookAndFeel (nullptr);
}

void DrumEditor::setKitView (bool on)
{
    kitView = on;
    applyLayout();
}

int DrumEditor::getControlParameterIndex (juce::Component& component)
{
    // The skin answers first, but only while the kit view is on. A negative index means it does
    // not know the component, and the base class's mapping decides.
    if (skinView != nullptr && kitView)
        if (const int index = skinView->parameterIndexOf (component); index >= 0)
            return index;
    return ParameterMappedEditor::getControlParameterIndex (component);
}

juce::LookAndFeel* DrumEditor::menuLook() const
{
    if (headerBar->menuLook)
        if (auto* l = headerBar->menuLook())
            return l;
    return &const_cast<DrumEditor*> (this)->look;
}

void DrumEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void DrumEditor::parentHierarchyChanged()
{
    halvek::disableClickFocus (*this);
    showWatch.watch (getTopLevelComponent());
    if (!isStandalone (processor))
        return;
    auto* top = getTopLevelComponent();
    // A component without a parent is its own top level, which here means that there is no window
    // yet.
    if (top == this)
        top = nullptr;
    if (top != nullptr)
        top->setWantsKeyboardFocus (false);
    // Moves the key listener only when the window really changed. A null window takes it off the
    // old one and adds none.
    if (top == keyWindow.getComponent())
        return;
    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (&windowKeys);
    keyWindow = top;
    if (top != nullptr)
        top->addKeyListener (&windowKeys);
}

void DrumEditor::visibilityChanged()
{
    wakeToShow();
}

void DrumEditor::raiseDialogLayer()
{
    dialogs.toFront (false);
}

void DrumEditor::PressWatch::mouseDown (const juce::MouseEvent& e)
{
    auto& probe = editor.processor.tickProbe_;
    // Time since the last recorded editor tick; a press more than 500 ms after it leaves a line in
    // the log, which shows a tick that was slow or stalled.
    const double late = juce::Time::getMillisecondCounterHiRes() - probe.lastEditorTick.load();
    if (late > 500.0)
        probe.log->log ("[%d] %s, %.0f ms after the last editor tick", probe.instance, "mouse down", late);

    // A press outside the focused text field ends its keyboard focus. Presses on the field or on
    // its own children keep it, as does a field that lies outside this editor.
    auto* focused = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    auto* pressed = e.eventComponent;
    if (focused != nullptr && focused != pressed && editor.isParentOf (focused) &&
        (pressed == nullptr || !focused->isParentOf (pressed)))
        focused->giveAwayKeyboardFocus();
}

bool DrumEditor::WindowKeys::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // In a plugin the keys are left unhandled, so that they can go on to the host.
    if (!isStandalone (editor.processor))
        return false;
    const auto mods = key.getModifiers();
    // Ctrl+Z takes the last step of the history back, Ctrl+Shift+Z takes it again (X11 reports the
    // letter in lower case without Shift and in upper case with it).
    if (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar)key.getKeyCode()) == 'Z' &&
        mods.isCommandDown() && !mods.isAltDown())
    {
        auto& state = editor.processor.state_;
        if (mods.isShiftDown())
            state.redo();
        else
            state.undo();
        // The key counts as handled even when the history has no step to take.
        return true;
    }
    // Space with any modifier is passed on, so only the bare key toggles the groove.
    if (key.getKeyCode() != juce::KeyPress::spaceKey || mods.isShiftDown() || mods.isCtrlDown() ||
        mods.isAltDown() || mods.isCommandDown())
        return false;
    auto* play = editor.processor.parameters.groovePlay;
    if (play == nullptr)
        return false;
    juce::AudioProcessorParameter& parameter = *play;
    // The normalised value is read as a switch with its threshold at 0.5: 0.0 becomes 1.0, and 1.0
    // becomes 0.0. Setting it this way also tells the host of the change.
    parameter.setValueNotifyingHost (parameter.getValue() >= 0.5f ? 0.0f : 1.0f);
    return true;
}
