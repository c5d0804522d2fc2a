// The entry point of kiru-vazez: hands the application object's factory to JUCE's application main.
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
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
