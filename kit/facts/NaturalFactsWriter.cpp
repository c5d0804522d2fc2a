// The natural-facts writer: the exact inverse of the reader's layout.
#include "kit/facts/NaturalFactsWriter.h"

#include "kit/facts/NaturalFactsReader.h"

#include <bit>

namespace halvek::sampler
{
namespace
{
// Builds the file in one string by appending fields in the order the reader takes them. append
// writes the low byte first, so 0x1234 in two bytes becomes 0x34 0x12, and floating-point values
// go through it as their raw bits.
void append (std::string& out, std::uint64_t value, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i)
        out.push_back (char (value >> (8 * i)));
}
} // namespace

std::string encodeNaturalFacts (const NaturalFactsRecords& records, std::uint32_t version)
{
    // The version is written as given, so a file that the reader refuses can be made too.
    std::string out (naturalFactsMagic);
    append (out, version, 4);
    append (out, records.size(), 4);
    for (const auto& [key, piece] : records)
    {
        append (out, key.size(), 4);
        out += key;
        append (out, piece.fingerprint, 8);
        append (out, std::bit_cast<std::uint64_t> (piece.reference), 8);
        append (out, piece.cells.size(), 4);
        for (const auto& cell : piece.cells)
        {
            append (out, std::bit_cast<std::uint32_t> (cell.duration), 4);
            out.push_back (cell.thirdUsed ? '\1' : '\0');
            // Written in full even when thirdUsed is false, because the reader expects three
            // profiles in a cell.
            for (const auto& profile : cell.profiles)
            {
                append (out, std::bit_cast<std::uint32_t> (profile.peak), 4);
                append (out, profile.levels.size(), 4);
                out.append (profile.levels.begin(), profile.levels.end());
            }
        }
    }
    return out;
}
} // namespace halvek::sampler
