/*
 * scangen_main.cpp - the command line of the scan generator: one page through the host's
 * imaging library and its truth file.
 *
 *   scangen [--format tif|cals] [--compression N] [--organization N] [page options] OUT
 *
 * The page options are the page generator's (kind, paper, size, dpi, angle, seed, noise,
 * fonts, text, truth); OUT comes last. Exit status 0 when both files are written, 1 when the
 * page or a file fails, 2 for a bad command line. The same arguments write the same bytes.
 */
#include "pagegen_command.h"
#include "scangen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static const char kUsage[] =
    "usage: scangen [options] OUT\n"
    "  --format tif|cals          the host codec that writes OUT (tif)\n"
    "  --compression N            TIFF compression choice of the host library (4, group 4)\n"
    "  --organization N           TIFF data organisation of the host library (2, one strip)\n"
    "  and every option of pagegen, --truth FILE included (OUT's name with .truth.txt)\n";

static bool parseChoice(const char* s, int* v) {
    char* e = nullptr;
    long n = strtol(s, &e, 10);
    *v = static_cast<int>(n);
    return e != s && *e == 0 && n >= 0 && n <= 99;
}

int main(int argc, char** argv) {
    ScanFormat format;
    std::vector<const char*> pageArgs;
    std::string out = argc > 1 ? argv[argc - 1] : "";
    bool ok = argc > 1 && strncmp(out.c_str(), "--", 2) != 0;
    for (int i = 1; ok && i < argc - 1; i++) {
        std::string a = argv[i];
        bool ours = a == "--format" || a == "--compression" || a == "--organization";
        if (!ours) {
            pageArgs.push_back(argv[i]);
            continue;
        }
        if (i + 1 >= argc - 1) {
            ok = false;
            break;
        }
        const char* v = argv[++i];
        if (a == "--format") ok = !strcmp(v, "tif") || !strcmp(v, "cals");
        if (a == "--format" && ok)
            format.codec = !strcmp(v, "tif") ? Ztil::ZtilFormatCodecLibrary::kTiff
                                             : Ztil::ZtilFormatCodecLibrary::kCals;
        if (a == "--compression") ok = parseChoice(v, &format.compression);
        if (a == "--organization") ok = parseChoice(v, &format.organization);
    }
    PgCommand cmd;
    std::string error;
    pageArgs.push_back("page.tif"); /* stands for OUT, whose name need not be a TIFF's */
    if (ok && !pgParseCommand(static_cast<int>(pageArgs.size()), pageArgs.data(), &cmd, &error))
        ok = false;
    if (!ok) {
        fprintf(stderr, "scangen: %s\n%s", error.empty() ? "bad command line" : error.c_str(),
                kUsage);
        return 2;
    }
    bool ownTruth = false;
    for (const char* a : pageArgs)
        ownTruth = ownTruth || !strcmp(a, "--truth");
    std::string truth = ownTruth ? cmd.truth : out.substr(0, out.rfind('.')) + ".truth.txt";
    if (!scanGenerate(cmd.spec, format, out, truth, nullptr, &error)) {
        fprintf(stderr, "scangen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
