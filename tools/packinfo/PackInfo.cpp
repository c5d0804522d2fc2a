// packinfo PATH: prints a sample pack's header, its entries and their block layout, or the exact
// error of the pack reader. Content keys for sealed packs come from HALVEK_CONTENT_KEY_FILE.
#include "sampler/samples/PackIdHex.h"
#include "sampler/samples/SamplesFile.h"

#include "core/platform/ProgramArguments.h"
#include "kit/seal/ContentKeyFile.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <unistd.h>

using halvek::sampler::SamplesFile;

namespace
{
// Prints from two sources: the opened pack gives version, flags, id and size, while the section
// offsets come from the header bytes, read and parsed a second time here.
void printHeader (const SamplesFile& pack)
{
    std::uint8_t bytes[SamplesFile::headerSize] {};
    // pread reads from offset 0 without moving the descriptor's position, which the pack shares.
    // The size is cast to the signed type because a failed read returns -1.
    const bool read = ::pread (pack.fileDescriptor(), bytes, sizeof bytes, 0) == (ssize_t) sizeof bytes;
    // The seal's key is asked for only when the pack is sealed. After a short read the header
    // keeps its default values.
    const auto header = read ? SamplesFile::parseHeader (bytes, sizeof bytes, nullptr, pack.isSealed() ? &pack.seal().key : nullptr)
                             : SamplesFile::Header {};
    std::printf ("pack %s\n", pack.path().c_str());
    std::printf ("  version %u, flags 0x%08x, %s\n", pack.version(), pack.flags(), pack.isSealed() ? "sealed" : "plain");
    std::printf ("  pack id %s\n", halvek::sampler::packIdHex (pack.packId()).c_str());
    std::printf ("  file size %" PRIu64 " bytes\n", pack.fileSize());
    // Sections are written as "offset +length", so "64 +100" covers bytes 64 to 163.
    std::printf ("  strings %" PRIu64 " +%u, index %" PRIu64 " +%" PRIu64 ", data %" PRIu64 " +%" PRIu64 "\n",
                 header.stringOffset, header.stringLength, header.indexOffset, header.indexLength, header.dataOffset,
                 header.dataLength);
    // The files and parts sections are printed for version 2 alone.
    if (pack.version() == 2)
        std::printf ("  files %" PRIu64 " +%" PRIu64 ", parts %" PRIu64 " +%" PRIu64 "\n", header.filesOffset,
                     header.filesLength, header.partsOffset, header.partsLength);
    std::printf ("  %zu entries\n", pack.entries().size());
}

// Prints one entry and then a line for each of its blocks; an entry without blocks gets just the
// first three lines.
void printEntry (const SamplesFile::Entry& e)
{
    std::printf ("entry %s\n", e.name.c_str());
    // Codec 1 is shown as flac and every other number as pcm. The rate is rounded to whole hertz.
    std::printf ("  %s, %u ch, %u bit%s, %.0f Hz, %d frames, %d per block, %d blocks\n", e.codec == 1 ? "flac" : "pcm",
                 e.channels, e.bits, e.floatFlag ? " float" : "", e.rate, e.frames, e.framesPerBlock, e.blockCount());
    std::printf ("  data %" PRIu64 " +%" PRIu64 ", size stamp %" PRIu64 ", content stamp %016" PRIx64 "\n", e.dataOffset,
                 e.dataLength, e.sizeStamp, e.contentStamp);
    // blockOffsets and blockPeaks are indexed by block, so both must hold at least blockCount()
    // values.
    for (int k = 0; k < e.blockCount(); ++k)
        std::printf ("    block %d: offset %u, %" PRIu64 " bytes, %d frames, peak %.6f\n", k,
                     e.blockOffsets[(std::size_t) k], e.blockLength (k), e.framesInBlock (k),
                     (double) e.blockPeaks[(std::size_t) k]);
}
} // namespace

int main (int argc, char** argv)
{
    constexpr const char* usage = "usage: packinfo PATH";
    // A negative code means that the program should go on; any other is its exit status.
    if (const int code = halvek::platform::checkProgramArguments (argc, argv, {usage}); code >= 0)
        return code;
    if (argc != 2)
    {
        std::fprintf (stderr, "%s\n", usage);
        return 2;
    }
    try
    {
        // No key file is named on the command line, hence the empty argument. This must run before
        // open, which needs the keys for a sealed pack.
        halvek::sampler::loadContentKeys ({});
        const auto pack = SamplesFile::open (argv[1]);
        printHeader (*pack);
        for (const auto& e : pack->entries())
            printEntry (e);
        return 0;
    }
    catch (const std::exception& e)
    {
        // The reader's error goes to stdout, where the listing would have been, while the usage
        // text goes to stderr.
        std::printf ("%s\n", e.what());
        return 1;
    }
}
