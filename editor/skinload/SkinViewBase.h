// The part of a skin view the editor shell works with: the skin's variables (a map, some bound to
// outside getters and setters), the overlay pages, the page shown, the per-tick work and the
// questions the editor asks about placed controls. The skin view proper derives from it.
#pragma once

#include "editor/shell/MenuPresentation.h"
#include "editor/skinload/SkinDocument.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace halvek::drums::skin
{
class SkinViewBase : public juce::Component, public MenuPresentation
{
public:
    using Vars = std::map<std::string, std::string>;

    explicit SkinViewBase (std::shared_ptr<const SkinDocument> skin);
    ~SkinViewBase() override = default;

    const SkinDocument& document() const { return *skin; }
    const std::shared_ptr<const SkinDocument>& sharedDocument() const { return skin; }

    // Pages opened over another page: the page left is kept in "ui.returnPage".
    std::set<std::string> overlayPages;
    // Called after variables changed through setVar or setVars.
    std::function<void()> onVariablesChanged;
    // Returns the look for the skin's popup menus; may be empty.
    std::function<juce::LookAndFeel*()> menuLookProvider;

    // The bound getter first, else the map, else empty.
    std::string var (const std::string& name) const;
    // As var, telling whether the value came from a bound getter (which reads outside state).
    std::string var (const std::string& name, bool& fromGetter) const;
    // Moves with every write of the variables' map and every binding: while it stands, a variable
    // that no getter answers reads as before.
    std::uint64_t variableWrites() const { return writes; }
    void setVar (const std::string& name, const std::string& value);
    // Sets many, then switches the page when "ui.page" changed.
    void setVars (const Vars& values);
    void bindVar (const std::string& name, std::function<std::string()> getter,
                  std::function<void (const std::string&)> setter);
    // Every variable, bound ones with their current values, ordered by name.
    Vars variables() const;

    // The page shown; the first page until "ui.page" names another the skin has.
    const std::string& pageShown() const { return shownPage; }

    // The predicate consulted before the view rebuilds its page.
    virtual void setRebuildCheck (std::function<bool()> check) { rebuildCheck = std::move (check); }

    virtual bool hasPage (const std::string& id) const;
    // True when no element assigns the variable, or one assigns it this value.
    virtual bool canSetTo (const std::string& name, const std::string& value) const;
    virtual void tickAt (double now) {}
    // The tick while the view does not show: it keeps up with what it consumes, draws nothing.
    virtual void tickHidden (double now) {}
    // The window went out of sight or came back: what runs on timers of its own stops or restarts.
    virtual void setWindowShowing (bool showing) {}
    virtual int parameterIndexOf (juce::Component&) const { return -1; }
    virtual juce::String tooltipFor (juce::Component&) const { return {}; }

    // Menus of the skin: desktop windows, in the look the provider gives, else the view's own.
    int menuHosting() const override { return 0; } // menus as desktop windows
    juce::Component* menuParent() const override { return nullptr; }
    juce::LookAndFeel* menuLook() const override;

protected:
    // The page to show changed (only when the rebuild check allows it, or there is none).
    virtual void showPage (const std::string& id) {}
    // A variable is about to take a value (through setVar or setVars, bound or not).
    virtual void beforeWrite (const std::string& name, const std::string& value) {}
    // Variables were written or bound; called before onVariablesChanged.
    virtual void varsWritten() {}

    // True when no rebuild check is installed or it answers true.
    bool rebuildAllowed() const { return !rebuildCheck || rebuildCheck(); }
    bool hasRebuildCheck() const { return static_cast<bool> (rebuildCheck); }
    // Writes the map entry without any of setVar's rules or calls.
    void storeVar (const std::string& name, const std::string& value)
    {
        ++writes;
        values[name] = value;
    }
    void setPageShown (const std::string& id) { shownPage = id; }

private:
    void followPage();

    std::shared_ptr<const SkinDocument> skin;
    Vars values;
    std::map<std::string, std::pair<std::function<std::string()>, std::function<void (const std::string&)>>>
        bound;
    std::function<bool()> rebuildCheck;
    std::string shownPage;
    std::uint64_t writes = 0;
};
} // namespace halvek::drums::skin
