// The folders and settings menu behind the header's settings button: the kit library folder, the
// further kit folders and the sample folders (each listed, marked " (missing)" when not found, with
// "Remove"), locating missing samples and copying their list, "Settings..." (the engine settings
// card) and "About...", with the header's items first and the product's last. Every choice writes a
// state field; the processor reacts to the fields. Message thread only.
#pragma once

#include "core/state/Field.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace halvek::drums
{
class DrumHeader;
class DrumProcessor;

class SettingsMenu
{
public:
    struct Options
    {
        bool kitFolders = false;    // the "Kit folders" submenu with the library folder
        bool sampleFolders = false; // the "Sample folders" submenu
    };

    explicit SettingsMenu (DrumProcessor& processor);
    ~SettingsMenu();

    // Builds the menu and shows it under the anchor; the chosen item's action runs later. A second
    // click on the anchor within 600 ms of the menu closing does not open it again.
    void show (juce::Component& anchor, const DrumHeader& header, Options options);
    // The menu as `show` builds it; its items' actions work on the anchor and this menu.
    juce::PopupMenu build (juce::Component& anchor, const DrumHeader& header, Options options);

    // Opens a folder chooser (the one chooser of this menu: a new one replaces an open one). The
    // callback runs only with an existing, readable folder; any other choice is refused with a
    // notice and a cancelled chooser does nothing.
    void chooseFolder (const juce::String& title, std::function<void (const juce::File&)> chosen);

    // "Settings...": the engine settings card over the origin's editor.
    static void showEngineSettings (juce::Component& origin, DrumProcessor& processor);

    // The folder lists' text edits: a path appended as a line; a kit folder removed by file
    // comparison of the trimmed lines; a sample folder removed by its trimmed text. Blank lines go.
    static juce::String appendFolder (const juce::String& lines, const juce::String& path);
    static juce::String withoutKitFolder (const juce::String& lines, const juce::File& folder);
    static juce::String withoutSampleFolder (const juce::String& lines, const juce::String& entry);

    // Test seam: answers the choosers in place of the native dialog, with the title, the file
    // patterns and whether only folders may be chosen; an empty file is a cancelled chooser.
    std::function<void (const juce::String& title, const juce::String& patterns, bool foldersOnly,
                        std::function<void (const juce::File&)> answer)>
        answerChooser;

private:
    void choose (const juce::String& title, const juce::String& patterns, bool foldersOnly,
                 std::function<void (const juce::File&)> chosen);
    // An item that asks for a folder and appends it as a line of the field.
    void addFolderAppender (juce::PopupMenu& menu, const juce::String& item, const juce::String& title,
                            Field<juce::String>& lines);
    void addKitFolders (juce::PopupMenu& menu);
    void addSampleFolders (juce::PopupMenu& menu);
    void locateSamples (const juce::String& name);
    void copyMissingSamples();
    void refuse (const juce::File& folder);

    DrumProcessor& processor;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SettingsMenu)
};
} // namespace halvek::drums
