/*
 * netdef_test.cpp - the network store and "~net.def": one table of files written by the test
 * into the case's own folder, each with the result, the store it leaves and the exact text on
 * standard error.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "marktab.h"
#include "tidytest.h"

namespace tidy {
namespace {

/* A weights file: the counts, then node groups whose values tell where they belong. */
struct NetFile {
    int ninputs, noutputs;
    std::vector<int> hidden;
    int groups = -1;   /* node groups written, -1 all */
    int badGroup = -1; /* this group's node number is written one too high */
    int badInput = -1; /* this group's input numbers are written one too high */
    std::string tail;  /* appended after the groups */
};

NetFile net(int ninputs, int noutputs, std::vector<int> hidden, int groups = -1, int badGroup = -1,
            int badInput = -1, std::string tail = "") {
    return {ninputs, noutputs, std::move(hidden), groups, badGroup, badInput, std::move(tail)};
}

double weightOf(int i, int j, int k) {
    return i + j / 100.0 + k / 10000.0;
}
double biasOf(int i, int j) {
    return -(i * 100 + j) - 0.5;
}

/* The value as the file holds it, appended to s; the value a reader must take from it. */
double put(std::string* s, double v) {
    char text[64];
    std::snprintf(text, sizeof text, " %.6f\n", v);
    *s += text;
    return std::strtod(text, nullptr);
}

/* The file's text; applies what a reader must take from it to *store (a copy that is thrown
 * away when the file's counts do not fit the store). */
std::string netText(const NetFile& f, ScNetStore* target) {
    bool fits =
        f.ninputs <= NET_MAX_NODES && f.noutputs <= NET_MAX_OUTPUTS &&
        f.hidden.size() <= size_t(NET_MAX_LEVELS - 2) &&
        std::all_of(f.hidden.begin(), f.hidden.end(), [](int h) { return h <= NET_MAX_NODES; });
    ScNetStore spare{};
    ScNetStore* store = fits ? target : &spare;
    std::string s = std::to_string(f.ninputs) + "\n" + std::to_string(f.noutputs) + "\n" +
                    std::to_string(f.hidden.size()) + "\n";
    for (int h : f.hidden)
        s += std::to_string(h) + " ";
    s += "\n";
    std::vector<int> counts{f.ninputs};
    counts.insert(counts.end(), f.hidden.begin(), f.hidden.end());
    counts.push_back(f.noutputs);
    store->ninputs = f.ninputs;
    store->noutputs = f.noutputs;
    store->nlevels = int32_t(counts.size());
    for (size_t i = 0; i < counts.size() && fits; i++)
        store->nodecount[i] = counts[i];
    int group = 0;
    char line[128];
    for (int i = 1; i < int(counts.size()); i++)
        for (int j = 0; j < counts[i]; j++, group++) {
            if (f.groups >= 0 && group >= f.groups) return s + f.tail;
            std::snprintf(line, sizeof line, "%d %d", i, j + (group == f.badGroup));
            s += line;
            double* record = fits ? store->node[i * NET_MAX_NODES + j] : nullptr;
            double bias = put(&s, biasOf(i, j));
            if (record) record[NET_BIAS] = bias;
            for (int k = 0; k < counts[i - 1]; k++) {
                s += "  " + std::to_string(k + (group == f.badInput));
                double weight = put(&s, weightOf(i, j, k));
                if (record) record[k] = weight;
            }
        }
    return s + f.tail;
}

class NetDef : public TidyLogTest {
  protected:
    /* The store with no file. */
    ScNetStore builtIn() {
        std::remove("~net.def");
        EXPECT_EQ(read_net_def(), 1);
        return tidyState.net;
    }
    /* Reads the text as "~net.def"; the result, the standard error text. */
    std::pair<int32_t, std::string> read(const std::string& text) {
        std::ofstream("~net.def", std::ios::binary) << text;
        testing::internal::CaptureStderr();
        int32_t result = read_net_def();
        return {result, testing::internal::GetCapturedStderr()};
    }
};

bool sameStore(const ScNetStore& a, const ScNetStore& b) {
    if (std::make_tuple(a.ninputs, a.noutputs, a.nlevels) !=
        std::make_tuple(b.ninputs, b.noutputs, b.nlevels))
        return false;
    for (int i = 0; i < NET_MAX_LEVELS; i++)
        if (a.nodecount[i] != b.nodecount[i]) return false;
    for (int r = 0; r < NET_MAX_LEVELS * NET_MAX_NODES; r++)
        for (int k = 0; k < NET_RECORD; k++)
            if (a.node[r][k] != b.node[r][k]) return false;
    return true;
}

TEST_F(NetDef, TheCompiledInNetwork) {
    ScNetStore s = builtIn();
    EXPECT_EQ(std::make_tuple(s.ninputs, s.noutputs, s.nlevels, s.nodecount[0], s.nodecount[1],
                              s.nodecount[2]),
              std::make_tuple(5, 2, 3, 5, 5, 2));
    struct Known {
        int level, node, k;
        double value;
    };
    const Known known[] = {
        {1, 0, 0, 2.635018},        {1, 0, 4, -2.809516},        {1, 0, NET_BIAS, 1.838172},
        {1, 3, 3, -14.746106},      {1, 3, NET_BIAS, 15.786392}, {2, 0, 3, -6.81692},
        {2, 0, NET_BIAS, 0.373028}, {2, 1, 0, -2.522712},        {2, 1, 4, -1.575534},
        {2, 1, NET_BIAS, 0.62206},
    };
    for (const Known& v : known)
        EXPECT_EQ(s.node[v.level * NET_MAX_NODES + v.node][v.k], v.value)
            << v.level << " " << v.node << " " << v.k;
    EXPECT_EQ(s.node[1 * NET_MAX_NODES + 3][0], 0.0) << "values not given are 0";
}

TEST_F(NetDef, Files) {
    struct Case {
        const char* name;
        std::optional<NetFile> file; /* none: the raw text */
        std::string raw;
        int32_t result;
        std::string message;
        bool fileValues; /* the store holds the file's values, else the compiled-in ones */
    };
    const std::string eof = "premature EOF encountered in net.def\n";
    const std::string bad = "problem reading net.def file\n";
    const Case cases[] = {
        {"empty", {}, "", 0, eof, false},
        {"white space only", {}, " \n\t\n", 0, eof, false},
        {"0 hidden levels", net(3, 2, {}), "", 1, "", true},
        {"every limit", net(30, 5, {30, 30, 30}), "", 1, "", true},
        {"one hidden level", net(4, 1, {7}), "", 1, "", true},
        {"31 inputs", net(31, 2, {5}), "", 0, "ninputs (31) out of range\n", false},
        {"6 outputs", net(5, 6, {5}), "", 0, "noutputs (6) out of range\n", false},
        {"4 hidden levels", net(5, 2, {5, 5, 5, 5}), "", 0, "nlevels (6) out of range\n", false},
        {"a hidden level of 31", net(5, 2, {5, 31}), "", 0, "nodecount (31) out of range\n", false},
        {"negative inputs", {}, "-1 2 1 5", 0, "ninputs (-1) out of range\n", false},
        {"negative outputs", {}, "5 -2 1 5", 0, "noutputs (-2) out of range\n", false},
        {"negative hidden levels", {}, "5 2 -1", 0, "nlevels (1) out of range\n", false},
        {"huge hidden levels",
         {},
         "5 2 2147483647",
         0,
         "nlevels (-2147483647) out of range\n",
         false},
        {"a negative hidden count", {}, "5 2 2 5 -3", 0, "nodecount (-3) out of range\n", false},
        {"a count beyond 32 bits", {}, "99999999999 2 1 5", 0, bad, false},
        {"a node number out of order", net(3, 2, {4}, -1, 1), "", 0, bad, false},
        {"an input number out of order", net(3, 2, {4}, -1, -1, 2), "", 0, bad, false},
        {"ends after a whole node", net(3, 2, {4}, 3), "", 0, eof, false},
        {"ends inside a node group", net(3, 2, {4}, 3, -1, -1, "1 3 0.5 0"), "", 0, eof, false},
        {"ends after a bias", net(3, 2, {4}, 3, -1, -1, "1 3 0.5"), "", 0, eof, false},
        {"a weight that is no number", net(3, 2, {4}, 3, -1, -1, "1 3 0.5 0 x"), "", 0, bad, false},
        {"a count that is no number", {}, "5 two 1 5", 0, bad, false},
        {"text only", {}, "hello", 0, bad, false},
        {"a number glued to text", {}, "5 2 1 5 1 0 0.5x", 0, bad, false},
        {"more after the last node", net(2, 1, {}, -1, -1, -1, "7 7 7"), "", 1, "", true},
    };
    ScNetStore compiled = builtIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScNetStore want = compiled;
        std::string text = c.file ? netText(*c.file, &want) : c.raw;
        auto [result, message] = read(text);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(message, c.message);
        if (c.fileValues) {
            EXPECT_TRUE(sameStore(tidyState.net, want));
        }
        /* whatever the file, the counts stay inside the store */
        const ScNetStore& s = tidyState.net;
        EXPECT_TRUE(s.nlevels >= 2 && s.nlevels <= NET_MAX_LEVELS);
        EXPECT_TRUE(s.ninputs >= 0 && s.ninputs <= NET_MAX_NODES);
        EXPECT_TRUE(s.noutputs >= 0 && s.noutputs <= NET_MAX_OUTPUTS);
        for (int i = 0; i < s.nlevels; i++)
            EXPECT_TRUE(s.nodecount[i] >= 0 && s.nodecount[i] <= NET_MAX_NODES);
    }
}

TEST_F(NetDef, RejectedFilesKeepWhatWasRead) {
    ScNetStore compiled = builtIn();
    /* the counts of an empty file are the compiled-in ones, and so is every value */
    EXPECT_EQ(read("").first, 0);
    EXPECT_TRUE(sameStore(tidyState.net, compiled));
    /* a range error leaves the counts read before it and nothing of itself */
    EXPECT_EQ(read("7 6 1 5").first, 0);
    EXPECT_EQ(
        std::make_tuple(tidyState.net.ninputs, tidyState.net.nodecount[0], tidyState.net.noutputs),
        std::make_tuple(7, 7, 2));
    /* a file that ends after two whole groups keeps those groups */
    ScNetStore want = compiled;
    NetFile f = net(3, 2, {4}, 2);
    std::string text = netText(f, &want);
    EXPECT_EQ(read(text).first, 0);
    const double* second = tidyState.net.node[1 * NET_MAX_NODES + 1];
    const double* wantSecond = want.node[1 * NET_MAX_NODES + 1];
    EXPECT_EQ(std::make_tuple(second[0], second[2], second[NET_BIAS]),
              std::make_tuple(wantSecond[0], wantSecond[2], wantSecond[NET_BIAS]));
    EXPECT_NE(second[NET_BIAS], compiled.node[1 * NET_MAX_NODES + 1][NET_BIAS]);
    EXPECT_EQ(tidyState.net.node[1 * NET_MAX_NODES + 3][NET_BIAS],
              compiled.node[1 * NET_MAX_NODES + 3][NET_BIAS]);
}

TEST_F(NetDef, EveryCallStartsFromTheCompiledInNetwork) {
    ScNetStore compiled = builtIn();
    ScNetStore want = compiled;
    EXPECT_EQ(read(netText(net(2, 1, {}), &want)).first, 1);
    EXPECT_TRUE(sameStore(tidyState.net, want));
    EXPECT_TRUE(sameStore(builtIn(), compiled)) << "the file removed, the next call";
}

} // namespace
} // namespace tidy
