#pragma once

#include "store/ProfileStore.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv::test {

// A fresh data root with its db/ folder, removed afterwards.
class TempDataRoot {
public:
    TempDataRoot();
    // Ends in '/', as the platform gives it.
    const std::string& Root() const { return root_; }
    std::string DbPath(const std::string& name = "kb") const { return ProfileStore::DatabasePath(root_, name); }

private:
    TempDir dir_{"kvstore"};
    std::string root_;
};

using Rows = std::vector<std::vector<std::string>>;

// Runs sql on a separate connection to the file and returns every row as text
// ("NULL" for a null value). An error comes back as one row {"error", message}.
Rows Query(const std::string& path, const std::string& sql);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// "ok" for a sound file.
std::string IntegrityCheck(const std::string& path);

// A store opened on a new file in its own data root.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.OpenDeviceDatabase(dir.Root(), "kb")); }
    Rows Q(const std::string& sql) const { return Query(dir.DbPath(), sql); }

    TempDataRoot dir;
    ProfileStore store;
};

}  // namespace kv::test
