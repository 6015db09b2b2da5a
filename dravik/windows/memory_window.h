// The memory windows: one module shows a stretch of bytes as rows of items
// of an architecture memory type, in three variants sharing every callback
// and the record: the Memory window, the Stack window (anchored at the
// stack pointer, one item per row, the stack and frame pointer rows named)
// and the binary file view (a file's bytes at file offsets).
#pragma once

#include <cstdint>

#include "aui/aui.h"
#include "dig/address.h"
#include "dig/mad.h"
#include "dravik/windows/data_window_items.h"

struct MemoryFollowEntry {
    MemoryFollowEntry *next;
    AddressRecord home, start;
    uint32_t currentOffset;
    uint32_t sizeLimit;
    char *followExpression;
    uint8_t flags;  // kFollowHadCurrent
};
inline constexpr uint8_t kFollowHadCurrent = 0x01;

enum MemoryWindowFlags : uint8_t {
    kMemoryFileView = 0x01,
    kMemoryStack = 0x02,
};

// The file a binary view shows: the first byte shown and the size.
struct MemoryFileView {
    int handle;
    uint32_t offset;
    uint32_t size;
};

struct MemoryWindowData {
    AddressRecord start;  // first byte shown (unused by a file view)
    AddressRecord home;
    MemoryFileView file;
    uint8_t *data;
    uint32_t bytesRead;
    uint32_t dataSize;
    char *followExpression;
    MemoryFollowEntry *followChain;
    uint16_t itemsPerRow, itemSize, itemWidth;
    uint32_t sizeLimit;  // 0: none; else nothing at or past this byte shows
    uint16_t typeIndex;
    uint16_t addressColumn;  // user units
    int32_t frameOffset, stackOffset;
    int lastCurrentRow;
    uint16_t lastCurrentItem;  // 1-based
    uint16_t twinPiece;
    MadTypeHandle requestedType;  // kMadNoType: the default
    uint8_t flags;
    uint32_t typeTables;  // the type tables' build the type index is of
    char text[520];
    char title[520];
};

// The architecture's memory types (built at the first use or by
// BuildMemoryTypeMenu, and again when another architecture is active) and
// the index of the byte type among them.
int MemoryTypeCount();
const MemoryType *MemoryTypeAt(int index);
int ByteTypeIndex();
void BuildMemoryTypeMenu();
void FreeMemoryTypeMenu();
// The Stack window's item type: the architecture's default integer at the
// stack pointer.
MadTypeHandle StackItemType();

// A Memory window at the address with the machine type (kMadNoType: the
// byte type); null (error shown) when the address cannot be read.
AUIWindow *OpenMemoryWindowAt(MadTypeHandle type, const AddressRecord &address);
// The same for the show services: type -1 is the default type.
AUIWindow *OpenMemoryWindow(int type, const AddressRecord &address);
// The Examine command's window: memory at the address in the machine type,
// the follow expression kept for "&Repeat" (count: unused, the window shows
// what fits).
void OpenMemoryViewFromEngine(const AddressRecord &address, uint32_t type, const char *follow, unsigned count);
// A binary view of an open file (the View command's binary option).
AUIWindow *OpenBinaryFileView(const char *title, int file_handle);
// Moves an open Memory window to the address (as its Address action does);
// false when the address cannot be read.
bool MemoryWindowShowAddress(AUIWindow *w, const AddressRecord &address);

// For tests and the stack window: the shared callbacks and the record's
// set-up.
const AUIWindowInfo *MemoryWindowInfo();
const AUIWindowInfo *StackWindowInfo();
const AUIWindowInfo *FileViewWindowInfo();
MemoryWindowData *NewMemoryWindowData(const AddressRecord &address, MadTypeHandle type, uint8_t flags);
AUIWindow *CreateMemoryVariant(const char *title, const AUIWindowInfo *info, uint8_t window_class,
                               MemoryWindowData *data, const char *icon);
// Re-reads the bytes of the visible rows (a Stack window first goes back
// to the stack pointer).
void MemoryWindowRead(AUIWindow *w);
// Runs a popup action of the window on the current item.
void MemoryWindowAction(AUIWindow *w, int id);
// The title of a Memory or Stack window after its first retitle.
void MemoryWindowTitle(MemoryWindowData *d);

// Popup ids.
enum MemoryMenuId : int {
    kMemMenuModify = 901,
    kMemMenuBreakOnWrite = 902,
    kMemMenuNearFollow = 903,
    kMemMenuFarFollow = 904,
    kMemMenuSegmentFollow = 905,
    kMemMenuCursorFollow = 906,
    kMemMenuRepeat = 907,
    kMemMenuPrevious = 908,
    kMemMenuHome = 909,
    kMemMenuLeft = 910,
    kMemMenuRight = 911,
    kMemMenuAddress = 912,
    kMemMenuAssembly = 913,
    kMemMenuType = 914,
    kMemMenuFirstType = 915,
};
