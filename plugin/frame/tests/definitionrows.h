// The rows of a bitonal image definition's picture as the CAD host holds it, ceil(width / 8)
// bytes each: what the tests compare with the engine's picture and with independent readers.
#ifndef ZELRAST_FRAME_TESTS_DEFINITIONROWS_H
#define ZELRAST_FRAME_TESTS_DEFINITIONROWS_H

#include "zcimage.h"
#include "ztil.h"

#include <cstdint>
#include <memory>
#include <vector>

inline std::vector<std::vector<uint8_t>> DefinitionRows(ZcDbObjectId defId) {
    std::vector<std::vector<uint8_t>> rows;
    ZcDbRasterImageDef* d = nullptr;
    if (zcdbOpenObject(d, defId, ZcDb::kForWrite) != Zcad::eOk) return rows;
    Ztil::Image* picture = nullptr;
    if (d->openImage(picture) == Zcad::eOk && picture) {
        std::unique_ptr<Ztil::RowProviderInterface> p(
            picture->read(picture->size(), Ztil::Offset(0, 0)));
        Ztil::DataBuffer buffer((size_t)p->bytesPerRow());
        for (int y = 0; y < picture->size().height; y++) {
            p->getNextRow(buffer);
            rows.emplace_back(buffer.data(), buffer.data() + (picture->size().width + 7) / 8);
        }
        d->closeImage();
    }
    d->close();
    return rows;
}

#endif
