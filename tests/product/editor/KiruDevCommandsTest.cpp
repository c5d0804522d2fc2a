// The product editor's developer commands, as UI automation calls them on the message thread:
// what they answer, what they drive, and that they leave with the editor.
#include "editor/menu/DevCommands.h"
#include "tests/product/editor/KiruEditorFixture.h"

namespace
{
using halvek::e2e::DevCommands;

// Commands are found by name through static calls, not through the editor object, so the editor
// has to be open before a test asks for one of its commands.
class KiruDevCommandsTest : public halvek::drums::testing::KiruEditorFixture
{
protected:
    void SetUp() override
    {
        KiruEditorFixture::SetUp();
        openOverSettledKit();
    }

    DevCommands::Reply call (const char* name, const juce::String& argument = {})
    {
        const auto reply = DevCommands::run (name, {argument});
        EXPECT_TRUE (reply.has_value()) << name;
        // An unknown name is recorded as a failure but the test goes on, so it gets a refused
        // reply with a text no check expects instead of an empty optional to read.
        return reply.value_or (DevCommands::Reply{false, "<none>"});
    }
};

TEST_F (KiruDevCommandsTest, InspectionCommandsDescribeWhatTheEditorShows)
{
    EXPECT_EQ (call ("palette").text, "#1c1c1e #d2dce1 #3a3d43 #c9a04a");

    const auto layers = juce::StringArray::fromTokens (call ("layers").text, ",", "");
    EXPECT_TRUE (layers.contains ("skin")) << layers.joinIntoString (",");
    EXPECT_TRUE (layers.contains ("keys")) << layers.joinIntoString (",");
    EXPECT_FALSE (layers.contains ("dialog")) << "an empty dialog layer is not listed";

    const auto menus = call ("menus");
    EXPECT_TRUE (menus.ok);
    EXPECT_TRUE (menus.text.startsWith ("ok ")) << menus.text;

    processor->showAbout (editor.get());
    // The comma before the name shows that other layers are listed first and that "dialog" is a
    // whole entry at the end.
    EXPECT_TRUE (call ("layers").text.endsWith (",dialog")) << "dialogs lie above everything";
}

TEST_F (KiruDevCommandsTest, DrivingCommandsReachTheSkinTheWindowScaleAndTheProcessor)
{
    const auto page = call ("skin", "ui.page=main");
    EXPECT_TRUE (page.ok);
    EXPECT_EQ (editor->skin()->var ("ui.page"), "main");
    const auto bad = call ("skin", "ui.page");
    EXPECT_FALSE (bad.ok);
    EXPECT_EQ (bad.text, "no skin, or not name=value");

    EXPECT_EQ (call ("size", "1.1").text, "1.1");
    EXPECT_NEAR (editor->scaleApplied(), 1.1f, 0.01f);
    EXPECT_EQ (editor->getWidth(), 1100) << "the content's 1000 units at 1.1";
    call ("size", "1");

    // The hi-hat pedal's controller, queued as if played, reaches the strip's pedal.
    EXPECT_TRUE (call ("keys").text.startsWith ("open cc=4 tinted=")) << call ("keys").text;
    EXPECT_TRUE (call ("keys").text.endsWith (" pedal=0")) << call ("keys").text;
    EXPECT_EQ (call ("cc", "4=64").text, "4=64");
    // The command only queues the controller. A block has to be rendered for the processor to take
    // it, and the strip follows on a later tick, hence the wait.
    run (*processor, 256, 256);
    ASSERT_TRUE (tickUntil ([&] { return call ("keys").text.endsWith (" pedal=64"); })) << call ("keys").text;
}

TEST_F (KiruDevCommandsTest, TheEditorsCommandsLeaveWithItAndTheProcessorsStay)
{
    editor->removeFromDesktop();
    // The processor must forget the editor while the pointer is still valid; JUCE's editor
    // destructor expects this to have been done.
    processor->editorBeingDeleted (editor.get());
    editor.reset();
    // The list of names is static, so it can still be read with the editor gone.
    for (const auto& name : KiruEditor::commandNames())
        EXPECT_FALSE (DevCommands::run (name).has_value()) << name;
    EXPECT_TRUE (DevCommands::run ("kit").has_value());
}
} // namespace
