// presetinfo TAG FILE: reads a preset file as the instrument of product tag TAG would and prints
// what it holds, or "FILE: <why it is refused>" with exit status 1.
#include "core/platform/ProgramArguments.h"
#include "core/platform/TextFile.h"
#include "presets/PresetFile.h"

#include <iostream>

namespace
{
// Labels built on the spot come in as toRawUTF8() of a temporary string. The pointer lives until
// the call ends, so it must not be kept.
void print (const char* label, const juce::String& value)
{
    std::cout << label << value.toStdString() << "\n";
}

// Writes a tree's own properties on one line, in the order the tree holds them: gain 0.5 and name
// Soft give gain="0.5" name="Soft". Child trees are left out, and a tree without properties gives
// an empty text.
juce::String attributes (const juce::ValueTree& tree)
{
    juce::StringArray parts;
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        parts.add (name.toString() + "=" + tree[name].toString().quoted());
    }
    return parts.joinIntoString (" ");
}
} // namespace

int main (int argc, char** argv)
{
    constexpr const char* usage = "usage: presetinfo TAG FILE";
    if (const int code = halvek::platform::checkProgramArguments (argc, argv, {usage}); code >= 0)
        return code;
    if (argc != 3)
    {
        std::cerr << usage << "\n";
        return 2;
    }
    halvek::PresetSpec spec;
    // The tag is decoded as UTF-8 and set before the spec is used to limit and check the file.
    spec.tag = juce::String (juce::CharPointer_UTF8 (argv[1]));
    // The name is taken as the bytes given, so a file whose name is not UTF-8 opens too.
    const std::string path = argv[2];
    // The limit comes from the spec, so an oversized file is refused here, before any XML is
    // parsed.
    const auto bytes = halvek::platform::readWholeFile (path, spec.maxBytes());
    if (!bytes.bytes.has_value())
    {
        using Problem = halvek::platform::WholeFile::Problem;
        // There are just two status numbers for a failed read: anything other than a file that is
        // too large is reported with the missing status.
        const int status = bytes.kind == Problem::tooLarge ? halvek::PresetReadResult::tooLarge
                                                           : halvek::PresetReadResult::missing;
        // The standard text is used only where it fits the cause. Another read problem keeps its
        // own wording, though the status number beside it is still that of missing.
        const auto text = bytes.kind == Problem::tooLarge || bytes.kind == Problem::missing
                              ? halvek::presetStatusText (status).toStdString()
                              : bytes.problem;
        std::cerr << path << ": " << text << " (status " << status << ")\n";
        return 1;
    }
    // The size is passed along with the bytes. Parsing and checking end in one status, so the test
    // below covers both.
    const auto read = halvek::presetFromTree (spec, halvek::parsePresetXml (bytes.bytes->data(), bytes.bytes->size()));
    if (read.status != halvek::PresetReadResult::ok)
    {
        std::cerr << path << ": " << halvek::presetStatusText (read.status) << " (status " << read.status << ")\n";
        return 1;
    }
    print ("state: ", read.state.getType().toString());
    // A property that is absent reads as an empty value, so this line is printed with nothing
    // after its label.
    print ("schemaVersion: ", read.state["schemaVersion"].toString());
    if (read.pluginVersion.isNotEmpty())
        print ("pluginVersion: ", read.pluginVersion);
    if (read.meta.isValid())
        print ("meta: ", attributes (read.meta));
    // Without a FIELDS child this is an invalid tree, which has no properties, so the loop below
    // prints nothing and needs no test.
    const auto fields = read.state.getChildWithName ("FIELDS");
    for (int i = 0; i < fields.getNumProperties(); ++i)
    {
        const auto name = fields.getPropertyName (i);
        print (("field " + name.toString() + ": ").toRawUTF8(), fields[name].toString());
    }
    // Each parameter is a child tree with its id and value as properties, unlike the fields, which
    // are properties of a single tree.
    for (const auto& param : read.state.getChildWithName ("PARAMS"))
        print (("param " + param["id"].toString() + ": ").toRawUTF8(), param["value"].toString());
    // Whatever other children the state has are shown too, so a new kind of section appears
    // without a change here. Only its own properties are printed, not trees nested inside it.
    for (const auto& child : read.state)
        if (!child.hasType ("FIELDS") && !child.hasType ("PARAMS"))
            print (("section " + child.getType().toString() + ": ").toRawUTF8(), attributes (child));
    return 0;
}
