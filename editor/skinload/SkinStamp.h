// The stamp of a skin: size and modification time of its file (or of the packed kit holding it),
// then the count and newest modification time of the files in its folder, so that a change to
// any artwork file changes the stamp. Compared as texts. Runs on the calling thread.
#pragma once

#include <string>

namespace halvek::drums::skin
{
std::string skinStamp (const std::string& skinPath);
} // namespace halvek::drums::skin
