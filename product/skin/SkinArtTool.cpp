// skin-art FOLDER: writes the product skin (description, art at 1x and 2x, font) into FOLDER.
#include "core/platform/ProgramArguments.h"
#include "product/skin/ProductSkin.h"

#include <iostream>

int main (int argc, char** argv)
{
    constexpr const char* usage = "usage: skin-art FOLDER";
    if (const int code = halvek::platform::checkProgramArguments (argc, argv, {usage}); code >= 0)
        return code;
    if (argc != 2)
    {
        std::cerr << usage << "\n";
        return 2;
    }
    try
    {
        kiru::writeProductSkin (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
