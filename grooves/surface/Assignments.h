// Per-piece choices stored as text ("variants", "userSamples"): lines of a piece id, "=" and a
// value. Any thread; pure functions.
#pragma once

#include <map>
#include <string>

namespace halvek::drums
{
using Assignments = std::map<std::string, std::string>;

// The lines split at their first "=": a line without "=" or with nothing after it is skipped,
// keys are taken as written (not trimmed), and a later line for the same key replaces an earlier
// one. "\n", "\r\n" and "\r" all end a line.
Assignments parseAssignments (const std::string& text);

// The two texts hold the same keys with byte-equal values.
bool sameAssignments (const std::string& a, const std::string& b);
} // namespace halvek::drums
