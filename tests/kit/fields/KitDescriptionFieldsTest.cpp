// The processor-level keys of a kit description: which keys, in which order, from plain files and
// containers, and an empty object for anything unreadable.
#include "kit/container/KitContainerWriter.h"
#include "kit/fields/KitDescriptionFields.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace halvek::drums
{
namespace
{
constexpr const char* fullDescription = R"({
  "format": "halvek-kit", "version": 1, "name": "Grande",
  "keyColours": { "kick": "red" },
  "returns": [ { "id": "room", "readOffsetDb": -2.5, "levelOffsetDb": 1 } ],
  "startPreset": "Dry",
  "fallbackTriggers": { "rim": "snare" },
  "fallbacks": { "tom3": [ "tom2", "tom1" ] },
  "pieces": [] })";

juce::StringArray keysOf (const juce::var& fields)
{
    juce::StringArray keys;
    if (auto* object = fields.getDynamicObject())
        for (const auto& property : object->getProperties())
            keys.add (property.name.toString());
    return keys;
}

class KitDescriptionFieldsTest : public test::IsolatedTest
{
protected:
    std::string write (const std::string& name, const std::string& bytes) const
    {
        const auto path = env.root().getChildFile (name).getFullPathName().toStdString();
        EXPECT_TRUE (sampler::writeBytesToFile (path, bytes));
        return path;
    }
};

TEST_F (KitDescriptionFieldsTest, CopiesTheFiveKeysInTheirFixedOrderAndNoOthers)
{
    const auto fields = readKitDescriptionFields (write ("kit.json", fullDescription));

    EXPECT_EQ (keysOf (fields),
               juce::StringArray ({ "startPreset", "returns", "fallbacks", "fallbackTriggers", "keyColours" }));
    EXPECT_EQ (fields["startPreset"].toString(), "Dry");
    EXPECT_DOUBLE_EQ ((double) fields["returns"][0]["readOffsetDb"], -2.5);
    EXPECT_EQ (fields["fallbacks"]["tom3"][1].toString(), "tom1");
    EXPECT_EQ (fields["fallbackTriggers"]["rim"].toString(), "snare");
    EXPECT_EQ (fields["keyColours"]["kick"].toString(), "red");
}

TEST_F (KitDescriptionFieldsTest, ValuesAreCopiedWithoutCheckingTheirShape)
{
    const auto fields = readKitDescriptionFields (write ("kit.json", R"({ "returns": 7, "startPreset": [1] })"));
    EXPECT_EQ (keysOf (fields), juce::StringArray ({ "startPreset", "returns" }));
    EXPECT_EQ ((int) fields["returns"], 7);
    EXPECT_TRUE (fields["startPreset"].isArray());
}

TEST_F (KitDescriptionFieldsTest, ReadsTheKitEntryOfAPackedContainer)
{
    sampler::KitContainerWriter writer;
    writer.addEntry ("kit", fullDescription);
    const auto fields = readKitDescriptionFields (write ("Grande.hkit", writer.toKitFile()));
    EXPECT_EQ (fields["startPreset"].toString(), "Dry");
    EXPECT_EQ (keysOf (fields).size(), 5);
}

std::string repeatedText (const char* text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

TEST_F (KitDescriptionFieldsTest, AnythingUnusableGivesAnEmptyObject)
{
    const struct
    {
        const char* name;
        std::string path;
    } cases[] = {
        { "missing file", env.root().getChildFile ("none.json").getFullPathName().toStdString() },
        { "no keys", write ("plain.json", R"({ "name": "x" })") },
        { "array at the top", write ("array.json", R"([ { "startPreset": "Dry" } ])") },
        { "malformed", write ("bad.json", R"({ "startPreset": )") },
        { "binary", write ("binary.json", std::string ("\0\xff\x01", 3)) },
        { "too deeply nested", write ("deep.json", "{\"startPreset\":" + std::string (5000, '[') + std::string (5000, ']') + "}") },
        { "deep behind a quote in a single-quoted string",
          write ("quoted.json", "{\"x\": '\"', \"startPreset\":" + std::string (5000, '[') + std::string (5000, ']') + "}") },
        { "deep after stray closers", write ("closers.json", std::string (5000, ']') + std::string (5000, '[')) },
        // "\xc1\x9b" and "\xc1\x9d" are overlong forms of '[' and ']' that JUCE decodes as such.
        { "deep in overlong brackets",
          write ("overlong.json",
                 "{\"startPreset\":" + repeatedText ("\xc1\x9b", 5000) + repeatedText ("\xc1\x9d", 5000) + "}") },
        // JUCE's reader would overflow its integer sum on these (the sanitized suite traps it).
        { "an integer part of 19 digits", write ("long.json", R"({ "startPreset": "Dry", "x": 9999999999999999999 })") },
        { "a negative one before a fraction",
          write ("longfraction.json", R"({ "startPreset": "Dry", "x": -12345678901234567890.5 })") },
        { "an exponent of ten digits",
          write ("longexponent.json", R"({ "startPreset": "Dry", "x": 1e1000000000 })") },
        { "relative path", "kit.json" },
        { "empty path", "" },
        { "a folder", env.root().getFullPathName().toStdString() },
    };

    for (const auto& c : cases)
    {
        const auto fields = readKitDescriptionFields (c.path);
        ASSERT_NE (fields.getDynamicObject(), nullptr) << c.name;
        EXPECT_EQ (keysOf (fields).size(), 0) << c.name;
    }
}

TEST (KitDescriptionFieldsText, NestingUpToTheLimitIsRead)
{
    const int depth = maxKitFieldsNesting - 1;
    const auto text = "{\"startPreset\":" + std::string (depth, '[') + std::string (depth, ']') + "}";
    EXPECT_TRUE (kitDescriptionFields (text)["startPreset"].isArray());

    // Brackets inside strings do not count.
    const auto quoted = "{\"startPreset\":\"" + std::string (1000, '[') + "\"}";
    EXPECT_EQ (kitDescriptionFields (quoted)["startPreset"].toString().length(), 1000);
}

TEST (KitDescriptionFieldsText, BrokenUtf8GivesNoFields)
{
    EXPECT_EQ (kitDescriptionFields ("{\"startPreset\": \"Dr\xc3\xbc\"}")["startPreset"].toString(),
               juce::String::fromUTF8 ("Dr\xc3\xbc"));
    for (const auto* text : { "{\"startPreset\": \"\xff\xff\"}", "{\"startPreset\": \"x\"}\xe0", "mz{\xff\xff\xff" })
        EXPECT_EQ (kitDescriptionFields (text).getDynamicObject()->getProperties().size(), 0) << text;
}
} // namespace
} // namespace halvek::drums
