// Writes the generated factory presets, their binary forms and the damaged preset files (all but
// the oversized one) into the folder given as the only argument: seeds for the preset fuzzer.
#include "presets/PresetFile.h"
#include "tests/presets/support/PresetFixtures.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: preset_seeds FOLDER\n";
        return 1;
    }
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();
    int n = 0;
    for (const auto& entry : halvek::test::factorySet())
    {
        const auto name = "factory-" + juce::String (n++);
        folder.getChildFile (name + ".xml").replaceWithData (entry.data, entry.size);
        juce::MemoryOutputStream binary;
        halvek::parsePresetXml (entry.data, entry.size).writeToStream (binary);
        folder.getChildFile (name + ".bin").replaceWithData (binary.getData(), binary.getDataSize());
    }
    for (const auto& damaged : halvek::test::damagedFiles())
        if (damaged.bytes.size() < (1u << 20))
            halvek::test::writeBytes (folder.getChildFile (damaged.name), damaged.bytes);
    return 0;
}
