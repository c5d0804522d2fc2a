// The integer-part scan of JSON texts.
#include "kit/text/JsonIntegers.h"

#include "kit/text/JsonScan.h"

namespace halvek::sampler
{
namespace
{
bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

bool isNameChar (char c) noexcept
{
    return isDigit (c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
} // namespace

bool jsonIntegersFit (std::string_view text)
{
    int run = 0; // digits of the integer part being read, or 0 outside one
    char before = ' '; // the byte before the current run of digits
    char previous = ' ';
    char beforePrevious = ' ';
    return detail::forEachUnquoted (text, [&] (std::size_t i) {
        const char c = text[i];
        if (isDigit (c))
        {
            if (! isDigit (previous))
            {
                before = previous;
                // A fraction or an exponent (with or without its sign) is not an integer part,
                // nor is a digit that continues a name.
                const bool exponentSign = (previous == '+' || previous == '-')
                                          && (beforePrevious == 'e' || beforePrevious == 'E');
                run = (before == '.' || exponentSign || isNameChar (before)) ? -1 : 0;
            }
            if (run >= 0 && ++run > maxJsonIntegerDigits)
                return false;
        }
        beforePrevious = previous;
        previous = c;
        return true;
    });
}
} // namespace halvek::sampler
