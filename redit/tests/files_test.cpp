/*
 * files_test.cpp - REDIT_LOAD, REDIT_CUT, REDIT_PASTE and REDIT_SAVE through RasterEdit, with
 * the files written and read back by libtiff: the load-cut-paste-save-reload road, saving over
 * the loaded file through the '$' name when the writer, the file size or the rename fails, a
 * turned save and the turn failing inside it, and the edge cases of loading, cutting and
 * pasting.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <numbers>

#include "picture_model.h"

namespace {

using editmodel::Bitmap;
using editmodel::copyName;
using editmodel::enginePicture;
using editmodel::TempDir;

/* The name the save callback reports as the file the picture came from. */
std::string loadedName;
// The engine gets a pointer into loadedName and no copy, so the string has to be filled before the
// save starts and left alone until it returns.
int reportLoaded(int, char** name) {
    *name = loadedName.data();
    return 0;
}

// The directory is a member of the fixture, so it goes away only after TearDown has unloaded the
// engine and counted the heaps.
class Files : public EngineTest {
  protected:
    // The record starts zeroed and its format stays 0, which leaves the engine to detect the
    // format from the file. A DPI of 0 asks for no scaling, so the picture comes in with the
    // file's own rows and columns.
    int32_t load(const std::string& path, double angle = 0, double rowDpi = 0,
                 double columnDpi = 0) {
        aHandleLoad h = {};
        copyName(h.fileName, path);
        h.angle = angle;
        h.rowDpi = rowDpi;
        h.columnDpi = columnDpi;
        return RasterEdit(REDIT_LOAD, &h);
    }
    /* A save over the file the picture was loaded from, as the plug-in asks for it. */
    aHandleSave saveOver(const std::string& path, double angle = 0) {
        // The same path goes into the record and into the name the callback reports; that match is
        // what makes this a save over the loaded file. The name has to be in place before
        // REDIT_SAVE runs the callback. Callers keep the returned record, because the engine
        // changes its fileName to the '$' name.
        loadedName = path;
        aHandleSave h = {};
        copyName(h.fileName, path);
        h.angle = angle;
        h.format = RIO_FMT_TIFF;
        h.callback = reportLoaded;
        return h;
    }
    // The name "PasteBuffer" sends the piece to reditState.pasteBuffer, so no format is needed.
    // The callers open a pick first. The window is passed by value and the record is dropped, so a
    // test that looks at the window as the engine corrected it has to build its own record.
    int32_t cutToBuffer(GeoExtents w) {
        aHandleCut h = {};
        copyName(h.fileName, "PasteBuffer");
        h.window = w;
        return RasterEdit(REDIT_CUT, &h);
    }
    // The insertion point is the lower left corner of the block: its first column is x and its
    // last row is the one just above y. With 5 rows pasted at y = 50 the block covers rows 45..49.
    int32_t pasteBuffer(double x, double y, double rowDpi = 0, double columnDpi = 0) {
        aHandlePaste h = {};
        copyName(h.fileName, "PasteBuffer");
        h.insert = {x, y};
        h.rowDpi = rowDpi;
        h.columnDpi = columnDpi;
        return RasterEdit(REDIT_PASTE, &h);
    }
    TempDir dir;
};

TEST_F(Files, LoadCutPasteSaveOverTheLoadedFileAndReload) {
    const std::string path = dir / "sheet.tif";
    const Bitmap original = refmodel::drawnBitmap(300, 420, 7);
    ASSERT_TRUE(editmodel::writeG4Tiff(path, original));
    ASSERT_EQ(load(path), 0);
    ASSERT_EQ(enginePicture(), original);

    /* the 10 x 5 window at (40, 60) into the paste buffer; a selecting pick stays in place */
    editmodel::pickWindow(40, 60, 49, 64);
    ASSERT_EQ(cutToBuffer({40, 60, 49, 64}), 0);
    ASSERT_NE(reditState.pasteBuffer, nullptr);
    EXPECT_EQ(reditState.pasteBuffer->columns, 10u);
    EXPECT_EQ(reditState.pasteBuffer->rows, 5u);
    EXPECT_EQ(enginePicture(), original);

    /* pasted at (100, 50): columns 100..109, rows 45..49 */
    ASSERT_EQ(pasteBuffer(100, 50), 0);
    const Bitmap piece = editmodel::window(original, 40, 60, 49, 64);
    // The piece keeps its place in a bitmap of full size, so the shift is target minus source: 100
    // - 40 = 60 columns and 45 - 60 = -15 rows.
    const Bitmap expected = editmodel::orOf(original, editmodel::moved(piece, 60, -15));
    ASSERT_EQ(enginePicture(), expected);
    EXPECT_EQ(editmodel::of(reditState.selPicture), editmodel::moved(piece, 60, -15))
        << "the pasted pixels are the new previous selection";

    aHandleSave save = saveOver(path);
    ASSERT_EQ(RasterEdit(REDIT_SAVE, &save), 0);
    // The '$' replaces the last character of the name and is not appended: sheet.tif is written as
    // sheet.ti$.
    EXPECT_EQ(std::string(save.fileName), path.substr(0, path.size() - 1) + "$")
        << "the record names the '$' file that was written";
    EXPECT_FALSE(editmodel::exists(save.fileName)) << "renamed over the old file";
    EXPECT_EQ(editmodel::readTiff(path), expected) << "libtiff reads the saved page";
    // Loading again goes through the engine's own reader, so the saved page is checked by libtiff
    // and by the code that has to open it next time.
    ASSERT_EQ(load(path), 0);
    EXPECT_EQ(enginePicture(), expected);
}

/* Runs a save under a file-size limit, the signal of an exceeded limit ignored. */
int32_t saveUnderSizeLimit(aHandleSave* save, rlim_t bytes) {
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so a process without privileges may
    // raise the soft one again afterwards.
    small.rlim_cur = bytes;
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
    // error, which is the case the writer has to handle.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    int32_t result = RasterEdit(REDIT_SAVE, save);
    // The limit holds for the whole process, so it is put back before anything else is written,
    // and before the signal gets its old handling again.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    return result;
}

TEST_F(Files, WriterFailingHalfWayLeavesTheOldFileByteForByte) {
    const std::string path = dir / "noise.tif";
    // Random pixels hardly compress: 200 x 300 of them are 7500 bytes raw, so the file is far
    // larger than a drawing of that size would be.
    const Bitmap original = refmodel::randomBitmap(200, 300, 11);
    ASSERT_TRUE(editmodel::writeG4Tiff(path, original));
    const std::vector<char> before = editmodel::fileBytes(path);
    ASSERT_GT(before.size(), 2048u) << "the new file must outgrow the limit";
    ASSERT_EQ(load(path), 0);
    // The edit makes the picture differ from the file, so a save that had replaced the old bytes
    // would show in the comparison below.
    ASSERT_EQ(EngineTest::writeRow(3, "####....####"), 0);

    aHandleSave save = saveOver(path);
    EXPECT_EQ(saveUnderSizeLimit(&save, 1024), REDIT_RES_WRITER);
    EXPECT_EQ(editmodel::fileBytes(path), before);
    EXPECT_FALSE(editmodel::exists(save.fileName)) << "no '$' file remains";
    /* the picture is still the engine's, and a save without the limit goes through */
    aHandleSave again = saveOver(path);
    EXPECT_EQ(RasterEdit(REDIT_SAVE, &again), 0);
    EXPECT_EQ(editmodel::readTiff(path), enginePicture());
}

TEST_F(Files, FailedRenameKeepsTheOldFileAndTheCompleteDollarFile) {
    /* the name the picture came from is taken by a directory: the rename over it fails */
    const std::string path = dir / "sheet.tif";
    // rename() refuses to put a plain file over a directory, so the writing of the '$' file
    // succeeds and the last step alone fails.
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    editmodel::putPicture(refmodel::drawnBitmap(64, 96, 3));
    aHandleSave save = saveOver(path);
    EXPECT_EQ(RasterEdit(REDIT_SAVE, &save), REDIT_RES_WRITER);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << "the old entry is untouched";
    // Unlike after a failed write, the '$' file stays here: it is the one complete copy of the
    // picture on disk.
    EXPECT_EQ(editmodel::readTiff(save.fileName), enginePicture()) << "the '$' file is complete";
}

/* Saving over the loaded file keeps its mode and writes through a link to the file it names;
 * a read-only file is refused (19) before anything is written, and no '$' file is left. */
TEST_F(Files, SaveOverTheLoadedFileKeepsModeLinkAndRefusesReadOnly) {
    const Bitmap original = refmodel::drawnBitmap(64, 40, 9);
    const std::string real = dir / "real.tif", link = dir / "link.tif";
    ASSERT_TRUE(editmodel::writeG4Tiff(real, original));
    // The mode is set outright because the one given at creation depends on the umask. With the
    // common umask of 022 a new file would get 0644, so a kept 0664 can be told from a fresh
    // file's mode.
    ASSERT_EQ(chmod(real.c_str(), 0664), 0);
    // The target is relative and is resolved from the directory of the link, not from the working
    // directory of the test.
    ASSERT_EQ(symlink("real.tif", link.c_str()), 0);
    ASSERT_EQ(load(link), 0);
    ASSERT_EQ(EngineTest::writeRow(3, "####....####"), 0);
    aHandleSave save = saveOver(link);
    ASSERT_EQ(RasterEdit(REDIT_SAVE, &save), 0);
    struct stat st;
    // lstat looks at the link itself, while the stat below follows a name to the file. A rename
    // over the link's own name would turn it into a plain file and fail here.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(editmodel::readTiff(real), enginePicture());
    EXPECT_FALSE(editmodel::exists(save.fileName)) << "no '$' file remains";

    ASSERT_EQ(chmod(real.c_str(), 0444), 0);
    const std::vector<char> before = editmodel::fileBytes(real);
    // Another edit after the save, so the picture and the read-only file differ and a write that
    // slipped through would change the bytes compared.
    ASSERT_EQ(EngineTest::writeRow(5, "..##..##"), 0);
    aHandleSave refused = saveOver(real);
    EXPECT_EQ(RasterEdit(REDIT_SAVE, &refused), REDIT_RES_FILE);
    EXPECT_EQ(editmodel::fileBytes(real), before);
    // The '$' name is built here from the path, so the check does not depend on whether the
    // refused save had already changed its record.
    EXPECT_FALSE(editmodel::exists(real.substr(0, real.size() - 1) + "$"));
    chmod(real.c_str(), 0644);
}

TEST_F(Files, SaveWithOpenPicksWritesEveryPixel) {
    const Bitmap original = refmodel::drawnBitmap(80, 100, 5);
    editmodel::putPicture(original);
    // While picks are open the picked pixels can sit in selPicture and be absent from the current
    // picture. A save has to merge them back before writing, and the zero pickCount and pickMode
    // below show that this ended the pick.
    editmodel::pickWindow(10, 10, 60, 50);
    aHandleSave save = {};
    copyName(save.fileName, dir / "picked.tif");
    save.format = RIO_FMT_TIFF;
    ASSERT_EQ(RasterEdit(REDIT_SAVE, &save), 0);
    EXPECT_EQ(editmodel::readTiff(dir / "picked.tif"), original);
    EXPECT_EQ(enginePicture(), original);
    EXPECT_EQ(reditState.pickCount, 0);
    EXPECT_EQ(reditState.pickMode, 0);
}

TEST_F(Files, SaveStillWritesAfterTheSafeState) {
    const Bitmap original = refmodel::drawnBitmap(70, 90, 9);
    editmodel::putPicture(original);
    // The safe state answers with its own result code. What counts is that the picture is still
    // held afterwards and a save can bring it to disk.
    ASSERT_EQ(RasterEdit(REDIT_SAFE_STATE, nullptr), REDIT_RES_SAFE_STATE);
    aHandleSave save = {};
    copyName(save.fileName, dir / "safe.tif");
    save.format = RIO_FMT_TIFF;
    EXPECT_EQ(RasterEdit(REDIT_SAVE, &save), 0);
    EXPECT_EQ(editmodel::readTiff(dir / "safe.tif"), original);
}

/* b turned a quarter counter-clockwise on the page (row 0 at the top). */
Bitmap quarterTurn(const Bitmap& b) {
    // The constructor takes rows, then columns, so the two sizes change places.
    Bitmap t(b.columns, b.rows);
    // Pixel (x, y) goes to column y and row columns - 1 - x. With 80 columns the top right pixel
    // (79, 0) lands at (0, 0), and the top left one (0, 0) at (0, 79), the bottom of the first
    // column.
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++)
            t.set(y, b.columns - 1 - x, b.get(x, y));
    return t;
}

TEST_F(Files, TurnedSaveWritesTheTurnAndKeepsThePicture) {
    const Bitmap original = refmodel::drawnBitmap(50, 80, 13);
    editmodel::putPicture(original);
    aHandleSave save = {};
    copyName(save.fileName, dir / "turned.tif");
    save.format = RIO_FMT_TIFF;
    // Angles are in radians and a positive one turns counter-clockwise, which is the direction of
    // quarterTurn.
    save.angle = std::numbers::pi / 2;
    ASSERT_EQ(RasterEdit(REDIT_SAVE, &save), 0);
    EXPECT_EQ(editmodel::readTiff(dir / "turned.tif"), quarterTurn(original));
    EXPECT_EQ(enginePicture(), original);
}

TEST_F(Files, TurnFailingInsideSaveWritesThePictureUnturned) {
    const Bitmap original = refmodel::drawnBitmap(70, 100, 17);
    editmodel::putPicture(original);
    const std::string path = dir / "turn.tif";
    int failedTurns = 0;
    // Each round arms the heap failure with a larger n, so the save breaks at a later point, until
    // one runs through with 0 and ends the loop. Every round must leave the current picture and
    // its undo list in place, whichever step failed.
    for (long n = 1; n < 2000; n++) {
        SCOPED_TRACE(n);
        aHandleSave save = {};
        copyName(save.fileName, path);
        save.format = RIO_FMT_TIFF;
        save.angle = 0.3;
        heapFailAfter(n);
        int32_t result = RasterEdit(REDIT_SAVE, &save);
        // Disarmed before the checks, which use the engine's picture themselves and must not run
        // into the failure meant for the save.
        heapFailAfter(0);
        ASSERT_EQ(enginePicture(), original) << "curPicture is never lost";
        ASSERT_NE(reditState.curPicture->undoList, nullptr);
        // This result means the turn failed but the file was still written, so the page must equal
        // the picture as it stands.
        if (result == REDIT_RES_SAVE_ROTATE) {
            failedTurns++;
            EXPECT_EQ(editmodel::readTiff(path), original) << "written unturned";
        } else if (result == 0) {
            // The height of a turned rectangle is rows * cos + columns * sin: 70 * 0.955 + 100 *
            // 0.296 is about 96.4, so 95 to 98 rows are accepted. The margin of 2 leaves room for
            // rounding at the edges.
            EXPECT_NEAR(editmodel::readTiff(path).rows, 70 * std::cos(0.3) + 100 * std::sin(0.3),
                        2);
            break;
        } else {
            EXPECT_TRUE(result == REDIT_RES_WRITER || result == REDIT_RES_MEMORY) << result;
            EXPECT_FALSE(editmodel::exists(path)) << "a failed write leaves no file";
        }
        // A file left from this round would make the check that a failed write leaves none fail in
        // the next one.
        remove(path.c_str());
    }
    // Without this the test could pass with no failure ever having hit the turn.
    EXPECT_GT(failedTurns, 0);
}

TEST_F(Files, LoadRefusalsKeepThePicture) {
    const Bitmap original = refmodel::drawnBitmap(40, 40, 21);
    editmodel::putPicture(original);
    editmodel::pickWindow(0, 0, 20, 20);
    const Bitmap picked = editmodel::of(reditState.selPicture);
    char longName[REDIT_NAME_SIZE];
    // The whole buffer is filled and no terminating zero is left, so the engine has to find the
    // end by the buffer's size.
    memset(longName, 'a', sizeof longName);
    struct Case {
        const char* what;
        std::string name;
        double angle;
        int32_t result;
    };
    // The last case names a missing file as well, yet expects the bad value result: the angle is
    // checked before the file is looked for. The long name is built with its length because the
    // array has no terminator to stop at.
    const Case cases[] = {
        {"missing file", dir / "missing.tif", 0, REDIT_RES_FILE},
        {"empty name", "", 0, REDIT_RES_FILE},
        {"name filling the buffer", std::string(longName, sizeof longName), 0, REDIT_RES_FILE},
        {"angle not a number", dir / "missing.tif", NAN, REDIT_RES_BAD_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        aHandleLoad h = {};
        // Copied as raw bytes so that the overlong name reaches the record unterminated. Shorter
        // names are ended by the zeros of the record.
        memcpy(h.fileName, c.name.data(), std::min(c.name.size(), sizeof h.fileName));
        h.angle = c.angle;
        EXPECT_EQ(RasterEdit(REDIT_LOAD, &h), c.result);
        // The refusal has to come before the old picture is given up: the selection keeps its
        // pixels and the one pick made above still counts.
        EXPECT_EQ(editmodel::of(reditState.selPicture), picked);
        EXPECT_EQ(reditState.pickCount, 1);
    }
}

TEST_F(Files, LoadResolutionsTurnAndScale) {
    const Bitmap original = refmodel::drawnBitmap(60, 90, 23);
    const std::string plain = dir / "plain.tif", noDpi = dir / "nodpi.tif";
    ASSERT_TRUE(editmodel::writeG4Tiff(plain, original, 300));
    ASSERT_TRUE(editmodel::writeG4Tiff(noDpi, original, 0));
    aHandleStatus st;

    ASSERT_EQ(load(noDpi), 0);
    RasterEdit(REDIT_STATUS, &st);
    EXPECT_EQ(st.rowDpi, 200) << "the default DPIs for a file without any";
    EXPECT_EQ(st.columnDpi, 200);

    // A picture that is not square shows the exchange of rows and columns as well as the direction
    // of the turn.
    ASSERT_EQ(load(plain, std::numbers::pi / 2), 0);
    EXPECT_EQ(enginePicture(), quarterTurn(original));

    // The two DPIs differ on purpose, as the load record's fields are crossed. rowDpi 150 acts on
    // the columns, 90 * 150 / 300 = 45, and columnDpi 100 on the rows, 60 * 100 / 300 = 20. The
    // status names them the other way round, so 150 comes back as columnDpi.
    ASSERT_EQ(load(plain, 0, 150, 100), 0) << "scaled while read";
    RasterEdit(REDIT_STATUS, &st);
    EXPECT_EQ(st.width, 45) << "columns at the row field's 150 dpi";
    EXPECT_EQ(st.height, 20) << "rows at the column field's 100 dpi";
    EXPECT_EQ(st.columnDpi, 150);
    EXPECT_EQ(st.rowDpi, 100);
}

TEST_F(Files, DamagedDataLoadsTheRowsReadWithResult26) {
    const Bitmap original = refmodel::randomBitmap(120, 200, 29);
    const std::string path = dir / "damaged.tif";
    ASSERT_TRUE(editmodel::writeG4Tiff(path, original));
    std::vector<char> bytes = editmodel::fileBytes(path);
    /* libtiff puts the strip right after the 8-byte header: spoil its second half */
    const size_t from = 8 + (bytes.size() - 8) / 2;
    // G4 codes each row against the one above it, so rows before the spoiled bytes still decode
    // while those after them cannot be relied on. The second bound keeps the loop inside a short
    // file.
    for (size_t i = from; i < from + 64 && i < bytes.size(); i++)
        bytes[i] = 0;
    // The stream is a temporary and is closed at the end of this statement, so the bytes are on
    // file before the load opens it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
    ASSERT_EQ(load(path), REDIT_RES_LOADED_ERROR);
    const Bitmap back = enginePicture();
    // The picture keeps the full height given in the header, even though the data ended early.
    ASSERT_EQ(back.rows, 120);
    for (int x = 0; x < 200; x++)
        ASSERT_EQ(back.get(x, 0), original.get(x, 0)) << "the first row was read, column " << x;
}

TEST_F(Files, CutWindowIsRoundedOrderedAndClampedInTheRecord) {
    editmodel::putPicture(refmodel::drawnBitmap(40, 60, 31));
    struct Case {
        GeoExtents in, out;
    };
    // The halves go up, 2.5 to 3, and 7.4 goes to 7. The second case gives the same corners in
    // reverse order. In the third, 39.6 rounds to 40 and is then clamped to 39, the last of 40
    // rows, as 100 is to column 59.
    const Case cases[] = {
        {{2.5, 1, 7.4, 3}, {3, 1, 7, 3}},
        {{7.4, 3, 2.5, 1}, {3, 1, 7, 3}},
        {{-5, -0.4, 100, 39.6}, {0, 0, 59, 39}},
    };
    for (const Case& c : cases) {
        // A finished cut closes the pick, so each case needs a new one.
        editmodel::pickWindow(0, 0, 59, 39);
        aHandleCut h = {};
        copyName(h.fileName, "PasteBuffer");
        h.window = c.in;
        ASSERT_EQ(RasterEdit(REDIT_CUT, &h), 0);
        EXPECT_EQ(h.window.xmin, c.out.xmin);
        EXPECT_EQ(h.window.ymin, c.out.ymin);
        EXPECT_EQ(h.window.xmax, c.out.xmax);
        EXPECT_EQ(h.window.ymax, c.out.ymax);
        // Both ends of the window belong to it, hence the + 1: columns 3..7 make 5, rows 1..3 make
        // 3.
        EXPECT_EQ(reditState.pasteBuffer->columns, uint32_t(c.out.xmax - c.out.xmin + 1));
        EXPECT_EQ(reditState.pasteBuffer->rows, uint32_t(c.out.ymax - c.out.ymin + 1));
    }
}

TEST_F(Files, CutToAFileWritesExactlyTheWindow) {
    const Bitmap original = refmodel::drawnBitmap(100, 130, 37);
    editmodel::putPicture(original);
    editmodel::pickWindow(20, 30, 90, 70);
    aHandleCut h = {};
    copyName(h.fileName, dir / "cut.tif");
    h.window = {25, 35, 60, 50};
    h.format = RIO_FMT_TIFF;
    ASSERT_EQ(RasterEdit(REDIT_CUT, &h), 0);
    // Columns 25..60 make 36 and rows 35..50 make 16. The window lies inside the picked area, so
    // the file must hold every pixel of the original there.
    Bitmap expected(16, 36);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 36; x++)
            expected.set(x, y, original.get(25 + x, 35 + y));
    EXPECT_EQ(editmodel::readTiff(dir / "cut.tif"), expected);
    EXPECT_EQ(enginePicture(), original) << "a selecting pick is merged back";
}

TEST_F(Files, FailedCutWriteGoesOnPicking) {
    const Bitmap original = refmodel::drawnBitmap(50, 50, 41);
    editmodel::putPicture(original);
    editmodel::pickWindow(5, 5, 30, 30);
    aHandleCut h = {};
    copyName(h.fileName, dir / "none.out");
    h.window = {5, 5, 30, 30};
    h.format = RIO_FMT_NONE; /* every writer operation refused */
    EXPECT_EQ(RasterEdit(REDIT_CUT, &h), REDIT_RES_WRITER);
    EXPECT_FALSE(editmodel::exists(dir / "none.out"));
    // A successful cut would have ended the pick. After a failed write the mode, the adding
    // selection and the last pick code stay, so the cut can be asked for again under another name.
    EXPECT_EQ(reditState.pickMode, 1);
    EXPECT_EQ(reditState.selMode, REDIT_ADD);
    EXPECT_EQ(reditState.lastPickCode, REDIT_WINDOW);
    EXPECT_EQ(editmodel::orOf(enginePicture(), editmodel::of(reditState.selPicture)), original)
        << "no pixel lost";
}

TEST_F(Files, CuttingPickErasesTheSelectionRecorded) {
    const Bitmap original = refmodel::drawnBitmap(64, 64, 43);
    editmodel::putPicture(original);
    // The last argument makes this a cutting pick: the cut takes the pixels out of the picture and
    // does not merge them back.
    editmodel::pickWindow(10, 10, 40, 40, 1);
    ASSERT_EQ(cutToBuffer({10, 10, 40, 40}), 0);
    const Bitmap cut = editmodel::window(original, 10, 10, 40, 40);
    EXPECT_EQ(enginePicture(), editmodel::andNot(original, cut));
    // The buffer is 31 x 31 while the expected piece has the size of the picture, so the two are
    // compared by their count of black pixels.
    EXPECT_EQ(refmodel::fromPicture(reditState.pasteBuffer).count(), cut.count());
    editmodel::undo();
    EXPECT_EQ(enginePicture(), original);
}

TEST_F(Files, PasteEdgesUnitsAndUndo) {
    // The units set further down are those of layer 0, so that layer has to be the current one for
    // the paste to use them.
    ASSERT_EQ(setLayer(0), 0);
    const Bitmap original = refmodel::drawnBitmap(80, 120, 47);
    editmodel::putPicture(original);
    editmodel::pickWindow(0, 0, 119, 79);
    ASSERT_EQ(cutToBuffer({10, 10, 19, 14}), 0);
    const Bitmap piece = editmodel::window(original, 10, 10, 19, 14);

    /* a block reaching past the right and top edges keeps what lies inside */
    ASSERT_EQ(pasteBuffer(116, 3), 0);
    EXPECT_EQ(enginePicture(), editmodel::orOf(original, editmodel::moved(piece, 106, -12)));
    editmodel::undo();
    EXPECT_EQ(enginePicture(), original) << "both pictures recorded the paste";
    EXPECT_TRUE(rastImageIsAllWhite(reditState.selPicture));

    /* a layer of twice the units doubles the buffer at its own resolutions */
    aHandleLayerInsert units = {0, 2.0, {0, 0}};
    ASSERT_EQ(RasterEdit(REDIT_SET_INSERT_BY_LAYER, &units), 0);
    ASSERT_EQ(pasteBuffer(50, 60, 300, 300), 0);
    Bitmap pasted = editmodel::of(reditState.selPicture);
    // The bounds start inside out so that the first black pixel sets all four. Doubled, the 10 x 5
    // buffer is 20 x 10, so from (50, 60) it fills columns 50..69 and rows 50..59.
    int xmin = 1000, xmax = -1, ymin = 1000, ymax = -1;
    for (int y = 0; y < pasted.rows; y++)
        for (int x = 0; x < pasted.columns; x++)
            if (pasted.get(x, y))
                xmin = std::min(xmin, x), xmax = std::max(xmax, x), ymin = std::min(ymin, y),
                ymax = std::max(ymax, y);
    EXPECT_GE(xmin, 50);
    EXPECT_LE(xmax, 69);
    EXPECT_GE(ymin, 50);
    EXPECT_LE(ymax, 59);
    EXPECT_EQ(pasted.count(), 4 * piece.count()) << "every pixel became a 2 x 2 block";
}

TEST_F(Files, PasteRefusals) {
    editmodel::putPicture(refmodel::drawnBitmap(30, 30, 53));
    // SetUp has unloaded the engine, so no cut of an earlier test is left in the buffer.
    EXPECT_EQ(pasteBuffer(5, 5), REDIT_RES_NOTHING) << "empty paste buffer";
    aHandlePaste h = {};
    copyName(h.fileName, dir / "absent.tif");
    EXPECT_EQ(RasterEdit(REDIT_PASTE, &h), REDIT_RES_FILE);
    copyName(h.fileName, "");
    EXPECT_EQ(RasterEdit(REDIT_PASTE, &h), REDIT_RES_FILE);
    const std::string junk = dir / "junk.bin";
    std::ofstream(junk) << "not a raster file at all";
    copyName(h.fileName, junk);
    EXPECT_EQ(RasterEdit(REDIT_PASTE, &h), REDIT_RES_READER);
    EXPECT_NE(reditState.pickDeltaA, nullptr) << "the work picture is made again";
}

TEST_F(Files, PasteFromAFileAtTheInsertionPoint) {
    const Bitmap original = refmodel::drawnBitmap(90, 90, 59);
    editmodel::putPicture(original);
    const Bitmap stamp = refmodel::randomBitmap(12, 20, 61);
    ASSERT_TRUE(editmodel::writeG4Tiff(dir / "stamp.tif", stamp));
    aHandlePaste h = {};
    copyName(h.fileName, dir / "stamp.tif");
    // The fractions are dropped, not rounded as in a cut window: 30.7 gives column 30. The 12 rows
    // end above row 40, so they start at 40 - 12 = 28.
    h.insert = {30.7, 40.2};
    ASSERT_EQ(RasterEdit(REDIT_PASTE, &h), 0);
    Bitmap placed(90, 90);
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 20; x++)
            placed.set(30 + x, 28 + y, stamp.get(x, y));
    EXPECT_EQ(enginePicture(), editmodel::orOf(original, placed));
}

} // namespace

namespace {

/* A save callback that tries to close the picture while the writer holds it. */
int32_t reentryResult = -1;
int closeWhileWriting(int, char** name) {
    // The result is kept for the test to check after the save. An engine that obeyed here would
    // free the picture the writer is still reading.
    reentryResult = RasterEdit(REDIT_CLOSE, nullptr);
    *name = loadedName.data();
    return 0;
}

TEST_F(Files, CallbackReenteringTheEngineCannotCloseThePictureBeingWritten) {
    const Bitmap original = refmodel::drawnBitmap(60, 70, 67);
    editmodel::putPicture(original);
    // This name differs from the one saved to, so the save is not one over the loaded file.
    loadedName = dir / "other.tif";
    aHandleSave save = {};
    copyName(save.fileName, dir / "reentry.tif");
    save.format = RIO_FMT_TIFF;
    save.callback = closeWhileWriting;
    EXPECT_EQ(RasterEdit(REDIT_SAVE, &save), 0);
    // The variable starts at -1, so this also proves that the callback was run.
    EXPECT_EQ(reentryResult, REDIT_RES_LIBRARY) << "refused inside the callback";
    EXPECT_EQ(editmodel::readTiff(dir / "reentry.tif"), original);
    EXPECT_EQ(enginePicture(), original);
}

TEST_F(Files, RlcExtensionChoosesTheRunLengthFormat) {
    const Bitmap original = refmodel::drawnBitmap(40, 64, 71);
    editmodel::putPicture(original);
    // The extension counts in either case. The third file is written just as well, but its name
    // gives no hint of the format to a later load.
    for (const char* name : {"a.RLC", "b.rlc", "c.bin"}) {
        aHandleSave save = {};
        copyName(save.fileName, dir / name);
        save.format = RIO_FMT_RLC;
        ASSERT_EQ(RasterEdit(REDIT_SAVE, &save), 0) << name;
    }
    for (const char* name : {"a.RLC", "b.rlc"}) {
        SCOPED_TRACE(name);
        // Closed first, so that the picture compared below can come from the file alone.
        RasterEdit(REDIT_CLOSE, nullptr);
        ASSERT_EQ(load(dir / name), 0);
        aHandleStatus st;
        RasterEdit(REDIT_STATUS, &st);
        EXPECT_EQ(st.format, RIO_FMT_RLC);
        EXPECT_EQ(enginePicture(), original);
    }
    EXPECT_EQ(load(dir / "c.bin"), REDIT_RES_READER) << "format 0 detects, and RLC has no mark";
}

TEST_F(Files, SaveInRemovingModeMergesThePicksBack) {
    const Bitmap original = refmodel::drawnBitmap(50, 80, 73);
    editmodel::putPicture(original);
    editmodel::pickWindow(5, 5, 40, 30);
    // The switch to removing leaves the earlier pick open, so the save has the same picked pixels
    // to bring back as in adding mode.
    ASSERT_EQ(RasterEdit(REDIT_REMOVE, nullptr), 0);
    EXPECT_EQ(reditState.selMode, REDIT_REMOVE);
    aHandleSave save = {};
    copyName(save.fileName, dir / "removing.tif");
    save.format = RIO_FMT_TIFF;
    ASSERT_EQ(RasterEdit(REDIT_SAVE, &save), 0);
    EXPECT_EQ(editmodel::readTiff(dir / "removing.tif"), original);
    EXPECT_EQ(enginePicture(), original);
}

TEST_F(Files, ExtremeInsertionPointsPasteNothing) {
    const Bitmap original = refmodel::drawnBitmap(40, 50, 79);
    editmodel::putPicture(original);
    editmodel::pickWindow(0, 0, 49, 39);
    ASSERT_EQ(cutToBuffer({0, 0, 49, 39}), 0);
    // The points lie outside the range of int32_t on both axes or on one; -2147483649 is just one
    // below its minimum. Converting such a double directly is undefined, so the block must be
    // found to lie outside before that. Pasting nothing still counts as success.
    const GeoPoint points[] = {{1e300, 1e300}, {-1e300, 20}, {20, -1e300}, {-2147483649.0, 3e9}};
    for (const GeoPoint& p : points) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        EXPECT_EQ(pasteBuffer(p.x, p.y), 0);
        EXPECT_EQ(enginePicture(), original);
    }
    // A value that is no number and a negative DPI are refused outright, where a far point is
    // merely clipped. The buffer is filled, so the result cannot stem from an empty one.
    EXPECT_EQ(pasteBuffer(NAN, 3), REDIT_RES_BAD_VALUE);
    EXPECT_EQ(pasteBuffer(3, 3, -300, 300), REDIT_RES_BAD_VALUE);
}

TEST_F(Files, PasteOfADamagedFileAnswers26WithWhatWasRead) {
    const Bitmap original = refmodel::drawnBitmap(150, 220, 83);
    editmodel::putPicture(original);
    const Bitmap stamp = refmodel::randomBitmap(100, 200, 89);
    const std::string path = dir / "damaged.tif";
    ASSERT_TRUE(editmodel::writeG4Tiff(path, stamp));
    std::vector<char> bytes = editmodel::fileBytes(path);
    const size_t from = 8 + (bytes.size() - 8) / 2;
    for (size_t i = from; i < from + 64 && i < bytes.size(); i++)
        bytes[i] = 0;
    std::ofstream(path, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
    aHandlePaste h = {};
    copyName(h.fileName, path);
    // The stamp has 100 rows, so the insertion at y = 100 puts its first row on row 0 and its
    // first column on column 0.
    h.insert = {0, 100};
    ASSERT_EQ(RasterEdit(REDIT_PASTE, &h), REDIT_RES_LOADED_ERROR);
    const Bitmap after = enginePicture();
    // The paste adds black to what is there, hence the OR. Only the first row is compared, since
    // how far the reader gets past the damage is not fixed.
    for (int x = 0; x < 200; x++)
        ASSERT_EQ(after.get(x, 0), original.get(x, 0) | stamp.get(x, 0)) << x;
}

} // namespace

namespace {

/* The header information of each file read is handed to the writer of the next format in a
 * chain through the formats that read and write: the picture comes back each time.  (C4 keeps
 * whole bytes per row and reads back wider, so it is not in the chain.) */
TEST_F(Files, LoadedHeaderGoesToTheNextWriterAndEveryFileReadsBack) {
    // 131 columns are 16 bytes and 3 bits, so a format that lost the true width to padding would
    // give back a wider picture.
    const Bitmap original = refmodel::drawnBitmap(97, 131, 137);
    std::string previous = dir / "source.tif";
    ASSERT_TRUE(editmodel::writeG4Tiff(previous, original));
    const int32_t formats[] = {RIO_FMT_CALS,     RIO_FMT_RNL,     RIO_FMT_G3,          RIO_FMT_G4,
                               RIO_FMT_RLC,      RIO_FMT_TIFF,    RIO_FMT_TIFF_STRIPS, RIO_FMT_PCX,
                               RIO_FMT_TIFF_RAW, RIO_FMT_TIFF_G3, RIO_FMT_TIFF_TILED,  RIO_FMT_MMR,
                               RIO_FMT_FILENET,  RIO_FMT_TIFF};
    int32_t previousFormat = 0;
    for (int32_t format : formats) {
        SCOPED_TRACE(format);
        aHandleLoad load = {};
        copyName(load.fileName, previous);
        // The format of the file is passed on because the output names have no extension and a
        // run-length file cannot be detected without one. The first round uses 0, as the TIFF
        // source is recognized by itself.
        load.format = previousFormat;
        ASSERT_EQ(RasterEdit(REDIT_LOAD, &load), 0);
        EXPECT_EQ(enginePicture(), original);
        const std::string path = dir / ("out" + std::to_string(format));
        aHandleSave save = {};
        copyName(save.fileName, path);
        save.format = format;
        ASSERT_EQ(RasterEdit(REDIT_SAVE, &save), 0);
        previous = path;
        previousFormat = format;
    }
    // The last file written is not loaded by the loop. The chain ends with a TIFF so that libtiff
    // can check it.
    EXPECT_EQ(editmodel::readTiff(previous), original);
}

} // namespace
