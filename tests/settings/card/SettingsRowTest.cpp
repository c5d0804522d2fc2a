// Settings rows in a card over an editor-like window, driven by pointer events and keys through the
// window's peer: toggles, choice menus (opened by a click, picked through their automation records,
// kept shut by a second click right after), live choices, the anchor's side, the make-default link,
// disabled rows, Return and Space, hover tips and the one-pixel separator.
#include "editor/menu/MenuAutomation.h"
#include "settings/card/SettingsCardRow.h"
#include "tests/settings/card/CardHost.h"

#include <memory>
#include <vector>

namespace halvek
{
namespace
{
// Sends clicks, pointer moves and keys to the rows of a shown card, then checks the values they
// wrote and the texts, tips and menus they show. A test places its state in hold, builds
// SettingsRow callbacks on the references it gets back, and passes the rows to showRows, which
// wraps them in a spec of one section. Menus are watched through the list of open entries, which
// fills and empties as the message loop runs. Live choices and the disabled state reach a row
// through refreshRows, while the current choice is read afresh when asked for.
class SettingsRowTest : public ::testing::Test
{
protected:
    // Throws when no card appears, because gtest's ASSERT macros need a function returning void
    // and this one returns a reference. The exception fails the test before a null card is
    // touched.
    SettingsCard& showRows (std::vector<SettingsRow> rows, SettingsCardMetrics metrics = {})
    {
        SettingsSpec spec;
        spec.title = "Rows";
        // Makes the tip text reveal its key, so a test can tell from the shown tip which key was
        // looked up.
        spec.tipFor = [] (const juce::String& key) { return "tip of " + key; };
        spec.makeDefaultTipKey = "makeDefault";
        SettingsSection section;
        section.title = "Section";
        section.rows = std::move (rows);
        spec.sections.push_back (std::move (section));
        auto* card = host.show (std::move (spec), metrics);
        if (card == nullptr)
            throw std::runtime_error ("no card");
        return *card;
    }

    SettingsCard::Row& row (SettingsCard& card, int i) { return *card.rows()[(std::size_t)i]; }

    // What the rows read and write, kept until the host has closed its window: the host runs its
    // cards (their paint, their refresh timer) once more as it goes, after a test's own variables
    // are gone.
    template <typename T>
    T& hold (T initial)
    {
        // The value lives on the heap, so the returned reference stays good while held grows. The
        // shared_ptr<void> still destroys it as a T.
        auto kept = std::make_shared<T> (std::move (initial));
        held.push_back (kept);
        return *kept;
    }

    // Returns a pointer into the list of open entries, or null if no entry has this path. Look it
    // up again for each use, since opening or closing a menu changes the list.
    static e2e::MenuEntry* entry (const juce::String& path)
    {
        for (auto& e : e2e::openMenuEntries())
            if (e.path == path)
                return &e;
        return nullptr;
    }

    std::vector<std::shared_ptr<void>> held; // before the host: it outlives the host's last run
    test::CardHost host;
};

// The callbacks keep a reference to value, so callers pass one that came from hold. Reads and
// picks go straight to it, and choose stores the index of the picked entry.
SettingsRow choiceRow (const juce::String& label, int& value, juce::StringArray choices)
{
    SettingsRow row;
    row.label = label;
    row.tipKey = "choice";
    row.choices = std::move (choices);
    row.choiceIndex = [&value] { return value; };
    row.choose = [&value] (int i) { value = i; };
    return row;
}

TEST_F (SettingsRowTest, AToggleWithoutAReaderReadsOffSoEveryClickSwitchesItOn)
{
    auto& calls = hold (std::vector<bool>{});
    SettingsRow r;
    r.label = "Blind";
    // There is no isOn here, so the row reads off before each click and asks for the opposite. Two
    // clicks therefore record true and true, not true and false.
    r.setOn = [&] (bool on) { calls.push_back (on); };
    auto& card = showRows ({r});
    auto& blind = row (card, 0);
    EXPECT_TRUE (blind.isToggleRow());
    EXPECT_EQ (testId (blind), "settings.blind");
    EXPECT_EQ (blind.getAccessibilityHandler()->getRole(), juce::AccessibilityRole::toggleButton);
    host.click (blind);
    host.click (blind);
    EXPECT_EQ (calls, std::vector<bool> ({true, true}));
    EXPECT_FALSE (blind.getToggleState());
}

TEST_F (SettingsRowTest, AChoiceRowOpensItsMenuOnAClickAndThePickReachesTheRowThroughItsSetter)
{
    int& value = hold (0);
    auto& card = showRows ({choiceRow ("Quality", value, {"Low", "Normal", "High"})});
    auto& quality = row (card, 0);
    EXPECT_EQ (quality.currentChoice(), "Low");
    EXPECT_EQ (quality.getAccessibilityHandler()->getRole(), juce::AccessibilityRole::button);

    host.click (quality);
    ASSERT_TRUE (test::runMessageLoopUntil ([] { return !e2e::openMenuEntries().empty(); }));
    ASSERT_NE (entry ("High"), nullptr);
    ASSERT_EQ (e2e::openMenuEntries().size(), 3u);
    // Runs the entry's recorded action in place of a click in the popup. High is the third choice,
    // so the setter receives index 2.
    entry ("High")->action();
    EXPECT_EQ (value, 2);
    EXPECT_EQ (quality.currentChoice(), "High");
    // The action alone does not close the menu. The list must be empty before the next part, or
    // its wait for an open menu would succeed on the old entries.
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (test::runMessageLoopUntil ([] { return e2e::openMenuEntries().empty(); }));

    // Dismissed by a click on the row itself, the menu stays shut for that click.
    host.click (quality);
    ASSERT_TRUE (test::runMessageLoopUntil ([] { return !e2e::openMenuEntries().empty(); }));
    host.click (quality);
    // Gives a menu that was wrongly opened again by the same click 50 ms to appear before the list
    // is checked.
    test::runMessageLoopFor (std::chrono::milliseconds (50));
    EXPECT_TRUE (e2e::openMenuEntries().empty()) << "the second click closed the menu and opened none";
}

TEST_F (SettingsRowTest, AnOutOfRangeIndexShowsNoValueAndLiveChoicesTurnAnEmptyRowIntoAChoiceRow)
{
    int& value = hold (5);
    auto& live = hold (juce::StringArray{});
    // With no fixed choices and an empty live list, the row starts as no choice row at all.
    auto r = choiceRow ("Preload", value, {});
    r.choicesNow = [&] { return live; };
    auto& card = showRows ({r});
    auto& preload = row (card, 0);
    EXPECT_FALSE (preload.isChoiceRow());
    live = {"Small", "Normal"};
    // The row takes up the live list on a refresh, so the change above becomes visible only after
    // this call.
    card.refreshRows();
    EXPECT_TRUE (preload.isChoiceRow());
    EXPECT_EQ (preload.currentChoice(), "") << "index 5 of two choices";
    // No refresh follows, because currentChoice asks choiceIndex anew.
    value = 1;
    EXPECT_EQ (preload.currentChoice(), "Normal");
    host.click (preload);
    ASSERT_TRUE (test::runMessageLoopUntil ([] { return !e2e::openMenuEntries().empty(); }));
    EXPECT_NE (entry ("Small"), nullptr);
}

TEST_F (SettingsRowTest, TheMenuDropsFromTheValueInAPlainCardAndFromTheLeftEdgeInAStackedOne)
{
    for (const bool stacked : {false, true})
    {
        int& value = hold (0);
        SettingsCardMetrics m;
        m.stacked = stacked;
        auto& card = showRows ({choiceRow ("Rate", value, {"44100 Hz", "48000 Hz"})}, m);
        auto& rate = row (card, 0);
        // The menu hangs from this component. It is narrower than the row in both layouts and lies
        // flush with the right edge in a plain card, or with the left edge in a stacked one.
        auto& anchor = rate.menuAnchor();
        EXPECT_GT (anchor.getWidth(), 0);
        EXPECT_LT (anchor.getWidth(), rate.getWidth());
        if (stacked)
            EXPECT_EQ (anchor.getX(), 0);
        else
            EXPECT_EQ (anchor.getRight(), rate.getWidth());
        card.onClose();
        test::runMessageLoopFor (std::chrono::milliseconds (20));
    }
}

TEST_F (SettingsRowTest, TheMakeDefaultLinkReadsDefaultWithTheArrowCursorWhileTheValueIsTheDefault)
{
    int& value = hold (1);
    int& fallback = hold (2);
    int& stores = hold (0);
    auto r = choiceRow ("Voice Limit", value, {"64", "128", "256"});
    // Compares two held values, 1 and 2 at first, so the link starts out offering to store. Its
    // click copies value into fallback, after which the two are equal and the link reads Default.
    r.isDefault = [&] { return value == fallback; };
    r.makeDefault = [&]
    {
        ++stores;
        fallback = value;
    };
    auto& card = showRows ({r});
    auto* link = row (card, 0).link();
    ASSERT_NE (link, nullptr);
    EXPECT_EQ (testId (*link), "settings.voice-limit.makeDefault");
    EXPECT_EQ (link->shownText(), "Make default");
    // The pointer must rest on the link before its tip appears, hence the wait below. The text
    // comes from the spec's makeDefaultTipKey, not from the row's own tipKey.
    host.point (*link);
    EXPECT_EQ (link->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return card.shownTip() == "tip of makeDefault"; },
                                            std::chrono::seconds (2)))
        << card.shownTip();

    host.click (*link);
    EXPECT_EQ (stores, 1);
    EXPECT_EQ (fallback, 1);
    EXPECT_EQ (link->shownText(), "Default");
    // Moves the pointer off the link and back, so the cursor is checked on a fresh entry with the
    // value now the default.
    host.point (row (card, 0));
    host.point (*link);
    EXPECT_EQ (link->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    host.click (*link);
    EXPECT_EQ (stores, 1) << "a link at the default changes nothing";

    // The label and link form one block centred in the row.
    const auto& voice = row (card, 0);
    EXPECT_LT (link->getY(), voice.getHeight());
    // The link lies under the label, so its top is at or near the middle of the row, with 4 pixels
    // of slack. In a row 40 high it would have to be above 16 and below 40.
    EXPECT_GT (link->getY(), voice.getHeight() / 2 - 4);
}

TEST_F (SettingsRowTest, ARowSpecificLinkRunsItsActionAndShowsItsOwnText)
{
    int& runs = hold (0);
    SettingsRow r;
    r.label = "Driver settings";
    r.valueText = [] { return juce::String(); };
    r.linkText = "Open control panel";
    r.linkAction = [&] { ++runs; };
    auto& card = showRows ({r});
    auto* link = row (card, 0).link();
    ASSERT_NE (link, nullptr);
    // The last part of the id is the slug of linkText, whereas a make-default link has the fixed
    // ending makeDefault.
    EXPECT_EQ (testId (*link), "settings.driver-settings.open-control-panel");
    EXPECT_EQ (link->shownText(), "Open control panel");
    host.click (*link);
    EXPECT_EQ (runs, 1);
}

TEST_F (SettingsRowTest, ReturnFlipsAFocusedToggleAndSpaceOnADisabledRowDoesNothing)
{
    bool& on = hold (false);
    bool& locked = hold (false);
    bool& lockedOn = hold (false);
    SettingsRow a;
    a.label = "Keys";
    a.isOn = [&] { return on; };
    a.setOn = [&] (bool v) { on = v; };
    SettingsRow b;
    b.label = "Locked";
    b.isOn = [&] { return lockedOn; };
    b.setOn = [&] (bool v) { lockedOn = v; };
    b.isDisabled = [&] { return locked; };
    auto& card = showRows ({a, b});
    auto& keys = row (card, 0);
    auto& lockedRow = row (card, 1);

    keys.grabKeyboardFocus();
    host.key (juce::KeyPress (juce::KeyPress::returnKey));
    // The flip is waited for because JUCE may deliver a click made by a key through the message
    // loop.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return on; })) << "Return clicks the focused row";
    host.key (juce::KeyPress (juce::KeyPress::spaceKey));
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return !on; }));

    locked = true;
    // isDisabled is read on a refresh, so changing locked alone would leave the row enabled here.
    card.refreshRows();
    EXPECT_FALSE (lockedRow.isEnabled());
    // Called on the row directly, since the keyboard focus was given to the other row. False also
    // means the key is not consumed.
    EXPECT_FALSE (lockedRow.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    host.click (lockedRow);
    test::runMessageLoopFor (std::chrono::milliseconds (30));
    EXPECT_FALSE (lockedOn) << "a disabled row ignores clicks and keys";

    // The row must leave Escape unused so that it travels up to the card.
    host.key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (host.card(), nullptr) << "Escape from a focused row closes the card";
}

TEST_F (SettingsRowTest, PointingAtARowShowsItsTipAfterAWhileAndLeavingClearsIt)
{
    int& value = hold (0);
    auto& card = showRows ({choiceRow ("Quality", value, {"Low", "High"})});
    host.point (row (card, 0));
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return card.shownTip() == "tip of choice"; }));
    EXPECT_EQ (row (card, 0).getDescription(), "tip of choice");
    // This corner of the host lies outside the centred card, so the pointer leaves the row.
    host.mouse.move ({2.0f, 2.0f});
    test::runMessageLoopFor (std::chrono::milliseconds (10));
    EXPECT_EQ (card.shownTip(), "");
}

TEST_F (SettingsRowTest, TheSeparatorIsOnePhysicalPixelAtAnyScaleAndAbsentUnderTheLastRow)
{
    host.setSize (1400, 800);
    for (const float scale : {1.0f, 2.0f})
    {
        host.layer.setTransform (juce::AffineTransform::scale (scale));
        // The layer shrinks as the scale grows, so it covers the same 1400 by 800 host pixels. At
        // scale 2 it is 700 by 400 units, and one physical pixel is half a unit.
        host.layer.setBounds (0, 0, juce::roundToInt (1400 / scale), juce::roundToInt (800 / scale));
        SettingsRow a, b;
        a.label = "Upper";
        b.label = "Lower";
        a.valueText = b.valueText = [] { return juce::String(); };
        auto& card = showRows ({a, b});
        auto& upper = row (card, 0);
        auto& lower = row (card, 1);
        // Samples the card's background near the row's top left corner. The bottom 4 units are
        // trimmed off to keep the separator out of the picture.
        const auto fill = host.createComponentSnapshot (
                                  host.getLocalArea (&upper, upper.getLocalBounds().withTrimmedBottom (4)))
                              .getPixelAt (1, 1);
        const auto area = host.getLocalArea (&upper, upper.getLocalBounds());
        const auto lowerArea = host.getLocalArea (&lower, lower.getLocalBounds());
        // Taken at scale 1, so one image pixel is one host pixel and the areas above can be used
        // as image coordinates.
        const auto shot = host.createComponentSnapshot (host.getLocalBounds(), true, 1.0f);
        const int x = area.getCentreX();
        // The bottom pixel row must differ from the background and the one above it must not,
        // which pins the line to a height of exactly one pixel.
        EXPECT_NE (shot.getPixelAt (x, area.getBottom() - 1), fill)
            << "the line under the first row, scale " << scale;
        EXPECT_EQ (shot.getPixelAt (x, area.getBottom() - 2), fill) << "one pixel high, scale " << scale;
        EXPECT_EQ (shot.getPixelAt (x, lowerArea.getBottom() - 1), fill)
            << "none under the last, scale " << scale;
        card.onClose();
        test::runMessageLoopFor (std::chrono::milliseconds (20));
    }
}
} // namespace
} // namespace halvek
