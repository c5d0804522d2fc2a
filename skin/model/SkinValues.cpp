// The value conventions of skin descriptions.
#include "skin/model/SkinValues.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvek::drums::skin
{
namespace
{
// Numbers out of an int's or a float's range (or not a number) would make JUCE's casts undefined.
int clampToInt (double v)
{
    // Comparisons with not-a-number are false, so std::clamp would hand it back unchanged and the
    // cast below would be undefined.
    if (std::isnan (v))
        return 0;
    // Both int bounds are exact as doubles, so the clamped value fits the cast: 3e9 becomes
    // 2147483647. The cast drops the fraction, so 2.9 becomes 2 and -2.9 becomes -2.
    return static_cast<int> (std::clamp (v, double (std::numeric_limits<int>::min()),
                                          double (std::numeric_limits<int>::max())));
}
} // namespace

int toInt (const juce::var& value)
{
    if (value.isInt() || value.isBool())
        return static_cast<int> (value);
    // Clamped as a 64-bit integer before narrowing, so 5000000000 becomes 2147483647 instead of
    // losing its upper bits.
    if (value.isInt64())
        return static_cast<int> (std::clamp<juce::int64> (static_cast<juce::int64> (value),
                                                            std::numeric_limits<int>::min(),
                                                            std::numeric_limits<int>::max()));
    if (value.isDouble())
        return clampToInt (static_cast<double> (value));
    // Text goes through a double, so "12.7" gives 12, and text that does not begin with a number
    // gives 0.
    if (value.isString())
        return clampToInt (std::trunc (value.toString().getDoubleValue()));
    return 0;
}

float toFloat (const juce::var& value)
{
    const double v = toDouble (value);
    return static_cast<float> (std::clamp (v, double (-std::numeric_limits<float>::max()),
                                           double (std::numeric_limits<float>::max())));
}

double toDouble (const juce::var& value)
{
    const double v = value.isString() ? value.toString().getDoubleValue() : static_cast<double> (value);
    return std::isnan (v) ? 0.0 : v;
}

void addError (LoadResult& result, const std::string& where, const std::string& what)
{
    result.messages.push_back (where + ": " + what);
}

void checkKeys (LoadResult& result, const juce::var& value, const std::vector<std::string>& allowed,
                const std::string& where)
{
    auto* object = value.getDynamicObject();
    if (object == nullptr)
        return;
    for (const auto& property : object->getProperties())
    {
        const auto name = property.name.toString().toStdString();
        if (name.starts_with ("_") || std::find (allowed.begin(), allowed.end(), name) != allowed.end())
            continue;
        addError (result, where, "unknown key '" + name + "'");
    }
}

Argb readColour (const juce::var& value, Argb fallback)
{
    // Only an absent value or a JSON null keeps the fallback. Text without hex digits does not: it
    // reads as 0 and leaves this method as opaque black.
    if (value.isVoid() || value.isUndefined())
        return fallback;
    auto text = value.toString();
    while (text.startsWithChar ('#'))
        text = text.substring (1);
    auto argb = static_cast<Argb> (text.getHexValue32());
    // Six digits carry no alpha, so full opacity is added and "#102030" becomes 0xff102030. Eight
    // digits keep their own, so "#80102030" stays 0x80102030.
    if (text.length() < 7)
        argb |= 0xff000000u;
    return argb;
}

Point readPoint (const juce::var& value)
{
    const auto* array = value.getArray();
    if (array == nullptr || array->size() != 2)
        return {};
    return { toInt ((*array)[0]), toInt ((*array)[1]) };
}

bool hasKey (const juce::var& object, const char* key)
{
    // A value that is not an object has no keys, so the readers built on this answer their
    // fallback for it.
    auto* dynamic = object.getDynamicObject();
    return dynamic != nullptr && dynamic->getProperties().contains (key);
}

void readFloat (const juce::var& object, const char* key, float& target)
{
    // A key that is present writes the target even if its value converts to 0, as text without a
    // number does.
    if (hasKey (object, key))
        target = toFloat (object[key]);
}

std::vector<juce::var> objectList (const juce::var& value)
{
    // An array counts as an object to juce::var, so it is asked about first.
    if (const auto* array = value.getArray())
    {
        // Copying a var shares the object it refers to, so the list holds references to the parsed
        // objects, not clones of them.
        std::vector<juce::var> objects;
        for (const auto& item : *array)
            if (item.getDynamicObject() != nullptr)
                objects.push_back (item);
        return objects;
    }
    if (value.getDynamicObject() != nullptr)
        return { value };
    return {};
}

std::string textOf (const juce::var& object, const char* key, const std::string& fallback)
{
    return hasKey (object, key) ? object[key].toString().toStdString() : fallback;
}

int intOf (const juce::var& object, const char* key, int fallback)
{
    // The fallback covers only a missing key: a present value of "abc" gives 0.
    return hasKey (object, key) ? toInt (object[key]) : fallback;
}

double doubleOf (const juce::var& object, const char* key, double fallback)
{
    return hasKey (object, key) ? toDouble (object[key]) : fallback;
}

bool boolOf (const juce::var& object, const char* key, bool fallback)
{
    if (! hasKey (object, key))
        return fallback;
    const auto& value = object[key];
    // Text is true when it reads as a number other than 0 or spells "true" in any case: "1", "0.5"
    // and " TRUE " are true, while "0", "yes" and empty text are false.
    if (value.isString())
        return toDouble (value) != 0.0 || value.toString().trim().equalsIgnoreCase ("true");
    return static_cast<bool> (value);
}

std::vector<std::string> textList (const juce::var& value)
{
    std::vector<std::string> texts;
    if (const auto* array = value.getArray())
        for (const auto& item : *array)
            texts.push_back (item.toString().toStdString());
    return texts;
}

std::vector<int> intList (const juce::var& value)
{
    std::vector<int> numbers;
    if (const auto* array = value.getArray())
        for (const auto& item : *array)
            numbers.push_back (toInt (item));
    return numbers;
}

bool isNumberArray (const juce::var& value, int n)
{
    const auto* array = value.getArray();
    if (array == nullptr || array->size() != n)
        return false;
    // Stricter than toInt and toFloat, which convert text and booleans: [1, "2"] and [1, true] are
    // refused here.
    return std::all_of (array->begin(), array->end(),
                        [] (const juce::var& item) { return item.isInt() || item.isInt64() || item.isDouble(); });
}
} // namespace halvek::drums::skin
