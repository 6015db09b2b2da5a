// The search index of a help file: a tree of 1024-byte pages, inner pages
// leading by name to their children and leaf pages holding every topic's
// name and header offset in order. One page buffer serves all files.
//
// The pages come from outside: every count is cut to what fits the page,
// every name ends inside it, the walk down the tree has a depth limit and
// the walk along the leaves never leaves the leaf range, so a damaged index
// can neither loop nor read past the page or the file.
#include <cstdlib>
#include <cstring>

#include "dig/bytes.h"
#include "ui/help_file.h"

using namespace helpfmt;

namespace {

constexpr int kMaxDepth = 16;
constexpr size_t kMaxInner = (kPageSize - kPageHeader) / kInnerEntry;
constexpr size_t kMaxLeaf = (kPageSize - kPageHeader) / kLeafEntry;

struct PageBuffer {
    uint8_t bytes[kPageSize + 1];  // the last byte stays 0: every name ends
    HelpHandle handle = kHelpNotOpened;
    uint32_t page = 0;
    bool valid = false;
} g_page;

uint16_t PageWord(size_t offset) {
    return offset + 2 <= kPageSize ? uint16_t(g_page.bytes[offset] | g_page.bytes[offset + 1] << 8) : 0;
}
uint16_t PageKind() { return PageWord(0); }
size_t PageCount() {
    size_t n = PageWord(2);
    size_t most = PageKind() == kLeafPage ? kMaxLeaf : kMaxInner;
    return n < most ? n : most;
}

char* CopyOf(const char* text, size_t length) {
    char* p = static_cast<char*>(std::malloc(length + 1));
    if (!p) return nullptr;
    std::memcpy(p, text, length);
    p[length] = '\0';
    return p;
}

size_t PagesStart(const HelpIndex* x) { return x->header_size + x->text_size + 2 * size_t(x->leaf_count); }

bool LoadPage(HelpIndex* x, uint32_t page) {
    if (g_page.valid && g_page.handle == x->handle && g_page.page == page) return true;
    g_page.valid = false;
    uint64_t at = PagesStart(x) + uint64_t(kPageSize) * page;
    if (at > INT32_MAX || helpFs.seek(x->handle, HelpSeekStart, int32_t(at)) < 0) return false;
    int n = helpFs.read(x->handle, kPageSize, g_page.bytes);
    if (n <= 0) return false;
    std::memset(g_page.bytes + n, 0, kPageSize + 1 - size_t(n));
    g_page.handle = x->handle;
    g_page.page = page;
    g_page.valid = true;
    return true;
}

const char* InnerName(size_t i) { return reinterpret_cast<const char*>(g_page.bytes + kPageHeader + i * kInnerEntry + 2); }
uint16_t InnerChild(size_t i) { return PageWord(kPageHeader + i * kInnerEntry); }

// The name of leaf entry i ("" for none or one pointing outside the page).
const char* LeafName(long i) {
    size_t count = PageCount();
    if (i < 0 || size_t(i) >= count) return "";
    size_t at = kPageHeader + kLeafEntry * count + PageWord(kPageHeader + size_t(i) * kLeafEntry);
    return at < kPageSize ? reinterpret_cast<const char*>(g_page.bytes + at) : "";
}
uint32_t LeafOffset(long i) {
    size_t e = kPageHeader + size_t(i) * kLeafEntry + 2;
    return PageWord(e) | uint32_t(PageWord(e + 2)) << 16;
}

// Inner entries: the first whose name is not below the wanted one over 19
// characters, or the last.
bool Descend(HelpIndex* x, const char* name, uint32_t* page) {
    *page = 0;
    if (!LoadPage(x, 0)) return false;
    for (int depth = 0; PageKind() != kLeafPage; ++depth) {
        size_t count = PageCount();
        if (depth >= kMaxDepth || count == 0) return false;
        size_t i = 0;
        while (i + 1 < count && CompareNames(InnerName(i), name, kInnerCompare) < 0) ++i;
        *page = InnerChild(i);
        if (!LoadPage(x, *page)) return false;
    }
    return true;
}

// Step through a leaf: the first entry whose start equals the wanted name,
// else the one before the first greater one, else the last (-1: empty).
long LeafScan(const char* name) {
    size_t count = PageCount(), len = std::strlen(name);
    for (size_t i = 0; i < count; ++i) {
        int c = CompareNames(LeafName(long(i)), name, len);
        if (c == 0) return long(i);
        if (c > 0) return i == 0 ? 0 : long(i - 1);
    }
    return long(count) - 1;
}

// The leaf page and entry the name leads to; false when the index cannot
// be walked.
bool Locate(HelpIndex* x, const char* name, uint32_t* page, long* entry) {
    uint32_t reached;
    if (!Descend(x, name, &reached)) return false;
    *page = reached;
    *entry = LeafScan(name);
    uint32_t last = uint32_t(x->first_leaf) + x->leaf_count - 1;
    while (CompareNames(LeafName(*entry), name) < 0 && *page < last) {
        if (!LoadPage(x, ++*page)) return false;
        *entry = LeafScan(name);
    }
    if (CompareNames(LeafName(*entry), name) > 0 && *page > reached) {
        if (!LoadPage(x, --*page)) return false;
        *entry = LeafScan(name);
    }
    return true;
}

bool ReadTextBlock(HelpIndex* x) {
    uint8_t* block = static_cast<uint8_t*>(std::malloc(x->text_size ? x->text_size : 1));
    if (!block) return false;
    int n = x->text_size ? helpFs.read(x->handle, x->text_size, block) : 0;
    bytes::ByteReader r(block, n > 0 ? size_t(n) : 0);
    uint16_t k = r.u16();
    uint16_t sizes[2] = {0, 0};
    for (uint16_t i = 0; i < k && r.ok(); ++i) {
        uint16_t s = r.u16();
        if (i < 2) sizes[i] = s;
    }
    for (int i = 0; i < 2 && i < k && r.ok(); ++i) {
        bytes::ByteReader t = r.sub(sizes[i]);
        if (!r.ok() || sizes[i] == 0) continue;
        const void* nul = std::memchr(t.data(), 0, t.size());
        size_t len = nul ? size_t(static_cast<const uint8_t*>(nul) - t.data()) : t.size();
        char* copy = CopyOf(reinterpret_cast<const char*>(t.data()), len);
        (i == 0 ? x->contents : x->second) = copy;
    }
    std::free(block);
    return true;
}

}  // namespace

HelpIndex* HelpIndexOpen(HelpHandle handle) {
    if (helpFs.seek(handle, HelpSeekStart, 0) < 0) return nullptr;
    auto* x = static_cast<HelpIndex*>(std::calloc(1, sizeof(HelpIndex)));
    if (!x) return nullptr;
    x->handle = handle;
    int n = helpFs.read(handle, kHeaderSizeV2, x->header);
    bytes::ByteReader h(x->header, sizeof x->header);
    h.seek(kOffVersion);
    x->version = h.u16();
    uint16_t zero = h.u16();
    x->first_leaf = h.u16();
    x->leaf_count = h.u16();
    x->topics = h.u32();
    uint16_t text_size = h.u16();
    if (n < int(kHeaderSizeV1) || std::memcmp(x->header, kSignature, sizeof kSignature) != 0 || zero != 0 ||
        (x->version != 1 && x->version != 2) || (x->version == 2 && n < int(kHeaderSizeV2)) || x->leaf_count == 0) {
        std::free(x);
        return nullptr;
    }
    // No more topics than the leaf pages can hold.
    if (x->topics > uint32_t(x->leaf_count) * kMaxLeaf) x->topics = uint32_t(x->leaf_count) * kMaxLeaf;
    bool ok = true;
    if (x->version == 1) {
        x->header_size = kHeaderSizeV1;
        ok = helpFs.seek(handle, HelpSeekStart, int32_t(kHeaderSizeV1)) >= 0;
    } else {
        x->header_size = kHeaderSizeV2;
        x->text_size = text_size;
        ok = ReadTextBlock(x);
    }
    if (!x->contents) x->contents = CopyOf(kDefaultContents, std::strlen(kDefaultContents));
    x->leaf_start = static_cast<uint16_t*>(std::calloc(x->leaf_count, sizeof(uint16_t)));
    if (ok && x->contents && x->leaf_start) {
        uint8_t* raw = reinterpret_cast<uint8_t*>(x->leaf_start);
        int got = helpFs.read(handle, 2 * size_t(x->leaf_count), raw);
        bytes::ByteReader r(raw, got > 0 ? size_t(got) : 0);
        for (uint16_t i = 0; i < x->leaf_count; ++i) x->leaf_start[i] = r.u16();  // 0 past a short read
    } else {
        ok = false;
    }
    // Leaf pages past the end of the file: a damaged index, read as text.
    uint64_t last_leaf = PagesStart(x) + uint64_t(kPageSize) * (uint32_t(x->first_leaf) + x->leaf_count - 1);
    int32_t length = HelpFsLength(handle);
    if (!ok || length < 0 || last_leaf + kPageHeader > uint64_t(length)) {
        HelpIndexFree(x);
        return nullptr;
    }
    return x;
}

void HelpIndexFree(HelpIndex* index) {
    if (!index) return;
    if (g_page.handle == index->handle) g_page.valid = false;
    std::free(index->leaf_start);
    std::free(index->contents);
    std::free(index->second);
    std::free(index);
}

int32_t HelpIndexLookup(HelpIndex* index, const char* name) {
    uint32_t page;
    long entry;
    if (!index || !name || !Locate(index, name, &page, &entry) || entry < 0) return -1;
    if (CompareNames(LeafName(entry), name) != 0) return -1;
    uint32_t offset = LeafOffset(entry);
    return offset > INT32_MAX ? -1 : int32_t(offset);
}

uint32_t HelpIndexOrdinal(HelpIndex* index, const char* text) {
    uint32_t page;
    long entry;
    if (!index || !text || !Locate(index, text, &page, &entry)) return 0;
    if (page < index->first_leaf || page - index->first_leaf >= index->leaf_count) return 0;
    uint32_t n = index->leaf_start[page - index->first_leaf] + uint32_t(entry < 0 ? 0 : entry);
    return n < index->topics ? n : (index->topics ? index->topics - 1 : 0);
}

const char* HelpIndexNameAt(HelpIndex* index, uint32_t n) {
    if (!index || n >= index->topics) return nullptr;
    uint16_t i = 0;
    while (i + 1 < index->leaf_count && n >= index->leaf_start[i + 1]) ++i;
    if (n < index->leaf_start[i] || !LoadPage(index, uint32_t(index->first_leaf) + i)) return nullptr;
    uint32_t e = n - index->leaf_start[i];
    if (PageKind() != kLeafPage || e >= PageCount()) return nullptr;
    return LeafName(long(e));
}

const char* HelpIndexContentsName(const HelpIndex* index) { return index ? index->contents : kDefaultContents; }
const char* HelpIndexSecondText(const HelpIndex* index) { return index ? index->second : nullptr; }
