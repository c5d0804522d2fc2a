// Writes seeds for the configuration XML fuzzer into the folder given as the only argument: the
// files as JUCE writes them, and texts at and beyond the nesting limit.
#include "core/platform/XmlTreeFile.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: config_xml_seeds FOLDER\n";
        return 1;
    }
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    juce::XmlElement config ("APPCONFIG");
    config.setAttribute ("kitsFolder", "/data/\"kits\" & <more>");
    config.setAttribute ("defaultRate", 48000);
    folder.getChildFile ("config.xml").replaceWithText (config.toString());

    juce::XmlElement notices ("HALVEK_NOTICES");
    notices.createNewChildElement ("SHOWN")->setAttribute ("key", "welcome");
    notices.createNewChildElement ("SHOWN")->setAttribute ("key", "news");
    folder.getChildFile ("notices.xml").replaceWithText (notices.toString());

    folder.getChildFile ("forms.xml")
        .replaceWithText ("<?xml version=\"1.0\"?><!-- c --><r a='1'><![CDATA[<x>]]>t &amp; &#60;<b/></r>");
    const auto nested = [] (int depth)
    {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<a>";
        for (int i = 0; i < depth; ++i)
            text += "</a>";
        return juce::String (text);
    };
    folder.getChildFile ("at-limit.xml").replaceWithText (nested (4));
    folder.getChildFile ("beyond-limit.xml").replaceWithText (nested (3000));
    return 0;
}
