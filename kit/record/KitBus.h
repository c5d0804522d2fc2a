// One mixer bus of a kit; stems refer to a bus by its index in the kit's bus list.
#pragma once

#include <string>

namespace halvek::sampler
{
struct KitBus
{
    std::string id; // the mixer addresses it as "bus:" and this id
    std::string name;
    bool stereo = false;
    float pan = 0.0f; // -1..1, positive points left
};
} // namespace halvek::sampler
