/*
 * attributes.h - attribute texts met by the entity walker: attribute definitions and the
 * attributes that follow a block reference, burnt through temporary copies in model space.
 *
 * Every result is 0 when done (or nothing had to be done) and 2 when something failed; the
 * walker goes on either way.  A chain places the texts of a block walked in place (null at the
 * top level of the drawing); the pen width is the walker's, which it chooses again for the copy.
 */
#ifndef ZELRAST_RASTERIZE_ATTRIBUTES_H
#define ZELRAST_RASTERIZE_ATTRIBUTES_H

#include "rasterize/xform.h"
#include "zcbase.h"

#include <cstdint>

class ZcDbEntity;
class ZcDbMText;
class ZcDbText;
class ZcRxClass;

// An attribute definition's text: its value, else its tag.  Inside a block only constant
// definitions are burnt; invisible ones never.
int RasterizeAttdefText(const zds_name entity, const XformChain* chain, int32_t width);

// The visible attributes with text of a block reference.  The reference is hidden with its
// attributes while they are burnt and shown again on every way out.
int RasterizeBlockAttributes(const zds_name entity, const XformChain* chain, int32_t width);

// Burns a copy of the free-standing MText (which it deletes) with the override as contents
// when one is given.
int RasterizeTempMTextCopy(ZcDbMText* source, const wchar_t* overrideText, const XformChain* chain);
// Burns a TEXT copy of the open TEXT or attribute (which it closes).
int RasterizeTempTextCopy(ZcDbText* source, const wchar_t* overrideText, const XformChain* chain,
                          int32_t width);

// Moves the open copy by the chain, closes it and burns it.
int RasterizeTextObject(ZcDbText* object, const XformChain* chain, int32_t width);
int RasterizeMTextObject(ZcDbMText* object, const XformChain* chain);

// The entity opened for reading when it is of the class (or derived from it); else null after
// prompt 745, 746 or 1201.  The caller closes it.
ZcDbEntity* OpenEntityOfClass(const zds_name entity, ZcRxClass* wanted);

#endif
