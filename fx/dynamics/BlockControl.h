// The block context a compressor kind reads: the insert module over the kind copies the host's
// context here before each block (the host has already forced a jump after construction, prepare
// and reset).
#pragma once

#include "fx/module/BlockContext.h"

namespace halvek::fx
{
using BlockControl = BlockContext;
} // namespace halvek::fx
