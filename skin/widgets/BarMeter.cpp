// Peak hold and fall, and the bars, ladder and peak marks of the drawn meter.
#include "skin/widgets/BarMeter.h"

#include <algorithm>
#include <cmath>

namespace halvek::drums::skin
{
namespace
{
// Turns pixel lengths into a drawn meter with held peaks. The caller passes lengths and the
// current time to setLevels, which lets follow update each side's peak and then asks for a repaint
// if the picture would differ. paint only reads the stored lengths and peaks. There is no timer
// here, so peaks fall only as setLevels keeps being called with advancing times.
constexpr double fallPixelsPerSecond = 60.0;
}

BarMeter::BarMeter (juce::Colour f, juce::Colour l, double holdMs, bool isHorizontal, bool growsFromRight)
    : fill (f), ladder (l), peakHoldMs (holdMs), horizontal (isHorizontal), fromRight (growsFromRight)
{
    setInterceptsMouseClicks (false, false);
}

void BarMeter::follow (int side, int length, double nowMs)
{
    // An equal level counts as a new peak and restarts the hold.
    if ((float) length >= peak[side])
    {
        peak[side] = (float) length;
        peakTime[side] = nowMs;
    }
    else if (nowMs - peakTime[side] > peakHoldMs)
    {
        // Counts only time after the hold ended and after the previous call, so no interval is
        // subtracted twice. With a 1000 ms hold from time 0 and calls at 990 and 1050, the second
        // covers 50 ms and drops 3 pixels.
        const double from = std::max (peakTime[side] + peakHoldMs, decayTime[side]);
        const double fallen = peak[side] - (nowMs - from) * fallPixelsPerSecond / 1000.0;
        peak[side] = (float) std::max (fallen, (double) length);
    }
    decayTime[side] = nowMs;
}

void BarMeter::setLevels (int left, int right, double nowMs)
{
    // Taken before follow changes the peaks. Comparing rounded values avoids repaints for falls
    // smaller than a visible pixel.
    const int before[2] = { (int) std::lround (peak[0]), (int) std::lround (peak[1]) };
    if (peakHoldMs > 0.0)
    {
        follow (0, left, nowMs);
        if (right >= 0)
            follow (1, right, nowMs);
    }
    const bool same = lit[0] == left && lit[1] == right && before[0] == (int) std::lround (peak[0]) &&
                      before[1] == (int) std::lround (peak[1]);
    if (same)
        return;
    lit[0] = left;
    lit[1] = right;
    repaint();
}

void BarMeter::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // A horizontal meter draws the first bar only, without ladder or peak mark.
    if (horizontal)
    {
        g.setColour (fill);
        g.fillRect (fromRight ? w - lit[0] : 0, 0, lit[0], h);
        return;
    }
    const int peaks[2] = { (int) std::lround (peak[0]), (int) std::lround (peak[1]) };
    if (lit[1] < 0)
    {
        paintColumn (g, 0, w, lit[0], peaks[0]);
        return;
    }
    // Leaves at least 2 pixels between the columns; an odd width adds one. At width 21 each column
    // is 9 wide and the gap is 3.
    const int column = (w - 2) / 2;
    paintColumn (g, 0, column, lit[0], peaks[0]);
    paintColumn (g, w - column, column, lit[1], peaks[1]);
}

void BarMeter::paintColumn (juce::Graphics& g, int x, int width, int length, int peakAt) const
{
    const int h = getHeight();
    if (! ladder.isTransparent() && h >= 2)
    {
        g.setColour (ladder);
        // Every second row, counted from the bottom, and only above the lit part. With height 10
        // and length 4, rows 4, 2 and 0 are drawn.
        for (int y = h - 2; y >= 0; y -= 2)
            if (y < h - length)
                g.fillRect (x, y, width, 1);
    }
    g.setColour (fill);
    g.fillRect (x, h - length, width, length);
    if (peakAt > length && peakHoldMs > 0.0)
        g.fillRect (x, h - peakAt, width, 1);
}
} // namespace halvek::drums::skin
