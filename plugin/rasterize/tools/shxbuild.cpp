/*
 * shxbuild - compiles a shape font description (the project's notation, shxsource.h) into a
 * binary shape, bigfont or unifont file.
 *
 *   shxbuild SOURCE OUTPUT
 *
 * Exit status 0 when the file was written; 1 with a message naming the faulty line otherwise.
 * The build runs it for every test font under plugin/rasterize/tests/shxfonts.
 */
#include "shxsource.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: shxbuild SOURCE OUTPUT\n");
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        fprintf(stderr, "shxbuild: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    ShxSourceFont font;
    std::string bytes, error;
    if (!parseShxSource(text.str(), argv[1], font, error) || !encodeShxFont(font, bytes, error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::string temp = std::string(argv[2]) + ".part";
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    out.close();
    if (!out || std::rename(temp.c_str(), argv[2]) != 0) {
        fprintf(stderr, "shxbuild: cannot write %s\n", argv[2]);
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}
