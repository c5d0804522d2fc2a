// The hooks of automated tests: test ids, volatile areas and the menu-size audit, which reports
// the controls whose popup menus would have rows of another height than those around them.
#include "editor/look/Dialog.h"
#include "editor/shell/MenuAudit.h"
#include "editor/shell/MenuPresentation.h"
#include "editor/shell/TestId.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace halvek
{
namespace
{
TEST (TestIds, SettingAnIdSetsTheComponentIdOnlyWhenItHasNone)
{
    juce::Component plain, named;
    named.setComponentID ("kept");
    // The test id is kept apart from the component ID, so a component named by other code still
    // gets a test id without losing its name.
    setTestId (plain, "header.preset");
    setTestId (named, "header.preset.next");
    EXPECT_EQ (testId (plain), "header.preset");
    EXPECT_EQ (plain.getComponentID(), "header.preset");
    EXPECT_EQ (testId (named), "header.preset.next");
    EXPECT_EQ (named.getComponentID(), "kept");

    setTestId (plain, "header.master");
    EXPECT_EQ (testId (plain), "header.master") << "a second id replaces the first";
    EXPECT_EQ (plain.getComponentID(), "header.preset") << "the component ID is never replaced";
    EXPECT_EQ (testId (juce::Component()), "");
}

TEST (VolatileAreas, AreStoredAsStringsInOrderAndRemovedByAnEmptyList)
{
    juce::Component c;
    testing::markVolatile (c, {{10, 2, 60, 14}, {0, 0, 5, 6}});
    // getArray answers null when the property is not an array, so the assertion has to come before
    // the list is read. Each entry is the text "x y width height".
    const auto* list = c.getProperties()["halvek.parity.volatile"].getArray();
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->size(), 2);
    EXPECT_EQ ((*list)[0].toString(), "10 2 60 14");
    EXPECT_EQ ((*list)[1].toString(), "0 0 5 6");
    // An empty list removes the property itself instead of leaving an empty array behind.
    testing::markVolatile (c, {});
    EXPECT_FALSE (c.getProperties().contains ("halvek.parity.volatile"));
}

// A look whose popup rows have a fixed ideal height.
struct RowLook : juce::LookAndFeel_V4
{
    explicit RowLook (int h) : height (h) {}
    // Text, separator flag and standard height are ignored, so the row height measured for a
    // control depends only on its look and the scale around it.
    void getIdealPopupMenuItemSize (const juce::String&, bool, int, int& w, int& h) override
    {
        w = 80;
        h = height;
    }
    int height;
};

// A tree of controls, each with a look giving `row` pixels inside a holder scaled by `scale`.
struct AuditTree
{
    struct Spec
    {
        int row;
        // Applied to the holder, not the control, so the audit has to take the transforms of
        // parents into account.
        float scale = 1.0f;
        juce::String id;
    };

    // Each spec adds its holder and then its control to parts, so spec i has its holder at 2i and
    // its control at 2i + 1.
    explicit AuditTree (const std::vector<Spec>& specs)
    {
        root.setBounds (0, 0, 800, 600);
        for (const auto& spec : specs)
        {
            // The references point at the heap objects, not at the vector's slots, so they stay
            // valid when the vectors grow.
            auto& look = *looks.emplace_back (std::make_unique<RowLook> (spec.row));
            auto& holder = *parts.emplace_back (std::make_unique<juce::Component>());
            auto& control = *parts.emplace_back (std::make_unique<juce::Component>());
            holder.setBounds (0, 0, 100, 100);
            if (spec.scale != 1.0f)
                holder.setTransform (juce::AffineTransform::scale (spec.scale));
            control.setBounds (0, 0, 10, 10);
            control.setLookAndFeel (&look);
            setTestId (control, spec.id);
            holder.addAndMakeVisible (control);
            root.addAndMakeVisible (holder);
        }
    }

    // A component does not own its look. The pointers are cleared first, and then the members go
    // in reverse order, parts before looks, so no control is left with a look that has been
    // deleted.
    ~AuditTree()
    {
        for (auto& part : parts)
            part->setLookAndFeel (nullptr);
    }

    // Declared first and so destroyed last: the holders take themselves out of it as they are
    // deleted.
    juce::Component root;
    std::vector<std::unique_ptr<RowLook>> looks;
    std::vector<std::unique_ptr<juce::Component>> parts;
};

TEST (MenuAudit, ReportsTheOutliersOfAGroupAgainstItsMostCommonRowHeight)
{
    struct Case
    {
        const char* what;
        std::vector<AuditTree::Spec> controls;
        // Must be in tree order, since the test matches them to the problems index by index.
        std::vector<std::string> reported; // test ids of the reported controls
        const char* line;                  // the first report line's measure part, or empty
    };
    // Row heights are whole pixels, so fractions come from the scale: 16 x 1.4 = 22.4 is 4.4 px
    // off the usual 18 and is reported, while 37 x 0.5 = 18.5 is off by exactly the tolerated half
    // pixel. With two rows of 18 and two of 20, the tie goes to 18, so "b" and "d" are the
    // outliers.
    const Case cases[] = {
        {"three 18 px and one 22.4 px",
         {{18, 1.0f, "a"}, {18, 1.0f, "b"}, {18, 1.0f, "c"}, {16, 1.4f, "odd"}},
         {"odd"},
         " would open a menu with rows 22.4 px high where the controls around it open one with 18.0"},
        {"exactly half a pixel off is not reported", {{18, 1.0f, "a"}, {18, 1.0f, "b"}, {37, 0.5f, "half"}}, {}, ""},
        {"equal counts: the smaller height is usual",
         {{18, 1.0f, "a"}, {20, 1.0f, "b"}, {18, 1.0f, "c"}, {20, 1.0f, "d"}},
         {"b", "d"},
         " would open a menu with rows 20.0 px high where the controls around it open one with 18.0"},
        {"a 20 px row scaled by 1.5 measures 30 px",
         {{30, 1.0f, "a"}, {30, 1.0f, "b"}, {20, 1.5f, "scaled"}},
         {},
         ""},
    };
    for (const auto& c : cases)
    {
        AuditTree tree (c.controls);
        const auto audit = testing::auditMenuSizes (tree.root);
        // The count covers the controls that match as well as the outliers, but not the root or
        // the holders.
        EXPECT_EQ (audit.controls, (int) c.controls.size()) << c.what;
        // Stops the test on a wrong count, so the indexing below cannot run past the problems.
        ASSERT_EQ (audit.problems.size(), c.reported.size()) << c.what;
        for (std::size_t i = 0; i < c.reported.size(); ++i)
            EXPECT_TRUE (audit.problems[i].contains ("[test-id " + juce::String (c.reported[i]) + "]"))
                << c.what << ": " << audit.problems[i];
        if (! c.reported.empty())
            EXPECT_TRUE (audit.problems[0].endsWith (c.line)) << c.what << ": " << audit.problems[0];
    }
}

TEST (MenuAudit, HiddenSubtreesResizersAndDialogButtonsAreNotCounted)
{
    AuditTree tree ({{18, 1.0f, "a"}, {18, 1.0f, "b"}, {40, 1.0f, "hidden"}});
    // Index 4 is 2 x 2, the third spec's holder. The control's own visible flag stays on, so the
    // audit must skip everything below a hidden parent.
    tree.parts[4]->setVisible (false); // the holder of "hidden"
    // Declared before the corner and the overlay, so both looks outlive the components that use
    // them.
    RowLook odd (40), usual (18);
    juce::ResizableCornerComponent corner (&tree.root, nullptr);
    corner.setLookAndFeel (&odd);
    tree.root.addAndMakeVisible (corner);
    DialogOverlay overlay (makeMessageDialog ("Title", "Message", "OK"), {}, {}, {});
    overlay.setLookAndFeel (&usual);
    // The dialog itself has the usual 18 px rows and only its buttons get 40, so a problem here
    // would mean that the buttons were counted.
    for (auto* child : overlay.getChildren())
        if (dynamic_cast<juce::Button*> (child) != nullptr)
            child->setLookAndFeel (&odd);
    tree.root.addAndMakeVisible (overlay);

    const auto audit = testing::auditMenuSizes (tree.root);
    // The streamed message is evaluated only when the check fails, so problems[0] is read only
    // when there is one.
    EXPECT_TRUE (audit.problems.empty()) << audit.problems[0];
    corner.setLookAndFeel (nullptr);
    for (auto* child : overlay.getChildren())
        child->setLookAndFeel (nullptr);
    overlay.setLookAndFeel (nullptr);
}

TEST (MenuAudit, ATreeWithoutControlsReportsNothing)
{
    juce::Component root;
    // The root is a bare component without children, and it is not counted as a control itself.
    const auto audit = testing::auditMenuSizes (root);
    EXPECT_TRUE (audit.problems.empty());
    EXPECT_EQ (audit.controls, 0);
}
} // namespace
} // namespace halvek
