// A small kit record for the id tests: buses, returns, pieces with stems, triggers and a declared
// reverb chain.
#pragma once

#include "kit/record/KitDescription.h"

namespace halvek::test
{

// Builds a small kit in memory for the id tests, with helpers that fill in pieces and triggers.
// Each call returns a new kit by value, so tests cannot affect one another. Repeated ids, shared
// curves and dotted names are part of the data that tests rely on.
inline sampler::Piece makePiece (const std::string& id, const std::string& name, const std::string& curve,
                                 std::initializer_list<std::pair<std::string, std::string>> stems)
{
    sampler::Piece piece;
    piece.id = id;
    piece.name = name;
    piece.velocityCurve = curve;
    for (const auto& [stemId, stemName] : stems)
    {
        sampler::Piece::Stem stem;
        stem.id = stemId;
        stem.name = stemName;
        piece.stems.push_back (stem);
    }
    return piece;
}

inline sampler::Trigger makeTrigger (const std::string& id, const std::string& name)
{
    sampler::Trigger trigger;
    trigger.id = id;
    trigger.name = name;
    return trigger;
}

inline sampler::KitDescription makeIdKit()
{
    sampler::KitDescription kit;
    // There is no "snare" bus although a piece has that id, and "a.b" puts a dot inside a channel
    // id.
    kit.buses = {
        {"kick", "Kick", false, 0.0f}, {"vazez", "Vazez", true, 0.0f}, {"a.b", "Dotted", true, 0.0f}};
    kit.returns = {{"room", "Room", "reverb_long", 0.0f}, {"plate", "Plate", "", 0.0f}};
    // tom1 and tom2 share the curve group x_3, and their order decides which is its first piece.
    // The last piece repeats the id "kick" with another name and stem.
    kit.pieces = {
        makePiece ("kick", "Kick", "x_1", {{"in", "Inside"}, {"out", "Outside"}}),
        makePiece ("snare", "Snare", "x_2", {{"top", "Top"}}),
        makePiece ("tom1", "Tom 1", "x_3", {}),
        makePiece ("tom2", "Tom 2", "x_3", {}),
        makePiece ("kick", "Second kick", "", {{"in", "Other"}}),
    };
    kit.triggers = {makeTrigger ("snare", "Snare hit"), makeTrigger ("rim", "Rim"),
                    makeTrigger ("snare", "Dup")};

    sampler::InsertSpec reverb;
    reverb.type = "reverb";
    reverb.params = {{"size", 0.7f}, {"mode", 1.0f}};
    // Two chains are declared for the same return. In the first, the reverb with size 0.7 is in
    // slot 1; in the second, both slots hold it.
    kit.chains = {{"return:room", {sampler::InsertSpec{"channel_eq", false, {}, 1}, reverb}},
                  {"return:room", {reverb, reverb}}};
    return kit;
}

} // namespace halvek::test
