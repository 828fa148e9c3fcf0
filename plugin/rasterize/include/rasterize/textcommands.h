/*
 * textcommands.h - the raster text commands: GTEXT writes new text at a point, GCTEXT
 * replaces the raster text of a rotated rectangle, GHTEXT edits a TEXT or MTEXT lying over
 * the raster and burns it in place of the raster under it.
 */
#ifndef ZELRAST_RASTERIZE_TEXTCOMMANDS_H
#define ZELRAST_RASTERIZE_TEXTCOMMANDS_H

// The command bodies: 1 done, 0 not done (refused, cancelled or failed).
int Cmd_GTEXT();
int Cmd_GCTEXT();
int Cmd_GHTEXT();

#endif
