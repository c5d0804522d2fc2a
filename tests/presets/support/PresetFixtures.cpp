// Preset fixtures built from the preset writer's own document form, then damaged byte by byte.
#include "tests/presets/support/PresetFixtures.h"
#include "tests/support/ParamsTree.h"

#include "presets/PresetFile.h"

#include <deque>

namespace halvek::test
{
// Builds preset documents as value trees and serialises them to XML, the common source for the
// factory set and for most of the damaged files. Damaged files each carry the status that reading
// them must give, and writeFixtures puts both groups on disk. The description made here uses the
// same tag as the documents, so that the good ones match the product.
PresetSpec fixtureSpec (const juce::File& base)
{
    PresetSpec spec;
    spec.maker = "Halvek";
    spec.product = "Kiru Vazez";
    spec.tag = fixtureTag;
    spec.baseFolder = base;
    spec.pluginVersion = "1.2.3";
    return spec;
}

namespace
{
// The product goes in twice, as a property of the root and as the start of the state element's
// name: "KIRU_VAZEZ" gives "KIRU_VAZEZ_PRESET". It must therefore be usable as an XML element
// name.
juce::ValueTree documentTree (const std::string& product, const std::map<juce::String, juce::String>& fields,
                              const std::vector<std::pair<juce::String, double>>& params)
{
    juce::ValueTree root ("HALVEK_PRESET");
    root.setProperty ("formatVersion", 1, nullptr);
    root.setProperty ("product", juce::String (product), nullptr);
    juce::ValueTree state (juce::String (product) + "_PRESET");
    state.setProperty ("schemaVersion", 6, nullptr);
    juce::ValueTree fieldTree ("FIELDS");
    for (const auto& [id, value] : fields)
        fieldTree.setProperty (id, value, nullptr);
    const auto paramTree = paramsTree (params);
    juce::ValueTree kit ("KIT");
    // The kit name is repeated here from the fields. The count check is needed because at() throws
    // when the key is missing.
    kit.setProperty ("name", fields.count ("kitName") ? fields.at ("kitName") : juce::String(), nullptr);
    kit.setProperty ("version", -1, nullptr);
    state.appendChild (fieldTree, nullptr);
    state.appendChild (paramTree, nullptr);
    state.appendChild (kit, nullptr);
    root.appendChild (state, nullptr);
    return root;
}

std::string binaryOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    // The size is passed along because the stream contains zero bytes, at which a string built
    // from the pointer alone would end.
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}
} // namespace

std::string presetDocument (const std::string& product, const std::map<juce::String, juce::String>& fields,
                            const std::vector<std::pair<juce::String, double>>& params)
{
    return documentTree (product, fields, params).toXmlString().toStdString();
}

std::vector<FactoryPreset> factorySet()
{
    struct Row
    {
        const char* folder;
        const char* name;
        const char* kit;
        const char* variants;
        const char* mix;
    };
    static const Row rows[]{
        {"Kit A", "Kit A - Start", "Kit A", "", "{\"master\":0}"},
        {"Kit A", "Warm", "Kit A", "", "{\"master\":-3}"},
        {"Kit A", "Kit A - Brushes", "Kit A", "snare:brush", "{\"master\":-1}"},
        {"Kit B", "Kit B - Start", "Kit B", "", "{\"master\":0}"},
        {"", "Init", "", "", ""},
    };
    // Stable storage: the entries point into these texts for the life of the program.
    static std::deque<std::string> texts;
    std::vector<FactoryPreset> entries;
    for (const auto& row : rows)
    {
        // Only the first call fills the texts; later calls find all five and reuse them. A deque
        // keeps its elements in place when it grows at the end, whereas a vector could move the
        // strings and leave earlier entries pointing at old storage.
        if (texts.size() < std::size (rows))
            texts.push_back (presetDocument (
                fixtureTag, {{"kitName", row.kit}, {"variants", row.variants}, {"mix", row.mix}}));
        const auto& text = texts[entries.size()];
        entries.push_back ({row.folder, row.name, text.data(), text.size()});
    }
    return entries;
}

std::vector<DamagedFile> damagedFiles()
{
    const auto good = presetDocument (fixtureTag, {{"kitName", "Kit A"}, {"mix", "{}"}});
    std::vector<DamagedFile> files;
    // Half of the document has no closing root tag, so it can't be parsed as XML.
    files.push_back ({"truncated.kdpreset", good.substr (0, good.size() / 2), 3});

    // A binary tree whose child count claims far more children than bytes follow.
    auto stream = binaryOf (juce::ValueTree ("HALVEK_PRESET"));
    stream.pop_back(); // the compressed child count 0 (one zero byte)
    // JUCE's compressed integer starts with its byte count: 4, then ff ff ff 7f in little-endian
    // order, which is 2147483647.
    stream += std::string ("\x04\xff\xff\xff\x7f", 5);
    files.push_back ({"bad-count.kdpreset", stream, 3});

    files.push_back ({"other-product.kdpreset", presetDocument ("OTHER_DRUMS", {{"kitName", "X"}}), 4});

    std::string large = good;
    // Blanks after the root element keep the XML well formed, so the size, one byte over the
    // limit, is the only reason to refuse it.
    large.resize ((size_t)PresetSpec::defaultMaxBytes + 1, ' ');
    files.push_back ({"large.kdpreset", large, 2});

    std::string deep = "<HALVEK_PRESET product=\"KIRU_VAZEZ\">";
    // Every element is closed again below, so the text is well formed and only its depth of 71
    // levels with the root stands out.
    for (int i = 0; i < 70; ++i)
        deep += "<a>";
    for (int i = 0; i < 70; ++i)
        deep += "</a>";
    deep += "</HALVEK_PRESET>";
    files.push_back ({"deep.kdpreset", deep, 3});

    auto badText = good;
    const auto at = badText.find ("Kit A");
    // Replaces exactly the five bytes of "Kit A"; the markup around them stays intact, so the
    // invalid bytes are the only damage.
    badText.replace (at, 5, "Kit \xc0\xbc");
    files.push_back ({"bad-utf8.kdpreset", badText, 3});

    files.push_back ({"no-state.kdpreset", "<HALVEK_PRESET product=\"KIRU_VAZEZ\"/>", 3});
    files.push_back ({"garbage.kdpreset", std::string ("\x01\x02garbage", 9), 3});
    files.push_back ({"empty.kdpreset", std::string(), 3});
    return files;
}

bool writeBytes (const juce::File& file, const std::string& bytes)
{
    // deleteFile also succeeds when there is no file, so this works for a new path as well as for
    // replacing a file that has content.
    if (bytes.empty())
        return file.deleteFile() && file.create().wasOk();
    return file.replaceWithData (bytes.data(), bytes.size());
}

void writeFixtures (const juce::File& folder)
{
    folder.createDirectory();
    for (const auto& entry : factorySet())
    {
        // A preset without a folder, such as "Init", goes directly into the target folder; the
        // others get a subfolder named after their kit.
        const auto sub = entry.folder.isEmpty() ? folder : folder.getChildFile (entry.folder);
        sub.createDirectory();
        sub.getChildFile (entry.name + ".kdpreset").replaceWithData (entry.data, entry.size);
    }
    const auto damaged = folder.getChildFile ("damaged");
    damaged.createDirectory();
    for (const auto& file : damagedFiles())
        writeBytes (damaged.getChildFile (file.name), file.bytes);
}
} // namespace halvek::test
