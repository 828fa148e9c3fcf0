/*
 * shxbuild - compiles a shape font description (the project's notation, shxsource.h) into a
 * binary shape, bigfont or unifont file, or makes one of the fonts the host ships from a
 * Hershey stroke font (shxhershey.h).
 *
 *   shxbuild SOURCE OUTPUT
 *   shxbuild --hershey NAME FONT.jhf [CYRILLIC.jhf] OUTPUT   a text font
 *   shxbuild --hershey-bigfont NAME FONT.jhf CHARS OUTPUT    a bigfont of Shift-JIS codes
 *
 * CHARS lists, blank-separated in UTF-8 (a line starting with '#' is a comment), the character each
 * glyph of FONT.jhf stands for in file order ("-" leaves a glyph out).  Exit status 0 when the file
 * was written; 1 with a message naming the faulty line or record otherwise.  The build runs it for
 * every test font under plugin/rasterize/tests/shxfonts and for the host's fonts.
 */
#include "shxhershey.h"
#include "shxsource.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <sstream>

namespace {

bool readText(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fprintf(stderr, "shxbuild: cannot read %s\n", path);
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// The code page 932 code of one UTF-8 character: lead byte high; 0 when it has none.
int shiftJisCode(iconv_t cd, const std::string& character) {
    char in[16] = {}, out[8] = {};
    if (character.size() >= sizeof in) return 0;
    memcpy(in, character.data(), character.size());
    char* from = in;
    char* to = out;
    size_t inLeft = character.size(), outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &from, &inLeft, &to, &outLeft) == (size_t)-1 || inLeft != 0) return 0;
    const size_t n = sizeof out - outLeft;
    return n == 2 ? (uint8_t)out[0] << 8 | (uint8_t)out[1] : 0;
}

// The double-byte code of every glyph from the character list; false with a message.
bool glyphCodes(const char* path, std::vector<int>& codes) {
    std::string text;
    if (!readText(path, text)) return false;
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == (iconv_t)-1) {
        fprintf(stderr, "shxbuild: no conversion to code page 932\n");
        return false;
    }
    std::istringstream lines(text);
    std::string line, word;
    bool ok = true;
    while (ok && std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        while (ok && words >> word) {
            const int code = word == "-" ? 0 : shiftJisCode(cd, word);
            if (!code && word != "-") {
                fprintf(stderr, "shxbuild: %s: \"%s\" has no double-byte code\n", path,
                        word.c_str());
                ok = false;
            }
            codes.push_back(code);
        }
    }
    iconv_close(cd);
    return ok;
}

// Builds the font the arguments ask for into bytes; false after a message.
bool buildFont(int argc, char** argv, std::string& bytes) {
    std::string text, error;
    ShxSourceFont font;
    bool ok = false;
    if (argc == 3) {
        ok = readText(argv[1], text) && parseShxSource(text, argv[1], font, error);
    } else if ((argc == 5 || argc == 6) && strcmp(argv[1], "--hershey") == 0) {
        std::vector<HersheyGlyph> glyphs, cyrillic;
        std::string cyrillicText;
        ok = readText(argv[3], text) && parseHersheyGlyphs(text, argv[3], glyphs, error);
        if (ok && argc == 6)
            ok = readText(argv[4], cyrillicText) &&
                 parseHersheyGlyphs(cyrillicText, argv[4], cyrillic, error);
        ok = ok && hersheyTextFont(glyphs, argc == 6 ? &cyrillic : nullptr, argv[2], font, error);
    } else if (argc == 6 && strcmp(argv[1], "--hershey-bigfont") == 0) {
        std::vector<HersheyGlyph> glyphs;
        std::vector<int> codes;
        // The lead bytes of code page 932.
        const std::vector<std::pair<int, int>> ranges = {{0x81, 0x9F}, {0xE0, 0xFC}};
        ok = readText(argv[3], text) && parseHersheyGlyphs(text, argv[3], glyphs, error) &&
             glyphCodes(argv[4], codes) &&
             hersheyBigfont(glyphs, codes, ranges, argv[2], font, error);
    } else {
        fprintf(stderr, "usage: shxbuild SOURCE OUTPUT\n"
                        "       shxbuild --hershey NAME FONT.jhf [CYRILLIC.jhf] OUTPUT\n"
                        "       shxbuild --hershey-bigfont NAME FONT.jhf CHARS OUTPUT\n");
        return false;
    }
    if (ok) ok = encodeShxFont(font, bytes, error);
    if (!ok && !error.empty()) fprintf(stderr, "%s\n", error.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    std::string bytes;
    if (!buildFont(argc, argv, bytes)) return 1;
    const char* output = argv[argc - 1];
    std::string temp = std::string(output) + ".part";
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    out.close();
    if (!out || std::rename(temp.c_str(), output) != 0) {
        fprintf(stderr, "shxbuild: cannot write %s\n", output);
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}
