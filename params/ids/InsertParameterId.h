// Insert ids: "insert:" (or the meter prefix "reduction:"), the chain's channel id, ".", the
// insert's slot and, for parameters, "." and the parameter id.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halvek::drums
{

struct InsertParameterId
{
    /** The chain's channel id: "master", "bus:" and a bus id, or "return:" and a return id. */
    std::string channel;
    /** The parameter id; empty for ids parsed without a parameter. */
    std::string parameter;
    /** Position of the insert in the chain, from 0. */
    int slot = 0;

    bool operator== (const InsertParameterId&) const = default;
};

/** Prefix of insert parameter ids. */
constexpr std::string_view insertIdPrefix = "insert:";
/** Prefix of the skin's gain-reduction meter ids, which carry no parameter. */
constexpr std::string_view reductionIdPrefix = "reduction:";

/** Parses `id` as `prefix`, channel, ".", slot and, when `withParameter`, ".", parameter. The slot
    must be decimal digits that fit an int; any other text gives none. */
std::optional<InsertParameterId> parseInsertParameterId (std::string_view id, std::string_view prefix,
                                                         bool withParameter);

/** The id of an insert (and parameter, when not empty) under `prefix`; parses back to `id`
    whenever the parameter holds no "." and the slot is not negative. */
std::string formatInsertParameterId (const InsertParameterId& id, std::string_view prefix = insertIdPrefix);

} // namespace halvek::drums
