// A fade lane's level stepped down frame by frame, level -= step, written a frame at a time: the
// same floats as the subtraction loop, without waiting on each subtraction.
#pragma once

namespace halvek::sampler
{
// Writes level, level - step, (level - step) - step, ... (count floats, each the float subtraction
// of the one before) to out and answers the level after count steps. Inside one binade a
// subtraction rounds to the level less the step rounded to the binade's spacing, so the levels
// there are a line on their bit patterns, written as integers; a step whose rounding is a tie, a
// level whose next step leaves its binade, and levels too small or not positive take the
// subtraction itself.
float stepLevelDown (float level, float step, float* out, int count) noexcept;
} // namespace halvek::sampler
