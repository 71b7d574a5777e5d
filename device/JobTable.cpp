#include "device/JobTable.h"

namespace kv {

namespace {

struct JobRow {
    int job;
    bool needs_keyboard;
    bool closes_wait_dialog;
    bool hands_over;
};

// In job-code order. 1 first detection, 2 arrival, 3 removal, 4 other model chosen, 5 apply
// the profile, 6 key assignments, 7 lighting, 8 key colours, 10 factory reset, 12 software
// check, 13 firmware check, 14 software download, 15 firmware download.
// 13 reads the keyboard's firmware version on the worker before it hands over.
constexpr JobRow kRows[] = {
    {1, false, false, false}, {2, false, false, false}, {3, false, false, false}, {4, true, false, false},
    {5, true, false, false},  {6, true, true, false},   {7, true, true, false},   {8, true, true, false},
    {10, true, true, false},  {12, false, false, true}, {13, true, false, false}, {14, true, false, true},
    {15, true, false, true},
};

}  // namespace

JobTable::Rule JobTable::RuleOf(int job) {
    for (const JobRow& row : kRows)
        if (row.job == job) return {true, row.needs_keyboard, row.closes_wait_dialog, row.hands_over};
    return {};
}

void JobTable::Register(int job, Handler handler) {
    if (job < 1 || job > kLastJob || !handler) return;
    handlers_[static_cast<size_t>(job)].push_back(std::move(handler));
}

void JobTable::Run(int job, const JobSnapshot& snapshot) const {
    if (job < 1 || job > kLastJob) return;
    for (const Handler& handler : handlers_[static_cast<size_t>(job)]) handler(snapshot);
}

JobTable::Handler ByFamily(JobTable::Handler current, JobTable::Handler legacy) {
    return [current = std::move(current), legacy = std::move(legacy)](const JobSnapshot& job) {
        if (job.device_type <= 200) {
            if (legacy) legacy(job);
        } else if (job.device_type <= 299) {
            if (current) current(job);
        }
    };
}

}  // namespace kv
