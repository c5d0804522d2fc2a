// The non-visual object behind a header's preset button: the button text with the " *" mark, a
// watch of the active user preset's file, the one library notice, the dialog host and the preset
// commands that show dialogs and file choosers over the editor. It works on the preset manager's
// active slot and lives as long as its header. Message thread only.
#pragma once

#include "editor/look/Dialog.h"
#include "presets/PresetManager.h"

#include <functional>
#include <memory>

namespace halvek
{
class PresetBarController
{
public:
    // What a file chooser is asked; choosers are scriptable through runChooser.
    struct ChooserRequest
    {
        juce::String title;
        juce::File start;
        juce::String pattern;
        bool save = false;
        bool warnAboutOverwriting = false;
    };
    using ChooserDone = std::function<void (const juce::File&)>; // empty file: cancelled

    // Watches the active user preset's file: every 2000 ms by its clock, the manager rechecks it.
    // While the window is hidden or minimised nothing shows what it finds: the watch sleeps, and
    // rechecks at once when the window shows again.
    class FileWatch : public juce::Timer
    {
    public:
        explicit FileWatch (PresetManager& m);
        void timerCallback() override;
        void setWindowShowing (bool showing);
        // Milliseconds; tests install their own.
        std::function<double()> clock;
        static constexpr double periodMs = 2000.0;
        // The timer asks the clock twice a period.
        static constexpr int askMs = (int)(periodMs / 2);

    private:
        PresetManager* manager;
        double lastCheck = 0.0;
    };

    explicit PresetBarController (PresetManager& manager);
    ~PresetBarController();

    PresetBarController (const PresetBarController&) = delete;
    PresetBarController& operator= (const PresetBarController&) = delete;

    // The preset folder of the loaded kit; Save As saves there. Installed by useKitFolders.
    std::function<juce::String()> kitFolder;
    // Called after every change the manager reports and after every import attempt.
    std::function<void()> onChange;

    PresetManager& presetManager() const { return manager; }
    // Expires with the bar: menus and dialogs that may outlive it hold this.
    std::weak_ptr<PresetBarController*> weakSelf() const { return alive; }

    //==============================================================================================
    // The first ancestor presenting menus with a dialog layer gives that layer; else the nearest
    // editor; else the top-level component. Null clears the host.
    void setDialogHost (juce::Component* component);
    juce::Component* dialogHostComponent() const { return dialogHost.getComponent(); }

    void alert (const juce::String& title, const juce::String& message,
                std::function<void (const Dialog::Result&)> callback = {});
    void showDialog (std::unique_ptr<Dialog> dialog, std::function<void (const Dialog::Result&)> callback);
    void showLibraryNotice (const juce::String& message);

    // "Default Preset" for the default origin, "Presets" without a name, " *" when modified.
    juce::String buttonLabel() const;

    void revertToSaved();

    // The file commands (dialogs, choosers and their handlers).
    void savePresetAs (const juce::String& suggested);
    void renamePreset (const juce::String& suggested);
    void deletePreset();
    void importPreset();
    void exportPreset();
    void openUserPresetsFolder();

    // When set, replaces the native file chooser (tests, automation).
    std::function<void (const ChooserRequest&, ChooserDone)> runChooser;
    // When set, replaces revealing a folder with xdg-open.
    std::function<void (const juce::File&)> revealFolder;

    FileWatch fileWatch;

private:
    void choose (const ChooserRequest& request, ChooserDone done);

    PresetManager& manager;
    juce::Component::SafePointer<juce::Component> dialogHost;
    std::unique_ptr<juce::FileChooser> chooser;
    bool libraryNoticeShown = false;
    // Callbacks handed to the manager and to dialogs hold a weak reference to this.
    std::shared_ptr<PresetBarController*> alive = std::make_shared<PresetBarController*> (this);
};

namespace drums
{
// kitFolder becomes the loaded kit's name with ? * < > | : / \ and " replaced by "_".
void useKitFolders (PresetBarController& bar, std::function<juce::String()> loadedKitName);
} // namespace drums
} // namespace halvek
