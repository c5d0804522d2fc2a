// One insert of a mixer chain as the insert host keeps it, and the chains by channel id.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace halvek::drums
{

struct InsertState
{
    std::int64_t uid = 0; // unique over all chains of one insert set
    std::string type; // insert kind key in the insert catalogue
    bool bypass = false;
    std::map<std::string, float> params; // by parameter id
    int version = 1;
    std::map<std::string, std::string> assets;

    bool operator== (const InsertState&) const = default;
};

/** The chains of the insert host by channel id ("master", "bus:" id, "return:" id), each in slot
    order. */
using InsertChains = std::map<std::string, std::vector<InsertState>>;

} // namespace halvek::drums
