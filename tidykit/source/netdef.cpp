/*
 * netdef.cpp - the network store and its weights file "~net.def".
 *
 *   read_net_def.
 *
 * The file is a stream of numbers in any white space.  A read that fails leaves its value as
 * it was and every later read fails the same way, as a formatted read would: the counts of an
 * empty file stay the compiled-in ones, and the first node group then reports the end of the
 * file.  A count out of range (negative ones included) is rejected before it reaches the
 * store, so the store is never addressed outside its bounds.
 *
 * Of the compiled-in network only the values below are known; every other weight is 0.
 */
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "marktab.h"

namespace {

constexpr const char* netFileName = "~net.def";

/* The compiled-in 5-5-2 network: {level, node, bias, weights of the level before}. */
struct NetNode {
    int32_t level, node;
    double bias;
    double weight[5];
};
constexpr NetNode netBuiltIn[] = {
    {1, 0, 1.838172, {2.635018, 0.127924, -0.083836, -0.650737, -2.809516}},
    {1, 1, 0, {0, 0, 0, 0, 0}},
    {1, 2, 0, {0, 0, 0, 0, 0}},
    {1, 3, 15.786392, {0, 0, 0, -14.746106, 0}},
    {1, 4, 0, {0, 0, 0, 0, 0}},
    {2, 0, 0.373028, {2.541153, -2.872882, -2.197911, -6.81692, 1.586765}},
    {2, 1, 0.62206, {-2.522712, 2.857256, 2.161085, 6.795419, -1.575534}},
};

enum ReadResult { READ_OK, READ_EOF, READ_BAD };

/* Whitespace-separated numbers; the first failure sticks. */
class NetReader {
  public:
    explicit NetReader(FILE* f) : file(f) {}
    ReadResult integer(int32_t* value) {
        std::string t;
        if (!token(&t)) return failure;
        errno = 0;
        char* end = nullptr;
        long long v = std::strtoll(t.c_str(), &end, 10);
        if (*end || errno || v < INT32_MIN || v > INT32_MAX) return failure = READ_BAD;
        *value = int32_t(v);
        return READ_OK;
    }
    ReadResult real(double* value) {
        std::string t;
        if (!token(&t)) return failure;
        char* end = nullptr;
        double v = std::strtod(t.c_str(), &end);
        if (*end) return failure = READ_BAD;
        *value = v;
        return READ_OK;
    }

  private:
    bool token(std::string* t) {
        if (failure != READ_OK) return false;
        int c;
        while ((c = std::getc(file)) != EOF && std::isspace(c))
            ;
        if (c == EOF) return failure = READ_EOF, false;
        do
            t->push_back(char(c));
        while ((c = std::getc(file)) != EOF && !std::isspace(c));
        return true;
    }
    FILE* file;
    ReadResult failure = READ_OK;
};

void storeBuiltIn(ScNetStore& net) {
    net = ScNetStore{};
    net.ninputs = 5;
    net.noutputs = 2;
    net.nlevels = 3;
    net.nodecount[0] = net.nodecount[1] = 5;
    net.nodecount[2] = 2;
    for (const NetNode& n : netBuiltIn) {
        double* record = net.node[n.level * NET_MAX_NODES + n.node];
        for (int k = 0; k < 5; k++)
            record[k] = n.weight[k];
        record[NET_BIAS] = n.bias;
    }
}

int32_t reject(FILE* f, const char* format, int32_t value) {
    std::fprintf(stderr, format, value);
    std::fclose(f);
    return 0;
}

int32_t rejectRead(FILE* f, ReadResult r) {
    std::fputs(r == READ_EOF ? "premature EOF encountered in net.def\n"
                             : "problem reading net.def file\n",
               stderr);
    std::fclose(f);
    return 0;
}

} // namespace

int32_t read_net_def(void) {
    ScNetStore& net = tidyState.net;
    storeBuiltIn(net);
    FILE* f = std::fopen(netFileName, "r");
    if (!f) return 1;
    NetReader in(f);
    int32_t v = net.ninputs;
    in.integer(&v);
    if (v < 0 || v > NET_MAX_NODES) return reject(f, "ninputs (%d) out of range\n", v);
    net.ninputs = net.nodecount[0] = v;
    v = net.noutputs;
    in.integer(&v);
    if (v < 0 || v > NET_MAX_OUTPUTS) return reject(f, "noutputs (%d) out of range\n", v);
    net.noutputs = v;
    v = net.nlevels - 2;
    in.integer(&v);
    if (v < 0 || v > NET_MAX_LEVELS - 2)
        return reject(f, "nlevels (%d) out of range\n", int32_t(uint32_t(v) + 2u));
    net.nlevels = v + 2;
    for (int32_t i = 1; i <= net.nlevels - 2; i++) {
        v = net.nodecount[i];
        in.integer(&v);
        if (v < 0 || v > NET_MAX_NODES) return reject(f, "nodecount (%d) out of range\n", v);
        net.nodecount[i] = v;
    }
    net.nodecount[net.nlevels - 1] = net.noutputs;
    for (int32_t i = 1; i < net.nlevels; i++)
        for (int32_t j = 0; j < net.nodecount[i]; j++) {
            double* record = net.node[i * NET_MAX_NODES + j];
            int32_t level = 0, node = 0, input = 0;
            ReadResult r = in.integer(&level);
            if (r == READ_OK) r = in.integer(&node);
            if (r == READ_OK) r = in.real(&record[NET_BIAS]);
            if (r != READ_OK) return rejectRead(f, r);
            if (level != i || node != j) return rejectRead(f, READ_BAD);
            for (int32_t k = 0; k < net.nodecount[i - 1]; k++) {
                r = in.integer(&input);
                if (r == READ_OK) r = in.real(&record[k]);
                if (r != READ_OK) return rejectRead(f, r);
                if (input != k) return rejectRead(f, READ_BAD);
            }
        }
    std::fclose(f);
    return 1;
}
