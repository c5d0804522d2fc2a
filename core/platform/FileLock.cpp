// Open-file-description locks: each FileLock opens its own descriptor, so two FileLocks exclude
// each other across processes and across threads of one process alike.
#include "core/platform/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace halvek::platform
{
juce::File FileLock::lockFileFor (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + ".lock");
}

FileLock::FileLock (const juce::File& file, int timeoutMs)
{
    const auto lockFile = lockFileFor (file);
    lockFile.getParentDirectory().createDirectory();
    const int fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    for (;;)
    {
        struct flock request {};
        request.l_type = F_WRLCK;
        request.l_whence = SEEK_SET;
        if (::fcntl (fd, F_OFD_SETLK, &request) == 0)
        {
            handle = fd;
            return;
        }
        if ((errno != EACCES && errno != EAGAIN && errno != EINTR)
            || (timeoutMs >= 0 && juce::Time::getMillisecondCounterHiRes() >= deadline))
            break;
        juce::Thread::sleep (2);
    }
    ::close (fd);
}

FileLock::~FileLock()
{
    if (handle >= 0)
        ::close (handle); // closing the descriptor releases the lock
}
} // namespace halvek::platform
