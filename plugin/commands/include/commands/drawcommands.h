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

#include "commands/commandcontext.h"

// The width question on the active image: 1 with the width in pixels (at most 100), 0 when
// refused.  Offers the last width, or the configured rasterising width
// while none was used.
int AskDrawingWidth(const CommandContext& context, double* pixels);
// Stores the pixel width as the last drawing width; the width in drawing units.
double RememberDrawingWidth(const CommandContext& context, double pixels);

int Cmd_GLINE(const CommandContext& context);
int Cmd_GLINE2(const CommandContext& context);
int Cmd_GARC(const CommandContext& context);
int Cmd_GCIRCLE(const CommandContext& context);
int Cmd_GRECTANGLE(const CommandContext& context);
int Cmd_GROTRECTANGLE(const CommandContext& context);

// Changing a raster stroke: the user gives the stroke roughly (GCLINE a line, GCARC an arc
// through three points, GCCIRCLE a circle through three, GCCIRCLE2P a circle on two), the
// engine fits the raster stroke under it, the user changes the fitted shape (a new end, a new
// second and end point, a new radius), and the stroke is redrawn with the measured width.
// Repeated until the stroke question is refused (1); 0 without an image or pick image.
int Cmd_GCLINE(const CommandContext& context);
int Cmd_GCARC(const CommandContext& context);
int Cmd_GCCIRCLE(const CommandContext& context);
int Cmd_GCCIRCLE2P(const CommandContext& context);
// One change of a line, arc or circle chosen by keyword; 1 after a change and Enter, 0 on
// cancel or an engine refusal.
int Cmd_GCHANGE(const CommandContext& context);
// A parallel copy of a raster line, arc or circle at a distance or through a point, for each
// stroke given until the stroke question is refused or Enter (1); 0 on cancel, a refused
// distance, side or through point, or an engine refusal of the pick.  The distance (-1: through
// a point) and the shape are offered again for the life of the process.
int Cmd_GOFFSET(const CommandContext& context);

#endif
