// The process-wide defaults of the audio settings card.
#include "settings/audio/AudioSettingsOptions.h"

namespace halvek
{
// Starts from the struct's own defaults, so a field that is not assigned here keeps the value
// SettingsCardMetrics gives it.
SettingsCardMetrics audioCardMetrics()
{
    SettingsCardMetrics m;
    m.minColumnWidth = 150.0f;
    m.columnGap = 22.0f;
    m.sidePadding = 22.0f;
    m.topPadding = 14.0f;
    m.bottomPadding = 14.0f;
    m.titleGap = 6.0f;
    m.rowHeight = 40.0f;
    m.contentGap = 10.0f;
    m.tipLines = 1;
    m.sectionGap = 18.0f;
    m.maxChoiceWidth = 170.0f;
    m.stacked = true;
    return m;
}

AudioSettingsDefaults& initAudioSettingsDefaults()
{
    // One static, handed out by reference: a write through it reaches the options objects
    // constructed afterwards, while those already built keep the copies their constructor took.
    static AudioSettingsDefaults defaults{"Audio settings", false, false, 120.0f, 330.0f, audioCardMetrics()};
    return defaults;
}

AudioSettingsOptions::AudioSettingsOptions()
{
    const auto& defaults = initAudioSettingsDefaults();
    title = defaults.title;
    twoColumns = defaults.twoColumns;
    oneColumn = defaults.oneColumn;
    channelsHeight = defaults.channelsHeight;
    channelsWidth = defaults.channelsWidth;
    metrics = defaults.metrics;
}
} // namespace halvek
