#pragma once
// The key filter's table: after every change of the current profile's assignments the pages
// (and job 5) hand the profile and layer over, and the driver bridge uploads their rows and
// restarts its event reader.
namespace kv {

class IRemapTable {
public:
    virtual ~IRemapTable() = default;
    virtual void ApplyRemapTable(int profile, int layer) = 0;
};

}  // namespace kv
