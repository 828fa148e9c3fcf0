/* Byte stream: buffering, seeking, pipes through a temporary file, sub-streams, bit reversal,
 * copying and write failures. */
#include "rio_testutil.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The same size and seed give the same bytes, so a test can compare against its own copy.
Bytes pattern(size_t n, unsigned seed = 1) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = uint8_t(rng());
    return b;
}

bool exists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0;
}

/* A file of the bytes on disk, for commands to read or write. */
std::string diskFile(const Bytes& b) {
    // mkstemp replaces the six X characters in place, so the name has to be a writable array. The
    // file stays on disk until the caller removes it.
    char name[] = "/tmp/riotestXXXXXX";
    int fd = mkstemp(name);
    if (!b.empty()) {
        EXPECT_EQ(write(fd, b.data(), b.size()), ssize_t(b.size()));
    }
    close(fd);
    return name;
}

using StreamTest = RioTest;

// The stream reads 16384 bytes at once, so the file offset runs ahead of the logical position,
// which rioStreamTell gives as 5. A seek back to 0 only has to move the cursor within the buffer.
TEST_F(StreamTest, FirstReadFillsOnceAndBackwardSeekInsideTheBufferDoesNoIo) {
    Bytes data = pattern(20000);
    FILE* f = fileWith(data);
    Stream* s = rioOpenStream(f, "r");
    uint8_t got[5];
    ASSERT_EQ(rioStreamRead(got, 5, s), 5);
    EXPECT_EQ(Bytes(got, got + 5), Bytes(data.begin(), data.begin() + 5));
    EXPECT_EQ(s->position, 16384);
    EXPECT_EQ(ftell(f), 16384);
    EXPECT_EQ(rioStreamTell(s), 5);
    ASSERT_EQ(rioStreamPrepareSeek(s), 0);
    ASSERT_EQ(rioStreamSeek(s, 0), 0);
    EXPECT_EQ(ftell(f), 16384) << "the seek went to the file";
    EXPECT_EQ(rioStreamRead(got, 5, s), 5);
    EXPECT_EQ(Bytes(got, got + 5), Bytes(data.begin(), data.begin() + 5));
    EXPECT_EQ(rioCloseStream(s), 1);
    fclose(f);
}

// After the first 3 bytes, the 33000-byte read crosses the buffer edges at 16384 and 32768. The
// last read asks for 7007 bytes with 6997 left and must return the short count, after which reads
// return 0.
TEST_F(StreamTest, ReadsSpanBuffersAndStopAtTheEnd) {
    Bytes data = pattern(40000);
    FILE* f = fileWith(data);
    Stream* s = rioOpenStream(f, "r");
    Bytes got(40010);
    ASSERT_EQ(rioStreamRead(got.data(), 3, s), 3);
    ASSERT_EQ(rioStreamRead(got.data() + 3, 33000, s), 33000);
    EXPECT_EQ(rioStreamRead(got.data() + 33003, 7007, s), 40000 - 33003);
    EXPECT_EQ(rioStreamRead(got.data(), 1, s), 0);
    got.resize(40000);
    EXPECT_EQ(got, data);
    rioCloseStream(s);
    fclose(f);
}

// Until rioStreamPrepareSeek has succeeded, a seek returns 5 and leaves the position alone.
TEST_F(StreamTest, SeekingRequiresPreparationAndMovesAnywhere) {
    Bytes data = pattern(50000);
    FILE* f = fileWith(data);
    Stream* s = rioOpenStream(f, "r");
    uint8_t b[4];
    rioStreamRead(b, 4, s);
    EXPECT_EQ(rioStreamSeek(s, 0), 5);
    EXPECT_EQ(rioStreamTell(s), 4) << "a refused seek changed the stream";
    ASSERT_EQ(rioStreamPrepareSeek(s), 0);
    // The offsets jump forward and back, touch both sides of the 16384 buffer edge and end on the
    // last byte.
    for (int32_t off : {45000, 3, 16383, 16384, 49999}) {
        SCOPED_TRACE(off);
        ASSERT_EQ(rioStreamSeek(s, off), 0);
        EXPECT_EQ(rioStreamTell(s), off);
        ASSERT_EQ(rioStreamRead(b, 1, s), 1);
        EXPECT_EQ(b[0], data[size_t(off)]);
    }
    rioCloseStream(s);
    fclose(f);
}

// A pipe can't seek, so preparing copies its contents to a temporary file. The 5 bytes already
// read are still in the first buffer, which is why the copy can include them and a seek to 0 gives
// the whole input.
TEST_F(StreamTest, PipeInputIsCopiedToATemporaryFileThatCloseRemoves) {
    Bytes data = pattern(20000, 7);
    std::string path = diskFile(data);
    FILE* p = popen(("cat " + path).c_str(), "r");
    ASSERT_NE(p, nullptr);
    Stream* s = rioOpenStream(p, "r");
    uint8_t b[5];
    ASSERT_EQ(rioStreamRead(b, 5, s), 5);
    ASSERT_EQ(rioStreamPrepareSeek(s), 0);
    ASSERT_EQ(s->temporary, 1);
    // The name is copied because it is needed after rioCloseStream, when the stream must no longer
    // be used.
    std::string temp = s->tempName;
    EXPECT_TRUE(exists(temp.c_str()));
    ASSERT_EQ(rioStreamSeek(s, 0), 0);
    Bytes got(20000);
    EXPECT_EQ(rioStreamRead(got.data(), 20000, s), 20000);
    EXPECT_EQ(got, data);
    ASSERT_EQ(rioStreamSeek(s, 19990), 0);
    EXPECT_EQ(rioStreamRead(b, 5, s), 5);
    EXPECT_EQ(b[0], data[19990]);
    EXPECT_EQ(rioCloseStream(s), 1);
    EXPECT_FALSE(exists(temp.c_str())) << "temporary file left behind";
    pclose(p);
    remove(path.c_str());
}

// Reading 16390 bytes needs a second fill, which replaces the first 16384 bytes in the buffer. The
// start of the pipe can then no longer be recovered, so preparing returns 2, and reading must go
// on from byte 16390 as if it had not been tried.
TEST_F(StreamTest, PipeWhoseStartWasConsumedCannotBePrepared) {
    Bytes data = pattern(40000, 3);
    std::string path = diskFile(data);
    FILE* p = popen(("cat " + path).c_str(), "r");
    Stream* s = rioOpenStream(p, "r");
    Bytes got(16390);
    ASSERT_EQ(rioStreamRead(got.data(), 16390, s), 16390);
    EXPECT_EQ(rioStreamPrepareSeek(s), 2);
    EXPECT_EQ(s->temporary, 0);
    EXPECT_EQ(rioStreamSeek(s, 0), 5);
    ASSERT_EQ(rioStreamRead(got.data(), 10, s), 10) << "the stream did not stay usable";
    EXPECT_EQ(got[0], data[16390]);
    rioCloseStream(s);
    pclose(p);
    remove(path.c_str());
}

// Preparing before the first write sends the output to a temporary file, where earlier bytes can
// still be changed. Closing passes it to the pipe whole, although the last write ended at byte 5
// and not at the end.
TEST_F(StreamTest, PipeOutputGetsEveryByteInOrderAtClose) {
    std::string path = diskFile({});
    FILE* p = popen(("cat > " + path).c_str(), "w");
    Stream* s = rioOpenStream(p, "w");
    Bytes data = pattern(30000, 9);
    ASSERT_EQ(rioStreamPrepareSeek(s), 0);
    ASSERT_EQ(s->temporary, 1);
    std::string temp = s->tempName;
    ASSERT_EQ(rioStreamWrite(data.data(), 30000, s), 30000);
    ASSERT_EQ(rioStreamSeek(s, 2), 0); /* patch bytes as a header writer does */
    uint8_t patch[3] = {0xAA, 0xBB, 0xCC};
    rioStreamWrite(patch, 3, s);
    EXPECT_EQ(rioCloseStream(s), 1);
    EXPECT_FALSE(exists(temp.c_str()));
    // pclose waits for cat to finish, so the file is complete before it is compared.
    ASSERT_EQ(pclose(p), 0);
    memcpy(data.data() + 2, patch, 3);
    FILE* f = fopen(path.c_str(), "rb");
    EXPECT_EQ(fileBytes(f), data);
    fclose(f);
    remove(path.c_str());
}

// Preparation fails with 3 when the temporary file can't be created and with 2 when bytes have
// already gone down an output pipe. In both cases the stream keeps working on the pipe itself.
TEST_F(StreamTest, PipePreparationFailuresLeaveTheStreamUsable) {
    Bytes data = pattern(40000, 13);
    std::string path = diskFile(data);
    /* no place for the temporary file */
    const char* saved = getenv("TMPDIR");
    // The text is copied because setenv may invalidate the pointer that getenv returned.
    std::string keep = saved ? saved : "";
    setenv("TMPDIR", "/nonexistent-rio-test-dir", 1);
    FILE* p = popen(("cat " + path).c_str(), "r");
    Stream* s = rioOpenStream(p, "r");
    uint8_t b[4];
    rioStreamRead(b, 4, s);
    EXPECT_EQ(rioStreamPrepareSeek(s), 3);
    if (saved)
        setenv("TMPDIR", keep.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(s->temporary, 0);
    EXPECT_EQ(rioStreamRead(b, 4, s), 4);
    EXPECT_EQ(b[0], data[4]);
    rioCloseStream(s);
    pclose(p);
    /* an output pipe that has already taken bytes cannot be rewritten */
    FILE* out = popen("cat > /dev/null", "w");
    s = rioOpenStream(out, "w");
    // 20000 bytes exceed the 16384-byte buffer, so part of them has already reached the pipe.
    rioStreamWrite(data.data(), 20000, s);
    EXPECT_EQ(rioStreamPrepareSeek(s), 2);
    EXPECT_EQ(rioCloseStream(s), 1);
    pclose(out);
    remove(path.c_str());
}

// The 16384-byte buffer is divided by the count and kept if each share reaches the minimum: three
// parts get 5461 bytes each. 64 parts would get 256, below 512, so a larger buffer replaces it.
// For five parts the minimum of 4001 is rounded up to 4004, a multiple of 4.
TEST_F(StreamTest, SubstreamsShareOrReplaceTheBuffer) {
    FILE* f = fileWith(pattern(100));
    struct Case {
        int count, minimum, length;
        bool replaced;
    } cases[] = {{3, 512, 5461, false}, {64, 512, 512, true}, {5, 4001, 4004, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Stream* s = rioOpenStream(f, "r");
        uint8_t* before = s->storage;
        ASSERT_EQ(rioStreamSetSubstreams(s, c.count, c.minimum), 1);
        EXPECT_EQ(s->bufferLength, c.length);
        EXPECT_EQ(s->storage != before, c.replaced);
        // The parts lie one after another in a single block, each bufferLength bytes from the
        // next.
        EXPECT_EQ(s->parts[c.count - 1].buffer - s->parts[0].buffer,
                  int64_t(c.length) * (c.count - 1));
        EXPECT_EQ(rioStreamSetSubstreams(s, 2, 0), 0) << "split twice";
        // Valid indexes run from 0 to count - 1, and a second split of the same stream is refused.
        EXPECT_EQ(rioStreamSetSubstreamOffset(s, c.count, 0), 0);
        EXPECT_EQ(rioStreamSelectSubstream(s, c.count), 0);
        EXPECT_EQ(rioStreamSelectSubstream(s, -1), 0);
        rioCloseStream(s);
    }
    Stream* s = rioOpenStream(f, "r");
    EXPECT_EQ(rioStreamSetSubstreams(s, 1 << 20, 1 << 20), 0) << "absurd split accepted";
    rioCloseStream(s);
    fclose(f);
}

// Each sub-stream has to resume where it stopped, whatever was read from the others in between.
TEST_F(StreamTest, SubstreamsReadTheirOwnRegionsInterleaved) {
    Bytes data = pattern(60000, 5);
    FILE* f = fileWith(data);
    Stream* s = rioOpenStream(f, "r");
    ASSERT_EQ(rioStreamPrepareSeek(s), 0);
    ASSERT_EQ(rioStreamSetSubstreams(s, 3, 1000), 1);
    const int32_t starts[3] = {100, 20000, 45000};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(rioStreamSetSubstreamOffset(s, i, starts[i]), 1);
    // The next expected offset of each region. The largest advance is 14 reads of 300 bytes, 4200
    // in all, so the regions never overlap.
    int32_t at[3] = {100, 20000, 45000};
    for (int step = 0; step < 40; ++step) {
        int i = step % 3;
        ASSERT_EQ(rioStreamSelectSubstream(s, i), 1);
        uint8_t b[300];
        ASSERT_EQ(rioStreamRead(b, 300, s), 300);
        EXPECT_EQ(Bytes(b, b + 300), Bytes(data.begin() + at[i], data.begin() + at[i] + 300));
        at[i] += 300;
    }
    rioCloseStream(s);
    fclose(f);
}

// Reversal starts at the cursor and uses up the limit as it goes: with a limit of 3, 01 02 03
// become 80 40 C0 and the other bytes stay. rioStreamReverseAll lifts the limit, so a later call
// reverses everything from the cursor to the end of the buffer.
TEST_F(StreamTest, LimitedReversalSpansFillsAndStopsAtTheCount) {
    Bytes data = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    FILE* f = fileWith(data);
    Stream* s = rioOpenStream(f, "r");
    ASSERT_EQ(rioStreamFill(s), 8);
    rioStreamLimitReversal(s, 3);
    rioStreamReverseBits(s);
    EXPECT_EQ(Bytes(s->buffer, s->end), (Bytes{0x80, 0x40, 0xC0, 0x04, 0x05, 0x06, 0x07, 0x08}));
    rioStreamReverseBits(s);
    EXPECT_EQ(s->buffer[3], 0x04) << "count used up, yet reversed again";
    rioStreamReverseAll(s);
    // With the cursor on the seventh byte, 07 and 08 become E0 and 10, while the 06 before it must
    // stay.
    s->cursor = s->buffer + 6;
    rioStreamReverseBits(s);
    EXPECT_EQ(s->buffer[5], 0x06);
    EXPECT_EQ(s->buffer[6], 0xE0);
    EXPECT_EQ(s->buffer[7], 0x10);
    rioCloseStream(s);
    fclose(f);
}

// Takes half of the first block and all of each later one. The handle points to the call counter,
// which must outlive the stream's last flush.
size_t failingWriter(const void*, size_t, size_t count, void* handle) {
    int* calls = static_cast<int*>(handle);
    return (*calls)++ == 0 ? count / 2 : count;
}

// 20000 bytes overflow the buffer, so the short flush happens during the first write and clears
// ok. Later flushes succeed, but close must still return 0 because the lost bytes never reached
// the file.
TEST_F(StreamTest, AShortFirstFlushIsReportedAtCloseWhateverFollows) {
    FILE* f = tmpfile();
    Stream* s = rioOpenStream(f, "w");
    int calls = 0;
    ASSERT_EQ(rioStreamSetWriter(s, failingWriter, &calls), 1);
    Bytes data = pattern(20000);
    rioStreamWrite(data.data(), 20000, s);
    EXPECT_EQ(s->ok, 0);
    ASSERT_EQ(rioStreamPrepareSeek(s), 0);
    EXPECT_EQ(rioStreamSeek(s, 10), 0);
    rioStreamWrite(data.data(), 100, s);
    EXPECT_EQ(rioStreamSetWriter(s, failingWriter, &calls), 0) << "writer replaced after use";
    EXPECT_EQ(rioCloseStream(s), 0);
    fclose(f);
}

// Ten bytes fit in the buffer, so the write itself shows no error. The seek has to flush them
// first, the writer takes half, and the seek returns 7.
TEST_F(StreamTest, SeekOfAnOutputReportsAShortFlush) {
    FILE* f = tmpfile();
    Stream* s = rioOpenStream(f, "w");
    int calls = 0;
    rioStreamSetWriter(s, failingWriter, &calls);
    rioStreamPrepareSeek(s);
    uint8_t b[10] = {};
    rioStreamWrite(b, 10, s);
    EXPECT_EQ(rioStreamSeek(s, 0), 7);
    EXPECT_EQ(rioCloseStream(s), 0);
    fclose(f);
}

// A count of 0 or more copies exactly that many bytes from the current position and returns 0. A
// count of -1 copies up to the end of the source and returns -1, the same value as when the source
// ends before the count is reached, as with 11 bytes asked of 10.
TEST_F(StreamTest, CopyMovesExactCountsOrEverythingLeft) {
    Bytes data = pattern(40000, 11);
    FILE* in = fileWith(data);
    FILE* out = tmpfile();
    Stream* src = rioOpenStream(in, "r");
    Stream* dst = rioOpenStream(out, "w");
    uint8_t skip[7];
    rioStreamRead(skip, 7, src);
    EXPECT_EQ(rioStreamCopy(src, dst, 20000), 0);
    EXPECT_EQ(rioStreamTell(src), 20007);
    EXPECT_EQ(rioStreamCopy(src, dst, -1), -1);
    rioCloseStream(src);
    EXPECT_EQ(rioCloseStream(dst), 1);
    EXPECT_EQ(fileBytes(out), Bytes(data.begin() + 7, data.end()));
    fclose(in);
    fclose(out);

    in = fileWith(pattern(10));
    out = tmpfile();
    src = rioOpenStream(in, "r");
    dst = rioOpenStream(out, "w");
    EXPECT_EQ(rioStreamCopy(src, dst, 11), -1) << "source ended first";
    rioCloseStream(src);
    rioCloseStream(dst);
    fclose(in);
    fclose(out);
}

size_t refusingWriter(const void*, size_t, size_t, void*) {
    return 0;
}

// A destination that refuses bytes gives 4, which keeps it apart from the -1 of a source that has
// ended.
TEST_F(StreamTest, CopyReportsADestinationThatTakesLess) {
    FILE* in = fileWith(pattern(40000));
    FILE* out = tmpfile();
    Stream* src = rioOpenStream(in, "r");
    Stream* dst = rioOpenStream(out, "w");
    rioStreamSetWriter(dst, refusingWriter, nullptr);
    EXPECT_EQ(rioStreamCopy(src, dst, 30000), 4);
    rioCloseStream(src);
    EXPECT_EQ(rioCloseStream(dst), 0);
    fclose(in);
    fclose(out);
}

// After draining, the position equals the file size, so the bytes passed over are counted as read.
TEST_F(StreamTest, DrainConsumesTheRest) {
    FILE* f = fileWith(pattern(50000));
    Stream* s = rioOpenStream(f, "r");
    EXPECT_EQ(rioStreamDrain(s), 0);
    uint8_t b;
    EXPECT_EQ(rioStreamRead(&b, 1, s), 0);
    EXPECT_EQ(rioStreamTell(s), 50000);
    rioCloseStream(s);
    fclose(f);
}

// Each of the two failure points must make the open return null. The fixture then checks that no
// block taken before the failure is left on the heap.
TEST_F(StreamTest, OpenFailsCleanlyWhenMemoryRunsOut) {
    FILE* f = tmpfile();
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        heapFailAfter(n);
        EXPECT_EQ(rioOpenStream(f, "w"), nullptr);
        // Switches the forced failure off again, so that it can't reach later allocations.
        heapFailAfter(0);
    }
    EXPECT_EQ(rioOpenStream(nullptr, "r"), nullptr);
    // A failed open leaves the FILE to the caller, who still has to close it.
    fclose(f);
}

} // namespace
