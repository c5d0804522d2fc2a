// Factories of the insert kinds whose modules exist, by key.
#include "fx/catalogue/InsertFactories.h"

#include "fx/dynamics/BusComp.h"
#include "fx/dynamics/FetComp.h"
#include "fx/dynamics/OptoCompCircuit.h"
#include "fx/module/EmptySlot.h"
#include "fx/module/KindModule.h"
#include "fx/reverb/FdnReverb.h"
#include "fx/reverb/IrReverb.h"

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
    {"fet_comp", &make<KindModule<FetComp, true>>},
    {"bus_comp", &make<KindModule<BusComp>>},
    {"tube_opto", &make<KindModule<OptoCompCircuit>>},
    {"reverb", &make<KindModule<FdnReverb>>},
    {"ir_reverb", &make<KindModule<IrReverb>>},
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
