// The accepted automation targets.
#include "params/automation/AutomationTargets.h"

namespace halvek::drums
{
// Decides from the scope and the kind alone whether a slot may be bound, so an address naming a
// channel that does not exist still passes. A scope without a case of its own, such as the master,
// is refused.
bool isAutomationTarget (const mixer::ParameterAddress& address)
{
    using mixer::What;
    const auto what = address.what;

    switch (address.scope)
    {
    case mixer::scopeBus:
        return what == What::volume || what == What::pan || what == What::width || what == What::mute
               || what == What::solo || what == What::send;
    case mixer::scopePiece:
        return what == What::volume || what == What::mute || what == What::send || what == What::pitch;
    case mixer::scopeReturn:
        return what == What::volume || what == What::mute;
    default:
        return false;
    }
}
} // namespace halvek::drums
