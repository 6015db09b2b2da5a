// The slots both callback tables share, and the local heap and files the
// profiler and the plug-ins' tests hand their plug-ins.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "hosting/host_services.h"

namespace {

TEST(HostServices, BothTablesTakeTheSharedSlots) {
    const PluginHostServices &s = LocalPluginHostServices();
    DipHostTable dip = DipHostTableWith(s);
    MadHostTable mad = MadHostTableWith(s);
    EXPECT_EQ(dip.size, kDipHostTableSize);
    EXPECT_EQ(mad.size, kMadHostTableSize);
    EXPECT_EQ(dip.major, kPluginHostMajor);
    EXPECT_EQ(mad.major, kPluginHostMajor);
    EXPECT_EQ(dip.alloc, s.alloc);
    EXPECT_EQ(mad.alloc, s.alloc);
    EXPECT_EQ(dip.open, s.open);
    EXPECT_EQ(mad.open, s.open);
    EXPECT_EQ(dip.seek, mad.seek);
    EXPECT_EQ(dip.read, mad.read);
    EXPECT_EQ(dip.close, mad.close);
    EXPECT_EQ(dip.remove, s.remove);
    EXPECT_EQ(dip.map_addr, nullptr);  // the host's own kind of slot stays for it
    EXPECT_EQ(mad.read_mem, nullptr);
}

TEST(HostServices, LocalFilesOpenCreateAppendEmptyAndSeek) {
    const PluginHostServices &s = LocalPluginHostServices();
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("host_services_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string name = (dir / "f").string();
    EXPECT_EQ(s.open(name.c_str(), kPluginOpenRead), kPluginNoFile);  // reading does not create
    PluginFile f = s.open(name.c_str(), kPluginOpenWrite);           // writing does
    ASSERT_NE(f, kPluginNoFile);
    EXPECT_EQ(s.write(f, "abcdef", 6), 6u);
    EXPECT_EQ(s.seek(f, 2, kSeekFromStart), 2u);
    char buf[8] = {};
    EXPECT_EQ(s.read(f, buf, 8), 4u);  // short only at the end
    EXPECT_STREQ(buf, "cdef");
    EXPECT_EQ(s.seek(f, static_cast<uint32_t>(-3), kSeekFromEnd), 3u);  // relative moves are signed
    EXPECT_EQ(s.seek(f, static_cast<uint32_t>(-9), kSeekFromCurrent), 0xFFFFFFFFu);
    s.close(f);
    f = s.open(name.c_str(), kPluginOpenAppend);
    EXPECT_EQ(s.write(f, "gh", 2), 2u);
    s.close(f);
    f = s.open(name.c_str(), kPluginOpenRead);
    EXPECT_EQ(s.read(f, buf, 8), 8u);
    EXPECT_EQ(std::string(buf, 8), "abcdefgh");
    s.close(f);
    f = s.open(name.c_str(), kPluginOpenCreate | kPluginOpenEmpty);
    s.close(f);
    EXPECT_EQ(std::filesystem::file_size(name), 0u);
    s.remove(name.c_str(), 0);
    EXPECT_FALSE(std::filesystem::exists(name));
    // A closed or unknown number is no file.
    EXPECT_EQ(s.read(f, buf, 1), 0u);
    EXPECT_EQ(s.seek(-1, 0, kSeekFromStart), 0xFFFFFFFFu);
    std::filesystem::remove_all(dir);
}

}  // namespace
