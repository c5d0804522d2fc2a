// Which "skin.json" belongs to a kit: the blocking lookup, and the cached answer that the message
// thread asks for without ever searching itself (the search runs on the background pool).
#pragma once

#include <string>

namespace halvek::drums
{
// The first candidate that exists: <kit>/skin/skin.json (a folder's subfolder or an entry of a
// packed kit), the sibling "skin/skin.json", then the sibling "<kit name>_skin/skin.json". Empty
// when none does. Blocking; any thread.
std::string findSkinFile (const std::string& kitPath);

// The skin path of the kit as last found, or empty (no skin, a relative path, or the lookup just
// started). On the message thread a changed or unknown kit is looked up on the background pool;
// on other threads at once.
std::string skinPathFor (const std::string& kitPath);
// As skinPathFor; `settled` tells whether the answer was the one known for the kit file's facts as
// they were read (no lookup started), which holds until those facts change.
std::string skinPathFor (const std::string& kitPath, bool& settled);

// True while the kit's lookup job is queued or running.
bool skinLookupPending (const std::string& kitPath);
} // namespace halvek::drums
