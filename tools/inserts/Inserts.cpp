// inserts: lists the insert kinds of the catalogue (key, name, category, version, parameter count,
// meters, asset slots, whether its module is built); `inserts KEY` prints the kind's parameter
// table; `inserts --menu` the insert menu's groups.
#include "core/platform/ProgramArguments.h"
#include "fx/catalogue/InsertCatalogue.h"
#include "fx/catalogue/InsertFactories.h"
#include "fx/catalogue/InsertMenu.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

namespace
{
using halvek::fx::InsertKind;
using halvek::fx::InsertParamSpec;

// Shortest text that reads back as the same float, independent of the locale.
std::string number (float value)
{
    // to_chars adds no terminating zero, so the string is built from the range it wrote. 32
    // characters are ample for the shortest form of a float, such as "0.1".
    char text[32];
    const auto end = std::to_chars (text, text + sizeof (text), value).ptr;
    return std::string (text, end);
}

// Values without a case of their own fall to "Utility", so a new category shows under that name
// until it is added here.
const char* categoryName (std::int32_t category)
{
    switch (category)
    {
    case InsertKind::eq:
        return "EQ";
    case InsertKind::dynamics:
        return "Dynamics";
    case InsertKind::colour:
        return "Colour";
    case InsertKind::space:
        return "Space";
    case InsertKind::amp:
        return "Amp";
    default:
        return "Utility";
    }
}

// Takes any list whose items have a string `id`, so it serves both meters and assets. Ids are
// joined by commas, and an empty list gives "-", which keeps the column from being blank.
template <typename List> std::string ids (const List& list)
{
    std::string text;
    for (const auto& item : list)
        text += (text.empty() ? "" : ",") + item.id;
    return text.empty() ? "-" : text;
}

void listKinds()
{
    // The widths here must match those of the rows below, or the headings no longer stand over
    // their columns.
    std::printf ("%-15s %-15s %-9s %-3s %-6s %-44s %-6s %s\n", "key", "name", "category", "ver", "params",
                 "meters", "assets", "module");
    for (const auto& entry : halvek::fx::insertCatalogue())
        std::printf ("%-15s %-15s %-9s %-3d %-6zu %-44s %-6s %s\n", entry.key.c_str(),
                     entry.displayName.c_str(), categoryName (entry.category), entry.version,
                     entry.params.size(), ids (entry.meters).c_str(), ids (entry.assets).c_str(),
                     halvek::fx::builtModuleFactory (entry.key) != nullptr ? "built" : "not built");
}

// Columns are separated by tabs, and "-" stands for an empty field. The number that opens a
// parameter row is its position in entry.params, counted from 0.
void printTable (const InsertKind& entry)
{
    std::printf ("%s \"%s\" (%s, version %d%s)\n", entry.key.c_str(), entry.displayName.c_str(),
                 categoryName (entry.category), entry.version, entry.upgrade != nullptr ? ", upgrades" : "");
    std::printf ("#\tid\tlabel\trange\tdefault\tunit\tchoices\tscale\tflags\toff end\n");
    for (std::size_t i = 0; i < entry.params.size(); ++i)
    {
        const auto& spec = entry.params[i];
        std::string choices;
        // Each label is quoted, so one that contains a comma or space can still be told apart:
        // "Off", "On".
        for (const auto& choice : spec.choices)
            choices += (choices.empty() ? "\"" : ", \"") + choice + "\"";
        // Only one flag is shown, and primary wins if a parameter has both.
        const char* flags = spec.primary ? "primary" : spec.advanced ? "advanced" : "-";
        const char* offEnd = spec.offEnd == InsertParamSpec::offAtMin   ? "min"
                             : spec.offEnd == InsertParamSpec::offAtMax ? "max"
                                                                        : "-";
        std::printf ("%zu\t%s\t%s\t%s .. %s\t%s\t%s\t%s\t%d\t%s\t%s\n", i, spec.id.c_str(),
                     spec.label.c_str(), number (spec.minValue).c_str(), number (spec.maxValue).c_str(),
                     number (spec.defaultValue).c_str(), spec.unit.empty() ? "-" : spec.unit.c_str(),
                     choices.empty() ? "-" : choices.c_str(), spec.scale, flags, offEnd);
    }
    // These rows open with a word where parameter rows open with a number, so the two can be told
    // apart in the same output.
    for (const auto& meter : entry.meters)
        std::printf ("meter\t%s\t%s\t%s\n", meter.id.c_str(), meter.label.c_str(), meter.unit.c_str());
    for (const auto& asset : entry.assets)
        std::printf ("asset\t%s\t%s\t%d\n", asset.id.c_str(), asset.label.c_str(), asset.kind);
}

// Keeps the menu's own order of groups and kinds. The key in brackets is what `inserts KEY`
// accepts.
void printMenu()
{
    for (const auto& group : halvek::fx::insertMenu())
    {
        std::printf ("%s\n", group.title.c_str());
        for (const auto* entry : group.kinds)
            std::printf ("  %s (%s)\n", entry->displayName.c_str(), entry->key.c_str());
    }
}
} // namespace

int main (int argc, char** argv)
{
    constexpr const char* usage = "usage: inserts [KEY | --menu]";
    if (const int code = halvek::platform::checkProgramArguments (argc, argv, {usage, {"--menu"}}); code >= 0)
        return code;
    if (argc == 1)
    {
        listKinds();
        return 0;
    }
    const std::string_view argument = argv[1];
    // The count is checked as well, so --menu with a further argument ends at the usage text.
    if (argc == 2 && argument == "--menu")
    {
        printMenu();
        return 0;
    }
    // An argument that starts with a dash is not looked up as a key and gets the usage text with
    // status 2, whereas an unknown key gets its own message and status 1.
    if (argc == 2 && !argument.starts_with ("-"))
    {
        if (const auto* entry = halvek::fx::findInsertKind (argument))
        {
            printTable (*entry);
            return 0;
        }
        std::fprintf (stderr, "%s: no such insert kind\n", argv[1]);
        return 1;
    }
    std::fprintf (stderr, "%s\n", usage);
    return 2;
}
