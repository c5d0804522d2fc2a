// Non-throwing lookups in the kit record by id, first match wins, as the state-id layer needs
// them (the kit readers' own lookup throws instead).
#pragma once

#include "kit/record/KitDescription.h"

#include <string_view>
#include <vector>

namespace halvek::drums
{

/** Index of the first record whose `id` equals `id` byte for byte, or -1. */
template <typename Record> int findById (const std::vector<Record>& records, std::string_view id) noexcept
{
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].id == id)
            return static_cast<int> (i);
    return -1;
}

/** The first record whose `id` equals `id`, or null. */
template <typename Record>
const Record* recordById (const std::vector<Record>& records, std::string_view id) noexcept
{
    const int index = findById (records, id);
    return index < 0 ? nullptr : &records[static_cast<std::size_t> (index)];
}

} // namespace halvek::drums
