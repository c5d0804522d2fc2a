// How deep the calling thread is inside a tick of the processor or the editor. Code that runs
// inside a tick must not wait for the disk; the file facts cache answers it from memory instead.
#pragma once

namespace halvek::drums
{
inline thread_local int tickDepth = 0;

// Raises the calling thread's tick depth for the life of the object.
class ScopedTickDepth
{
public:
    ScopedTickDepth() { ++tickDepth; }
    ~ScopedTickDepth() { --tickDepth; }

    ScopedTickDepth (const ScopedTickDepth&) = delete;
    ScopedTickDepth& operator= (const ScopedTickDepth&) = delete;
};
} // namespace halvek::drums
