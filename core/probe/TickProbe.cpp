// The tick probe's thread, its pings and the duties of the ticks that feed it.
#include "core/probe/TickProbe.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvek::drums
{
namespace
{
int nextInstance()
{
    // Atomic, so probes made on different threads still get different numbers.
    static std::atomic<int> counter{1};
    return counter.fetch_add (1);
}
} // namespace

TickProbe::TickProbe (DiagLog& logIn, std::function<double()> clockIn)
    : juce::Thread ("Tick probe"), log (&logIn), instance (nextInstance()),
      alive (std::make_shared<std::atomic<bool>> (true)), clock (std::move (clockIn))
{
}

TickProbe::~TickProbe()
{
    *alive = false;
    // Until the thread has ended, however long a loaded machine takes: JUCE kills a thread that
    // outlasts a time limit, leaving it to run on in an object being destroyed.
    stopThread (-1);
}

double TickProbe::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

void TickProbe::run()
{
    while (!threadShouldExit())
    {
        // Zero tells wakeIfDueBefore that the stamps are being read. A tick that changes one
        // meanwhile then notifies, and the wait below returns at once instead of sleeping on an
        // outdated time.
        nextCheck = 0;
        const auto due = firstDue();
        nextCheck = due;
        if (std::isinf (due))
            wait (-1);
        else
            // One millisecond past the limit, which a check compares strictly.
            wait (
                (int)std::clamp (std::ceil (due - now()) + 1, 1.0, (double)std::numeric_limits<int>::max()));
        // Stopping the thread also ends the wait, so this comes before any report.
        if (threadShouldExit())
            break;
        // Closing the editor does not wake the thread; it wakes at the old time, skips the check
        // and then sleeps without limit.
        if (armed)
            check();
        ++passes;
    }
}

double TickProbe::firstDue() const
{
    auto due = std::numeric_limits<double>::infinity();
    if (!armed)
        return due;
    // A stall already reported has nothing more to say until a tick ends or an editor opens, so
    // only an unanswered ping can still set a time.
    if (!editorStallReported)
    {
        const auto tickStart = editorTickStart.load();
        if (tickStart > 0)
            due = tickStart + editorStallMs;
        due = std::min (due, lastEditorTick.load() + editorStallMs + editorSlack());
    }
    const auto sent = pingSent.load();
    if (sent > 0 && !loopStallReported)
        due = std::min (due, sent + loopStallMs);
    return due;
}

void TickProbe::wakeIfDueBefore (double time)
{
    const auto planned = nextCheck.load();
    // An infinite plan passes this test too, so a thread with nothing due is woken. With a plan of
    // 10000, a time of 9700 wakes it but 9800 does not, which can delay that report by up to 200
    // ms.
    if (planned == 0 || time < planned - periodMs)
        notify();
}

void TickProbe::check()
{
    const auto time = now();
    const auto tickStart = editorTickStart.load();
    if (tickStart > 0 && time - tickStart > editorStallMs)
    {
        // The exchange logs a stall once, however many checks find it.
        if (!editorStallReported.exchange (true))
            log->log ("[%d] editor tick busy for %.0f ms", instance, time - tickStart);
    }
    else if (time - lastEditorTick.load() > editorStallMs + editorSlack())
    {
        if (!editorStallReported.exchange (true))
        {
            log->log ("[%d] editor ticks stopped %.0f ms ago, processor ticks %.0f ms ago", instance,
                      time - lastEditorTick.load(), time - lastProcessorTick.load());
            // Stamped before the ping is posted: the answer sets pingSent to 0 on the message
            // thread, and a later store here would make an answered ping look outstanding.
            pingSent = time;
            loopStallReported = false;
            ping (time);
        }
    }

    const auto sent = pingSent.load();
    if (sent > 0 && time - sent > loopStallMs && !loopStallReported.exchange (true))
        log->log ("[%d] message loop has not answered for %.0f ms", instance, time - sent);
}

void TickProbe::ping (double sendTime)
{
    // The callback may run after the probe is gone, so it holds its own share of the flag and
    // reads that before it touches the probe.
    juce::MessageManager::callAsync (
        [this, stillAlive = alive, sendTime]
        {
            if (!*stillAlive)
                return;
            log->log ("[%d] message loop answered in %.0f ms", instance, now() - sendTime);
            pingSent = 0;
        });
}

void TickProbe::editorOpened (const juce::String& description)
{
    const auto time = now();
    openTime = time;
    editorTicks = 0;
    // The opening counts as a tick, so the stall limit runs from now and not from an earlier
    // editor's last tick. The stamps are reset before armed is set, which lets the thread act on
    // them.
    lastEditorTick = time;
    editorTickStart = 0;
    editorPeriod = 0;
    editorGapAllowed = 0;
    editorStallReported = false;
    armed = true;
    log->log ("[%d] editor opened: %s", instance, description.toRawUTF8());
    if (!isThreadRunning())
        startThread (juce::Thread::Priority::low);
    else
        notify();
}

void TickProbe::processorTickEnded (double start, double end)
{
    if (armed)
    {
        const auto previous = lastProcessorTick.load();
        // The gap runs from the end of one tick to the start of the next. At the 100 ms period it
        // is logged above 500 ms; the first tick has no predecessor to compare with.
        if (previous > 0 && start - previous > processorGapAllowed + lateTickMs)
            log->log ("[%d] processor ticks resumed after %.0f ms", instance, start - previous);
        if (end - start > slowTickMs)
            log->log ("[%d] processor tick took %.0f ms", instance, end - start);
    }
    // Stamped even while no editor is open, so the first gap judged after opening is a real one.
    lastProcessorTick = end;
    processorGapAllowed = processorPeriod;
}

void TickProbe::processorPaced (double periodMs)
{
    processorPeriod = periodMs;
    // Going from 1000 ms to 100 ms, the gap under way may still take 1000; the end of the next
    // tick drops the allowance to 100.
    processorGapAllowed = std::max (processorGapAllowed, periodMs);
}

double TickProbe::editorTickBegins (bool showing)
{
    const auto start = now();
    if (editorTicks++ == 0)
        log->log ("[%d] editor first tick %.0f ms after opening", instance, start - openTime);
    else if (start - lastEditorTick.load() > resumedAfterMs + editorSlack())
        log->log ("[%d] editor ticks resumed after %.0f ms (showing %d, processor ticked %.0f ms ago)",
                  instance, start - lastEditorTick.load(), showing ? 1 : 0, start - lastProcessorTick.load());
    editorTickStart = start;
    // A slowed editor needs this wake: with a 2000 ms period and a last tick at 10000 the thread
    // sleeps until 13400, but a tick that starts at 11000 is overdue at 12500.
    wakeIfDueBefore (start + editorStallMs);
    return start;
}

void TickProbe::editorPaced (double periodMs)
{
    editorPeriod = periodMs;
    editorGapAllowed = std::max (editorGapAllowed.load(), periodMs);
}

double TickProbe::editorSlack() const
{
    const double allowed = editorGapAllowed.load();
    // For a 2000 ms period this is 2000 + 400 - 500 = 1900, so a gap is logged as resumed above
    // 2400 ms and as a stall above 3400 ms. Periods up to 500 ms add nothing.
    return allowed > resumedAfterMs ? allowed + lateTickMs - resumedAfterMs : 0.0;
}

void TickProbe::editorTickEnded (double start)
{
    const auto end = now();
    editorTickStart = 0;
    if (end - start > slowTickMs)
        log->log ("[%d] editor tick took %.0f ms", instance, end - start);
    lastEditorTick = end;
    // The gap that spanned a change of pace is over, so only the current period counts from here.
    editorGapAllowed = editorPeriod;
    editorStallReported = false;
    // Comes after the stamps and the cleared report flag, since the woken thread works out its
    // next time from them.
    wakeIfDueBefore (end + editorStallMs + editorSlack());
}

void TickProbe::editorState (const juce::String& stateText)
{
    // Only a change is logged, so repeated calls with the same text add no lines.
    if (stateText == lastState)
        return;
    log->log ("[%d] state: %s", instance, stateText.toRawUTF8());
    lastState = stateText;
}
} // namespace halvek::drums
