// The module behind the insert kind "empty": no state, no latency, no meters; audio passes.
#pragma once

#include "fx/module/Module.h"

namespace halvek::fx
{
class EmptySlot : public Module
{
public:
    void prepare (double, std::int32_t) override {}
    void process (float*, float*, std::int32_t) noexcept override {}
    bool restsAfter (std::int64_t) const noexcept override { return true; }
};
} // namespace halvek::fx
