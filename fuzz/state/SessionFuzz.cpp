// Feeds arbitrary bytes to the session reader: they must be refused or applied, never crash.
#include "core/state/Field.h"
#include "core/state/ValueTreeStreamCheck.h"

#include <cstddef>
#include <cstdint>

namespace
{
struct FuzzState : halvek::State
{
    FuzzState() : State ("KIRU_VAZEZ", 6, 2, 0) {}
    halvek::Field<juce::String> kitName { *this, "kitName", {}, { 1, true, true, true } };
    halvek::Field<float> level { *this, "level", 0.0f, { 1, false, true, true }, std::nullopt, std::pair { -1.0f, 1.0f } };
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    const bool wellFormed = ! halvek::checkValueTreeStream (data, size).has_value();
    FuzzState state;
    state.addSection ("KIT", {}, [] (const juce::ValueTree& t) { (void) t["name"].toString(); });
    const bool accepted = state.readSession (data, (int) size);
    if (accepted && ! wellFormed)
        __builtin_trap(); // a blob that failed its check must never be applied
    juce::MemoryBlock out;
    state.writeSession (out);
    return 0;
}
