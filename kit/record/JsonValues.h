// Number conversions shared by the kit readers: JSON numbers (and booleans) become ints and
// floats by way of a clamped double, so that out-of-range values such as 1e300 stay defined.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace halvek::sampler
{
using Json = nlohmann::json;

// The value as a number (integers, floats and booleans pass; anything else throws the library's
// "type must be number" error), limited to the int range and truncated toward zero.
int jsonToInt (const Json& value);

// The value as a number, limited to the float range.
float jsonToFloat (const Json& value);

// The number under `key`, or `fallback` when the object lacks the key; throws like the library's
// value-or-default access (a non-object, or a present value that is no number).
int optionalInt (const Json& object, const char* key, int fallback);
float optionalFloat (const Json& object, const char* key, float fallback);

// The limited forms of a double, for values read through the library's own double conversion.
int clampToInt (double value);
float clampToFloat (double value);
} // namespace halvek::sampler
