// The shared default look and its installation as JUCE's default look-and-feel.
#include "editor/look/KitDefaultLook.h"

#include "editor/look/LookAndFeel.h"

namespace halvek::detail
{
namespace
{
// Keeps one shared default look alive through a weak pointer: the first acquire creates and
// installs it, later ones share it, and releasing the last share uninstalls it.
struct Cell
{
    juce::SpinLock lock;
    std::weak_ptr<KitDefaultLook> current;
};

Cell& cell()
{
    static Cell instance;
    return instance;
}
} // namespace

std::shared_ptr<KitDefaultLook> KitDefaultLook::acquire()
{
    auto& c = cell();
    const juce::SpinLock::ScopedLockType hold (c.lock);
    if (auto alive = c.current.lock())
        return alive;
    std::shared_ptr<KitDefaultLook> made (new KitDefaultLook());
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr &&
        dynamic_cast<LookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()) == nullptr)
    {
        // This must be the constructor without a scale: the scaled one calls acquire, which would
        // wait forever on the lock held here.
        made->owned = std::make_unique<LookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel (made->owned.get());
    }
    c.current = made;
    return made;
}

KitDefaultLook::~KitDefaultLook()
{
    // Resets the default only if it is still this one, so a look installed since then stays.
    if (owned != nullptr && juce::MessageManager::getInstanceWithoutCreating() != nullptr &&
        &juce::LookAndFeel::getDefaultLookAndFeel() == owned.get())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
} // namespace halvek::detail
