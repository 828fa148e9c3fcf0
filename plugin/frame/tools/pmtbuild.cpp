/*
 * pmtbuild - checks a prompt source against its signatures and writes the prompt file.
 *
 *   pmtbuild SOURCE SIGNATURES OUTPUT TITLE
 *
 * Exit status 0 when the file was written; 1 with a message naming the faulty line otherwise.
 * The build runs it for "kova.pmt" and "kovadlg.pmt".
 */
#include "promptsrc.h"

#include <cstdio>
#include <fstream>
#include <sstream>

static bool readWhole(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: pmtbuild SOURCE SIGNATURES OUTPUT TITLE\n");
        return 1;
    }
    std::string source, signatures, error;
    if (!readWhole(argv[1], source) || !readWhole(argv[2], signatures)) {
        fprintf(stderr, "pmtbuild: cannot read %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    std::vector<std::string> records;
    if (!parsePromptSource(source, argv[1], signatures, argv[2], records, error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::string bytes = encodePromptFile(records, argv[4]);
    std::string temp = std::string(argv[3]) + ".part";
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    out.close();
    if (!out || std::rename(temp.c_str(), argv[3]) != 0) {
        fprintf(stderr, "pmtbuild: cannot write %s\n", argv[3]);
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}
