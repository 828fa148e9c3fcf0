// Colour images and PDFs at their true size, the way a user meets them: files written by
// ImageMagick in every unit a resolution is stated in, scans put into PDFs by tiff2pdf and
// img2pdf, attached with zwhost scripts in millimetre and inch drawings and read back with
// ezdxf, libtiff, ImageMagick and poppler.
#include "testsupport/runcommand.h"
#include "testsupport/testpaths.h"

#include <tiffio.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each IMAGE of the drawing as "file width height" in drawing units, one a line.
const char* const kImageSizesScript = R"PY(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
for e in doc.modelspace().query("IMAGE"):
    s = e.dxf.image_size
    print("%s %.4f %.4f" % (e.image_def.dxf.filename.split("/")[-1],
                            e.dxf.u_pixel.magnitude * s.x, e.dxf.v_pixel.magnitude * s.y))
)PY";

const char* const kNewDrawingScript = R"PY(
import sys, ezdxf
doc = ezdxf.new("R2010")
doc.header["$INSUNITS"] = int(sys.argv[2])
doc.header["$MEASUREMENT"] = 1 if sys.argv[2] == "4" else 0
doc.saveas(sys.argv[1])
)PY";

struct Placed {
    std::string file;
    double width = 0, height = 0;
};

class ImageSize : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zelimagesizeXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // Files stating no resolution take this one: not the usual scan's 200, so that the
        // configured value shows.
        std::ofstream(path("zelrast.cfg")) << "DPI = 300\nBACKUP = NO\n";
        std::ofstream(path("sizes.py")) << kImageSizesScript;
        std::ofstream(path("new.py")) << kNewDrawingScript;
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::string run(const std::string& command) {
        int status = -1;
        std::string out = runCommand("cd " + dir + " && " + command + " 2>&1", &status);
        EXPECT_EQ(status, 0) << command << "\n" << out;
        return out;
    }
    // A new drawing in millimetres (4) or inches (1) saved as drawing.dxf.
    void newDrawing(int insunits) {
        run("/usr/bin/python3 new.py drawing.dxf " + std::to_string(insunits));
    }
    // Runs the script on drawing.dxf; the transcript.
    std::string zwhost(const std::string& script, const std::string& dialogs = "0") {
        std::ofstream(path("run.scr")) << "setvar CMDDIA " << dialogs << "\nsetvar FILEDIA 0\n"
                                       << script;
        return run("ZWHOST_REGISTRY=" + path("registry") +
                   " ZWHOST_PROGRAM_LOG=" + path("programs.log") + " " + ZELRAST_ZWHOST +
                   " --support " + ZELRAST_SUPPORT_DIR + " --script run.scr drawing.dxf");
    }
    std::vector<Placed> placed() {
        std::vector<Placed> list;
        std::istringstream in(run("/usr/bin/python3 sizes.py drawing.dxf"));
        Placed p;
        while (in >> p.file >> p.width >> p.height)
            list.push_back(p);
        return list;
    }

    std::string dir;
};

// A picture of 240 x 180 pixels with ink and colour in it, written by ImageMagick with the
// given options (units and density).
struct Source {
    const char* name;
    const char* options;
    double dpiX, dpiY; // what the file states, as pixels an inch; 0: nothing in a unit
};

const Source kSources[] = {
    // PNG keeps pixels a metre: 7874 a metre is 199.9996 an inch.
    {"cm.png", "-units PixelsPerCentimeter -density 78.74", 199.9996, 199.9996},
    {"inch.png", "-units PixelsPerInch -density 200", 199.9996, 199.9996},
    {"none.png", "-strip", 0, 0},
    {"cm.jpg", "-units PixelsPerCentimeter -density 78", 198.12, 198.12},
    {"inch.jpg", "-units PixelsPerInch -density 200 -quality 75", 200, 200},
    {"none.jpg", "-strip", 0, 0},
    {"inch.tif", "-units PixelsPerInch -density 200", 200, 200},
    {"cm.tif", "-units PixelsPerCentimeter -density 78.74", 199.9996, 199.9996},
    {"unequal.tif", "-units PixelsPerInch -density 200x100", 200, 100},
    // A TIFF whose unit is "none" states only the ratio of its axes.
    {"ratio.tif", "-units Undefined -density 200", 0, 0},
};

TEST_F(ImageSize, EveryUnitOfResolutionPlacesTheImageAtItsTrueSize) {
    std::string attach;
    for (const Source& s : kSources) {
        run(std::string("convert -size 240x180 xc:white -fill black -draw 'rectangle 20,20 120,60'"
                        " -fill red -draw 'circle 170,120 170,80' -type truecolor ") +
            s.options + " " + s.name);
        attach += std::string("GATTACH\n") + s.name + "\n";
    }
    for (int insunits : {4, 1}) {
        SCOPED_TRACE(insunits == 4 ? "millimetre drawing" : "inch drawing");
        newDrawing(insunits);
        std::string out = zwhost(attach + "GINFO\n\nsave\nquit\n");
        std::vector<Placed> images = placed();
        ASSERT_EQ(images.size(), std::size(kSources)) << out;
        const double perInch = insunits == 4 ? 25.4 : 1;
        for (size_t k = 0; k < images.size(); k++) {
            const Source& s = kSources[k];
            SCOPED_TRACE(s.name);
            EXPECT_EQ(images[k].file, s.name);
            double dpiX = s.dpiX > 0 ? s.dpiX : 300, dpiY = s.dpiY > 0 ? s.dpiY : 300;
            EXPECT_NEAR(images[k].width, 240 / dpiX * perInch, 1e-3 * perInch);
            EXPECT_NEAR(images[k].height, 180 / dpiY * perInch, 1e-3 * perInch);
        }
        // GINFO: the resolution to the hundredth (199.9996 is 200, not 199), the configured
        // one said to be a default, the scale 1.
        EXPECT_NE(out.find("Resolution: 200 dpi\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Resolution: 198.12 dpi\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Resolution: 300 dpi (the file states none: the configured default)"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("Resolution: 199 dpi"), std::string::npos) << out;
        EXPECT_EQ(out.find("Scale: 0.039"), std::string::npos) << out;
    }
}

// libtiff's reading of a TIFF's first page.
struct TiffFacts {
    uint32_t width = 0, height = 0;
    uint16_t compression = 0, bits = 0, unit = 0;
    float xres = 0, yres = 0;
};
TiffFacts tiffFacts(const std::string& file) {
    TiffFacts f;
    TIFF* t = TIFFOpen(file.c_str(), "r");
    if (!t) return f;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &f.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &f.height);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &f.compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &f.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &f.unit);
    TIFFGetField(t, TIFFTAG_XRESOLUTION, &f.xres);
    TIFFGetField(t, TIFFTAG_YRESOLUTION, &f.yres);
    TIFFClose(t);
    return f;
}

// The conversion with every answer the default: a group 4 TIFF beside the colour file, which
// stays as it was; the file written states pixels an inch; GINFO names what was written.
// A reduction saved as PNG, read back by ImageMagick, keeps 150 dpi.
TEST_F(ImageSize, ConversionsAreWrittenInTheFormatNamedAtTheirResolution) {
    run("convert -size 240x180 xc:white -fill black -draw 'rectangle 20,20 120,60' -fill red "
        "-draw 'circle 170,120 170,80' -units PixelsPerCentimeter -density 78.74 syn.png");
    run("convert -size 240x180 gradient:white-navy -fill red -draw 'circle 120,90 120,40' "
        "-depth 8 -units PixelsPerInch -density 150 photo.png");
    const std::string colourBytes = fileBytes(path("syn.png"));
    newDrawing(4);
    std::string out = zwhost("GATTACH\nsyn.png\nGACTIVE\n\n\nGINFO\n\nsave\nquit\n");
    TiffFacts f = tiffFacts(path("syn.tif"));
    EXPECT_EQ(f.width, 240u) << out;
    EXPECT_EQ(f.height, 180u);
    EXPECT_EQ(f.bits, 1);
    EXPECT_EQ(f.compression, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(f.unit, RESUNIT_INCH);
    EXPECT_NEAR(f.xres, 200, 0.01);
    EXPECT_EQ(fileBytes(path("syn.png")), colourBytes) << "the colour file is not replaced";
    EXPECT_NE(out.find("File type: TIF"), std::string::npos) << out;
    std::vector<Placed> images = placed();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].file, "syn.tif");
    EXPECT_NEAR(images[0].width, 30.48, 1e-3);

    // Named after the colour file itself, the file stays a PNG: the TIFF is not written under
    // its name (or the picture is written as a PNG, the format the name gives).
    newDrawing(4);
    out = zwhost("GATTACH\nsyn.png\nGACTIVE\n\nsyn.png\nYes\nsave\nquit\n");
    EXPECT_EQ(run("identify -format '%m' syn.png"), "PNG") << out;
    if (out.find("syn.png holds an image of another format and is not replaced") !=
        std::string::npos) {
        EXPECT_EQ(fileBytes(path("syn.png")), colourBytes) << out;
    }

    // The command line offers the reduction as the dialog does.
    newDrawing(4);
    out = zwhost("GATTACH\nphoto.png\nGACTIVE\nReduce\n16\nGSAVE\nreduced.png\nquit\nNo\n");
    std::string facts = run("identify -format '%m %x %U %k' reduced.png");
    double perCm = 0;
    char format[16] = {}, units[32] = {};
    int colours = 0;
    ASSERT_EQ(std::sscanf(facts.c_str(), "%15s %lf %31s %d", format, &perCm, units, &colours), 4)
        << facts << out;
    EXPECT_STREQ(format, "PNG");
    EXPECT_STREQ(units, "PixelsPerCentimeter"); // PNG's metre, as ImageMagick shows it
    EXPECT_NEAR(perCm * 2.54, 150, 0.02) << "not 150 a centimetre";
    EXPECT_LE(colours, 16);
}

// The reduction dialog names every colour of a photo, not the counter's limit.
TEST_F(ImageSize, ReductionDialogCountsEveryColour) {
    run("convert -size 120x90 plasma:fractal -seed 7 -depth 8 -type truecolor photo.png");
    std::string counted = run("identify -format '%k' photo.png");
    ASSERT_GT(std::atoi(counted.c_str()), 260);
    newDrawing(4);
    std::string out = zwhost("GATTACH\nphoto.png\nGACTIVE\naction reduce\ncolours cancel\nquit\n"
                             "No\n",
                             "1");
    EXPECT_NE(out.find("Colours in the image: " + std::to_string(std::atoi(counted.c_str()))),
              std::string::npos)
        << out;
}

// A fax page of 200 dpi (noise as a fax line leaves it) put into a PDF by tiff2pdf or img2pdf:
// GPDFATTACH takes the PDF at the command line and places the page at its size; the file taken
// out states 200 dpi; GPDFSAVE writes a page of the same size.
TEST_F(ImageSize, PdfPagesKeepTheirSizeThroughAttachAndSave) {
    run("convert -size 400x560 xc:white -fill black -draw 'rectangle 30,30 370,80' -draw "
        "'rectangle 30,400 200,520' -attenuate 0.2 +noise Impulse -monochrome -compress Group4 "
        "-units PixelsPerInch -density 200 fax.tif");
    run("tiff2pdf -o tiff2pdf.pdf fax.tif");
    bool img2pdf = std::system("command -v img2pdf > /dev/null 2>&1") == 0;
    if (img2pdf) run("img2pdf -o img2pdf.pdf fax.tif");
    for (std::string pdf : {"tiff2pdf", "img2pdf"}) {
        if (pdf == "img2pdf" && !img2pdf) continue;
        SCOPED_TRACE(pdf);
        newDrawing(4);
        std::string out = zwhost("GPDFATTACH\nmissing.pdf\nGPDFATTACH\n" + pdf +
                                 ".pdf\nGPDFSAVE\nout_" + pdf + ".pdf\nsave\nquit\n");
        EXPECT_NE(out.find("missing.pdf cannot be found."), std::string::npos) << out;
        std::vector<Placed> images = placed();
        ASSERT_EQ(images.size(), 1u) << out;
        EXPECT_NEAR(images[0].width, 50.8, 1e-3) << out;
        EXPECT_NEAR(images[0].height, 71.12, 1e-3);
        TiffFacts f = tiffFacts(path(pdf + "_1.tif"));
        EXPECT_EQ(f.unit, RESUNIT_INCH);
        EXPECT_NEAR(f.xres, 200, 0.01);
        EXPECT_EQ(out.find("is not written"), std::string::npos) << out;
        // The PDF program runs on its own: wait for the page.
        std::string info;
        for (int tries = 0; tries < 100; tries++) {
            int status = -1;
            info = runCommand("pdfinfo " + path("out_" + pdf + ".pdf") + " 2>&1", &status);
            if (status == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_NE(info.find("Page size:       144 x 201.6 pts"), std::string::npos) << info;
    }
}

} // namespace
