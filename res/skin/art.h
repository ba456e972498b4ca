#pragma once
// The painters of the skin pictures. Each draws one whole picture (all frames of a strip) onto a
// canvas already made at the picture's size.
#include "res/skin/canvas.h"

namespace skin {

// Backgrounds.
void PaintMainBackground(Canvas& c);     // the main window: rounded panel, shadow around it
void PaintTopBackground(Canvas& c);      // the progress window
void PaintTopBackgroundDawn(Canvas& c);  // its alternative, chosen by the product data file
void PaintMessageBackground(Canvas& c);  // the message box

// Controls; button strips hold normal, hover and pressed frames and no caption.
void PaintPrimaryButton(Canvas& c);    // coral
void PaintFarewellButton(Canvas& c);   // teal
void PaintSecondaryButton(Canvas& c);  // outlined, for grey captions
void PaintCheckBox(Canvas& c);         // 8 frames: unchecked then checked, each normal/hover/pressed/disabled
void PaintProgressTrack(Canvas& c);
void PaintCloseGlyph(Canvas& c);
void PaintMinimizeGlyph(Canvas& c);

// Pictures and animations.
void PaintLogoDrawIn(Canvas& c);  // the start animation, frames of the logo appearing
void PaintLogo(Canvas& c);        // its last frame alone
void PaintUninstalling(Canvas& c);
void PaintFinished(Canvas& c);
void PaintFinishedStill(Canvas& c);
void PaintQuestionnaire(Canvas& c);
// The product logo, size px wide, centred at (cx, cy); progress 0..1 draws it in.
void DrawLogo(cairo_t* cr, double cx, double cy, double size, double progress);

// A tick mark in the square (x, y, s, s); progress 0..1 draws it in.
void DrawTick(cairo_t* cr, double x, double y, double s, double width, double progress);

// Pictures the resources carry but no window shows.
void PaintPlaceholder(Canvas& c, int id);

}  // namespace skin
