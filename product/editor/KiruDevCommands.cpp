// The developer commands of the product editor: UI automation running inside the process calls
// them on the message thread to inspect and drive the editor. Each one reaches only the editor
// that registered it and is removed with it.
#include "product/editor/KiruEditor.h"

#include "editor/look/DialogOverlay.h"
#include "editor/menu/DevCommands.h"
#include "editor/shell/MenuAudit.h"
#include "editor/shell/TestId.h"
#include "product/processor/KiruProcessor.h"

namespace
{
using Reply = halvek::e2e::DevCommands::Reply;

// Drops the alpha and pads to six digits, so 0xff00000a gives #00000a.
juce::String hex (juce::Colour c)
{
    return "#" + juce::String::toHexString ((int) (c.getARGB() & 0xffffff)).paddedLeft ('0', 6);
}
} // namespace

// removeCommands() works from this list. A command registered below but not named here would stay
// behind with a pointer to a destroyed editor.
const juce::StringArray& KiruEditor::commandNames()
{
    static const juce::StringArray names{"palette", "notices", "layers", "skin", "keys", "menus", "size", "cc"};
    return names;
}

// Four colours in a fixed order: menu, text, border and accent. The text is empty while the look
// has no spec.
juce::String KiruEditor::paletteText()
{
    const auto& spec = look.style.spec;
    if (!spec)
        return {};
    return hex (spec->menu) + " " + hex (spec->text) + " " + hex (spec->border) + " " + hex (spec->accent);
}

juce::String KiruEditor::layersText()
{
    juce::StringArray words;
    for (auto* child : getChildren())
    {
        // Hidden children, the read-out layer and the resize corner are left out, as they say
        // nothing about what covers the editor.
        if (!child->isVisible() || child == &hintLayer || dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            continue;
        if (child == dialogLayer())
        {
            // The dialog layer counts only while it holds something, because it can be visible and
            // empty.
            if (child->getNumChildComponents() > 0)
                words.add ("dialog");
            continue;
        }
        if (dynamic_cast<halvek::DialogOverlay*> (child) != nullptr)
            words.add ("dialog");
        else if (child == skin())
            words.add ("skin");
        else
        {
            // A child without a test id still gets a word, so the order and number of layers stay
            // readable, as in "skin,-,dialog".
            const auto id = halvek::testId (*child);
            words.add (id.isEmpty() ? juce::String ("-") : id);
        }
    }
    return words.joinIntoString (",");
}

// A key colour of 0 means that the key is not tinted. A reply reads "open cc=64 tinted=2
// pedal=64", where cc comes from the processor and pedal from the strip's control, so a caller can
// compare the two.
juce::String KiruEditor::keysText()
{
    const auto colours = processor.keyColours();
    const auto tinted = std::count_if (colours.begin(), colours.end(), [] (auto c) { return c != 0; });
    return juce::String (keysOpen() ? "open" : "closed") + " cc=" + juce::String (processor.hihatController.load())
           + " tinted=" + juce::String ((int) tinted) + " pedal=" + juce::String (juce::roundToInt (keys.pedal.getValue()));
}

// Each command is registered with this editor as its owner, and its callback uses the editor
// directly. The destructor must therefore call removeCommands() before the editor's members go.
void KiruEditor::registerCommands()
{
    using halvek::e2e::DevCommands;
    // The words are joined again with single spaces, so a value may contain spaces.
    const auto argument = [] (const juce::StringArray& args) { return args.joinIntoString (" "); };
    DevCommands::set ("palette", this, [this] (const juce::StringArray&) { return Reply{true, paletteText()}; });
    DevCommands::set ("notices", this,
                      [this, argument] (const juce::StringArray& args)
                      {
                          // Only the word "off" changes anything. In either case the reply lists
                          // the notices presented so far, separated by bars, and is empty when
                          // there is no presenter.
                          if (argument (args) == "off")
                              switchNoticesOff();
                          return Reply{true, notices != nullptr ? notices->presented().joinIntoString ("|") : juce::String()};
                      });
    DevCommands::set ("layers", this, [this] (const juce::StringArray&) { return Reply{true, layersText()}; });
    DevCommands::set ("skin", this,
                      [this, argument] (const juce::StringArray& args)
                      {
                          const auto text = argument (args);
                          if (skin() == nullptr || !text.containsChar ('='))
                              return Reply{false, "no skin, or not name=value"};
                          // Split at the first equals sign, so "a=b=c" sets a to "b=c".
                          skin()->setVar (text.upToFirstOccurrenceOf ("=", false, false).toStdString(),
                                          text.fromFirstOccurrenceOf ("=", false, false).toStdString());
                          return Reply{true, text};
                      });
    DevCommands::set ("keys", this, [this] (const juce::StringArray&) { return Reply{true, keysText()}; });
    DevCommands::set ("menus", this,
                      [this] (const juce::StringArray&)
                      {
                          // Layout problems are the answer and not a failure of the command, so
                          // the reply succeeds either way. The caller tells the cases apart by the
                          // text: "ok" with the number of controls, or one problem per line.
                          const auto audit = halvek::testing::auditMenuSizes (*this);
                          if (audit.problems.empty())
                              return Reply{true, "ok " + juce::String (audit.controls)};
                          juce::String text;
                          for (const auto& line : audit.problems)
                              text << line << "\n";
                          return Reply{true, text};
                      });
    DevCommands::set ("size", this,
                      [this, argument] (const juce::StringArray& args)
                      {
                          const auto text = argument (args);
                          setWindowScale (text.getFloatValue());
                          // The reply repeats the request and does not give the scale that the
                          // editor ended up with.
                          return Reply{true, text};
                      });
    DevCommands::set ("cc", this,
                      [this, argument] (const juce::StringArray& args)
                      {
                          const auto text = argument (args);
                          // "4=90" sends value 90 to controller 4, and "4" alone sends 0.
                          const int number = text.upToFirstOccurrenceOf ("=", false, false).getIntValue();
                          const int value = text.containsChar ('=') ? text.fromFirstOccurrenceOf ("=", false, false).getIntValue() : 0;
                          processor.injectController (number, value);
                          return Reply{true, text};
                      });
}

// Passes this editor as the owner, so that commands of the same name registered by another editor
// stay.
void KiruEditor::removeCommands()
{
    for (const auto& name : commandNames())
        halvek::e2e::DevCommands::remove (name, this);
}
