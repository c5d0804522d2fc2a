// Factories of the insert kinds whose modules exist, by key.
#include "fx/catalogue/InsertFactories.h"

#include "fx/module/EmptySlot.h"
#include "fx/tone/ChannelEq.h"
#include "fx/tone/MasterEq.h"
#include "fx/tone/Saturation.h"
#include "fx/tone/Transient.h"

#include <utility>

namespace halvek::fx
{
namespace
{
template <typename Kind> std::unique_ptr<Module> make()
{
    return std::make_unique<Kind>();
}

const std::pair<std::string_view, ModuleFactory> builtKinds[] = {
    {"empty", &make<EmptySlot>},
    {"channel_eq", &make<ChannelEq>},
    {"transient", &make<Transient>},
    {"saturation", &make<Saturation>},
    {"master_eq", &make<MasterEq>},
};
} // namespace

ModuleFactory builtModuleFactory (std::string_view key) noexcept
{
    for (const auto& [builtKey, factory] : builtKinds)
        if (builtKey == key)
            return factory;
    return nullptr;
}
} // namespace halvek::fx
