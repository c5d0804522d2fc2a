// The plain message box for a severe notice that no editor is there to present.
#include "core/notices/MessageCenter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek
{
bool showNoticeAlertBox (const Notice& notice)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        return false;
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, notice.title,
                                            notice.message, "OK", nullptr, nullptr);
    return true;
}
} // namespace halvek
