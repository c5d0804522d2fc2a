// Which velocity curve each trigger of a kit follows: the one of the piece it plays, so that a
// piece's curve reaches every trigger of that piece.
#pragma once

#include "kit/record/KitDescription.h"

namespace halvek::sampler
{
// Names every trigger's velocity curve after the piece it plays (the piece's id). A trigger
// without a piece joins the piece of the trigger its first pedal range plays when both name the
// same curve, as a hi-hat controller does. Trigger piece indices are left as they are.
void bindTriggerCurves (KitDescription& kit);
} // namespace halvek::sampler
