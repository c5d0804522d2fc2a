// The four skin variable texts: their line formats, and which stored variables a new skin view
// takes back (same skin, another skin, state from elsewhere, pages the skin lacks).
#include "editor/skinload/SkinVariables.h"

#include <gtest/gtest.h>

namespace halvek::drums::skin
{
namespace
{
// The tests below rely on each list's place. The first names overlay pages: a restored session
// swaps "settings" for its return page. The second names variables that follow the user into
// another skin, and the last those stored per skin in the kitVars text.
const VarRules rules{{"settings", "info"}, {"ui.settingsPage"}, {"ui.linkToms"}, {"ui.selectedBus"}};

// "info" is an overlay in the rules but not among the default pages, so a test that wants it has
// to pass its own set.
VarTarget target (const std::string& name, std::set<std::string> pages = {"main", "mixer", "settings"})
{
    // The set is captured by value because the callback outlives this function's parameter. The
    // second callback refuses a single combination, ui.fixed with a value other than "yes", and
    // accepts every other name and value.
    return {name, "/kits/" + name + "/skin/skin.json", [pages] (const std::string& p) { return pages.count (p) > 0; },
            [] (const std::string& n, const std::string& v) { return ! (n == "ui.fixed" && v != "yes"); }};
}

TEST (SkinVariableTexts, SkinVarsRoundTripThroughTheRestoreOfTheSameSkin)
{
    const VarMap vars{{"ui.page", "mixer"}, {"ui.selectedBus", "toms"}, {"ui.zoom", "2"}};
    const auto text = skinVarsText ("Grande", vars);
    EXPECT_EQ (text, "Grande\nui.page=mixer\nui.selectedBus=toms\nui.zoom=2\n");
    VarTexts texts;
    texts.skinVars = text;
    // The last argument is compared with skinVars: when equal, the state counts as written by this
    // process, and an open overlay may stay open.
    EXPECT_EQ (restoreVariables (texts, rules, target ("Grande"), text), vars);
    // Lines read as JUCE reads them: carriage returns too; a line without "=" is ignored.
    texts.skinVars = "Grande\r\nui.page=mixer\r\nnoise\r\nui.zoom=a=b\r\n";
    // A variable's line splits at its first "=", so "ui.zoom=a=b" gives ui.zoom the value "a=b".
    // The kitPages lines split at the last one instead.
    EXPECT_EQ (restoreVariables (texts, rules, target ("Grande"), texts.skinVars),
               (VarMap{{"ui.page", "mixer"}, {"ui.zoom", "a=b"}}));
}

TEST (SkinVariableTexts, RestoringRulesTable)
{
    struct Case
    {
        const char* what;
        // Filled in the order skinVars, kitPages ("skin=page"), kitVars ("skin, tab, name=value");
        // the fourth text stays empty in each row.
        VarTexts texts;
        bool writtenHere;
        // The skin being opened; it counts as another skin when it differs from the first line of
        // skinVars.
        std::string skin;
        VarMap expected;
    };
    // In the first row Groove opens on Grande's text: ui.zoom is dropped, and ui.selectedBus
    // becomes "snare" from Groove's own line, not Grande's "kick". In the session row the page
    // becomes "mixer", and both ui.returnPage and ui.settingsPage go, although the skin is the
    // same.
    const Case cases[] = {
        {"another skin keeps only the page, the return page and the kept variables, and takes its own per-skin values",
         {"Grande\nui.page=mixer\nui.settingsPage=audio\nui.zoom=2\n", "", "Groove\tui.selectedBus=snare\nGrande\tui.selectedBus=kick\n", ""},
         true,
         "Groove",
         {{"ui.page", "mixer"}, {"ui.settingsPage", "audio"}, {"ui.selectedBus", "snare"}}},
        {"another skin opens its own last page from kitPages",
         {"Grande\nui.page=mixer\n", "Groove=settings\nGrande=mixer\n", "", ""},
         true,
         "Groove",
         {{"ui.page", "settings"}}},
        {"an open overlay keeps the skin's last page as the return page",
         {"Grande\nui.page=settings\nui.returnPage=mixer\n", "Groove=main\n", "", ""},
         true,
         "Groove",
         {{"ui.page", "settings"}, {"ui.returnPage", "main"}}},
        {"restored from a session: an overlay is never reopened",
         {"Grande\nui.page=settings\nui.returnPage=mixer\nui.settingsPage=audio\n", "", "", ""},
         false,
         "Grande",
         {{"ui.page", "mixer"}}},
        {"within the process the overlay stays open",
         {"Grande\nui.page=settings\nui.returnPage=mixer\n", "", "", ""},
         true,
         "Grande",
         {{"ui.page", "settings"}, {"ui.returnPage", "mixer"}}},
        {"a page the skin lacks is dropped; a value no element assigns is dropped",
         {"Grande\nui.page=gone\nui.fixed=no\nui.free=1\n", "", "", ""},
         true,
         "Grande",
         {{"ui.free", "1"}}},
        {"no text, nothing", {"", "", "", ""}, false, "Grande", {}},
    };
    // "x" equals no row's skinVars, so passing it makes the text look like state from elsewhere.
    for (const auto& c : cases)
        EXPECT_EQ (restoreVariables (c.texts, rules, target (c.skin), c.writtenHere ? c.texts.skinVars : juce::String ("x")),
                   c.expected)
            << c.what;
}

TEST (SkinVariableTexts, KitPagesSplitAtTheLastEqualsSoASkinNameWithEqualsRoundTrips)
{
    auto text = kitPagesText ("Grande=mixer\nbroken\n", "a=b", "main");
    // The line without "=" is dropped on rewriting, and the new skin's line goes to the end.
    // Splitting "a=b=main" at the last "=" gives skin "a=b" and page "main", which works only
    // while page names contain no "=".
    EXPECT_EQ (text, "Grande=mixer\na=b=main\n");
    EXPECT_EQ (kitPageOf (text, "a=b"), "main");
    text = kitPagesText (text, "a=b", "mixer");
    // A second write for the same skin leaves one line for it, with the new page.
    EXPECT_EQ (text, "Grande=mixer\na=b=mixer\n");
    EXPECT_EQ (kitPageOf (text, "Grande"), "mixer");
    EXPECT_EQ (kitPageOf (text, "Groove"), "");
}

TEST (SkinVariableTexts, KitVarsKeepOtherSkinsAndDropEmptyValues)
{
    // Of the variables passed in, only ui.selectedBus is in the per-skin list, so ui.zoom is not
    // written. Grande's "kick" gives way to "toms", Groove's line stays as it was, and the line
    // without a tab disappears.
    const auto text = kitVarsText ("Groove\tui.selectedBus=snare\nGrande\tui.selectedBus=kick\nbroken\n", "Grande", rules,
                                   {{"ui.selectedBus", "toms"}, {"ui.zoom", "2"}});
    EXPECT_EQ (text, "Groove\tui.selectedBus=snare\nGrande\tui.selectedBus=toms\n");
    EXPECT_EQ (kitVarsText (text, "Grande", rules, {{"ui.selectedBus", ""}}), "Groove\tui.selectedBus=snare\n");
}

TEST (SkinVariableTexts, GlobalVariablesAreReadAndRewrittenOnce)
{
    EXPECT_EQ (globalVarOf ("ui.linkToms=0\nui.other=1\n", "ui.linkToms"), std::optional<std::string> ("0"));
    // A name without "=" counts as present with an empty value, which callers can tell from a
    // missing name, answered with nullopt.
    EXPECT_EQ (globalVarOf ("ui.linkToms\n", "ui.linkToms"), std::optional<std::string> (""));
    EXPECT_EQ (globalVarOf ("ui.other=1\n", "ui.linkToms"), std::nullopt);
    // The old line is removed and the new one appended, so the variable moves behind ui.other.
    EXPECT_EQ (withGlobalVar ("ui.linkToms=0\nui.other=1\nbroken\n", "ui.linkToms", "1"), "ui.other=1\nui.linkToms=1\n");
}

TEST (SkinVariableTexts, ThePageRememberedIsTheReturnPageWhileAnOverlayIsOpen)
{
    // The overlay list in the rules decides: "settings" is in it, so the return page is answered.
    // "mixer" is not, so the page itself is the answer in the next check.
    EXPECT_EQ (pageToRemember ({{"ui.page", "settings"}, {"ui.returnPage", "mixer"}}, rules), "mixer");
    EXPECT_EQ (pageToRemember ({{"ui.page", "mixer"}}, rules), "mixer");
    EXPECT_EQ (pageToRemember ({}, rules), "");
}
} // namespace
} // namespace halvek::drums::skin
