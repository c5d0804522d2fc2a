// Fuzzes the skin description reader: any text becomes a skin and messages, never a crash. The
// skin folder holds one image and one include, so that the file paths are exercised too.
#include "core/platform/TextFile.h"
#include "skin/model/Repeat.h"
#include "skin/model/SkinReader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unistd.h>

namespace
{
const juce::File& skinFolder()
{
    static const auto folder = []
    {
        const auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("halvek-fuzz-skin-" + juce::String (::getpid()));
        f.createDirectory();
        f.getChildFile ("a.png").replaceWithText ("x");
        f.getChildFile ("inc.json").replaceWithText (R"({"images":{"b":{"file":"a.png","frames":4}}})");
        return f;
    }();
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = halvek::platform::utf8Text (std::string (reinterpret_cast<const char*> (data), size));
    if (! text)
        return 0;
    const auto result = halvek::drums::skin::parseSkin (*text, skinFolder());
    if (result.skin.scale < 1 || result.skin.scale > 4)
        __builtin_trap();
    // Expanding what was read is what the view does next.
    const std::vector<halvek::drums::skin::RepeatItem> items { { "kick", "Kick" }, { "${id}", "${index}" } };
    for (const auto& page : result.skin.pages)
        for (const auto& element : page.elements)
            if (element.type == "repeat")
                (void) halvek::drums::skin::expandRepeat (element, items);
    return 0;
}
