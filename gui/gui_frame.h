// The frame of a gui window: border, title line and gadgets, drawn by the
// library in the frame characters chosen at start-up.
#pragma once

#include <cstdint>

#include "gui/gui_window.h"

constexpr int kGUIFrameCharCount = 30;
constexpr int kGUIDrawingChars = 56;

// Entries of a frame style, in the order the style tables store them.
enum GUIFramePiece : uint8_t {
    GUIFTitleFill, GUIFTopLeft, GUIFLeft, GUIFBottomLeft, GUIFBottom, GUIFBottomRight, GUIFRight,
    GUIFTopRight, GUIFJointA, GUIFJointB, GUIFTitleLeft, GUIFTitleRight, GUIFGadgetLeft,
    GUIFGadgetRight, GUIFTitleSpacer, GUIFSystemMark, GUIFMaximiseMark, GUIFMinimiseMark,
    GUIFRestoreMark, GUIFHBarBack, GUIFVBarBack, GUIFLeftArrow, GUIFRightArrow, GUIFUpArrow,
    GUIFDownArrow, GUIFThumb, GUIFPieceCount,
};

// Frame characters by number, as the drawing calls name them.
enum GUIFrameCharIndex : uint8_t {
    GUICharVertical = 3, GUICharHorizontal = 4, GUICharLeftHalfBlock = 9, GUICharRightHalfBlock = 10,
    GUICharUpperHalf = 11, GUICharFullBlock = 22,
};

// Chooses the frame characters (the box-drawing set; double-byte text is off).
void GUISelectFrameChars();
uint8_t GUIFrameChar(int n);
uint8_t GUIDrawingChar(int n);
// Draws what the window's state flags ask of its frame and clears them.
void GUIDrawFrame(GUIWindow *w);
bool GUIIsCurrentWindow(const GUIWindow *w);
