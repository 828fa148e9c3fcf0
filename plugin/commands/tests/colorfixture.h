// Shared by the colour image tests: pictures given as one value a pixel, kept in memory by
// the stand-in host, and a drawing with definitions and entities that show them.
#ifndef ZELRAST_COMMANDS_COLORFIXTURE_H
#define ZELRAST_COMMANDS_COLORFIXTURE_H

#include "frametest.h"
#include "zcimage.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Rows of a picture given as one value a pixel (a bit, a byte or a packed colour).
class ValueRows : public Ztil::RowProviderInterface {
  public:
    // The model is cloned so that the provider does not depend on how long the caller's model
    // lives. The values run row by row and must number w * h, since getNextRow indexes them
    // without a check.
    ValueRows(const Ztil::DataModel& model, int w, int h, std::vector<uint32_t> values)
        : mModel(model.clone()), mSize(w, h), mValues(std::move(values)) {}
    void getNextRow(Ztil::DataBuffer& row) override {
        int bits = Ztil::DataModel::bitsPerPixel(mModel->bitsPerPixel());
        // The one-bit branch only ORs set bits in, so the row must start at zero; this also clears
        // the padding after the last pixel.
        std::memset(row.data(), 0, row.size());
        for (int x = 0; x < mSize.width; x++) {
            uint32_t v = mValues[(size_t)mY * (size_t)mSize.width + (size_t)x];
            // One-bit pixels start at the high bit: pixel 10 lands in byte 1 under the mask 0x80
            // >> 2, which is 0x20. A depth other than 1 or 8 is stored as the four bytes of the
            // packed value.
            if (bits == 1)
                row.data()[x >> 3] |= (uint8_t)(v ? 0x80 >> (x & 7) : 0);
            else if (bits == 8)
                row.data()[x] = (uint8_t)v;
            else
                std::memcpy(row.data() + 4 * x, &v, 4);
        }
        mY++;
    }
    int numRowsRemaining() const override { return mSize.height - mY; }
    const Ztil::Size& size() const override { return mSize; }
    const Ztil::DataModel& dataModel() const override { return *mModel; }
    bool isValid() const override { return true; }

  private:
    std::unique_ptr<Ztil::DataModel> mModel;
    Ztil::Size mSize;
    std::vector<uint32_t> mValues;
    int mY = 0;
};

inline Ztil::Image* pictureOf(const Ztil::DataModel& model, int w, int h,
                              std::vector<uint32_t> values) {
    // The picture is created at the model's own depth, and the paste at the origin covers it
    // completely, so no background pixel remains.
    auto* picture =
        new Ztil::Image(Ztil::Size(w, h), model, Ztil::ImagePixel(model.bitsPerPixel()));
    picture->paste(new ValueRows(model, w, h, std::move(values)), Ztil::Offset(0, 0));
    return picture;
}

inline uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) {
    return Ztil::RgbColor(r, g, b).packed();
}

class ColorImageTest : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        loadTables();
        ASSERT_TRUE(newInchDrawing());
    }

    // A definition with the entity that shows it; its picture given (kept in memory) or read
    // from the file.  Answers the entity.
    ZcDbObjectId attach(Ztil::Image* picture, const std::wstring& activeName,
                        const std::wstring& sourceFile = L"") {
        ZcDbDatabase* db = host->database();
        ZcDbObjectId dictId;
        EXPECT_EQ(ZcDbRasterImageDef::createImageDictionary(db, dictId), Zcad::eOk);
        auto* def = new ZcDbRasterImageDef;
        ZcDbDictionary* dict = nullptr;
        EXPECT_EQ(zcdbOpenObject(dict, dictId, ZcDb::kForWrite), Zcad::eOk);
        // The number rises with every call, so a second picture in one test gets its own key
        // instead of replacing the first. setAt also fills defId, so openDef reaches the
        // definition attached last.
        EXPECT_EQ(dict->setAt((L"image" + std::to_wstring(++mImages)).c_str(), def, defId),
                  Zcad::eOk);
        dict->close();
        if (picture) {
            EXPECT_EQ(def->setImage(picture), Zcad::eOk);
        }
        // The path must stand before load, which reads the file. A picture given in memory skips
        // this step and leaves the source path empty.
        if (!sourceFile.empty()) {
            EXPECT_EQ(def->setSourceFileName(sourceFile.c_str()), Zcad::eOk);
            EXPECT_EQ(def->load(), Zcad::eOk);
        }
        if (!activeName.empty()) {
            EXPECT_EQ(def->setActiveFileName(activeName.c_str()), Zcad::eOk);
        }
        def->close();
        ZcDbBlockTable* bt = nullptr;
        ZcDbBlockTableRecord* ms = nullptr;
        EXPECT_EQ(db->getBlockTable(bt, ZcDb::kForRead), Zcad::eOk);
        EXPECT_EQ(bt->getAt(ZCDB_MODEL_SPACE, ms, ZcDb::kForWrite), Zcad::eOk);
        bt->close();
        auto* image = new ZcDbRasterImage;
        image->setDatabaseDefaults(db);
        EXPECT_EQ(image->setImageDefId(defId), Zcad::eOk);
        ZcDbObjectId id;
        EXPECT_EQ(ms->appendZcDbEntity(id, image), Zcad::eOk);
        ms->close();
        // Ten units wide and five high at (2, 3): a picture five pixels wide gets two units a
        // pixel.
        EXPECT_TRUE(image->setOrientation(ZcGePoint3d(2, 3, 0), ZcGeVector3d(10, 0, 0),
                                          ZcGeVector3d(0, 5, 0)));
        image->close();
        return id;
    }
    ZcDbObjectId attachPicture(Ztil::Image* picture, const std::wstring& activeName = L"") {
        return attach(picture, activeName);
    }

    // The definition opened for write (closed by the caller).
    ZcDbRasterImageDef* openDef() {
        // It stays null when the open fails, for instance while the definition is still open
        // elsewhere, and EXPECT lets the test go on, so tests that probe for a leftover open check
        // the pointer first.
        ZcDbRasterImageDef* def = nullptr;
        EXPECT_EQ(zcdbOpenObject(def, defId, ZcDb::kForWrite), Zcad::eOk);
        return def;
    }

    ZcDbObjectId defId;
    int mImages = 0;
};

#endif
