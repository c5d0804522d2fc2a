// The preset bar's file commands: Save As, Rename, Delete, Import, Export and Open User Presets
// Folder. The dialogs are asynchronous; their handlers hold a weak reference to the bar.
#include "editor/presets/PresetBarController.h"

#include "core/platform/OpenFolder.h"

#include "presets/PresetNames.h"

namespace halvek
{
namespace
{
using Weak = std::weak_ptr<PresetBarController*>;

// Runs f with the bar when it still exists.
template <typename F> auto withBar (Weak weak, F f)
{
    // The lock yields the bar's address holder, not ownership of the bar. A dialog answered after
    // the bar is gone finds the reference expired and does nothing.
    return [weak, f = std::move (f)] (const Dialog::Result& result)
    {
        if (const auto self = weak.lock())
            f (**self, result);
    };
}

constexpr int fieldChars = 24;
} // namespace

// Runs as a chain of dialogs: name entry, validation, an overwrite question if the file exists,
// then the save. Each step is a callback that finds the bar again through its weak reference,
// since any of them may run after this method has returned.
void PresetBarController::savePresetAs (const juce::String& suggested)
{
    const auto initial = suggested.isNotEmpty() ? suggested : manager.activeSlot().name;
    showDialog (
        makeTextDialog ("Save Preset", "Preset name:", initial, "Save", "Cancel", fieldChars),
        withBar (alive,
                 [] (PresetBarController& bar, const Dialog::Result& result)
                 {
                     if (!result.confirmed)
                         return;
                     const auto name = result.text;
                     // Read once, when the name is confirmed. Validation, the existence test and
                     // the save all use this same value, so a kit change while the overwrite
                     // question is open does not redirect the save.
                     const auto folder = bar.kitFolder ? bar.kitFolder() : juce::String();
                     const auto& spec = bar.manager.getSpec();
                     if (const auto valid = validatePresetName (spec, name, folder); valid.failed())
                     {
                         // Closing the alert opens the name dialog again with the rejected text,
                         // whichever way it was closed. The loop ends when the user cancels or
                         // enters a valid name. An empty text comes back as the active slot's
                         // name.
                         bar.alert ("Couldn't save preset", valid.getErrorMessage(),
                                    withBar (bar.alive, [name] (PresetBarController& again, const auto&)
                                             { again.savePresetAs (name); }));
                         return;
                     }
                     // Captures copies, because the overwrite answer may arrive after this handler
                     // and its result are gone. The bar is a parameter instead of a capture, so
                     // the deferred call gets it through withBar's check. A failure here is shown
                     // without reopening the name dialog.
                     const auto save = [name, folder] (PresetBarController& target)
                     {
                         if (const auto saved = target.manager.saveAs (name, folder); saved.failed())
                             target.alert ("Couldn't save preset", saved.getErrorMessage());
                     };
                     if (presetFileForName (spec, name, folder).existsAsFile())
                     {
                         // The question quotes the cleaned name, which may differ from the text as
                         // typed. Any answer but Overwrite leaves the existing file as it is.
                         bar.showDialog (makeDialog ("Overwrite Preset",
                                                    "\"" + cleanPresetName (name) + "\" already exists. Replace it?",
                                                    {{"Cancel", Dialog::ButtonSpec::cancel},
                                                     {"Overwrite", Dialog::ButtonSpec::primary}}),
                                         withBar (bar.alive,
                                                  [save] (PresetBarController& target, const auto& answer)
                                                  {
                                                      if (answer.confirmed)
                                                          save (target);
                                                  }));
                         return;
                     }
                     save (bar);
                 }));
}

// Acts on user presets only; for any other origin no dialog opens. The retry after a rejected name
// works as in savePresetAs.
void PresetBarController::renamePreset (const juce::String& suggested)
{
    const auto& slot = manager.activeSlot();
    if (slot.origin != PresetSlot::user)
        return;
    const auto initial = suggested.isNotEmpty() ? suggested : slot.name;
    showDialog (makeTextDialog ("Rename Preset", "New name:", initial, "Rename", "Cancel", fieldChars),
                withBar (alive,
                         [] (PresetBarController& bar, const Dialog::Result& result)
                         {
                             if (!result.confirmed)
                                 return;
                             const auto name = result.text;
                             // The folder argument is empty here, where Save As passes the kit's
                             // folder.
                             if (const auto valid = validatePresetName (bar.manager.getSpec(), name, {});
                                 valid.failed())
                             {
                                 bar.alert ("Couldn't rename preset", valid.getErrorMessage(),
                                            withBar (bar.alive,
                                                     [name] (PresetBarController& again, const auto&)
                                                     { again.renamePreset (name); }));
                                 return;
                             }
                             // There is no overwrite question on this path: whatever the manager
                             // refuses is shown as an error, and the name dialog does not come
                             // back.
                             if (const auto renamed = bar.manager.rename (name); renamed.failed())
                                 bar.alert ("Couldn't rename preset", renamed.getErrorMessage());
                         }));
}

void PresetBarController::deletePreset()
{
    const auto& slot = manager.activeSlot();
    if (slot.origin != PresetSlot::user)
        return;
    // The message takes its own copy of the slot's name now, so the open dialog keeps no reference
    // into the slot.
    showDialog (makeConfirmDialog ("Delete Preset", "Delete \"" + slot.name + "\"? This cannot be undone.",
                                   "Delete", "Cancel"),
                withBar (alive,
                         [] (PresetBarController& bar, const Dialog::Result& result)
                         {
                             if (!result.confirmed)
                                 return;
                             if (const auto deleted = bar.manager.deleteCurrent(); deleted.failed())
                                 bar.alert ("Couldn't delete preset", deleted.getErrorMessage());
                         }));
}

//==================================================================================================
void PresetBarController::choose (const ChooserRequest& request, ChooserDone done)
{
    // An installed runChooser takes over the whole request, including the duty to call done; the
    // native chooser is then never created.
    if (runChooser)
    {
        runChooser (request, std::move (done));
        return;
    }
    // launchAsync returns at once, so the chooser has to live in a member until the user answers.
    // Assigning a new one destroys the previous one, which leaves at most one native chooser per
    // bar.
    chooser = std::make_unique<juce::FileChooser> (request.title, request.start, request.pattern, true);
    auto flags = juce::FileBrowserComponent::canSelectFiles |
                 (request.save ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode);
    if (request.warnAboutOverwriting)
        flags |= juce::FileBrowserComponent::warnAboutOverwriting;
    // The bar owns the chooser, so the chooser's callback never outlives the bar.
    chooser->launchAsync (flags,
                          [done = std::move (done)] (const juce::FileChooser& fc) { done (fc.getResult()); });
}

void PresetBarController::importPreset()
{
    const auto& spec = manager.getSpec();
    // Needed even though the bar owns the native chooser: a callback given to runChooser may be
    // kept longer than the bar lives.
    std::weak_ptr<PresetBarController*> weak = alive;
    choose ({"Import Preset", {}, "*" + spec.extension, false, false},
            [weak] (const juce::File& file)
            {
                const auto self = weak.lock();
                if (!self || file == juce::File())
                    return;
                auto& bar = **self;
                if (const auto imported = bar.manager.importFile (file); imported.failed())
                    bar.alert ("Couldn't import " + file.getFileName(), imported.getErrorMessage());
                // Reached after a failed import as well as a successful one, but not after a
                // cancelled chooser, which has returned above.
                if (bar.onChange)
                    bar.onChange();
            });
}

void PresetBarController::exportPreset()
{
    const auto& spec = manager.getSpec();
    const auto& name = manager.activeSlot().name;
    // A slot without a name suggests "Preset" plus the extension.
    const auto base = name.isNotEmpty() ? importedPresetBaseName (name) : juce::String ("Preset");
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    std::weak_ptr<PresetBarController*> weak = alive;
    // Joined as text: getChildFile would read a name beginning with "~" as the home folder.
    choose ({"Export Preset", namedChild (desktop, base + spec.extension), "*" + spec.extension, true, true},
            [weak] (const juce::File& file)
            {
                const auto self = weak.lock();
                if (!self || file == juce::File())
                    return;
                auto& bar = **self;
                // The state is taken when the file is chosen, not when the chooser opens, so edits
                // made in between are exported too.
                const auto written =
                    writePresetFile (bar.manager.getSpec(), file, bar.manager.presetStateForSave(), {});
                if (written.failed())
                    bar.alert ("Export failed", written.getErrorMessage());
            });
}

void PresetBarController::openUserPresetsFolder()
{
    const auto folder = manager.userFolder();
    // Creates the folder if it does not exist yet, so that there is something to open before the
    // first preset is saved.
    folder.createDirectory();
    if (revealFolder)
    {
        revealFolder (folder);
        return;
    }
    platform::openFolder (folder);
}
} // namespace halvek
