// A folder of the test's own under the temporary directory, removed with
// everything in it when the object goes, so that no run leaves anything
// behind in /tmp.
#pragma once

#include <string>

namespace test_support {

class TempDir {
public:
    explicit TempDir(const std::string &prefix = "suite_test");
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    // Empty when the folder could not be made.
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace test_support

using test_support::TempDir;
