// The four texts that carry a skin's variables across editor sessions, skin switches and kit
// switches ("skinVars", "kitPages", "kitVars", "skinSettings"): reading and rewriting their lines,
// and which stored variables a freshly built skin view takes back.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace halvek::drums::skin
{
using VarMap = std::map<std::string, std::string>;

struct VarRules
{
    std::set<std::string> overlayPages, keptAcrossSkins, globalVars, perSkinVars;
};

struct VarTexts
{
    juce::String skinVars, kitPages, kitVars, skinSettings;
};

// What the view can answer while the variables are restored.
struct VarTarget
{
    std::string skinName, skinPath;
    std::function<bool (const std::string&)> hasPage;
    std::function<bool (const std::string&, const std::string&)> canSetTo;
};

// The variables to set on a new view. `lastWritten` is the last "skinVars" text this process
// wrote; any other text came from a session, a preset or the host.
VarMap restoreVariables (const VarTexts& texts, const VarRules& rules, const VarTarget& target,
                         const juce::String& lastWritten);

// "skinVars": the skin name, then name=value lines in name order.
juce::String skinVarsText (const std::string& skinName, const VarMap& vars);
// "kitVars" with this skin's lines replaced by its per-skin variables that are not empty.
juce::String kitVarsText (const juce::String& current, const std::string& skinName, const VarRules& rules,
                          const VarMap& vars);
// The page stored for the skin in "kitPages" (split at the last "="); empty when none.
std::string kitPageOf (const juce::String& kitPages, const std::string& skinName);
// "kitPages" with the skin's line replaced by skin=page at the end.
juce::String kitPagesText (const juce::String& current, const std::string& skinName, const std::string& page);
// The page to remember: "ui.page", or "ui.returnPage" while an overlay is open.
std::string pageToRemember (const VarMap& vars, const VarRules& rules);
// A global variable's value in "skinSettings" (a line equal to the name gives an empty value).
std::optional<std::string> globalVarOf (const juce::String& skinSettings, const std::string& name);
// "skinSettings" with the variable's line replaced by name=value at the end.
juce::String withGlobalVar (const juce::String& skinSettings, const std::string& name, const std::string& value);
} // namespace halvek::drums::skin
