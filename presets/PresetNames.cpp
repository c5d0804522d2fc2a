// Preset name rules.
#include "presets/PresetNames.h"

#include "presets/FileNameCoding.h"

namespace halvek
{
namespace
{
// Covers 0 to 31, and 127 to 159, which are DEL and the C1 controls.
bool isControl (juce::juce_wchar c)
{
    return c < 32 || (c >= 127 && c <= 159);
}

// Gives the part a reserved name is judged by: "con .txt" becomes "con", as the space before the
// dot is dropped too.
juce::String firstPart (const juce::String& name)
{
    return name.upToFirstOccurrenceOf (".", false, false).trimEnd();
}
} // namespace

juce::String cleanPresetName (const juce::String& text)
{
    auto name = text.trim();
    // Removing a dot can expose a space and then another dot, so both loops trim again on every
    // pass: ". .Bass. ." ends as "Bass", and a name of dots alone ends empty.
    while (name.startsWith ("."))
        name = name.substring (1).trimStart();
    while (name.endsWith (".") || name.endsWith (" "))
        name = name.dropLastCharacters (1).trimEnd();
    return name;
}

bool isReservedPresetName (const juce::String& cleanedName)
{
    const auto word = firstPart (cleanedName).toUpperCase();
    if (word == "CON" || word == "PRN" || word == "AUX" || word == "NUL")
        return true;
    // The length test makes word[3] the only character left to check: "COM1" is reserved, "COM0"
    // and "COM10" are not.
    if (word.length() == 4 && (word.startsWith ("COM") || word.startsWith ("LPT")))
    {
        const auto digit = word[3];
        return digit >= '1' && digit <= '9';
    }
    return false;
}

juce::Result validatePresetName (const PresetSpec& spec, const juce::String& typedName,
                                 const juce::String& folder)
{
    const auto name = cleanPresetName (typedName);
    if (name.isEmpty())
        return juce::Result::fail ("Type a name with at least one letter or number.");
    // The check runs on the cleaned name, so a tab at either end has already been trimmed and only
    // one inside the name is refused.
    for (auto p = name.getCharPointer(); !p.isEmpty();)
        if (isControl (p.getAndAdvance()))
            return juce::Result::fail (
                "Preset names can't contain control characters such as tabs or line breaks.");
    if (isReservedPresetName (name))
        return juce::Result::fail ("\"" + firstPart (name) +
                                   "\" can't be used as a name. Choose another one.");
    // The limit applies to the encoded name plus extension in UTF-8 bytes, not to the typed
    // characters. When the folder gives no file, the name is still measured but the folder itself
    // is not refused here, so callers must test for an empty file themselves, as saveAs does.
    const auto file = presetFileForName (spec, typedName, folder);
    const auto fileName =
        file == juce::File() ? encodeFileName (name, false) + spec.extension : file.getFileName();
    if (fileName.getNumBytesAsUTF8() >= 256)
        return juce::Result::fail ("That name is too long. Choose a shorter one.");
    return juce::Result::ok();
}

juce::File presetFileForName (const PresetSpec& spec, const juce::String& typedName,
                              const juce::String& folder)
{
    // Only the typed name is cleaned and encoded; folder is joined as given and must already be in
    // the form used in ids. The "Preset" fallback serves callers that did not validate first.
    const auto encoded = encodeFileName (cleanPresetName (typedName), false);
    const auto path =
        (folder.isNotEmpty() ? folder + "/" : juce::String()) + (encoded.isEmpty() ? "Preset" : encoded);
    return userPresetFile (path, spec);
}

juce::String userPresetIdFor (const PresetSpec& spec, const juce::File& file)
{
    const auto folder = userPresetsFolder (spec);
    if (file == juce::File() || !file.isAChildOf (folder))
        return {};
    // Relative paths use the platform's separator, while ids use "/". With the extension removed,
    // the result can go back through userPresetFile to find the file.
    auto path = file.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
    if (path.endsWithIgnoreCase (spec.extension))
        path = path.dropLastCharacters (spec.extension.length());
    return path;
}

juce::String importedPresetBaseName (const juce::String& text)
{
    const auto decoded = cleanPresetName (decodeFileName (text, true));
    juce::String kept;
    for (auto p = decoded.getCharPointer(); !p.isEmpty();)
        if (const auto c = p.getAndAdvance(); !isControl (c))
            kept += juce::String::charToString (c);
    // Dropping control characters can bring a dot or space to the edge, hence the second cleaning:
    // character 1 followed by ".Bass" passes the first one unchanged, is kept as ".Bass" and ends
    // as "Bass".
    const auto name = cleanPresetName (kept);
    if (name.isEmpty())
        return "Preset";
    return encodeFileName (isReservedPresetName (name) ? name + " Preset" : name, false);
}

// Replaces character for character, so the length stays the same: "Kit: 1/2" becomes "Kit_ 1_2".
// Dots, spaces and control characters pass through unchanged, and an empty name gives an empty
// key.
juce::String kitFolderKey (const juce::String& kitName)
{
    juce::String key;
    for (auto p = kitName.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const bool unsafe = c == '?' || c == '*' || c == '<' || c == '>' || c == '|' || c == ':' ||
                            c == '/' || c == '\\' || c == '"';
        key += unsafe ? juce::String ("_") : juce::String::charToString (c);
    }
    return key;
}
} // namespace halvek
