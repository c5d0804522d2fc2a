// The generic header's kit menu: the kits of the kit folders (custom kits apart), saving the
// playing kit as a custom kit, a rescan and loading a kit file from anywhere.
#include "editor/bars/HeaderBar.h"

#include "editor/menu/MenuShow.h"
#include "processor/drum/DrumProcessor.h"

namespace halvek::drums
{
// Builds the kit menu afresh on each call from the current kit list, and carries out its choices:
// loading a listed kit, saving the playing one as a custom kit, rescanning, or picking a file.
// Each kit item captures its path by value, because the local list is gone by the time an item is
// chosen. Saving and picking a file are asynchronous; their windows are held in members, and their
// callbacks reach the header through a weak reference, since it may be deleted before they run. A
// missing kitList hook counts as an empty list.
juce::PopupMenu HeaderBar::kitMenu()
{
    const auto* playing = processor.kitHost_.current();
    const std::vector<KitEntry> entries = processor.surface.kitList ? processor.surface.kitList().entries : std::vector<KitEntry>();
    juce::PopupMenu menu;
    const auto add = [&] (const KitEntry& entry)
    {
        const bool ticked = playing != nullptr && entry.path == playing->path;
        menu.addItem (juce::String (kitEntryLabel (entry)), true, ticked,
                      [this, path = entry.path] { processor.surface.loadKit (path); });
    };
    for (const auto& entry : entries)
        if (! entry.custom)
            add (entry);
    // The heading appears only when at least one custom kit follows it.
    if (std::any_of (entries.begin(), entries.end(), [] (const KitEntry& e) { return e.custom; }))
    {
        menu.addSectionHeader ("Custom kits");
        for (const auto& entry : entries)
            if (entry.custom)
                add (entry);
    }
    if (entries.empty())
        menu.addItem ("No kits in your kit folders", false, false, [] {});
    menu.addSeparator();
    // Left out without the hook, but shown greyed while no kit is playing.
    if (saveCustomKit)
        menu.addItem ("Save as custom kit...", playing != nullptr, false, [this] { saveAsCustomKit(); });
    menu.addItem ("Rescan kits", [this] { scanKitFolders (processor.kitList_); });
    menu.addItem ("Load kit file...", [this] { chooseKitFile(); });
    return menu;
}

void HeaderBar::showKitMenu()
{
    detail::showMenu (kitMenu(), &kitButton, false, {});
}

void HeaderBar::saveAsCustomKit()
{
    const auto* playing = processor.kitHost_.current();
    // Assigning the member destroys the window of an earlier save. The pointer stays set after the
    // window closes, until the next save or the header's end.
    saveDialog = std::make_unique<juce::AlertWindow> ("Save as custom kit",
                                                      "A copy of the kit you can change without touching the original.",
                                                      juce::MessageBoxIconType::NoIcon, this);
    saveDialog->addTextEditor ("name", playing != nullptr ? juce::String (playing->kit.name) + " Custom" : juce::String());
    saveDialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    saveDialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The final false keeps JUCE from deleting the window when it is dismissed, as saveDialog owns
    // it; both deleting it would be a double free.
    saveDialog->enterModalState (true, juce::ModalCallbackFunction::create (
                                           [weak = juce::WeakReference<HeaderBar> (this)] (int result)
                                           {
                                               auto* self = weak.get();
                                               // Save returns 1, and Cancel or escape 0. The weak
                                               // reference is tested before any member is touched.
                                               if (self == nullptr || result != 1 || self->saveDialog == nullptr)
                                                   return;
                                               // Trimmed first, so a name of nothing but spaces
                                               // counts as empty and saves nothing.
                                               const auto name = self->saveDialog->getTextEditorContents ("name").trim();
                                               if (name.isEmpty() || ! self->saveCustomKit)
                                                   return;
                                               const auto path = self->saveCustomKit (name);
                                               // An empty path, the hook's sign of failure, ends
                                               // here. The absolute check comes first because
                                               // juce::File expects an absolute path.
                                               if (juce::File::isAbsolutePath (path) && juce::File (path).exists())
                                                   self->processor.loadKitFromMenu (path);
                                           }),
                                 false);
}

void HeaderBar::chooseKitFile()
{
    // Kept in a member because launchAsync returns at once and the chooser has to live until its
    // callback runs.
    chooser = std::make_unique<juce::FileChooser> ("Load a kit", juce::File(), "*.json", true, false, nullptr);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [weak = juce::WeakReference<HeaderBar> (this)] (const juce::FileChooser& fc)
                          {
                              const auto file = fc.getResult();
                              // A cancelled chooser answers an empty file, which fails
                              // existsAsFile, so nothing is loaded.
                              if (auto* self = weak.get(); self != nullptr && file.existsAsFile())
                                  self->processor.surface.loadKit (file.getFullPathName().toStdString());
                          });
}
} // namespace halvek::drums
