// Row builders over state fields; every write goes through the field's own set, without a step name.
#include "settings/engine/EngineSettingRows.h"

namespace halvek::drums
{
// Builds settings rows whose callbacks read and write state fields directly, so a row keeps no
// copy of a value. The fields are captured by reference and must outlive the row. Rows given a
// fallback field also get isDefault and makeDefault; the quality row converts between index and
// stored number, the two-choice row between index and bool.
SettingsRow choiceRow (const juce::String& label, const juce::String& tipKey, juce::StringArray choices,
                       Field<int>& value, Field<int>& fallback)
{
    SettingsRow row;
    row.label = label;
    row.tipKey = tipKey;
    row.choices = std::move (choices);
    row.choiceIndex = [&value] { return value.get(); };
    row.choose = [&value] (int index) { value.set (index, {}); };
    row.isDefault = [&value, &fallback] { return value.get() == fallback.get(); };
    row.makeDefault = [&value, &fallback] { fallback.set (value.get(), {}); };
    return row;
}

int qualityIndex (int stored)
{
    // Stored 0 and 1 give 0, 2 gives 1, and 3 or more gives 2.
    return stored <= 0 ? 0 : stored < 3 ? stored - 1 : 2;
}

SettingsRow qualityRow (const juce::String& label, const juce::String& tipKey, Field<int>& value,
                        Field<int>& fallback)
{
    SettingsRow row;
    row.label = label;
    row.tipKey = tipKey;
    row.choices = {"Low", "Normal", "High"};
    row.choiceIndex = [&value] { return qualityIndex (value.get()); };
    row.choose = [&value] (int index) { value.set (index + 1, {}); };
    // Compared as shown indices, so a stored 0 and a stored 1 count as the same setting.
    row.isDefault = [&value, &fallback]
    { return qualityIndex (value.get()) == qualityIndex (fallback.get()); };
    // Going through the index keeps the default within 1 to 3 even when the stored value lies
    // outside: a stored 7 is saved as 3.
    row.makeDefault = [&value, &fallback] { fallback.set (qualityIndex (value.get()) + 1, {}); };
    return row;
}

SettingsRow toggleRow (const juce::String& label, const juce::String& tipKey, Field<bool>& value)
{
    SettingsRow row;
    row.label = label;
    row.tipKey = tipKey;
    row.isOn = [&value] { return value.get(); };
    row.setOn = [&value] (bool on) { value.set (on, {}); };
    return row;
}

SettingsRow twoChoiceRow (const juce::String& label, const juce::String& tipKey,
                          const juce::String& whenFalse, const juce::String& whenTrue, Field<bool>& value)
{
    SettingsRow row;
    row.label = label;
    row.tipKey = tipKey;
    row.choices = {whenFalse, whenTrue};
    row.choiceIndex = [&value] { return value.get() ? 1 : 0; };
    row.choose = [&value] (int index) { value.set (index == 1, {}); };
    return row;
}
} // namespace halvek::drums
