// presetfixtures DIR: writes the generated factory presets and damaged preset files into DIR.
#include "tests/presets/support/PresetFixtures.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: presetfixtures DIR\n";
        return 2;
    }
    halvek::test::writeFixtures (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    return 0;
}
