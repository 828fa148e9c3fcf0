/*
 * vquality - the quality run: every suite, clean and degraded, converted with alignment
 * promotion off and on, scored against its truth beside potrace's outline rendering, written
 * as one table and held against the committed baseline.  The MAP suites (curves) are
 * converted in MAP mode instead and scored by their own figures, in a second table of the
 * same file whose rows say "map" where the others say the promotion.
 *
 *   vquality [--params FILE] [--suites a,b] [--variants clean,salt,jitter] [--smoke]
 *            [--table FILE] [--baseline FILE] [--write-baseline FILE] [--no-potrace]
 *            [--scratch DIR]
 *
 * --smoke runs the small set the sanitizer build runs (junctions, arrows, fillets, the border
 * and the contour curves, clean and jittered).  MAP conversions run in a child process each:
 * one that crashes is reported and scores as no output.  The exit status is 1 when a gated figure
 * is worse than its baseline beyond the margin (each such figure is named), 2 on a usage or file
 * error. Timings are printed, never judged.
 */
#include "vqconvert.h"
#include "vqmapscore.h"
#include "vrdebug.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uint64_t kSeed = 55;

struct Options {
    std::string params, table, baseline, writeBaseline, scratch;
    std::vector<std::string> suites, variants = {"clean", "salt", "jitter"};
    bool potrace = true;
};

/* Filled arrow heads, reported beside the table (never judged): recall by the truth triangle's
 * area, by the scorer's rule (tip and base middle within 3 pixels); the tip error of every output
 * triangle that overlaps a truth head, found or not; and false triangles, those near no truth
 * head, against the spots that could become one (filled ink and junctions of the truth). */
struct ArrowTally {
    int heads[kVqArrowBins] = {}, found[kVqArrowBins] = {};
    int longHeads = 0, longFound = 0; /* heads over 15 pixels from base to tip */
    std::vector<double> tipErrors;
    int falseTriangles = 0, spots = 0;
};

void tallyArrows(const VqDrawing& d, const std::vector<VqRecord>& out, ArrowTally* t) {
    std::vector<VqShape> tri;
    for (const VqRecord& r : out) {
        VqShape s;
        if ((r.code & 15) == 4 && vqRecordShape(r, &s)) tri.push_back(s);
    }
    std::vector<bool> near(tri.size(), false);
    for (const VqEntity& e : d.entities) {
        if (e.shape.kind != VQ_TRIANGLE) continue;
        const std::vector<double>& p = e.shape.p;
        double mx = (p[2] + p[4]) / 2, my = (p[3] + p[5]) / 2;
        double reach = std::hypot(p[0] - mx, p[1] - my) + 3;
        int bin = vqArrowAreaBin(p);
        t->heads[bin]++;
        bool found = false;
        for (size_t k = 0; k < tri.size(); k++) {
            const std::vector<double>& q = tri[k].p;
            double cx = (q[0] + q[2] + q[4]) / 3, cy = (q[1] + q[3] + q[5]) / 3;
            if (std::hypot(cx - mx, cy - my) > reach) continue;
            near[k] = true;
            /* the output's tip is its third vertex */
            double tip = std::hypot(q[4] - p[0], q[5] - p[1]);
            double base = std::hypot((q[0] + q[2]) / 2 - mx, (q[1] + q[3]) / 2 - my);
            t->tipErrors.push_back(tip);
            found = found || (tip <= 3 && base <= 3);
        }
        t->found[bin] += found;
        if (std::hypot(p[0] - mx, p[1] - my) > 15.5) t->longHeads++, t->longFound += found;
    }
    for (bool n : near)
        t->falseTriangles += !n;
    for (const VqShape& s : d.ink)
        t->spots += s.kind == VQ_DISC || s.kind == VQ_POLYGON;
    t->spots += (int)d.junctions.size() / 2;
}

std::string captureArrows(const std::string& key, ArrowTally t) {
    int total = 0;
    for (int h : t.heads)
        total += h;
    if (!total && !t.falseTriangles) return "";
    char buf[160];
    std::string line = "# arrow heads [" + key + "] " + (total ? "recall by area:" : "none drawn");
    const char* names[] = {"<=100", "100-200", "200-400", "400-800", ">800"};
    for (int b = 0; b < kVqArrowBins; b++)
        if (t.heads[b]) {
            snprintf(buf, sizeof buf, " %s %d/%d", names[b], t.found[b], t.heads[b]);
            line += buf;
        }
    if (t.longHeads) {
        snprintf(buf, sizeof buf, "; over 15 px long %d/%d", t.longFound, t.longHeads);
        line += buf;
    }
    std::sort(t.tipErrors.begin(), t.tipErrors.end());
    double mean = 0;
    for (double e : t.tipErrors)
        mean += e;
    size_t n = t.tipErrors.size();
    if (n) {
        snprintf(buf, sizeof buf, "; tip error mean %.2f p95 %.2f px over %zu", mean / n,
                 t.tipErrors[std::min(n - 1, n * 95 / 100)], n);
        line += buf;
    }
    snprintf(buf, sizeof buf, "; false triangles %d (filled spots and junctions drawn: %d)\n",
             t.falseTriangles, t.spots + total);
    return line + buf;
}

std::vector<std::string> splitList(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
}

/* The figures that the baseline holds the run to; the rest are reported only (counts, the
 * width biases, which the chamfer widths fix by construction, and the peer's own figure). */
bool gated(const std::string& figure) {
    return figure != "width_bias_odd" && figure != "width_bias_even" && figure != "potrace_iou";
}

/* How far a figure may fall behind its baseline: shares by a point, pixel and degree figures
 * by a twentieth of a pixel plus 2%.  The run is deterministic; the margin covers floating
 * point that differs between the optimised and the sanitizer builds. */
bool worse(const std::string& figure, double value, double base, bool map) {
    if (std::isnan(base)) return false;
    if (std::isnan(value)) return true;
    if (map ? vqMapFigureHigherBetter(figure) : vqFigureHigherBetter(figure))
        return value < base - 0.01;
    if (map && figure == "mixed_pen") return value > base + 0.01;
    return value > base + 0.05 + 0.02 * std::fabs(base);
}

PackedPage degrade(const PackedPage& clean, const std::string& variant, uint64_t seed) {
    if (variant == "salt") return vqSaltAndPepper(clean, 0.005, seed);
    if (variant == "jitter") return vqJitter(clean, seed);
    return clean;
}

struct Row {
    std::string key; /* suite variant promote, or suite variant map */
    VqFigures figures;
    double seconds = 0;
    bool map = false;
    VqMapFigures mapFigures;
    const std::vector<std::string>& names() const {
        return map ? vqMapFigureNames() : vqFigureNames();
    }
    double figure(const std::string& name) const {
        return map ? vqMapFigure(mapFigures, name) : vqFigure(figures, name);
    }
};

std::string formatValue(double v) {
    if (std::isnan(v)) return "-";
    char b[32];
    snprintf(b, sizeof b, "%.4f", v);
    return b;
}

/* The rows of one kind (CAD or MAP) under their header; empty when there are none. */
std::string tableText(const std::vector<Row>& rows, bool map) {
    std::string t = map ? "# suite variant mode entities records point_lists"
                        : "# suite variant promote entities records matched";
    for (const std::string& f : map ? vqMapFigureNames() : vqFigureNames())
        t += " " + f;
    t += "\n";
    bool any = false;
    for (const Row& r : rows) {
        if (r.map != map) continue;
        any = true;
        /* appended piece by piece: a chain of + trips a false overlap warning of the compiler */
        t += r.key;
        long long counts[3] = {r.figures.entities, r.figures.records, r.figures.matched};
        if (map)
            counts[0] = r.mapFigures.entities, counts[1] = r.mapFigures.records,
            counts[2] = r.mapFigures.pointLists;
        for (long long n : counts) {
            t += ' ';
            t += std::to_string(n);
        }
        for (const std::string& f : r.names()) {
            t += ' ';
            t += formatValue(r.figure(f));
        }
        t += "\n";
    }
    return any ? t : "";
}

/* Baseline rows by key: figure name to value. */
bool readBaseline(const std::string& path, std::map<std::string, std::map<std::string, double>>* b,
                  std::string* error) {
    std::ifstream in(path);
    if (!in) return *error = "cannot open " + path, false;
    std::vector<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::vector<std::string> words;
        for (std::string w; s >> w;)
            words.push_back(w);
        if (words.empty()) continue;
        if (words[0] == "#") {
            names.assign(words.begin() + 1, words.end());
            continue;
        }
        if (words.size() != names.size() || names.size() < 3)
            return *error = path + ": a row does not fit the header", false;
        std::string key = words[0] + " " + words[1] + " " + words[2];
        for (size_t i = 3; i < words.size(); i++)
            (*b)[key][names[i]] = words[i] == "-" ? NAN : atof(words[i].c_str());
    }
    return true;
}

/* A MAP conversion in a child process, so that a conversion that crashes (or that the
 * sanitizers stop) is reported as result -2 with no records instead of ending the run.  The
 * records come back through a file in the scratch folder. */
int convertIsolated(const PackedPage& input, const VqParams& p, const std::string& scratch,
                    std::vector<VqRecord>* out) {
    out->clear();
    std::string path = scratch + "/records.txt";
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        /* the library's debug lines (its record repairs) would bury the table */
        vrSetDebugOutput([](const char*) {});
        std::vector<VqRecord> records;
        int result = vqConvert(input, p, &records);
        FILE* f = fopen(path.c_str(), "w");
        for (size_t i = 0; f && i < records.size(); i++)
            fprintf(f, "%s\n", vqFormatRecord(records[i]).c_str());
        bool written = f && fclose(f) == 0;
        _exit(!written ? 98 : result < 0 ? 99 : result);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code != 0 && code != 20 && code != 24 && code != 27) return code == 99 ? -1 : -2;
    std::ifstream in(path);
    VqRecord r;
    for (std::string line; std::getline(in, line);)
        if (vqParseRecord(line, &r)) out->push_back(r);
    return code;
}

/* One MAP suite in one degradation: a row of the MAP table and a line of widths per pen. */
void runMapSuite(const std::string& suite, const std::string& variant,
                 const std::vector<VqDrawing>& drawings, const VqParams& base,
                 const std::string& scratch, std::vector<Row>* rows,
                 std::vector<std::string>* penLines) {
    Row row;
    row.key = suite + " " + variant + " map";
    row.map = true;
    VqMapSums sums;
    for (size_t k = 0; k < drawings.size(); k++) {
        PackedPage input = degrade(vqRender(drawings[k]), variant, kSeed + k);
        VqParams p = base;
        p.map = 1;
        std::vector<VqRecord> out;
        auto t0 = std::chrono::steady_clock::now();
        int result = convertIsolated(input, p, scratch, &out);
        row.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (result == -2)
            fprintf(stderr, "vquality: %s %s map: the conversion crashed\n",
                    drawings[k].name.c_str(), variant.c_str());
        else if (result != 0 && result != 20)
            fprintf(stderr, "vquality: %s %s map: result %d\n", drawings[k].name.c_str(),
                    variant.c_str(), result);
        vqScoreMap(drawings[k], out, &sums);
    }
    row.mapFigures = vqFinishMap(sums);
    rows->push_back(row);
    penLines->push_back("# widths [" + suite + " " + variant +
                        "] (reported, never judged): " + vqMapPenReport(sums) + "\n");
}

bool parseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&](std::string* to) {
            if (i + 1 >= argc) return false;
            *to = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--params") {
            if (!value(&o->params)) return false;
        } else if (a == "--table") {
            if (!value(&o->table)) return false;
        } else if (a == "--baseline") {
            if (!value(&o->baseline)) return false;
        } else if (a == "--write-baseline") {
            if (!value(&o->writeBaseline)) return false;
        } else if (a == "--scratch") {
            if (!value(&o->scratch)) return false;
        } else if (a == "--suites") {
            if (!value(&v)) return false;
            o->suites = splitList(v);
        } else if (a == "--variants") {
            if (!value(&v)) return false;
            o->variants = splitList(v);
        } else if (a == "--smoke") {
            o->suites = {"junctions", "arrows", "fillets", "border", "contours"};
            o->variants = {"clean", "jitter"};
        } else if (a == "--no-potrace") {
            o->potrace = false;
        } else {
            return false;
        }
    }
    if (o->suites.empty()) o->suites = vqSuiteNames();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!parseOptions(argc, argv, &opt)) {
        fprintf(stderr,
                "usage: vquality [--params FILE] [--suites a,b] [--variants v,w] [--smoke]\n"
                "                [--table FILE] [--baseline FILE] [--write-baseline FILE]\n"
                "                [--no-potrace] [--scratch DIR]\n");
        return 2;
    }
    VqParams base;
    std::string error;
    if (!opt.params.empty() && !vqReadParams(opt.params, &base, &error)) {
        fprintf(stderr, "vquality: %s\n", error.c_str());
        return 2;
    }
    if (opt.scratch.empty())
        opt.scratch =
            (std::filesystem::temp_directory_path() / ("vquality_" + std::to_string(getpid())))
                .string();
    std::filesystem::create_directories(opt.scratch);

    std::vector<Row> rows;
    std::vector<std::string> arrowLines, penLines;
    for (const std::string& suite : opt.suites) {
        std::vector<VqDrawing> drawings = vqMakeSuite(suite, kSeed);
        if (drawings.empty()) {
            fprintf(stderr, "vquality: no suite %s\n", suite.c_str());
            return 2;
        }
        if (vqMapSuite(suite)) {
            for (const std::string& variant : opt.variants)
                runMapSuite(suite, variant, drawings, base, opt.scratch, &rows, &penLines);
            continue;
        }
        for (const std::string& variant : opt.variants) {
            VqSums sums[2];
            ArrowTally arrows;
            double seconds[2] = {0, 0};
            for (size_t k = 0; k < drawings.size(); k++) {
                PackedPage input = degrade(vqRender(drawings[k]), variant, kSeed + k);
                if (opt.potrace) {
                    PackedPage traced;
                    if (!vqPotraceRender(input, opt.scratch, &traced, &error)) {
                        fprintf(stderr, "vquality: %s\n", error.c_str());
                        return 2;
                    }
                    for (VqSums& s : sums)
                        vqScorePotrace(input, traced, &s);
                }
                for (int promote = 0; promote < 2; promote++) {
                    VqParams p = base;
                    p.promoteAlignments = promote;
                    if (drawings[k].dpi > 0) p.dpi = drawings[k].dpi;
                    std::vector<VqRecord> out;
                    auto t0 = std::chrono::steady_clock::now();
                    int result = vqConvert(input, p, &out);
                    seconds[promote] +=
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
                            .count();
                    if (result != 0 && result != 20)
                        fprintf(stderr, "vquality: %s %s promote %d: result %d\n",
                                drawings[k].name.c_str(), variant.c_str(), promote, result);
                    vqScore(drawings[k], input, out, &sums[promote]);
                    if (!promote) tallyArrows(drawings[k], out, &arrows);
                }
            }
            for (int promote = 0; promote < 2; promote++)
                rows.push_back({suite + " " + variant + " " + (promote ? "on" : "off"),
                                vqFinish(sums[promote]),
                                seconds[promote],
                                false,
                                {}});
            arrowLines.push_back(captureArrows(suite + " " + variant, arrows));
        }
    }
    std::filesystem::remove_all(opt.scratch);

    std::string table = tableText(rows, false) + tableText(rows, true);
    fputs(table.c_str(), stdout);
    printf("# conversion seconds (reported, never judged):");
    for (const Row& r : rows)
        printf(" [%s] %.2f", r.key.c_str(), r.seconds);
    printf("\n");
    for (const std::string& line : arrowLines)
        fputs(line.c_str(), stdout);
    for (const std::string& line : penLines)
        fputs(line.c_str(), stdout);
    for (const std::string& path : {opt.table, opt.writeBaseline}) {
        if (path.empty()) continue;
        std::ofstream out(path);
        out << table;
        if (!out) {
            fprintf(stderr, "vquality: cannot write %s\n", path.c_str());
            return 2;
        }
    }
    if (opt.baseline.empty()) return 0;
    std::map<std::string, std::map<std::string, double>> baseline;
    if (!readBaseline(opt.baseline, &baseline, &error)) {
        fprintf(stderr, "vquality: %s\n", error.c_str());
        return 2;
    }
    int regressions = 0;
    for (const Row& r : rows) {
        auto b = baseline.find(r.key);
        if (b == baseline.end()) {
            printf("not in the baseline: %s\n", r.key.c_str());
            continue;
        }
        for (const std::string& f : r.names()) {
            auto v = b->second.find(f);
            if (!gated(f) || v == b->second.end()) continue;
            double now = r.figure(f);
            if (worse(f, now, v->second, r.map)) {
                printf("WORSE %s %s: %s, baseline %s\n", r.key.c_str(), f.c_str(),
                       formatValue(now).c_str(), formatValue(v->second).c_str());
                regressions++;
            }
        }
    }
    printf("%d figures worse than the baseline\n", regressions);
    return regressions ? 1 : 0;
}
