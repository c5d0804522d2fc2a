// Watches whether the user interface stays responsive while an editor is open: the ticks stamp
// their times here, and a low-priority thread logs editor ticks that hang or stop and measures
// how long the message loop takes to answer. Every line starts with the probe's number. The
// thread sleeps until the first moment something could be reported (a tick busy or missing for
// longer than its pace allows, a ping left unanswered), and a tick that brings that moment
// nearer by more than a check's period wakes it; while no editor is open it sleeps until one is.
#pragma once

#include "core/log/DiagLog.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace halvek::drums
{
class TickProbe : public juce::Thread
{
public:
    // The clock gives milliseconds; empty means JUCE's high-resolution millisecond counter.
    explicit TickProbe (DiagLog& log, std::function<double()> clock = {});
    // Marks the probe gone for pings still queued, then stops the thread, waiting as long as it takes.
    ~TickProbe() override;

    TickProbe (const TickProbe&) = delete;
    TickProbe& operator= (const TickProbe&) = delete;

    void run() override;

    // Posts a ping to the message thread; its answer logs how long it took since the send time.
    void ping (double sendTime);

    double now() const;

    // Duties of the clients, all on the message thread. The processor points its log at the log
    // file before it calls editorOpened.
    void editorOpened (const juce::String& description);
    void editorClosed() { armed = false; }
    void processorTickEnded (double start, double end);
    // The processor's ticks come every periodMs from now on (a busy or a resting pace). A tick
    // is late, and logged as resumed, when it comes more than lateTickMs after its period; the
    // gap that spans a change of pace may take the longer of the two periods.
    void processorPaced (double periodMs);
    // The editor's ticks come every periodMs from now on. A period longer than resumedAfterMs (a
    // hidden editor slowed at rest) moves the gap that is logged as resumed to lateTickMs after it,
    // and the stall by as much; the gap that spans a change of pace may take the longer period.
    void editorPaced (double periodMs);
    double editorTickBegins (bool showing); // gives the tick's start
    void editorTickEnded (double start);
    void editorState (const juce::String& stateText);

    static constexpr int periodMs = 250;
    static constexpr double editorStallMs = 1500;
    static constexpr double loopStallMs = 2000;
    static constexpr double resumedAfterMs = 500;
    static constexpr double slowTickMs = 200;
    static constexpr double processorPeriodMs = 100;
    static constexpr double lateTickMs = resumedAfterMs - processorPeriodMs;

    DiagLog* const log;
    const int instance; // 1 for the first probe of the process, then 2, ...
    const std::shared_ptr<std::atomic<bool>> alive;

    double openTime = 0;
    int editorTicks = 0;
    juce::String lastState;

    std::atomic<bool> armed{false};
    std::atomic<bool> editorStallReported{false};
    std::atomic<bool> loopStallReported{false};
    std::atomic<double> lastEditorTick{0};
    std::atomic<double> editorTickStart{0};
    std::atomic<double> lastProcessorTick{0};
    double editorPeriod = 0;                        // message thread
    std::atomic<double> editorGapAllowed{0};        // the period the next gap may take
    double processorPeriod = processorPeriodMs;     // message thread
    double processorGapAllowed = processorPeriodMs; // the period the next gap may take
    std::atomic<double> pingSent{0};

    // Passes of the thread body since the start, for tests.
    std::atomic<std::uint64_t> passes{0};
    // The probe's time the thread sleeps until: 0 while it works the time out, infinity while
    // nothing can be due (no editor, or every stall reported).
    std::atomic<double> nextCheck{0};

private:
    void check();
    // The first time at which a check could report something, given the stamps as they are.
    double firstDue() const;
    // Wakes the thread when a stamp brings a report's time more than periodMs before the time it
    // sleeps until (or while it is working that time out).
    void wakeIfDueBefore (double time);
    // How much longer than at a quick pace the gap before the next editor tick may be.
    double editorSlack() const;

    const std::function<double()> clock;
};
} // namespace halvek::drums
