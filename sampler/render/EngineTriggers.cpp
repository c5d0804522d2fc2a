// MIDI decoding on the audio thread: notes, aftertouch and controllers become pending hits through
// triggers, flams, strokes, chokes, the hi-hat pedal and held rolls.
#include "sampler/engine/Engine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace halvek::sampler
{
namespace
{
// The message thread rewrites the note table while the render reads it, one aligned word a note.
int noteTriggerOf (TriggerState& state, int note) noexcept
{
    // Relaxed order is enough because each entry stands alone and publishes no other data. Both
    // callers in handleMidi check that the note is below 128 first, and they read a negative
    // result as a note without a trigger.
    return std::atomic_ref<std::int32_t> (state.noteTrigger[(std::size_t) note]).load (std::memory_order_relaxed);
}

// Common start of every queued entry. The kinds used here are 0 for a hit, 1 for a choke and 2 for
// aftertouch. Both index fields start at -1; emitHitItems fills in the names instead.
PendingHit blankEntry (std::int64_t time, int kind, int piece)
{
    PendingHit entry;
    entry.due = time;
    entry.kind = kind;
    entry.piece = piece;
    entry.articulation = entry.alteration = -1;
    return entry;
}

// Copies no characters, so the result is valid only while the string lives unchanged. Its data
// pointer is never null, which lets callers of lookupAlteration tell a found name from the empty
// answer.
std::string_view view (const std::string& text) noexcept
{
    return std::string_view (text.data(), text.size());
}

// Rounds to the nearest frame: 30 ms at 48000 Hz gives 1440.
std::int64_t msToFrames (double ms, double rate) noexcept
{
    return std::llround (ms * 0.001 * rate);
}

// Pedal response table for a curve amount (integer arithmetic, quotients toward zero).
void buildPedalTable (TriggerState::Table& table, int amount) noexcept
{
    // The amount becomes a per-step ratio of 0.950 to 1.050. A positive amount makes the weights
    // shrink along the pedal's travel, so the table climbs faster at the start; a negative one
    // makes them grow.
    const std::int64_t a = std::clamp (amount, -50, 50);
    const std::int64_t c = 1000 - a;
    std::array<std::int64_t, 128> w {};
    w[0] = 1000 * c / 1000;
    for (int i = 1; i < 128; ++i)
        w[(std::size_t) i] = w[(std::size_t) i - 1] * c / 1000;
    std::int64_t sum = 0;
    for (auto x : w)
        sum += x;
    std::array<std::int64_t, 128> cumulative {};
    std::int64_t running = 0;
    // The sum starts at the third weight, so positions 0 and 1 both keep a cumulative value of 0
    // and end up as 1 in the table.
    for (int k = 2; k < 128; ++k)
    {
        running += w[(std::size_t) k];
        cumulative[(std::size_t) k] = running;
    }
    // The lower bound of 1, here and for the last entry below, keeps the integer divisions from
    // dividing by zero.
    const std::int64_t e = std::max<std::int64_t> (sum / 100, 1);
    std::array<std::int64_t, 128> t {};
    for (int k = 0; k < 128; ++k)
        t[(std::size_t) k] = cumulative[(std::size_t) k] * 128 / e;
    const std::int64_t last = std::max<std::int64_t> (t[127], 1);
    // Scales the last entry to 127 and the first to 1: for k = 127 the inner quotient is 12700,
    // and 12700 * 126 / 12700 + 1 = 127. No entry is 0, unlike the uncurved pedal. The order of
    // the integer operations matters, since each division truncates.
    for (int k = 0; k < 128; ++k)
        table[(std::size_t) k] = (std::int32_t) ((t[(std::size_t) k] * 12700 / last) * 126 / 12700 + 1);
}

// Hits per second of a roll at the current tempo.
double rollRate (const Trigger::Roll& roll, float tempo) noexcept
{
    // A roll with a tempo division follows the tempo: division 4 at tempo 120 gives 8 hits per
    // second. Without a division or a known tempo the fixed rate applies, at least 1, so callers
    // can divide by the result.
    if (tempo > 0.0f && roll.division > 0.0f)
        return (double) roll.division * (double) tempo / 60.0;
    return std::max ((double) roll.perSecond, 1.0);
}

// The roll generator: advances the state and answers a uniform value in [-1, 1).
double nextUniform (std::uint32_t& state) noexcept
{
    // A linear congruential step that relies on unsigned wraparound at 32 bits. The low 8 bits,
    // the least random ones in such a generator, are dropped below, and the remaining 24 are
    // scaled: 8388608 gives 0.
    state = state * 1664525u + 1013904223u;
    return (double) (state >> 8) * (1.0 / 8388608.0) - 1.0;
}
} // namespace

// Producer side of a ring with one writer and one reader. It answers false, queueing nothing, for
// an unknown trigger or a full ring. Only one thread may call it at a time, because the write
// index is loaded and stored in separate steps.
bool Engine::pushTriggerCommand (int index, int velocity, bool plain) noexcept
{
    if (index < 0 || (std::size_t) index >= kit->triggers.size())
        return false;
    const auto write = triggerWrite.load (std::memory_order_relaxed);
    // The indices run freely and wrap, so their unsigned difference is the fill level even after
    // an overflow. The mask below picks the slot, which requires a power of two as ring size.
    if (write - triggerRead.load (std::memory_order_acquire) > (std::uint32_t) commandRingSize - 1)
        return false;
    auto& entry = triggerCommands[write & (commandRingSize - 1)];
    entry.trigger = index;
    entry.velocity = std::clamp (velocity, 1, 127);
    entry.time = 0;
    entry.plain = plain ? 1 : 0;
    // The release store comes after the fields are written, so a reader that acquires the new
    // index also sees the complete entry.
    triggerWrite.store (write + 1, std::memory_order_release);
    return true;
}

// The low four status bits are ignored, so every MIDI channel plays the same kit. Entries go
// straight to the tail of pendingHits, and the count grows only by what was written.
void Engine::handleMidi (const MidiEvent& event, std::int64_t time) noexcept
{
    const int kind = event.status >> 4;
    const int note = event.data1;
    const int value = event.data2;
    auto& state = triggerState;
    // A note-on with velocity 0 fails this test and falls through to the note-off branch, as MIDI
    // defines it.
    if (kind == 0x9 && value > 0)
    {
        const int mapped = note < 128 ? noteTriggerOf (state, note) : -1;
        if (mapped < 0)
            return;
        const int room = pendingHitCapacity - pendingHitCount;
        PendingHit* out = pendingHits + pendingHitCount;
        const int written = trigger (mapped, value, time, out, room, false, note, false);
        // trigger uses the note only for rolls and does not store it in the entries, so it is
        // stamped here on every item of the hit, layers included.
        for (int i = 0; i < written; ++i)
            out[i].note = note;
        pendingHitCount += written;
        return;
    }
    if (kind == 0x8 || kind == 0x9)
    {
        // Rolls end with their key. Hits they have already queued stay in pendingHits.
        std::erase_if (state.rolls, [note] (const Roll& roll) { return roll.note == note; });
        releaseNote (note);
        return;
    }
    if (kind == 0xA)
    {
        // Pressure 0 queues nothing, and neither does a full queue.
        if (pendingHitCount >= pendingHitCapacity || note >= 128 || value == 0 || state.aftertouch.load() == 0)
            return;
        const int index = noteTriggerOf (state, note);
        if (index < 0)
            return;
        const int piece = kit->triggers[(std::size_t) index].piece;
        if (piece < 0)
            return;
        auto entry = blankEntry (time, 2, piece);
        entry.velocity = value;
        entry.recordHistory = 1;
        pendingHits[pendingHitCount++] = entry;
        return;
    }
    if (kind == 0xB)
        handleController (note, value);
}

// Turns one strike into entries at out and returns how many were written, never more than room.
// The paths are tried in order: pedal forwarding, choke, held roll, stroke pattern, plain hit.
// Only the plain hit gets double-kick alternation and humanizing. With plain set, the alteration
// cycle and the double kick are left alone and their trackers do not move.
int Engine::trigger (int index, int velocity, std::int64_t time, PendingHit* out, int room, bool curveApplied, int note,
                     bool plain) noexcept
{
    auto& state = triggerState;
    if (index < 0 || (std::size_t) index >= kit->triggers.size())
        return 0;
    int v = velocity;
    if (! curveApplied)
    {
        // A trigger without a valid curve keeps its clamped velocity. The global velocity map is
        // applied after the curve in either case.
        const int curve = state.curveOfTrigger.empty() ? -1 : state.curveOfTrigger[(std::size_t) index];
        const int entry = std::clamp (v, 0, 127);
        v = (curve >= 0 && (std::size_t) curve < state.curves.size()) ? state.curves[(std::size_t) curve][(std::size_t) entry]
                                                                      : entry;
        v = state.velocityMap[(std::size_t) std::clamp (v, 0, 127)];
    }

    // A pedal-range trigger forwards to the trigger of the current pedal position, once.
    const Trigger* t = &kit->triggers[(std::size_t) index];
    if (t->kind == TriggerKind::hihatCC)
    {
        int target = -1;
        // Both range ends are inclusive, and the first match wins where ranges overlap. A position
        // outside all ranges plays nothing.
        for (const auto& range : t->ranges)
            if (range.low <= state.pedalPosition && state.pedalPosition <= range.high)
            {
                target = range.trigger;
                break;
            }
        // Refusing a second pedal-range trigger limits the recursion to one level, so a kit whose
        // triggers point at each other cannot loop.
        if (target < 0 || (std::size_t) target >= kit->triggers.size()
            || kit->triggers[(std::size_t) target].kind == TriggerKind::hihatCC)
            return 0;
        // The velocity has already been through the curve and the map. Passing true keeps them
        // from being applied twice, so the target's own curve is not used.
        return trigger (target, v, time, out, room, true, note, plain);
    }

    if (t->kind == TriggerKind::choke)
    {
        if (room <= 0)
            return 0;
        auto entry = blankEntry (time, 1, t->piece);
        entry.velocity = v;
        entry.recordHistory = 1;
        out[0] = entry;
        return 1;
    }

    // Picks the alteration for this strike and moves the cycle on. With first R and then {L, R},
    // strikes inside the window give R, L, R, L. Tracker state is found through an index, so
    // triggers given the same index advance one shared cycle.
    const auto advanceTracker = [&] () -> std::string_view {
        const auto& cycle = t->alteration;
        if (plain || state.alternate.load() == 0 || cycle.then.empty() || state.stateOfTrigger.empty())
            return view (cycle.first);
        const int tracker = state.stateOfTrigger[(std::size_t) index];
        if (tracker < 0 || (std::size_t) tracker >= state.stateTrackers.size())
            return view (cycle.first);
        auto& s = state.stateTrackers[(std::size_t) tracker];
        const std::int64_t window = msToFrames (cycle.windowMs, state.sampleRate);
        const std::int64_t gap = time - s.lastDue;
        // Stored on every strike, also after a pause, so the window is measured from the previous
        // strike and not from the start of the run.
        s.lastDue = time;
        if (gap > window)
        {
            // With -1 the next strike inside the window lands on entry 0 of the follow-up list.
            s.position = -1;
            return view (cycle.first);
        }
        s.position = (s.position + 1) % (std::int32_t) cycle.then.size();
        return view (cycle.then[(std::size_t) s.position]);
    };

    const bool patterned = t->kind == TriggerKind::flam || t->kind == TriggerKind::strokes;
    if (patterned && t->roll.enabled)
    {
        // Without a note there is no release to end a roll, so a single hit is played from a
        // temporary roll that is not kept. Its count starts over each time.
        if (note < 0)
        {
            Roll temporary;
            temporary.trigger = index;
            temporary.note = -1;
            temporary.nextDue = time;
            temporary.velocity = v;
            return emitRollHit (temporary, time, out, room);
        }
        // Striking a held key again replaces its roll instead of running two. This comes before
        // the limit check, so a restrike succeeds even with 16 rolls held.
        std::erase_if (state.rolls, [&] (const Roll& roll) { return roll.trigger == index && roll.note == note; });
        if (state.rolls.size() >= 16)
            return 0;
        Roll roll;
        roll.trigger = index;
        roll.note = note;
        roll.nextDue = time;
        roll.velocity = v;
        // The first hit sounds at once. emitRolls continues one period later, at least one frame
        // on, so this hit is not emitted twice.
        const int written = emitRollHit (roll, time, out, room);
        const auto period = std::llround (state.sampleRate / rollRate (t->roll, state.tempo.load()));
        roll.nextDue = time + std::max<std::int64_t> (period, 1);
        state.rolls.push_back (roll); // capacity reserved at build: no allocation below 16
        return written;
    }

    if (patterned)
    {
        // Advanced once per strike and not per stroke, so all strokes of one pattern share the
        // same leading hand.
        const std::string_view current = advanceTracker();
        // The engine's own stroke list takes precedence over the kit's when one exists for this
        // index.
        const auto& strokes = state.strokeLists.size() > (std::size_t) index ? state.strokeLists[(std::size_t) index]
                                                                             : t->strokes;
        int written = 0;
        for (const auto& stroke : strokes)
        {
            std::string_view alteration = current;
            if (stroke.hand.empty())
                alteration = current;
            else if (stroke.hand == "other")
            {
                // The opposite of L is R, and anything else gives L. If the trigger has no such
                // alteration, the stroke stays on the current one.
                const auto other = lookupAlteration (index, (current.size() == 1 && current[0] == 'L') ? "R" : "L");
                alteration = other.data() != nullptr ? other : current;
            }
            else
                alteration = view (stroke.hand);
            // Level scales first, then the offset is added: level 0.5 with offset 5 turns velocity
            // 100 into 55. The lower bound of 1 keeps a very soft stroke from becoming velocity 0.
            const int strokeVelocity = std::clamp ((int) std::lround (stroke.level * (float) v) + stroke.velocityOffset, 1, 127);
            const std::int64_t strokeTime = time + msToFrames (stroke.offsetMs, state.sampleRate);
            written += emitHitItems (index, t->piece, alteration, strokeVelocity, strokeTime, out + written, room - written);
        }
        return written;
    }

    // A plain hit, with the alternating alteration and the double-kick alternation.
    const std::string_view alteration = advanceTracker();
    int piece = t->piece;
    if (! plain && state.doubleKick.load() != 0 && t->doubleKick.other >= 0 && (std::size_t) index < state.doubleKickTrackers.size())
    {
        const float configured = state.doubleKickMs.load();
        // A negative engine setting means that the kit's own window applies.
        const double w = configured >= 0.0f ? configured : t->doubleKick.windowMs;
        const std::int64_t window = msToFrames (w, state.sampleRate);
        auto& tracker = state.doubleKickTrackers[(std::size_t) index];
        const std::int64_t gap = time - tracker.lastDue;
        if (gap <= window)
        {
            // The toggle tells which piece comes next. After a pause the trigger's own piece plays
            // and the toggle becomes 1, so a fast run goes own, other, own, other.
            piece = tracker.toggle != 0 ? t->doubleKick.other : t->piece;
            tracker.toggle = tracker.toggle != 0 ? 0 : 1;
        }
        else
            tracker.toggle = 1;
        tracker.lastDue = time;
    }
    const int written = emitHitItems (index, piece, alteration, v, time, out, room);
    if (state.humanize.load() != 0 && piece >= 0 && (std::size_t) piece < state.humanizers.size())
    {
        // Uses the piece chosen by the double kick, so each of the two pieces keeps its own timing
        // history. One offset is drawn per strike and added to all its items, so layers keep their
        // balance with the main hit.
        const float d = humanizeHit (state.humanizers[(std::size_t) piece], (double) time / state.sampleRate, (float) v / 127.0f);
        for (int i = 0; i < written; ++i)
            out[i].levelDb += d;
    }
    return written;
}

// Writes the main hit first and then the companion layers, stopping when room is used up, so a
// nearly full queue loses layers before the hit itself. The index must already be valid.
int Engine::emitHitItems (int index, int piece, std::string_view alteration, int velocity, std::int64_t time,
                          PendingHit* out, int room) noexcept
{
    if (room <= 0)
        return 0;
    const auto& t = kit->triggers[(std::size_t) index];
    float g = 0.0f;
    // There is no early exit, so the last entry wins if an alteration is listed twice.
    for (const auto& [name, db] : t.gainDb)
        if (name == alteration)
            g = db;
    // The user's trim moves everything this trigger plays, its companion layers included.
    float trim = 0.0f;
    if ((std::size_t) index < triggerState.triggerTrimDb.size())
        trim = triggerState.triggerTrimDb[(std::size_t) index].load (std::memory_order_relaxed);
    // A NaN or infinite trim would otherwise spread into the level of every item.
    if (! std::isfinite (trim))
        trim = 0.0f;
    g += trim;

    auto entry = blankEntry (time, 0, piece);
    entry.articulationName = view (t.articulation);
    entry.alterationName = alteration;
    entry.velocity = velocity;
    entry.levelDb = g;
    entry.recordHistory = t.recordHistory ? 1 : 0;
    out[0] = entry;
    int written = 1;
    for (const auto& layer : t.layers)
    {
        if (written >= room)
            break;
        auto extra = blankEntry (time, 0, layer.piece);
        extra.articulationName = view (layer.articulation);
        extra.alterationName = view (layer.alteration);
        extra.velocity = velocity;
        extra.layered = 1;
        // Layers get the trim but not the alteration's gain, which belongs to the main hit alone.
        extra.levelDb = trim;
        out[written++] = extra;
    }
    return written;
}

// Returns the kit's own string instead of the name passed in, so the result outlives the caller's
// argument. Not found is a view with a null data pointer; test data(), since a found name may also
// have length 0.
std::string_view Engine::lookupAlteration (int index, std::string_view name) const noexcept
{
    const auto& cycle = kit->triggers[(std::size_t) index].alteration;
    if (cycle.first == name)
        return view (cycle.first);
    for (const auto& then : cycle.then)
        if (then == name)
            return view (then);
    return {};
}

// Emits one hit of a roll and advances its count. The caller moves nextDue.
int Engine::emitRollHit (Roll& roll, std::int64_t time, PendingHit* out, int room) noexcept
{
    const auto& t = kit->triggers[(std::size_t) roll.trigger];
    const auto right = lookupAlteration (roll.trigger, "R");
    const auto left = lookupAlteration (roll.trigger, "L");
    const int k = roll.count++;
    std::string_view alteration;
    bool weak = false;
    // Hands alternate by count only when the trigger has both R and L: hits 0, 2, 4 are right, and
    // hits 1, 3, 5 are left and marked weak. Otherwise the roll uses the same tracker as single
    // strikes, so the two continue each other's cycle.
    if (right.data() != nullptr && left.data() != nullptr)
    {
        alteration = (k % 2) != 0 ? left : right;
        weak = (k % 2) != 0;
    }
    else
    {
        alteration = view (t.alteration.first);
        auto& state = triggerState;
        if (state.alternate.load() != 0 && ! t.alteration.then.empty() && (std::size_t) roll.trigger < state.stateOfTrigger.size())
        {
            const int tracker = state.stateOfTrigger[(std::size_t) roll.trigger];
            if (tracker >= 0 && (std::size_t) tracker < state.stateTrackers.size())
            {
                auto& s = state.stateTrackers[(std::size_t) tracker];
                const std::int64_t gap = time - s.lastDue;
                s.lastDue = time;
                if (gap > msToFrames (t.alteration.windowMs, state.sampleRate))
                    s.position = -1;
                else
                {
                    s.position = (s.position + 1) % (std::int32_t) t.alteration.then.size();
                    alteration = view (t.alteration.then[(std::size_t) s.position]);
                }
            }
        }
    }
    const int written = emitHitItems (roll.trigger, t.piece, alteration, roll.velocity, time, out, room);
    // Drawn even if nothing was written, so the generator moves one step per roll hit whatever the
    // queue holds.
    const double jitter = nextUniform (triggerState.randomState) * (double) t.roll.levelJitterDb;
    if (written > 0)
    {
        const float offset = (float) jitter + (weak ? t.roll.weakHandDb : 0.0f);
        for (int i = 0; i < written; ++i)
            out[i].levelDb += offset;
    }
    return written;
}

// Fills in all roll hits due before end. Entries come out roll by roll, so they are not sorted by
// time across rolls.
int Engine::emitRolls (std::int64_t end, PendingHit* out, int room) noexcept
{
    auto& state = triggerState;
    int written = 0;
    for (auto& roll : state.rolls)
    {
        const auto& t = kit->triggers[(std::size_t) roll.trigger];
        // Each pass writes at least one entry, so room bounds the loop. A roll cut off by a full
        // queue keeps its nextDue and resumes from there in the next call.
        while (roll.nextDue < end && written < room)
        {
            written += emitRollHit (roll, roll.nextDue, out + written, room - written);
            // Recomputed for each hit, so a tempo change takes effect from the next interval: 8
            // hits per second at 48000 Hz is 6000 frames.
            const auto period = std::max<std::int64_t> (std::llround (state.sampleRate / rollRate (t.roll, state.tempo.load())), 1);
            std::int64_t jitter = 0;
            if (t.roll.timingJitterMs > 0.0f)
            {
                const double u = nextUniform (state.randomState);
                jitter = std::llround (state.sampleRate * (double) t.roll.timingJitterMs * u * 0.001);
            }
            // The jitter is added to the running due time, so deviations accumulate instead of
            // returning to a fixed grid.
            roll.nextDue += period + jitter;
        }
    }
    return written;
}

void Engine::handleController (int controller, int value) noexcept
{
    auto& state = triggerState;
    // These are the MIDI channel mode messages All Sound Off and All Notes Off. Here they end the
    // held rolls; voices already playing are not touched.
    if (controller == 120 || controller == 123)
        state.rolls.clear();
    else
        for (auto& roll : state.rolls)
            if (kit->triggers[(std::size_t) roll.trigger].roll.strengthCC == controller)
                roll.velocity = std::clamp (value, 1, 127);

    if (controller != state.pedalController.load())
        return;
    int x = state.pedalInvert.load() != 0 ? 127 - value : value;
    x = std::clamp (x, 0, 127);
    const int curve = state.pedalCurve.load();
    // The table is rebuilt only when the setting differs from the one it was built for, which
    // spares the audio thread the loops on each pedal message.
    if (curve != state.pedalTableCurve)
    {
        state.pedalTableCurve = curve;
        buildPedalTable (state.pedalTable, curve);
    }
    // Curve 0 bypasses the table, so the position spans 0 to 127; with any other curve it spans 1
    // to 127. Pedal ranges that start at 1 therefore miss a position of 0 only without a curve.
    state.pedalPosition = curve != 0 ? state.pedalTable[(std::size_t) x] : x;
    state.pedalShown.store (state.pedalPosition, std::memory_order_relaxed);
}

// Returns a level offset in dB: a drop on alternate hits of a fast run plus normally distributed
// variation. Called once per strike, as it updates the piece's history.
float Engine::humanizeHit (Humanizer& humanizer, double seconds, float strength) noexcept
{
    (void) strength;
    const double gap = humanizer.hasLast != 0 ? seconds - humanizer.lastSeconds : std::numeric_limits<double>::infinity();
    // Speed factor from 0 at the slow gap or longer to 1 at the fast gap or shorter. With slow 0.3
    // s and fast 0.1 s, a gap of 0.2 s gives 0.5. The first hit has an infinite gap and gets 0.
    // The slow limit must be above the fast one.
    const double f = std::clamp ((humanizer.slowSeconds - gap) / (humanizer.slowSeconds - humanizer.fastSeconds), 0.0, 1.0);
    bool weak = false;
    float d = 0.0f;
    // Never two weak hits in a row: a weak hit makes the next one strong, whatever the gap.
    if (gap < humanizer.slowSeconds && humanizer.lastWasWeak == 0)
    {
        weak = true;
        d = -humanizer.weakHitDb * (float) f;
    }
    float x = 0.0f, y = 0.0f, s = 0.0f;
    // Polar method for normal values: points are redrawn until they lie in the unit circle. Zero
    // is excluded because the logarithm and the division below need a positive s.
    do
    {
        x = 2.0f * (float) ((double) humanizer.random() * (1.0 / 4294967296.0)) - 1.0f;
        y = 2.0f * (float) ((double) humanizer.random() * (1.0 / 4294967296.0)) - 1.0f;
        s = x * x + y * y;
    } while (! (s > 0.0f && s <= 1.0f));
    d += x * std::sqrt (-2.0f * std::log (s) / s) * humanizer.levelSigmaDb;
    // The value is discarded, but the draw moves the generator on. Removing it would change the
    // levels of all later hits.
    if (f > 0.0)
        (void) humanizer.random();
    humanizer.lastSeconds = seconds;
    humanizer.lastWasWeak = weak ? 1 : 0;
    humanizer.hasLast = 1;
    return d;
}
} // namespace halvek::sampler
