// A log of the data a stretch of work reads and writes in the process's private memory: every
// private writable mapping (the heaps, the arenas, large blocks, the program's data) but the
// threads' stacks is made inaccessible, and each access to it faults; the fault handler logs the
// address and the instruction, opens the page for that one instruction (the trap flag) and closes
// it again after. Slow (two signals an access), so only for counting what a stretch reaches, never
// for timing it. Linux on x86-64, one thread doing the work.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace halvek::bench::access
{
struct Entry
{
    std::uintptr_t address;
    std::uintptr_t instruction;
};

struct Region
{
    std::uintptr_t begin, end;
    int protection;
};

// Kept in a mapping of its own, which the log leaves open.
struct State
{
    static constexpr int maxEntries = 1 << 16, maxRegions = 4096, maxOpen = 16;
    Entry entries[maxEntries];
    int entryCount;
    Region regions[maxRegions];
    int regionCount;
    std::uintptr_t open[maxOpen];
    int openCount;
    bool overflow;
    char altStack[1 << 16];
};

inline State*& state()
{
    static State* s = nullptr;
    return s;
}

// System calls made straight, so that the handler reads no table of the program's or libc's.
inline long rawCall (long number, long a, long b, long c)
{
    long result;
    asm volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b), "d"(c) : "rcx", "r11", "memory");
    return result;
}

inline void guard (std::uintptr_t page, std::size_t length, int protection)
{
    rawCall (10 /* mprotect */, (long)page, (long)length, protection);
}

inline const Region* regionOf (std::uintptr_t address)
{
    auto* s = state();
    for (int r = 0; r < s->regionCount; ++r)
        if (address >= s->regions[r].begin && address < s->regions[r].end)
            return &s->regions[r];
    return nullptr;
}

inline void onFault (int, siginfo_t* info, void* context)
{
    auto* s = state();
    const auto address = (std::uintptr_t)info->si_addr;
    const Region* region = regionOf (address);
    auto* uc = (ucontext_t*)context;
    if (region == nullptr || s->openCount == State::maxOpen)
    {
        static const char text[] = "access log: a fault outside the guarded mappings\n";
        const long length = sizeof text - 1;
        rawCall (1 /* write */, 2, (long)text, length);
        rawCall (231 /* exit_group */, 3, 0, 0);
        return;
    }
    if (s->entryCount < State::maxEntries)
        s->entries[s->entryCount++] = {address, (std::uintptr_t)uc->uc_mcontext.gregs[REG_RIP]};
    else
        s->overflow = true;
    const std::uintptr_t page = address & ~(std::uintptr_t)4095;
    guard (page, 4096, region->protection);
    s->open[s->openCount++] = page;
    uc->uc_mcontext.gregs[REG_EFL] |= 0x100;
}

inline void onStep (int, siginfo_t*, void* context)
{
    auto* s = state();
    for (int p = 0; p < s->openCount; ++p)
        guard (s->open[p], 4096, PROT_NONE);
    s->openCount = 0;
    ((ucontext_t*)context)->uc_mcontext.gregs[REG_EFL] &= ~0x100;
}

// The stack pointers of the process's other threads, from /proc/self/task/*/syscall.
inline std::vector<std::uintptr_t> otherStacks()
{
    std::vector<std::uintptr_t> stacks;
    DIR* tasks = ::opendir ("/proc/self/task");
    if (tasks == nullptr)
        return stacks;
    while (auto* entry = ::readdir (tasks))
    {
        if (entry->d_name[0] == '.' || std::atoi (entry->d_name) == ::gettid())
            continue;
        std::FILE* file =
            std::fopen (("/proc/self/task/" + std::string (entry->d_name) + "/syscall").c_str(), "r");
        if (file == nullptr)
            continue;
        char text[512] = {};
        std::fgets (text, sizeof text, file);
        std::fclose (file);
        // "number arg1 .. arg6 sp pc"
        std::vector<std::string> fields;
        for (char* f = std::strtok (text, " \n"); f != nullptr; f = std::strtok (nullptr, " \n"))
            fields.emplace_back (f);
        if (fields.size() >= 9)
            stacks.push_back ((std::uintptr_t)std::strtoull (fields[7].c_str(), nullptr, 16));
    }
    ::closedir (tasks);
    return stacks;
}

// Closes every private writable mapping but the stacks and the log's own.
inline bool start()
{
    if (state() == nullptr)
    {
        void* at =
            ::mmap (nullptr, sizeof (State), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED)
            return false;
        state() = (State*)at;
        stack_t alt{};
        alt.ss_sp = state()->altStack;
        alt.ss_size = sizeof state()->altStack;
        ::sigaltstack (&alt, nullptr);
        struct sigaction fault
        {
        }, step{};
        fault.sa_sigaction = onFault;
        fault.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        ::sigaction (SIGSEGV, &fault, nullptr);
        step.sa_sigaction = onStep;
        step.sa_flags = SA_SIGINFO | SA_ONSTACK;
        ::sigaction (SIGTRAP, &step, nullptr);
    }
    auto* s = state();
    s->entryCount = 0;
    s->regionCount = 0;
    s->openCount = 0;
    s->overflow = false;
    const auto stacks = otherStacks();
    std::FILE* maps = std::fopen ("/proc/self/maps", "r");
    if (maps == nullptr)
        return false;
    char line[4096];
    std::uintptr_t ownBegin = (std::uintptr_t)s, ownEnd = ownBegin + sizeof (State);
    volatile char here = 0;
    const auto ownStack = (std::uintptr_t)&here;
    // Pages left open inside guarded mappings: the log's pointer and the thread's own block, which
    // every call with a stack guard reads.
    unsigned long threadBase = 0;
    rawCall (158 /* arch_prctl */, 0x1003 /* ARCH_GET_FS */, (long)&threadBase, 0);
    std::vector<std::uintptr_t> openPages;
    for (std::uintptr_t at : {(std::uintptr_t)&state(), (std::uintptr_t)&errno, (std::uintptr_t)threadBase,
                              (std::uintptr_t)threadBase + 4096})
        openPages.push_back (at & ~(std::uintptr_t)4095);
    std::sort (openPages.begin(), openPages.end());
    openPages.erase (std::unique (openPages.begin(), openPages.end()), openPages.end());
    while (std::fgets (line, sizeof line, maps) != nullptr && s->regionCount < State::maxRegions)
    {
        unsigned long begin = 0, end = 0;
        char perms[8] = {};
        if (std::sscanf (line, "%lx-%lx %7s", &begin, &end, perms) != 3)
            continue;
        if (perms[0] != 'r' || perms[1] != 'w' || perms[3] != 'p')
            continue;
        if (std::strstr (line, "[stack]") != nullptr || std::strstr (line, "[vvar") != nullptr ||
            std::strstr (line, "[vdso]") != nullptr)
            continue;
        if ((begin < ownEnd && end > ownBegin) || (ownStack >= begin && ownStack < end))
            continue;
        if (std::any_of (stacks.begin(), stacks.end(), [&] (auto sp) { return sp >= begin && sp < end; }))
            continue;
        std::uintptr_t from = begin;
        for (auto page : openPages)
            if (page >= from && page < end && s->regionCount < State::maxRegions)
            {
                if (page > from)
                    s->regions[s->regionCount++] = {from, page, PROT_READ | PROT_WRITE};
                from = page + 4096;
            }
        if (from < end && s->regionCount < State::maxRegions)
            s->regions[s->regionCount++] = {from, end, PROT_READ | PROT_WRITE};
    }
    std::fclose (maps);
    for (int r = 0; r < s->regionCount; ++r)
        ::mprotect ((void*)s->regions[r].begin, s->regions[r].end - s->regions[r].begin, PROT_NONE);
    return true;
}

inline std::vector<Entry> stop()
{
    auto* s = state();
    for (int r = 0; r < s->regionCount; ++r)
        ::mprotect ((void*)s->regions[r].begin, s->regions[r].end - s->regions[r].begin,
                    s->regions[r].protection);
    std::vector<Entry> entries (s->entries, s->entries + s->entryCount);
    if (s->overflow)
        std::fprintf (stderr, "access log: full\n");
    return entries;
}
} // namespace halvek::bench::access
