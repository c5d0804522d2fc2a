// Playing rules: per piece, which earlier voices a hit fades and how fast; grouped in named sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvek::sampler
{
enum class FadeMode : std::int32_t
{
    history = 0,
    marks = 1,
    other = 2,
};

struct Rule
{
    std::int32_t piece = -1; // index into the kit's pieces
    bool allArticulations = true;
    std::vector<std::string> articulations;
    FadeMode fadeMode = FadeMode::other;
    float closeLow = 0.0f; // ms
    float closeHigh = 0.0f; // ms per velocity step below 127
    float farLow = 0.0f;
    float farHigh = 0.0f;
    bool guarded = false;
    bool marked = true;
};

struct RuleSet
{
    std::string name;
    std::vector<Rule> rules;
};
} // namespace halvek::sampler
