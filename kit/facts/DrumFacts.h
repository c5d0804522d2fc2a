// The natural-pitch facts of one piece and variant as a kit's natural-facts file stores them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace halvek::sampler
{
// A peak and 11 level bytes: each the distance below the peak in half-decibel steps, 255 for none.
struct LevelProfile
{
    float peak = 0.0f;
    std::vector<std::uint8_t> levels;

    friend bool operator== (const LevelProfile&, const LevelProfile&) = default;
};

struct CellFacts
{
    float duration = 0.0f; // seconds
    bool thirdUsed = false;
    std::array<LevelProfile, 3> profiles; // all three are stored; the third counts only when thirdUsed

    friend bool operator== (const CellFacts&, const CellFacts&) = default;
};

struct PieceFacts
{
    std::uint64_t fingerprint = 0; // of the piece and variant as analysed; other fingerprints ignore the facts
    double reference = 0.0;
    std::vector<CellFacts> cells; // in the order the engine enumerates the cells

    friend bool operator== (const PieceFacts&, const PieceFacts&) = default;
};

// Facts by "<piece id>/<variant id>" ("-" for no variant); immutable once read and shared.
using NaturalFactsMap = std::map<std::string, PieceFacts>;
using NaturalFacts = std::shared_ptr<const NaturalFactsMap>;
} // namespace halvek::sampler
