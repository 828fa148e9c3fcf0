/*
 * icrtest.h - fixture and helpers of the classifier tests: characters from point lists,
 * patterns and sets built directly, a per-test folder for pattern files, and a reference
 * model of the classifier written straight from its formulas in floating point.
 */
#ifndef ZELRAST_OCR_TESTS_ICRTEST_H
#define ZELRAST_OCR_TESTS_ICRTEST_H

#include "icr.h"
#include "ocrtest.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

/* A character over its own point storage. */
struct TestChar {
    std::vector<OcrPoint> points;
    OcrCharacter ch{};
    explicit TestChar(std::vector<OcrPoint> p) : points(std::move(p)) {
        ch.numPoints = int32_t(points.size());
        ch.points = points.data();
    }
    TestChar(const TestChar&) = delete;
};

/* A pattern from the process heap with cells from f(a, b). */
inline IcrPattern* makePattern(const std::function<int(int, int)>& f, const char* id = "x",
                               int16_t orient = 0, int16_t size = 10, int16_t gsize = 10) {
    auto* p = static_cast<IcrPattern*>(memCalloc(sizeof(IcrPattern)));
    for (int a = 0; a < ICR_GRID; a++)
        for (int b = 0; b < ICR_GRID; b++)
            p->cells[a][b] = uint8_t(f(a, b));
    for (int k = 0; k < ICR_ID_BYTES && id[k]; k++)
        p->id[k] = id[k];
    p->orient = orient;
    p->size = size;
    p->gsize = gsize;
    icrSumSquares(p);
    return p;
}

/* A set from the process heap holding the patterns in the given order (head first). */
inline IcrPatternSet* makeSet(std::vector<IcrPattern*> patterns, int32_t fileID = 1) {
    auto* s = static_cast<IcrPatternSet*>(memCalloc(sizeof(IcrPatternSet)));
    s->fileID = fileID;
    for (size_t i = patterns.size(); i-- > 0;) {
        patterns[i]->next = s->patterns;
        s->patterns = patterns[i];
    }
    return s;
}

inline std::vector<const IcrPattern*> listOf(const IcrPatternSet* s) {
    std::vector<const IcrPattern*> v;
    for (const IcrPattern* p = s ? s->patterns : nullptr; p; p = p->next)
        v.push_back(p);
    return v;
}

inline int initAngles(std::vector<int16_t> angles) {
    return icrInit(angles.data(), int32_t(angles.size()));
}

inline std::string bytesOf(const std::string& path) {
    std::string s;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return s;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        s += char(c);
    std::fclose(f);
    return s;
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

/* Big-endian 16-bit words. */
inline std::string words(std::initializer_list<int> w) {
    std::string s;
    for (int v : w) {
        s += char((v >> 8) & 0xff);
        s += char(v & 0xff);
    }
    return s;
}

inline std::string headerOfType(int type) {
    return words({0x4000, 2, 0, type, 20, 20, 39, 0, 17, 5});
}

/* One record: id, the four words and the cells from f(a, b). */
inline std::string recordBytes(const char* id, int orient, int size, int gorient, int gsize,
                               const std::function<int(int, int)>& f) {
    std::string s(ICR_ID_BYTES, '\0');
    std::memcpy(&s[0], id, std::min<size_t>(std::strlen(id), ICR_ID_BYTES));
    s += words({orient, size, gorient, gsize});
    for (int a = 0; a < ICR_GRID; a++)
        for (int b = 0; b < ICR_GRID; b++)
            s += char(f(a, b));
    return s;
}

class IcrTest : public OcrTest {
  protected:
    std::string dir;
    void SetUp() override {
        OcrTest::SetUp();
        char name[] = "/tmp/icrtestXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override {
        for (const std::string& f : filesIn())
            std::remove((dir + "/" + f).c_str());
        rmdir(dir.c_str());
        OcrTest::TearDown();
    }
    std::string path(const char* name) const { return dir + "/" + name; }
    /* The names in the test's folder. */
    std::set<std::string> filesIn() const {
        std::set<std::string> names;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d))
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                    names.insert(e->d_name);
            closedir(d);
        }
        return names;
    }
};

/* ---- reference model: the classifier's formulas in floating point ---- */

/* The probe cell under pattern cell [j][k] turned by angle: {first, second}, first < 0 outside. */
inline std::pair<int, int> refSource(int angle, int j, int k) {
    float t = float(angle / 180.0 * 3.141592654);
    double s = double(float(std::sin(double(t))));
    double c = double(float(std::cos(double(t))));
    int first = int(std::trunc((j - 9.5) * c + (k - 9.5) * s + 10));
    int second = int(std::trunc((k - 9.5) * c - (j - 9.5) * s + 10));
    if (first > 19 || second > 19 || second < 0) first = -1;
    return {first, second};
}

/* 255 * sum / sqrt(a * b), truncated and capped; 0 unless both are 1 or more. */
inline int refScore(double sum, double a, double b) {
    if (a < 1 || b < 1) return 0;
    return int(std::min(255.0, std::trunc(sum * 255.0 / std::sqrt(a * b))));
}

struct RefMatch {
    int best = ICR_NO_SCORE;
    int orientation = 0;
    int size = 0;
    const IcrPattern* winner = nullptr;
    /* the best of the patterns that can win, of each kind: those every search holds, and
     * those for upright text alone before their discount */
    int plain = ICR_NO_SCORE, alone = ICR_NO_SCORE;
};

/* Walks the candidates in order with the tie rule and, when gate is set, a gate on a coarse
 * score over 25 cells (a candidate it does not rate above the best so far is skipped). */
inline RefMatch refMatch(const std::vector<std::vector<IcrPattern>>& sets, const IcrPattern& probe,
                         const std::vector<int16_t>& angles, bool gate = false) {
    RefMatch m;
    m.size = probe.gsize;
    auto meanSquare = [](const IcrPattern& p) {
        double sq = 0;
        for (int a = 0; a < 20; a++)
            for (int b = 0; b < 20; b++)
                sq += double(p.cells[a][b]) * p.cells[a][b];
        return std::floor(sq / 400);
    };
    std::vector<std::vector<std::pair<int, int>>> maps;
    for (int16_t angle : angles) {
        maps.emplace_back();
        for (int j = 0; j < 20; j++)
            for (int k = 0; k < 20; k++)
                maps.back().push_back(refSource(angle, j, k));
    }
    double probeSq = meanSquare(probe);
    for (const auto& set : sets)
        for (const IcrPattern& p : set) {
            double patSq = meanSquare(p);
            for (size_t ai = 0; ai < angles.size(); ai++) {
                int angle = angles[ai];
                /* a pattern for upright text alone meets an upright search of one angle */
                const bool alone =
                    p.orient == ICR_UPRIGHT_ALONE && angles.size() == 1 && angle == 0;
                if (p.orient != 0 && p.orient != angle && !alone) continue;
                auto under = [&](int j, int k) -> int {
                    if (p.orient != 0) return probe.cells[j][k];
                    auto [f, s] = maps[ai][j * 20 + k];
                    return f < 0 ? -1 : probe.cells[f][s];
                };
                double sum = 0, su = 0, sp = 0;
                for (int j = 0; j <= 16; j += 4)
                    for (int k = 0; k <= 16; k += 4) {
                        int u = under(j, k);
                        if (u < 0) continue;
                        sum += double(u) * p.cells[j][k];
                        su += double(u) * u;
                        sp += double(p.cells[j][k]) * p.cells[j][k];
                    }
                int coarse =
                    refScore(std::floor(sum / 25), std::floor(su / 25), std::floor(sp / 25));
                if (gate && coarse <= m.best) continue;
                double fine = 0;
                for (int j = 0; j < 20; j++)
                    for (int k = 0; k < 20; k++) {
                        int u = under(j, k);
                        if (u >= 0) fine += double(u) * p.cells[j][k];
                    }
                int score = refScore(std::floor(fine / 400), probeSq, patSq);
                if (p.gsize >= 1 || p.size >= 1) {
                    int& kind = p.orient == ICR_UPRIGHT_ALONE ? m.alone : m.plain;
                    kind = std::max(kind, score);
                }
                if (p.orient == ICR_UPRIGHT_ALONE) score = std::max(0, score - 10);
                if (score <= m.best) continue;
                if (p.gsize < 1 && p.size < 1) continue;
                int gsize = p.gsize < 1 ? p.size : p.gsize;
                int size = p.size < 1 ? gsize : p.size;
                m.best = score;
                m.orientation = angle < 0 ? angle + 360 : angle > 360 ? angle - 360 : angle;
                m.size = std::max(1, int(std::trunc(double(probe.gsize) * size / gsize)));
                m.winner = &p;
            }
        }
    return m;
}

#endif
