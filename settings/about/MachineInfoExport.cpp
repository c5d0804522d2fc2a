// The machine-information export's dialogs.
#include "settings/about/MachineInfoExport.h"

#include "core/platform/Folders.h"
#include "editor/look/Dialog.h"
#include "product/editor/MachineInfo.h"

namespace halvek
{
// Carries a report from a suggested file name through an asynchronous save dialog to the disk. The
// dialog step hands the picked file to a callback, and whoever supplied it passes the file on with
// the report to be written.
juce::File machineInfoStartFile (const juce::String& productName)
{
    return platform::userDesktopFolder().getChildFile (
        juce::File::createLegalFileName (productName + "-machine-info.txt"));
}

void chooseMachineInfoFile (std::unique_ptr<juce::FileChooser>& chooser, const juce::String& productName,
                            std::function<void (const juce::File&)> chosen)
{
    // launchAsync returns at once, so the chooser must live in the caller's pointer until the user
    // answers; destroying it earlier would end the dialog.
    chooser = std::make_unique<juce::FileChooser> ("Export machine info", machineInfoStartFile (productName),
                                                   "*.txt", true);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                              juce::FileBrowserComponent::warnAboutOverwriting,
                          [chosen = std::move (chosen)] (const juce::FileChooser& c)
                          {
                              const auto file = c.getResult();
                              // A cancelled dialog yields an empty File, which is dropped here.
                              if (file != juce::File() && chosen)
                                  chosen (file);
                          });
}

bool saveMachineInfo (const juce::File& file, const juce::String& report, juce::Component* dialogHost)
{
    const auto result = kiru::writeMachineInfo (file, report);
    if (result.wasOk())
        return true;
    // Without a host the failure is told by the return value alone.
    if (dialogHost != nullptr)
        Dialog::showOverlay (
            dialogHost, makeMessageDialog ("Could not save the machine info", result.getErrorMessage(), "OK"),
            [] (Dialog::Result) {}, {0.65f, false});
    return false;
}
} // namespace halvek
