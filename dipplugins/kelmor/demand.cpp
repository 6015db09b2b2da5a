// Per-module items read on first use and kept in blocks with lock counts and
// 16-bit use stamps; the host asks for memory back one block at a time.
#include "dipplugins/kelmor/internal.h"

namespace kelmor {

// An item's bytes run from its own link entry to the next one, so `link` needs one entry past the
// last item: entries 0x400 and 0x460 give 0x60 bytes. An unknown module or an item past its count
// gives 0, and nothing is read.
uint32_t Reader::Impl::DemandItemSize(Image &im, uint16_t module, int kind, uint16_t item) {
    const ModuleRef *m = Mod(im, module);
    if (!m || item >= m->info[kind].count) return 0;
    const Section &s = im.sections[m->section];
    uint32_t i = m->info[kind].first + item;
    return static_cast<uint32_t>(s.link[i + 1] - s.link[i]);
}

Item Reader::Impl::DemandLoad(uint32_t number, Image &im, uint16_t module, int kind, uint16_t item) {
    // When the clock wraps to 0 it restarts at 1 and the cached blocks drop to 0, so they all
    // count as older than what is used from now on.
    if (++clock == 0) {
        clock = 1;
        for (Block &b : blocks) b.stamp = 0;
    }
    const ModuleRef *m = Mod(im, module);
    if (!m || item >= m->info[kind].count) return Item();
    Section &s = im.sections[m->section];
    uint32_t i = m->info[kind].first + item;
    if (Block *b = s.loaded[i]) {
        b->stamp = clock;
        ++b->locks;
        return Item(b);
    }
    uint32_t size = static_cast<uint32_t>(s.link[i + 1] - s.link[i]);
    Block blk;
    blk.data.resize(size);
    uint16_t st = ReadAt(im.file, s.link[i], blk.data.data(), size);
    // A failed read leaves before the block joins the list, so nothing half-filled is cached and
    // the next call reads again.
    if (st != kOk) {
        Status(st);
        return Item();
    }
    blk.image = number;
    blk.section = m->section;
    blk.entry = i;
    blk.stamp = clock;
    blk.locks = 1;
    blk.module = module;
    blk.kind = static_cast<uint8_t>(kind);
    blocks.push_front(std::move(blk));
    // A std::list never moves its elements, so this pointer stays valid until DropBlock erases the
    // block.
    s.loaded[i] = &blocks.front();
    return Item(&blocks.front());
}

// What was decoded from an item goes with it, so memory asked back from the
// cache is memory the reader no longer holds in any form.
void Reader::Impl::DropBlock(std::list<Block>::iterator it) {
    Image &im = images[it->image - 1];
    // Without this reset DemandLoad would hand out the erased block.
    im.sections[it->section].loaded[it->entry] = nullptr;
    im.ForgetDecoded(it->module, it->kind);
    blocks.erase(it);
}

void Image::ForgetDecoded(uint16_t module, int kind) {
    if (module == 0) return;
    if (kind == kLines && module <= cue_dir.size()) cue_dir[module - 1] = CueDir{};
    if (kind == kLocals && module <= locals_dir.size()) locals_dir[module - 1] = LocalsDir{};
    if (kind == kTypes && module <= type_names.size()) type_names[module - 1] = TypeNameDir{};
    // This table is indexed by the module number itself, the ones above by the number less one,
    // hence the different bound.
    if (kind == kTypes && module < type_index.size()) {
        type_index[module] = {};
        type_index_built[module] = false;
    }
}

void Reader::Impl::DropImage(uint32_t number) {
    for (auto it = blocks.begin(); it != blocks.end();) {
        auto next = std::next(it);
        // Locks are not looked at here: a block in use goes with its image.
        if (it->image == number) DropBlock(it);
        it = next;
    }
}

// Drops the unlocked block with the lowest stamp and returns 0, or returns 1 when none qualifies.
// Of stamps 7 (locked), 9 and 12, the block stamped 9 goes.
int Reader::MoreMem() {
    auto best = impl_->blocks.end();
    for (auto it = impl_->blocks.begin(); it != impl_->blocks.end(); ++it) {
        if (it->locks != 0 || it->stamp == 0xFFFF) continue;
        if (best == impl_->blocks.end() || it->stamp < best->stamp) best = it;
    }
    if (best == impl_->blocks.end()) return 1;
    impl_->DropBlock(best);
    return 0;
}

void Reader::Cancel() {
    for (Block &b : impl_->blocks) b.locks = 0;
}

void Reader::Shutdown() { impl_->clock = 0; }

} // namespace kelmor
