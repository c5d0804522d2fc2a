// Writing the product skin's copy in the cache folder, once per build of the program.
#include "product/skin/ProductSkinCopy.h"

#include "core/threads/BackgroundPool.h"
#include "product/skin/ProductSkin.h"

#include <mutex>
#include <unistd.h>

namespace kiru
{
namespace
{
struct Copy
{
    std::mutex mutex;
    enum State
    {
        none,
        writing,
        ready,
        failed,
    } state = none;
    std::string file, problem;
    std::shared_ptr<halvek::BackgroundPool> pool; // held while the copy is written
};

Copy& copy()
{
    static Copy instance;
    return instance;
}

// One folder per build: the art is drawn by the program, so a changed program draws anew.
juce::String buildKey()
{
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto text = juce::JSON::toString (productSkinTemplate(), true) + "/" +
                      juce::String (program.getSize()) + "/" +
                      juce::String (program.getLastModificationTime().toMilliseconds());
    return juce::String::toHexString (text.hashCode64());
}

// The copy's "skin.json": written into a folder of this process first and then moved into place,
// so that a reader never sees half a skin.
juce::File writeCopy (const juce::File& cacheFolder)
{
    const auto folder = cacheFolder.getChildFile ("Product Skin").getChildFile (buildKey());
    const auto skin = folder.getChildFile ("skin.json");
    if (skin.existsAsFile())
        return skin;
    const auto partial =
        folder.getSiblingFile (folder.getFileName() + ".partial-" + juce::String (::getpid()));
    partial.deleteRecursively();
    writeProductSkin (partial);
    if (!partial.moveFileTo (folder))
    {
        partial.deleteRecursively();
        if (!skin.existsAsFile()) // not another process's copy either
            throw std::runtime_error (folder.getFullPathName().toStdString() +
                                      ": cannot move the skin into place");
    }
    return skin;
}
} // namespace

std::string productSkinFile (const juce::File& cacheFolder, bool& pending, std::string* problem)
{
    auto& c = copy();
    const std::lock_guard lock (c.mutex);
    pending = c.state == Copy::writing;
    if (problem != nullptr)
        *problem = c.problem;
    if (c.state == Copy::ready)
        return c.file;
    if (c.state != Copy::none)
        return {};
    c.state = Copy::writing;
    pending = true;
    c.pool = halvek::backgroundPool();
    c.pool->addJob (
        [cacheFolder]
        {
            auto& shared = copy();
            std::string file, failure;
            try
            {
                file = writeCopy (cacheFolder).getFullPathName().toStdString();
            }
            catch (const std::exception& e)
            {
                failure = e.what();
            }
            std::shared_ptr<halvek::BackgroundPool> pool;
            {
                const std::lock_guard done (shared.mutex);
                shared.file = file;
                shared.problem = failure;
                shared.state = failure.empty() ? Copy::ready : Copy::failed;
                pool = std::move (shared.pool);
            }
        });
    return {};
}
} // namespace kiru
