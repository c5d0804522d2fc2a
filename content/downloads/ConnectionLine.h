// One connection record as the support text and the kitfetch tool print it.
#pragma once

#include "content/downloads/Catalog.h"

namespace halvek::drums::content
{
// The time, what was fetched, the error kind's name, then "  HTTP " and the status when there was
// one, the error domain and code with the text in parentheses, the bytes, the cf-ray value, and
// the address when it is not the catalogue's.
juce::String connectionRecordLine (const NetAttempt& attempt, const juce::String& catalogueUrl);
} // namespace halvek::drums::content
