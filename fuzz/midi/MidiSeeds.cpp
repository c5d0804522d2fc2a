// Writes the byte-level MIDI example files into the folder given as the only argument: seeds for
// the MIDI reader's fuzzer.
#include "grooves/testing/MidiBytes.h"

#include <fstream>
#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: midi_seeds FOLDER\n";
        return 1;
    }
    for (const auto& [name, bytes] : halvek::drums::testing::exampleMidiFiles())
    {
        std::ofstream out (std::string (argv[1]) + "/" + name, std::ios::binary);
        out << bytes;
        if (!out)
        {
            std::cerr << argv[1] << "/" << name << ": cannot write\n";
            return 1;
        }
    }
    return 0;
}
