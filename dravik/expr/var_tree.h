// The variables model behind the Locals, Watches and File Variables
// windows: per window a tree of nodes, each an expression, a member, an
// element or a pointer's target, evaluated on the expression stack. It
// decides what can be opened, what each row shows, and follows the scope
// of the program as it runs; a window only draws the rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/address.h"

struct VarTypeDisplay;

enum VarNodeKind : uint8_t {
    kVarExpression = 0,
    kVarMember = 1,
    kVarElement = 2,
    kVarBaseClass = 3,
    kVarTarget = 4,
};

enum VarNodeFlag : uint16_t {
    kVarStale = 0x02,
    kVarCharPointer = 0x08,
    kVarTypeRecorded = 0x10,
    kVarRange = 0x40,
    kVarTextValid = 0x80,
    kVarMarkValid = 0x100,
    kVarValueChanged = 0x200,
    kVarOnTop = 0x400,
    kVarOnTopValid = 0x800,
};

// What a window draws in a row's margin.
enum VarTreeMark : uint8_t {
    kMarkNone = 0,
    kMarkOpen = 1,
    kMarkCanOpen = 2,
    kMarkPointerClosed = 3,
    kMarkPointerOpen = 4,
    kMarkPointerDead = 5,
    kMarkBaseShown = 6,
    kMarkBaseHidden = 7,
};

enum VarScopeKind : unsigned { kVarScopeLocals = 2, kVarScopeFile = 3 };

enum VarTreeFlag : uint8_t { kVarTreeExpandThis = 0x08 };

struct VarNode {
    VarNode *next;
    VarNode *parent;  // null for a top-level node
    VarNode *shown;   // the children while open
    VarNode *saved;   // the children kept while closed
    char *value_text;
    uint32_t generation;
    int32_t element_index;
    uint8_t tree_mark;
    uint8_t kind;
    uint8_t value_kind;  // the reader's type kind of the last evaluation
    uint8_t member_attributes;
    uint8_t format;
    uint16_t flags;
    VarTypeDisplay *display;
    char *type_name;     // the structure's type name once recorded
    uint8_t type_tag;    // its tag kind (4 struct, 5 class, 6 union, 7 enum; 0 none)
    char *text;          // the expression (top level) or the member's name
    uint8_t *symbol;     // the member's symbol handle
};

struct VarScopeBlock;

struct VarTree {
    uint32_t generation;
    VarNode *top;  // the top-level nodes
    uint8_t flags;
    // A scope tree: the blocks shown so far, and the one shown now.
    VarScopeBlock *blocks;
    VarScopeBlock *current;
};

void VarTreeInit(VarTree *tree);
void VarTreeFini(VarTree *tree);
// Appends a top-level node for the expression; with expand_now it is
// evaluated and opened at once.
VarNode *VarTreeAddExpr(VarTree *tree, const char *text, bool expand_now);
void VarTreeDeleteRoot(VarTree *tree, VarNode *node);
// Locals (the innermost block scope at the execution point, then the
// scopes around it) or file scope (the module): rebuilds the top-level
// nodes when the scope changed; true when something changed.
bool VarTreeUpdateScope(VarTree *tree, VarScopeKind kind);

// The start of the scope a scope tree shows; false when it shows none.
bool VarTreeScopeStart(const VarTree *tree, AddressRecord *start);

// Rows in display order (pre-order through open nodes).
size_t VarTreeShownCount(VarTree *tree);
VarNode *VarTreeShownAt(VarTree *tree, size_t row);
void VarTreeInvalidate(VarTree *tree);
// Re-evaluates the rows; notify is called for each row whose mark or value
// text changed (or changed at the refresh before).
void VarTreeRefreshRows(VarTree *tree, void (*notify)(VarNode *node, size_t row, void *data), void *data);

// Opens a node: a structure into its members, an array into its elements
// (first..last when last >= first, else its bounds, at most 1000), a
// pointer into its target. False (the reason in VarLastError) when it
// cannot be opened.
bool VarNodeExpand(VarNode *node, int32_t first, int32_t last);
void VarNodeCollapse(VarNode *node);
bool VarNodeIsOpen(const VarNode *node);
const char *VarNodeValueText(VarNode *node);
// The type text into the buffer: the type's name with its tag word.
void VarNodeTypeText(VarNode *node, char *buffer, size_t size);
uint8_t VarNodeTreeMark(VarNode *node);
// The node's full expression (nameOnly: the short name of its row), in a
// shared buffer; null with "Expression is too long to evaluate" in
// VarLastError when it passes 512 characters.
const char *VarNodeFullExprText(VarNode *node, bool name_only);
// Assigns the value text to the node's expression, as the ASsign command.
bool VarNodeAssign(VarNode *node, const char *value);
unsigned VarNodeRadix(const VarNode *node);
// The text of the last error or notice the model met.
const char *VarLastError();

// The type display settings of a node's structure type (shared by every
// node of that type).
void VarNodeSetHexFormat(VarNode *node, bool on);
void VarNodeSetDecimalFormat(VarNode *node, bool on);
void VarNodeSetCharFormat(VarNode *node, bool on);
void VarNodeSetStringFormat(VarNode *node, bool on);
void VarNodeSetPointerFormat(VarNode *node, bool on);
void VarNodeSetClassFilter(VarNode *node, uint8_t filter);
void VarNodeToggleClassFilter(VarNode *node, uint8_t bits);
// Whether the class filter that rules the node's members hides any of bits.
bool VarNodeTestClassFilter(const VarNode *node, uint8_t bits);
bool VarNodeDisplayIsStruct(const VarNode *node);
// The locals tree also shows the object "this" points to.
void VarTreeSetExpandThis(VarTree *tree, bool on);
bool VarTreeExpandThis(const VarTree *tree);
void VarNodeSetOnTop(VarNode *node, bool on);
bool VarNodeOnTop(const VarNode *node);

// What a window's popup and its Modify need to know of a node's value,
// worked out in one evaluation of the node.
struct VarNodeFacts {
    bool evaluated;        // the node's path evaluated without error
    uint8_t type_kind;     // the reader's type kind of the value
    bool pointer;          // a pointer or address
    bool aggregate;        // a structure or an array
    bool indexable;        // an array or a pointer: can be opened over a range
    bool memory_location;  // the value lies in one piece of the program's memory
    bool followable;       // a pointer whose target reads
};
void VarNodeExamine(VarNode *node, VarNodeFacts *facts);
// Opens a closed node or closes an open one; false when it cannot open.
bool VarNodeToggleExpand(VarNode *node);
// Puts a new top-level node for the text in place of the node (which is
// freed); the new node.
VarNode *VarTreeReplaceRootExpr(VarTree *tree, VarNode *node, const char *text);
// The sibling shown after the node, or null.
VarNode *VarNodeNextShownMember(const VarNode *node);
// Levels above the node up to the top level (0 for a top-level node); the
// base-class parts among them into *base_levels when it is not null.
unsigned VarNodeDepth(const VarNode *node, unsigned *base_levels);
// The index range of the node's first dimension: an array's bounds, 0..0
// for a pointer. False for anything else.
bool VarNodeIndexRange(VarNode *node, int32_t *low, int32_t *high);
// Forgets the cached value texts and marks of every node, so that the next
// refresh works them out again (the changed-value highlight stays).
void VarTreeClearValueMarks(VarTree *tree);
// A new program: the scope blocks are dropped, expressions kept and
// evaluated again on their next row.
void VarTreeResetForProgram(VarTree *tree);
// Gives back the kept children of closed nodes and the scope blocks not
// shown; true when anything was freed.
bool VarTreeReleaseMemory(VarTree *tree);

// The window actions on a node's full expression. Errors are shown as a
// command's errors are; each answers false when it did nothing.
// A watch of the node's expression in the Watches window.
bool VarNodeInspect(VarNode *node);
// A break point (code) or watch point (data) on the node's expression.
bool VarNodeSetBreak(VarNode *node);
// The memory where the value lives.
bool VarShowLocationInMemory(VarNode *node);
// The memory a pointer value points to.
bool VarShowPointeeInMemory(VarNode *node);
// The source or assembly at the code a pointer value points to.
bool VarShowPointeeCode(VarNode *node);
