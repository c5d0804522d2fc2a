// The factories that make the instrument's platform parameters.
#include "params/factories/ParameterFactories.h"

#include "params/factories/ValueText.h"

#include <cmath>

namespace halvek::params
{
// Makes parameters in one pattern: a factory works out the normalised factory default, wraps its
// text functions in JUCE attributes and hands both to WithFactory, which keeps the default and
// forwards the rest to the platform parameter. The text functions capture copies of their strings
// and settings, since they outlive the factory call. The three instantiations supply the code that
// the extern templates in the header promise to other translation units.
template class WithFactory<juce::AudioParameterBool>;
template class WithFactory<juce::AudioParameterFloat>;
template class WithFactory<juce::AudioParameterChoice>;

namespace
{
juce::ParameterID parameterId (const juce::String& id)
{
    // The 1 is JUCE's version hint for the parameter, not part of the identifier text.
    return { id, 1 };
}
} // namespace

std::unique_ptr<Toggle> toggle (const juce::String& id, const juce::String& name, bool defaultValue,
                                const juce::String& offText, const juce::String& onText,
                                std::optional<bool> factoryDefault)
{
    auto attributes = juce::AudioParameterBoolAttributes()
                          .withStringFromValueFunction ([offText, onText] (bool on, int) { return on ? onText : offText; })
                          .withValueFromStringFunction ([onText] (const juce::String& text) {
                              const auto trimmed = text.trim();
                              // The on text is compared before any number is read. Text without a
                              // leading number reads as 0, so "Off" or an unknown word switches
                              // off, while "1" or "0.5" switches on.
                              if (trimmed.equalsIgnoreCase (onText))
                                  return true;
                              return trimmed.getDoubleValue() >= 0.5;
                          });
    // Without a factory default of its own, the toggle restores to defaultValue.
    const float normalisedFactory = factoryDefault.value_or (defaultValue) ? 1.0f : 0.0f;
    return std::make_unique<Toggle> (normalisedFactory, parameterId (id), name, defaultValue, attributes);
}

std::unique_ptr<Float> makeFloat (const juce::String& id, const juce::String& name,
                                  juce::NormalisableRange<float> range, float defaultValue,
                                  const juce::String& unit, int decimals, std::optional<float> factoryDefault)
{
    // The range is this function's own copy, and the step must be set before the range goes to the
    // parameter below. Two decimals give a step of 0.01; zero or negative decimals give a step of
    // 1.
    if (range.interval <= 0.0f)
        range.interval = (float) std::pow (10.0, -(double) juce::jmax (decimals, 0));

    // The plain default is converted through the range, skew included: 2.5 in a linear range of 0
    // to 10 is stored as 0.25.
    const float normalisedFactory = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (factoryDefault.value_or (defaultValue)));
    const juce::String suffix = unit.isNotEmpty() ? " " + unit : juce::String();

    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel (unit)
                          .withStringFromValueFunction ([decimals, suffix] (float value, int) {
                              // Whole numbers take the tie-to-even rounding, so 2.5 is shown as
                              // "2" and 3.5 as "4".
                              if (decimals > 0)
                                  return fixedDecimals (value, decimals) + suffix;
                              return fixedDecimals (roundHalfEven (value), 0) + suffix;
                          })
                          .withValueFromStringFunction ([unit] (const juce::String& text) {
                              // The text is cut at the unit, in any case: with the unit "Hz",
                              // "12.5 hz" is read from "12.5 ". An empty unit offers nothing to
                              // cut at, so the whole text is read.
                              const auto number = unit.isNotEmpty() ? text.upToFirstOccurrenceOf (unit, false, true) : text;
                              return number.getFloatValue();
                          });
    return std::make_unique<Float> (normalisedFactory, parameterId (id), name, range, defaultValue, attributes);
}

std::unique_ptr<Choice> choice (const juce::String& id, const juce::String& name, const juce::StringArray& choices,
                                int defaultIndex, std::optional<int> factoryDefault)
{
    const int count = choices.size();
    // The inner maximum keeps the upper limit at 0 for an empty list, where count - 1 would be -1.
    const int factoryIndex = juce::jlimit (0, juce::jmax (count - 1, 0), factoryDefault.value_or (defaultIndex));
    // Choices are spread evenly over 0..1: index 1 of 5 gives 1 / 4 = 0.25. With a single choice
    // the divisor would be 0, so short lists use 0 directly.
    const float normalisedFactory = count >= 2 ? (float) factoryIndex / (float) (count - 1) : 0.0f;
    return std::make_unique<Choice> (normalisedFactory, parameterId (id), name, choices, defaultIndex,
                                     juce::AudioParameterChoiceAttributes());
}
} // namespace halvek::params

namespace halvek::drums
{
namespace
{
constexpr float floorDb = -60.0f;
}

std::unique_ptr<juce::AudioParameterFloat> levelParameter (const juce::String& id, const juce::String& name,
                                                           float maxDb, float defaultDb)
{
    const juce::NormalisableRange<float> range (floorDb, maxDb, 0.1f, 1.0f);
    // The range has a skew of 1, so this plain division matches its mapping: a default of 0 dB
    // with a maximum of 6 gives 60 / 66, about 0.91. maxDb must lie above floorDb for the division
    // to hold.
    const float normalisedFactory = juce::jlimit (0.0f, 1.0f, (defaultDb - floorDb) / (maxDb - floorDb));

    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel ("dB")
                          .withStringFromValueFunction ([] (float value, int) -> juce::String {
                              if (value <= floorDb)
                                  return "-inf";
                              // A value of -0.04 becomes -0.4 and rounds to negative zero, which
                              // compares equal to 0.0 and is replaced by the check below.
                              double tenths = std::round ((double) value * 10.0) / 10.0;
                              if (tenths == 0.0)
                                  tenths = 0.0; // no "-0.0 dB"
                              return params::fixedDecimals (tenths, 1) + " dB";
                          })
                          .withValueFromStringFunction ([] (const juce::String& text) {
                              // Reads the "-inf" shown at the floor back as the floor; without
                              // this the text would go to the number parser instead. A match
                              // anywhere in the text counts.
                              if (text.trim().containsIgnoreCase ("inf"))
                                  return floorDb;
                              return text.upToFirstOccurrenceOf ("dB", false, true).getFloatValue();
                          });
    return std::make_unique<params::Float> (normalisedFactory, juce::ParameterID { id, 1 }, name, range, defaultDb,
                                            attributes);
}
} // namespace halvek::drums
