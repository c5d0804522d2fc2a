// The variants and user samples the user chose per piece, kept in step with the "variants" and
// "userSamples" settings: a changed setting is applied on the kit surface and, when only its form
// differs, written back in the canonical form without an undo step; a choice the surface applied
// is written to the setting and the note table follows what now plays; a piece whose sound failed
// to load becomes a notice. Message thread.
#include "processor/drum/DrumProcessor.h"

#include "core/state/ScopedRestoring.h"
#include "grooves/surface/Assignments.h"

namespace halvek::drums
{
namespace
{
// Saves a flag, sets it for one scope and puts the saved value back, also when the scope throws.
class Raised
{
public:
    explicit Raised (bool& flag) : flag (flag), was (flag) { flag = true; }
    ~Raised() { flag = was; }

private:
    bool& flag;
    bool was;
};
} // namespace

void DrumProcessor::applyVariantsSetting()
{
    if (variantsWriting || kitHost_.current() == nullptr)
        return;
    const auto text = state_.variants.get().toStdString();
    surface.applyVariants (text);

    // Written back only when the canonical text holds the same choices in another form; a text
    // whose choices differ stays as the user wrote it.
    const auto canonical = surface.normalisedVariants (text);
    if (canonical == text || !sameAssignments (canonical, text))
        return;
    const Raised guard (variantsWriting);
    const ScopedRestoring restoring (state_);
    state_.variants.set (juce::String::fromUTF8 (canonical.data(), (int)canonical.size()));
}

void DrumProcessor::variantsChanged()
{
    const Raised guard (variantsWriting);
    const auto current = state_.variants.get().toStdString();
    const auto canonical = surface.normalisedVariants (current);
    if (!sameAssignments (canonical, current))
        state_.variants.set (juce::String::fromUTF8 (canonical.data(), (int)canonical.size()));
    if (auto* kit = kitHost_.current(); kit != nullptr && kit->engine != nullptr)
        fillNoteTable (*kit);
}

void DrumProcessor::applyUserSamplesSetting (const juce::String& text)
{
    surface.setUserSamples (text.toStdString());
}

void DrumProcessor::storeUserSamples (const std::string& text)
{
    state_.userSamples.set (juce::String::fromUTF8 (text.data(), (int)text.size()), "User sample");
}

void DrumProcessor::reportVariantFailure (const std::string& piece, const std::string& error)
{
    log_.log ("variant failed: %s: %s", piece.c_str(), error.c_str());
    const auto id = juce::String::fromUTF8 (piece.data(), (int)piece.size());
    Notice notice;
    notice.severity = 1;
    notice.key = "variant-load-" + id;
    notice.title = "Couldn't load this " + id + " sound";
    notice.message = "Try another sound, or download the kit again.";
    notice.onceMode = 1;
    notices_.report (notice);
}

bool DrumProcessor::canSound (int piece)
{
    const auto* kit = kitHost_.current();
    if (kit == nullptr || piece < 0 || (std::size_t)piece >= kit->kit.pieces.size())
        return false;
    const auto& record = kit->kit.pieces[(std::size_t)piece];
    if (!surface.currentVariantName (record.id).empty())
        return true;
    // A user piece plays its sample, which is no variant of the kit.
    const auto& loaded = surface.userSamples().loaded;
    if ((std::size_t)piece < loaded.size() && !loaded[(std::size_t)piece].empty())
        return true;
    // A piece whose kit names no variants plays its layers as they are.
    return record.role != sampler::PieceRole::user && record.variants.empty();
}
} // namespace halvek::drums
