// The maker's wordmark: six block letters in one colour, which the About panel replaces.
#include "settings/about/AboutPanel.h"

namespace halvek
{
const char* makerWordmarkSvg()
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 542.6 104.7\"><g fill=\"#040606\"><rect "
           "x=\"3.8"
           "\" y=\"0.0\" width=\"18.0\" height=\"104.7\"/><rect x=\"60.8\" y=\"0.0\" width=\"18.0\" "
           "height=\"104.7\"/><rect"
           " x=\"3.8\" y=\"43.0\" width=\"75.0\" height=\"18.0\"/><polygon points=\"95.8,104.7 123.8,0.0 "
           "142.8,0.0 17"
           "0.8,104.7 151.8,104.7 133.3,26.0 114.8,104.7\"/><rect x=\"111.8\" y=\"64.0\" width=\"43.0\" "
           "height=\"15."
           "0\"/><rect x=\"187.8\" y=\"0.0\" width=\"18.0\" height=\"104.7\"/><rect x=\"187.8\" y=\"86.7\" "
           "width=\"70.0\" h"
           "eight=\"18.0\"/><polygon points=\"279.8,0.0 298.8,0.0 317.3,78.0 335.8,0.0 354.8,0.0 326.8,104.7 "
           "30"
           "7.8,104.7\"/><rect x=\"371.8\" y=\"0.0\" width=\"18.0\" height=\"104.7\"/><rect x=\"371.8\" "
           "y=\"0.0\" width=\""
           "70.0\" height=\"18.0\"/><rect x=\"371.8\" y=\"43.0\" width=\"60.0\" height=\"18.0\"/><rect "
           "x=\"371.8\" y=\"86."
           "7\" width=\"70.0\" height=\"18.0\"/><rect x=\"463.8\" y=\"0.0\" width=\"18.0\" "
           "height=\"104.7\"/><polygon poi"
           "nts=\"481.8,44.0 513.8,0.0 538.8,0.0 501.8,51.0 538.8,104.7 513.8,104.7 481.8,60.0\"/></g></svg>";
}
} // namespace halvek
