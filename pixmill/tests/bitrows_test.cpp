/*
 * Packed bit rows: picture reads (plain, ORed over rows, shifted) and writes against the
 * reference model, string conversions and shifts, the byte reduction, and int_sqrt.
 */
#include "refmodel.h"

#include <cmath>

using namespace refmodel;

namespace {

/* Pixel q of a string (pixel 0 = bit 7 of byte 0). */
int bitOf(const uint32_t* w, int q) {
    // The comparison folds the isolated bit to 0 or 1, so callers can compare the result with
    // get() or OR it into a model pixel.
    return (w[q / 32] & wordBit(q % 32)) != 0;
}

/* The words a read of row y, span first..last, must give: pixel q of the string is column
 * (first/32)*32 + q when it lies inside the span, else 0. */
std::vector<uint32_t> spanWords(const Bitmap& b, int y, int first, int last) {
    // The base is the first pixel of the word holding column first, so words keep the picture's
    // tile alignment. For the span 40..70 the base is 32 and two words result: column 40 lands on
    // pixel 8 of word 0 and column 70 on pixel 6 of word 1.
    int base = first / 32 * 32;
    std::vector<uint32_t> w((size_t)(last / 32 - first / 32 + 1), 0);
    for (int x = first; x <= last; x++)
        if (b.get(x, y)) w[(x - base) / 32] |= wordBit((x - base) % 32);
    return w;
}

// Copies a word list up to its -1 terminator, which the list must contain because no length is
// passed. The entries are byte offsets, so word k appears as 4 * k.
std::vector<int16_t> listOf(const int16_t* l) {
    std::vector<int16_t> v;
    while (*l != -1)
        v.push_back(*l++);
    return v;
}

} // namespace

TEST(BitmapString, LengthsAndAllocation) {
    struct {
        // Lengths round up to whole words: 18724 pixels fill 585 words and leave 4 pixels over,
        // hence 586. A negative length counts as 0 here, while the allocation below refuses one.
        int32_t n, words;
    } cases[] = {{0, 0}, {1, 1}, {32, 1}, {33, 2}, {-5, 0}, {18724, 586}};
    for (auto& c : cases)
        EXPECT_EQ(BitmapStringLength(c.n), c.words) << c.n;
    RastHeapScope heap;
    ErrorLog log;
    // The argument counts words, not pixels, so the loop may read 100 of them.
    uint32_t* w = AllocBitmapString(100);
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(w[i], 0u);
    EXPECT_NE(FreeBitmapString(w), 0);
    EXPECT_EQ(AllocBitmapString(-1), nullptr);
    EXPECT_EQ(log.last().code, RAST_ERR_SIZE);
    // From here the next heap request fails. The refusal of -1 above reports a size error instead,
    // so the two causes stay distinguishable by code.
    heapFailAfter(1);
    EXPECT_EQ(AllocBitmapString(10), nullptr);
    heapFailAfter(0);
    EXPECT_EQ(log.last().code, RAST_ERR_MEMORY);
    EXPECT_EQ(log.last().name, "AllocBitmapString");
    // The one string was freed and the two refused calls must not have left a block behind.
    EXPECT_EQ(heapLiveBlocks(rastHeap), 0);
}

TEST(BitmapString, ReadsAgreeWithTheModel) {
    RastHeapScope heap;
    Bitmap b = randomBitmap(300, 777, 13);
    TPicture* p = toPicture(b);
    std::mt19937 rng(2);
    for (int i = 0; i < 2000; i++) {
        int y = (int)(rng() % b.rows);
        int first = (int)(rng() % b.columns);
        // The modulus is at least 1 because first is below columns, so last stays within
        // first..columns - 1. At first = 776 of 777 columns the span is that single pixel.
        int last = first + (int)(rng() % (b.columns - first));
        std::vector<uint32_t> want = spanWords(b, y, first, last);
        // The buffer must start at zero, since a plain read leaves the word of a white slot
        // untouched. The list needs room for one entry per word and the terminator.
        std::vector<uint32_t> got(want.size() + 2, 0);
        std::vector<int16_t> list(want.size() + 2);
        ReadBitmapStringTPicture(p, (uint32_t)y, (uint32_t)first, (uint32_t)last, list.data(),
                                 got.data());
        got.resize(want.size());
        ASSERT_EQ(got, want) << y << " " << first << ".." << last;
        // every non-white slot is listed, white ones are not
        std::vector<int16_t> expected;
        // Listing goes by slot kind, not by the word read: a tile whose pixels in this row are all
        // white is still listed. Slot 3 of the span appears as 12.
        for (int k = 0; k < (int)want.size(); k++)
            if (!SlotIsWhite(p->rowTable[y / 32][first / 32 + k]))
                expected.push_back((int16_t)(4 * k));
        ASSERT_EQ(listOf(list.data()), expected);

        // ORed over a range of rows
        int y1 = y + (int)(rng() % std::min(70, b.rows - y));
        std::vector<uint32_t> orWant(want.size(), 0);
        // The range holds up to 70 rows, so it can cross several tile rows; rows 31..100 touch
        // four of them.
        for (int r = y; r <= y1; r++) {
            std::vector<uint32_t> w = spanWords(b, r, first, last);
            for (size_t k = 0; k < w.size(); k++)
                orWant[k] |= w[k];
        }
        std::vector<uint32_t> orGot(want.size(), 0);
        ReadOrBitmapStringTPicture(p, (uint32_t)y, (uint32_t)y1, (uint32_t)first, (uint32_t)last,
                                   list.data(), orGot.data());
        ASSERT_EQ(orGot, orWant) << "rows " << y << ".." << y1;
        std::vector<int16_t> listed = listOf(list.data());
        // The check runs one way only: each non-zero word must be listed, but a listed word may be
        // zero.
        for (size_t k = 0; k < orWant.size(); k++)
            if (orWant[k]) {
                ASSERT_NE(std::find(listed.begin(), listed.end(), (int16_t)(4 * k)), listed.end());
            }
    }
    // a white slot leaves the caller's word alone
    TPicture* white = AllocTPicture(32, 64);
    // The 64 columns make two white slots. The null list shows that a caller who needs no word
    // list can leave it out.
    uint32_t words[2] = {0xDEADBEEFu, 0x12345678u};
    ReadBitmapStringTPicture(white, 0, 0, 63, nullptr, words);
    EXPECT_EQ(words[0], 0xDEADBEEFu);
    FreeTPicture(white);
    FreeTPicture(p);
}

TEST(BitmapString, ShiftedReadsAgreeWithTheModel) {
    RastHeapScope heap;
    Bitmap b = randomBitmap(64, 500, 14);
    TPicture* p = toPicture(b);
    std::mt19937 rng(4);
    for (int i = 0; i < 3000; i++) {
        int y = (int)(rng() % b.rows);
        int first = (int)(rng() % b.columns);
        int last = first + (int)(rng() % (b.columns - first));
        // The pixel's place inside its word bounds the shift. With first = 40, o is 8 and shift
        // lies in -8..23, so the first pixel ends between columns 32 and 63, still in word 1. Zero
        // is drawn again.
        int o = first % 32;
        // shifts that keep the first pixel inside its word, as shearing and scaling use them
        int shift = 0;
        while (shift == 0)
            shift = -o + (int)(rng() % 32); // within -o .. 31 - o
        // Output pixel 0 stands for this shifted column. The end of the span may spill into a
        // further word: 40..75 covers two words, but shifted by 23 it ends at 98 and covers three.
        int outBase = (first + shift) / 32 * 32;
        int n = (last + shift) / 32 - (first + shift) / 32 + 1;
        // The junk fill shows that a shifted read must set all of its n words, zeros included,
        // unlike the plain read. The extra word is a sentinel for writes past the end.
        std::vector<uint32_t> got((size_t)n + 1, 0xA5A5A5A5u);
        std::vector<int16_t> list((size_t)n + 2);
        ReadShiftedBitmapStringTPicture(p, (uint32_t)y, (uint32_t)first, (uint32_t)last,
                                        list.data(), got.data(), shift);
        for (int q = 0; q < 32 * n; q++) {
            // Output pixel q is traced back to its source column; columns outside the span must
            // come out white even where the picture is black.
            int x = outBase + q - shift;
            int want = x >= first && x <= last ? b.get(x, y) : 0;
            ASSERT_EQ(bitOf(got.data(), q), want) << "row " << y << " span " << first << ".."
                                                  << last << " shift " << shift << " q " << q;
        }
        EXPECT_EQ(got[(size_t)n], 0xA5A5A5A5u); // nothing written past the span
        std::vector<int16_t> listed = listOf(list.data());
        // Here the list must match the result in both directions: a word is listed exactly when it
        // is non-zero, whereas the plain read goes by slots.
        for (int k = 0; k < n; k++)
            EXPECT_EQ(std::find(listed.begin(), listed.end(), (int16_t)(4 * k)) != listed.end(),
                      got[k] != 0);
    }
    // the documented case: +5 over 0..63 gives three words with the pixels at 5..68
    TPicture* black = AllocTPicture(1, 96);
    WriteSliceTPicture(black, 0, 0, 63, 1);
    uint32_t w[4] = {0, 0, 0, 0};
    ReadShiftedBitmapStringTPicture(black, 0, 0, 63, nullptr, w, 5);
    for (int q = 0; q < 96; q++)
        EXPECT_EQ(bitOf(w, q), q >= 5 && q <= 68) << q;
    FreeTPicture(black);
    FreeTPicture(p);
}

TEST(BitmapString, WritesAgreeWithTheModel) {
    RastHeapScope heap;
    Bitmap b = randomBitmap(96, 300, 15);
    TPicture* p = toPicture(b);
    std::mt19937 rng(6);
    // 300 columns give 10 words, the last one only partly inside the picture.
    int words = (b.columns + 31) / 32;
    for (int i = 0; i < 600; i++) {
        int y = (int)(rng() % b.rows);
        // At least one word is written and k0 + n never exceeds the tile columns.
        int k0 = (int)(rng() % words), n = 1 + (int)(rng() % (words - k0));
        std::vector<uint32_t> w((size_t)n);
        for (auto& v : w) {
            // Purely random words would almost never be all white or all black, so about half of
            // them are forced to one of the two, the values that can match a uniform slot.
            int kind = (int)(rng() % 4);
            v = kind == 0 ? 0u : kind == 1 ? 0xFFFFFFFFu : (uint32_t)rng();
        }
        bool orIn = rng() % 2;
        int ok = orIn ? OrBitmapStringTPicture(p, (uint32_t)y, (uint32_t)k0, w.data(), n)
                      : WriteBitmapStringTPicture(p, (uint32_t)y, (uint32_t)k0, w.data(), n);
        ASSERT_EQ(ok, 1);
        for (int q = 0; q < 32 * n; q++) {
            int x = 32 * k0 + q;
            // The last word covers columns 288..319 while the picture ends at 299. The random bits
            // beyond that are margin and have no pixel in the model.
            if (x >= b.columns) break;
            int bit = bitOf(w.data(), q);
            b.set(x, y, orIn ? (b.get(x, y) | bit) : bit);
        }
    }
    EXPECT_TRUE(samePixels(p, b));
    // uniform slots that already have the word's colour stay codes
    TPicture* q = AllocTPicture(32, 64);
    // A uniform slot is just a code, so it can be assigned directly without taking a tile.
    q->rowTable[0][1] = TILE_BLACK;
    uint32_t same[2] = {0, 0xFFFFFFFFu};
    ASSERT_EQ(WriteBitmapStringTPicture(q, 3, 0, same, 2), 1);
    // ORing four pixels onto a black slot adds nothing, so it too must keep its code rather than
    // become a tile.
    uint32_t ones[2] = {0, 0x00F0u};
    ASSERT_EQ(OrBitmapStringTPicture(q, 3, 0, ones, 2), 1);
    EXPECT_EQ(q->rowTable[0][0], TILE_WHITE);
    EXPECT_EQ(q->rowTable[0][1], TILE_BLACK);
    FreeTPicture(q);
    FreeTPicture(p);
}

TEST(BitmapString, MaskedReads) {
    RastHeapScope heap;
    Bitmap b = randomBitmap(40, 160, 16);
    TPicture* p = toPicture(b);
    p->rowTable[0][2] = TILE_BLACK;
    // The model gets the same black rectangle, tile column 2 over the first tile row, so that it
    // agrees with the slot just set.
    b.fillRect(64, 0, 95, 31, 1);
    std::vector<uint32_t> row = spanWords(b, 9, 0, 159);
    // The zero mask ends the walk: four columns are read and the returned pointer stands on that
    // zero.
    uint32_t masks[] = {0xF0F0F0F0u, 0x0000FFFFu, 0x12345678u, 0xFFFFFFFFu, 0};
    // The 1 in the first word shows that results are ORed into the caller's words and do not
    // replace them.
    uint32_t words[4] = {1, 0, 0, 0};
    const uint32_t* end = OrMaskedWordsTPicture(p, 9, 0, masks, words);
    EXPECT_EQ(end, &masks[4]);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(words[k], (k == 0 ? 1u : 0u) | (masks[k] & row[k])) << k;
    // Column 2 is black, so the mask passes whole. The combined word is both returned and left in
    // acc.
    uint32_t acc = 0x100u;
    uint32_t r = TestMaskedWordTPicture(p, 9, 2, 0x0F0Fu, &acc);
    EXPECT_EQ(r, 0x0F0Fu | 0x100u);
    EXPECT_EQ(acc, r);
    TPicture* white = AllocTPicture(32, 32);
    // On a white slot the call returns 0, not the accumulated 5, and acc keeps its value. A caller
    // can therefore take a zero return as nothing found here.
    acc = 5;
    EXPECT_EQ(TestMaskedWordTPicture(white, 0, 0, 0xFFFFFFFFu, &acc), 0u);
    EXPECT_EQ(acc, 5u);
    FreeTPicture(white);
    FreeTPicture(p);
}

// Runs are pairs of a first pixel and the pixel after the last, closed by two -1 entries. Both
// directions are checked: runs drawn into a string, and runs taken from part of a string.
TEST(BitmapString, RunConversionsAgreeWithTheModel) {
    std::mt19937 rng(7);
    for (int i = 0; i < 500; i++) {
        int width = 1 + (int)(rng() % 300);
        Bitmap b = randomBitmap(1, width, (uint32_t)i);
        std::vector<uint32_t> words = rowWords(b, 0);
        words.push_back(0);
        // the runs written into a string with junk pixels of the other colour around them
        int colour = (int)(rng() % 2);
        // The string starts in the opposite colour, so pixels the runs leave alone are visible.
        // With colour 0 the runs clear pixels in an all-black string, and the expected result is
        // the inverse of the row.
        std::vector<uint32_t> s(words.size(), colour ? 0u : 0xFFFFFFFFu);
        std::vector<int32_t> runs = rowRuns(b, 0);
        SlineToBitmapString(s.data(), runs.data(), colour);
        for (int x = 0; x < width; x++)
            ASSERT_EQ(bitOf(s.data(), x), colour ? b.get(x, 0) : !b.get(x, 0));

        int first = (int)(rng() % width), last = first + (int)(rng() % (width - first));
        // Alternating pixels give the most output: at most width + 1 values for the runs plus two
        // terminators, which fits in width + 5.
        std::vector<int32_t> out((size_t)width + 5);
        BitmapStringToSline(words.data(), out.data(), (uint32_t)first, (uint32_t)last);
        std::vector<int32_t> want = rowRuns(b, 0, first, last);
        out.resize(want.size());
        ASSERT_EQ(out, want) << width << " " << first << ".." << last;
    }
    // In turn: a run ending on the span's last pixel, a run clipped at its start and joined across
    // a word boundary, a span holding no black, and a span that begins in the second word.
    struct {
        std::vector<uint32_t> words;
        uint32_t first, last;
        std::vector<int32_t> runs;
    } cases[] = {
        {{wordBit(10)}, 5, 10, {10, 11, -1, -1}},
        {{0xFFFFFFFFu, 0xFFFFFFFFu}, 3, 63, {3, 64, -1, -1}},
        {{0xFFFFFFFFu, 0}, 40, 50, {-1, -1}},
        {{0xFFFFFFFFu, 0xFFFFFFFFu}, 33, 40, {33, 41, -1, -1}},
    };
    for (auto& c : cases) {
        std::vector<int32_t> out(80);
        BitmapStringToSline(c.words.data(), out.data(), c.first, c.last);
        out.resize(c.runs.size());
        EXPECT_EQ(out, c.runs);
    }
}

TEST(BitmapString, ShiftsAgreeWithTheModel) {
    std::mt19937 rng(9);
    for (int i = 0; i < 500; i++) {
        int n = 1 + (int)(rng() % 6);
        std::vector<uint32_t> w((size_t)n);
        for (auto& v : w)
            v = rng() % 3 == 0 ? 0xFFFFFFFFu : (uint32_t)rng();
        // The draw gives 0..62, so shifts cover -31..31, zero included.
        int shift = (int)(rng() % 63) - 31;
        std::vector<uint32_t> got = w;
        ShiftBitmapString(got.data(), n, shift);
        for (int q = 0; q < 32 * n; q++) {
            // A positive shift moves pixels to higher positions. With shift 5, pixel 3 would come
            // from -2, outside the string, and must be white; pixels pushed out at either end are
            // lost.
            int from = q - shift;
            int want = from >= 0 && from < 32 * n ? bitOf(w.data(), from) : 0;
            ASSERT_EQ(bitOf(got.data(), q), want) << "shift " << shift << " q " << q;
        }
    }
    uint32_t one = wordBit(0);
    ShiftBitmapString(&one, 1, -1);
    EXPECT_EQ(one, 0u);
    // The last pixel of word 0 must carry into the first pixel of word 1.
    uint32_t two[2] = {wordBit(31), 0};
    ShiftBitmapString(two, 2, 1);
    EXPECT_EQ(two[0], 0u);
    EXPECT_EQ(two[1], wordBit(0));
    uint32_t wide[2] = {wordBit(3), 0};
    ShiftBitmapString(wide, 2, 65536 + 2); // read as a 16-bit value: +2
    EXPECT_EQ(wide[0], wordBit(5));

    // ORing the source onto its own copy changes nothing, so c stays 1, 2, 3. The fills then touch
    // the first two words of a; a count of -1 writes nothing.
    uint32_t a[3] = {1, 2, 3}, c[3] = {0, 0, 0};
    CopyBitmapString(a, c, 3);
    OrBitmapString(c, a, 3);
    FillBitmapString(a, 2, 7);
    FillBitmapString(a, -1, 9);
    EXPECT_EQ(std::vector<uint32_t>(c, c + 3), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(std::vector<uint32_t>(a, a + 3), (std::vector<uint32_t>{7, 7, 3}));
}

TEST(ByteReduction, TablesAndVectors) {
    // The first index of the reduction tables is the number of result pixels per byte. Table 8 is
    // the identity, table 1 tells whether any pixel is set, and table 2 does so per half: 0x10
    // gives 2 and 0x11 gives 3.
    for (int v = 0; v < 256; v++) {
        int rev = 0;
        for (int i = 0; i < 8; i++)
            rev |= ((v >> i) & 1) << (7 - i);
        ASSERT_EQ(ByteReverseTable[v], rev);
        ASSERT_EQ(ByteReduceTables[8][v], v);
        ASSERT_EQ(ByteReduceTables[1][v], v != 0);
        int half = ((v & 0xF0) ? 2 : 0) | ((v & 0x0F) ? 1 : 0);
        ASSERT_EQ(ByteReduceTables[2][v], half);
    }
    // table 5 groups the pixels {0}, {1,2}, {3}, {4,5}, {6,7}
    EXPECT_EQ(ByteReduceTables[5][0x80], 0x10);
    // Pixels 1 and 2 share a group, so 0x40 and 0x20 set the same result bit. Five results occupy
    // bits 4 down to 0, leftmost group first.
    EXPECT_EQ(ByteReduceTables[5][0x40], 0x08);
    EXPECT_EQ(ByteReduceTables[5][0x20], 0x08);
    EXPECT_EQ(ByteReduceTables[5][0x10], 0x04);
    EXPECT_EQ(ByteReduceTables[5][0x01], 0x01);

    // Halving 64 pixels to 32 makes 4 result pixels from each source byte, so two source bytes
    // share a target byte. The even one is shifted into the high half: byte 4 goes to index 2 with
    // shift 4, byte 5 to index 2 with shift 0.
    BuildByteScaleTables(0, 63, 0, 31);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(ByteScaleCount[i], 4) << i;
        EXPECT_EQ(ByteScaleShift[i], i % 2 ? 0 : 4) << i;
        EXPECT_EQ(ByteScaleIndex[i], i / 2) << i;
    }
}

TEST(ByteReduction, WholeFactorsOrTheirSourcePixels) {
    RastHeapScope heap;
    std::mt19937 rng(10);
    for (int factor : {1, 2, 4, 8}) {
        for (int round = 0; round < 30; round++) {
            // Targets are multiples of 8, so both lengths are whole bytes at each factor.
            int target = 8 * (1 + (int)(rng() % 60));
            int source = target * factor;
            std::vector<uint32_t> src((size_t)(source + 31) / 32, 0);
            // About two words in three are zero and thus missing from the list; their target
            // pixels must still be white, which rests on dst starting at zero.
            for (auto& v : src)
                v = rng() % 3 ? 0 : (uint32_t)rng();
            std::vector<int16_t> list(src.size() + 1);
            BitmapStringWordList(src.data(), list.data(), (int32_t)src.size());
            std::vector<uint32_t> dst((size_t)(target + 31) / 32 + 2, 0);
            // The reduction receives no scale, so the tables for this pair of lengths must be
            // built before it is called.
            BuildByteScaleTables(0, source - 1, 0, target - 1);
            ReduceBitmapStringBytes(src.data(), list.data(), dst.data());
            // A target pixel is black if any of its source pixels is. At factor 4, pixel 3 depends
            // on source pixels 12..15.
            for (int t = 0; t < target; t++) {
                int want = 0;
                for (int k = 0; k < factor; k++)
                    want |= bitOf(src.data(), t * factor + k);
                ASSERT_EQ(bitOf(dst.data(), t), want) << "factor " << factor << " pixel " << t;
            }
        }
    }
}

// The root is that of the magnitude, rounded to nearest. The step from n to n + 1 falls between n
// * n + n and the next integer: 20 gives 4 and 21 gives 5. INT32_MIN checks a magnitude that
// int32_t cannot hold.
TEST(IntSqrt, RoundsToNearestOverTheWholeRange) {
    struct {
        int32_t a, root;
    } cases[] = {{0, 0},
                 {1, 1},
                 {2, 1},
                 {3, 2},
                 {6, 2},
                 {7, 3},
                 {-9, 3},
                 {20, 4},
                 {21, 5},
                 {INT32_MAX, 46341},
                 {INT32_MIN, 46341},
                 {21474836, 4634},
                 {1073676289, 32767}};
    for (auto& c : cases)
        EXPECT_EQ(int_sqrt(c.a), c.root) << c.a;
    std::mt19937 rng(11);
    for (int i = 0; i < 200000; i++) {
        int32_t a = (int32_t)rng();
        // Widening to double before taking the magnitude avoids the overflow of negating
        // INT32_MIN. No tie can occur, because the square of n + 0.5 is never an integer.
        double r = std::sqrt(std::fabs((double)a));
        int32_t want = (int32_t)std::floor(r + 0.5);
        ASSERT_EQ(int_sqrt(a), want) << a;
    }
}

namespace {

/* A slot as its class and mark: 'w', 'b', 't' and the capitals when saved. */
char slotClass(TileSlot s) {
    char c = SlotIsWhite(s) ? 'w' : SlotIsBlack(s) ? 'b' : 't';
    return SlotIsSaved(s) ? (char)(c - 'a' + 'A') : c;
}

} // namespace

/* Rows of one drawing written over another at every edge width, whole or from a tile column
 * on, plain or ORed: the pixels follow the model, margin bits in the words change nothing
 * inside, a uniform slot becomes a tile exactly when a word would change it, and every slot
 * keeps its mark. */
TEST(BitmapString, WritesAtEdgeWidthsFollowTheTileRule) {
    RastHeapScope heap;
    for (int columns : kEdgeWidths)
        for (uint32_t seed = 1; seed <= 4; seed++) {
            SCOPED_TRACE(testing::Message() << columns << " columns, seed " << seed);
            const int rows = 70, words = (columns + 31) / 32;
            // The four seeds cover the four pairings of random and drawn content for the picture
            // and for the rows written over it.
            Bitmap b =
                seed % 2 ? randomBitmap(rows, columns, seed) : drawnBitmap(rows, columns, seed);
            Bitmap c = seed < 3 ? drawnBitmap(rows, columns, seed + 50)
                                : randomBitmap(rows, columns, seed + 50);
            TPicture* p = markedPicture(b, seed);
            // These classes model the slot kinds alongside the pixel model. They are taken before
            // the first write and updated by rule, then compared with the real slots at the end.
            std::vector<char> classes(p->tileCount);
            for (uint32_t i = 0; i < p->tileCount; i++)
                classes[i] = slotClass(TPictureSlots(p)[i]);
            std::mt19937 rng(seed);
            // Among seeds 1 to 4 only 3 selects ORing.
            const bool orIn = seed % 3 == 0;
            for (int y = 0; y < rows; y++) {
                std::vector<uint32_t> w = rowWords(c, y);
                if (columns % 32) w.back() |= PixelMaskTable[columns % 32] & rng(); /* margin */
                // About three rows in four are written whole; the others start at a random tile
                // column, and the pixels left of it must stay as they were.
                int k0 = rng() % 4 ? 0 : (int)(rng() % words);
                int ok = orIn ? OrBitmapStringTPicture(p, y, k0, w.data() + k0, words - k0)
                              : WriteBitmapStringTPicture(p, y, k0, w.data() + k0, words - k0);
                ASSERT_EQ(ok, 1);
                for (int x = 32 * k0; x < columns; x++)
                    b.set(x, y, orIn ? b.get(x, y) | c.get(x, y) : c.get(x, y));
                for (int k = k0; k < words; k++) {
                    char& cls = classes[(size_t)(y / 32) * words + k];
                    // For a uniform slot this is the word each of its rows holds; for a tile the
                    // value is not used.
                    uint32_t colour = cls == 'b' || cls == 'B' ? ~0u : 0u;
                    // The whole word counts, margin included, so a white slot becomes a tile even
                    // if only margin bits are set. ORing can change a white slot but never a black
                    // one, which has no bit left to gain.
                    bool changes = orIn ? (w[k] & ~colour) != 0 : w[k] != colour;
                    // Capitals sort before small letters, so a saved slot goes from W or B to T
                    // and keeps its mark. A tile stays a tile even if later rows make it uniform.
                    if (cls != 't' && cls != 'T' && changes) cls = cls < 'a' ? 'T' : 't';
                }
            }
            ASSERT_TRUE(samePixels(p, b));
            for (uint32_t i = 0; i < p->tileCount; i++)
                ASSERT_EQ(slotClass(TPictureSlots(p)[i]), classes[i]) << "slot " << i;
            FreeTPicture(p);
        }
}

/* A row over 40 tile columns whose slot 21 must become a tile and cannot: the words before it
 * are written, none after, and the slot stays white. */
TEST(BitmapString, FailedTileStopsTheRowAtItsSlot) {
    RastHeapScope heap;
    for (int white : {0, 3, 21, 36, 39}) {
        SCOPED_TRACE(white);
        TPicture* p = AllocTPicture(64, 40 * 32);
        // Every slot of the second tile row except the chosen one already has its own tile, so the
        // write needs exactly one new tile.
        for (int k = 0; k < 40; k++)
            if (k != white) p->rowTable[1][k] = TileToSlot(AllocTPictureTile(p, 0));
        // The failure is set on the heap, so the tile request has to reach it; the room the pool
        // already has is therefore used up first.
        takeCarvedRoom(p);
        std::vector<uint32_t> w(40);
        // Word k repeats the byte k + 1, so the words differ from each other and none is all white
        // or all black. The white slot therefore needs a tile wherever it sits.
        for (int k = 0; k < 40; k++)
            w[(size_t)k] = 0x01010101u * (uint32_t)(k + 1);
        ErrorLog log;
        heapFailAfter(1);
        EXPECT_EQ(WriteBitmapStringTPicture(p, 37, 0, w.data(), 40), 0);
        heapFailAfter(0);
        EXPECT_EQ(log.last().name, "AllocTPictureTile");
        EXPECT_EQ(p->rowTable[1][white], TILE_WHITE);
        for (int k = 0; k < 40; k++) {
            if (k == white) continue;
            EXPECT_EQ(SlotTile(p->rowTable[1][k])->words[5], k < white ? w[(size_t)k] : 0u) << k;
        }
        FreeTPicture(p);
    }
}

/* A picture filled band by band as a scan is activated (each row's slots split, the band stored
 * whole), with ink meeting the tile columns of each band from the right: its tiles lie in the
 * order the splits took them, not in slot order (putting them in order at the band's store
 * cost the row writes more than a later pass over the slots gains).  A copy of it takes its
 * tiles in slot order from pool pages that come in runs of consecutive pages, so it holds them
 * in slot order, with backward steps only between runs. */
TEST(BitmapString, CopiesHoldTheirTilesInSlotOrder) {
    constexpr int kBands = 12, kColumns = 40;
    Bitmap b(kBands * 32, kColumns * 32 - 7);
    for (int band = 0; band < kBands; band++)
        for (int c = 0; c < kColumns; c++) {
            int y = band * 32 + (kColumns - 1 - c) % 32;
            if (c % 5 == 0) continue;
            // Tile columns 3, 17, 24, 31 and 38 are filled black; those divisible by 5 were left
            // white above, and the rest get a line.
            if (c % 7 == 3)
                b.fillRect(c * 32, band * 32, c * 32 + 31, band * 32 + 31, 1);
            else
                b.drawLine(c * 32 + c % 32, y, c * 32 + 31, band * 32 + 31, 1);
        }
    TPicture* p = AllocTPicture((uint32_t)b.rows, (uint32_t)b.columns);
    ASSERT_NE(p, nullptr);
    const int32_t n = (int32_t)p->tileColumns;
    std::vector<uint32_t> rows((size_t)32 * n), colour((size_t)n), uniform((size_t)n);
    for (int band = 0; band < kBands; band++) {
        // The colours and uniform flags describe the band's slots as they stand before any split,
        // so they are fetched anew for each band and then handed to its 32 split calls.
        UniformWordsTPicture(p, (uint32_t)band, colour.data(), uniform.data(), n);
        for (int r = 0; r < 32; r++) {
            std::vector<uint32_t> w = rowWords(b, band * 32 + r);
            ASSERT_EQ(SplitSlotsForBitmapStringTPicture(p, (uint32_t)(band * 32 + r), w.data(),
                                                        colour.data(), uniform.data(), n),
                      n);
            // Line r of the band goes to offset r * n, so the store receives 32 consecutive lines
            // of n words.
            std::copy(w.begin(), w.end(), rows.begin() + (ptrdiff_t)r * n);
        }
        StoreBandTilesTPicture(p, (uint32_t)band, rows.data(), n);
    }
    EXPECT_TRUE(samePixels(p, b));
    // This guards the premise: the source must really be out of order, or the check on the copy
    // would prove little.
    EXPECT_GT(TPictureBackwardTiles(p), kBands * 10);

    TPicture* copy = CopyTPicture(p);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(samePixels(copy, b));
    long runs = heapLiveBlocks(copy->tilePool.heap) - 2; // header and slots
    EXPECT_LT(runs, 20);
    // Steps back are allowed only where one run of pages ends and the next begins, and r runs have
    // r - 1 such places. The limit on runs above keeps this bound tight.
    EXPECT_LE(TPictureBackwardTiles(copy), runs - 1);
    FreeTPicture(copy);
    FreeTPicture(p);
}

/* Word lists name exactly the non-zero words, in order. */
TEST(BitmapString, WordListsNameTheNonZeroWords) {
    std::mt19937 rng(12);
    // The lengths include the empty string, whose list is just the terminator, and values on
    // either side of 32 and just past 64.
    for (int n : {0, 1, 31, 32, 33, 65, 1000}) {
        std::vector<uint32_t> w((size_t)n);
        for (auto& v : w)
            v = rng() % 3 ? 0u : rng() % 2 ? 0x80u : ~0u;
        // The filler 77 is not a terminator, so the -1 must come from the call itself. One extra
        // entry leaves room for it when all words are non-zero.
        std::vector<int16_t> list((size_t)n + 1, 77), want;
        for (int k = 0; k < n; k++)
            if (w[(size_t)k]) want.push_back((int16_t)(4 * k));
        BitmapStringWordList(w.data(), list.data(), n);
        EXPECT_EQ(listOf(list.data()), want) << n;
    }
}
