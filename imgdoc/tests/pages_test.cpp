// pages_test.cpp - the PDF of a whole job held against independent readers: qpdf finds no
// error, pdfinfo gives the pages, their sizes, the creator and the author, pdfimages one
// one-bit CCITT image per bitonal page at the source's size and resolution, and every
// bitonal page rendered by pdftoppm equals the source as our own TIFF reader decodes it.
#include "testsupport/testpaths.h"
#include "heap/workheap.h"
#include "pdfjob/regimagedoc.h"
#include "pdftools.h"
#include "rio.h"

using namespace pdftest;

namespace {

// The source picture as our raster file library reads it (1 black); empty when it cannot.
Bitmap rioDecode(const std::string& path) {
    Bitmap b;
    WorkHeapScope heap;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f || !heap.held()) return b;
    Stream* s = rioOpenStream(f, "r");
    int status = 0;
    RCB* rcb = s ? rioOpenRead(s, RIO_FMT_DETECT, &status, nullptr) : nullptr;
    if (rcb) {
        b.width = rioGetColumns(rcb);
        std::vector<uint8_t> px;
        while (const int32_t* row = rioReadRasterSline(rcb)) {
            size_t at = px.size();
            px.resize(at + (size_t)b.width, 0);
            for (const int32_t* r = row; r[0] >= 0; r += 2)
                for (int32_t x = r[0]; x < r[1] && x < b.width; ++x)
                    px[at + (size_t)x] = 1;
            rioSwapRasterSlines(rcb);
        }
        b.height = b.width ? (int)(px.size() / (size_t)b.width) : 0;
        b.px = std::move(px);
        if (rioGetError(rcb) != 0 && rioGetError(rcb) != RIO_EOP) b = Bitmap{};
        rioClose(rcb);
    }
    if (s) rioCloseStream(s);
    fclose(f);
    return b;
}

TEST(JobPdf, IndependentReadersSeeEveryPageAsItsSource) {
    Scratch dir;
    setenv("ZWHOST_REGISTRY", dir.file("registry").c_str(), 1);
    struct Page {
        int width, height;
        double dpi;
    } pages[] = {{1001, 300, 200}, {1, 20, 400}, {333, 1, 300}, {640, 480, 72}, {2479, 95, 400}};
    CZelRegistryImageDoc job;
    std::string pdf = dir.file("job.pdf");
    ASSERT_TRUE(job.WriteAuthorAndPdf(L"\u00c5sa \u00d8stergaard", zwHostText(pdf)));
    std::vector<Bitmap> sources;
    for (size_t i = 0; i < std::size(pages); ++i) {
        std::string path = dir.file("imagei" + std::to_string(i + 1) + ".tif");
        TiffKind k;
        k.xdpi = k.ydpi = pages[i].dpi;
        k.rowsPerStrip = i % 2 ? 16 : 0; // one strip as the plug-in writes, or several
        Bitmap truth = randomBitmap(pages[i].width, pages[i].height, 100 + (unsigned)i);
        ASSERT_TRUE(writeBitonalTiff(path, truth, k));
        sources.push_back(rioDecode(path));
        ASSERT_TRUE(sources.back() == truth) << "our reader and the picture written differ";
        ASSERT_TRUE(job.WriteImage((int)i + 1, zwHostText(path)));
    }
    unsetenv("ZWHOST_REGISTRY");
    int status = -1;
    run("env -u ZWHOST_OPENER ZWHOST_REGISTRY=" + quote(dir.file("registry")) +
            " ZWHOST_PROGRAM_LOG=" + quote(dir.file("log")) + " TMPDIR=" + quote(dir.path) + " " +
            quote(ZELIMAGEDOC_PROGRAM) + " 2>/dev/null",
        &status);
    EXPECT_EQ(status, 1);

    std::string report;
    EXPECT_TRUE(qpdfClean(pdf, &report)) << report;
    ASSERT_EQ(pageCount(pdf), (int)std::size(pages));
    EXPECT_EQ(pdfinfo(pdf, "Creator"), "ZELKovaline Series Application");
    EXPECT_EQ(pdfinfo(pdf, "Author"), "\xc3\x85sa \xc3\x98stergaard");
    std::vector<ListedImage> list = pdfimagesList(pdf);
    ASSERT_EQ(list.size(), std::size(pages));
    for (size_t i = 0; i < std::size(pages); ++i) {
        const Page& p = pages[i];
        SCOPED_TRACE("page " + std::to_string(i + 1));
        EXPECT_EQ(list[i].page, (int)i + 1);
        EXPECT_EQ(list[i].width, p.width);
        EXPECT_EQ(list[i].height, p.height);
        EXPECT_EQ(list[i].bpc, 1);
        EXPECT_EQ(list[i].enc, "ccitt");
        EXPECT_NEAR(list[i].xppi, p.dpi, 1);
        EXPECT_NEAR(list[i].yppi, p.dpi, 1);
        double w = 0, h = 0;
        std::string size = pdfinfo(pdf, "size", (int)i + 1);
        ASSERT_EQ(std::sscanf(size.c_str(), "%lf x %lf", &w, &h), 2) << size;
        EXPECT_NEAR(w, std::max(3.0, p.width * 72 / p.dpi), 0.01);
        EXPECT_NEAR(h, std::max(3.0, p.height * 72 / p.dpi), 0.01);
        Bitmap seen = renderMono(pdf, (int)i + 1, p.width, p.height, dir.path);
        EXPECT_TRUE(seen == sources[i]) << "the rendered page differs from the source";
    }
}

} // namespace
