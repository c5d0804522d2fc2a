// Writes a few saved sessions into the folder given as the only argument: seeds for the fuzzer.
#include "core/state/Field.h"

#include <iostream>

namespace
{
// Saves one state twice as fuzzer seeds, using the same identifier, numbers and field names as the
// fuzz target's FuzzState. The first save happens before any field is set, the second after
// kitName has been set on both sides of a slot switch, so the order of the calls in main decides
// what each seed holds.
struct SeedState : halvek::State
{
    SeedState() : State ("KIRU_VAZEZ", 6, 2, 0) {}
    halvek::Field<juce::String> kitName { *this, "kitName", {}, { 1, true, true, true } };
    halvek::Field<float> level { *this, "level", 0.0f, { 1, false, true, true } };
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: session_seeds FOLDER\n";
        return 1;
    }
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    SeedState state;
    // No reader is given because this program only writes; the fuzz target registers the opposite
    // half, a reader of the same "name" property.
    state.addSection ("KIT", [] (juce::ValueTree& t) { t.setProperty ("name", "Grande", nullptr); }, {});
    juce::MemoryBlock blob;
    state.writeSession (blob);
    folder.getChildFile ("empty-session").replaceWithData (blob.getData(), blob.getSize());

    state.kitName.set ("TeskGrande");
    state.level.set (0.5f);
    state.selectSlot (1);
    state.kitName.set ("TeskGroove");
    state.writeSession (blob);
    folder.getChildFile ("two-slots").replaceWithData (blob.getData(), blob.getSize());
    return 0;
}
