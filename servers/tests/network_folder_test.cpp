// The NetBIOS and IPX servers meet their debuggers in a folder of the
// temporary directory, where anyone may write: the default folder is used
// only when it is a real folder of this user's own that no one else may
// enter, and a server refuses to start on any other, saying why.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "servers/tests/server_process.h"

namespace {

struct Server {
    const char *program;
    const char *stem;   // the folder's name before "-<uid>"
    const char *refusal;
};

std::ostream &operator<<(std::ostream &o, const Server &s) { return o << s.program; }

struct NetworkFolder : testing::TestWithParam<Server> {
    char tmp[64] = "/tmp/network_folder_XXXXXX";
    std::string folder;
    void SetUp() override {
        ASSERT_NE(mkdtemp(tmp), nullptr);
        folder = std::string(tmp) + "/" + GetParam().stem + "-" + std::to_string(getuid());
        setenv("TMPDIR", tmp, 1);
        unsetenv("KELMOR_NETBIOS_LAN");
        unsetenv("KELMOR_IPX_NETWORK");
    }
    void TearDown() override {
        unsetenv("TMPDIR");
        EXPECT_EQ(system((std::string("rm -rf ") + tmp).c_str()), 0);
    }
    // Starts the server with the Linux trap: true when it serves.
    bool Serves(ServerProcess &server) {
        server.program = GetParam().program;
        return server.Start({"-Trap=" + BuildDir() + "/binw/trelm.so", "folder" + std::to_string(getpid())});
    }
};

TEST_P(NetworkFolder, OnlyAFolderOfThisUsersOwnClosedToOthersIsUsed) {
    std::string other = std::string(tmp) + "/elsewhere";
    ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
    struct Row {
        const char *what;
        std::string make;  // a shell command that leaves the folder so
        const char *reason;
    } rows[] = {
        {"open to all", "mkdir -m 0777 " + folder, "is open to other users (mode 0777)"},
        {"open to its group", "mkdir -m 0750 " + folder, "is open to other users (mode 0750)"},
        {"a link to a folder", "ln -s " + other + " " + folder, "is not a folder of its own"},
        {"a file", "touch " + folder, "is not a folder of its own"},
        {"another user's", "mkdir -m 0700 " + folder + " && chown 65534 " + folder, "belongs to another user (65534)"},
    };
    for (const Row &r : rows) {
        if (std::string(r.what) == "another user's" && geteuid() != 0) continue;  // only root can give it away
        ASSERT_EQ(system(("rm -rf " + folder + " && " + r.make).c_str()), 0) << r.what;
        ServerProcess server;
        EXPECT_FALSE(Serves(server)) << r.what;
        EXPECT_EQ(server.Wait(), 1) << r.what;
        std::string expected = std::string(GetParam().refusal) + ": the folder " + folder + " " + r.reason;
        EXPECT_NE(server.Output().find(expected), std::string::npos) << r.what << ": " << server.Output();
    }
    // Made by the server itself, or left as it made it, the folder serves.
    ASSERT_EQ(system(("rm -rf " + folder).c_str()), 0);
    for (int start = 0; start < 2; ++start) {
        ServerProcess server;
        EXPECT_TRUE(Serves(server)) << server.Output();
        struct stat st {};
        ASSERT_EQ(lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

INSTANTIATE_TEST_SUITE_P(DefaultFolders, NetworkFolder,
                         testing::Values(Server{"cravish", "kelmor-netbios", "NetBIOS is not running"},
                                         Server{"hurvell", "kelmor-ipx", "IPX not initialized"}),
                         [](const testing::TestParamInfo<Server> &info) { return std::string(info.param.program); });

}  // namespace
