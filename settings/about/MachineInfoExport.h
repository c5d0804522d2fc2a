// Saving the machine information for support where the user chooses: the save dialog starts on the
// desktop when the user has one (else in the home folder) with the product's file name, asks before
// replacing a file, and a failed write says where and why in a dialog and leaves the old file.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace halvek
{
// The file the dialog suggests: "<product>-machine-info.txt" (a legal file name) in the desktop
// folder when it exists, else in the home folder.
juce::File machineInfoStartFile (const juce::String& productName);

// Opens the save dialog (kept in `chooser`, replacing an earlier one) and calls `chosen` with the
// picked file; a cancelled dialog calls nothing.
void chooseMachineInfoFile (std::unique_ptr<juce::FileChooser>& chooser, const juce::String& productName,
                            std::function<void (const juce::File&)> chosen);

// Writes the report (CR LF line ends, UTF-8 without a byte-order mark) over the file through a
// temporary file beside it; on failure shows "path: problem" in a dialog over the host. True when
// written.
bool saveMachineInfo (const juce::File& file, const juce::String& report, juce::Component* dialogHost);
} // namespace halvek
