// The machine-information report's text: its fixed lines, its optional lines, and what is taken
// out of it (home folder paths, queries of web addresses).
#include "product/editor/MachineInfo.h"

#include <gtest/gtest.h>

namespace
{
// A completely filled report, from which each test changes only the fields it is about. The values
// are fixed, so a rendering can be compared as one whole text, whatever machine runs the test.
kiru::MachineInfo sample()
{
    kiru::MachineInfo info;
    info.productName = "Kiru Vazez";
    info.version = "1.2.1";
    info.buildType = "Release";
    info.commit = "c6ce67c";
    // Puts the asterisk after the hash: "c6ce67c*" in the report, plain "c6ce67c" when false.
    info.markCommit = true;
    info.buildDate = "2026-12-10 13:45:37";
    info.generated = "15 Dec 2026 1:45:07pm";
    info.format = "Standalone";
    info.os = "Debian GNU/Linux 12 (bookworm), kernel Linux 6.1.0 x86_64";
    info.device = "x86_64";
    info.cpuModel = "Model X";
    info.cpuVendor = "Vendor";
    info.simd = "AVX2";
    info.physicalCores = 4;
    info.logicalCores = 8;
    info.cpuMhz = 3000;
    info.memoryMb = 16000;
    info.audio = "JACK (system) at 48000 Hz, 256 samples";
    info.juceVersion = "JUCE v7.0.5";
    return info;
}

TEST (MachineInfo, TheReportHasItsLinesInOrder)
{
    auto info = sample();
    // The extra text brings its own section header and has no final line feed here; the expected
    // text ends with one, so the renderer has to add it.
    info.extra = "[Kits]\nTeskGrande: not on this computer";
    EXPECT_EQ (kiru::renderMachineInfo (info), "Kiru Vazez 1.2.1 (Release)\n"
                                               "Commit: c6ce67c*\n"
                                               "Built: 2026-12-10 13:45:37\n"
                                               "Generated: 15 Dec 2026 1:45:07pm\n"
                                               "\n[Plugin]\n"
                                               "Format: Standalone\n"
                                               "\n[System]\n"
                                               "OS: Debian GNU/Linux 12 (bookworm), kernel Linux 6.1.0 x86_64\n"
                                               "Device: x86_64\n"
                                               "CPU: Model X (Vendor)\n"
                                               "Cores: 4 physical / 8 logical @ 3000 MHz\n"
                                               "SIMD: AVX2\n"
                                               "Memory: 16000 MB\n"
                                               "Audio: JACK (system) at 48000 Hz, 256 samples\n"
                                               "JUCE: JUCE v7.0.5\n"
                                               "\n[Kits]\nTeskGrande: not on this computer\n");
}

TEST (MachineInfo, OptionalLinesAreLeftOutWhenEmpty)
{
    auto info = sample();
    info.format = {};
    // The brackets belong to the vendor and go with it: "CPU: Model X (Vendor)" becomes "CPU:
    // Model X".
    info.cpuVendor = {};
    info.simd = {};
    info.markCommit = false;
    // Unlike in the test above, this text already ends with a line feed.
    info.extra = "[Kits]\n";
    const auto text = kiru::renderMachineInfo (info);
    EXPECT_TRUE (text.contains ("\n[Plugin]\n\n[System]\n")) << "the header stays, with no lines under it";
    EXPECT_TRUE (text.contains ("\nCPU: Model X\n"));
    EXPECT_FALSE (text.contains ("SIMD"));
    EXPECT_TRUE (text.contains ("Commit: c6ce67c\n"));
    EXPECT_TRUE (text.endsWith ("\n\n[Kits]\n")) << "no second line feed after extra text that has one";
}

TEST (MachineInfo, WithoutAProcessorThereIsNoFormatNorExtraText)
{
    // The values now depend on the computer running the test, so only the fixed starts of the
    // lines are compared.
    const auto text = kiru::machineInfoText (nullptr);
    EXPECT_TRUE (text.contains ("\n[Plugin]\n\n[System]\nOS: "));
    EXPECT_TRUE (text.contains ("\nCores: ")) << text;
    EXPECT_TRUE (text.endsWith ("\n"));
}

TEST (MachineInfo, PrivateDetailsAreTakenOut)
{
    // A query or fragment is cut from its "?" or "#" up to the next space or closing bracket, so
    // the text behind the address survives. The home folder is passed with its final slash:
    // "/home/ada/" turns into "~/", while "/home/adaline" only shares its first letters and must
    // stay.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"Kits: /home/ada/.local/share/x.json", "Kits: ~/.local/share/x.json"},
        {"Kit list: https://h.example/m.json?key=s3cret&t=1 next", "Kit list: https://h.example/m.json next"},
        {"(https://h.example/a#token=x) and /home/adaline", "(https://h.example/a) and /home/adaline"},
        {"no address here", "no address here"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (kiru::withoutPrivateDetails (c.in, "/home/ada/"), c.out) << c.in;
}

TEST (MachineInfo, TheDistributionComesFromOsRelease)
{
    // PRETTY_NAME wins even though NAME comes first in the text, and the quotes around the value
    // are dropped.
    EXPECT_EQ (kiru::distributionName ("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
               "Debian GNU/Linux 12 (bookworm)");
    // Without PRETTY_NAME the result is NAME and VERSION joined by a space. Quoted and unquoted
    // values both work, and the line starting with # is passed over.
    EXPECT_EQ (kiru::distributionName ("# comment\nNAME=Foo\nVERSION=\"3 (x)\"\n"), "Foo 3 (x)");
    EXPECT_EQ (kiru::distributionName (""), "");
}
} // namespace
