// Writing, reading, parsing and checking preset documents.
#include "presets/PresetFile.h"

#include "core/platform/SafeFileWrite.h"
#include "core/platform/StrictUtf8.h"
#include "core/platform/TextFile.h"
#include "core/platform/XmlTreeFile.h"
#include "core/state/ValueTreeStreamCheck.h"

namespace halvek
{
// Writes preset documents and turns files or memory blocks back into checked results. Reading runs
// in stages: the file is loaded under the size cap, parsePresetXml makes a tree from the bytes,
// and presetFromTree decides whether that tree is a preset of this product. Factory presets enter
// at the second stage, as they are already in memory. Failures on the read path travel as a
// status, which presetStatusText turns into words.
juce::String presetStatusText (int status)
{
    switch (status)
    {
    case PresetReadResult::ok:
        return {};
    case PresetReadResult::missing:
        return "The preset file no longer exists.";
    case PresetReadResult::tooLarge:
        return "The file is too large to be a preset.";
    case PresetReadResult::otherProduct:
        return "That preset belongs to another plugin.";
    // Covers notAPreset and any number that is no known status.
    default:
        return "The file is not a valid preset.";
    }
}

juce::Identifier presetTypeOf (const PresetSpec& spec)
{
    return spec.tag + "_PRESET";
}

juce::Result writePresetFile (const PresetSpec& spec, const juce::File& target, const juce::ValueTree& state,
                              const juce::ValueTree& meta)
{
    juce::ValueTree root ("HALVEK_PRESET");
    root.setProperty ("formatVersion", 1, nullptr);
    root.setProperty ("product", spec.tag, nullptr);
    if (spec.pluginVersion.isNotEmpty())
        root.setProperty ("pluginVersion", spec.pluginVersion, nullptr);
    // A tree can have only one parent, and the caller's trees may already sit in another document,
    // so copies are appended.
    if (meta.isValid())
        root.appendChild (meta.createCopy(), nullptr);
    root.appendChild (state.createCopy(), nullptr);

    const auto xml = root.createXml();
    juce::XmlElement::TextFormat format;
    // JUCE would otherwise end lines with a carriage return and a line feed.
    format.newLineChars = "\n";
    const auto text = xml != nullptr ? xml->toString (format) : juce::String();
    // Filled in by the write, so that a file that could not be created gets its own message.
    auto failedStep = platform::WriteStep::write;
    if (const auto written = platform::replaceFileSafely (target, text, 0666, &failedStep); written.failed())
    {
        if (failedStep == platform::WriteStep::create)
            return juce::Result::fail ("Couldn't create a file in " +
                                       target.getParentDirectory().getFullPathName() + " (no write access?)");
        // Keeps only the reason behind the last ": " of the error; an error without one is shown
        // whole.
        return juce::Result::fail ("Couldn't save " + target.getFileName() + " (" +
                                   written.getErrorMessage().fromLastOccurrenceOf (": ", false, false) + ")");
    }
    return juce::Result::ok();
}

PresetReadResult readPresetFile (const PresetSpec& spec, const juce::File& file)
{
    PresetReadResult result;
    // userPresetFile answers a refused path with an empty file, which ends here as missing.
    if (file == juce::File())
    {
        result.status = PresetReadResult::missing;
        return result;
    }
    const auto read = platform::readWholeFile (file, spec.maxBytes());
    if (!read.bytes.has_value())
    {
        // Every read problem other than the size counts as missing.
        result.status = read.kind == platform::WholeFile::Problem::tooLarge ? PresetReadResult::tooLarge
                                                                             : PresetReadResult::missing;
        return result;
    }
    return presetFromTree (spec, parsePresetXml (read.bytes->data(), read.bytes->size()));
}

juce::ValueTree parsePresetXml (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    std::size_t start = 0;
    if (size >= 3 && static_cast<unsigned char> (bytes[0]) == 0xEF)
        start = 3;
    auto first = start;
    while (first < size &&
           juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (unsigned char)bytes[first]))
        ++first;

    // The first character that is not white space picks the format. Skipping white space serves
    // this test only: the XML text still begins at start, and the binary branch gets the data from
    // its first byte.
    if (first < size && bytes[first] == '<')
    {
        const auto length = size - start;
        // String::fromUTF8 takes its length as an int and expects valid UTF-8, so both are settled
        // before the call.
        if (length > (std::size_t)std::numeric_limits<int>::max() || !isStrictUtf8 (bytes + start, length))
            return {};
        const auto text = juce::String::fromUTF8 (bytes + start, (int)length);
        const auto xml = platform::parseXmlWithin (text, maxValueTreeDepth);
        return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    }

    // The check returns a value when it finds a problem; it has to run before JUCE builds a tree
    // from the stream.
    if (checkValueTreeStream (data, size).has_value())
        return {};
    // The stream reads the caller's memory without copying it, which therefore has to stay valid
    // until the tree is built.
    juce::MemoryInputStream in (data, size, false);
    return juce::ValueTree::readFromStream (in);
}

PresetReadResult presetFromTree (const PresetSpec& spec, const juce::ValueTree& tree)
{
    PresetReadResult result;
    // The result starts as notAPreset, so the plain returns here and below report that status.
    if (!tree.isValid() || !tree.hasType ("HALVEK_PRESET"))
        return result;
    const auto product = tree["product"].toString();
    // Tested before the state element is looked up: another product's element has another name,
    // and the answer would otherwise be notAPreset. A document without a product name goes on and
    // is judged by its state element.
    if (product.isNotEmpty() && product != spec.tag)
    {
        result.status = PresetReadResult::otherProduct;
        return result;
    }
    const auto state = tree.getChildWithName (presetTypeOf (spec));
    if (!state.isValid())
        return result;
    result.status = PresetReadResult::ok;
    result.state = state.createCopy();
    result.meta = tree.getChildWithName ("META");
    result.pluginVersion = tree["pluginVersion"].toString();
    return result;
}
} // namespace halvek
