// Visibility expressions (precedence, quoting, absent names, operator choice) and ui assignments.
#include "skin/model/Visibility.h"

#include <gtest/gtest.h>

namespace halvek::drums::skin
{
namespace
{
// Runs visibility expressions and ui assignments through tables in which a row holds one input and
// the outcome it must give, with a scoped trace naming the row that failed. An expression is
// evaluated twice, once against a map and once as a pre-split VisibleWhen with a lookup, and both
// must agree. Its syntax is checked separately, because evaluation gives an answer for malformed
// text too. Between the tables, one test records which names the evaluator asks its caller for.
struct ExpressionCase
{
    std::string expression;
    std::map<std::string, std::string> vars;
    bool visible;
    bool syntaxOk;
};

TEST (Visibility, ExpressionsEvaluateAndCheckAsTheTableSays)
{
    // && binds tighter than ||: with a=0, b=2, c=3 the left pair fails and c==3 alone makes the
    // row true. Quotes are stripped on the right side only, so 'x'==wide looks up a name that
    // includes its quotes. In a!==b the operator is != and the value is "=b", so the row is false
    // when a holds "=b". An empty term counts as true, which is why "a==1 ||" shows even with a=2.
    const std::vector<ExpressionCase> cases {
        { "", {}, true, true },
        { "   ", {}, true, true },
        { "x", {}, false, false },
        { "ui.page==grooves || ui.page==settings", { { "ui.page", "grooves" } }, true, true },
        { "ui.page==grooves || ui.page==settings", { { "ui.page", "settings" } }, true, true },
        { "ui.page==grooves || ui.page==settings", { { "ui.page", "mixer" } }, false, true },
        { "a==1 && b!=2 || c==3", { { "a", "0" }, { "b", "2" }, { "c", "3" } }, true, true },
        { "a==1 && b!=2 || c==3", { { "a", "1" }, { "b", "2" }, { "c", "4" } }, false, true },
        { "a==1 && b!=2 || c==3", { { "a", "1" }, { "b", "5" } }, true, true },
        { "x==''", {}, true, true },
        { "x!=''", {}, false, true },
        { "x=='wide'", { { "x", "wide" } }, true, true },
        { "x==\"wide\"", { { "x", "wide" } }, true, true },
        { "'x'==wide", { { "x", "wide" } }, false, true },
        { "'x'==wide", { { "'x'", "wide" } }, true, true },
        { "a!==b", { { "a", "=b" } }, false, true },
        { "a!==b", { { "a", "b" } }, true, true },
        { "a==1 ||", { { "a", "2" } }, true, false },
        { "a=1", { { "a", "1" } }, false, false },
        { "a==1 && ", { { "a", "1" } }, true, false },
        { "Mode==A", { { "Mode", "a" } }, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expression);
        EXPECT_EQ (visible (c.expression, c.vars), c.visible);
        const VisibleWhen split (c.expression);
        // The lookup must answer an absent name with an empty string, or x=='' would differ from
        // the map form.
        EXPECT_EQ (split.eval (
                       [&] (const std::string& name)
                       {
                           const auto found = c.vars.find (name);
                           return found != c.vars.end() ? found->second : std::string();
                       }),
                   c.visible)
            << "split once";
        // Independent of the result above: "a==1 && " is visible with a=1 and still fails the
        // syntax check.
        EXPECT_EQ (checkVisibleWhen (c.expression), c.syntaxOk);
    }
}

TEST (Visibility, EvalVisibleAsksTheCallersLookup)
{
    std::vector<std::string> asked;
    const bool shown = evalVisible ("piece:kick.loaded==1 && ui.page==main",
                                    [&asked] (const std::string& name)
                                    {
                                        asked.push_back (name);
                                        // Both comparisons hold with these answers, so the
                                        // evaluator has to go on to the right side of &&.
                                        return name == "piece:kick.loaded" ? std::string ("1") : std::string ("main");
                                    });
    EXPECT_TRUE (shown);
    // Names arrive whole, with prefix and dots, once each and from left to right.
    EXPECT_EQ (asked, (std::vector<std::string> { "piece:kick.loaded", "ui.page" }));
}

struct AssignmentCase
{
    std::string text;
    bool ok;
    std::string name;
    std::string value;
};

TEST (Visibility, UiAssignmentsParseAsTheTableSays)
{
    // The split is at the first =, so ui.a=b=c keeps "b=c" as its value. Spaces around the = and
    // quotes around the value are dropped. A refusal does not imply empty outputs: "ui.=x" fails
    // but still hands back both halves, while "page=settings" yields neither.
    const std::vector<AssignmentCase> cases {
        { "ui.page=settings", true, "ui.page", "settings" },
        { "ui.=x", false, "ui.", "x" },
        { "page=settings", false, "", "" },
        { "ui.a=b=c", true, "ui.a", "b=c" },
        { "ui.mode = 'wide'", true, "ui.mode", "wide" },
        { "", false, "", "" },
        { "ui.page", false, "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Fresh strings for each row, so nothing from an earlier row can pass for this one's
        // output.
        std::string name, value;
        EXPECT_EQ (parseUiAssignment (c.text, name, value), c.ok);
        EXPECT_EQ (name, c.name);
        EXPECT_EQ (value, c.value);
    }
}
} // namespace
} // namespace halvek::drums::skin
