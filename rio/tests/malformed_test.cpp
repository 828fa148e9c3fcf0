/* The malformed-file corpus (tests/data, made by make_malformed.py): each file, named after
 * its fault, gives a clear status, never a row outside its buffer, and leaves nothing
 * behind (the fixture checks the heaps; the sanitizer build checks the accesses). */
#include "rio_testutil.h"

#include <cstdlib>
#include <unistd.h>

namespace {

using MalformedTest = RioTest;

// One line of the corpus table: how to read a file and what readPicture must report for it.
// openStatus decides how much of the rest counts, since a non-zero value means the other three
// results are not compared.
struct CorpusCase {
    const char* file;
    // RIO_FMT_DETECT leaves the choice of reader to detection; a format number names the reader
    // directly, so the fault is met by that reader whatever detection would say.
    int format;
    int openStatus;
    // How reading stopped once the file was open: RIO_EOP after the last row, or the error that
    // ended the picture early.
    int endStatus;
    // Kept apart from endStatus because a picture can run to RIO_EOP and still have had damaged
    // data: pcx-run-past-row-end.pcx gives both its rows, then RIO_EOP, with RIO_ERR_DATA here.
    int warning;
    // The rows delivered before the end, each a list of start and end columns with the end
    // exclusive, so {0, 16} is sixteen black pixels. {} means no row at all, while {{}} means one
    // white row.
    Rows rows;
};

// Reads each file of the table through readPicture and compares the outcome in the order it
// arises: open status, rows, end status, warning. A new corpus file needs only a new table line.
TEST_F(MalformedTest, EveryCorpusFileGivesItsStatus) {
    const CorpusCase cases[] = {
        {"pcx-truncated-header.pcx", RIO_FMT_DETECT, RIO_ERR_EOF, 0, 0, {}},
        /* 0xFFFF as the last index is the writer's empty picture */
        {"pcx-negative-size.pcx", RIO_FMT_PCX, 0, RIO_EOP, 0, {}},
        {"pcx-run-past-row-end.pcx", RIO_FMT_PCX, 0, RIO_EOP, RIO_ERR_DATA, {{0, 16}, {}}},
        {"pcx-truncated-row.pcx", RIO_FMT_PCX, 0, RIO_ERR_EOF, 0, {}},
        {"pcx-eight-bit.pcx", RIO_FMT_DETECT, RIO_ERR_HEADER, 0, 0, {}},
        {"rlc-truncated-header.rlc", RIO_FMT_RLC, RIO_ERR_IO, 0, 0, {}},
        {"rlc-negative-size.rlc", RIO_FMT_OCE, RIO_ERR_ROWS, 0, 0, {}},
        {"rlc-too-many-runs.rlc", RIO_FMT_RLC, 0, RIO_EOP, RIO_ERR_DATA, {{3, 4}}},
        {"rlc-reversed-pair.rlc", RIO_FMT_RLC, 0, RIO_EOP, RIO_ERR_DATA, {{0, 3}}},
        {"rlc-truncated-row.rlc", RIO_FMT_RLC, 0, RIO_ERR_IO, 0, {{6, 8}}},
        {"runs-reversed-pair.run", RIO_FMT_RUNS, 0, RIO_ERR_ROWS, RIO_ERR_DATA, {{12, 14}}},
        {"runs-negative-run.run", RIO_FMT_RUNS, 0, RIO_ERR_ROWS, RIO_ERR_DATA, {{0, 3}}},
        {"runs-truncated-record.run", RIO_FMT_RUNS, 0, RIO_ERR_ROWS, 0, {{1, 2}}},
        {"own-g3-endless-fill.g3", RIO_FMT_DETECT, 0, RIO_ERR_EOF, 0, {}},
        {"c4-truncated-header.c4", RIO_FMT_DETECT, RIO_ERR_IO, 0, 0, {}},
        {"c4-table-offset-64.c4", RIO_FMT_C4, RIO_ERR_HEADER, 0, 0, {}},
        {"c4-table-form-9.c4", RIO_FMT_DETECT, RIO_ERR_HEADER, 0, 0, {}},
        {"c4-zero-bytes-per-row.c4", RIO_FMT_DETECT, RIO_ERR_COLUMNS, 0, 0, {}},
        {"c4-negative-rows.c4", RIO_FMT_DETECT, RIO_ERR_ROWS, 0, 0, {}},
        {"c4-tile-number-past-table.c4", RIO_FMT_DETECT, RIO_ERR_HEADER, 0, 0, {}},
        {"c4-tile-numbered-twice.c4", RIO_FMT_DETECT, RIO_ERR_HEADER, 0, 0, {}},
        {"c4-tile-cut-short.c4", RIO_FMT_DETECT, 0, RIO_ERR_EOF, 0, {{}}},
        {"b4-format-word-2.b4", RIO_FMT_B4, RIO_ERR_NOT_IMPLEMENTED, 0, 0, {}},
        {"mmr-record-cut-off.mmr", RIO_FMT_DETECT, RIO_ERR_HEADER, 0, 0, {}},
        {"mmr-bit-order-9.mmr", RIO_FMT_DETECT, RIO_ERR_HEADER, 0, 0, {}},
        {"mmr-compression-4.mmr", RIO_FMT_DETECT, RIO_ERR_NOT_IMPLEMENTED, 0, 0, {}},
        {"mmr-unknown-record.mmr", RIO_FMT_DETECT, RIO_ERR_HEADER, 0, 0, {}},
        {"mmr-no-size.mmr", RIO_FMT_DETECT, RIO_ERR_HEADER, 0, 0, {}},
        {"mmr-page-cut-short.mmr", RIO_FMT_DETECT, 0, RIO_ERR_ROWS, 0, {{}, {}}},
        {"di-short-header.di", RIO_FMT_DETECT, RIO_ERR_IO, 0, 0, {}},
        {"di-blocks-past-end.di", RIO_FMT_DETECT, RIO_ERR_HEADER, 0, 0, {}},
        {"di-kind-3.di", RIO_FMT_DETECT, RIO_ERR_NOT_IMPLEMENTED, 0, 0, {}},
        {"di-zero-columns.di", RIO_FMT_DETECT, RIO_ERR_COLUMNS, 0, 0, {}},
        {"di-page-cut-short.di", RIO_FMT_DETECT, 0, RIO_ERR_ROWS, 0, {{}, {}, {}}},
        {"img-variant-4.img", RIO_FMT_FILENET, RIO_ERR_HEADER, 0, 0, {}},
        {"img-bad-image-magic.img", RIO_FMT_DETECT, RIO_ERR_HEADER, 0, 0, {}},
        {"img-zero-tile-width.img", RIO_FMT_DETECT, RIO_ERR_HEADER, 0, 0, {}},
        {"img-bad-tile-magic.img", RIO_FMT_DETECT, RIO_ERR_HEADER, 0, 0, {}},
        {"img-tile-directory-past-end.img", RIO_FMT_DETECT, RIO_ERR_HEADER, 0, 0, {}},
        {"img-segment-count-past-file.img", RIO_FMT_DETECT, RIO_ERR_HEADER, 0, 0, {}},
        {"img-negative-segment-count.img", RIO_FMT_DETECT, RIO_ERR_HEADER, 0, 0, {}},
        {"img-segments-end-early.img", RIO_FMT_DETECT, 0, RIO_ERR_EOF, 0, {{}, {}}},
        {"img-unknown-coding.img", RIO_FMT_DETECT, 0, RIO_ERR_NOT_IMPLEMENTED, 0, {{}}},
        {"img-raw-segment-cut-short.img", RIO_FMT_DETECT, 0, RIO_ERR_EOF, 0, {{0, 8}}},
        {"ig-short-header.ig", RIO_FMT_DETECT, RIO_ERR_IO, 0, 0, {}},
        {"ig-zero-columns.ig", RIO_FMT_DETECT, RIO_ERR_COLUMNS, 0, 0, {}},
        {"ig-type-65.ig", RIO_FMT_DETECT, 0, RIO_ERR_NOT_IMPLEMENTED, 0, {}},
        {"ig-repeat-past-row-end.ig",
         RIO_FMT_DETECT,
         0,
         RIO_EOP,
         RIO_ERR_DATA,
         {{0, 16}, {0, 1, 8, 9}}},
        {"ig-runs-cut-short.ig", RIO_FMT_DETECT, 0, RIO_ERR_EOF, 0, {{0, 1, 8, 9}}},
        {"raw-cut-short.raw", RIO_FMT_DETECT, 0, RIO_EOP, RIO_ERR_DATA, Rows(4500)},
        {"tagged-looping-directory.tag", RIO_FMT_DETECT, RIO_ERR_HEADER, 0, 0, {}},
        {"tagged-zero-tile-width.tag", RIO_FMT_DETECT, RIO_ERR_HEADER, 0, 0, {}},
        {"tagged-tile-directory-past-end.tag", RIO_FMT_DETECT, RIO_ERR_HEADER, 0, 0, {}},
        {"tagged-wrong-file-tag.tag", RIO_FMT_DETECT, RIO_ERR_HEADER, 0, 0, {}},
        {"tagged-tile-cut-short.tag", RIO_FMT_DETECT, 0, RIO_ERR_EOF, 0, {{}}},
    };
    for (const CorpusCase& c : cases) {
        SCOPED_TRACE(c.file);
        Bytes b = readDataFile(c.file);
        // Stops the whole test at the first missing file. Going on would feed the reader an empty
        // input, whose error could pass for the fault the file was made to show.
        ASSERT_FALSE(b.empty()) << "corpus file missing";
        ReadResult r = readPicture(b, c.format);
        EXPECT_EQ(r.openStatus, c.openStatus);
        // The table holds 0, 0 and {} as fillers for files that must fail to open, so nothing
        // after this point applies to them; the loop goes on with the next file.
        if (c.openStatus) continue;
        // Compares the number of rows as well as their runs, so a row handed out after the fault
        // fails here even if it is white.
        EXPECT_EQ(r.rows, c.rows);
        EXPECT_EQ(r.endStatus, c.endStatus);
        EXPECT_EQ(r.warning, c.warning);
    }
}

/* More runs in one row than the buffer holds (one per two columns): the excess is read and
 * dropped, the row stays inside its buffer. */
TEST_F(MalformedTest, RunRecordRowWithTooManyRunsStaysInsideItsBuffer) {
    Bytes b;
    // Writes a 32-bit number with its low half first and that half's high byte first: 30000
    // (0x7530) becomes 75 30 00 00. The values used here fit in 16 bits, so the last two bytes are
    // zero.
    auto put = [&b](uint32_t v) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 16));
        b.push_back(uint8_t(v >> 24));
    };
    const int runs = 16384 + 50; /* the buffer of 32767 columns holds 16384 */
    // Writes 16434 one-pixel runs, 0-1, 1-2 and so on up to 16433-16434. The remainder by 30000
    // does not wrap at this count; it would keep columns in range if the count grew.
    for (int i = 0; i < runs; ++i) {
        put(uint32_t(i) % 30000);
        put(uint32_t(i) % 30000 + 1);
    }
    // A pair of 65535 ends the row. The second row, 7 to 9, shows whether the reader took in all
    // 50 excess runs: had it stopped when the buffer was full, they would turn up as rows of their
    // own or in place of this one.
    put(65535);
    put(65535);
    put(7);
    put(9);
    put(65535);
    put(65535);
    ReadResult r = readPicture(b, RIO_FMT_RUNS);
    // Must stop the test on failure, because the checks below index both rows.
    ASSERT_EQ(r.rows.size(), 2u);
    // A run is two numbers in a Row, so 16384 runs make at most 32768 entries.
    EXPECT_LE(r.rows[0].size(), 2u * 16384);
    EXPECT_EQ(r.rows[1], (Row{7, 9}));
    EXPECT_EQ(r.warning, RIO_ERR_DATA);
}

/* The program finds its corpus from any working directory, without the environment that
 * the test runner sets. */
TEST_F(MalformedTest, CorpusIsFoundFromAnyDirectory) {
    const char* saved = getenv("ZELRAST_TEST_DATA");
    // Copied before the environment changes, since unsetenv may invalidate the pointer getenv
    // returned. Afterwards saved serves only to tell an unset variable from an empty one.
    std::string keep = saved ? saved : "";
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    unsetenv("ZELRAST_TEST_DATA");
    ASSERT_EQ(chdir("/"), 0);
    Bytes b = readDataFile("tiff-cyclic-ifd.tif");
    // An EXPECT rather than an ASSERT, so that the variable is still restored below when the
    // change back fails; later tests in the same process share both the directory and the
    // environment.
    EXPECT_EQ(chdir(cwd), 0);
    if (saved) setenv("ZELRAST_TEST_DATA", keep.c_str(), 1);
    // Checked last, once the directory and the variable have been put back, so a failure here
    // leaves no trace for other tests.
    EXPECT_FALSE(b.empty());
}

} // namespace
