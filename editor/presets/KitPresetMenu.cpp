// Building, showing and answering the kit preset menu.
#include "editor/presets/KitPresetMenu.h"

#include "editor/presets/DefaultPresetItem.h"
#include "presets/KitPresetNames.h"
#include "presets/PresetNames.h"

namespace halvek::drums
{
namespace
{
// A factory preset's folder after its source; a user preset's folder.
juce::String relativeFolder (const PresetInfo& p)
{
    // A user folder is used as it stands. A factory folder loses its first part: "Source/Kit
    // A/Soft" becomes "Kit A/Soft", and a folder without a slash becomes empty.
    if (p.id.kind == PresetId::user)
        return p.folder;
    return p.folder.contains ("/") ? p.folder.fromFirstOccurrenceOf ("/", false, false) : juce::String();
}

int folderDepthClass (const PresetInfo& p)
{
    // Presets in no folder or directly in a top folder rank 0, deeper ones 1, however deep they
    // are.
    return relativeFolder (p).containsChar ('/') ? 1 : 0;
}

void noteSaveResult (KitPresetMenuHost& host, juce::Result result)
{
    if (result.wasOk())
        return;
    host.report (
        {1, "preset-save", "Couldn't save the preset", "Make sure the presets folder isn't locked.", 0});
}
} // namespace

// Splits the list by top folder. Presets without one are counted to the loaded kit, so they are
// not lost from the menu; the rest are collected under their folder's name.
KitPresetGroups groupPresetsByKit (const std::vector<PresetInfo>& list, const juce::String& kitName)
{
    KitPresetGroups groups;
    const auto key = kitFolderKey (kitName);
    for (const auto& p : list)
    {
        const auto top = presetTopFolder (p);
        if (top.isEmpty() || top == key)
            groups.ownKit.push_back (p);
        else
            groups.otherKits[top.toStdString()].push_back (p);
    }
    // Factory presets come before user presets, and within each kind shallow folders before deep
    // ones. The sort is stable, so presets that tie keep the list's order.
    std::stable_sort (groups.ownKit.begin(), groups.ownKit.end(),
                      [] (const PresetInfo& a, const PresetInfo& b)
                      {
                          if (a.id.kind != b.id.kind)
                              return a.id.kind == PresetId::factory;
                          return folderDepthClass (a) < folderDepthClass (b);
                      });
    return groups;
}

// Builds the whole menu from the state at this moment: ticks, enabled rows and the suggested name
// are fixed here, while the commands act on the bar's state when they are picked. The order is the
// loaded kit's presets, the other kits' folders, then the commands.
Menu<PresetId> kitPresetMenu (PresetBarController& bar, const std::vector<PresetInfo>& list,
                              const juce::String& kitName, std::function<void (juce::Result)> onSaveResult,
                              PresetAccess access)
{
    auto& manager = bar.presetManager();
    const auto& slot = manager.activeSlot();
    const auto current = slot.id;
    const auto failed = manager.failedIds;
    const auto groups = groupPresetsByKit (list, kitName);

    Menu<PresetId> menu;
    menu.tickFolders = access.shortNames;
    // Finds a folder already made under a given parent. The parent is part of the key, so "Soft"
    // in two kits gives two folders. The stored pointers require that a submenu keeps its address
    // while its parent gains rows.
    std::map<std::pair<const Menu<PresetId>*, juce::String>, Menu<PresetId>*> folders;

    const auto folderOf = [&folders] (Menu<PresetId>& parent, const juce::String& name) -> Menu<PresetId>&
    {
        auto& found = folders[{&parent, name}];
        if (found == nullptr)
            found = &parent.addFolder (name);
        return *found;
    };

    // Puts one preset into m, creating the folders it needs on the way, and marks the kit's
    // default with its own row.
    const auto addPresetRow = [&] (Menu<PresetId>& m, const PresetInfo& p, const juce::String& key,
                                   const juce::String& mainFolder, const PresetId& kitDefault)
    {
        const auto relative = relativeFolder (p);
        juce::String path;
        // With key and main folder "Kit A", a preset in "Kit A/Soft/Old" gets the path "Soft/Old"
        // and thus two nested folders. One directly in the main folder gets no path and lands in m
        // itself.
        if (relative != mainFolder)
            path = relative.startsWith (key) ? relative.substring (key.length()).trimCharactersAtStart ("/")
                                             : relative;
        auto* target = &m;
        if (path.isNotEmpty())
            for (const auto& part : juce::StringArray::fromTokens (path, "/", {}))
                target = &folderOf (*target, part);

        auto label = p.name;
        // Only the first separator splits the name: "Warm - Pad - Long" goes into folder "Warm"
        // with the label "Pad - Long".
        if (access.shortNames && p.id.kind == PresetId::factory && p.name.contains (" - "))
        {
            target = &folderOf (*target, p.name.upToFirstOccurrenceOf (" - ", false, false).trim());
            label = p.name.fromFirstOccurrenceOf (" - ", false, false).trim();
        }
        // A preset whose id is among the failed ones stays listed but cannot be picked.
        const bool enabled = !failed.contains (p.id.toText());
        const bool ticked = p.id == current;
        target->add (label, p.id, ticked, enabled);
        // last() means the row just added, so this must directly follow add(). The values are
        // captured by copy because the factory can run after these locals are gone.
        if (!kitDefault.isEmpty() && p.id == kitDefault)
            target->last().rowFactory = [label, ticked, enabled]
            { return new DefaultPresetItem (label, ticked, enabled); };
    };

    // Fills one kit's menu, used for the loaded kit at the top level and for each other kit in its
    // folder.
    const auto addKitPresets = [&] (Menu<PresetId>& m, const std::vector<PresetInfo>& presets,
                                    const juce::String& kit, const juce::String& key)
    {
        // User presets get a folder of their own only when a label function is set and the kit has
        // a name to build the label from.
        const bool splitUser = access.userFolderLabel != nullptr && kit.isNotEmpty();
        const auto mainFolder = access.kitSubfolder.isEmpty() ? key : key + "/" + access.kitSubfolder;
        const auto kitDefault = access.markKitDefault ? firstKitPreset (presets, access, key) : PresetId{};
        // The first pass adds the presets directly in the main folder, the second all the others,
        // so direct rows come before the subfolders. The order within each pass is that of the
        // list.
        for (int pass = 0; pass < 2; ++pass)
            for (const auto& p : presets)
            {
                if (splitUser && p.id.kind == PresetId::user)
                    continue;
                if ((relativeFolder (p) == mainFolder) == (pass == 0))
                    addPresetRow (m, p, key, mainFolder, kitDefault);
            }
        if (!splitUser)
            return;
        m.addSeparator();
        auto& userFolder = m.addFolder (access.userFolderLabel (kit));
        // Tracks whether a user preset was added; if none was, a disabled line keeps the folder
        // from being empty.
        bool any = false;
        for (const auto& p : presets)
            if (p.id.kind == PresetId::user)
            {
                addPresetRow (userFolder, p, key, mainFolder, kitDefault);
                any = true;
            }
        if (!any)
            userFolder.addAction (
                "No Presets Saved Yet", [] {}, false);
    };

    if (kitName.isNotEmpty())
        menu.addHeading (kitName);
    addKitPresets (menu, groups.ownKit, kitName, kitFolderKey (kitName));
    // With user folders on, a named kit already shows this line inside its user folder.
    if (groups.ownKit.empty() && access.userFolderLabel == nullptr)
        menu.addAction (
            "No Presets Saved Yet", [] {}, false);
    if (!groups.otherKits.empty())
    {
        menu.addSeparator();
        for (const auto& [folderName, presets] : groups.otherKits)
        {
            // The group's key is a std::string holding UTF-8, so it is decoded explicitly to keep
            // names with non-ASCII letters intact.
            const juce::String name (juce::CharPointer_UTF8 (folderName.c_str()));
            auto& folder = menu.addFolder (name);
            // Refers to the folder row just added, so it must come before anything else is added
            // to the menu. Rows added to the folder itself do not matter here.
            menu.last().headed = true;
            addKitPresets (folder, presets, name, name);
        }
    }

    // The popup may outlive the bar (an editor closed with its menu open): commands hold it weakly.
    const auto command = [weak = bar.weakSelf()] (std::function<void (PresetBarController&)> f)
    {
        return [weak, f = std::move (f)]
        {
            // If the bar is gone, the command does nothing.
            if (const auto self = weak.lock())
                f (**self);
        };
    };
    menu.addSeparator();
    menu.addAction ("Save",
                    command (
                        [onSaveResult] (PresetBarController& b)
                        {
                            // The result is reported first, then onChange runs, whether or not the
                            // save succeeded.
                            const auto result = b.presetManager().saveCurrent();
                            if (onSaveResult)
                                onSaveResult (result);
                            if (b.onChange)
                                b.onChange();
                        }),
                    manager.canSave());
    const auto suggested = presetDisplayName (slot.name, PresetInfo{slot.id, slot.name, {}, {}}, access);
    menu.addAction ("Save As...",
                    command ([suggested] (PresetBarController& b) { b.savePresetAs (suggested); }));
    // Rename and delete are offered only when the active slot came from a user preset.
    const bool isUser = slot.origin == PresetSlot::user;
    menu.addAction ("Rename...", command ([] (PresetBarController& b) { b.renamePreset ({}); }), isUser);
    menu.addAction ("Delete...", command ([] (PresetBarController& b) { b.deletePreset(); }), isUser);
    // Reverting needs both a saved state to return to and changes to discard.
    menu.addAction ("Revert To Saved", command ([] (PresetBarController& b) { b.revertToSaved(); }),
                    slot.saved.isValid() && manager.isModified());
    menu.addSeparator();
    menu.addAction ("Import...", command ([] (PresetBarController& b) { b.importPreset(); }));
    menu.addAction ("Export...", command ([] (PresetBarController& b) { b.exportPreset(); }));
    menu.addAction ("Open User Presets Folder",
                    command ([] (PresetBarController& b) { b.openUserPresetsFolder(); }));
    return menu;
}

// Loads the picked preset through the host and reports any status other than ok. onChange runs
// after a failed load as well.
void pickKitPreset (KitPresetMenuHost& host, PresetBarController& bar, const PresetId& id)
{
    if (const auto status = host.loadPreset (id); status != PresetReadResult::ok)
        host.report ({1, "preset-load", "Couldn't load preset", presetStatusText (status), 0});
    if (bar.onChange)
        bar.onChange();
}

void showKitPresetMenu (KitPresetMenuHost& host, PresetBarController& bar, juce::Component& anchor)
{
    // Set before the menu opens, because its commands, such as saving under a new name, run later
    // without access to the anchor.
    bar.setDialogHost (&anchor);
    const auto access = host.presetAccess();
    const auto list = bar.presetManager().list();
    const auto kitName = host.loadedKitName();
    // The host is captured by reference here and in the pick callback, while the bar is held
    // weakly. Both use the host only after the bar was found alive, so the host must live at least
    // as long as the bar.
    auto menu = kitPresetMenu (
        bar, list, kitName, [&host] (juce::Result result) { noteSaveResult (host, result); }, access);
    menu.show (&anchor,
               [&host, weak = bar.weakSelf()] (const PresetId& id)
               {
                   if (const auto self = weak.lock())
                       pickKitPreset (host, **self, id);
               });
}
} // namespace halvek::drums
