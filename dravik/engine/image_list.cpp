// Display names and the sort order of the image list.
#include "dravik/engine/image_list.h"

#include <cstddef>

#include "dravik/h/name_lists.h"
#include "dravik/h/prog_load.h"
#include "hosting/dip_manager.h"

namespace {
// The head of the list when the sort began: the program's own image.
const ImageEntry *g_sort_head = nullptr;
}  // namespace

const char *ImageDisplayName(const ImageEntry *image, bool force) {
    if (image->dip_image == 0 && !force) return "";
    return image->symbol_file != nullptr ? image->symbol_file : image->name;
}

int CompareImages(const void *a, const void *b) {
    const auto *x = static_cast<const ImageEntry *>(a);
    const auto *y = static_cast<const ImageEntry *>(b);
    if (x == g_sort_head) return -1;
    if (y == g_sort_head) return 1;
    return static_cast<int>(DIPModPriority(x->dip_image)) - static_cast<int>(DIPModPriority(y->dip_image));
}

void SortImageList() {
    g_sort_head = ImageList();
    void *head = SortLinkedList(ImageList(), offsetof(ImageEntry, next), CompareImages);
    SetImageList(static_cast<ImageEntry *>(head));
    g_sort_head = nullptr;
}
