// Files that are not what a reader expects at a name: a FIFO (opening it for reading waits for a
// writer), a link to /dev/zero (never ends) and a sparse file far larger than the disk's space.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvek::test
{
struct SpecialFile
{
    const char* what;
    std::function<bool (const juce::File&)> make;
};

inline bool makeFifo (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
}

inline bool makeLinkToZeros (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    return ::symlink ("/dev/zero", file.getFullPathName().toRawUTF8()) == 0;
}

// A regular file of `bytes` bytes that uses no disk space.
inline bool makeSparseFile (const juce::File& file, juce::int64 bytes)
{
    file.getParentDirectory().createDirectory();
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool made = ::ftruncate (fd, (off_t) bytes) == 0;
    ::close (fd);
    return made;
}

// The three kinds, the sparse one 50 GB.
inline std::vector<SpecialFile> specialFiles()
{
    return { { "a FIFO", makeFifo },
             { "a link to /dev/zero", makeLinkToZeros },
             { "a sparse 50 GB file", [] (const juce::File& f) { return makeSparseFile (f, 50ll * 1024 * 1024 * 1024); } } };
}
} // namespace halvek::test
