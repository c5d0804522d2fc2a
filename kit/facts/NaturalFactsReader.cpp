// The natural-facts reader: bounded parsing of piece and cell records.
#include "kit/facts/NaturalFactsReader.h"

#include "kit/container/KitContainer.h"
#include "kit/container/KitText.h"

#include <algorithm>

namespace halvek::sampler
{
namespace
{
// A cell takes at least a duration, a flag and three empty profiles.
constexpr std::size_t smallestCellSize = 4 + 1 + 3 * (4 + 4);

// Turns the bytes of a natural-facts file into a shared map. loadNaturalFacts finds and reads the
// file, readNaturalFacts checks the header and the end position, and parseNaturalFacts walks the
// piece and cell records with one ByteReader. Errors travel in that reader's ok flag, which stops
// the loops and makes the final check discard the map.
LevelProfile readProfile (ByteReader& reader)
{
    LevelProfile profile;
    profile.peak = reader.readFloat32();
    const auto length = reader.readU32();
    if (length > maxNaturalFactsProfileLength)
    {
        reader.fail();
        return profile;
    }
    profile.levels = reader.readBytes (length);
    return profile;
}
} // namespace

NaturalFactsMap parseNaturalFacts (ByteReader& reader)
{
    NaturalFactsMap facts;
    const auto pieceCount = reader.readU32();
    for (std::uint32_t piece = 0; piece < pieceCount && reader.isOk(); ++piece)
    {
        const auto keyLength = reader.readU32();
        if (keyLength > maxNaturalFactsKeyLength)
        {
            reader.fail();
            break;
        }
        auto key = reader.readString (keyLength);

        PieceFacts record;
        record.fingerprint = reader.readU64();
        record.reference = reader.readFloat64();
        const auto cellCount = reader.readU32();
        // The count comes from the file, so the reservation is capped by what the bytes left could
        // hold: 290 bytes allow at most 10 cells of 29 bytes.
        record.cells.reserve (std::min<std::size_t> (cellCount, reader.remaining() / smallestCellSize));
        for (std::uint32_t cell = 0; cell < cellCount && reader.isOk(); ++cell)
        {
            CellFacts facts;
            facts.duration = reader.readFloat32();
            facts.thirdUsed = reader.readU8() != 0;
            for (auto& profile : facts.profiles)
                profile = readProfile (reader);
            record.cells.push_back (std::move (facts));
        }
        // Keeps a record that was cut short out of the map.
        if (! reader.isOk())
            break;
        // A key that occurs again replaces the earlier record.
        facts.insert_or_assign (std::move (key), std::move (record));
    }
    return facts;
}

NaturalFacts readNaturalFacts (std::string_view bytes)
{
    if (bytes.size() < 8 || bytes.substr (0, 4) != naturalFactsMagic)
        return nullptr;
    ByteReader header (bytes, 4);
    if (header.readU32() != naturalFactsVersion)
        return nullptr;

    // Starts at 8 within the whole file, so position() can be compared with bytes.size() directly.
    ByteReader reader (bytes, 8);
    auto facts = parseNaturalFacts (reader);
    // A file with a piece count of zero and nothing after it passes and gives an empty map, not
    // null.
    if (! reader.isOk() || reader.position() != bytes.size())
        return nullptr;
    return std::make_shared<const NaturalFactsMap> (std::move (facts));
}

std::string naturalFactsPath (const std::string& kitPath, const std::string& naturalValue)
{
    if (isKitContainer (kitPath))
        return kitPath + "/" + naturalValue;
    // Either separator ends the folder. For "/a.json" the folder is empty and the result still
    // starts with "/".
    const auto separator = kitPath.find_last_of ("/\\");
    const auto folder = separator == std::string::npos ? std::string (".") : kitPath.substr (0, separator);
    return folder + "/" + naturalValue;
}

NaturalFacts loadNaturalFacts (const std::string& kitPath, const std::string& naturalValue)
{
    const auto bytes = readKitText (naturalFactsPath (kitPath, naturalValue), nullptr);
    if (! bytes)
        return nullptr;
    return readNaturalFacts (*bytes);
}
} // namespace halvek::sampler
