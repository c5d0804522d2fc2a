// The variants the user chose per piece and the "variants" setting kept in step: a choice on the
// kit surface writes the setting (and the note table follows what now plays), a changed setting
// is applied on the surface and, when only its form differs, written back in the surface's form
// without an undo step. Message thread.
#include "processor/drum/DrumProcessor.h"

#include "core/state/ScopedRestoring.h"

#include <map>

namespace halvek::drums
{
namespace
{
using Choices = std::map<std::string, std::string>;

// "piece=variant" lines; lines without "=" or with nothing before it are skipped, and a later
// line for the same piece wins.
Choices parseVariants (const juce::String& text)
{
    Choices choices;
    juce::StringArray lines;
    lines.addLines (text);
    for (const auto& line : lines)
    {
        const int equals = line.indexOfChar ('=');
        if (equals >= 1)
            choices[line.substring (0, equals).toStdString()] = line.substring (equals + 1).toStdString();
    }
    return choices;
}

// One line per piece, in piece-id order.
juce::String formatVariants (const Choices& choices)
{
    juce::StringArray lines;
    for (const auto& [piece, variant] : choices)
        lines.add (juce::String (piece) + "=" + juce::String (variant));
    return lines.joinIntoString ("\n");
}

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

void DrumProcessor::variantsChosen()
{
    const Raised guard (variantsWriting);
    const auto text = formatVariants (surface.variantChoices());
    if (text != state_.variants.get())
        state_.variants.set (text);
    if (auto* kit = kitHost_.current(); kit != nullptr && kit->engine != nullptr)
        fillNoteTable (*kit);
}

void DrumProcessor::applyVariantsSetting()
{
    if (variantsWriting || kitHost_.current() == nullptr)
        return;
    const auto text = state_.variants.get();
    const auto wanted = parseVariants (text);
    surface.applyVariants (text.toStdString());

    // Written back only when the surface holds the same choices in another form.
    const auto normalised = formatVariants (surface.variantChoices());
    if (normalised == text || parseVariants (normalised) != wanted)
        return;
    const Raised guard (variantsWriting);
    const ScopedRestoring restoring (state_);
    state_.variants.set (normalised);
}
} // namespace halvek::drums
