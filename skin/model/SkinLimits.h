// The bounds a skin description must keep: canvas, positions and sizes, font sizes, frame counts
// and the length of its visibility expressions. Anything beyond them is refused with a message
// (never taken as it stands), since the view would make windows, images and work of that size.
#pragma once

#include "skin/model/Element.h"

#include <optional>
#include <string>

namespace halvek::drums::skin
{
// The largest canvas side, element size and coordinate (either sign), in canvas units.
inline constexpr int maxSkinExtent = 4096;
// The largest font size of any text of the skin, in canvas units.
inline constexpr float maxSkinFontSize = 256.0f;
// The largest length of a visibility expression, and its largest number of terms.
inline constexpr std::size_t maxExpressionLength = 1024;
inline constexpr int maxExpressionTerms = 64;
// The most frames an image strip may be cut into.
inline constexpr int maxImageFrames = 4096;
// The largest "scale" of an element.
inline constexpr float maxElementScale = 8.0f;

bool pointInRange (const Point& p);   // both coordinates within -maxSkinExtent .. maxSkinExtent
bool sizeInRange (const Point& size); // both within 0 .. maxSkinExtent
bool rectInRange (const Rect& r);     // its corner a point in range, its size a size in range

// What is wrong with an expression that is too long or has too many terms; nothing when it keeps
// the bounds. `key` names the expression's key in the message.
std::optional<std::string> expressionTooLarge (const std::string& expression, const std::string& key);

// The message part that states the bounds of positions and sizes.
std::string extentRule();
} // namespace halvek::drums::skin
