// The value conventions of skin descriptions (colours, points, numbers, one object or several)
// and the two message helpers every skin reader uses.
#pragma once

#include "skin/model/Skin.h"

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace halvek::drums::skin
{
// Appends where + ": " + what to the result's messages.
void addError (LoadResult& result, const std::string& where, const std::string& what);

// Reports every property of an object whose name neither begins with "_" nor is allowed as
// "unknown key 'name'" at where. Does nothing for a value that is not an object.
void checkKeys (LoadResult& result, const juce::var& value, const std::vector<std::string>& allowed,
                const std::string& where);

// Hex digits, optionally led by "#": six give RRGGBB at full opacity, eight AARRGGBB. Absent
// (void) keeps the default.
Argb readColour (const juce::var& value, Argb fallback);

// A two-number array read as integers; anything else is 0, 0.
Point readPoint (const juce::var& value);

// Updates target from object[key] when the key is present.
void readFloat (const juce::var& object, const char* key, float& target);

// One object or an array of them; anything else is an empty list (non-objects in an array skipped).
std::vector<juce::var> objectList (const juce::var& value);

// Property access with JUCE's conversions, answering the fallback when the key is absent.
bool hasKey (const juce::var& object, const char* key);
std::string textOf (const juce::var& object, const char* key, const std::string& fallback = {});
int intOf (const juce::var& object, const char* key, int fallback);
double doubleOf (const juce::var& object, const char* key, double fallback);
bool boolOf (const juce::var& object, const char* key, bool fallback);

// The text form of every item of an array (empty for anything else); and their integer values.
std::vector<std::string> textList (const juce::var& value);
std::vector<int> intList (const juce::var& value);

// JUCE's conversions, with numbers out of range clamped (and not-a-number as 0) instead of undefined.
int toInt (const juce::var& value);
float toFloat (const juce::var& value);
double toDouble (const juce::var& value);

// Whether the value is an array of exactly n numbers.
bool isNumberArray (const juce::var& value, int n);
} // namespace halvek::drums::skin
