// Opens a web address in the user's browser, for addresses that come from outside (the kit
// catalogue's update offer, news, the kit download page): only a well-formed https:// address
// without blanks, control characters or a login part is opened, through xdg-open with the
// address as one argument, never through a shell (juce::URL::launchInDefaultBrowser runs one).
#pragma once

#include <juce_core/juce_core.h>

namespace halvek::platform
{
// A host of letters, digits, dots and hyphens (or a bracketed IPv6 address), an optional port,
// then only the characters RFC 3986 allows in a path, query and fragment, with whole %XX escapes.
bool isOpenableWebAddress (const juce::String& address);

// Opens the address when isOpenableWebAddress allows it; false when it was refused or xdg-open
// could not be started. Message thread.
bool openWebAddress (const juce::String& address);
} // namespace halvek::platform
