// The transient shaper's three fitted voicings: "Hardware", "Ideal" and "Kontakt".
#pragma once

#include "fx/tone/TransientDetector.h"

namespace halvek::fx
{
// Voicing 0..2; any other index reads as the nearest.
const TransientVoicing& transientVoicing (int index) noexcept;
} // namespace halvek::fx
