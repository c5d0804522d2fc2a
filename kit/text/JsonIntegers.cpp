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

// After a minus sign juce::JSON skips white space and takes the next character as the first digit,
// whatever it is (a letter, or the 0 that ends the text, past which it then reads on). A minus that
// no digit follows is refused: it is no JSON number, and the parser's sum would start off the end.
bool digitFollows (std::string_view text, std::size_t minus) noexcept
{
    auto at = minus + 1;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    return at < text.size() && isDigit (text[at]);
}
} // namespace

bool jsonIntegersFit (std::string_view text)
{
    enum class Run
    {
        none,     // not in a number's digits, or in digits that are read with no sum (a fraction)
        integer,  // an integer part: every digit counts
        exponent  // an exponent: digits after its leading zeros count
    };
    Run run = Run::none;
    int counted = 0;
    char previous = ' ', beforePrevious = ' ', third = ' ';
    return detail::forEachUnquoted (text, [&] (std::size_t i) {
        const char c = text[i];
        if (c == '-' && ! digitFollows (text, i))
            return false;
        if (isDigit (c))
        {
            if (! isDigit (previous))
            {
                const bool mark = previous == 'e' || previous == 'E';
                const bool signedMark = (previous == '+' || previous == '-') && (beforePrevious == 'e' || beforePrevious == 'E');
                const char beforeMark = signedMark ? third : beforePrevious;
                if ((mark || signedMark) && (isDigit (beforeMark) || beforeMark == '.'))
                    run = Run::exponent;
                else if (previous == '.' || isNameChar (previous))
                    run = Run::none;
                else
                    run = Run::integer;
                counted = 0;
            }
            if (run == Run::integer || (run == Run::exponent && (counted > 0 || c != '0')))
                if (++counted > (run == Run::integer ? maxJsonIntegerDigits : maxJsonExponentDigits))
                    return false;
        }
        third = beforePrevious;
        beforePrevious = previous;
        previous = c;
        return true;
    });
}
} // namespace halvek::sampler
