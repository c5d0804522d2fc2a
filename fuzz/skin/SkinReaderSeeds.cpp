// Writes the seeds of the skin reader's fuzz target into the folder given as the argument: skins
// at and just beyond the reader's bounds (canvas, rects, font sizes, frame counts, expressions of
// many terms), so that runs start from the edges where a skin turns from shown to refused.
#include <cstdio>
#include <fstream>
#include <string>

namespace
{
// A file that cannot be opened leaves the stream in a failed state, so this returns false and the
// chain in main stops there.
bool write (const std::string& folder, const std::string& name, const std::string& text)
{
    std::ofstream out (folder + "/" + name, std::ios::binary);
    out << text;
    return out.good();
}

// Takes JSON objects separated by commas, without the surrounding brackets, and wraps them in a
// complete skin. The image refers to a.png, the file the fuzz target puts in its skin folder.
std::string page (const std::string& elements)
{
    return R"({"format":"halvek-skin","canvas":[1000,600],"images":{"a":{"file":"a.png","frames":4}},)"
           R"("pages":[{"id":"main","background":{"image":"a"},"elements":[)" +
           elements + "]}]}";
}

// Joins count equal terms, with && before odd positions and || before even ones: terms (3) gives
// "ui.a==1&&ui.a==1||ui.a==1". A count below 1 still gives one term. Each further term adds 9
// characters, so 64 terms take 574 and 20001 take 180007.
std::string terms (int count)
{
    std::string expression = "ui.a==1";
    for (int i = 1; i < count; ++i)
        expression += (i % 2 == 0 ? "||" : "&&") + std::string ("ui.a==1");
    return expression;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: skin_reader_seeds <corpus folder>\n");
        return 2;
    }
    // The folder must already exist, since std::ofstream creates no directories.
    const std::string folder = argv[1];
    // Both arguments are pasted in as raw JSON, so a non-empty "more" has to begin with its own
    // comma.
    const auto text = [] (const std::string& rect, const std::string& more)
    { return R"({"type":"text","rect":)" + rect + R"(,"text":"x")" + more + "}"; };
    // The && chain stops at the first failed write, and the later seeds are then not written.
    // Several seeds pair neighbouring values, such as 4096 with 4097 frames. The canvas seeds
    // spell out the whole skin because page() fixes the canvas at 1000 by 600.
    const bool ok =
        write (folder, "canvas-largest.json",
               R"({"format":"halvek-skin","canvas":[4096,4096],"pages":[{"id":"main"}]})") &&
        write (folder, "canvas-huge.json",
               R"({"format":"halvek-skin","canvas":[30000,20000],"pages":[{"id":"main"}]})") &&
        write (folder, "rect-huge.json", page (text ("[0,0,2e9,2e9]", ""))) &&
        write (folder, "rect-edge.json",
               page (text ("[-4096,4096,4096,4096]", "") + "," + text ("[4097,0,1,1]", ""))) &&
        write (folder, "font-sizes.json",
               page (text ("[0,0,10,10]", R"(,"fontSize":256)") + "," +
                     text ("[0,0,10,10]", R"(,"fontSize":1e9)"))) &&
        write (
            folder, "style-fonts.json",
            R"({"format":"halvek-skin","canvas":[10,10],"pages":[{"id":"main"}],)"
            R"("style":{"menuFontSize":1e300,"valueFontSize":-1,"valuePopup":{"knobTextSize":257,"arrow":[1e9,1]}}})") &&
        write (folder, "frames.json",
               R"({"format":"halvek-skin","canvas":[10,10],"pages":[{"id":"main"}],)"
               R"("images":{"z":{"file":"a.png","frames":4097},"y":{"file":"a.png","frames":4096}}})") &&
        write (folder, "expression-64.json",
               page (text ("[0,0,10,10]", R"(,"visibleWhen":")" + terms (64) + "\""))) &&
        write (folder, "expression-20001.json",
               page (text ("[0,0,10,10]", R"(,"moveWhen":")" + terms (20001) + "\"")));
    return ok ? 0 : 1;
}
