// The entry point of kiru-vazez: hands the application object's factory to JUCE's application main.
#include "core/platform/ProgramArguments.h"
#include "product/app/StandaloneApp.h"

namespace
{
juce::JUCEApplicationBase* createApplication()
{
    return new juce::HalvekStandaloneApp();
}
} // namespace

int main (int argc, char* argv[])
{
    // Answered before the application object exists: it opens (and may move) the settings file.
    constexpr const char* usage = "usage: kiru-vazez [--fresh-state] [--audio-sample-rate=HZ]\n"
                                  "  --fresh-state            start without the saved settings\n"
                                  "  --audio-sample-rate=HZ   open the audio device at this sample rate";
    if (const int code = halvek::platform::checkProgramArguments (
            argc, argv, {usage, {"--fresh-state"}, {"--audio-sample-rate="}});
        code >= 0)
        return code;
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
