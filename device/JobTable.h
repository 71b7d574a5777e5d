#pragma once
// The device jobs as data: for every job code whether it needs a matched keyboard and
// whether it closes the wait dialog, and the handlers that the pages and services register.
#include <array>
#include <functional>
#include <vector>

#include "device/JobSnapshot.h"

namespace kv {

class JobTable {
public:
    using Handler = std::function<void(const JobSnapshot&)>;
    static constexpr int kLastJob = 15;

    struct Rule {
        bool known = false;
        bool needs_keyboard = true;  // dropped while no matched keyboard is there
        bool closes_wait_dialog = false;
        // Only hands its work to the update thread, which runs beside the other jobs.
        bool hands_over = false;
    };
    // The fixed rules of the job codes; codes outside 1..15 are unknown.
    static Rule RuleOf(int job);

    // Adds a handler for the job; several run in the order they were added. Register before
    // the worker starts.
    void Register(int job, Handler handler);
    // Runs the job's handlers (nothing for an unknown code or one without handlers).
    void Run(int job, const JobSnapshot& snapshot) const;

private:
    std::array<std::vector<Handler>, kLastJob + 1> handlers_;
};

// Runs `current` for device types 201..299, `legacy` for 200 and below, nothing above.
JobTable::Handler ByFamily(JobTable::Handler current, JobTable::Handler legacy);

}  // namespace kv
