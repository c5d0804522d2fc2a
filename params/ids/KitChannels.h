// Whether the loaded kit has the channel (and the send's return) a mixer address names.
#pragma once

#include "kit/record/KitDescription.h"
#include "params/ids/MixerIds.h"

namespace halvek::drums
{

/** The master link always passes; without a kit nothing else does. An address with a target needs
    a kit return of that id; then master passes, and a bus, piece or return needs a kit record with
    the channel id. */
bool kitHasChannel (const sampler::KitDescription* kit, const mixer::ParameterAddress& address);

} // namespace halvek::drums
