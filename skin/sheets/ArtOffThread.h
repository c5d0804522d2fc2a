// Implemented by components that decide whether their art is prepared off the message thread.
#pragma once

namespace halvek
{
class ArtOffThread
{
public:
    virtual ~ArtOffThread() = default;

    // Whether art of this component (and its children) should be made on the background pool now.
    virtual bool wantsArtOffThread() = 0;
};
} // namespace halvek
