// The id lookup of the kit readers: the first record of a list whose id equals the sought one.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace halvek::sampler
{
// Index of the first record whose `id` equals `id` byte for byte. Throws std::runtime_error
// "<word> <id>" when there is none, so the text names the kind of record that is missing.
template <typename Record>
int indexById (const std::vector<Record>& records, const std::string& id, const std::string& word)
{
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].id == id)
            return (int) i;
    throw std::runtime_error (word + " " + id);
}
} // namespace halvek::sampler
