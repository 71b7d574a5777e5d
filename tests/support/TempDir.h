#pragma once
// A fresh folder under /tmp, removed with everything in it when the object goes.
#include <string>

namespace kv::test {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "kv-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace kv::test
