// The skin's outputs, drum map and notes menus, their commands and dialogs: rows come from the
// kit surface at each opening; choices, dialogs and file picks go back to it. Message thread.
#include "core/platform/OpenFolder.h"
#include "editor/look/Dialog.h"
#include "editor/shell/MenuPresentation.h"
#include "skin/menus/MapFiles.h"
#include "skin/menus/NoteBindings.h"
#include "skin/menus/NoteLabelExport.h"
#include "skin/menus/OutputRouting.h"
#include "skin/menus/RoutingPresetFiles.h"
#include "skin/texts/MenuTexts.h"
#include "skin/view/SkinView.h"

namespace halvek::drums::skin
{
namespace
{
constexpr float menuVeil = 0.65f;
constexpr int mapNameFieldChars = 30;

juce::String quoted (const std::string& text)
{
    return "\"" + juce::String (text) + "\"";
}

// A kit map named "GM" reads as General MIDI wherever the user sees its name.
juce::String shownMapName (const std::string& name)
{
    // Only the shown text changes: the menu row built from this name keeps the raw "GM" as its id,
    // which is what the kit map is looked up by.
    return name == "GM" ? juce::String ("General MIDI") : juce::String (name);
}

} // namespace

void SkinView::showFolder (const juce::File& folder)
{
    // The revealFolder hook, when set, takes the place of the platform call. The folder is created
    // first on that path, and a failure to create it is ignored.
    if (revealFolder)
    {
        (void) folder.createDirectory();
        revealFolder (folder);
    }
    else
        platform::openFolder (folder);
}

void SkinView::installMenuHooks()
{
    // Stored on the view itself, so plain this is captured. The callbacks handed to menus, dialogs
    // and file choosers hold a SafePointer instead, because they may run after the view is gone.
    onClearMap = [this] { clearMap(); };
}

// Finds the component a menu is shown at, by a linear search in which the first matching id wins.
// An empty id is refused up front, otherwise it would match the first element that has no id.
juce::Component* SkinView::componentFor (const std::string& id) const
{
    if (id.empty())
        return nullptr;
    for (const auto& item : items)
        if (item->element.id == id)
            return item->component.get();
    return nullptr;
}

// Both routes end in the same callback contract: then gets the picked files, and an empty array
// when nothing was picked. The pickFile hook replaces the chooser and yields at most one file,
// even for a request for several.
void SkinView::askForFiles (const FileRequest& request,
                            std::function<void (const juce::Array<juce::File>&)> then)
{
    if (pickFile)
    {
        pickFile (request,
                  [then = std::move (then)] (const juce::File& file) {
                      // A default-constructed File is the hook's way of saying nothing was chosen;
                      // it must become an empty array, since askForFile tests only for emptiness.
                      then (file == juce::File() ? juce::Array<juce::File>() : juce::Array<juce::File>{file});
                  });
        return;
    }
    using Browser = juce::FileBrowserComponent;
    // A save asks before replacing in the view (saveOver), once the file's extension is known.
    int flags = request.save ? Browser::saveMode | Browser::canSelectFiles
                             : Browser::openMode | Browser::canSelectFiles;
    // Asking for several files also lets whole folders be picked, so the receiver has to cope with
    // directories. A save request ignores the flag.
    if (request.several && !request.save)
        flags |= Browser::canSelectDirectories | Browser::canSelectMultipleItems;
    // The chooser must outlive this call because launchAsync returns at once, hence the member. A
    // second request replaces, and so destroys, the chooser of the first.
    fileChooser = std::make_unique<juce::FileChooser> (request.title, request.start, request.patterns);
    fileChooser->launchAsync (flags,
                              [view = juce::Component::SafePointer<SkinView> (this),
                               then = std::move (then)] (const juce::FileChooser& chooser)
                              {
                                  if (view == nullptr)
                                      return;
                                  juce::Array<juce::File> picked;
                                  for (const auto& file : chooser.getResults())
                                      if (file != juce::File())
                                          picked.add (file);
                                  then (picked);
                              });
}

// Runs write at once when nothing is at the target, otherwise only after Replace is confirmed; on
// Cancel write is dropped without notice. As write may run long after this call returns, it must
// own or guard all it captures.
void SkinView::saveOver (const juce::File& target, std::function<void()> write)
{
    // This is true for a folder of that name as well as for a file, so either one leads to the
    // question.
    if (!target.exists())
    {
        write();
        return;
    }
    Dialog::showOverlay (
        dialogHost(),
        makeConfirmDialog ("Replace " + quoted (target.getFileName().toStdString()) + "?",
                           "A file of that name is already in " +
                               quoted (target.getParentDirectory().getFullPathName().toStdString()) +
                               ". Replacing it overwrites what it holds.",
                           "Replace", "Cancel"),
        [view = juce::Component::SafePointer<SkinView> (this), write] (Dialog::Result result)
        {
            if (view != nullptr && result.confirmed)
                write();
        },
        {menuVeil, false});
}

// Narrows askForFiles to its first file. Nothing is called when the user cancels, so callers need
// no check for an empty file.
void SkinView::askForFile (const FileRequest& request, std::function<void (const juce::File&)> then)
{
    askForFiles (request,
                 [then = std::move (then)] (const juce::Array<juce::File>& picked)
                 {
                     if (!picked.isEmpty())
                         then (picked.getFirst());
                 });
}

//==================================================================================================
// Outputs.

std::vector<VariantInfo> SkinView::outputMenuRows (const Element& element) const
{
    return outputRows (surface, expandVars (element.bind), element.routeAll);
}

std::unique_ptr<Menu<std::string>> SkinView::outputMenu (const Element& element,
                                                         std::function<void (const std::string& id)> choose)
{
    // Expanded once, so the menu and its rows are built for the same binding.
    const auto bind = expandVars (element.bind);
    return outputsMenu (surface, bind, outputRows (surface, bind, element.routeAll), choose);
}

void SkinView::openOutputsMenu (const Element& element)
{
    // The element is copied into the callback, because the choice arrives later and the caller's
    // reference may no longer be valid by then.
    const auto choose =
        [view = juce::Component::SafePointer<SkinView> (this), element] (const std::string& id)
    {
        if (view != nullptr)
            view->chooseOutputRow (element, id);
    };
    outputMenu (element, choose)->show (componentFor (element.id), choose);
}

void SkinView::chooseOutputRow (const Element& element, const std::string& id)
{
    // The order matters: saving needs a file dialog and is handled here, then the preset commands
    // get their turn, and only an id they don't recognise is taken as an output. The binding is
    // expanded anew at the moment of choice.
    if (id == "routingSave")
        saveRoutingPreset();
    else if (!runRoutingPresetCommand (surface.routing, id))
        chooseOutput (surface, expandVars (element.bind), id);
}

void SkinView::saveRoutingPreset()
{
    (void)surface.routing.folder.createDirectory();
    // The folder was created just above so that the chooser has a place to start in.
    askForFile ({"Save Routing Preset", surface.routing.folder.getChildFile ("My Routing"),
                 juce::String ("*") + routingExtension, true},
                [view = juce::Component::SafePointer<SkinView> (this)] (const juce::File& picked)
                {
                    if (view == nullptr)
                        return;
                    // The final file name is settled before saveOver, so that the question about
                    // replacing concerns the file that is really written.
                    const auto target = routingSaveTarget (picked);
                    view->saveOver (target,
                                    [view, target]
                                    {
                                        // Checked a second time because the confirm dialog may
                                        // have kept this waiting while the view was closed.
                                        if (view != nullptr)
                                            view->surface.reportWriteProblem (
                                                "Couldn't save the routing preset",
                                                writeRoutingFile (view->surface.routing, target));
                                    });
                });
}

//==================================================================================================
// Note slots.

std::unique_ptr<Menu<std::string>> SkinView::noteMenu (const Element& element)
{
    // An element whose bind is not a map binding has no notes menu; openNoteMenu then shows
    // nothing.
    const auto binding = parseMapBinding (element.bind);
    if (!binding)
        return nullptr;
    // The current note is read back from the label text: "38" gives 38, and a text that doesn't
    // start with a number gives 0.
    const int current = juce::String (noteText (surface, element.list, element.bind)).getIntValue();
    return notesMenu (surface, *binding, current, juce::Colour (skin().style.menuText));
}

void SkinView::openNoteMenu (const Element& element)
{
    if (auto menu = noteMenu (element))
        menu->show (componentFor (element.id),
                    [view = juce::Component::SafePointer<SkinView> (this), element] (const std::string& id)
                    {
                        if (view != nullptr)
                            view->chooseNote (element, id);
                    });
}

void SkinView::chooseNote (const Element& element, const std::string& id)
{
    // The row id is the note number as text, so "36" assigns note 36 to the binding's trigger and
    // slot.
    if (const auto binding = parseMapBinding (element.bind))
        surface.drumMaps.assign (binding->trigger, binding->slot, juce::String (id).getIntValue());
}

//==================================================================================================
// The drum map.

std::unique_ptr<Menu<std::string>> SkinView::mapMenu()
{
    // The menu mixes two kinds of rows. Those added with an id report to chooseMapRow through the
    // callback given to show, while those added by addAction carry their own action. Name, user
    // and edited are read once here, so the rows describe the map as it was when the menu was
    // built.
    auto& maps = surface.drumMaps;
    const auto name = maps.effectiveName();
    const bool user = maps.userMapExists();
    const bool edited = maps.differsFromKit();
    const juce::Component::SafePointer<SkinView> view (this);
    // Wraps an action so that it is skipped if the view has gone by the time the row is clicked.
    const auto row = [view] (std::function<void (SkinView&)> action)
    {
        return [view, action = std::move (action)]
        {
            if (view != nullptr)
                action (*view);
        };
    };
    auto result = std::make_unique<Menu<std::string>>();
    auto& menu = *result;
    // A kit map and a user map may share a name, so the test on user keeps the current mark on
    // only one of the two.
    for (const auto& kitMap : maps.kitMapNames())
        menu.add (shownMapName (kitMap), kitMap, !user && kitMap == name);
    menu.addHeading ("User maps");
    const auto userMaps = maps.userMapNames();
    // The prefix keeps the two kinds apart in chooseMapRow: a user map called "GM" has the id
    // "user:GM", the kit's own has "GM".
    for (const auto& userMap : userMaps)
        menu.add (juce::String (userMap), "user:" + userMap, user && userMap == name);
    if (userMaps.empty())
        menu.addAction ("No maps of your own yet", {}, false);
    menu.addAction ("Show Maps Folder",
                    row ([] (SkinView& v) { v.showFolder (v.surface.drumMaps.userMapsFolder); }));
    menu.addSeparator();
    if (user)
    {
        // Save and Revert are enabled by the same flag, as both have nothing to do while the map
        // has no edits. Save exists only for a user map; edits to a kit map can only be kept under
        // a new name.
        menu.addAction ("Save", row ([] (SkinView& v) { v.saveMapInPlace(); }), edited);
        menu.addAction ("Save as...",
                        row ([name] (SkinView& v) { v.saveMapAs (juce::String (name) + " copy", {}); }));
        menu.addAction ("Rename...", row ([] (SkinView& v) { v.renameMap(); }));
    }
    else
        menu.addAction ("Save as user map...",
                        row ([name] (SkinView& v) { v.saveMapAs (shownMapName (name) + " custom", {}); }));
    menu.addAction ("Revert changes", row ([] (SkinView& v) { v.surface.drumMaps.reapply(); }), edited);
    if (user)
        menu.addAction ("Delete...", row ([] (SkinView& v) { v.deleteMap(); }));
    menu.addSeparator();
    menu.add ("Import Map...", "import");
    menu.add ("Export Map...", "export");
    menu.add ("Export to Pro Tools...", "protools");
    return result;
}

void SkinView::openMapMenu (const Element& element)
{
    mapMenu()->show (componentFor (element.id),
                     [view = juce::Component::SafePointer<SkinView> (this)] (const std::string& id)
                     {
                         if (view != nullptr)
                             view->chooseMapRow (id);
                     });
}

// Rows that replace the current map go through switchMap, so unsaved edits are asked about first.
// Exports leave the map alone and skip that question, and an import asks it later, once a file has
// been picked.
void SkinView::chooseMapRow (const std::string& id)
{
    const juce::Component::SafePointer<SkinView> view (this);
    if (id == "import")
        chooseMapFile (false);
    else if (id == "export")
        chooseMapFile (true);
    else if (id == "protools")
        exportToProTools();
    else if (id.starts_with ("user:"))
        switchMap (
            [view, name = id.substr (5)]
            {
                if (view != nullptr)
                    (void)view->surface.drumMaps.loadUserMap (name);
            });
    else
        switchMap (
            [view, id]
            {
                if (view == nullptr)
                    return;
                auto& maps = view->surface.drumMaps;
                // Looked up only when the switch really goes ahead, which may be after a dialog;
                // if the kit has no map of that name by then, nothing changes.
                if (const auto map = maps.kitMap (id))
                    maps.apply (*map, id, false);
            });
}

// Guards every replacement of the map. With no edits proceed runs at once. Otherwise it runs after
// Don't Save, or after a save that succeeded; Cancel, a failed save or an abandoned name dialog
// leaves the current map and its edits in place.
void SkinView::switchMap (std::function<void()> proceed)
{
    auto& maps = surface.drumMaps;
    if (!maps.differsFromKit())
    {
        proceed();
        return;
    }
    const bool user = maps.userMapExists();
    const auto name = maps.effectiveName();
    const auto title = user ? "Save changes to " + quoted (name) + "?" : juce::String ("Keep your changes?");
    const juce::String message = user ? "Your changes are lost if you switch without saving."
                                      : "Save your edits as your own map, or they're lost when you switch.";
    auto dialog = makeDialog (title, message,
                              {{"Cancel", Dialog::ButtonSpec::cancel},
                               {"Don't Save", Dialog::ButtonSpec::secondary},
                               {user ? "Save" : "Save as My Map...", Dialog::ButtonSpec::primary}});
    Dialog::showOverlay (
        dialogHost(), std::move (dialog),
        [view = juce::Component::SafePointer<SkinView> (this), proceed, user, name] (Dialog::Result result)
        {
            if (view == nullptr)
                return;
            // Don't Save doesn't count as confirmed, so it has to be recognised before the test
            // below, which would treat it as a cancel. A negative index is not accepted as a click
            // on that button.
            if (result.kind == Dialog::ButtonSpec::secondary && result.index >= 0)
            {
                proceed();
                return;
            }
            if (!result.confirmed)
                return;
            if (user)
            {
                // A map that could not be saved keeps its edits: the switch would lose them.
                if (view->saveMapInPlace())
                    proceed();
                return;
            }
            // A kit map's edits need a name first. The name dialog is opened from the message
            // queue, after this dialog's callback has returned, and proceed travels along to run
            // once the map is saved.
            juce::MessageManager::callAsync (
                [view, proceed, name]
                {
                    if (view != nullptr)
                        view->saveMapAs (juce::String (name) + " custom", proceed);
                });
        },
        {menuVeil, false});
}

// Returns whether the save succeeded, which switchMap relies on before it lets the edits go.
bool SkinView::saveMapInPlace()
{
    const auto saved = saveUserMapInPlace (surface.drumMaps);
    surface.reportWriteProblem ("Couldn't save the drum map", saved);
    return saved.wasOk();
}

// The optional then runs only after a successful save. The menu passes none; switchMap passes the
// pending switch, so a cancelled or failed save also stops that switch.
void SkinView::saveMapAs (const juce::String& initialName, std::function<void()> then)
{
    askMapName (
        "Save MIDI map", "Give your map a name.", "Save", initialName, false,
        [view = juce::Component::SafePointer<SkinView> (this), then] (const std::string& name)
        {
            if (view == nullptr)
                return;
            const auto saved = saveUserMap (view->surface.drumMaps, name);
            view->surface.reportWriteProblem ("Couldn't save the drum map", saved);
            if (saved.wasOk() && then)
                then();
        },
        {}, false);
}

// Asks in rounds: each refused name opens the dialog again with that name filled in and the
// problem below the message. For example, entering "Jazz" when that map's file exists brings a
// second round whose button reads Replace; accepting "Jazz" unchanged calls onName, while changing
// it to "Rock" has the new name checked from the start.
void SkinView::askMapName (const juce::String& title, const juce::String& message,
                           const juce::String& acceptLabel, const juce::String& initialName,
                           bool allowCurrent, std::function<void (const std::string&)> onName,
                           const juce::String& problem, bool replace)
{
    // The problem is joined to a separate copy and the bare message is passed on, otherwise the
    // problems of earlier rounds would pile up in the text.
    const auto shown = problem.isEmpty() ? message : message + "\n\n" + problem;
    auto dialog = makeTextDialog (title, shown, initialName, replace ? juce::String ("Replace") : acceptLabel,
                                  "Cancel", mapNameFieldChars);
    Dialog::showOverlay (
        dialogHost(), std::move (dialog),
        [view = juce::Component::SafePointer<SkinView> (this), title, message, acceptLabel, initialName,
         allowCurrent, onName, replace] (Dialog::Result result)
        {
            if (view == nullptr || !result.confirmed)
                return;
            const auto name = result.text.trim().toStdString();
            auto found = mapNameProblem (view->surface.drumMaps, name, allowCurrent);
            // The next round waits in the message queue until this dialog's callback has returned.
            // Everything is captured by value because the locals are gone by then.
            const auto askAgain = [=] (const juce::String& nextProblem, bool nextReplace)
            {
                juce::MessageManager::callAsync (
                    [=]
                    {
                        if (view != nullptr)
                            view->askMapName (title, message, acceptLabel, juce::String (name), allowCurrent,
                                              onName, nextProblem, nextReplace);
                    });
            };
            // Tested before found, since an existing file can be overwritten while other problems
            // can't be waved through. With allowCurrent set, as for a rename, this branch is
            // skipped and overwriting is never offered.
            if (!allowCurrent && view->surface.drumMaps.userMapFile (name).existsAsFile())
            {
                // Consent holds only for the name it was given for: initialName is the name
                // refused in the previous round, so a different existing name is asked about
                // again.
                if (replace && juce::String (name) == initialName)
                    onName (name);
                else
                    askAgain (juce::String (found) + " Click Replace to overwrite it.", true);
                return;
            }
            if (found.empty())
                onName (name);
            else
                askAgain (juce::String (found), false);
        },
        {menuVeil, false});
}

void SkinView::renameMap()
{
    const auto name = surface.drumMaps.effectiveName();
    // Passing true for allowCurrent leaves the verdict on the name to mapNameProblem alone.
    // Reopened rounds keep the same flag.
    askMapName (
        "Rename map", "Give " + quoted (name) + " a new name.", "Rename", juce::String (name), true,
        [view = juce::Component::SafePointer<SkinView> (this)] (const std::string& newName)
        {
            if (view != nullptr)
                (void)renameUserMap (view->surface, newName);
        },
        {}, false);
}

void SkinView::deleteMap()
{
    Dialog::showOverlay (dialogHost(),
                         makeConfirmDialog ("Delete " + quoted (surface.drumMaps.effectiveName()) + "?", {},
                                            "Delete", "Cancel"),
                         [view = juce::Component::SafePointer<SkinView> (this)] (Dialog::Result result)
                         {
                             if (view == nullptr || !result.confirmed)
                                 return;
                             // The result is examined only for failure, which opens a second
                             // dialog with the reason; a successful delete is silent.
                             if (const auto deleted = deleteUserMap (view->surface.drumMaps);
                                 deleted.failed())
                                 Dialog::showOverlay (view->dialogHost(),
                                                      makeMessageDialog ("Could not move to Trash",
                                                                         deleted.getErrorMessage(), "OK"),
                                                      [] (Dialog::Result) {}, {menuVeil, false});
                         },
                         {menuVeil, false});
}

// Reached through the onClearMap hook. The notes are cleared only on confirmation.
void SkinView::clearMap()
{
    Dialog::showOverlay (dialogHost(),
                         makeConfirmDialog ("Clear all mappings?", {}, "Clear All", "Cancel"),
                         [view = juce::Component::SafePointer<SkinView> (this)] (Dialog::Result result)
                         {
                             if (view != nullptr && result.confirmed)
                                 clearAllNotes (view->surface.drumMaps);
                         },
                         {menuVeil, false});
}

void SkinView::chooseMapFile (bool exportMap)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const juce::Component::SafePointer<SkinView> view (this);
    if (exportMap)
    {
        // Taken before the chooser opens, so the suggested file name and the name given to the
        // writer are the same, whatever the user calls the file.
        const auto name = surface.drumMaps.effectiveName();
        askForFile ({"Export Map", documents.getChildFile (juce::String (name) + ".hmap"), "*.hmap", true},
                    [view, name] (const juce::File& picked)
                    {
                        if (view == nullptr)
                            return;
                        // Forces the extension before saveOver looks for an existing file: both
                        // "Kit" and "Kit.json" become "Kit.hmap", and that is the file asked about
                        // and written.
                        const auto target = picked.withFileExtension (".hmap");
                        view->saveOver (target,
                                        [view, target, name]
                                        {
                                            if (view != nullptr)
                                                view->surface.reportWriteProblem (
                                                    "Couldn't export the drum map",
                                                    writeMapFile (view->surface.drumMaps, target, name));
                                        });
                    });
        return;
    }
    askForFile ({"Import Map", documents, "*.hmap;*.json;*.nka", false},
                [view] (const juce::File& picked)
                {
                    // The file is picked first and the edits are asked about second, so cancelling
                    // the chooser never raises the question of saving.
                    if (view != nullptr)
                        view->switchMap (
                            [view, picked]
                            {
                                if (view != nullptr)
                                    (void)importMapFile (view->surface.drumMaps, picked);
                            });
                });
}

void SkinView::exportToProTools()
{
    // Either name source may be unset; calling an empty std::function would throw, so an empty
    // name stands in.
    const auto kitName = surface.kitName ? surface.kitName() : std::string();
    const auto mapName = surface.drumMaps.mapName ? surface.drumMaps.mapName() : std::string();
    juce::File written;
    // No file is asked for: the labels go straight to the note labels folder. An empty error means
    // success, and written, filled in by the call, is read only in that case to tell the user
    // which entry to pick.
    const auto error =
        writeNoteLabels (noteLabelsFolder(), kitName, mapName, mapNoteLabels (surface), written);
    auto dialog = error.isEmpty()
                      ? makeMessageDialog ("Exported to Pro Tools",
                                           "In Pro Tools, open the MIDI Editor and pick " +
                                               written.getFileName() + " from the Note Labels menu.",
                                           "OK")
                      : makeMessageDialog ("Couldn't export to Pro Tools", error, "OK");
    Dialog::showOverlay (dialogHost(), std::move (dialog), {}, {menuVeil, false});
}
} // namespace halvek::drums::skin
