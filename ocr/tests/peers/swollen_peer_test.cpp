/*
 * swollen_peer_test.cpp - typewritten blocks by dark copy, text the page harness does not
 * hold: the small letters whose counters the swelling filled (a blob the classifier reads as
 * a period) read as the letters they were.
 */
#include "testsupport/testpaths.h"
#include "labelocr.h"
#include "pageocr.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

const std::vector<std::string>& heldOut() {
    static const std::vector<std::string> lines = {
        "We have examined the samples of cement and sand sent on Monday and we are",
        "of the opinion that the mixture meets the terms of the contract. The second",
        "consignment is expected next week; please arrange access to the main gate,",
        "as the lorries cannot turn in the narrow lane near the pumping station.",
        "A summary of our measurements is enclosed, with some remarks on the seams."};
    return lines;
}

TEST(DarkCopy, FilledSmallLettersReadThinned) {
    struct Case {
        const char* font;
        double points;
        uint64_t seed;
        long errors; /* before the blobs were read thinned: 8 ("conaignment", "pleaae",
                        "lene"), 2 ("aeasurements") and 2 ("ceaent") */
    };
    const Case cases[] = {
        {"NimbusMonoPS-Regular.otf", 10, 303, 5},
        {"LiberationMono-Regular.ttf", 10, 202, 1},
        {"LiberationMono-Regular.ttf", 10, 303, 1},
    };
    std::string truth;
    for (const std::string& l : heldOut())
        truth += (truth.empty() ? "" : " ") + l;
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (const Case& c : cases) {
        std::string read;
        ASSERT_TRUE(poReadBlock(ours, c.font, c.points, 200, PO_SWOLLEN, c.seed, heldOut(), nullptr,
                                &read, &error))
            << error;
        EXPECT_LE(lbEditDistance(truth, read), c.errors)
            << c.font << " " << c.points << " pt, seed " << c.seed << ": [" << read << "]";
    }
    ours.unload();
}

/* A block of lines in the elite typewriter's face at 10 pt by dark copy, read at each seed
 * with no more errors than given. */
void expectEliteDarkCopy(const std::vector<std::string>& lines,
                         const std::vector<std::pair<uint64_t, long>>& cases) {
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (const auto& [seed, errors] : cases) {
        std::string truth, read;
        ASSERT_TRUE(poReadBlock(ours, "NimbusMonoPS-Regular.otf", 10, 200, PO_SWOLLEN, seed, lines,
                                &truth, &read, &error))
            << error;
        EXPECT_LE(lbEditDistance(truth, read), errors) << "seed " << seed << ": [" << read << "]";
    }
    ours.unload();
}

/* The elite typewriter's n, whose gap between the stems a dark copy closes to a ring. */
TEST(DarkCopy, EliteNsWhoseGapClosed) {
    /* the seed and the errors left; before the n was drawn so, 3 ("aod") and 2 ("planuing",
     * "towo"), and before a c whose opening the copy narrowed was read as one, two c's read o */
    expectEliteDarkCopy({"The engineer in charge of the station has signed the plans and sent",
                         "one copy on to the planning office in town, as the contractor wants",
                         "an answer soon; nine men are now on the site and the drains are done."},
                        {{13, 0}, {31, 0}});
}

/* The elite typewriter's s, whose openings a dark copy closes into a ring read as e. */
TEST(DarkCopy, EliteSsWhoseOpeningsClosed) {
    /* the seed and the errors left; before such an e was read again thinned, 3 ("ue", "ae",
     * "etairs"), 2 ("eend", "ue") and 5 ("eend", "ue", "inepectors", "eealed") */
    expectEliteDarkCopy(
        {"Please send us the results of the tests on the steel posts as soon as",
         "possible; the inspectors insist these lists be signed and sealed this week,",
         "as the masons cannot start the stairs and the access ramps until then."},
        {{3, 0}, {7, 0}, {10, 1}});
}

/* Small letters a dark copy or a fax misshapes, each held in its word: an i whose dot stood too
 * far to join it is a stem with serifs read as x ("brxdge"; by fax "Kxndly"); a speck fused on
 * an a's top raises its box, and the a scaled to it reads e ("edvise"); and a row too short to
 * weigh ("Dear Sir,") is swollen as its page's rows are ("Deer").  What must stay: a capital
 * read as a period in such a short row rises above the small letters ("Aaker"), and a fine fax's
 * thin c with a pixel of its arc above the rest is no e ("deoision"). */
TEST(DarkCopy, SmallLettersTheCopyMisshaped) {
    const std::vector<std::string> inquiry = {
        "In reply to your inquiry of the ninth, I am able to confirm that the",
        "revised drawings of the bridge abutment will be issued this afternoon.",
        "Kindly advise the site agent that the timber piles are to be inspected",
        "and that the invoice for the initial survey is still outstanding."};
    const std::vector<std::string> minutes = {
        "Minutes of the meeting held at the district office on Friday last.",
        "Present: Mr. A. Baxter, Mrs. E. Grant and Mr. T. Ellis, civil engineer.",
        "It was agreed that the drainage pipes shall be laid at a fall of 1 in 80",
        "and that the existing manhole will be raised to the finished level."};
    const std::vector<std::string> rates = {
        "Dear Sir,",
        "Further to our telephone conversation of this morning, we enclose the",
        "schedule of rates for the excavation and the concrete works at the depot.",
        "Yours faithfully,",
        "A. E. Macintyre",
        "Senior Engineer"};
    const std::vector<std::string> estimate = {
        "Dear Mrs. Baker,",
        "The revised estimate for the retaining wall is enclosed, as agreed at",
        "our meeting on Tuesday; the figures include the cost of the drainage.",
        "Yours faithfully,",
        "P. G. Ashdown",
        "Resident Engineer"};
    const std::vector<std::string> tender = {
        "Gentlemen,", "We acknowledge receipt of the sealed tender documents for the sewage",
        "works at Elmfield and will advise you of the decision in due course.", "Sincerely yours,",
        "M. E. Fielding, Senior Estimator"};
    struct Case {
        const char* font;
        int scanner;
        uint64_t seed;
        const std::vector<std::string>* lines;
        const char* held;
    };
    const Case cases[] = {
        {"NimbusMonoPS-Regular.otf", PO_SWOLLEN, 101, &inquiry, " bridge "},
        {"NimbusMonoPS-Regular.otf", PO_FAX_STANDARD, 101, &inquiry, " Kindly "},
        {"FreeMono.ttf", PO_SWOLLEN, 101, &inquiry, " Kindly advise "},
        {"FreeMono.ttf", PO_SWOLLEN, 101, &minutes, " the drainage "},
        {"NimbusMonoPS-Regular.otf", PO_SWOLLEN, 22, &rates, " Dear Sir, "},
        {"NimbusMonoPS-Regular.otf", PO_SWOLLEN, 303, &estimate, " Dear Mrs. Baker, "},
        {"FreeMono.ttf", PO_FAX_FINE, 202, &tender, " the decision "},
    };
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (const Case& c : cases)
        EXPECT_EQ(poMissingIn(ours, c.font, 10, 200, c.scanner, c.seed, *c.lines, {c.held}), "")
            << c.font << " scanner " << c.scanner << " seed " << c.seed;
    ours.unload();
}

} // namespace
