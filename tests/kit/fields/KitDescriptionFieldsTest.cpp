// The processor-level keys of a kit description: which keys, in which order, the scan of a valid
// description against JUCE's parse of all of it, and an empty object for anything unusable.
#include "kit/fields/KitDescriptionFields.h"

#include <gtest/gtest.h>

namespace halvek::drums
{
namespace
{
// Holds the five copied keys among others that must be left out. They stand here in a different
// order from the result: keyColours is first here and last there, so copying in text order would
// fail.
constexpr const char* fullDescription = R"({
  "format": "halvek-kit", "version": 1, "name": "Grande",
  "keyColours": { "kick": "red" },
  "returns": [ { "id": "room", "readOffsetDb": -2.5, "levelOffsetDb": 1 } ],
  "startPreset": "Dry",
  "fallbackTriggers": { "rim": "snare" },
  "fallbacks": { "tom3": [ "tom2", "tom1" ] },
  "pieces": [] })";

// Gives an empty list both for an object without keys and for a var that is no object, so a test
// that must tell these apart checks getDynamicObject() itself.
juce::StringArray keysOf (const juce::var& fields)
{
    juce::StringArray keys;
    if (auto* object = fields.getDynamicObject())
        for (const auto& property : object->getProperties())
            keys.add (property.name.toString());
    return keys;
}

// Comparing the JSON text covers nested values and the order of the keys in one step.
juce::String asText (const juce::var& fields) { return juce::JSON::toString (fields, true); }

TEST (KitDescriptionFields, CopiesTheFiveKeysInTheirFixedOrderAndNoOthers)
{
    const auto fields = kitDescriptionFieldsOfValidJson (fullDescription);

    // The list comparison is sensitive to order, so it checks the fixed order as well as the
    // absence of "format", "name" and "pieces".
    EXPECT_EQ (keysOf (fields),
               juce::StringArray ({ "startPreset", "returns", "fallbacks", "fallbackTriggers", "keyColours" }));
    EXPECT_EQ (fields["startPreset"].toString(), "Dry");
    EXPECT_DOUBLE_EQ ((double) fields["returns"][0]["readOffsetDb"], -2.5);
    EXPECT_EQ (fields["fallbacks"]["tom3"][1].toString(), "tom1");
    EXPECT_EQ (fields["fallbackTriggers"]["rim"].toString(), "snare");
    EXPECT_EQ (fields["keyColours"]["kick"].toString(), "red");
}

TEST (KitDescriptionFields, ValuesAreCopiedWithoutCheckingTheirShape)
{
    const auto fields = kitDescriptionFieldsOfValidJson (R"({ "returns": 7, "startPreset": [1] })");
    // The text has "returns" first, yet "startPreset" leads the result. A number and an array pass
    // through although fullDescription has an array and a string there.
    EXPECT_EQ (keysOf (fields), juce::StringArray ({ "startPreset", "returns" }));
    EXPECT_EQ ((int) fields["returns"], 7);
    EXPECT_TRUE (fields["startPreset"].isArray());
}

// The scan of a valid description gives what juce::JSON gives parsing all of it.
TEST (KitDescriptionFields, TheScanGivesWhatParsingTheWholeTextGives)
{
    const struct
    {
        std::string text;
        // Stated separately because two empty results would also compare equal.
        int keys;
    } cases[] = {
        { fullDescription, 5 },
        { R"({ "startPreset": "First", "name": "x", "startPreset": "Last" })", 1 },
        { R"({ "start\u0050reset": "Escaped", "key\u0043olours": { "kick": "blue" } })", 2 },
        { R"({ "pieces": [ { "startPreset": "inner" } ], "name": { "returns": [] } })", 0 },
        { R"({ "name": "}\",{\"startPreset\": 1", "startPreset": "a,b}c:d]\\" })", 1 },
        { R"({ "startPreset": "Dr\u00fc \ud83e\udd41 Trés", "fallbacks": { "x": [ "\n\t\/" ] } })", 2 },
        { R"({ "returns": [ 0, -1, 2147483648, -9007199254740993, 0.5, -2.5e-3, 1E2, 1e308 ] })", 1 },
        { R"({ "keyColours": { }, "fallbackTriggers": [ ], "startPreset": null, "fallbacks": true })", 4 },
        { "{\n\t\"startPreset\"\r\n:\n\"Dry\"\n}", 1 },
        { R"({})", 0 },
        { R"([ { "startPreset": "Dry" } ])", 0 },
        { R"("startPreset")", 0 },
    };
    for (const auto& c : cases)
    {
        const auto scanned = kitDescriptionFieldsOfValidJson (c.text);
        EXPECT_EQ (asText (scanned), asText (kitDescriptionFields (c.text))) << c.text;
        EXPECT_EQ (keysOf (scanned).size(), c.keys) << c.text;
    }
}

// Members the keys do not name never reach juce::JSON, so values it refuses there (an integer part
// beyond 64 bits, a NUL escape) no longer hide the keys.
TEST (KitDescriptionFields, ValuesJuceRefusesElsewhereDoNotHideTheKeys)
{
    // 9999999999999999999 is above the signed 64-bit maximum of 9223372036854775807. Each text
    // goes through both functions: the full parse yields no keys, the scan still finds "Dry".
    for (const std::string text : { R"({ "startPreset": "Dry", "x": 9999999999999999999 })",
                                    R"({ "name": "a\u0000b", "startPreset": "Dry" })" })
    {
        EXPECT_EQ (keysOf (kitDescriptionFields (text)).size(), 0) << text;
        EXPECT_EQ (kitDescriptionFieldsOfValidJson (text)["startPreset"].toString(), "Dry") << text;
    }
    // In a key's own value they still give no fields.
    EXPECT_EQ (keysOf (kitDescriptionFieldsOfValidJson (R"({ "startPreset": [ 9999999999999999999 ] })")).size(), 0);
}

// The std::string fill constructor repeats a single char, while an overlong bracket takes two
// bytes.
std::string repeatedText (const char* text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

TEST (KitDescriptionFields, AnythingUnusableGivesAnEmptyObject)
{
    const struct
    {
        // Identifies the case in a failure message, since the text itself may be binary or
        // thousands of brackets long.
        const char* name;
        // A std::string with an explicit length keeps the leading NUL of the binary case, which a
        // C string would end at.
        std::string text;
    } cases[] = {
        { "no keys", R"({ "name": "x" })" },
        { "array at the top", R"([ { "startPreset": "Dry" } ])" },
        { "malformed", R"({ "startPreset": )" },
        { "binary", std::string ("\0\xff\x01", 3) },
        { "empty", "" },
        { "too deeply nested", "{\"startPreset\":" + std::string (5000, '[') + std::string (5000, ']') + "}" },
        { "deep behind a quote in a single-quoted string",
          "{\"x\": '\"', \"startPreset\":" + std::string (5000, '[') + std::string (5000, ']') + "}" },
        { "deep after stray closers", std::string (5000, ']') + std::string (5000, '[') },
        // "\xc1\x9b" and "\xc1\x9d" are overlong forms of '[' and ']' that JUCE decodes as such.
        { "deep in overlong brackets",
          "{\"startPreset\":" + repeatedText ("\xc1\x9b", 5000) + repeatedText ("\xc1\x9d", 5000) + "}" },
        // JUCE's reader would overflow its integer sum on these (the sanitized suite traps it).
        { "an integer part of 19 digits", R"({ "startPreset": "Dry", "x": 9999999999999999999 })" },
        { "a negative one before a fraction", R"({ "startPreset": "Dry", "x": -12345678901234567890.5 })" },
        { "an exponent of ten digits", R"({ "startPreset": "Dry", "x": 1e1000000000 })" },
    };

    for (const auto& c : cases)
    {
        const auto fields = kitDescriptionFields (c.text);
        // Needed before the key count: keysOf would return an empty list for a void var as well,
        // and callers are promised an object.
        ASSERT_NE (fields.getDynamicObject(), nullptr) << c.name;
        EXPECT_EQ (keysOf (fields).size(), 0) << c.name;
    }
}

TEST (KitDescriptionFields, NestingUpToTheLimitIsRead)
{
    // The outer object takes one level, so this many arrays inside it reach exactly
    // maxKitFieldsNesting.
    const int depth = maxKitFieldsNesting - 1;
    const auto text = "{\"startPreset\":" + std::string (depth, '[') + std::string (depth, ']') + "}";
    EXPECT_TRUE (kitDescriptionFields (text)["startPreset"].isArray());

    // Brackets inside strings do not count.
    const auto quoted = "{\"startPreset\":\"" + std::string (1000, '[') + "\"}";
    // The 1000 brackets are plain characters of the value, so the full length must come back.
    EXPECT_EQ (kitDescriptionFields (quoted)["startPreset"].toString().length(), 1000);
}

TEST (KitDescriptionFields, BrokenUtf8GivesNoFields)
{
    // The two bytes c3 bc are a well-formed sequence, the counterpart to the broken ones below.
    // fromUTF8 is needed for the expected text because the plain juce::String constructor expects
    // ASCII.
    EXPECT_EQ (kitDescriptionFields ("{\"startPreset\": \"Dr\xc3\xbc\"}")["startPreset"].toString(),
               juce::String::fromUTF8 ("Dr\xc3\xbc"));
    // The byte ff never occurs in UTF-8, and e0 opens a three-byte sequence that is cut off here.
    // The second text shows that a bad byte after a complete object still discards its fields.
    for (const auto* text : { "{\"startPreset\": \"\xff\xff\"}", "{\"startPreset\": \"x\"}\xe0", "mz{\xff\xff\xff" })
        EXPECT_EQ (kitDescriptionFields (text).getDynamicObject()->getProperties().size(), 0) << text;
}
} // namespace
} // namespace halvek::drums
