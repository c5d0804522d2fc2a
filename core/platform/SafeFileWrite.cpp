// Checked replacement of a file through a synced temporary file and a rename, and the removal of
// the temporary files that writers which did not finish left behind.
#include "core/platform/SafeFileWrite.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvek::platform
{
namespace
{
juce::Result failure (const juce::File& target, WriteStep step, WriteStep* failedStep, const std::string& problem)
{
    if (failedStep != nullptr)
        *failedStep = step;
    return juce::Result::fail (target.getFullPathName() + ": " + juce::String (problem));
}

std::string errorText (int error)
{
    return std::error_code (error, std::generic_category()).message();
}

// A name beside the target that no other writer in this or another process picks at the same
// time; a leftover of a crashed writer is skipped by the exclusive creation.
std::string temporaryName (const juce::File& target, unsigned attempt)
{
    // One counter serves the whole process, so threads writing the same target get different
    // numbers. parseTemporaryName reads this form back, so the two must change together: process
    // 1234 may get ".config.xml.1234-7.tmp" for config.xml.
    static std::atomic<unsigned> counter{0};
    return target.getParentDirectory().getChildFile ("." + target.getFileName()).getFullPathName().toStdString() +
           "." + std::to_string (::getpid()) + "-" + std::to_string (counter.fetch_add (1) + attempt) + ".tmp";
}

// Past this age, one hour, a file counts as left behind even if its writer's id is in use, since
// the system gives old ids to new processes.
constexpr juce::int64 staleAfterMs = 60 * 60 * 1000;

// A temporary name of temporaryName's form: the target's name and the writer's process id.
struct TemporaryName
{
    juce::String target;
    pid_t writer = 0;
};

// Works from the right, as the target's name may hold dots and dashes itself:
// ".config.xml.1234-7.tmp" loses ".tmp", its last dot splits off "1234-7", and what stands between
// the first dot and that one is the target, "config.xml".
std::optional<TemporaryName> parseTemporaryName (const juce::String& name)
{
    if (!name.startsWithChar ('.') || !name.endsWith (".tmp"))
        return std::nullopt;
    const auto stem = name.dropLastCharacters (4);
    const int dot = stem.lastIndexOfChar ('.');
    // A last dot at 0 or 1 leaves no room for a target name.
    if (dot < 2)
        return std::nullopt;
    const auto stamp = stem.substring (dot + 1);
    const int dash = stamp.indexOfChar ('-');
    const auto pid = stamp.substring (0, dash);
    const auto number = stamp.substring (dash + 1);
    // dash < 1 catches both a missing dash and an empty id; nine digits at most always fit an int.
    if (dash < 1 || pid.length() > 9 || !pid.containsOnly ("0123456789") || number.isEmpty() ||
        !number.containsOnly ("0123456789"))
        return std::nullopt;
    return TemporaryName{stem.substring (1, dot), (pid_t)pid.getIntValue()};
}

// Signal 0 delivers nothing and only asks whether the process exists. EPERM means that it does,
// but may not be signalled by this user.
bool isRunning (pid_t pid)
{
    return ::kill (pid, 0) == 0 || errno == EPERM;
}

// Loops because write may take only part of the bytes. A size of 0 succeeds without a call, and
// error is set only when the result is false.
bool writeAll (int fd, const char* bytes, std::size_t size, int& error)
{
    std::size_t written = 0;
    while (written < size)
    {
        const auto n = ::write (fd, bytes + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // A short write with no errno (a full device reports it on the next call) counts as
            // a full device.
            error = n < 0 ? errno : ENOSPC;
            return false;
        }
        written += (std::size_t)n;
    }
    return true;
}
} // namespace

// The content is complete and synced under the temporary name before the rename puts it in place
// in one step, so a reader opens the old file or the new one, never a half-written one. A failure
// up to and including the rename leaves the target as it was. The new file gets mode less the
// umask; the old file's mode is not carried over.
juce::Result replaceFileSafely (const juce::File& target, const void* data, std::size_t size, int mode,
                                WriteStep* failedStep)
{
    if (target == juce::File())
        return failure (target, WriteStep::create, failedStep, "no file to write");

    std::string temporary;
    int fd = -1;
    // Only a name that is already taken leads to another try; any other error ends the write at
    // once.
    for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        temporary = temporaryName (target, attempt);
        // Exclusive creation never follows a link planted at the temporary name nor reuses a file.
        fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, (mode_t)mode);
        if (fd < 0 && errno != EEXIST)
            return failure (target, WriteStep::create, failedStep,
                            "can't create a file beside it (" + errorText (errno) + ")");
    }
    if (fd < 0)
        return failure (target, WriteStep::create, failedStep, "can't create a file beside it");

    int error = 0;
    struct stat facts {};
    bool ok = writeAll (fd, static_cast<const char*> (data), size, error);
    if (ok && ::fsync (fd) != 0)
        ok = false, error = errno;
    if (ok && ::fstat (fd, &facts) != 0)
        ok = false, error = errno;
    if (ok && (std::size_t)facts.st_size != size)
        ok = false, error = EIO;
    // The descriptor is closed after a failure too, but an error from close counts only if nothing
    // failed before, so the first cause is reported.
    if (::close (fd) != 0 && ok)
        ok = false, error = errno;
    if (ok && std::rename (temporary.c_str(), target.getFullPathName().toRawUTF8()) != 0)
    {
        // Kept before unlink, which can set errno anew.
        const auto renameError = errno;
        ::unlink (temporary.c_str());
        return failure (target, WriteStep::replace, failedStep, "can't replace it (" + errorText (renameError) + ")");
    }
    if (!ok)
    {
        ::unlink (temporary.c_str());
        return failure (target, WriteStep::write, failedStep, "can't write it (" + errorText (error) + ")");
    }

    // The rename itself reaches the disk with the folder; the new content is in place either way.
    const int folder =
        ::open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
    {
        (void)::fsync (folder);
        ::close (folder);
    }
    return juce::Result::ok();
}

juce::Result replaceFileSafely (const juce::File& target, const juce::String& text, int mode, WriteStep* failedStep)
{
    return replaceFileSafely (target, text.toRawUTF8(), text.getNumBytesAsUTF8(), mode, failedStep);
}

// Each CRLF, lone CR or lone LF becomes one CRLF: "a\r\nb\nc" goes in as 6 bytes and comes out as
// 7. Going byte by byte cannot split a character, as UTF-8 uses these two values for nothing but
// CR and LF.
juce::Result replaceFileSafelyWithCrLf (const juce::File& target, const juce::String& text, int mode,
                                        WriteStep* failedStep)
{
    const auto* in = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();
    std::string out;
    out.reserve (size + size / 32 + 2);
    for (std::size_t i = 0; i < size; ++i)
    {
        if (in[i] == '\r' || in[i] == '\n')
        {
            out += "\r\n";
            if (in[i] == '\r' && i + 1 < size && in[i + 1] == '\n')
                ++i;
        }
        else
            out += in[i];
    }
    return replaceFileSafely (target, out.data(), out.size(), mode, failedStep);
}

juce::String temporaryFileTarget (const juce::String& name)
{
    const auto parsed = parseTemporaryName (name);
    return parsed.has_value() ? parsed->target : juce::String();
}

bool isStaleTemporaryFile (const juce::File& file)
{
    const auto parsed = parseTemporaryName (file.getFileName());
    // An id of 0 would make kill ask about the caller's own process group, which always exists.
    if (!parsed.has_value() || parsed->writer <= 0)
        return false;
    const pid_t writer = parsed->writer;
    struct stat info
    {
    };
    // lstat does not follow links, so a link is never stale, whatever it points to.
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISREG (info.st_mode))
        return false;
    const auto ageMs = juce::Time::getCurrentTime().toMilliseconds() - (juce::int64)info.st_mtime * 1000;
    return ageMs > staleAfterMs || !isRunning (writer);
}

int removeStaleTemporaryFiles (const juce::File& folder, bool recursive)
{
    if (!folder.isDirectory())
        return 0;
    int removed = 0;
    // The pattern is only a first sieve: isStaleTemporaryFile checks the whole name, so a file
    // such as "notes.tmp" stays. A file that can't be deleted is not counted.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, recursive, "*.tmp", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto& file = entry.getFile();
        if (!file.isSymbolicLink() && isStaleTemporaryFile (file) && file.deleteFile())
            ++removed;
    }
    return removed;
}
} // namespace halvek::platform
