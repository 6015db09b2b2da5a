// The image of an address through one sorted table of every map range (see
// MapTable), kept up to date with the images and maps it was built from.
#include "pellor/image_ranges.h"

#include <algorithm>
#include <tuple>

namespace {

constexpr int kEntryBits = 32;

bool Stale(const SampleFile &file) {
    const MapTable &t = file.map_table;
    if (!t.built || t.images != file.images.size()) return true;
    size_t entries = 0;
    for (const auto &image : file.images) entries += image->maps.size();
    return entries != t.entries;
}

void Build(SampleFile &file) {
    MapTable &t = file.map_table;
    t.ranges.clear();
    t.entries = 0;
    for (size_t i = 0; i < file.images.size(); ++i) {
        ProfImage &image = *file.images[i];
        for (size_t j = 0; j < image.maps.size(); ++j) {
            const AddressMapEntry &e = image.maps[j];
            t.ranges.push_back({e.real.segment, e.real.offset, e.length, static_cast<uint64_t>(i) << kEntryBits | j, 0,
                                &image});
        }
        t.entries += image.maps.size();
    }
    std::sort(t.ranges.begin(), t.ranges.end(), [](const MapRange &a, const MapRange &b) {
        return std::tie(a.segment, a.offset, a.order) < std::tie(b.segment, b.offset, b.order);
    });
    uint64_t reach = 0;
    for (size_t i = 0; i < t.ranges.size(); ++i) {
        MapRange &r = t.ranges[i];
        uint64_t end = static_cast<uint64_t>(r.offset) + r.length;
        reach = i > 0 && t.ranges[i - 1].segment == r.segment ? std::max(reach, end) : end;
        r.reach = reach;
    }
    t.images = file.images.size();
    t.built = true;
}

ProfImage *ImageOfOverlaySection(SampleFile &file, const AddressRecord &address, uint16_t section) {
    for (auto &image : file.images)
        if (section <= image->overlays.size() && image->overlays[section - 1u].running_segment == address.segment)
            return image.get();
    return nullptr;
}

}  // namespace

ProfImage *FindImageOfAddress(SampleFile &file, const AddressRecord &address) {
    uint16_t section = AddrSectionNumber(address);
    if (section != 0) return ImageOfOverlaySection(file, address, section);
    if (Stale(file)) Build(file);
    const std::vector<MapRange> &ranges = file.map_table.ranges;
    // Past the last range that starts at or below the address.
    auto past = std::partition_point(ranges.begin(), ranges.end(), [&](const MapRange &r) {
        return r.segment < address.segment || (r.segment == address.segment && r.offset <= address.offset);
    });
    // Back through the ranges below it: those of the highest start that
    // covers the address, ending at the first in table order; no range
    // further back reaches the address once `reach` falls short of it.
    ProfImage *best = nullptr;
    uint32_t best_offset = 0;
    for (auto r = past; r != ranges.begin();) {
        --r;
        if (r->segment != address.segment || r->reach <= address.offset) break;
        if (best != nullptr && r->offset != best_offset) break;
        if (address.offset - r->offset < r->length) best = r->image, best_offset = r->offset;
    }
    return best;
}
