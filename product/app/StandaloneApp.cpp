// The standalone application object.
#include "product/app/StandaloneApp.h"

#include "core/platform/Folders.h"
#include "core/memory/LargeBlocks.h"
#include "processor/drum/DrumProcessor.h"
#include "processor/drum/MidiDeviceWatch.h"
#include "product/app/BuildInfo.h"
#include "product/app/StandaloneStart.h"
#include "product/app/StatusView.h"
#include "product/standalone/CommandLine.h"
#include "product/standalone/MidiDevices.h"
#include "product/standalone/SettingsFile.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace juce
{
namespace
{
// Takes the standalone program from start-up to exit: it opens the settings, builds the log and
// the window, supplies the status view's text and turns SIGTERM and SIGINT into an ordinary quit.
// The signal handler sets a flag and wakes the message loop, where the signal watch calls
// systemRequestedQuit; that saves the processor's state and ends the loop, and shutdown then takes
// things apart. The globals serve the signal handler and the JACK sink, plain functions with no
// object to reach. The sinks that write to the log are installed after it exists and removed
// before it goes.
std::atomic<bool> quitSignalled{false};
// The write end of the signal watch's pipe, -1 without one; a signal handler may write to it.
std::atomic<int> quitSignalPipe{-1};
halvek::DiagLog* appLog = nullptr; // the running application's log, for libjack's messages

extern "C" void noteQuitSignal (int)
{
    // The flag is set before the byte goes out, so a loop that wakes for the byte finds it set.
    quitSignalled.store (true);
    if (const int fd = quitSignalPipe.load(); fd >= 0)
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
    }
}

void jackToLog (const char* text)
{
    if (auto* log = appLog)
        log->log ("JACK: %s", text);
}

StringArray statusLines (HalvekStandaloneApp& app)
{
    StringArray lines;
    auto* window = app.getWindow();
    // The window is null until startStandaloneWindow has returned; a status view that asks before
    // then gets no lines and asks again on its timer.
    if (window == nullptr)
        return lines;
    auto& holder = window->getHolder();
    if (auto* drums = dynamic_cast<halvek::drums::DrumProcessor*> (holder.getProcessor()))
    {
        const auto kit = String (drums->kitLabel());
        lines.add ("Kit: " + (kit.isNotEmpty() ? kit : String ("none (install TeskGrande or TeskGroove into the kits folder)")));
    }
    if (auto* device = holder.getDeviceManager().getCurrentAudioDevice())
        lines.add ("Audio: " + device->getTypeName() + ", " + device->getName() + ", "
                   + String (device->getCurrentSampleRate(), 0) + " Hz, " + String (device->getCurrentBufferSizeSamples())
                   + " samples, " + String (device->getActiveOutputChannels().countNumberOfSetBits()) + " outputs");
    else
        lines.add ("Audio: no device (the program runs silent)");
    StringArray midi;
    // A disabled input stays in the list with a mark, as in "Pad, Keys (off)".
    for (const auto& input : window->midiInputDevices())
        midi.add (input.name + (window->isMidiInputEnabled (input) ? "" : " (off)"));
    lines.add ("MIDI inputs: " + (midi.isEmpty() ? String ("none") : midi.joinIntoString (", ")));
    if (halvek::MidiDevices::system().sequencerMissing())
        lines.add ("ALSA sequencer: missing");
    lines.add ("Build " + kiru::buildCommit() + (kiru::buildCommitMark() ? "*" : "") + " #" + kiru::buildNumber()
               + ", " + kiru::buildDate());
    return lines;
}
} // namespace

// A quit signal's handler writes a byte into a pipe that the message loop watches, so the loop
// wakes for the signal and for nothing else. Without a pipe a timer looks for it five times a
// second.
class HalvekStandaloneApp::SignalWatch : private Timer
{
public:
    explicit SignalWatch (HalvekStandaloneApp& a) : app (a)
    {
        // Non-blocking at both ends: drained can read until the pipe is empty without stalling the
        // message loop, and a full pipe cannot hold up the signal handler.
        if (::pipe2 (pipeEnds, O_NONBLOCK | O_CLOEXEC) == 0)
        {
            quitSignalPipe.store (pipeEnds[1]);
            LinuxEventLoop::registerFdCallback (pipeEnds[0], [this] (int fd) { drained (fd); });
        }
        else
        {
            pipeEnds[0] = pipeEnds[1] = -1;
            startTimer (200);
        }
        // The handlers go in last, when the pipe or the timer is ready to pass a signal on.
        std::signal (SIGTERM, &noteQuitSignal);
        std::signal (SIGINT, &noteQuitSignal);
    }

    ~SignalWatch() override
    {
        // Reverse order of the constructor: handlers off, write end withdrawn, and only then the
        // descriptors closed, so a later signal does not write to a closed descriptor.
        std::signal (SIGTERM, SIG_DFL);
        std::signal (SIGINT, SIG_DFL);
        quitSignalPipe.store (-1);
        if (pipeEnds[0] >= 0)
        {
            LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
            ::close (pipeEnds[0]);
            ::close (pipeEnds[1]);
        }
    }

private:
    void drained (int fd)
    {
        char bytes[64];
        // Takes out every waiting byte, since one left behind would wake the loop again. The bytes
        // carry no meaning; the flag decides.
        while (::read (fd, bytes, sizeof (bytes)) > 0)
        {
        }
        timerCallback();
    }

    void timerCallback() override
    {
        // The exchange clears the flag as it reads it, so two signals that arrive before the loop
        // gets here cause one quit.
        if (quitSignalled.exchange (false))
            app.systemRequestedQuit();
    }

    HalvekStandaloneApp& app;
    int pipeEnds[2] = {-1, -1};
};

HalvekStandaloneApp::HalvekStandaloneApp()
{
    // The move must come before the settings object is made on the new path, so that it finds the
    // old contents there.
    halvek::moveOldSettingsFile (halvek::oldStandaloneSettingsFile(), halvek::standaloneSettingsFile());
    settings = std::make_unique<halvek::StandaloneSettings> (halvek::standaloneSettingsFile(),
                                                             halvek::standaloneSettingsOptions());
    settings->onSaveFailed = [this] (const String& problem) { settingsNotSaved (problem); };
}

void HalvekStandaloneApp::settingsNotSaved (const String& problem)
{
    if (log != nullptr)
        log->log ("settings not saved: %s", problem.toRawUTF8());
    auto* drums = mainWindow != nullptr
                      ? dynamic_cast<halvek::drums::DrumProcessor*> (mainWindow->getHolder().getProcessor())
                      : nullptr;
    // With no window, or a processor that is not a DrumProcessor, the log line is all that is left
    // of the failure.
    if (drums == nullptr)
        return;
    halvek::Notice notice;
    notice.key = "settings-save";
    notice.title = "Settings not saved";
    notice.message =
        "The audio and window settings could not be saved (" + problem +
        "). The file keeps the settings saved before; they are saved again with the next change and when "
        "the program quits.";
    drums->notices_.report (notice);
}

HalvekStandaloneApp::~HalvekStandaloneApp() = default;

void HalvekStandaloneApp::initialise (const String&)
{
    // The signal watch comes first: a quit asked for during start-up is honoured once the loop runs.
    signals = std::make_unique<SignalWatch> (*this);
    // The program owns its process: large blocks stay mappings of their own, and what kit loads
    // free goes back to the system.
    (void)halvek::keepLargeBlocksMapped();
    if (Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    log = std::make_unique<halvek::DiagLog>();
    log->setFile (halvek::platform::productConfigFolder ("Halvek", "Kiru Vazez").getChildFile ("diagnostics.log"));
    appLog = log.get();
    halvek::JackMidiInput::setMessageSink (&jackToLog);
    halvek::JackMidiInput::libraryAvailable();
    halvek::MidiDevices::routeAlsaMessages();
    halvek::MidiDevices::setSystemLog ([this] (const String& line) { log->log ("%s", line.toRawUTF8()); });
    halvek::drums::MidiDeviceWatch::setSystemLister ([] { return halvek::MidiDevices::system().inputs(); });

    StandaloneStart start;
    // A fresh start only withholds the settings from the window; the settings object still exists
    // and shutdown still saves it if needed.
    start.settings = halvek::freshStateFromCommandLine() ? nullptr : settings.get();
    start.sampleRate = halvek::sampleRateFromCommandLine();
    start.statusView = [this] (HalvekStandaloneHolder&)
    { return std::make_unique<kiru::StatusView> ([this] { return statusLines (*this); }); };
    mainWindow = nullptr;
    mainWindow = startStandaloneWindow (start);
}

void HalvekStandaloneApp::systemRequestedQuit()
{
    // The state has to be taken here, while the window and its processor exist: shutdown destroys
    // them before it writes the settings file for the last time.
    if (mainWindow != nullptr)
        mainWindow->getHolder().savePluginState();
    quit();
}

void HalvekStandaloneApp::shutdown()
{
    // The window goes first, while the log and the sinks it may still use are in place. After an
    // initialise that returned early the pointers are null and these steps do no harm.
    mainWindow = nullptr;
    endStandalone();
    signals = nullptr;
    halvek::drums::MidiDeviceWatch::setSystemLister ({});
    halvek::MidiDevices::setSystemLog ({});
    halvek::JackMidiInput::setMessageSink (nullptr);
    // The last save while the log can still tell of its failure.
    if (settings != nullptr)
    {
        // The window is already gone, so a failure here reaches the log but shows no notice.
        settings->saveIfNeeded();
        settings->onSaveFailed = {};
    }
    appLog = nullptr;
    log = nullptr;
}
} // namespace juce
