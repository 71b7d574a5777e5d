#pragma once
// Sets (or, with nullopt, removes) one environment variable for the life of the object and
// puts back what was there before, even when the test that made it fails.
#include <optional>
#include <string>

namespace kv::test {

class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace kv::test
