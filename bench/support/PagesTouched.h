// The pages that a stretch of work references, by where they lie: the kernel's referenced bits of
// the process's pages are cleared (/proc/self/clear_refs) before it and summed from
// /proc/self/smaps after it. The count carries the few pages of the reading itself (this code, the
// clock, the read call) alike in every run.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace halvek::bench
{
struct PagesTouched
{
    int programCode = 0; // the program's own executable mapping
    int programData = 0; // its constants and data
    int heap = 0;        // the main heap
    int anonymous = 0;   // other threads' arenas, large blocks, stacks
    int libraries = 0;   // every shared library, code and data
    bool known = false;  // the kernel let the bits be cleared and read
};

namespace detail
{
// Read into a buffer made before the bits are cleared, so that the reading writes no new pages.
inline std::array<char, 1 << 21>& smapsText()
{
    static std::array<char, 1 << 21> text{};
    return text;
}

inline std::array<char, 4096>& programPath()
{
    static std::array<char, 4096> path{};
    return path;
}
} // namespace detail

// Clears every referenced bit of the process; false where the kernel refuses.
inline bool clearReferencedPages()
{
    detail::smapsText();
    auto& program = detail::programPath();
    if (program[0] == 0 && ::readlink ("/proc/self/exe", program.data(), program.size() - 1) <= 0)
        return false;
    const int file = ::open ("/proc/self/clear_refs", O_WRONLY);
    if (file < 0)
        return false;
    const bool cleared = ::write (file, "1", 1) == 1;
    ::close (file);
    return cleared;
}

inline PagesTouched referencedPages()
{
    PagesTouched pages;
    auto& text = detail::smapsText();
    const int file = ::open ("/proc/self/smaps", O_RDONLY);
    if (file < 0)
        return pages;
    std::size_t length = 0;
    ssize_t got = 1;
    while (got > 0 && length + 1 < text.size())
    {
        got = ::read (file, text.data() + length, text.size() - 1 - length);
        if (got > 0)
            length += (std::size_t)got;
    }
    ::close (file);
    // A failed read, or a listing longer than the buffer, would count only some of the mappings.
    if (got != 0)
        return pages;
    const std::string_view all (text.data(), length);
    const std::string_view program (detail::programPath().data());

    int* into = nullptr;
    for (std::size_t at = 0; at < all.size();)
    {
        std::size_t end = all.find ('\n', at);
        if (end == std::string_view::npos)
            end = all.size();
        const std::string_view line = all.substr (at, end - at);
        at = end + 1;
        if (line.starts_with ("Referenced:"))
        {
            if (into != nullptr)
                *into += std::atoi (line.data() + std::strlen ("Referenced:")) / 4;
            continue;
        }
        // A mapping's first line: "start-end perms offset device inode [path]"; field lines start
        // with a capital letter and a colon follows their name.
        const std::size_t dash = line.find ('-');
        if (dash == std::string_view::npos || dash == 0 || line.find (':') < dash)
            continue;
        std::size_t field = 0, cursor = 0;
        for (; field < 5 && cursor < line.size(); ++field)
            cursor = line.find_first_not_of (' ', line.find (' ', cursor));
        const std::string_view path = cursor < line.size() ? line.substr (cursor) : std::string_view{};
        const std::size_t space = line.find (' ');
        const bool executable = space + 3 < line.size() && line[space + 3] == 'x'; // "r-xp"
        if (path == program)
            into = executable ? &pages.programCode : &pages.programData;
        else if (path == "[heap]")
            into = &pages.heap;
        else if (path.empty() || path == "[stack]")
            into = &pages.anonymous;
        else if (path.find (".so") != std::string_view::npos)
            into = &pages.libraries;
        else
            into = nullptr;
    }
    pages.known = true;
    return pages;
}
} // namespace halvek::bench
