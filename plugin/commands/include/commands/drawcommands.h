/*
 * drawcommands.h - the bodies that draw new black strokes into the active raster image, and
 * those that change a stroke already there.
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

int Cmd_GLINE();
int Cmd_GLINE2();
int Cmd_GARC();
int Cmd_GCIRCLE();
int Cmd_GRECTANGLE();
int Cmd_GROTRECTANGLE();

// Changing a raster stroke: the user gives the stroke roughly (GCLINE a line, GCARC an arc
// through three points, GCCIRCLE a circle through three, GCCIRCLE2P a circle on two), the
// engine fits the raster stroke under it, the user changes the fitted shape (a new end, a new
// second and end point, a new radius), and the stroke is redrawn with the measured width.
// Repeated until the stroke question is refused (1); 0 without an image or pick image.
int Cmd_GCLINE();
int Cmd_GCARC();
int Cmd_GCCIRCLE();
int Cmd_GCCIRCLE2P();
// One change of a line, arc or circle chosen by keyword; 1 after a change and Enter, 0 on
// cancel or an engine refusal.
int Cmd_GCHANGE();
// A parallel copy of a raster line, arc or circle at a distance or through a point, for each
// stroke given until the stroke question is refused or Enter (1); 0 on cancel, a refused
// distance, side or through point, or an engine refusal of the pick.  The distance (-1: through
// a point) and the shape are offered again for the life of the process.
int Cmd_GOFFSET();

#endif
