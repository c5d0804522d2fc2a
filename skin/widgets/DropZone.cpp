// Drawing, pointer and file-drop handling of the drop zone.
#include "skin/widgets/DropZone.h"

#include "skin/widgets/SheetFrame.h"

#include <algorithm>

namespace halvek::drums::skin
{
DropZone::DropZone (std::shared_ptr<ScaledSheet> s, std::shared_ptr<ScaledSheet> loaded)
    : sheet (std::move (s)), loadedSheet (loaded != nullptr ? std::move (loaded) : sheet)
{
    // Its art is drawn to whole physical pixels, which at a fractional scale may reach half a
    // pixel past its bounds: a clip there would leave a seam between abutting zones.
    setPaintingIsUnclipped (true);
}

void DropZone::update (const std::vector<float>& newPeaks, std::string_view newLabel, double newCursor)
{
    // Element by element with ==, so that a NaN never compares equal.
    if (std::equal (newPeaks.begin(), newPeaks.end(), peaks.begin(), peaks.end()) && newLabel == label
        && newCursor == cursor)
        return;
    peaks = newPeaks;
    label = newLabel;
    cursor = newCursor;
    repaint();
}

void DropZone::mouseDown (const juce::MouseEvent& e)
{
    if (! handPopupPressToParent (*this, e) && onClick)
        onClick();
}

void DropZone::paint (juce::Graphics& g)
{
    if (auto& art = label.empty() ? sheet : loadedSheet; art != nullptr)
        drawSheetFrame (*art, g, *this, 0, getLocalBounds().toFloat(), 1.0f, 0.0f);
    if (! peaks.empty())
        paintWave (g);
    const int w = getWidth(), h = getHeight();
    if (cursor >= 0.0)
    {
        g.setColour (cursorColour);
        g.fillRect ((float) (w * cursor), 0.0f, 1.0f, (float) h);
    }
    if (! label.empty())
    {
        g.setColour (labelColour);
        g.setFont (labelFont);
        g.drawText (juce::String (label), labelAt.x, labelAt.y, w - labelAt.x, (int) labelFont.getHeight() + 2,
                    juce::Justification::centredLeft, true);
    }
}

void DropZone::paintWave (juce::Graphics& g) const
{
    const int w = getWidth();
    const float h = (float) getHeight();
    const auto n = (long) peaks.size();
    const float loudest = *std::max_element (peaks.begin(), peaks.end());
    const float scale = 0.45f * h / std::max (loudest, 0.000001f);
    g.setColour (waveColour);
    for (long t = 0; t < w; ++t)
    {
        const long from = t * n / w, to = std::min (std::max ((t + 1) * n / w, from + 1), n);
        float e = 0.0f;
        for (long i = from; i < to; ++i)
            e = std::max (e, peaks[(std::size_t) i]);
        g.fillRect ((float) t, 0.5f * h - e * scale, 1.0f, std::max (2.0f * e * scale, 1.0f));
    }
}

bool DropZone::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() == 1 && juce::File (files[0]).hasFileExtension (extensions);
}

void DropZone::filesDropped (const juce::StringArray& files, int, int)
{
    if (isInterestedInFileDrag (files) && onFileDropped)
        onFileDropped (juce::File (files[0]).getFullPathName().toStdString());
}
} // namespace halvek::drums::skin
