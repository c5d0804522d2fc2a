// The two-band splice reader: analysis rings filled in 512-frame blocks ahead of the heads, the
// direct head's windowed-sinc read minus its low band, the spliced head's low band with
// crossfaded splices found by normalised cross-correlation.
#include "sampler/render/SpliceReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace halvek::sampler
{
namespace
{
// Enters the splice fade's raised cosine as well as the filter design.
constexpr double pi = 3.14159265358979323846;
// Stands for "every frame can be read"; a quarter of the type's range leaves room to add frames to
// it without overflow.
constexpr std::int64_t unlimited = std::numeric_limits<std::int64_t>::max() / 4;

// A second-order Butterworth low-pass section by the bilinear transform.
std::array<double, 5> lowPass (double hz, double rate, double q)
{
    // The clamp keeps w at 0.9 pi or below, short of the Nyquist frequency, where the section
    // would degenerate.
    const double w = 2.0 * pi * std::clamp (hz, 1.0, 0.45 * rate) / rate;
    const double alpha = std::sin (w) / (2.0 * q);
    const double c = std::cos (w);
    const double a0 = 1.0 + alpha;
    // Order b0, b1, b2, a1, a2, all divided by a0, as runSection indexes them. The gain at 0 Hz is
    // 1, so low bands from different rings can be added and subtracted without rescaling.
    return {(1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
}

// Transposed direct form II: z[0] takes the old z[1], so it must be updated before z[1] is
// overwritten.
inline double runSection (const std::array<double, 5>& s, std::array<double, 2>& z, double x) noexcept
{
    const double y = s[0] * x + z[0];
    z[0] = s[1] * x - s[3] * y + z[1];
    z[1] = s[2] * x - s[4] * y;
    return y;
}
} // namespace

// Restarts both filter passes at `from`. The stored samples are not wiped; holds() turns away the
// stale ones through `start` and `written`.
void AnalysisRing::reset (std::int64_t from) noexcept
{
    forwardState = {};
    start = filled = forwarded = from;
    written = from / decimation;
}

bool AnalysisRing::holds (std::int64_t index) const noexcept
{
    // Indices are decimated ones and `written` is exclusive: with size 4096 and written 5000, 904
    // to 4999 are held. Negative indices count as held, so a cubic read at position 0, whose first
    // tap is -1, is not reported missing.
    return index < 0 || (index < written && index >= written - size && index >= start / decimation);
}

// Runs the causal pass up to `upTo`. forwardState carries over from call to call, so source frames
// must go through once each and in order, which `forwarded` keeps track of.
void AnalysisRing::forward (SpliceReader& reader, int channel, std::int64_t upTo) noexcept
{
    std::array<float, 256> chunk{};
    while (forwarded < upTo)
    {
        const int n = (int)std::min<std::int64_t> (256, upTo - forwarded);
        // Ring B follows the spliced head and reads through slot A; ring A through slot B.
        const bool spliced = this >= reader.ringB.data() && this < reader.ringB.data() + reader.ringB.size();
        // Frames outside the sample come back as zeros, so the filter runs on past the end and the
        // last blocks still get their lookahead.
        reader.readSource (channel, forwarded, n, chunk.data(), spliced ? reader.slotA : reader.slotB);
        for (int i = 0; i < n; ++i)
        {
            double x = chunk[(std::size_t)i];
            x = runSection (sections[0], forwardState[0], x);
            x = runSection (sections[1], forwardState[1], x);
            raw[(std::size_t) ((forwarded + i) % rawFrames)] = x;
        }
        forwarded += n;
    }
}

// Filters forward, then backward, so the phase shifts cancel and the low band lines up with the
// source; render() relies on that when it subtracts it from the direct read. When the stream is
// short, it stops at a whole block and the next call resumes there.
void AnalysisRing::fill (SpliceReader& reader, int channel, std::int64_t upTo,
                         const Streamer::Slot* slot) noexcept
{
    if (filled >= upTo)
        return;
    // Each block filtered needs its lookahead past it; the last one starts below `upTo`.
    const auto available = reader.availableFor (slot, upTo + lookAhead + block);
    while (filled < upTo && filled + lookAhead + block <= available)
    {
        const std::int64_t end = filled + lookAhead + block;
        forward (reader, channel, end);
        // The backward pass starts from rest for every block, lookAhead frames beyond it, so that
        // the start-up transient has time to decay before the block's own frames.
        std::array<std::array<double, 2>, 2> state{};
        for (std::int64_t f = end - 1; f >= filled; --f)
        {
            double x = raw[(std::size_t) (f % rawFrames)];
            x = runSection (sections[0], state[0], x);
            x = runSection (sections[1], state[1], x);
            // Frames at or past filled + block only settle the filter; the next block computes
            // them again with its own lookahead.
            if (f < filled + block && f % decimation == 0)
                decimated[(std::size_t) ((f / decimation) % size)] = (float)x;
        }
        // Rounds up to one past the last index stored: with filled 0, block 512 and decimation 3
        // it is 171, as index 170 stands for frame 510 and 171 would be frame 513.
        written = (filled + block - 1 + decimation) / decimation;
        filled += block;
    }
}

// Puts both heads at frame 0 with one speed and no glide: with glideEnd 0, render() takes the end
// speeds at once. The sample, table, streamer, slots and counters are kept as pointers and must
// outlive their use here.
void SpliceReader::setup (const SampleData* s, const SincTable* table, Streamer* stream,
                          Streamer::Slot* direct, Streamer::Slot* splicedSlot, double speed,
                          double periodFrames, int fade, int decimation, double lowPassHz,
                          SpliceCounters* shared) noexcept
{
    sample = s;
    fixedTable = table;
    streamer = stream;
    slotB = direct;
    slotA = splicedSlot;
    counters = shared;
    targetSpeed = startSpeedA = endSpeedA = startSpeedB = endSpeedB = speed;
    targetBlend = 0.0;
    glideStart = 0.0;
    glideLength = 1.0;
    glideEnd = 0;
    period = periodFrames;
    // A fade of at least one frame is needed, because `offset` takes over nextOffset only when
    // fadeRemaining counts down to 0.
    fadeLength = std::max (fade, 1);
    fadeRemaining = 0;
    // The spliced head reads at posA + offset; posA itself never jumps, a splice changes only the
    // offset.
    offset = nextOffset = 0.0;
    posA = posB = 0.0;
    outputFrames = nextCheck = 0;
    spliceCount = replayIndex = logCount = 0;
    const double rate = s != nullptr ? s->rate : 48000.0;
    for (auto* rings : {&ringA, &ringB})
        for (std::size_t c = 0; c < rings->size(); ++c)
        {
            auto& ring = (*rings)[c];
            // These two Q values make the pair of sections a fourth-order Butterworth low-pass.
            ring.sections = {lowPass (lowPassHz, rate, 0.5411961), lowPass (lowPassHz, rate, 1.3065630)};
            ring.decimation = std::clamp (decimation, 1, 64);
            ring.lookAhead = 256;
            // Ring B is the larger because findSplice needs its whole lag range and comparison
            // window held at once.
            ring.size = rings == &ringA ? 4096 : 8192;
            ring.reset (0);
        }
}

std::int64_t SpliceReader::available (const Streamer::Slot* slot) const noexcept
{
    if (sample == nullptr)
        return 0;
    const std::int64_t head = sample->channels.empty() ? 0 : sample->channels.front().frames;
    // With the whole sample in memory there is no limit, not even its end: frames past it read as
    // zeros.
    if (head >= sample->frames)
        return unlimited;
    if (slot == nullptr)
        return head;
    // The acquire load pairs with a release store by the stream, so that the frames behind the
    // count are visible before they are read.
    const auto written = slot->written.load (std::memory_order_acquire);
    // Once the last frame is written the limit goes; otherwise the final blocks, whose lookahead
    // passes the end, would never be filtered.
    return written >= sample->frames ? unlimited : std::max (head, written);
}

void SpliceReader::readSource (int channel, std::int64_t first, int count, float* destination) noexcept
{
    readSource (channel, first, count, destination, slotB != nullptr ? slotB : slotA);
}

void SpliceReader::readSource (int channel, std::int64_t first, int count, float* destination,
                               Streamer::Slot* slot) noexcept
{
    // Clearing first makes silence of whatever is not copied below: frames before 0 or past the
    // end, and channels the sample lacks, which findSplice asks for when it fills every ring.
    std::memset (destination, 0, (std::size_t)count * sizeof (float));
    if (sample == nullptr || channel >= (int)sample->channels.size())
        return;
    const std::int64_t frames = sample->frames;
    const std::int64_t head = sample->channels[(std::size_t)channel].frames;
    const std::int64_t from = std::max<std::int64_t> (first, 0);
    const std::int64_t to = std::min<std::int64_t> (first + count, frames);
    if (from >= to)
        return;
    // The range splits at the head's end: with 1000 frames in memory, a read of 900 to 1199 takes
    // 900 to 999 from the head and the rest from the stream.
    const std::int64_t headEnd = std::min (to, head);
    if (from < headEnd)
        SampleData::readHead (sample->channels[(std::size_t)channel], (int)from, (int)(headEnd - from),
                              destination + (from - first));
    const std::int64_t tail = std::max (from, headEnd);
    if (tail < to && streamer != nullptr && slot != nullptr)
        streamer->read (*slot, channel, tail, (int)(to - tail), destination + (tail - first));
}

std::int64_t SpliceReader::availableFor (const Streamer::Slot* slot, std::int64_t wanted) const noexcept
{
    // Blocks the caller only when the streamer is set to wait; otherwise a short stream shows up
    // as a smaller result.
    if (slot != nullptr && streamer != nullptr && streamer->waitWhenShort.load (std::memory_order_relaxed))
        streamer->waitFor (*slot, wanted); // which waits for no frame past the slot's end
    return available (slot);
}

// Where the spliced head should be: targetBlend 0 gives the straight line at targetSpeed, 1 gives
// posA. With the line at 1000, posA at 500 and a blend of 0.25 it is 875.
double SpliceReader::target() const noexcept
{
    const double line = (double)outputFrames * targetSpeed;
    return (posA - line) * targetBlend + line;
}

// Reads the decimated low band at a position given in source frames, by a four-point cubic. If an
// outer tap is not held it returns 0 and sets `missing`, which it never clears, so one flag can
// gather several reads.
float SpliceReader::lowAt (const AnalysisRing& ring, double position, bool& missing) const noexcept
{
    const double x = position / ring.decimation;
    const auto i = (std::int64_t)std::floor (x);
    if (!ring.holds (i - 1) || !ring.holds (i + 2))
    {
        missing = true;
        return 0.0f;
    }
    const auto& cubic = CubicWeights();
    const double f = (x - (double)i) * 512.0;
    // A fraction of 0.3 gives 153.6: row 153, blended 0.6 of the way to row 154. A fraction that
    // rounds up to 1 gives 512, which the clamp turns into row 511 with w = 1, so row(m + 1) never
    // passes row 512.
    const int m = std::min ((int)f, 511);
    const auto w = (float)(f - m);
    const float* a = cubic.row (m);
    const float* b = cubic.row (m + 1);
    float sum = 0.0f;
    for (int t = 0; t < 4; ++t)
        sum += (a[t] + (b[t] - a[t]) * w) * ring.at (i - 1 + t);
    return sum;
}

// Finds the lag near `wanted` at which channel 0's low band best matches itself at `position`. All
// channels then splice by that lag, which keeps them aligned with each other.
bool SpliceReader::findSplice (double position, double wanted, double& lag) noexcept
{
    auto& ring = ringB[0];
    const int d = ring.decimation;
    const double p = period;
    const auto i = (std::int64_t)std::llround (position / d);
    // Lags run a third of a period either side of `wanted`, too narrow for two neighbouring period
    // matches. With period 300, d 3 and wanted -300 they are -134 to -66. The -i bound keeps the
    // compared window from starting before the sample.
    const auto g = std::max<std::int64_t> (-i, (std::int64_t)std::floor ((wanted - p / 3.0) / d));
    const auto e = (std::int64_t)std::ceil ((wanted + p / 3.0) / d);
    // Near the sample's start the -i bound can pass e, which leaves no lag to try.
    if (e < g || e - g > 2045)
        return false;
    const int w = std::max (4, (int)std::ceil (2.0 * p / d));
    // Covers the reference window and every shifted one, with a lag to spare at each end for the
    // peak fit below.
    const std::int64_t low = std::min (i + g - 1, i), high = std::max (i + w + e + 1, i + (std::int64_t)w);
    const auto held = [&]
    { return ring.holds (std::max<std::int64_t> (low, 0)) && ring.holds (high) && high - low < ring.size; };
    if (!held())
    {
        // Fills all channels, not just the one searched, since the spliced head will read each of
        // them at the new place.
        for (int c = 0; c < maxChannels; ++c)
            ringB[(std::size_t)c].fill (*this, c, (std::int64_t)d * (high + 10), slotA);
        if (!held())
        {
            if (counters != nullptr)
                counters->failedSearches.fetch_add (1, std::memory_order_relaxed);
            return false;
        }
    }
    const auto rho = [&] (std::int64_t k, int step)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (int j = 0; j < w; j += step)
        {
            const double x = ring.at (i + j), y = ring.at (i + k + j);
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        // Dividing by both energies makes the score independent of level; the small term turns
        // silence into 0 instead of 0 / 0.
        return xy / (std::sqrt (xx * yy) + 1e-12);
    };
    // The coarse pass skips both lags and window samples: a step of 3 without decimation, 1 from a
    // decimation of 2 up.
    const int s = std::max (1, 3 / d);
    std::int64_t best = g;
    // Below the lowest possible correlation of -1, so the first lag is always taken; later ones
    // must beat it strictly, so ties go to the earlier lag.
    double bestValue = -2.0;
    for (std::int64_t k = g; k <= e; k += s)
        if (const double r = rho (k, s); r > bestValue)
        {
            bestValue = r;
            best = k;
        }
    // Rescores the lags around the coarse winner with every window sample.
    const std::int64_t fineFrom = std::max (g, best - s), fineTo = std::min (e, best + s);
    bestValue = -2.0;
    for (std::int64_t k = fineFrom; k <= fineTo; ++k)
        if (const double r = rho (k, 1); r > bestValue)
        {
            bestValue = r;
            best = k;
        }
    const double before = rho (best - 1, 1), at = rho (best, 1), after = rho (best + 1, 1);
    const double h = before - 2.0 * at + after;
    // Vertex of the parabola through the three scores: 0.90, 0.96, 0.94 give h = -0.08 and a shift
    // of 0.25. Where they do not curve downwards there is no peak, and the whole lag stands.
    const double shift = h < 0.0 ? std::clamp ((before - after) * 0.5 / h, -0.5, 0.5) : 0.0;
    lag = ((double)best + shift) * d;
    return true;
}

// Starts a splice if one is due. render() calls it only with a positive period and no fade
// running, so nextOffset is free to be overwritten.
void SpliceReader::trySplice() noexcept
{
    const double p = period;
    const auto later = (std::int64_t)std::max (1.0, std::floor (p / 4.0));
    if (logInUse != 0 && recording == 0)
    {
        // Replay takes its lags from the log instead of searching. While the next entry is not yet
        // due, nextCheck stays put and the log is looked at again on the next frame.
        if (replayIndex < logCount && log[(std::size_t)replayIndex].frame <= outputFrames)
        {
            nextOffset = log[(std::size_t)replayIndex++].lag + offset;
            fadeRemaining = fadeLength;
            nextCheck = outputFrames + fadeLength;
        }
        return;
    }
    const double drift = (posA + offset) - target();
    // Within half a period no whole-period jump would bring the head closer. Close to the end, the
    // search would compare against the silence past it.
    if (std::abs (drift) <= 0.5 * p || posA + offset >= (double)sample->frames - 4.0 * p)
    {
        nextCheck = outputFrames + later;
        return;
    }
    double lag = 0.0;
    // Jumps by whole periods: a drift of 700 with a period of 300 asks for -600, leaving about
    // 100.
    if (!findSplice (posA + offset, -std::round (drift / p) * p, lag))
    {
        nextCheck = outputFrames + later;
        return;
    }
    // A full log stops the recording, not the splicing.
    if (logInUse != 0 && recording != 0 && logCount < logCapacity)
        log[(std::size_t)logCount++] = {outputFrames, lag};
    nextOffset = lag + offset;
    fadeRemaining = fadeLength;
    ++spliceCount;
    nextCheck = outputFrames + fadeLength;
}

// Adds the direct head's high band to the spliced head's low band for n frames. Returns the count
// up to the last frame with a head inside the sample; all n frames are still written then. `work`
// must hold `span` floats per channel, or it returns 0 before writing `out` or moving the heads.
int SpliceReader::render (float* const* out, int n, float* work, int workFloats) noexcept
{
    if (sample == nullptr || n <= 0)
        return 0;
    const int channels = std::min ((int)sample->channels.size(), maxChannels);
    const double frames = sample->frames;
    if (posB >= frames && posA + offset >= frames)
    {
        for (int c = 0; c < channels; ++c)
            std::memset (out[c], 0, (std::size_t)n * sizeof (float));
        return 0;
    }
    const auto advances = [&] (std::int64_t frame, double& a, double& b)
    {
        if (frame < glideEnd)
        {
            const double x = std::clamp (((double)frame - glideStart) / glideLength, 0.0, 1.0);
            // Smoothstep, so the speed has no kink at either end of the glide: a quarter of the
            // way through, s is 0.156.
            const double s = (3.0 - 2.0 * x) * x * x;
            a = startSpeedA + (endSpeedA - startSpeedA) * s;
            b = startSpeedB + (endSpeedB - startSpeedB) * s;
        }
        else
        {
            a = endSpeedA;
            b = endSpeedB;
        }
    };
    // Rehearses the heads' moves with the same additions as the loop below, so the rings and
    // `work` can be filled as far as the heads will go.
    double endA = posA, endB = posB;
    for (int k = 0; k < n; ++k)
    {
        double a = 0.0, b = 0.0;
        advances (outputFrames + k, a, b);
        endA += a;
        endB += b;
    }
    const int d = ringA[0].decimation;
    const auto predictedTarget = [&]
    {
        const double line = (double)(outputFrames + n) * targetSpeed;
        return (endA - line) * targetBlend + line;
    }();
    for (int c = 0; c < channels; ++c)
    {
        ringA[(std::size_t)c].fill (*this, c, (std::int64_t)endB + 10 * d, slotB);
        double wantB = endA + std::max (nextOffset, offset);
        if (period > 0.0)
            wantB = std::max (wantB, 1.5 * period + predictedTarget);
        ringB[(std::size_t)c].fill (*this, c, (std::int64_t)wantB + 10 * d, slotA);
    }

    const SincTable& table = fixedTable != nullptr ? *fixedTable : CubicWeights();
    const int h = table.halfWidth;
    const auto first = (std::int64_t)std::floor (posB) - h;
    // For posB 100, endB 164 and h 8 this loads 82 frames, 92 to 173; the taps need 93 to 172.
    const int span = (int)((std::int64_t)std::floor (endB) + h - first + 2);
    if (span * channels > workFloats)
        return 0;
    for (int c = 0; c < channels; ++c)
        readSource (c, first, span, work + (std::size_t)c * (std::size_t)span);

    missingSpliced = missingDirect = 0;
    int produced = 0;
    for (int k = 0; k < n; ++k)
    {
        // Must come before the weight, as a splice found here starts its fade on this very frame.
        if (fadeRemaining == 0 && period > 0.0 && outputFrames >= nextCheck)
            trySplice();
        // Raised cosine from 0 on the fade's first frame to 1 on its last, so nothing jumps when
        // `offset` changes over. The inner max avoids 0 / 0 for a one-frame fade.
        const double weight = fadeRemaining > 0
                                  ? 0.5 - 0.5 * std::cos (pi * (double)(fadeLength - fadeRemaining) /
                                                          (double)(std::max (fadeLength, 2) - 1))
                                  : 0.0;
        double advanceA = 0.0, advanceB = 0.0;
        advances (outputFrames, advanceA, advanceB);
        const bool directInside = posB < frames;
        const bool splicedInside = posA + offset < frames;
        for (int c = 0; c < channels; ++c)
        {
            float value = 0.0f;
            if (directInside)
            {
                const auto base = (std::int64_t)std::floor (posB);
                const double f = (posB - (double)base) * 512.0;
                const int m = std::min ((int)f, 511);
                const auto w = (float)(f - m);
                const float* ra = table.row (m);
                const float* rb = table.row (m + 1);
                const float* source = work + (std::size_t)c * (std::size_t)span + (base - h + 1 - first);
                float full = 0.0f;
                for (int t = 0; t < 2 * h; ++t)
                    full += (ra[t] + (rb[t] - ra[t]) * w) * source[t];
                bool missing = false;
                const float low = lowAt (ringA[(std::size_t)c], posB, missing);
                // Counted on channel 0 only, so the tally is in frames, not in channel reads.
                if (missing && c == 0)
                    ++missingDirect;
                // What remains is the high band. When both heads stand at the same place, the low
                // band added below restores the full signal.
                value += full - low;
            }
            if (splicedInside)
            {
                bool missing = false;
                float low = lowAt (ringB[(std::size_t)c], posA + offset, missing);
                if (fadeRemaining > 0)
                {
                    const float next = lowAt (ringB[(std::size_t)c], posA + nextOffset, missing);
                    low = low + (next - low) * (float)weight;
                }
                if (missing && c == 0)
                    ++missingSpliced;
                value += low;
            }
            out[c][k] = value;
        }
        // Only after all channels have used the old offset for the fade's last frame.
        if (fadeRemaining > 0 && --fadeRemaining == 0)
            offset = nextOffset;
        if (directInside || splicedInside)
            produced = k + 1;
        posA += advanceA;
        posB += advanceB;
        ++outputFrames;
    }
    // Ring B filters its source in order and does not go back, so frames below its fill point are
    // no longer needed; one block is kept as a margin.
    if (slotA != nullptr)
        slotA->consumedUpTo (ringB[0].filled - AnalysisRing::block);
    // The next block's direct read starts h frames below the direct head: that frame is still
    // needed, and once marked consumed the stream may write the next ring's frame over it.
    if (slotB != nullptr)
        slotB->consumedUpTo (std::min<std::int64_t> (ringA[0].filled - AnalysisRing::block,
                                                     (std::int64_t)std::floor (posB) - h));
    if (counters != nullptr)
    {
        counters->missingSpliced.fetch_add (missingSpliced, std::memory_order_relaxed);
        counters->missingDirect.fetch_add (missingDirect, std::memory_order_relaxed);
    }
    return produced;
}
} // namespace halvek::sampler
