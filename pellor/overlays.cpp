// Overlay tables of overlaid programs, read from their executables, and the
// section remaps that say where each overlay section ran over time.
#include <cstring>

#include "dig/bytes.h"
#include "pellor/executable.h"
#include "pellor/prof_error.h"

namespace {

// Entries follow the head without a gap, so entry 2, counting from 0, starts 10 + 2 * 16 = 42
// bytes into the table.
constexpr size_t kTableHeadBytes = 10;
constexpr size_t kTableEntryBytes = 16;
constexpr size_t kOverlayNameBytes = 144;
constexpr uint16_t kTableEnd = 0xFFFF;
constexpr uint16_t kInExecutable = 0x8000;
constexpr char kMsgOverlayFailed[] = "Cannot process overlay information for '%s'";
constexpr char kMsgOverlayVersion[] = "Incompatible version of overlay information in executable '%s'";

bool ReadBytesAt(std::FILE *f, uint32_t position, void *buf, size_t n) {
    return std::fseek(f, static_cast<long>(position), SEEK_SET) == 0 && std::fread(buf, 1, n, f) == n;
}

// Where a separate overlay file lies: as named, along PATH, or beside the
// executable.
std::string OverlayFilePath(const std::string &name, const std::string &executable) {
    std::string found = FindFileInDirectories(name, g_path_list);
    if (!found.empty()) return found;
    size_t slash = executable.find_last_of('/');
    return slash == std::string::npos ? name : executable.substr(0, slash + 1) + name;
}

enum class TableResult { Read, Failed, WrongVersion };

// Needs g_current_image set to this image beforehand, since the address conversion uses its
// numbering, and leaves closing the executable to the caller on every path. Entries read before a
// failure stay in image.overlays.
TableResult ReadOneTable(ProfImage &image) {
    if (!OpenExecutable(image.name, false)) return TableResult::Failed;
    AddressRecord at = AddrFromTarget(image.load);
    MapToImageAddress(at);
    uint32_t table = FilePositionOfAddress(at.segment, 0, at.offset);
    std::FILE *f = g_executable.file;
    uint8_t head[kTableHeadBytes];
    if (table == kNoFilePosition || !ReadBytesAt(f, table, head, sizeof head)) return TableResult::Failed;
    if (head[0] != 3 || head[1] != 0) return TableResult::WrongVersion;
    uint16_t first_real = image.maps.empty() ? 0 : image.maps[0].real.segment;
    for (uint32_t at_entry = table + kTableHeadBytes;; at_entry += kTableEntryBytes) {
        uint8_t raw[kTableEntryBytes];
        if (!ReadBytesAt(f, at_entry, raw, sizeof raw)) return TableResult::Failed;
        // This end mark is the only successful way out of the loop; a file that stops short of it
        // fails the read above.
        if (bytes::get16(raw) == kTableEnd) return TableResult::Read;
        OverlayEntry e;
        e.file_segment = bytes::get16(raw + 4);
        // Moves the entry up by the first map's real segment plus one, in 16 bits: file segment
        // 0x0010 with first_real 0x1234 runs at 0x1245.
        e.running_segment = static_cast<uint16_t>(e.file_segment + first_real + 1);
        e.disk_address = bytes::get32(raw + 12);
        uint16_t where = bytes::get16(raw + 10);
        if (where & kInExecutable) {
            e.file_name = image.name;
        } else {
            // With the top bit clear, the word is the name's offset from the table start. The
            // extra zero byte ends the name even when all 144 bytes are filled.
            char name[kOverlayNameBytes + 1] = {};
            if (!ReadBytesAt(f, table + where, name, kOverlayNameBytes)) return TableResult::Failed;
            e.file_name = OverlayFilePath(name, image.name);
            e.flags |= kOverlaySeparateFile;
        }
        // The position gives the section number: section n is overlays[n - 1], here and in
        // ApplyRemaps.
        image.overlays.push_back(std::move(e));
    }
}

}  // namespace

bool ReadOverlayTables(SampleFile &file) {
    for (auto &image : file.images) {
        if (image->load.segment == 0) continue;
        g_current_image = image.get();
        TableResult r = ReadOneTable(*image);
        CloseExecutable();
        if (r != TableResult::Read) {
            ProfError(r == TableResult::WrongVersion ? kMsgOverlayVersion : kMsgOverlayFailed, image->name.c_str());
            return false;
        }
        if (!file.overlay_loads.empty() || !file.remaps.empty()) ApplyRemaps(file, *image);
    }
    return true;
}

// Replays the remaps alongside the first thread's ticks, so a sample is matched against where the
// sections lay at its own tick. The remaps must be in tick order, as next only moves forward. If
// section 2 moves to 0x3000 at tick 5, a sample in 0x3000 at tick 5 gets section 2 and
// overlays[1].running_segment; one at tick 4 is not matched by that move.
void ApplyRemaps(SampleFile &file, ProfImage &image) {
    if (file.threads.empty() || image.maps.empty()) return;
    ThreadSamples &t = *file.threads.front();
    std::vector<uint16_t> running(image.overlays.size() + 1, 0);
    size_t next = 0;
    uint16_t first_segment = image.maps[0].real.segment;
    for (uint32_t tick = t.start; tick < t.end; ++tick) {
        while (next < file.remaps.size() && file.remaps[next].tick <= tick) {
            const SectionRemap &r = file.remaps[next++];
            // Sections count from 1, so slot 0 stays unused; numbers beyond this image's table are
            // ignored.
            if (r.section != 0 && r.section < running.size()) running[r.section] = r.segment;
        }
        AddressRecord &slot = SampleSlot(t, tick);
        if (slot.segment == first_segment) continue;
        // The lowest section number wins when two are recorded at the same segment.
        for (size_t n = 1; n < running.size(); ++n)
            if (running[n] != 0 && running[n] == slot.segment) {
                slot.segment = image.overlays[n - 1].running_segment;
                slot.section = static_cast<uint16_t>(n);
                break;
            }
    }
}
