// The preset bar: callbacks, the file watch, the dialog host, alerts, the button text and revert.
#include "editor/presets/PresetBarController.h"

#include "editor/shell/MenuPresentation.h"
#include "presets/PresetNames.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace halvek
{
// Wires one bar to the preset manager. The constructor puts weak-referencing callbacks into the
// manager and starts the file watch; the destructor takes them out again. Dialogs appear over the
// component chosen by setDialogHost, so alert and showDialog show nothing, and never run their
// callback, until a host is set or once it has been deleted.
PresetBarController::FileWatch::FileWatch (PresetManager& m)
    : clock ([] { return juce::Time::getMillisecondCounterHiRes(); }), manager (&m)
{
}

void PresetBarController::FileWatch::timerCallback()
{
    const auto now = clock();
    // A tick 1000 ms after the last check returns here; the one at 2000 ms goes on. A tick at 1999
    // ms is also too early, so that check waits for the next tick.
    if (now - lastCheck < periodMs)
        return;
    lastCheck = now;
    manager->recheckUserFile();
}

void PresetBarController::FileWatch::setWindowShowing (bool showing)
{
    if (!showing)
    {
        stopTimer();
        return;
    }
    // A repeated "showing" call must not recheck the file or restart the timer's interval.
    if (isTimerRunning())
        return;
    lastCheck = clock();
    manager->recheckUserFile();
    startTimer (askMs);
}

PresetBarController::PresetBarController (PresetManager& m) : fileWatch (m), manager (m)
{
    // The weak reference does not keep the bar alive; it only tells the callbacks whether the bar
    // still exists.
    std::weak_ptr<PresetBarController*> weak = alive;
    manager.onChange = [weak]
    {
        if (const auto self = weak.lock(); self && (*self)->onChange)
            (*self)->onChange();
    };
    manager.onNotice = [weak] (const juce::String& message)
    {
        if (const auto self = weak.lock())
            (*self)->showLibraryNotice (message);
    };
    manager.callbackOwner = this;
    // The clock decides when a check is due; the timer asks it twice a period, so a check comes
    // at most half a period late, and an editor at rest is woken once a second, not four times.
    fileWatch.startTimer (FileWatch::askMs);
}

PresetBarController::~PresetBarController()
{
    fileWatch.stopTimer();
    // The manager holds one set of callbacks, and a later bar on the same manager replaces them.
    // Clearing without this test would disconnect that newer bar.
    if (manager.callbackOwner == this)
    {
        manager.onChange = nullptr;
        manager.onNotice = nullptr;
        manager.callbackOwner = nullptr;
    }
    chooser.reset();
    dialogHost = nullptr;
}

//==================================================================================================
void PresetBarController::setDialogHost (juce::Component* component)
{
    if (component == nullptr)
    {
        dialogHost = nullptr;
        return;
    }
    // The search starts at the component itself, and a presentation without a dialog layer does
    // not end it.
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (auto* presentation = dynamic_cast<MenuPresentation*> (c))
            if (auto* layer = presentation->dialogLayer())
            {
                dialogHost = layer;
                return;
            }
    // Tested separately because findParentComponentOfClass looks only at ancestors, not at the
    // component itself.
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (component))
        dialogHost = editor;
    else if (auto* parentEditor = component->findParentComponentOfClass<juce::AudioProcessorEditor>())
        dialogHost = parentEditor;
    else
        dialogHost = component->getTopLevelComponent();
}

void PresetBarController::alert (const juce::String& title, const juce::String& message,
                                 std::function<void (const Dialog::Result&)> callback)
{
    if (auto* host = dialogHost.getComponent())
        Dialog::showOverlay (host, makeMessageDialog (title, message, "OK"), std::move (callback),
                             {0.65f, false});
}

void PresetBarController::showDialog (std::unique_ptr<Dialog> dialog,
                                      std::function<void (const Dialog::Result&)> callback)
{
    auto* host = dialogHost.getComponent();
    if (host == nullptr || dialog == nullptr)
        return;
    dialog->metrics.alignment = 1;
    Dialog::showOverlay (host, std::move (dialog), std::move (callback), {0.65f, false});
}

void PresetBarController::showLibraryNotice (const juce::String& message)
{
    if (libraryNoticeShown)
        return;
    libraryNoticeShown = true;
    alert ("Preset library", message);
}

juce::String PresetBarController::buttonLabel() const
{
    const auto& slot = manager.activeSlot();
    const auto name = slot.origin == PresetSlot::defaults ? juce::String ("Default Preset") : slot.name;
    // A nameless slot gives plain "Presets", even when modified.
    if (name.isEmpty())
        return "Presets";
    return manager.isModified() ? name + " *" : name;
}

void PresetBarController::revertToSaved()
{
    manager.revertToSaved();
}

namespace drums
{
void useKitFolders (PresetBarController& bar, std::function<juce::String()> loadedKitName)
{
    // The kit name is asked for at each call, so the folder follows the kit loaded at that moment.
    bar.kitFolder = [name = std::move (loadedKitName)]
    { return name ? kitFolderKey (name()) : juce::String(); };
}
} // namespace drums
} // namespace halvek
