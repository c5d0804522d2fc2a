// bench_endtoend [--render PATH] [DIR]: the whole instrument on the large workload, as a new user meets it.
// Writes the workload (tools/workload: 8 pieces x 8 microphones x 8 layers x 2 takes, a groove and a dense
// pattern) into DIR, or into a fresh temporary folder removed at the end; measures the I/O floor (the time to
// read the kit's bytes, all of them and only the heads, with plain positioned reads) and the time to write as
// many bytes as the heads into fresh memory; then runs `render --outputs` on both MIDI files, first with an
// empty measure cache and again with the cache that run wrote, and prints load and render seconds, the
// length of the render (the files' events and their tails: the tool plays until every voice has
// ended and the output is silent, 30 s past the last event at most), the real-time factor, peak
// resident memory and the load's ratio to its I/O floor, all from this one run.
// Each run's whole wall clock is given beside its load and render, and the render's time per
// voice-channel frame as a multiple of the multiply-add floor (bench/support/MultiplyAddFloor.h, 256
// voices x 6 stems) measured in this run, with the stream floor beside it (bench/support/StreamFloor.h:
// the same frames read from memory beyond the caches, the least a render of the workload does).
// Each render runs twice: on one thread (--threads 1) and with the tool's default, as many threads as
// the cores this process may run on (pin it with taskset to choose them).
// --render runs another build of the render tool (an older one, to compare) on the same workload,
// with its own default only (an older tool has no --threads).
// Then the product's large kit, TeskGrande, made by kitimport from hydrogen-drumkits' ForzeeStereo
// (16 pieces, 124 stereo 24-bit 48 kHz takes in one packed kit of FLAC blocks): its load with an
// empty and with a measured cache, its peak memory and the real-time factor of the factory groove
// "Funk 100 Groove" played twice (render --groove), beside the time to read the kit file whole.
#include "bench/support/MultiplyAddFloor.h"
#include "bench/support/StreamFloor.h"
#include "core/memory/HugePageBlock.h"
#include "core/threads/CoresAvailable.h"
#include "sampler/samples/PositionedRead.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The render tool's heads (its --preload, 16384 frames unless given; an offline render waits for
// its streams): what a measured load reads and keeps.
constexpr std::uint64_t headFrames = 16384;
constexpr std::uint64_t headerBytes = 44; // the workload's WAV files: "RIFF", "fmt " and "data" headers
constexpr std::uint64_t frameBytes = 3;   // mono 24-bit

struct Floor
{
    double allSeconds = 0.0, headSeconds = 0.0;
    std::uint64_t allBytes = 0, headBytes = 0;
    int files = 0;
};

std::vector<fs::path> wavFiles (const fs::path& kit)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator (kit))
        if (entry.is_regular_file() && entry.path().extension() == ".wav")
            files.push_back (entry.path());
    std::sort (files.begin(), files.end());
    return files;
}

// Reads `bytes` of every file from its start into one buffer; answers the seconds and the total.
double readAll (const std::vector<fs::path>& files, std::uint64_t limit, std::uint64_t& total)
{
    std::vector<std::uint8_t> buffer (1 << 20);
    total = 0;
    const auto began = Clock::now();
    for (const auto& path : files)
    {
        const int fd = halvek::sampler::openRegularFileDescriptor (path.string());
        if (fd < 0)
            throw std::runtime_error (path.string() + ": cannot open");
        const auto size = (std::uint64_t)fs::file_size (path);
        const auto wanted = std::min (size, limit);
        if (buffer.size() < wanted)
            buffer.resize (wanted);
        total += halvek::sampler::preadUpTo (fd, buffer.data(), wanted, 0);
        ::close (fd);
    }
    return std::chrono::duration<double> (Clock::now() - began).count();
}

Floor measureFloor (const fs::path& kit)
{
    const auto files = wavFiles (kit);
    Floor floor;
    floor.files = (int)files.size();
    readAll (files, UINT64_MAX,
             floor.allBytes); // brings the files into the page cache as a load would find them
    floor.allSeconds = readAll (files, UINT64_MAX, floor.allBytes);
    floor.headSeconds = readAll (files, headerBytes + headFrames * frameBytes, floor.headBytes);
    return floor;
}

// Writes `bytes` of fresh memory in 2 MB pages, split over up to 8 threads as a load's workers split
// their heads; answers the seconds. Part of what a load that keeps the heads pays beyond reading
// them, and in virtual machines the part that varies most from run to run.
double freshMemorySeconds (std::uint64_t bytes)
{
    halvek::HugePageBlock block ((std::size_t)bytes);
    auto* base = static_cast<unsigned char*> (block.take ((std::size_t)bytes, 64));
    if (base == nullptr)
        throw std::runtime_error ("cannot reserve " + std::to_string (bytes) + " bytes");
    const auto threads = std::clamp<std::uint64_t> (std::thread::hardware_concurrency(), 1, 8);
    const auto part = (bytes / threads + halvek::HugePageBlock::pageBytes - 1) /
                      halvek::HugePageBlock::pageBytes * halvek::HugePageBlock::pageBytes;
    const auto began = Clock::now();
    std::vector<std::thread> writers;
    for (std::uint64_t from = 0; from < bytes; from += part)
        writers.emplace_back ([=]
                              { std::memset (base + from, 1, (std::size_t)std::min (part, bytes - from)); });
    for (auto& writer : writers)
        writer.join();
    return std::chrono::duration<double> (Clock::now() - began).count();
}

struct Run
{
    double loadSeconds = 0.0, renderSeconds = 0.0, audioSeconds = 0.0, realTime = 0.0;
    double cpuSeconds = 0.0;          // user and system time of every thread of the run
    double wallSeconds = 0.0;         // the whole process, start to exit
    double voiceChannelSeconds = 0.0; // the voices' channels rendered, summed
    long peakKb = 0;
    std::string output;
};

// Runs a program with arguments and extra environment entries; answers its output and peak memory.
Run runProgram (const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                const fs::path& outputFile)
{
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    std::vector<std::string> entries (environment);
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry = *e;
        const auto name = entry.substr (0, entry.find ('=') + 1);
        if (std::none_of (environment.begin(), environment.end(),
                          [&] (const auto& own) { return own.rfind (name, 0) == 0; }))
            entries.push_back (entry);
    }
    std::vector<char*> envp;
    for (const auto& e : entries)
        envp.push_back (const_cast<char*> (e.c_str()));
    envp.push_back (nullptr);

    // A forked child, not a spawned one: a child spawned into this process's memory (as
    // posix_spawn does) takes this process's peak resident size into its own at exec, and the
    // bench's buffers (the whole kit file read at once) would hide a smaller peak of the run.
    const int output = ::open (outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (output < 0)
        throw std::runtime_error (outputFile.string() + ": cannot be written");
    const auto began = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // Only async-signal-safe calls between fork and exec.
        ::dup2 (output, 1);
        ::dup2 (output, 2);
        ::execve (argv[0], argv.data(), envp.data());
        constexpr char failed[] = "cannot be started\n";
        (void)!::write (2, failed, sizeof (failed) - 1);
        ::_exit (127);
    }
    ::close (output);
    if (pid < 0)
        throw std::runtime_error (arguments[0] + ": cannot be started");
    int status = 0;
    rusage usage{};
    if (::wait4 (pid, &status, 0, &usage) != pid || !WIFEXITED (status) || WEXITSTATUS (status) != 0)
    {
        std::ifstream log (outputFile);
        throw std::runtime_error (arguments[0] + " failed:\n" +
                                  std::string (std::istreambuf_iterator<char> (log), {}));
    }
    Run run;
    run.wallSeconds = std::chrono::duration<double> (Clock::now() - began).count();
    run.peakKb = usage.ru_maxrss;
    run.cpuSeconds = (double)usage.ru_utime.tv_sec + 1e-6 * (double)usage.ru_utime.tv_usec +
                     (double)usage.ru_stime.tv_sec + 1e-6 * (double)usage.ru_stime.tv_usec;
    std::ifstream log (outputFile);
    run.output.assign (std::istreambuf_iterator<char> (log), {});
    return run;
}

// Fills the figures of a render run from the lines it printed.
void parseRender (Run& run)
{
    std::smatch m;
    if (std::regex_search (run.output, m, std::regex ("loaded .* in ([0-9.]+) s")))
        run.loadSeconds = std::stod (m[1]);
    if (std::regex_search (
            run.output, m,
            std::regex ("rendered ([0-9.]+) s of audio in ([0-9.]+) s: ([0-9.]+) x real time")))
    {
        run.audioSeconds = std::stod (m[1]);
        run.renderSeconds = std::stod (m[2]);
        run.realTime = std::stod (m[3]);
    }
    else
        throw std::runtime_error ("render printed no real-time factor:\n" + run.output);
    if (std::regex_search (run.output, m, std::regex ("([0-9.]+) voice-channel seconds")))
        run.voiceChannelSeconds = std::stod (m[1]);
}
} // namespace

int main (int argc, char** argv)
{
    try
    {
        std::vector<std::string> arguments (argv + 1, argv + argc);
        fs::path render;
        bool otherTool = false;
        if (arguments.size() >= 2 && arguments[0] == "--render")
        {
            render = fs::absolute (arguments[1]);
            otherTool = true;
            arguments.erase (arguments.begin(), arguments.begin() + 2);
        }
        if (arguments.size() > 1 || (!arguments.empty() && arguments[0].rfind ("--", 0) == 0))
        {
            std::cerr << "usage: bench_endtoend [--render PATH] [DIR]\n";
            return 2;
        }
        const fs::path self = fs::canonical ("/proc/self/exe");
        const fs::path bin = self.parent_path().parent_path() / "bin";
        const fs::path workload = bin / "workload";
        if (render.empty())
            render = bin / "render";
        for (const auto& tool : {workload, render})
            if (!fs::exists (tool))
                throw std::runtime_error (tool.string() + ": not built (ninja workload render)");

        const bool temporary = arguments.empty();
        fs::path dir;
        if (temporary)
        {
            std::string pattern = (fs::temp_directory_path() / "halvek-endtoend-XXXXXX").string();
            if (::mkdtemp (pattern.data()) == nullptr)
                throw std::runtime_error ("cannot make a temporary folder");
            dir = pattern;
        }
        else
            dir = fs::absolute (arguments[0]);
        fs::create_directories (dir);
        if (!fs::exists (dir / "kit" / "kit.json"))
            runProgram ({workload.string(), dir.string()}, {}, dir / "workload.log");

        const auto floor = measureFloor (dir / "kit");
        std::printf ("kit: %d files, %.1f MB; heads %.1f MB\n", floor.files, floor.allBytes / 1e6,
                     floor.headBytes / 1e6);
        std::printf ("I/O floor: all bytes %.3f s, heads only %.3f s\n", floor.allSeconds, floor.headSeconds);
        std::printf ("fresh memory: the heads' bytes written into new 2 MB pages %.3f s\n",
                     freshMemorySeconds (floor.headBytes));
        std::printf ("memory goal: heads + 64 MB = %.1f MB\n", floor.headBytes / 1048576.0 + 64.0);
        // The floor before and after the runs: their mean is what the runs are given against.
        constexpr int floorVoices = 256, floorStems = 6;
        const auto floorNsNow = []
        {
            return 1e9 * halvek::bench::floorSecondsPerBlock (floorVoices, floorStems) /
                   ((double)floorVoices * floorStems * halvek::bench::floorBlockFrames);
        };
        const double floorBefore = floorNsNow();

        // A home of its own: the measure cache starts empty, and nothing outside DIR is touched.
        const fs::path home = dir / "home";
        fs::remove_all (home);
        fs::create_directories (home);
        const std::vector<std::string> environment{
            "HOME=" + home.string(), "XDG_CACHE_HOME=" + (home / "cache").string(),
            "XDG_CONFIG_HOME=" + (home / "config").string(), "XDG_DATA_HOME=" + (home / "data").string()};
        struct Row
        {
            const char* midi;
            const char* cache;
            int threads;
            Run run;
            double ioFloorSeconds;
        };
        std::vector<Row> rows;
        // One thread, then the tool's default; an older tool given with --render only its default.
        const int cores = halvek::threads::coresAvailable (256); // as the render tool counts them
        std::vector<int> threadCounts{1, cores};
        if (cores == 1)
            threadCounts = {1};
        if (otherTool)
            threadCounts = {0};
        const auto threadArguments = [] (int threads) {
            return threads == 1 ? std::vector<std::string>{"--threads", "1"} : std::vector<std::string>{};
        };
        for (const char* cache : {"empty", "measured"})
            for (const char* midi : {"groove", "dense"})
                for (const int threads : threadCounts)
                {
                    if (std::string (cache) == "empty")
                        fs::remove_all (home / "cache"); // each file loads from nothing
                    std::vector<std::string> command{render.string(), "--outputs"};
                    for (auto& argument : threadArguments (threads))
                        command.push_back (argument);
                    for (auto argument :
                         {(dir / "kit" / "kit.json").string(), (dir / (std::string (midi) + ".mid")).string(),
                          (dir / (std::string (midi) + ".wav")).string()})
                        command.push_back (argument);
                    auto run = runProgram (command, environment, dir / "render.log");
                    parseRender (run);
                    // An empty cache reads every byte; a measured kit only the heads.
                    const double floorSeconds =
                        std::string (cache) == "empty" ? floor.allSeconds : floor.headSeconds;
                    rows.push_back ({midi, cache, threads, run, floorSeconds});
                }
        // The product's large kit, when the machine has its recordings.
        const fs::path kitimport = bin / "kitimport", groovegen = bin / "groovegen";
        const fs::path forzee = "/usr/share/hydrogen/data/drumkits/ForzeeStereo";
        double kitReadSeconds = 0.0;
        if (fs::exists (forzee / "drumkit.xml") && fs::exists (kitimport) && fs::exists (groovegen))
        {
            const auto kit = dir / "teskgrande" / "TeskGrande.hkit";
            if (!fs::exists (kit))
                runProgram ({kitimport.string(), forzee.string(), (dir / "teskgrande").string(), "--name",
                             "TeskGrande"},
                            {}, dir / "kitimport.log");
            const auto groove = dir / "factory" / "grooves" / "Funk" / "Funk 100 Groove.mid";
            if (!fs::exists (groove))
                runProgram ({groovegen.string(), (dir / "factory").string()}, {}, dir / "groovegen.log");
            std::uint64_t bytes = 0;
            readAll ({kit}, UINT64_MAX, bytes); // into the page cache, as a load would find it
            kitReadSeconds = readAll ({kit}, UINT64_MAX, bytes);
            std::printf ("TeskGrande: %.1f MB in one packed kit, read whole in %.3f s\n", bytes / 1e6,
                         kitReadSeconds);
            for (const char* cache : {"empty", "measured"})
                for (const int threads : threadCounts)
                {
                    if (std::string (cache) == "empty")
                        fs::remove_all (home / "cache");
                    std::vector<std::string> command{render.string(), "--groove"};
                    for (auto& argument : threadArguments (threads))
                        command.push_back (argument);
                    for (auto argument : {kit.string(), groove.string(), (dir / "funk.wav").string()})
                        command.push_back (argument);
                    auto run = runProgram (command, environment, dir / "render.log");
                    parseRender (run);
                    rows.push_back ({"Grande", cache, threads, run, kitReadSeconds});
                }
        }
        else
            std::printf ("TeskGrande: not measured (needs hydrogen-drumkits' ForzeeStereo, kitimport and "
                         "groovegen)\n");
        const double floorAfter = floorNsNow();
        const double floorNs = 0.5 * (floorBefore + floorAfter);
        std::printf (
            "multiply-add floor: %.3f ns per voice-channel frame (%d voices x %d stems; %.3f before the "
            "runs, %.3f after)\n",
            floorNs, floorVoices, floorStems, floorBefore, floorAfter);
        // What the memory alone puts under a render of this workload: its takes' 24-bit frames read
        // from beyond the caches, about as many voice channels at once as the dense pattern plays.
        constexpr int floorStreams = 128;
        const auto streamFloor = halvek::bench::measureStreamFloor (floorStreams);
        std::printf (
            "stream floor: %.3f ns per voice-channel frame (%d 24-bit streams from memory, converted and "
            "mixed%s), %.2f x the multiply-add floor\n",
            streamFloor.nanoseconds, floorStreams, streamFloor.wide ? ", AVX-512" : "",
            floorNs > 0.0 ? streamFloor.nanoseconds / floorNs : 0.0);
        std::printf ("%-7s %-9s %7s %7s %8s %8s %7s %7s %7s %9s %7s %7s %8s %6s\n", "file", "cache",
                     "threads", "load s", "load/I/O", "render s", "audio s", "x real", "wall s", "wall/l+r",
                     "ns/vcf", "x floor", "peak MB", "cpu s");
        for (const auto& [midi, cache, threads, run, ioFloor] : rows)
        {
            const double phases = run.loadSeconds + run.renderSeconds;
            // The render's time per frame of every voice channel it rendered (at 48 kHz).
            const double ns = run.voiceChannelSeconds > 0.0
                                  ? 1e9 * run.renderSeconds / (run.voiceChannelSeconds * 48000.0)
                                  : 0.0;
            const std::string threadText = threads > 0 ? std::to_string (threads) : "its own";
            std::printf ("%-7s %-9s %7s %7.3f %8.1f %8.3f %7.2f %7.1f %7.3f %9.2f %7.2f %7.2f %8.1f %6.2f\n",
                         midi, cache, threadText.c_str(), run.loadSeconds,
                         ioFloor > 0.0 ? run.loadSeconds / ioFloor : 0.0, run.renderSeconds, run.audioSeconds,
                         run.realTime, run.wallSeconds, phases > 0.0 ? run.wallSeconds / phases : 0.0, ns,
                         floorNs > 0.0 ? ns / floorNs : 0.0, run.peakKb / 1024.0, run.cpuSeconds);
        }
        if (temporary)
            fs::remove_all (dir);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
