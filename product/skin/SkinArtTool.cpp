// skin-art FOLDER: writes the product skin (description, art at 1x and 2x, font) into FOLDER.
#include "product/skin/ProductSkin.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: skin-art FOLDER\n";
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
