// The frame reader's text check passes ASCII a 16-byte block at a time: a sequence in a
// block's last byte, in the next block's first or in its second, whether the message comes in
// one frame, in two cut at the block's edge or in two cut inside the sequence, and whether the
// bytes arrive at once or one by one, is taken or refused as it would be anywhere else.

#include "runtime/io/websocket/WebSocketFramer.h"

#include <gtest/gtest.h>

using namespace tolvan;

namespace {

using Bytes = std::vector<uint8_t>;

// The unmasked frames of a text message of `text` (shorter than 126 bytes), cut into two
// fragments at `cut` when it falls inside the text.
Bytes textFrames(const std::string& text, size_t cut)
{
    Bytes stream;
    auto frame = [&](uint8_t first, size_t from, size_t to) {
        stream.push_back(first);
        stream.push_back(uint8_t(to - from));
        stream.insert(stream.end(), text.begin() + ptrdiff_t(from), text.begin() + ptrdiff_t(to));
    };
    if (cut > 0 && cut < text.size()) {
        frame(0x01, 0, cut);
        frame(0x80, cut, text.size());
    } else {
        frame(0x81, 0, text.size());
    }
    return stream;
}

// "text" when the message came whole and unchanged, else the fault's code or what came.
std::string readText(const Bytes& stream, size_t piece, const std::string& text)
{
    WebSocketFramer framer(1 << 20);
    std::string seen = "nothing";
    auto receiver = [&](WebSocketFramer::Incoming incoming) {
        seen = incoming.kind == WebSocketFramer::Text && std::string(incoming.payload.begin(), incoming.payload.end()) == text
                   ? "text"
                   : "other";
    };
    for (size_t at = 0; at < stream.size(); at += piece) {
        if (!framer.read(stream.data() + at, std::min(piece, stream.size() - at), receiver))
            return "fault " + std::to_string(framer.faultCode());
    }
    return seen;
}

} // namespace

TEST(WebSocketTextCheckTest, SequencesAroundTheEdgeOfABlockAreTakenOrRefusedAsAnywhereElse)
{
    struct Sequence {
        std::string bytes;
        bool valid;
        const char* label;
    } sequences[] = {
        {"\xC3\xA9", true, "two bytes"},
        {"\xE4\xB8\xAD", true, "three bytes"},
        {"\xF0\x9F\x98\x80", true, "four bytes"},
        {"\x80", false, "a stray continuation byte"},
        {"\xF0\x9F\x98", false, "a sequence cut short"},
        {"\xC0\xAF", false, "an overlong form"},
        {"\xED\xA0\x80", false, "an encoded surrogate"},
    };
    for (const Sequence& s : sequences) {
        for (size_t offset : {15, 16, 17}) {
            for (size_t after : {0, 40}) {
                const std::string text = std::string(offset, 'a') + s.bytes + std::string(after, 'z');
                for (size_t cut : {size_t(0), size_t(16), offset + 1}) {
                    for (size_t piece : {size_t(1), size_t(200)})
                        EXPECT_EQ(readText(textFrames(text, cut), piece, text), s.valid ? "text" : "fault 1007")
                            << s.label << " at " << offset << " with " << after << " bytes after, cut at " << cut
                            << ", in pieces of " << piece;
                }
            }
        }
    }
}
