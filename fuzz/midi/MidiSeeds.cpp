// Writes the byte-level MIDI example files into the folder given as the only argument: seeds for
// the MIDI reader's fuzzer.
#include "fuzz/support/SeedFiles.h"
#include "grooves/testing/MidiBytes.h"

int main (int argc, char** argv)
{
    return halvek::testing::writeSeedFiles (argc, argv, "midi_seeds", halvek::drums::testing::exampleMidiFiles());
}
