// Folder lookups following the XDG base directory rules.
#include "core/platform/Folders.h"

#include "core/platform/Environment.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace halvek::platform
{
namespace
{
// A relative value is passed over like an unset one, as the XDG rules ask. The folder is neither
// made nor checked here.
juce::File xdgFolder (const char* variable, const char* fallbackBelowHome)
{
    const auto value = environmentValue (variable);
    if (value.isNotEmpty() && juce::File::isAbsolutePath (value))
        return juce::File (value);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (fallbackBelowHome);
}
} // namespace

// A variable set to nothing looks the same as an unset one. The text is copied, so a later change
// to the environment does not reach it.
juce::String environmentValue (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? juce::String (juce::CharPointer_UTF8 (value)) : juce::String();
}

juce::File userConfigFolder()
{
    return xdgFolder ("XDG_CONFIG_HOME", ".config");
}
juce::File userCacheFolder()
{
    return xdgFolder ("XDG_CACHE_HOME", ".cache");
}
juce::File userDataFolder()
{
    return xdgFolder ("XDG_DATA_HOME", ".local/share");
}

juce::File userRuntimeFolder()
{
    const auto value = environmentValue ("XDG_RUNTIME_DIR");
    struct stat facts
    {
    };
    // lstat must come before the tests of facts, which it fills. 077 covers the bits of group and
    // others: 0700 & 077 is 0 and passes, 0750 & 077 is 050 and leads to the cache folder.
    if (value.isNotEmpty() && juce::File::isAbsolutePath (value) &&
        ::lstat (value.toRawUTF8(), &facts) == 0 && S_ISDIR (facts.st_mode) && facts.st_uid == ::geteuid() &&
        (facts.st_mode & 077) == 0)
        return juce::File (value);
    return userCacheFolder();
}

juce::File userDesktopFolder()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    juce::File desktop;
    juce::ChildProcess program;
    // An argument list: nothing is read by a shell.
    if (program.start (juce::StringArray{"xdg-user-dir", "DESKTOP"}, juce::ChildProcess::wantStdOut))
    {
        // The output is read to its end first, so the two seconds below cover only the program's
        // exit.
        const auto answer = program.readAllProcessOutput().trim();
        if (program.waitForProcessToFinish (2000) && program.getExitCode() == 0 &&
            juce::File::isAbsolutePath (answer))
            desktop = juce::File (answer);
    }
    else
        desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    // desktop is still empty when the program failed or its answer was no absolute path.
    return desktop != juce::File() && desktop.isDirectory() ? desktop : home;
}

juce::File userLockFolder()
{
    const auto runtime = environmentValue ("XDG_RUNTIME_DIR");
    const auto folder = runtime.isNotEmpty() && juce::File::isAbsolutePath (runtime)
                            ? juce::File (runtime).getChildFile ("halvek-locks")
                            : userCacheFolder().getChildFile ("Halvek").getChildFile ("locks");
    (void)folder.getParentDirectory().createDirectory();
    // mkdir's result is left aside because it also fails when the folder is already there; the
    // lstat after it decides what stands at the path.
    const auto path = folder.getFullPathName().toStdString();
    (void)::mkdir (path.c_str(), 0700);
    struct stat facts
    {
    };
    if (::lstat (path.c_str(), &facts) != 0 || !S_ISDIR (facts.st_mode) || facts.st_uid != ::geteuid())
        return {};
    // A folder found at 0755, say, is tightened. When that fails the caller gets no folder at all,
    // not the cache one instead.
    if ((facts.st_mode & 0777) != 0700 && ::chmod (path.c_str(), 0700) != 0)
        return {};
    return folder;
}

juce::File childFile (const juce::File& folder, const juce::String& relative)
{
    // "~kit/a.wav" becomes "./~kit/a.wav"; getChildFile drops the "./" and keeps the rest as plain
    // names.
    return folder.getChildFile (relative.startsWithChar ('~') ? "./" + relative : relative);
}

juce::File productConfigFolder (const juce::String& maker, const juce::String& product)
{
    return userConfigFolder().getChildFile (maker).getChildFile (product);
}

juce::File productCacheFolder (const juce::String& maker, const juce::String& product)
{
    // The std::string gives getenv the closing zero that a string_view does not promise.
    const auto overridden = environmentValue (std::string (cacheVariable).c_str());
    // getChildFile takes an absolute path as it stands, so only a relative override lands below
    // the working directory.
    if (overridden.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile (overridden);
    return userCacheFolder().getChildFile (maker).getChildFile (product);
}

juce::File sharedSupportFolder (const juce::String& maker, const juce::String& product)
{
    auto dirs = juce::StringArray::fromTokens (environmentValue ("XDG_DATA_DIRS"), ":", "");
    dirs.removeEmptyStrings();
    // This test must come before the user's folder is inserted, after which the list is never
    // empty.
    if (dirs.isEmpty())
        dirs = {"/usr/local/share", "/usr/share"};
    dirs.insert (0, userDataFolder().getFullPathName());
    // Only the maker is put in lower case: "Halvek" and "Vazez" look for "halvek/Vazez".
    const auto below = maker.toLowerCase() + "/" + product;
    for (const auto& dir : dirs)
        if (juce::File::isAbsolutePath (dir))
            if (const auto folder = juce::File (dir).getChildFile (below); folder.isDirectory())
                return folder;
    return juce::File ("/usr/share").getChildFile (below);
}

juce::File appConfigFile (const juce::String& maker, const juce::String& product)
{
    const auto overridden = environmentValue (std::string (appConfigVariable).c_str());
    if (overridden.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile (overridden);
    return productConfigFolder (maker, product).getChildFile ("config.xml");
}
} // namespace halvek::platform
