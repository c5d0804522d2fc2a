// What each key shows: its colour index into the 17-colour key palette and the kind of the row
// it plays, from the map in effect (text lines before the kit mapping's fallback entries; the
// first trigger on a note wins). Message thread; nothing is cached between calls.
#pragma once

#include "grooves/surface/TriggerRows.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace halvek::drums
{
class KitSurface;

// The palette's names by index: 0 "off" to 16 "fuchsia", as a kit's "keyColours" names them.
inline constexpr const char* keyPaletteNames[] = {
    "off",  "red",       "orange", "light_orange", "warm_yellow", "yellow", "lime",    "green",  "mint",
    "cyan", "turquoise", "blue",   "plum",         "violet",      "purple", "magenta", "fuchsia"};

// The palette's colours by index (ARGB), shared by the on-screen keys and the keyboard lights;
// index 0 is the grey of a key that plays nothing coloured.
inline constexpr std::uint32_t keyPalette[] = {
    0xff8a9099, 0xffe5484d, 0xfff08a3c, 0xfff5a95a, 0xfff2c14e, 0xfff0dc4a,
    0xffb6d94c, 0xff5fc46a, 0xff5fd0a5, 0xff4fc8d8, 0xff3fa8c8, 0xff4f8ff0,
    0xff9a6fe0, 0xff8a5cf0, 0xffb05ce0, 0xffe055c8, 0xfff0559a};
static_assert (std::size (keyPalette) == std::size (keyPaletteNames));

// The palette index of a colour name; none for a name outside the palette.
std::optional<std::uint8_t> keyColourIndex (std::string_view name);

// Id of a piece or a trigger to its colour index, from the kit description's "keyColours".
using KeyColourTable = std::map<std::string, std::uint8_t>;

// The built-in colour of a piece by its type word and id.
std::uint8_t typeColour (const std::string& typeWord, const PieceListEntry& piece);

// 128 colour indices: the first non-zero colour of the triggers mapped to each note, a trigger's
// own colour in the table before its piece's, before the built-in one; 0 without a kit.
std::array<std::uint8_t, 128> keyColoursOf (const KitSurface& surface, const KeyColourTable& kitKeyColours);

// 128 row kinds: that of the first trigger mapped to each note; 0 without a kit.
std::array<std::int32_t, 128> noteKindsOf (const KitSurface& surface);
} // namespace halvek::drums
