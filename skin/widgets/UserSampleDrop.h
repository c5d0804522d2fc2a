// What a drop zone does with a dropped WAV file: it becomes the user sample of the zone's piece,
// stored through the "userSamples" setting so that it is saved and undone with the session.
#pragma once

#include <string>

namespace halvek::drums
{
class KitSurface;
}

namespace halvek::drums::skin
{
// Nothing without a playing kit or for a piece the kit lacks. The piece's current file dropped
// again is reloaded; any other file rewrites the user-sample lines of the kit's user pieces, in
// kit order, with the new path for this piece. The lines go to the surface's setting writer when
// it has one, else straight to the surface.
void setUserSample (KitSurface& surface, const std::string& pieceId, const std::string& path);
} // namespace halvek::drums::skin
