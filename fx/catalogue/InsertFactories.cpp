// Factories of the insert kinds whose modules exist, by key.
#include "fx/catalogue/InsertFactories.h"

#include "fx/dynamics/BroadcastComp.h"
#include "fx/dynamics/BusComp.h"
#include "fx/dynamics/DiodeComp.h"
#include "fx/dynamics/DistComp.h"
#include "fx/dynamics/DynaComp.h"
#include "fx/dynamics/FetComp.h"
#include "fx/dynamics/OptoCompCircuit.h"
#include "fx/dynamics/PhotoComp.h"
#include "fx/dynamics/SolidOpto.h"
#include "fx/dynamics/ThrustComp.h"
#include "fx/dynamics/VariMu.h"
#include "fx/dynamics/VcaComp.h"
#include "fx/module/EmptySlot.h"
#include "fx/module/KindModule.h"
#include "fx/reverb/FdnReverb.h"
#include "fx/reverb/IrReverb.h"
#include "fx/tone/ChannelEq.h"
#include "fx/tone/FetOutput.h"
#include "fx/tone/LineAmp.h"
#include "fx/tone/Magneto.h"
#include "fx/tone/MasterEq.h"
#include "fx/tone/Saturation.h"
#include "fx/tone/Tape.h"
#include "fx/tone/Transient.h"
#include "fx/tone/TubeDrive.h"
#include "fx/tone/ValveEq.h"

#include <utility>

namespace halvek::fx
{
namespace
{
// Maps insert keys to functions that create the matching module. Each row of builtKinds
// instantiates make() for one type, and returning the result as Module gives all rows the same
// function type. The catalogue's build() looks up its keys through builtModuleFactory and uses a
// throwing placeholder where the answer is null, so a row takes effect only if its key equals the
// one in the kind table byte for byte.
template <typename Kind> std::unique_ptr<Module> make()
{
    return std::make_unique<Kind>();
}

// Row order affects neither catalogue nor menu, which follow insertKindTable(). Keys must be
// unique, since the search stops at the first match and a second row with the same key would never
// be reached. Some classes are modules themselves, others are wrapped in KindModule to become one.
const std::pair<std::string_view, ModuleFactory> builtKinds[] = {
    {"empty", &make<EmptySlot>},
    {"fet_comp", &make<KindModule<FetComp, true>>},
    {"bus_comp", &make<KindModule<BusComp>>},
    {"dist_comp", &make<KindModule<DistComp>>},
    {"tube_opto", &make<KindModule<OptoCompCircuit>>},
    {"solid_opto", &make<KindModule<SolidOpto>>},
    {"vca_160", &make<KindModule<VcaComp>>},
    {"broadcast_comp", &make<KindModule<BroadcastComp>>},
    {"dyna_430", &make<KindModule<DynaComp>>},
    {"thrust_comp", &make<KindModule<ThrustComp>>},
    {"vari_mu", &make<KindModule<VariMu>>},
    {"diode_609", &make<KindModule<DiodeComp>>},
    {"photo_comp", &make<KindModule<PhotoComp>>},
    {"reverb", &make<KindModule<FdnReverb>>},
    {"ir_reverb", &make<KindModule<IrReverb>>},
    {"channel_eq", &make<ChannelEq>},
    {"transient", &make<Transient>},
    {"saturation", &make<Saturation>},
    {"master_eq", &make<MasterEq>},
    {"tape", &make<Tape>},
    {"tube_drive", &make<TubeDrive>},
    {"fet_output", &make<FetOutput>},
    {"valve_eq", &make<ValveEq>},
    {"line_amp", &make<LineAmp>},
    {"magneto", &make<Magneto>},
};
} // namespace

// Looking up a factory creates no module; that happens when the caller invokes the result.
ModuleFactory builtModuleFactory (std::string_view key) noexcept
{
    for (const auto& [builtKey, factory] : builtKinds)
        if (builtKey == key)
            return factory;
    return nullptr;
}
} // namespace halvek::fx
