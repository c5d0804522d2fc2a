// The block context a reverb reads: the insert module over the reverb copies the host's context
// here before each block.
#pragma once

#include "fx/module/BlockContext.h"

namespace halvek::fx
{
using ReverbContext = BlockContext;
} // namespace halvek::fx
