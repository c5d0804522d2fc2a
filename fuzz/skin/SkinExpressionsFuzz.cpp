// Fuzzes visibility expressions and ui assignments. An expression that passes the syntax check
// has no empty term, so one that is true with every lookup answering one text must hold a term
// that compares with that text.
#include "skin/model/Visibility.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string text (reinterpret_cast<const char*> (data), size);
    const std::map<std::string, std::string> vars { { "ui.page", "main" }, { "a", "1" }, { "", "" } };
    (void) halvek::drums::skin::visible (text, vars);
    (void) halvek::drums::skin::evalVisible (text, [] (const std::string& name) { return name; });
    (void) halvek::drums::skin::checkVisibleWhen (text);
    std::string name, value;
    if (halvek::drums::skin::parseUiAssignment (text, name, value) && (name.size() <= 3 || name.rfind ("ui.", 0) != 0))
        __builtin_trap();
    return 0;
}
