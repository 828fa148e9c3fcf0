// The prompt sources as shipped, and the check that every prompt a library names is in them
// with a text and signed for the use the library makes of it.  Needs the prompt source
// checker (frame_promptsrc) and ZELRAST_PROMPT_SOURCES, the folder of the sources.
#ifndef ZELRAST_FRAME_SHIPPEDPROMPTS_H
#define ZELRAST_FRAME_SHIPPEDPROMPTS_H

#include "testsupport/testpaths.h"
#include "promptsrc.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

// One prompt source as shipped: its checked records and, per number, its signature line
// without the number ("" for a plain text).
struct ShippedSource {
    std::vector<std::string> records;
    std::map<int, std::string> uses;
};

inline ShippedSource readShipped(const std::string& name) {
    std::string base = std::string(ZELRAST_PROMPT_SOURCES) + "/" + name;
    std::ifstream text(base + ".txt"), sig(base + ".sig");
    std::string source((std::istreambuf_iterator<char>(text)), {});
    std::string signatures((std::istreambuf_iterator<char>(sig)), {});
    ShippedSource shipped;
    std::string error;
    EXPECT_TRUE(
        parsePromptSource(source, name + ".txt", signatures, name + ".sig", shipped.records, error))
        << error;
    std::istringstream lines(signatures);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        size_t blank = line.find(' ');
        shipped.uses[std::stoi(line.substr(0, blank))] = line.substr(blank + 1);
    }
    return shipped;
}

// A row of a library's prompt list: X(constant, number, use).
struct NamedPrompt {
    const char* constant;
    int number;
    const char* use;
};

// Every prompt of the list is in the shipped source, with a text unless the code can do
// without one, and signed for the use the code makes of it.
inline void ExpectNamedPromptsShipped(const std::string& source, const NamedPrompt* rows,
                                      size_t count) {
    ShippedSource shipped = readShipped(source);
    for (const NamedPrompt& p : std::span(rows, count)) {
        SCOPED_TRACE(p.constant);
        ASSERT_LT((size_t)p.number, shipped.records.size());
        EXPECT_EQ(shipped.uses[p.number], p.use);
        if (std::string(p.use) != "optname") {
            EXPECT_FALSE(shipped.records[(size_t)p.number].empty());
        }
    }
}

#endif
