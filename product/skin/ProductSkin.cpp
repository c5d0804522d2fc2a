// Writing the product skin folder.
#include "product/skin/ProductSkin.h"

#include "KiruSkinTemplate.h"
#include "core/platform/SafeFileWrite.h"
#include "editor/look/Palette.h"
#include "editor/look/fonts/EmbeddedFonts.h"
#include "product/skin/ArtSet.h"
#include "product/skin/SkinComposer.h"

#include <stdexcept>

namespace kiru
{
namespace
{
[[noreturn]] void fail (const juce::File& file, const std::string& what)
{
    throw std::runtime_error (file.getFullPathName().toStdString() + ": " + what);
}

// A string comes out quoted and escaped, which is why describe also uses this for property names.
juce::String oneLine (const juce::var& value)
{
    return juce::JSON::toString (value, true);
}

// Element lists with one element a line, so that the written description reads like the template.
juce::String elementLines (const juce::var& elements, const juce::String& indent)
{
    juce::StringArray lines;
    // A value that is not an array is written as an empty list, which is still valid JSON.
    if (const auto* items = elements.getArray())
        for (const auto& item : *items)
            lines.add (indent + "  " + oneLine (item));
    return "[\n" + lines.joinIntoString (",\n") + "\n" + indent + "]";
}

// Builds the JSON text by hand for its layout alone: names, values and their order stay as they
// are in the object. Only "overlay" and each page's "elements" are split into lines; the rest goes
// through oneLine.
juce::String describe (const juce::var& skin)
{
    juce::StringArray top;
    if (auto* root = skin.getDynamicObject())
        for (const auto& [name, value] : root->getProperties())
        {
            auto line = "  " + oneLine (name.toString()) + ": ";
            if (name.toString() == "overlay")
                line << elementLines (value, "  ");
            else if (name.toString() == "pages" && value.isArray())
            {
                juce::StringArray pages;
                for (const auto& page : *value.getArray())
                {
                    juce::StringArray parts;
                    // A page that is not an object is written as {}, so the number of pages is
                    // kept.
                    if (auto* fields = page.getDynamicObject())
                        for (const auto& [key, field] : fields->getProperties())
                            parts.add (oneLine (key.toString()) + ": " +
                                       (key.toString() == "elements" ? elementLines (field, "    ") : oneLine (field)));
                    pages.add ("    {" + parts.joinIntoString (", ") + "}");
                }
                line << "[\n" << pages.joinIntoString (",\n") << "\n  ]";
            }
            else
                line << oneLine (value);
            top.add (line);
        }
    return "{\n" + top.joinIntoString (",\n") + "\n}\n";
}

void writeBytes (const juce::File& file, const void* data, std::size_t size)
{
    if (! file.getParentDirectory().createDirectory())
        fail (file, "cannot create its folder");
    if (const auto written = halvek::platform::replaceFileSafely (file, data, size); written.failed())
        throw std::runtime_error (written.getErrorMessage().toStdString());
}
} // namespace

juce::var productSkinTemplate()
{
    // The length is a limit in characters, and UTF-8 text never has more characters than bytes, so
    // the byte size cannot cut the text short.
    const juce::String text (juce::CharPointer_UTF8 (KiruSkinTemplate::skintemplate_json), (size_t) KiruSkinTemplate::skintemplate_jsonSize);
    juce::var parsed;
    const auto result = juce::JSON::parse (text, parsed);
    // Valid JSON with another root, such as an array, is refused too, since the art and the
    // composer look up named properties in it.
    if (result.failed() || ! parsed.isObject())
        throw std::runtime_error ("skin-template.json: " + result.getErrorMessage().toStdString());
    return parsed;
}

// Each call makes new painters, owned by the caller. The regular face goes before the medium one;
// swapped, strong texts would be set in the regular face.
std::unique_ptr<skinart::ArtPainters> productArtPainters (bool ownFaces)
{
    const auto palette = halvek::derivePalette (halvek::defaultPaletteSpec());
    if (!ownFaces)
        return std::make_unique<skinart::ArtPainters> (palette);
    return std::make_unique<skinart::ArtPainters> (palette,
                                                   halvek::fonts::ownTypeface (halvek::fonts::regularData()),
                                                   halvek::fonts::ownTypeface (halvek::fonts::mediumData()));
}

void writeProductSkin (const juce::File& folder, const skinart::ArtPainters* given)
{
    const auto skinTemplate = productSkinTemplate();
    // Read before anything on disk is touched, so a bad "_art" entry throws while the earlier art
    // is still in place.
    const auto specs = skinart::artSpecs (skinTemplate);
    // Owns the painters made here until the function ends, because `painters` below is only a
    // reference. It stays null when the caller gave its own.
    const auto shared = given == nullptr ? productArtPainters (false) : nullptr;
    const auto& painters = given != nullptr ? *given : *shared;

    const auto art = folder.getChildFile ("art");
    // Clearing the folder first keeps images that the template no longer describes from staying
    // behind.
    if (art.exists() && ! art.deleteRecursively())
        fail (art, "cannot replace the old art");
    // Both sets come from the same specs, so they hold the same file names and differ only in
    // pixel size.
    skinart::writeArt (specs, painters, 1, art.getChildFile ("1x"));
    skinart::writeArt (specs, painters, 2, art.getChildFile ("2x"));

    const auto face = halvek::fonts::mediumData();
    writeBytes (folder.getChildFile ("fonts/Montserrat-Medium.ttf"), face.data, (std::size_t) face.size);

    const auto text = describe (skinart::composeSkin (skinTemplate, painters.strongFace()));
    // Comes after the art and the font, so a run that fails earlier writes no new description. The
    // byte count leaves out the terminating null.
    writeBytes (folder.getChildFile ("skin.json"), text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace kiru
