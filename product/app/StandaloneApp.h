// The application object of the standalone program: its settings file (moved once from the old
// place), the two command-line options, the start-up order (holder, device fallbacks, pinned rate,
// buffer floor, window) and the quit path that saves the processor's state. Message thread.
#pragma once

#include "product/standalone/StandaloneSettings.h"
#include "product/standalone/StandaloneWindow.h"

#include "core/log/DiagLog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{
class HalvekStandaloneApp : public JUCEApplication
{
public:
    HalvekStandaloneApp();
    ~HalvekStandaloneApp() override;

    const String getApplicationName() override { return "Kiru Vazez"; }
    const String getApplicationVersion() override { return "1.2.1"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const String&) override {}
    void systemRequestedQuit() override;
    void memoryWarningReceived() override {}
    bool backButtonPressed() override { return false; }

    HalvekStandaloneWindow* getWindow() const { return mainWindow.get(); }

private:
    // Asks the application to quit from the message thread when SIGTERM or SIGINT arrived.
    class SignalWatch;

    // A failed save of the settings file: a log line, and a notice while the window is open.
    void settingsNotSaved (const String& problem);

    std::unique_ptr<halvek::StandaloneSettings> settings;
    std::unique_ptr<HalvekStandaloneWindow> mainWindow;
    std::unique_ptr<halvek::DiagLog> log;
    std::unique_ptr<SignalWatch> signals;
};
} // namespace juce
