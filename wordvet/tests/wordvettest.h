// wordvettest.h - what the tests of the word verification dialog share: a call of the export
// with every argument at a default, the caller's text callbacks, the two fixture preview
// layers with the model of the preview they draw, the preview's PNG as netpbm decodes it, and a
// scratch folder.
#ifndef ZELRAST_WORDVET_TESTS_WORDVETTEST_H
#define ZELRAST_WORDVET_TESTS_WORDVETTEST_H

#include "wordvet.h"
#include "zwafx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <string>
#include <vector>

namespace wvtest {

constexpr int kPreviewX = 8, kPreviewY = 5, kPreviewW = 528, kPreviewH = 201;

inline std::string narrow(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// The caller's texts: "text ID" for every id.
inline const wchar_t* allTexts(int id) {
    static std::map<int, std::wstring> texts;
    auto it = texts.find(id);
    if (it == texts.end()) it = texts.emplace(id, L"text " + std::to_wstring(id)).first;
    return it->second.c_str();
}
inline const wchar_t* noTexts(int) {
    return nullptr;
}
// The caption of the message boxes only.
inline const wchar_t* captionOnly(int id) {
    return id == 1069 ? L"text 1069" : nullptr;
}

// A run as the caller passes it: x1 to x2 inclusive on row y.
struct Span {
    int32_t x1, x2, y;
};
// The first layer touches the four edges and the last column and row; the second crosses it.
inline const std::vector<Span>& firstRuns() {
    static const std::vector<Span> runs = {{0, 527, 0},    {0, 0, 1},      {527, 527, 1},
                                           {10, 20, 10},   {100, 100, 50}, {500, 527, 200},
                                           {40, 200, 120}, {60, 61, 121}};
    return runs;
}
inline const std::vector<Span>& secondRuns() {
    static const std::vector<Span> runs = {
        {15, 40, 10}, {0, 3, 200}, {260, 300, 100}, {150, 150, 120}, {264, 264, 0}};
    return runs;
}

// What the preview functions were asked to draw.
inline std::vector<std::pair<int, int>>& previewSizes() {
    static std::vector<std::pair<int, int>> sizes;
    return sizes;
}
inline int32_t drawRuns(const std::vector<Span>& runs, int32_t w, int32_t h, DrawRunFunc run) {
    previewSizes().push_back({w, h});
    for (const Span& r : runs)
        run(r.x1, r.x2, r.y);
    return 0;
}
inline int32_t drawFirst(int32_t w, int32_t h, DrawRunFunc run) {
    return drawRuns(firstRuns(), w, h, run);
}
inline int32_t drawSecond(int32_t w, int32_t h, DrawRunFunc run) {
    return drawRuns(secondRuns(), w, h, run);
}

// The preview the runs make, rows top first: the background, then the layers in their order,
// each run's coordinates taken as 16-bit values and the run clipped to the preview.
struct Layer {
    const std::vector<Span>* runs;
    COLORREF colour;
};
inline std::vector<COLORREF> modelPreview(COLORREF background, const std::vector<Layer>& layers) {
    std::vector<COLORREF> px(static_cast<size_t>(kPreviewW) * kPreviewH, background);
    for (const Layer& l : layers)
        for (const Span& r : *l.runs) {
            int x1 = static_cast<int16_t>(r.x1), x2 = static_cast<int16_t>(r.x2);
            int y = static_cast<int16_t>(r.y);
            int a = std::min(x1, x2), b = std::max(x1, x2);
            if (y < 0 || y >= kPreviewH) continue;
            for (int x = std::max(a, 0); x <= std::min(b, kPreviewW - 1); x++)
                px[static_cast<size_t>(y) * kPreviewW + static_cast<size_t>(x)] = l.colour;
        }
    return px;
}

// The names in a folder, dot files left out.
inline std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// A PNG file's pixels as netpbm's pngtopnm decodes them; empty when it cannot.
inline std::vector<COLORREF> readPng(const std::string& path, int* width, int* height) {
    std::vector<COLORREF> px;
    FILE* p = popen(("pngtopnm '" + path + "' 2>/dev/null").c_str(), "r");
    if (!p) return px;
    int maxval = 0;
    if (std::fscanf(p, "P6 %d %d %d", width, height, &maxval) == 3 && maxval == 255 &&
        std::fgetc(p) != EOF && *width > 0 && *height > 0) {
        std::vector<unsigned char> rgb(static_cast<size_t>(*width) * *height * 3);
        if (std::fread(rgb.data(), 1, rgb.size(), p) == rgb.size())
            for (size_t i = 0; i < rgb.size(); i += 3)
                px.push_back(RGB(rgb[i], rgb[i + 1], rgb[i + 2]));
    }
    pclose(p);
    return px;
}

// The first mismatch, for a readable failure.
inline std::string firstDifference(const std::vector<COLORREF>& got,
                                   const std::vector<COLORREF>& want) {
    if (got.size() != want.size()) return "sizes differ";
    for (size_t i = 0; i < got.size(); i++)
        if (got[i] != want[i]) {
            char text[96];
            std::snprintf(text, sizeof text, "at %zu,%zu: %06x, not %06x", i % kPreviewW,
                          i / kPreviewW, got[i], want[i]);
            return text;
        }
    return "";
}

// FNV-1a over the pixels as red, green and blue bytes, rows top first.
inline uint64_t pixelHash(const std::vector<COLORREF>& px) {
    uint64_t h = 1469598103934665603ull;
    for (COLORREF c : px)
        for (int k = 0; k < 3; k++) {
            h ^= (c >> (8 * k)) & 0xFF;
            h *= 1099511628211ull;
        }
    return h;
}

// One call of RastStartDialog: every argument at a default a test changes as it needs. The
// word sits in a buffer of 128 units, '#' after its terminator, so that writes past it show.
struct Call {
    HWND parent = nullptr;
    int32_t kind = 0, mode = 0;
    std::vector<wchar_t> word = std::vector<wchar_t>(128, L'#');
    int32_t length = 0;
    double size = 12.5, orientation = 90;
    int32_t confidence = 77;
    int32_t colours[9] = {255, 0, 0, 0, 0, 0, 0, 255, 0};
    PreviewDrawFunc draw1 = drawFirst, draw2 = drawSecond;
    int32_t done = -7, train = -7, unchanged = -7;
    TextIdFunc textId = allTexts;

    explicit Call(const std::wstring& w = L"word") { setWord(w); }
    void setWord(const std::wstring& w) {
        std::fill(word.begin(), word.end(), L'#');
        std::copy(w.begin(), w.end(), word.begin());
        word[w.size()] = 0;
        length = static_cast<int32_t>(w.size());
    }
    std::wstring wordText() const { return std::wstring(word.data()); }
    int32_t run(RastStartDialogFunc f = RastStartDialog) {
        return f(parent, kind, mode, word.data(), length, &size, &orientation, confidence,
                 colours[0], colours[1], colours[2], colours[3], colours[4], colours[5], colours[6],
                 colours[7], colours[8], draw1, draw2, &done, &train, &unchanged, textId);
    }
    // Nothing written through the pointers.
    void expectUntouched(const std::wstring& w) const {
        EXPECT_EQ(wordText(), w);
        EXPECT_EQ(size, 12.5);
        EXPECT_EQ(orientation, 90);
        EXPECT_EQ(done, -7);
        EXPECT_EQ(train, -7);
        EXPECT_EQ(unchanged, -7);
    }
};

// A fresh folder under the temporary folder, removed with the object.
struct Scratch {
    std::string path;
    Scratch() {
        char name[] = "/tmp/wordvetXXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~Scratch() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
};

} // namespace wvtest

#endif
