// The command-line rule every program of the build keeps: "--help" (or "-h") prints the program's
// usage on standard output and ends it; an option that is not the program's is refused with an
// error and the usage on standard error. Both are decided before the program reads or writes
// anything. Header only, so that every program can use it whatever it links.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace halvek::platform
{
struct ProgramOptions
{
    // The usage text, "usage: " and the program's synopsis, more lines when it needs them.
    const char* usage = "";
    // Options that stand alone ("--outputs").
    std::initializer_list<std::string_view> flags = {};
    // Options that take the next argument as their value ("--rate 48000"); one that ends in "="
    // takes its value joined to it ("--block=512").
    std::initializer_list<std::string_view> valued = {};
};

// -1: go on. 0: "--help" or "-h" was given and the usage printed. 2: an unknown option was given
// (or a valued option without its value), and the error and the usage printed. Arguments after
// "--" and a lone "-" are never options, and neither is a negative number.
inline int checkProgramArguments (int argc, const char* const* argv, const ProgramOptions& options)
{
    const auto isNumber = [] (std::string_view text)
    {
        if (text.size() < 2 || text[0] != '-')
            return false;
        bool digit = false;
        for (const char c : text.substr (1))
        {
            if (c >= '0' && c <= '9')
                digit = true;
            else if (c != '.')
                return false;
        }
        return digit;
    };
    const auto isOption = [&] (std::string_view text)
    { return text.size() > 1 && text[0] == '-' && !isNumber (text); };

    for (int i = 1; i < argc; ++i)
    {
        const std::string_view argument = argv[i];
        if (argument == "--")
            break;
        if (argument == "--help" || argument == "-h")
        {
            std::fputs (options.usage, stdout);
            std::fputs ("\n", stdout);
            return 0;
        }
    }

    const auto refuse = [&] (std::string_view argument, const char* problem)
    {
        std::fprintf (stderr, "%.*s: %s\n%s\n", (int)argument.size(), argument.data(), problem,
                      options.usage);
        return 2;
    };
    for (int i = 1; i < argc; ++i)
    {
        const std::string_view argument = argv[i];
        if (argument == "--")
            break;
        if (!isOption (argument))
            continue;
        bool known = false;
        for (const auto flag : options.flags)
            known = known || argument == flag;
        for (const auto option : options.valued)
        {
            if (option.ends_with ('=') ? argument.starts_with (option) : argument == option)
            {
                if (!option.ends_with ('=') && i + 1 >= argc)
                    return refuse (argument, "needs a value");
                i += option.ends_with ('=') ? 0 : 1;
                known = true;
                break;
            }
        }
        if (!known)
            return refuse (argument, "unknown option");
    }
    return -1;
}
} // namespace halvek::platform
