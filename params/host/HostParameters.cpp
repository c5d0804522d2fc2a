// Links host-visible parameters to the internal parameters they mirror.
#include "params/host/HostParameters.h"

namespace halvek
{
namespace
{
// The platform float parameter hides getValue; the base class offers it.
float valueOf (const juce::AudioProcessorParameter& parameter)
{
    return parameter.getValue();
}
} // namespace

// Repeats gestures made on the bound internal parameter on its host parameter, so the host sees
// the start and end of an edit made inside the instrument.
void HostParameters::Relay::parameterGestureChanged (int, bool starting)
{
    if (host == nullptr)
        return;
    if (starting)
        host->beginChangeGesture();
    else
        host->endChangeGesture();
}

HostParameters::HostParameters (juce::AudioProcessor& ownerIn, ParamSet& hostSetIn, ParamSet& internalSetIn)
    : owner (ownerIn), hostSet (hostSetIn), internalSet (internalSetIn)
{
}

HostParameters::~HostParameters()
{
    // The relays live inside the links, so each must leave its target's listener list before the
    // links are destroyed. The host parameters also drop their pointer to the counter, which
    // belongs to this object.
    for (auto& link : links)
    {
        if (link->relay.listened != nullptr)
            link->relay.listened->removeListener (&link->relay);
        link->host->moves = nullptr;
    }
    while (! links.empty())
        links.pop_back();
}

// Returns the index that bind expects, or -1 when the identifier is missing from the host set or
// names another type of parameter.
int HostParameters::add (juce::StringRef id)
{
    auto* host = dynamic_cast<HostParameter*> (hostSet.find (id));
    if (host == nullptr)
        return -1;
    // The link is allocated on its own, so the relay address handed out to listener lists stays
    // the same as more links are added.
    auto link = std::make_unique<Link>();
    link->host = host;
    link->relay.host = host;
    host->moves = &moves;
    links.push_back (std::move (link));
    moves.fetch_add (1, std::memory_order_release);
    return (int) links.size() - 1;
}

void HostParameters::bind (int index, juce::StringRef targetId, const juce::String& displayName)
{
    if (index < 0 || index >= (int) links.size())
        return;
    auto& link = *links[(size_t) index];
    auto* host = link.host;

    juce::AudioProcessorParameter* target = nullptr;
    // An empty or unknown identifier leaves the target null, and the rest of the method then
    // unbinds the link.
    if (targetId.isNotEmpty())
        target = internalSet.find (targetId);

    // Binding the same target again leaves the existing listener registration alone.
    if (target != link.relay.listened)
    {
        if (link.relay.listened != nullptr)
            link.relay.listened->removeListener (&link.relay);
        link.relay.listened = target;
        if (target != nullptr)
            target->addListener (&link.relay);
    }

    // Unpublish first: the audio thread never pushes into a half-bound link.
    link.target.exchange (nullptr);
    host->getTextLink()->target.store (target);

    if (target != nullptr)
    {
        // On binding, the target's value wins: a host value of 0.2 moves to the target's 0.7, not
        // the other way round.
        if (valueOf (*host) != valueOf (*target))
            host->setValueNotifyingHost (valueOf (*target));
        // Both values are recorded as seen, so the next sync does not take the alignment above for
        // a change. The target is published to the audio thread only after that.
        link.seenTarget = valueOf (*target);
        link.seenHost = valueOf (*host);
        link.target.exchange (target);
    }
    moves.fetch_add (1, std::memory_order_release); // the next block pushes into the new binding

    // Only generic parameters are renamed. namesChanged is raised only on a real change, and
    // unbinding passes an empty string to restore the base name.
    if (host->getKind() == HostParameter::Kind::Generic)
        if (host->setDisplayName (target != nullptr ? displayName : juce::String()))
            namesChanged = true;
}

bool HostParameters::pushToTargets()
{
    // Read before the values: a change after this moves the count again for the next block.
    const auto seen = moves.load (std::memory_order_acquire);
    // When no host value has moved since the last push, the block costs one atomic load and no
    // walk over the links.
    if (seen == pushedMoves)
        return false;
    pushedMoves = seen;
    bool pushed = false;
    for (auto& linkPointer : links)
    {
        auto& link = *linkPointer;
        auto* target = link.target.load();
        if (target == nullptr)
            continue;
        const float hostValue = valueOf (*link.host);

        // A new target must receive the value even if the host has not moved, so the remembered
        // value is reset to -1, which lies outside 0..1.
        if (target != link.pushedTarget)
        {
            link.pushedTarget = target;
            link.pushedHost = -1.0f;
            if (hostValue == -1.0f)
                continue;
        }
        else if (hostValue == link.pushedHost)
        {
            continue;
        }

        link.pushedHost = hostValue;
        target->setValue (hostValue);
        // The value is read back because the target may snap it: 0.3 pushed into a toggle may read
        // as 0. sync compares against this result to recognise the push.
        link.pushedResult.store (valueOf (*target));
        pushed = true;
    }
    return pushed;
}

// Brings host and internal values together after either side moved and sends the notifications
// that pushToTargets leaves out. If both moved, the target's change is handled first.
void HostParameters::sync()
{
    for (auto& linkPointer : links)
    {
        auto& link = *linkPointer;
        auto* target = link.target.load();
        if (target == nullptr)
            continue;
        auto* host = link.host;

        const float targetValue = valueOf (*target);
        if (targetValue != link.seenTarget)
        {
            // Taking the result also clears it, so one push explains one change at most. If the
            // target holds exactly the pushed value, only its listeners are told and the host
            // keeps its unsnapped value; otherwise the target moved by itself and the host
            // follows.
            const float pushed = link.pushedResult.exchange (-1.0f);
            if (targetValue == pushed)
                target->sendValueChangedMessageToListeners (targetValue);
            else if (valueOf (*host) != targetValue)
                host->setValueNotifyingHost (targetValue);
        }
        else if (valueOf (*host) != link.seenHost)
        {
            // Reached when the host moved but the target reads the same as before, for instance
            // when no audio block has pushed the value yet.
            target->setValueNotifyingHost (valueOf (*host));
        }

        // Read again after the writes above, so that this pass's own changes do not count as new
        // ones in the next.
        link.seenHost = valueOf (*host);
        link.seenTarget = valueOf (*target);
    }
}

int HostParameters::hostIndexOf (const juce::AudioProcessorParameter* target) const
{
    // Unbound links hold a null target, so without this check a null argument would match the
    // first of them.
    if (target == nullptr)
        return -1;
    for (const auto& link : links)
        if (link->target.load() == target)
            return link->host->getParameterIndex();
    return -1;
}
} // namespace halvek
