/*
 * nativeimages.h - scans in the system's own raster formats, which the host cannot display:
 * TIFF copies written beside them (at drawing load, after a command that attached one, and
 * on demand), the import of such a file, and the export of the active image into one of the
 * system's formats.
 *
 * A copy is named by the source's full path with ".TIF" appended; the source file is never
 * changed, and a definition is repointed only after its copy was written completely.
 * Results are 1 (done) or 0 unless a line says otherwise.
 */
#ifndef ZELRAST_BRIDGE_NATIVEIMAGES_H
#define ZELRAST_BRIDGE_NATIVEIMAGES_H

#include "bridge/bridge.h"
#include "frame/filetypes.h"
#include "rio.h"
#include "zcimage.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The extensions of the system's own formats, compared without regard to case.
extern const wchar_t* const kNativeRasterExtensions[16];
int IsNativeRasterExtension(const wchar_t* extension);
// Neither embedded nor of a native file type; with an empty file type the source name must
// end in '.' and a native extension (a '.' in the first position does not count).
int IsNativeImageDef(const ZcDbRasterImageDef* def);
// The number of native definitions in the working drawing's image dictionary; their ids are
// appended to list when given.  0 without a dictionary.
int IsmCollectNativeDefs(ZcDbObjectIdArray* list);

// Asks (with ask 1), converts the definition's active file and repoints the definition and
// its editable entities to the copy; 1 when the definition now refers to the copy.
int IsmConvertNativeDef(ZcDbObjectId def, int ask);

#endif
