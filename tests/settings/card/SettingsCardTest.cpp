// Settings cards shown over an editor-like window, checked by their properties: the size of an
// empty card, sections in columns, one row height for all rows, a short host that makes the content
// scroll and widens the card, paddings that give way first, hover tips that wait 200 ms, tip lines,
// Escape, the veil, the footer actions and the test-id slugs.
#include "settings/card/CardTextAction.h"
#include "settings/card/SettingsCardRow.h"
#include "settings/card/TestIdSlug.h"
#include "settings/card/TipText.h"
#include "tests/editor/support/EditorChecks.h"
#include "tests/settings/card/CardHost.h"

#include <cmath>

namespace halvek
{
namespace
{
// Builds settings specs from small helpers, shows them through the fixture's CardHost and compares
// the card with sizes worked out from the same metrics. A toggle row made without a bool reads off
// and drops what is written to it. The host hands out a raw card pointer that must not be used
// once the card has closed; host->card() then reads null. Delayed tips and closing actions need
// the message loop, so tests run it for a few milliseconds or until a condition holds. Tip
// wrapping and test-id slugs are checked as plain functions, with no card shown.
SettingsRow toggleRow (const juce::String& label, bool* value = nullptr)
{
    SettingsRow row;
    row.label = label;
    row.isOn = [value] { return value != nullptr && *value; };
    row.setOn = [value] (bool on)
    {
        if (value != nullptr)
            *value = on;
    };
    return row;
}

// Rows are labelled with the title and a count from 1, so section ("Before", 3) gives "Before 1"
// to "Before 3", with test ids such as settings.before-1. With sameColumn the section goes below
// the one before it instead of opening a new column.
SettingsSection section (const juce::String& title, int rows, bool sameColumn = false)
{
    SettingsSection s;
    s.title = title;
    s.sameColumn = sameColumn;
    for (int i = 0; i < rows; ++i)
        s.rows.push_back (toggleRow (title + " " + juce::String (i + 1)));
    return s;
}

// What the card's chrome takes around its content with these metrics and no footer.
float chromeHeight (SettingsCard& card, const SettingsCardMetrics& m)
{
    // Each tip line is rounded up by itself before the lines are added. If font height times
    // spacing were 16.2, two lines would take 34, not 33.
    const float tips = (float)m.tipLines * std::ceil (card.valueFont().getHeight() * m.tipLineSpacing);
    return m.topPadding + m.titleHeight + m.titleGap + m.contentGap + tips + m.bottomPadding;
}

class SettingsCardTest : public ::testing::Test
{
protected:
    // Held by pointer so that a test can swap in a host of another size, as the scrolling test
    // does.
    std::unique_ptr<test::CardHost> host = std::make_unique<test::CardHost>();
};

TEST_F (SettingsCardTest, ACardWithoutSectionsIsOneEmptyColumnWideWithItsTitleCloseButtonAndTips)
{
    SettingsSpec spec;
    spec.title = "Empty";
    SettingsCardMetrics m;
    auto* card = host->show (spec, m);
    ASSERT_NE (card, nullptr);
    EXPECT_EQ (testId (*card), "dialog");
    EXPECT_EQ (testId (card->closeButton()), "dialog.close");
    EXPECT_EQ (card->getTitle(), "Empty");
    // Without sections one column of the minimum width still counts, and no column gap is added.
    EXPECT_EQ (card->getWidth(), juce::roundToInt (2 * m.sidePadding + m.minColumnWidth));
    EXPECT_EQ (card->getHeight(), juce::roundToInt (chromeHeight (*card, m)));
    EXPECT_TRUE (card->rows().empty());
    EXPECT_FALSE (card->isScrolling());
    EXPECT_EQ (card->getBounds().getCentre(), card->getParentComponent()->getLocalBounds().getCentre());
    EXPECT_TRUE (card->hasKeyboardFocus (true)) << "the card takes the keyboard when shown";
    test::checkWhatAUserSees (*card);
}

TEST_F (SettingsCardTest, SectionsThatContinueTheirColumnStackBelowTheOneBeforeWithTheSectionGap)
{
    SettingsSpec spec;
    spec.title = "Columns";
    // First opens column 0 and Second column 1; Third has sameColumn set and so stays in column 1
    // below Second.
    spec.sections = {section ("First", 2), section ("Second", 3), section ("Third", 1, true)};
    SettingsCardMetrics m;
    auto* card = host->show (spec, m);
    ASSERT_NE (card, nullptr);
    const auto& places = card->sectionPlaces();
    ASSERT_EQ (places.size(), 3u);
    EXPECT_EQ (places[0], std::make_pair (0, 0.0f));
    EXPECT_EQ (places[1], std::make_pair (1, 0.0f));
    // Section places are offsets from the top of the content, so Second's title and title gap
    // count along with its three rows. Third starts one section gap below that.
    const float second = m.sectionTitleHeight + m.sectionTitleGap + 3 * m.rowHeight;
    EXPECT_EQ (places[2], std::make_pair (1, second + m.sectionGap));
    ASSERT_EQ (card->columnWidths().size(), 2u);
    EXPECT_EQ (card->getWidth(), juce::roundToInt (2 * m.sidePadding + card->columnWidths()[0] +
                                                   card->columnWidths()[1] + m.columnGap));
    // The content is as tall as its tallest column, here the second with four rows and two titles
    // against two rows and one title in the first.
    EXPECT_FLOAT_EQ (card->contentHeight(),
                     second + m.sectionGap + m.sectionTitleHeight + m.sectionTitleGap + m.rowHeight);

    // The third section's row sits in the second column under its own title.
    const auto& rows = card->rows();
    // Rows are listed in section order: 0 and 1 belong to First, 2 to 4 to Second, and 5 to Third.
    ASSERT_EQ (rows.size(), 6u);
    EXPECT_EQ (rows[5]->getX(), rows[2]->getX());
    EXPECT_EQ (rows[5]->getY(),
               juce::roundToInt (second + m.sectionGap + m.sectionTitleHeight + m.sectionTitleGap));
    EXPECT_GT (rows[2]->getX(), rows[0]->getRight()) << "the second column stands to the right of the first";
    test::checkWhatAUserSees (*card);
}

TEST_F (SettingsCardTest, OneRowWithAMakeDefaultLinkMakesEveryRowOfTheCardLinkRowHeight)
{
    SettingsCardMetrics m;
    for (const bool withLink : {false, true})
    {
        SettingsSpec spec;
        spec.sections = {section ("A", 2), section ("B", 2)};
        // An empty lambda is enough, because a makeDefault that is set gives the row its link
        // whatever the function does. Only the last of the four rows gets one, yet the rows of the
        // other column must grow as well.
        if (withLink)
            spec.sections[1].rows[1].makeDefault = [] {};
        auto* card = host->show (spec, m);
        ASSERT_NE (card, nullptr);
        for (auto& row : card->rows())
            EXPECT_EQ (row->getHeight(), juce::roundToInt (withLink ? m.linkRowHeight : m.rowHeight))
                << withLink;
        // Closes this round's card and lets the loop run before the next one is shown. The card
        // pointer is not used after this.
        card->onClose();
        test::runMessageLoopFor (std::chrono::milliseconds (20));
    }
}

TEST_F (SettingsCardTest, ACardTallerThanItsHostScrollsInsideItsFrameAndWidensByTheScrollBarAllowance)
{
    host = std::make_unique<test::CardHost> (1000, 300);
    SettingsSpec spec;
    spec.sections = {section ("Many", 16)};
    SettingsCardMetrics m;
    m.sidePadding = 10.0f; // the allowance 8 + 6 + 12 - 10 is positive
    auto* card = host->show (spec, m);
    ASSERT_NE (card, nullptr);
    const float rowsWanted = m.sectionTitleHeight + m.sectionTitleGap + 16 * m.rowHeight;
    const float chrome = chromeHeight (*card, m);
    // Guards the test itself: if 16 rows and the chrome fitted into 300, the checks below would
    // say nothing about scrolling.
    ASSERT_GT (rowsWanted + chrome, 300.0f);
    // 268 is the host's 300 less 32. The card takes that height unless its chrome plus one section
    // title and one row needs more, so the scrolled area never shrinks to nothing.
    EXPECT_EQ (card->getHeight(),
               juce::roundToInt (juce::jmax (268.0f, chrome + m.sectionTitleHeight + m.rowHeight)));
    EXPECT_TRUE (card->isScrolling());
    // With the numbers above this is 8 + 6 + 12 - 10 = 16. The bar, its gap and the frame inset
    // need 26 on the right, of which the side padding already gives 10.
    const float allowance = m.scrollBarGap + m.scrollBarThickness + m.frameInset - m.sidePadding;
    EXPECT_EQ (card->getWidth(), juce::roundToInt (2 * m.sidePadding + card->columnWidths()[0] + allowance));
    EXPECT_TRUE (card->viewport().getVerticalScrollBar().isVisible());
    EXPECT_FALSE (card->viewport().getHorizontalScrollBar().isVisible());
    // Hairline frame (style 1): the viewport keeps a pixel clear of each line.
    const auto frame = card->frameArea();
    EXPECT_EQ (card->viewport().getY(), juce::roundToInt (frame.getY() + 1));
    EXPECT_EQ (card->viewport().getRight(), juce::roundToInt (card->getWidth() - m.frameInset));
    EXPECT_EQ (card->viewport().getViewedComponent()->getHeight(), juce::roundToInt (rowsWanted));

    // Scrolled to the end, the last row is in view.
    auto& view = card->viewport();
    // 1.0 scrolls as far down as the view can go. If the viewed component were shorter than its
    // rows, the last row would stay cut off even here.
    view.setViewPositionProportionately (0.0, 1.0);
    const auto& last = *card->rows().back();
    EXPECT_TRUE (view.getViewArea().contains (last.getBounds()));
}

TEST_F (SettingsCardTest, WithShrinkPaddingAShortHostTakesFromThePaddingsInProportionAndNothingScrolls)
{
    SettingsSpec spec;
    spec.sections = {section ("Few", 4)};
    SettingsCardMetrics m;
    m.shrinkPadding = true;
    m.topPadding = 24.0f;
    m.bottomPadding = 8.0f;
    auto* card = host->show (spec, m);
    ASSERT_NE (card, nullptr);
    // The default host leaves room for the full paddings, so this is the card's natural height and
    // the base for the shortage below.
    const int wanted = card->getHeight();
    EXPECT_FLOAT_EQ (card->titleArea().getY(), 24.0f);

    host->setSize (1000, wanted - 10);
    test::runMessageLoopFor (std::chrono::milliseconds (20));
    // Lays the card out at the new host size before its areas are read.
    card->layoutRows();
    // The card takes the full height of the host here, whereas the scrolling test leaves 32 of it
    // free.
    EXPECT_EQ (card->getHeight(), wanted - 10);
    EXPECT_FALSE (card->isScrolling());
    // The 10 missing pixels are shared in the ratio 24 to 8. The top gives 10 * 24 / 32 = 7.5 and
    // keeps 16.5; the bottom gives 2.5 and keeps 5.5.
    EXPECT_NEAR (card->titleArea().getY(), 24.0f - 10.0f * 24.0f / 32.0f, 0.01f);
    EXPECT_NEAR (card->tipArea().getBottom(), (float)card->getHeight() - (8.0f - 10.0f * 8.0f / 32.0f),
                 0.01f);
}

TEST_F (SettingsCardTest, NewSectionsReplaceEveryRowAndComponentAndTheCardFitsThem)
{
    SettingsSpec spec;
    spec.sections = {section ("Before", 3)};
    auto* card = host->show (spec);
    ASSERT_NE (card, nullptr);
    const int before = card->getHeight();
    int made = 0;
    auto next = section ("After", 1);
    next.makeComponent = [&made]
    {
        ++made;
        return std::make_unique<juce::Component>();
    };
    next.componentHeight = 120.0f;
    // More continues the column of After, so the heights of the two sections add up in one column.
    std::vector<SettingsSection> sections{next, section ("More", 2, true)};
    card->setSections (std::move (sections));
    EXPECT_EQ (made, 1) << "the section's component is made once per build";
    ASSERT_EQ (card->rows().size(), 3u);
    EXPECT_EQ (card->rows()[0]->rowSpec().label, "After 1");
    EXPECT_EQ (test::findByTestId (*card, "settings.before-1"), nullptr) << "the old rows are gone";
    // There are three rows before and after, so only the extras count: the component's 120, the
    // section gap of 12, and a second title of 18 with its gap of 2. The card grows by 152.
    EXPECT_EQ (card->getHeight(),
               before - juce::roundToInt (SettingsCardMetrics().rowHeight * 3) +
                   juce::roundToInt (SettingsCardMetrics().rowHeight * 3 + 120.0f + 18.0f + 2.0f + 12.0f));
    EXPECT_EQ (card->rows()[0]->getY(), juce::roundToInt (18.0f + 2.0f + 120.0f))
        << "rows below the component";
}

TEST_F (SettingsCardTest, AHoverTipShowsOnlyAfterThePointerRests200MsAndAnEmptyOneClearsAtOnce)
{
    auto* card = host->show ({});
    ASSERT_NE (card, nullptr);
    std::vector<juce::String> seen;
    // Notes the shown tip whenever it differs from the last one noted, so a tip that comes and
    // goes leaves a trace. It runs the message loop in 5 ms steps instead of sleeping, because
    // JUCE timers fire only while messages are handled.
    const auto watch = [&] (int ms)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            test::runMessageLoopFor (std::chrono::milliseconds (5));
            if (seen.empty() || seen.back() != card->shownTip())
                seen.push_back (card->shownTip());
        }
    };

    card->hoverTip ("First");
    card->hoverTip ({});
    // 400 ms is twice the delay, so a wait that the empty tip failed to cancel would bring up
    // First in this time.
    watch (400);
    EXPECT_EQ (seen, std::vector<juce::String> ({""})) << "a tip cleared within 200 ms never shows";

    seen.clear();
    card->hoverTip ("First");
    // The second text takes the place of the first while the delay is still running, so only
    // Second may ever appear.
    card->hoverTip ("Second");
    // Stops 50 ms short of the delay, which leaves some slack for a slow message loop.
    watch (150);
    EXPECT_EQ (card->shownTip(), "") << "nothing before 200 ms";
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return card->shownTip() == "Second"; }));
    EXPECT_TRUE (std::find (seen.begin(), seen.end(), "First") == seen.end())
        << "the first text never showed";

    card->hoverTip ({});
    EXPECT_EQ (card->shownTip(), "") << "leaving clears at once";
    card->showTip ("Status");
    EXPECT_EQ (card->shownTip(), "Status") << "a status message shows at once";
}

TEST_F (SettingsCardTest, TipLinesEndInAnEllipsisWhenTheWordsNeedMoreLinesAndAWideFirstWordStaysWhole)
{
    const juce::Font font (14.0f);
    const float width = font.getStringWidthFloat ("alpha beta gamma");
    const auto lines =
        wrapTipText ("alpha beta gamma delta epsilon zeta eta theta iota kappa", font, 2, width);
    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines[0], "alpha beta gamma");
    EXPECT_TRUE (lines[1].endsWith (juce::String::charToString ((juce::juce_wchar)0x2026))) << lines[1];
    // The ellipsis counts towards the width, so the words must be cut far enough to make room for
    // it. The half pixel allows for float error.
    EXPECT_LE (font.getStringWidthFloat (lines[1]), width + 0.5f);

    const auto wide =
        wrapTipText ("Extraordinarilylongword short", font, 2, font.getStringWidthFloat ("short") + 2);
    ASSERT_EQ (wide.size(), 2);
    EXPECT_EQ (wide[0], "Extraordinarilylongword") << "a word wider than the area stays whole on line 1";
    EXPECT_EQ (wide[1], "short");

    EXPECT_EQ (wrapTipText ("fits\nwhole", font, 2, 500.0f), juce::StringArray ("fits whole"))
        << "line breaks are blanks";
    // Empty text gives no lines at all, not one blank line.
    EXPECT_TRUE (wrapTipText ("", font, 2, 100.0f).isEmpty());
}

TEST_F (SettingsCardTest, EscapeClosesTheCardThroughOnCloseAndOtherKeysAreNotConsumed)
{
    auto* card = host->show ({});
    ASSERT_NE (card, nullptr);
    // Returning false tells JUCE that the key was not used, so it can travel on to the parent
    // components.
    EXPECT_FALSE (card->keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (card->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    host->key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (host->card(), nullptr) << "Escape through the window closes it";
}

TEST_F (SettingsCardTest, TheVeilClosesTheCardOnlyWhenTheSpecSaysSo)
{
    for (const bool outside : {false, true})
    {
        SettingsSpec spec;
        spec.closeOnOutsideClick = outside;
        auto* card = host->show (spec);
        ASSERT_NE (card, nullptr);
        // The card is centred in the host, so this corner point lies on the veil.
        host->mouse.click ({5.0f, 5.0f});
        test::runMessageLoopFor (std::chrono::milliseconds (20));
        EXPECT_EQ (host->card() == nullptr, outside);
        if (!outside)
        {
            // A point inside the card, 5 from its left edge and 60 down, converted because the
            // mouse works in host coordinates.
            host->mouse.click (host->getLocalPoint (card, juce::Point<float> (5.0f, 60.0f)));
            test::runMessageLoopFor (std::chrono::milliseconds (20));
            EXPECT_NE (host->card(), nullptr) << "a click on the card itself keeps it";
            // The veil left this card open, so it is closed by hand before the second round shows
            // its own.
            card->onClose();
            test::runMessageLoopFor (std::chrono::milliseconds (20));
        }
    }
}

TEST_F (SettingsCardTest, AClosingFooterActionRunsAfterTheCardIsGoneAndAKeptOpenOneRunsAtOnce)
{
    bool ran = false, cardWasGone = false;
    SettingsSpec spec;
    // The last field decides whether the card stays: false closes it before the action runs, true
    // keeps it open. The action itself records whether the card was gone, because a check made
    // after the wait could not tell which came first.
    spec.footerAction = SettingsAction{"Audio/MIDI Setup...",
                                       [&]
                                       {
                                           ran = true;
                                           cardWasGone = host->card() == nullptr;
                                       },
                                       {},
                                       false};
    auto* card = host->show (spec);
    ASSERT_NE (card, nullptr);
    auto* button = card->footerButton();
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (testId (*button), "settings.audio-midi-setup");
    // Role 2 is the tinted button whose fills RoleButtonTest measures.
    EXPECT_EQ (button->role, 2);
    host->click (*button);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ran; }));
    EXPECT_TRUE (cardWasGone);

    int runs = 0;
    spec.footerAction = SettingsAction{"Test", [&] { ++runs; }, {}, true};
    card = host->show (spec);
    host->click (*card->footerButton());
    EXPECT_EQ (runs, 1);
    EXPECT_NE (host->card(), nullptr) << "kept open";
}

TEST_F (SettingsCardTest, TheTextActionRunsAndRefreshesTheRowsWithTheCardLeftOpen)
{
    int reads = 0, runs = 0;
    SettingsSpec spec;
    SettingsSection s;
    SettingsRow row;
    row.label = "Counted";
    row.setOn = [] (bool) {};
    row.isOn = [&]
    {
        ++reads;
        return false;
    };
    s.rows.push_back (row);
    spec.sections.push_back (s);
    // This action has a label but no function, so the click must skip the call and still refresh
    // the rows.
    spec.textAction = SettingsAction{"Reset Defaults", {}, {}, false};
    auto* card = host->show (spec);
    ASSERT_NE (card, nullptr);
    auto* text = card->textActionButton();
    ASSERT_NE (text, nullptr);
    EXPECT_EQ (testId (*text), "settings.reset-defaults");
    // Showing the card already reads the row, so the count is taken only now, just before the
    // click.
    int before = reads;
    host->click (*text);
    EXPECT_GT (reads, before) << "an empty action still refreshes the rows";
    EXPECT_NE (host->card(), nullptr);
    card->onClose();
    test::runMessageLoopFor (std::chrono::milliseconds (20));

    spec.textAction = SettingsAction{"Reset Defaults", [&] { ++runs; }, {}, false};
    card = host->show (spec);
    before = reads;
    host->click (*card->textActionButton());
    EXPECT_EQ (runs, 1);
    EXPECT_GT (reads, before);
    EXPECT_NE (host->card(), nullptr) << "a text action never closes the card";
    // Both footer controls sit right-aligned in the bottom band, the tips to their left.
    EXPECT_LE (card->tipArea().getRight(), (float)card->textActionButton()->getX());
}

TEST (TestIdSlug, LabelsBecomeTheirWordsLowerCasedJoinedBySingleDashes)
{
    // A run of other characters becomes one dash between words and nothing at either end, so "..."
    // leaves an empty slug. Digits are kept like letters.
    const std::pair<const char*, const char*> cases[] = {
        {"--Two, Words--", "two-words"},
        {"", ""},
        {"Audio/MIDI Setup...", "audio-midi-setup"},
        {"RAM Preload", "ram-preload"},
        {"Light Komplete Kontrol Keys", "light-komplete-kontrol-keys"},
        {"MIDI Channel 16", "midi-channel-16"},
        {"...", ""},
    };
    for (const auto& [text, slug] : cases)
        EXPECT_EQ (testIdSlug (text), slug) << text;
}
} // namespace
} // namespace halvek
