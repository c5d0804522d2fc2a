// What a settings page asks of the editor that shows it: to take a window scale. The editor
// implements it; pages below the editor find it by walking up from where they were opened.
#pragma once

namespace halvek
{
class WindowScaling
{
public:
    virtual ~WindowScaling() = default;
    // Stores the scale as the instance's window scale (0: follow the default scale) and lays the
    // editor out again.
    virtual void setWindowScale (float scale) = 0;
};
} // namespace halvek
