// The process-wide default look: while any scaled look exists, a look at scale 1 is JUCE's
// default look-and-feel, so windows outside the editor (alerts, desktop menus) share the style.
#pragma once

#include <memory>

namespace halvek
{
class LookAndFeel;

namespace detail
{
class KitDefaultLook
{
public:
    // A share of the current instance, made when none is alive.
    static std::shared_ptr<KitDefaultLook> acquire();
    ~KitDefaultLook();

    LookAndFeel* look() const { return owned.get(); }

private:
    KitDefaultLook() = default;
    std::unique_ptr<LookAndFeel> owned;
};
} // namespace detail
} // namespace halvek
