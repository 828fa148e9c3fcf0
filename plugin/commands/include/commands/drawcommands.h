/*
 * drawcommands.h - the bodies that draw new black strokes into the active raster image.
 *
 * Each shape is rasterised inside one engine rasterising bracket (ink 1); with the current
 * record's hybrid switch on, the same shape in drawing units is also added to the drawing as
 * an entity (width 0, no colour of its own, the current layer).  The width is asked once per
 * command and remembered, in drawing units, for the next one.
 */
#ifndef ZELRAST_COMMANDS_DRAWCOMMANDS_H
#define ZELRAST_COMMANDS_DRAWCOMMANDS_H

// The width question: 1 with the width in pixels (at most 100), 0 when refused or when no
// image could be made active.  Offers the last width, or the configured rasterising width
// while none was used.
int AskDrawingWidth(double* pixels);
// Stores the pixel width as the last drawing width; the width in drawing units.
double RememberDrawingWidth(double pixels);
// The last drawing width back to 0 (the installer's fresh state).
void ResetDrawingWidth();

int Cmd_GLINE();
int Cmd_GLINE2();
int Cmd_GARC();
int Cmd_GCIRCLE();
int Cmd_GRECTANGLE();
int Cmd_GROTRECTANGLE();

// The installer's rows for the bodies above.
void InstallDrawCommands();

#endif
