#pragma once
// Reads the scripts' display-list command buffer (32-bit little-endian words: a command
// count, the words in use, then commands back to back) and applies each command to the
// display list. The buffer is script data: the word count is clamped to the buffer, and a
// command whose counts or strings would run past it stops the read with one error line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvan {

class DisplayList;
class DisplayNode;

class NodeCommandReader {
public:
    struct Result {
        size_t commands = 0; // commands read (applied or skipped)
        bool readToEnd = false;
    };

    // Applies the buffer's commands, then the list's deferred releases (also after a fault,
    // so a writer's error cannot keep objects alive frame after frame).
    static Result apply(DisplayList& list, const void* bytes, size_t byteLength);

private:
    NodeCommandReader(DisplayList& list, const uint8_t* bytes, size_t words);
    Result run();
    // Reads one command at the cursor; false stops the read.
    bool readCommand();
    bool fail(int32_t id);

    bool have(size_t words) const { return pos_ + words <= limit_; }
    int32_t intAt(size_t word) const;
    float floatAt(size_t word) const;
    const float* floatsAt(size_t word, std::vector<float>& scratch, int32_t count) const;
    // The string at `word` of the command and how many words it takes; false when its
    // terminator lies past the words in use.
    bool stringAt(size_t word, std::string& out, size_t& words) const;
    // A float array: count word at `word`, the values after it.
    bool arrayAt(size_t word, int32_t& count) const;
    DisplayNode* nodeOf(size_t word) const;

    DisplayList& list_;
    const uint8_t* bytes_;
    size_t limit_;
    size_t pos_ = 2;
    std::vector<float> scratch_;
};

} // namespace tolvan
