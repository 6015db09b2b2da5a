// Image-relative addresses: an address as the offset from its image's load
// base (the lowest address of the image's lowest loaded segment), so that it
// survives the image being loaded elsewhere at the next run.
#include <cstring>

#include "dravik/h/mstate.h"
#include "dravik/h/prog_load.h"
#include "dravik/h/trap_requests.h"

namespace {

// An image has few loaded segments; the walk stops here whatever the trap says.
constexpr uint16_t kMaxImageSegments = 32;
constexpr uint32_t kWholeSpace = 0xFFFFFFFFu;

struct ImageExtent {
    uint32_t base = 0;
    uint32_t end = 0;  // the last address of the image
};

// The trap answers each segment's link-time bounds and the displacement it
// was loaded by. A segment number past the last answers the whole space (or
// the first segment again, for an image linked at 0).
bool TrapImageExtent(const ImageEntry *image, ImageExtent *out) {
    bool any = false;
    uint32_t first_low = 0, first_high = 0;
    for (uint16_t n = 1; n <= kMaxImageSegments; ++n) {
        TargetAddress mapped{0, n};
        uint32_t low = 0, high = 0;
        if (!TrapReqMapAddr(&mapped, image->module_handle, &low, &high) || high == kWholeSpace || high < low) break;
        if (n > 1 && low == first_low && high == first_high) break;
        if (n == 1) first_low = low, first_high = high;
        uint32_t displacement = mapped.offset;  // asked at offset 0
        uint32_t start = low + displacement, last = high + displacement;
        if (!any || start < out->base) out->base = start;
        if (!any || last > out->end) out->end = last;
        any = true;
    }
    return any;
}

// An image of debug information only lies where its address list put it.
bool ListedImageExtent(const ImageEntry *image, ImageExtent *out) {
    bool any = false;
    for (const SectionMapEntry *m = image->sections; m != nullptr; m = m->next) {
        if (!any || m->mapped.offset < out->base) out->base = m->mapped.offset;
        any = true;
    }
    out->end = kWholeSpace;
    return any;
}

bool Extent(const ImageEntry *image, ImageExtent *out) {
    if (image->flags & kImageAddedSymbols) return ListedImageExtent(image, out);
    return ProgramLoaded() && TrapImageExtent(image, out);
}

}  // namespace

bool ImageLoadBase(const ImageEntry *image, uint32_t *base) {
    ImageExtent e;
    if (image == nullptr || !Extent(image, &e)) return false;
    *base = e.base;
    return true;
}

ImageEntry *MakeImageRelative(AddressRecord *address) {
    // The innermost image holding it: an added symbol image's extent is open-ended.
    ImageEntry *best = nullptr;
    ImageExtent best_extent;
    for (ImageEntry *image = ImageList(); image != nullptr; image = image->next) {
        ImageExtent e;
        if (image->name[0] == '\0' || !Extent(image, &e)) continue;
        if (address->offset < e.base || address->offset > e.end) continue;
        if (best == nullptr || e.base > best_extent.base) best = image, best_extent = e;
    }
    if (best != nullptr) address->offset -= best_extent.base;
    return best;
}

bool ResolveInImage(const char *image_name, AddressRecord *address) {
    for (ImageEntry *image = ImageList(); image != nullptr; image = image->next) {
        uint32_t base = 0;
        if (image_name == nullptr || std::strcmp(image->name, image_name) != 0 || !ImageLoadBase(image, &base)) continue;
        address->offset += base;
        return true;
    }
    return false;
}
