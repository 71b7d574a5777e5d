/*
 * Builds JSON text into a string as calls arrive, with no tree in memory. The caller must balance
 * each Begin with its End and put a Key before each value inside an object. A stack of "first"
 * flags, one per open container, decides where commas go. A flag set by Key suppresses the comma
 * before the value that follows it.
 */
#pragma once
// A small streaming JSON writer: enough for the simulator's state document.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class JsonWriter {
public:
    // clang-format off
    JsonWriter& BeginObject() { Value(); out_ += '{'; first_.push_back(true); return *this; }
    // No Value call here, because a closing bracket never takes a comma; pop_back returns to the
    // parent container's flag.
    JsonWriter& EndObject() { out_ += '}'; first_.pop_back(); return *this; }
    JsonWriter& BeginArray() { Value(); out_ += '['; first_.push_back(true); return *this; }
    JsonWriter& EndArray() { out_ += ']'; first_.pop_back(); return *this; }
    // clang-format on
    JsonWriter& Key(std::string_view k) {
        Separator();
        Quote(k);
        out_ += ':';
        // This makes the next value write itself straight after the colon, with no comma.
        after_key_ = true;
        return *this;
    }
    // clang-format off
    JsonWriter& Int(int64_t v) { Value(); out_ += std::to_string(v); return *this; }
    JsonWriter& Bool(bool v) { Value(); out_ += v ? "true" : "false"; return *this; }
    JsonWriter& Null() { Value(); out_ += "null"; return *this; }
    JsonWriter& String(std::string_view s) { Value(); Quote(s); return *this; }
    // clang-format on
    JsonWriter& Hex(const uint8_t* p, size_t n) {
        std::string s;
        s.reserve(n * 2);
        // Each byte becomes two lower-case digits, so {0x1f, 0xa0} is written as "1fa0".
        static const char* d = "0123456789abcdef";
        for (size_t i = 0; i < n; ++i) {
            s += d[p[i] >> 4];
            s += d[p[i] & 15];
        }
        return String(s);
    }
    JsonWriter& IntArray(const uint8_t* p, size_t n) {
        BeginArray();
        for (size_t i = 0; i < n; ++i) Int(p[i]);
        return EndArray();
    }
    const std::string& str() const { return out_; }

private:
    // At the top level the stack is empty and no comma is written. Otherwise a comma goes before
    // every entry except the first.
    void Separator() {
        if (!first_.empty()) {
            if (!first_.back()) out_ += ',';
            first_.back() = false;
        }
    }
    void Value() {
        if (after_key_) {
            after_key_ = false;
            return;
        }
        Separator();
    }
    void Quote(std::string_view s) {
        out_ += '"';
        for (char c : s) {
            if (c == '"' || c == '\\') {
                out_ += '\\';
                out_ += c;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out_ += buf;
            } else {
                out_ += c;
            }
        }
        out_ += '"';
    }

    std::string out_;
    std::vector<bool> first_;
    bool after_key_ = false;
};

}  // namespace kv
