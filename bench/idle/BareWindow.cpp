// An empty JUCE window and nothing else: the floor a window of this JUCE build costs at rest on this
// machine (its peer's refresh timer runs at the display's rate whether the window shows or not),
// measured by program-at-rest.sh beside the program. Quits on its window's close button or SIGTERM.
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class Window : public juce::DocumentWindow
{
public:
    Window() : DocumentWindow ("Bare Window", juce::Colours::black, DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (new juce::Component(), false);
        centreWithSize (900, 600);
        setVisible (true);
    }
    void closeButtonPressed() override { juce::JUCEApplicationBase::quit(); }
};

class App : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "bare-window"; }
    const juce::String getApplicationVersion() override { return "1"; }
    void initialise (const juce::String&) override { window = std::make_unique<Window>(); }
    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<Window> window;
};
} // namespace

int main (int argc, char** argv)
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new App(); };
    return juce::JUCEApplicationBase::main (argc, (const char**)argv);
}
