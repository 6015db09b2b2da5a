// The register windows: one module shows any register set of the active
// architecture (CPU, floating point, MMX, XMM) as a grid of label and value
// pieces laid out by the architecture's display pieces.
#pragma once

#include <cstdint>

#include "aui/aui.h"
#include "dig/mad.h"

// Register classes, as the architecture's register-set walk names them.
enum RegisterClass : uint8_t {
    kRegClassCpu = 1,
    kRegClassFpu = 4,
    kRegClassMmx = 8,
    kRegClassXmm = 16,
};

struct RegisterPieceInfo {
    bool changed;  // the value differed from the previous machine state
    const MadRegInfo *reg;  // null: a label-only piece
    MadTypeHandle type;
    uint16_t valueWidth;  // user units, with the blank after it
    uint16_t labelWidth;
    uint8_t maxValueChars;
};

struct RegisterColumn {
    uint16_t labelX, valueX;
};

// Longest label or value text a piece shows.
inline constexpr int kRegisterTextSize = 512;

struct RegisterWindowData {
    const MadRegSet *set;
    uint8_t columns, rows, pieces;
    RegisterPieceInfo *pieceTable;
    RegisterColumn *columnTable;
    GUIMenuItem *popup;
    uint16_t toggleCount;
    uint8_t registerClass;
    char text[kRegisterTextSize + 2];
    char title[kRegisterTextSize + 16];
};

// The register set of a class in the active architecture; null when it has none.
const MadRegSet *RegSetOfClass(uint8_t register_class);

// A window of the class showing the register set; null when the
// architecture has no set of that class.
AUIWindow *OpenRegisterWindowOf(uint8_t register_class, uint8_t window_class);

// Lays the window out again: pieces, columns, rows and title. False when the
// architecture has no set of the window's class.
bool RegisterWindowLayout(AUIWindow *w);
// The callbacks every register window has (for tests).
const AUIWindowInfo *RegisterWindowInfo();

// After the register display options of a set changed: every register
// window of the class is laid out again and repainted.
void ApplyRegisterOptions();
void ApplyFPUOptions();
void ApplyMMXOptions();
void ApplyXMMOptions();
