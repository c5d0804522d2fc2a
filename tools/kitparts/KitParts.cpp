// kitparts KIT_FILE OUT_DIR --name NAME [--label L] [--version V] [--part-size BYTES]
// [--key-file FILE]: cuts a packed kit into ".hpart" parts under OUT_DIR/parts/ and writes the
// kit's entry into the format-2 catalogue OUT_DIR/content-v26.json (a second run with another kit
// adds its entry; the same name, edition and version is replaced). The parts are plain; the
// program seals the kit file it assembles from them. Content keys, to read a sealed kit, as the
// program takes them: the key file named by HALVEK_CONTENT_KEY_FILE, else by --key-file.
#include "content/downloads/KitCutter.h"
#include "content/downloads/KitFileFormat.h"

#include "core/platform/SafeFileWrite.h"
#include "kit/seal/ContentKeyFile.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

using namespace halvek::drums::content;

namespace
{
// The usage text and the output path both take the catalogue's name from here, so the help stays
// right if it changes.
constexpr const char* catalogueName = "content-v26.json";

// The caller picks the stream: stdout when help was asked for, stderr after a mistake.
void printUsage (std::FILE* to)
{
    // The values after the text fill its placeholders by position: the catalogue's name, the
    // default version, the default part size, then the largest one allowed. A placeholder added or
    // moved in the text needs its value moved with it.
    std::fprintf (to,
                  "usage: kitparts KIT_FILE OUT_DIR --name NAME [--label L] [--version V] [--part-size BYTES]"
                  " [--key-file FILE]\n"
                  "  Cuts a packed kit into parts under OUT_DIR/parts/ and adds its entry to the catalogue\n"
                  "  OUT_DIR/%s (store \"parts/\", edition \"full\"). The version is %d and the label the\n"
                  "  kit's own (else \"1.0\") unless given; parts hold at most %" PRIu64
                  " bytes unless given\n"
                  "  (at most %" PRIu64 "; a larger sample takes a part of its own). A sealed kit is read\n"
                  "  with the content keys of the file HALVEK_CONTENT_KEY_FILE names, else of --key-file.\n",
                  catalogueName, catalogueContentVersion, defaultPartSize, maxPartBytes);
}

// Returns 2 so that main can hand it straight on as the exit status; failures after the arguments
// are accepted give 1 instead.
int usageError (const std::string& problem)
{
    std::fprintf (stderr, "kitparts: %s\n", problem.c_str());
    printUsage (stderr);
    return 2;
}

// Gives a number only when the whole text is one. std::from_chars takes no leading space or "+",
// ignores the locale, and reports a value too large for Number as an error instead of wrapping it.
// A "-" is refused for unsigned types.
template <typename Number> std::optional<Number> parseNumber (const std::string& text)
{
    Number value{};
    const auto* end = text.data() + text.size();
    const auto [at, error] = std::from_chars (text.data(), end, value);
    // "12k" reads as 12 but stops at the "k", short of the end, so it is refused and not cut down
    // to 12.
    if (text.empty() || error != std::errc() || at != end)
        return std::nullopt;
    return value;
}

struct Arguments
{
    // An empty keyFile means that --key-file was not given; main passes it on as it is.
    std::string kitPath, outPath, keyFile;
    CutOptions options;
};

// Every argument is checked before anything is read or written.
std::optional<std::string> parseArguments (int argc, char** argv, Arguments& out)
{
    // Options may stand before, between or after the two paths. A lone "-" counts as a path;
    // longer arguments that begin with "-" must be known options.
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const bool takesValue = argument == "--name" || argument == "--label" || argument == "--version" ||
                                argument == "--part-size" || argument == "--key-file";
        // This check keeps each argv[++i] below inside the array. The next argument is taken as
        // the value even if it looks like an option itself.
        if (takesValue && i + 1 >= argc)
            return argument + " needs a value";
        if (argument == "--name")
            out.options.name = argv[++i];
        else if (argument == "--label")
            out.options.label = argv[++i];
        else if (argument == "--key-file")
            out.keyFile = argv[++i];
        else if (argument == "--version")
        {
            const auto version = parseNumber<int> (argv[++i]);
            // Zero, negative numbers, trailing characters and values too large for an int all end
            // here.
            if (!version || *version < 1)
                return std::string ("--version takes a whole number above 0");
            out.options.version = *version;
        }
        else if (argument == "--part-size")
        {
            const auto size = parseNumber<std::uint64_t> (argv[++i]);
            // The has-value test must come first, since the other two read the number. Both 1 and
            // maxPartBytes itself are accepted.
            if (!size || *size == 0 || *size > maxPartBytes)
                return "--part-size takes a number of bytes from 1 to " + std::to_string (maxPartBytes);
            out.options.partSize = *size;
        }
        else if (argument.size() > 1 && argument[0] == '-')
            return "unknown option " + argument;
        else
            positional.push_back (argument);
    }
    // These checks wait for the end of the loop because the order of arguments is free. A bad
    // option is therefore reported before a missing path or name.
    if (positional.size() != 2)
        return std::string ("takes a kit file and an output folder");
    // Tested ahead of the name rule, so a forgotten --name gets its own message and not a
    // complaint about an empty name.
    if (out.options.name.empty())
        return std::string ("--name is required");
    if (!isCatalogueName (out.options.name))
        return out.options.name + ": not a kit name (1 to 64 letters, digits, \"_\" or \"-\")";
    out.kitPath = positional[0];
    out.outPath = positional[1];
    return std::nullopt;
}
} // namespace

int main (int argc, char** argv)
{
    // Help is looked for before any other check, so it is printed with status 0 even when the rest
    // of the command line is wrong.
    for (int i = 1; i < argc; ++i)
        if (std::string (argv[i]) == "--help" || std::string (argv[i]) == "-h")
        {
            printUsage (stdout);
            return 0;
        }
    Arguments arguments;
    if (const auto problem = parseArguments (argc, argv, arguments))
        return usageError (*problem);

    try
    {
        // The keys must be loaded before cutKit reads the kit, as a sealed one cannot be read
        // without them.
        halvek::sampler::loadContentKeys (arguments.keyFile);

        // The folders are made once the kit is known to cut: a refusal writes nothing.
        const auto out =
            juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (arguments.outPath));
        const auto catalogue = out.getChildFile (catalogueName);
        // Read before the cut, so that an exception here ends the run while no part has been cut.
        const auto existing = readCatalogueFile (catalogue);

        // The parts are cut before the catalogue is touched: if cutting throws, the old catalogue
        // stays and names no part of the failed run.
        const auto kit = cutKit (arguments.kitPath, out.getChildFile ("parts"), arguments.options,
                                 [] (const CutPart& part) {
                                     std::printf ("part %s %" PRIu64 " bytes\n", part.id.c_str(), part.bytes);
                                 });
        const auto text = catalogueWithEntry (existing, arguments.options, kit);
        // The failure comes back as a result, so it is turned into an exception to reach the same
        // message and exit status as the others.
        if (const auto result = halvek::platform::replaceFileSafely (catalogue, text.data(), text.size());
            result.failed())
            throw std::runtime_error (result.getErrorMessage().toStdString());

        // Adds up the sizes of the parts: three parts of 100, 100 and 40 bytes are reported as
        // 240.
        std::uint64_t total = 0;
        for (const auto& part : kit.parts)
            total += part.bytes;
        // The label comes from the cut kit and not from the options, where it is empty if --label
        // was not given.
        std::printf ("kit %s, label %s, version %d: %zu parts, %" PRIu64 " bytes\n",
                     arguments.options.name.c_str(), kit.label.c_str(), arguments.options.version,
                     kit.parts.size(), total);
        std::printf ("catalogue %s\n", catalogue.getFullPathName().toRawUTF8());
        return 0;
    }
    catch (const std::exception& e)
    {
        // Parts already reported on stdout may precede this message.
        std::fprintf (stderr, "kitparts: %s\n", e.what());
        return 1;
    }
}
