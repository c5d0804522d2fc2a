// Light reports: 0x82 and three colour bytes per key, or 0x81 and one palette byte per key.
#include "processor/lights/LightReport.h"

#include "grooves/surface/KeyColours.h"

namespace halvek::drums
{
// Looks a keyboard up by product id and lays out the report that lights its keys: note offset + i
// picks the colour number of key i, and that number picks the palette entry.
const KeyboardModel* keyboardModel (std::uint16_t productId)
{
    for (const auto& model : keyboardModels)
        if (model.productId == productId)
            return &model;
    return nullptr;
}

std::vector<std::uint8_t> buildLightReport (const KeyboardModel& model, const std::array<std::uint8_t, 128>& colours,
                                            int offset)
{
    const int width = model.rgb ? 3 : 1;
    // Zeros mean dark, so a key skipped below stays unlit; 49 keys make 148 bytes in rgb and 50
    // otherwise.
    std::vector<std::uint8_t> report ((std::size_t) (1 + model.keys * width), 0);
    report[0] = model.rgb ? 0x82 : 0x81;
    for (int i = 0; i < model.keys; ++i)
    {
        const int note = offset + i;
        if (note < 0 || note > 127)
            continue;
        const auto c = colours[(std::size_t)note];
        if (c == 0 || c >= std::size (keyPalette))
            continue;
        // Without rgb the key's single byte is four times the colour number plus 3: colour 2 is
        // sent as 11.
        if (model.rgb)
        {
            const auto argb = keyPalette[c];
            report[(std::size_t) (1 + 3 * i)] = (std::uint8_t) (argb >> 16);
            report[(std::size_t) (2 + 3 * i)] = (std::uint8_t) (argb >> 8);
            report[(std::size_t) (3 + 3 * i)] = (std::uint8_t)argb;
        }
        else
            report[(std::size_t) (1 + i)] = (std::uint8_t) (c * 4 + 3);
    }
    return report;
}
} // namespace halvek::drums
