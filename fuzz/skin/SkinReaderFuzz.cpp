// Fuzzes the skin description reader: any text becomes a skin and messages, never a crash, and
// nothing it keeps leaves the bounds of a showable skin (canvas, positions and sizes, font sizes,
// frame counts, expression lengths). The skin folder holds one image and one include, so that the
// file paths are exercised too.
#include "core/platform/TextFile.h"
#include "skin/model/Repeat.h"
#include "skin/model/SkinLimits.h"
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
    if (!text)
        return 0;
    namespace skin = halvek::drums::skin;
    const auto result = skin::parseSkin (*text, skinFolder());
    const auto& model = result.skin;
    if (model.scale < 1 || model.scale > 4 || model.canvasWidth > skin::maxSkinExtent ||
        model.canvasHeight > skin::maxSkinExtent)
        __builtin_trap();
    if (model.style.menuFontSize > skin::maxSkinFontSize || model.style.valueFontSize > skin::maxSkinFontSize)
        __builtin_trap();
    for (const auto& [name, art] : model.images)
        if (art.frames < 1 || art.frames > skin::maxImageFrames)
            __builtin_trap();
    const auto checkElement = [] (const skin::Element& e)
    {
        if (!skin::rectInRange (e.rect) || !skin::pointInRange (e.at) || !skin::sizeInRange (e.size) ||
            !(e.fontSize <= skin::maxSkinFontSize) || skin::expressionTooLarge (e.visibleWhen, "") ||
            skin::expressionTooLarge (e.moveWhen, ""))
            __builtin_trap();
    };
    for (const auto& page : model.pages)
        for (const auto& element : page.elements)
        {
            checkElement (element);
            for (const auto& inner : element.templateElements)
                checkElement (inner);
        }
    // Expanding what was read is what the view does next.
    const std::vector<halvek::drums::skin::RepeatItem> items{{"kick", "Kick"}, {"${id}", "${index}"}};
    for (const auto& page : result.skin.pages)
        for (const auto& element : page.elements)
            if (element.type == "repeat")
                (void)halvek::drums::skin::expandRepeat (element, items);
    return 0;
}
