// Redirects the process environment into a temporary folder for the life of one test.
#include "tests/support/TestEnvironment.h"

#include "core/platform/Environment.h"

#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>

namespace halvek::test
{
// Construction makes the root folder, creates the layout the accessors describe under it, then
// points the variables there through set(), which keeps each old value in `saved`. The destructor
// replays `saved` and deletes the folder with its contents. The environment belongs to the whole
// process, so where two of these objects overlap, the later one must be destroyed first for the
// old values to return.
TestEnvironment::TestEnvironment()
{
    // mkdtemp makes the folder atomically: tests running in parallel never share one.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("halvek-test-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    // mkdtemp writes the chosen letters over the X's in place, so afterwards `pattern` holds the
    // real folder name.
    if (::mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot create a folder like " + pattern);
    // The accessors used below build their paths from rootFolder, so it has to be set before the
    // first of them is called.
    rootFolder = juce::File (pattern);

    // For the configuration only the parent folder is made: app/config.xml itself does not exist
    // until something writes it.
    for (auto folder : { home(), configHome(), cacheHome(), dataHome(), runtimeDir(),
                         appConfigFile().getParentDirectory(), cacheFolder(), kitsFolder(),
                         groovesFolder() })
        folder.createDirectory();
    ::chmod (runtimeDir().getFullPathName().toRawUTF8(), 0700);

    set ("HOME", home().getFullPathName().toStdString());
    set ("XDG_CONFIG_HOME", configHome().getFullPathName().toStdString());
    set ("XDG_CACHE_HOME", cacheHome().getFullPathName().toStdString());
    set ("XDG_DATA_HOME", dataHome().getFullPathName().toStdString());
    set ("XDG_RUNTIME_DIR", runtimeDir().getFullPathName().toStdString());
    set ("XDG_DOCUMENTS_DIR", home().getChildFile ("Documents").getFullPathName().toStdString());

    set (std::string (platform::appConfigVariable), appConfigFile().getFullPathName().toStdString());
    set (std::string (platform::cacheVariable), cacheFolder().getFullPathName().toStdString());
    set (std::string (platform::kitsVariable), kitsFolder().getFullPathName().toStdString());
    set (std::string (platform::groovesVariable), groovesFolder().getFullPathName().toStdString());
    set (std::string (platform::contentManifestVariable), std::string (unreachableUrl) + "/manifest.json");
    set (std::string (platform::promoUrlVariable), std::string (unreachableUrl) + "/promotions.json");
    // No content key and no extra trusted authority of the developer's own shell: a test that
    // wants them sets its own.
    set ("HALVEK_CONTENT_KEY_FILE", "");
    set ("HALVEK_CA_FILE", "");
}

TestEnvironment::~TestEnvironment()
{
    // A variable that did not exist before was saved as nullopt and is removed again, since an
    // empty value would not be the same as none.
    for (const auto& [name, value] : saved)
    {
        if (value)
            ::setenv (name.c_str(), value->c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }
    rootFolder.deleteRecursively();
}

void TestEnvironment::set (const std::string& name, const std::string& value)
{
    // Only the first change of a name is recorded; a second one would otherwise save the test's
    // own value as the old one.
    if (! saved.contains (name))
    {
        // Copied into a string before setenv runs, which may invalidate the pointer getenv
        // returned.
        const char* old = std::getenv (name.c_str());
        saved[name] = old != nullptr ? std::optional<std::string> (old) : std::nullopt;
    }
    ::setenv (name.c_str(), value.c_str(), 1);
}
} // namespace halvek::test
