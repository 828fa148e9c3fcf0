/*
 * pcx_host_test.cpp - PCX files we write, read by the CAD host's imaging library (its own PCX
 * codec, independent of ours) to the same size and pixels.
 */
#include "rio_testutil.h"
#include "ztil.h"

#include <memory>
#include <unistd.h>

namespace {

using PcxHost = RioTest;

TEST_F(PcxHost, OurFilesReadTheSameInTheHostsCodec) {
    // 8 and 16 fill whole bytes; 1, 9, 45 and 801 leave the last byte of a row partly used (801 is
    // 100 bytes and one bit).
    for (int columns : {1, 8, 9, 16, 45, 801}) {
        SCOPED_TRACE(columns);
        const int rowCount = 11;
        Rows rows = randomRows(columns, rowCount, unsigned(columns) + 7);
        WriteResult w = writePicture(RIO_FMT_PCX, columns, rows);
        char name[] = "/tmp/riopcxhostXXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, w.bytes.data(), w.bytes.size()), ssize_t(w.bytes.size()));
        close(fd);
        const std::string path = name;
        // Widening the path character by character is enough because the name is plain ASCII.
        Ztil::Image image{Ztil::FileReadDescriptor(std::wstring(path.begin(), path.end()).c_str())};
        unlink(name);
        ASSERT_TRUE(image.isValid());
        ASSERT_EQ(image.size(), Ztil::Size(columns, rowCount));
        ASSERT_EQ(image.dataModel().dataModelType(), Ztil::DataModel::kBitonal);
        std::unique_ptr<Ztil::RowProviderInterface> provider(
            image.read(image.size(), Ztil::Offset(0, 0)));
        Ztil::DataBuffer buf(size_t(provider->bytesPerRow()));
        for (int y = 0; y < rowCount; ++y) {
            provider->getNextRow(buf);
            Row got; /* runs of ink (1) */
            // The loop goes one step past the last column, where on is false without touching the
            // buffer, so a run that reaches the right edge is closed too.
            for (int x = 0; x <= columns; ++x) {
                bool on = x < columns && (buf.data()[x >> 3] >> (7 - (x & 7)) & 1);
                // An odd count means a run is open, so a position is added only where the colour
                // changes. Ink at columns 2, 3 and 8 of 9 gives 2, 4, 8, 9: starts, and ends one
                // past the ink. A blank row gives an empty list.
                if (on != (got.size() % 2 == 1)) got.push_back(x);
            }
            EXPECT_EQ(got, rows[size_t(y)]) << "row " << y;
        }
    }
}

} // namespace
