// The maker's wordmark: six block letters drawn as one path in one colour, which the About panel
// replaces; the letters' parts overlap, and one path fills their union once, so a colour with
// alpha stays even.
#include "settings/about/AboutPanel.h"

namespace halvek
{
const char* makerWordmarkSvg()
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 542.6 104.7\"><path fill=\"#040606\" "
           "d=\"M3.8 0"
           " 21.8 0 21.8 104.7 3.8 104.7ZM60.8 0 78.8 0 78.8 104.7 60.8 104.7ZM3.8 43 78.8 43 78.8 61 3.8 61"
           "ZM95.8 104.7 123.8 0 142.8 0 170.8 104.7 151.8 104.7 133.3 26 114.8 104.7ZM111.8 64 154.8 64 154"
           ".8 79 111.8 79ZM187.8 0 205.8 0 205.8 104.7 187.8 104.7ZM187.8 86.7 257.8 86.7 257.8 104.7 187.8"
           " 104.7ZM279.8 0 298.8 0 317.3 78 335.8 0 354.8 0 326.8 104.7 307.8 104.7ZM371.8 0 389.8 0 389.8 "
           "104.7 371.8 104.7ZM371.8 0 441.8 0 441.8 18 371.8 18ZM371.8 43 431.8 43 431.8 61 371.8 61ZM371.8"
           " 86.7 441.8 86.7 441.8 104.7 371.8 104.7ZM463.8 0 481.8 0 481.8 104.7 463.8 104.7ZM481.8 44 513."
           "8 0 538.8 0 501.8 51 538.8 104.7 513.8 104.7 481.8 60Z\"/></svg>";
}
} // namespace halvek
