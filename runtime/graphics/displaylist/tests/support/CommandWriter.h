#pragma once
// A small writer of display-list command buffers for tests, laid out as the engine's
// writer lays them out: a command count, the words in use, then the commands.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tolvan::testing {

class CommandWriter {
public:
    CommandWriter() : words_{0, 2} {}

    CommandWriter& command(int32_t id)
    {
        ++commands_;
        return i(id);
    }
    CommandWriter& i(int32_t value)
    {
        words_.push_back(static_cast<uint32_t>(value));
        return *this;
    }
    CommandWriter& f(float value)
    {
        uint32_t word;
        std::memcpy(&word, &value, 4);
        words_.push_back(word);
        return *this;
    }
    // UTF-8 bytes, a 0 byte, padding to whole words: floor(n / 4) + 1 words.
    CommandWriter& str(const std::string& text)
    {
        std::vector<uint32_t> padded(text.size() / 4 + 1, 0);
        std::memcpy(padded.data(), text.data(), text.size());
        words_.insert(words_.end(), padded.begin(), padded.end());
        return *this;
    }
    CommandWriter& floats(const std::vector<float>& values)
    {
        i(static_cast<int32_t>(values.size()));
        for (float value : values)
            f(value);
        return *this;
    }

    // The finished buffer, its header filled in.
    std::vector<uint8_t> bytes() const
    {
        std::vector<uint32_t> words = words_;
        words[0] = commands_;
        words[1] = static_cast<uint32_t>(words.size());
        std::vector<uint8_t> out(words.size() * 4);
        std::memcpy(out.data(), words.data(), out.size());
        return out;
    }
    size_t wordCount() const { return words_.size(); }

private:
    std::vector<uint32_t> words_;
    uint32_t commands_ = 0;
};

} // namespace tolvan::testing
