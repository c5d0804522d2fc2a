// A full disk for the test process itself, for as long as the object lives: no file may grow past
// `bytes`, and a write beyond that fails as it does on a full disk or an exhausted quota. It works
// for root too (read-only folders do not), and it needs no child process, so a test can press a
// window's buttons while the disk is "full". Other threads of the process meet the limit as well.
#pragma once

#include <csignal>
#include <sys/resource.h>

namespace halvek::test
{
class FileSizeLimit
{
public:
    explicit FileSizeLimit (long bytes)
    {
        // The signal a write past the limit raises would end the process; ignored, the write
        // fails with EFBIG instead.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        ::getrlimit (RLIMIT_FSIZE, &previous);
        // Only the soft limit is lowered, so that it can be raised again.
        rlimit lowered = previous;
        lowered.rlim_cur = (rlim_t)bytes;
        active = ::setrlimit (RLIMIT_FSIZE, &lowered) == 0;
    }

    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

    // False when the limit could not be set (the test should fail rather than pass unprotected).
    bool isActive() const { return active; }

private:
    rlimit previous{};
    void (*previousHandler) (int) = nullptr;
    bool active = false;
};
} // namespace halvek::test
