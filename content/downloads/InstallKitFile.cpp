// The rename that installs a kit file, and the folder sync after it.
#include "content/downloads/InstallKitFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace halvek::drums::content
{
void moveIntoPlace (const juce::File& workFile, const juce::File& kitFile)
{
    const auto from = workFile.getFullPathName();
    const auto to = kitFile.getFullPathName();
    if (workFile.getParentDirectory() != kitFile.getParentDirectory())
        throw std::runtime_error (from.toStdString() + ": not in the kit file's folder");
    if (std::rename (from.toRawUTF8(), to.toRawUTF8()) != 0)
        throw std::runtime_error (to.toStdString() + ": " + std::strerror (errno));

    // The rename is done and visible; a folder that cannot be synced costs only durability
    // across a power cut, so the install stands.
    const int folder = ::open (kitFile.getParentDirectory().getFullPathName().toRawUTF8(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
    {
        ::fsync (folder);
        ::close (folder);
    }
}
} // namespace halvek::drums::content
