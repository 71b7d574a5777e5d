#include "execution/KeyRecordingChannel.h"

#include <chrono>

namespace kv {

bool KeyRecordingChannel::Start(const std::string& socketPath, std::function<void()> notify, int timeoutMs) {
    Stop();
    ended_ = false;
    stopping_ = false;
    done_ = false;
    keys_.clear();
    std::vector<uint8_t> answer;
    if (!client_.Connect(socketPath) || !client_.Request(vhid::kRecordKeys, {}, &answer, timeoutMs) ||
        answer.size() != 1 || static_cast<vhid::GrabState>(answer[0]) == vhid::GrabState::kBusy) {
        // Closing the connection ends a recording the service granted.
        client_.Close();
        return false;
    }
    notify_ = std::move(notify);
    reader_ = std::thread([this] { Read(); });
    return true;
}

void KeyRecordingChannel::Read() {
    for (;;) {
        uint32_t status = 0;
        std::vector<uint8_t> body;
        const bool got = client_.ReadReply(&status, &body, -1);
        // The answer to the stop request closes the stream; anything else broken ends it.
        if (!got || status != 0 || body.empty()) break;
        if (const auto key = vhid::DecodeRecordedKey(body)) {
            {
                std::lock_guard lock(mutex_);
                keys_.push_back(*key);
            }
            if (!stopping_) notify_();
        }
    }
    if (!stopping_) {
        ended_ = true;
        notify_();
    }
    std::lock_guard lock(mutex_);
    done_ = true;
    done_wake_.notify_all();
}

void KeyRecordingChannel::Stop() {
    if (!reader_.joinable()) {
        client_.Close();
        return;
    }
    stopping_ = true;
    client_.Send(vhid::kEndRecording, {});
    {
        // The keys sent before the stop come first; a service that does not answer is cut off.
        std::unique_lock lock(mutex_);
        if (!done_wake_.wait_for(lock, std::chrono::milliseconds(kStopTimeoutMs), [this] { return done_; })) {
            lock.unlock();
            client_.Shutdown();
        }
    }
    reader_.join();
    client_.Close();
    notify_ = nullptr;
}

std::vector<vhid::RecordedKey> KeyRecordingChannel::TakeKeys() {
    std::lock_guard lock(mutex_);
    std::vector<vhid::RecordedKey> keys;
    keys.swap(keys_);
    return keys;
}

}  // namespace kv
