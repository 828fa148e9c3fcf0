/*
 * icrfile_test.cpp - pattern files and the list of open sets: the hand-made reference file,
 * write-and-read round trips, every reader failure, identifiers, training marks, saving
 * (including a save cut off by the file size limit) and out-of-memory while opening.
 */
#include "icrtest.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <random>

namespace {

using IcrFiles = IcrTest;

// What one icrOpen call answered: r is its return value, and id, chars and error are what it wrote
// through its pointers. On success the tests expect r and error to be 0; on a reader failure r is
// 19 and error holds the code that icrReadPatternFile gives for the same file.
struct Opened {
    int r;
    int32_t id, chars, error;
};

// Opens into the global list icrPatternSets. The record starts zeroed, so a 0 in it doesn't show
// whether icrOpen wrote that field; NamesThatCannotBeRead starts its variables at 5 to settle
// that.
Opened openSet(const std::string& name, int loadAny = 1) {
    Opened o{};
    o.r = icrOpen(loadAny, name.c_str(), &o.id, &o.chars, &o.error, &icrPatternSets);
    return o;
}

// Identifiers in list order, which is newest first because an opened set goes to the head.
std::vector<int32_t> openIds() {
    std::vector<int32_t> ids;
    for (const IcrPatternSet* s = icrPatternSets; s; s = s->next)
        ids.push_back(s->fileID);
    return ids;
}

/* Patterns with every field and cell drawn at random, head first. */
std::vector<IcrPattern*> randomPatterns(int n, unsigned seed) {
    // A fixed seed gives the same patterns on each run, so a failure can be repeated.
    std::mt19937 rng(seed);
    std::vector<IcrPattern*> v;
    for (int i = 0; i < n; i++) {
        IcrPattern* p = makePattern([&](int, int) { return int(rng() % 256); });
        // Identifier bytes take any value, zero included, so comparisons must cover all eight
        // bytes and not stop at a terminator.
        for (char& c : p->id)
            c = char(rng());
        // The cast keeps the low 16 bits, so about half the values are negative and the sign has
        // to survive the file.
        p->orient = int16_t(rng());
        p->size = int16_t(rng());
        p->gorient = int16_t(rng());
        p->gsize = int16_t(rng());
        v.push_back(p);
    }
    return v;
}

// Compares contents, not list links. The 416 bytes of a record are used up by 400 cells, 8
// identifier bytes and four 16-bit fields, so an equal sumsqrs shows that the reader works it out
// again from the cells.
void expectSamePattern(const IcrPattern* a, const IcrPattern* b) {
    EXPECT_EQ(0, std::memcmp(a->cells, b->cells, sizeof a->cells));
    EXPECT_EQ(std::string(a->id, 8), std::string(b->id, 8));
    EXPECT_EQ(a->orient, b->orient);
    EXPECT_EQ(a->size, b->size);
    EXPECT_EQ(a->gorient, b->gorient);
    EXPECT_EQ(a->gsize, b->gsize);
    EXPECT_EQ(a->sumsqrs, b->sumsqrs);
}

// The last record of the file leads the list, so pats[0] is the third record and pats[2] the
// first. The values are written out by hand, which checks the reader without relying on the
// writer.
TEST_F(IcrFiles, HandMadeReferenceFileOpensWithItsPatternsReversed) {
    Opened o = openSet(dataPath("icr-reference.pat"), 0);
    ASSERT_EQ(o.r, 0);
    EXPECT_EQ(o.id, 1);
    EXPECT_EQ(o.chars, 3);
    EXPECT_EQ(o.error, 0);
    auto pats = listOf(icrPatternSets);
    ASSERT_EQ(pats.size(), 3u);

    const IcrPattern* third = pats[0];
    EXPECT_EQ(std::string(third->id, 8), "12345678");
    EXPECT_EQ(third->orient, -90);
    EXPECT_EQ(third->size, 300);
    EXPECT_EQ(third->gorient, 7);
    EXPECT_EQ(third->gsize, 0);
    // sumsqrs is the mean square of the 400 cells, rounded down: a single cell of 255 gives 65025
    // / 400 = 162.56, hence 162.
    EXPECT_EQ(third->sumsqrs, 162);
    // This pair of mirrored cells tells the two indices apart; a reader that swapped them would
    // find 0 here and 255 below.
    EXPECT_EQ(third->cells[19][0], 255);
    EXPECT_EQ(third->cells[0][19], 0);

    const IcrPattern* second = pats[1];
    // The explicit length keeps the zero byte in the expected string, so the terminator after "bc"
    // is compared too.
    EXPECT_EQ(std::string(second->id, 3), std::string("bc\0", 3));
    EXPECT_EQ(second->orient, 90);
    EXPECT_EQ(second->size, 14);
    EXPECT_EQ(second->gsize, 12);
    long sq = 0;
    for (int a = 0; a < 20; a++)
        for (int b = 0; b < 20; b++) {
            // 12 * a + b differs from its mirror image off the diagonal (cell 1,0 is 12 and cell
            // 0,1 is 1) and peaks at 247, which still fits a byte.
            ASSERT_EQ(second->cells[a][b], 12 * a + b) << a << "," << b;
            sq += long(12 * a + b) * (12 * a + b);
        }
    EXPECT_EQ(second->sumsqrs, sq / 400);

    const IcrPattern* first = pats[2];
    EXPECT_EQ(first->id[0], 'A');
    EXPECT_EQ(first->size, 30);
    EXPECT_EQ(first->gsize, 28);
    // Twenty diagonal cells of 255 give 20 * 65025 / 400 = 3251.25, rounded down.
    EXPECT_EQ(first->sumsqrs, 3251);
    for (int a = 0; a < 20; a++)
        for (int b = 0; b < 20; b++)
            ASSERT_EQ(first->cells[a][b], a == b ? 255 : 0);
}

// Reading reverses the record order, yet the set must come back in its own order, so the writer
// has to put the tail of the list first in the file.
TEST_F(IcrFiles, WrittenSetReadsBackInItsOrderBitExactAndReproducibly) {
    std::string target = path("set.pat");
    writeBytes(target, "");
    std::vector<IcrPattern*> pats = randomPatterns(7, 3);
    IcrPatternSet* written = makeSet(pats, 9);
    int32_t count = -1;
    ASSERT_EQ(icrWritePatternFile(target.c_str(), &count, written->patterns), 0);
    EXPECT_EQ(count, 7);
    std::string bytes = bytesOf(target);
    // Ten header words of two bytes and seven records of 416 bytes: 20 + 2912 = 2932.
    ASSERT_EQ(bytes.size(), 20u + 7 * 416);
    EXPECT_EQ(bytes.substr(0, 12), words({0x4000, 2, 0, 1, 20, 20}));
    // The last four header words are free words that the writer draws from 0 to 39, stored high
    // byte first.
    for (int w = 6; w < 10; w++) {
        EXPECT_EQ(bytes[2 * w], 0);
        // Without the unsigned cast, a byte of 128 or more could turn negative where char is
        // signed and would pass the test wrongly.
        EXPECT_LT(uint8_t(bytes[2 * w + 1]), 40);
    }
    EXPECT_EQ(filesIn(), std::set<std::string>{"set.pat"});

    // The type 1 that the writer puts in the header needs loadAny; without it the open fails with
    // 19 and passes on the reader's 16.
    EXPECT_EQ(openSet(target, 0).r, 19) << "a written file is type 1";
    EXPECT_EQ(openSet(target, 0).error, 16);
    Opened o = openSet(target, 1);
    ASSERT_EQ(o.r, 0);
    EXPECT_EQ(o.chars, 7);
    auto back = listOf(icrPatternSets);
    ASSERT_EQ(back.size(), 7u);
    for (size_t i = 0; i < 7; i++)
        expectSamePattern(back[i], pats[i]);

    /* The same list written again from the generator's start gives the same bytes. */
    icrHeaderSeed = ICR_HEADER_SEED;
    ASSERT_EQ(icrWritePatternFile(target.c_str(), &count, written->patterns), 0);
    EXPECT_EQ(bytesOf(target), bytes);
    icrFreeSets(&written);
}

// A set saved without a change is the file it was read from, byte for byte (its header
// words, type and free words, and its record order), however often it is saved; a change
// (a trained pattern) writes the classifier's own header, and the saved list reads back as
// it was in memory.
TEST_F(IcrFiles, AnUnchangedSetSavesAsTheFileItWasReadFrom) {
    const std::string original = bytesOf(dataPath("icr-reference.pat"));
    std::string target = path("ref.pat");
    writeBytes(target, original);
    ASSERT_EQ(openSet(target, 0).id, 1);
    int32_t chars = -1;
    for (int round = 0; round < 2; round++) {
        ASSERT_EQ(icrSave(target.c_str(), 1, &chars, icrPatternSets), 0);
        EXPECT_EQ(chars, 3);
        EXPECT_EQ(bytesOf(target), original) << round;
    }

    ASSERT_EQ(icrTrain(1, 1, icrPatternSets), 1);
    // The temporary vector goes away at the end of this statement, but the pattern it points to
    // stays and is handed to the set below.
    IcrPattern* added = randomPatterns(1, 9)[0];
    const int32_t label[ICR_ID_BYTES] = {'Q'};
    ASSERT_EQ(icrAddTrainedPattern(icrPatternSets, added, 0, label, 24, 0), 1);
    ASSERT_EQ(icrSave(target.c_str(), 1, &chars, icrPatternSets), 0);
    EXPECT_EQ(chars, 4);
    const std::string changed = bytesOf(target);
    // One more record of 416 bytes, and no growth in the header.
    ASSERT_EQ(changed.size(), original.size() + 416);
    EXPECT_EQ(changed.substr(0, 8), words({0x4000, 2, 0, 1}));
    auto ids = [] {
        std::vector<std::string> out;
        // The length is given so that zero bytes and whatever follows them in the identifier are
        // compared as well.
        for (const IcrPattern* p : listOf(icrPatternSets))
            out.emplace_back(p->id, ICR_ID_BYTES);
        return out;
    };
    const std::vector<std::string> inMemory = ids();
    ASSERT_EQ(inMemory.size(), 4u);
    // A trained pattern goes to the head of the list, ahead of those read from the file.
    EXPECT_EQ(inMemory[0][0], 'Q');
    int32_t id = 1;
    ASSERT_EQ(icrClose(&id, &icrPatternSets), 1);
    // loadAny must be 1 now: the changed set was written as type 1, whereas the reference file
    // opened without it.
    ASSERT_EQ(openSet(target, 1).r, 0);
    EXPECT_EQ(ids(), inMemory);
}

// Runs each file through both entrances. icrReadPatternFile keeps the records it read before a
// failure, so "record and a stub" answers 32 with one pattern in the set; icrOpen turns the same
// failure into 19 and reports no set and no characters. An empty file counts as a valid empty set,
// and free words above 39 are accepted although the writer stays below 40.
TEST_F(IcrFiles, ReaderFailuresAndEmptySets) {
    const std::string rec = recordBytes("r", 0, 5, 0, 5, [](int a, int b) { return a + b; });
    struct Case {
        const char* what;
        std::string bytes;
        int loadAny, result, records;
    } cases[] = {
        {"empty file", "", 0, 0, 0},
        {"header only", headerOfType(2), 0, 0, 0},
        {"two records", headerOfType(2) + rec + rec, 0, 0, 2},
        {"short record", headerOfType(2) + rec.substr(0, 415), 0, 32, 0},
        {"record and a stub", headerOfType(2) + rec + rec.substr(0, 10), 0, 32, 1},
        {"stub of one byte", headerOfType(2) + "x", 0, 32, 0},
        {"type 1 without loadAnyFile", headerOfType(1), 0, 16, 0},
        {"type 1 with loadAnyFile", headerOfType(1) + rec, 1, 0, 1},
        {"type 7 with loadAnyFile", headerOfType(7), 1, 0, 0},
        {"free words over 39", words({0x4000, 2, 0, 2, 20, 20, 65535, 40, 1000, 7}), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = path("case.pat");
        writeBytes(file, c.bytes);
        IcrPatternSet* set = makeSet({});
        // Starting at -1 shows that the reader sets the count even when it reads nothing.
        int32_t count = -1;
        EXPECT_EQ(icrReadPatternFile(c.loadAny, file.c_str(), set, &count), c.result);
        EXPECT_EQ(count, c.records);
        EXPECT_EQ(int(listOf(set).size()), c.records);
        icrFreeSets(&set);

        Opened o = openSet(file, c.loadAny);
        EXPECT_EQ(o.r, c.result ? 19 : 0);
        EXPECT_EQ(o.error, c.result);
        EXPECT_EQ(o.chars, c.result ? 0 : c.records);
        EXPECT_EQ(o.id, c.result ? 0 : 1);
        // Empties the global list so that the next case gets identifier 1 again.
        icrFreeSets(&icrPatternSets);
    }
}

// Alters one of the six fixed header words at a time. A wrong type (word 3) answers 16 and is
// forgiven by loadAny; a wrong value in the other five answers 64 either way.
TEST_F(IcrFiles, EveryWrongOrMissingHeaderWordIsRefused) {
    const int good[10] = {0x4000, 2, 0, 2, 20, 20, 1, 2, 3, 4};
    std::string file = path("h.pat");
    IcrPatternSet* set = makeSet({});
    for (int w = 0; w < 6; w++)
        for (int delta : {1, -1, 0x100}) {
            std::string bytes;
            // The mask turns 0 - 1 in word 2 into 65535, a value that fits a header word.
            for (int i = 0; i < 10; i++)
                bytes += words({i == w ? (good[i] + delta) & 0xffff : good[i]});
            writeBytes(file, bytes);
            EXPECT_EQ(icrReadPatternFile(0, file.c_str(), set, nullptr), w == 3 ? 16 : 64)
                << "word " << w;
            EXPECT_EQ(icrReadPatternFile(1, file.c_str(), set, nullptr), w == 3 ? 0 : 64);
        }
    std::string header = headerOfType(2);
    // Starts at one byte because an empty file is a valid set; 1 to 19 bytes are a cut-off header.
    for (size_t n = 1; n < header.size(); n++) {
        writeBytes(file, header.substr(0, n));
        EXPECT_EQ(icrReadPatternFile(1, file.c_str(), set, nullptr), 64) << n << " bytes";
    }
    // The same set went through all the reads above, so this shows that none of them left a
    // pattern behind.
    EXPECT_EQ(set->patterns, nullptr);
    icrFreeSets(&set);
}

TEST_F(IcrFiles, NamesThatCannotBeRead) {
    IcrPatternSet* set = makeSet({});
    EXPECT_EQ(icrReadPatternFile(1, path("absent.pat").c_str(), set, nullptr), 16);
    EXPECT_EQ(icrReadPatternFile(1, dir.c_str(), set, nullptr), 16) << "a folder is no set";
    EXPECT_EQ(icrReadPatternFile(1, nullptr, set, nullptr), 16);
    // A missing set answers -2, unlike the 16 for a name that can't be read.
    EXPECT_EQ(icrReadPatternFile(1, dataPath("icr-reference.pat").c_str(), nullptr, nullptr), -2);
    icrFreeSets(&set);

    const char* names[] = {"", nullptr};
    for (const char* name : names) {
        // Nonzero starting values prove that icrOpen writes all three results on failure.
        int32_t id = 5, chars = 5, error = 5;
        EXPECT_EQ(icrOpen(1, name, &id, &chars, &error, &icrPatternSets), 19);
        EXPECT_EQ(std::vector<int32_t>({id, chars, error}), std::vector<int32_t>({0, 0, 16}));
    }
    Opened o = openSet(path("absent.pat"));
    EXPECT_EQ(o.r, 19);
    EXPECT_EQ(o.error, 16);
    EXPECT_EQ(icrPatternSets, nullptr);
}

// Closing leaves gaps that later opens must fill. After {1, 0}, {0, 1} the list runs 1, 3, 2, and
// the next open has to answer 4, so the number can't come from the head of the list or its length
// plus a gap.
TEST_F(IcrFiles, IdentifiersTakeTheLowestFreeNumber) {
    std::string file = dataPath("icr-reference.pat");
    struct Step {
        int close; /* 0: open one */
        int32_t opened;
    } steps[] = {{0, 1}, {0, 2}, {0, 3}, {3, 0}, {0, 3}, {1, 0}, {0, 1}, {0, 4},
                 {2, 0}, {0, 2}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {0, 1}};
    for (const Step& s : steps) {
        if (s.close) {
            int32_t id = s.close;
            EXPECT_EQ(icrClose(&id, &icrPatternSets), 1);
            // A successful close overwrites the caller's identifier with -1; an unknown one, as
            // tried with 7 below, is left alone.
            EXPECT_EQ(id, -1);
        } else {
            EXPECT_EQ(openSet(file, 0).id, s.opened);
            EXPECT_EQ(icrPatternSets->fileID, s.opened) << "the newest set leads the list";
        }
    }
    EXPECT_EQ(openIds(), std::vector<int32_t>{1});
    int32_t id = 7;
    EXPECT_EQ(icrClose(&id, &icrPatternSets), 0);
    EXPECT_EQ(id, 7);
    EXPECT_EQ(openIds(), std::vector<int32_t>{1});
}

// Fails the first allocation, then the second, and so on, until an open gets through. Four are
// needed, so n from 1 to 4 must fail without a trace and n = 5 lies past the last one.
TEST_F(IcrFiles, OutOfMemoryWhileOpeningLeavesTheListAsItWas) {
    std::string file = dataPath("icr-reference.pat");
    ASSERT_EQ(openSet(file, 0).id, 1);
    long before = heapLiveBlocks(heapProcess());
    for (long n = 1;; n++) {
        heapFailAfter(n);
        Opened o = openSet(file, 0);
        // Switched off before anything is checked, so that later allocations aren't hit.
        heapFailAfter(0);
        if (o.r == 0) {
            EXPECT_EQ(n, 5) << "the set and three patterns";
            EXPECT_EQ(o.id, 2);
            break;
        }
        EXPECT_EQ(o.r, 27);
        EXPECT_EQ(o.id, 0);
        // Lack of memory shows in the return value 27, not in error, which is kept for the
        // reader's codes.
        EXPECT_EQ(o.error, 0);
        EXPECT_EQ(openIds(), std::vector<int32_t>{1});
        EXPECT_EQ(heapLiveBlocks(heapProcess()), before);
    }
}

// The steps build on one another's marks. Marking set 3 takes the mark from set 2, unmarking set 1
// leaves set 3 marked, and a value of 2 unmarks a marked set just as 0 does. The answer is 1 even
// for the unknown identifier 9.
TEST_F(IcrFiles, TrainingMarksAtMostOneSet) {
    std::string file = dataPath("icr-reference.pat");
    for (int i = 0; i < 3; i++)
        openSet(file, 0);
    auto marks = [] {
        std::vector<int32_t> m; /* by identifier 1, 2, 3 */
        // Looks sets up by identifier because the list itself runs 3, 2, 1.
        for (int32_t id = 1; id <= 3; id++)
            for (const IcrPatternSet* s = icrPatternSets; s; s = s->next)
                if (s->fileID == id) m.push_back(s->train);
        return m;
    };
    struct Step {
        int32_t id, on;
        std::vector<int32_t> marks;
    } steps[] = {
        {2, 1, {0, 1, 0}}, {3, 1, {0, 0, 1}}, {1, 0, {0, 0, 1}}, {3, 0, {0, 0, 0}},
        {9, 1, {0, 0, 0}}, {1, 1, {1, 0, 0}}, {1, 2, {0, 0, 0}},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(icrTrain(s.id, s.on, icrPatternSets), 1);
        EXPECT_EQ(marks(), s.marks) << s.id << " " << s.on;
    }
}

TEST_F(IcrFiles, SavingNeedsAnExistingFileAndSkipsEmptySets) {
    std::string file = dataPath("icr-reference.pat");
    ASSERT_EQ(openSet(file, 0).id, 1);
    // An empty set hung at the head by hand under identifier 2, in front of the opened set 1.
    IcrPatternSet* empty = makeSet({}, 2);
    empty->next = icrPatternSets;
    icrPatternSets = empty;

    int32_t chars = -1;
    std::string absent = path("new.pat");
    EXPECT_EQ(icrSave(absent.c_str(), 1, &chars, icrPatternSets), 19);
    EXPECT_EQ(filesIn(), std::set<std::string>{}) << "no file made";
    EXPECT_EQ(icrSave(nullptr, 1, &chars, icrPatternSets), 19);
    EXPECT_EQ(icrSave(dir.c_str(), 1, &chars, icrPatternSets), 19) << "a folder";

    std::string target = path("t.pat");
    writeBytes(target, "keep");
    EXPECT_EQ(icrSave(target.c_str(), 2, &chars, icrPatternSets), 0);
    EXPECT_EQ(chars, 0);
    // No set has identifier 5, and that is treated like an empty set: success, with the file
    // untouched.
    EXPECT_EQ(icrSave(target.c_str(), 5, &chars, icrPatternSets), 0);
    EXPECT_EQ(bytesOf(target), "keep") << "nothing to write leaves the file";

    chmod(target.c_str(), 0640);
    EXPECT_EQ(icrSave(target.c_str(), 1, &chars, icrPatternSets), 0);
    EXPECT_EQ(chars, 3);
    EXPECT_EQ(bytesOf(target).size(), 20u + 3 * 416);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the saved file keeps its permissions";

    /* Through a link: the file it names is replaced and the link stays. */
    std::string link = path("link.pat");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // Shrinks the file to one byte, so that the full size found below must come from the save
    // through the link.
    writeBytes(target, "x");
    EXPECT_EQ(icrSave(link.c_str(), 1, &chars, icrPatternSets), 0);
    // lstat looks at the link itself; stat would follow it and report the file behind it.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(bytesOf(target).size(), 20u + 3 * 416);
    EXPECT_EQ(filesIn(), (std::set<std::string>{"t.pat", "link.pat"}));
}

// A failed write must leave the old contents whole, with no partial or extra file beside them.
TEST_F(IcrFiles, SaveCutOffByTheFileSizeLimitLeavesTheTargetAndNoTemporaryFile) {
    std::string target = path("target.pat");
    std::string before =
        headerOfType(1) + recordBytes("old", 0, 1, 0, 1, [](int, int) { return 7; });
    writeBytes(target, before);
    IcrPatternSet* set = makeSet(randomPatterns(12, 5));
    /* Any limit inside the new file's 5012 bytes, in a child so the limit stays there. */
    for (rlim_t limit : {rlim_t(0), rlim_t(10), rlim_t(3000), rlim_t(5011)}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Going over the limit raises SIGXFSZ, which ends the process by default; ignored, it
            // lets the write fail with an error that the writer can report.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit rl = {limit, limit};
            // 100 keeps a failure to set the limit apart from the writer's own codes.
            if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(100);
            int32_t count = 0;
            // _exit hands the result to the parent as exit status and skips the exit handlers and
            // stream flushing inherited from the test process.
            _exit(icrWritePatternFile(target.c_str(), &count, set->patterns));
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 6) << "limit " << limit;
        EXPECT_EQ(bytesOf(target), before);
        EXPECT_EQ(filesIn(), std::set<std::string>{"target.pat"});
    }
    icrFreeSets(&set);
}

} // namespace
