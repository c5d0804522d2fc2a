// Display names of state ids, as the skin shows them and as automation slots are labelled:
// "Master Volume", "Kick Volume", "Tom 1, Tom 2 Velocity Curve", "Snare Note 1".
#pragma once

#include "kit/record/KitDescription.h"
#include "params/ids/InsertCatalogueView.h"
#include "params/ids/InsertState.h"

#include <string>
#include <string_view>

namespace halvek::drums
{
/** The display name of a state id with the loaded kit (null: none) and the insert chains (null:
    no insert host); empty when nothing fits. Names are not redirected through aliases. */
std::string stateDisplayName (const sampler::KitDescription* kit, const InsertChains* chains,
                              const InsertCatalogueView& catalogue, std::string_view id);
} // namespace halvek::drums
