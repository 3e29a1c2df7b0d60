// The frame reader against byte streams a server could send, split at every point.

#include "runtime/io/websocket/WebSocketFramer.h"
#include "tools/testing/HeapBytes.h"

#include <gtest/gtest.h>

using namespace tolvan;

namespace {

using Bytes = std::vector<uint8_t>;

// An unmasked frame, as a server sends it: `first` is the FIN bit, the reserved bits and the opcode.
Bytes serverFrame(uint8_t first, const Bytes& payload)
{
    Bytes frame {first};
    if (payload.size() < 126) {
        frame.push_back(uint8_t(payload.size()));
    } else if (payload.size() <= 0xFFFF) {
        for (const uint8_t byte : {uint8_t(126), uint8_t(payload.size() >> 8), uint8_t(payload.size())})
            frame.push_back(byte);
    } else {
        frame.push_back(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.push_back(uint8_t(uint64_t(payload.size()) >> shift));
    }
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

Bytes text(const std::string& value) { return Bytes(value.begin(), value.end()); }

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Reads `stream` in pieces of `piece` bytes; answers what came out, one line per event, and
// the fault's code last when there was one.
std::string readInPieces(const Bytes& stream, size_t piece, uint64_t cap = 1 << 20)
{
    WebSocketFramer framer(cap);
    std::string seen;
    auto receiver = [&](WebSocketFramer::Incoming incoming) {
        switch (incoming.kind) {
        case WebSocketFramer::Text:
            seen += "text " + std::string(incoming.payload.begin(), incoming.payload.end()) + "|";
            break;
        case WebSocketFramer::Binary:
            seen += "binary " + std::to_string(incoming.payload.size()) + "|";
            break;
        case WebSocketFramer::Ping:
            seen += "ping " + std::string(incoming.payload.begin(), incoming.payload.end()) + "|";
            break;
        case WebSocketFramer::Close:
            seen += "close " + std::to_string(incoming.code) + " " + incoming.reason + "|";
            break;
        default:
            seen += "other|";
        }
    };
    for (size_t at = 0; at < stream.size(); at += piece) {
        if (!framer.read(stream.data() + at, std::min(piece, stream.size() - at), receiver))
            return seen + "fault " + std::to_string(framer.faultCode());
    }
    return seen;
}

TEST(WebSocketFramerTest, MessagesComeWholeHoweverTheStreamIsSplit)
{
    // "hé" in three fragments whose middle cuts the é, a ping between them, lengths in all
    // three forms, an empty message, and bytes after the close frame that are not read.
    const Bytes stream = join({
        serverFrame(0x01, text("h")),
        serverFrame(0x89, text("are you there")),
        serverFrame(0x00, {0xC3}),
        serverFrame(0x80, {0xA9}),
        serverFrame(0x82, Bytes(300, 7)),
        serverFrame(0x82, Bytes(70000, 9)),
        serverFrame(0x81, {}),
        serverFrame(0x88, join({{0x03, 0xE8}, text("bye")})),
        serverFrame(0x81, text("after the close")),
    });
    for (size_t piece : {size_t(1), size_t(2), size_t(7), size_t(4096), stream.size()})
        EXPECT_EQ(readInPieces(stream, piece), "ping are you there|text hé|binary 300|binary 70000|text |close 1000 bye|") << piece;
    EXPECT_EQ(readInPieces(serverFrame(0x88, {}), 1), "close 1005 |");
}

TEST(WebSocketFramerTest, AFaultyStreamEndsWithItsCloseCode)
{
    struct Case {
        Bytes stream;
        uint64_t cap;
        const char* expected;
        const char* label;
    };
    const Case cases[] = {
        {{0x81, 0x81, 1, 2, 3, 4, 'a'}, 1024, "fault 1002", "a masked frame"},
        {serverFrame(0xC1, text("a")), 1024, "fault 1002", "a reserved bit"},
        {serverFrame(0x83, {}), 1024, "fault 1002", "an unknown data opcode"},
        {serverFrame(0x8B, {}), 1024, "fault 1002", "an unknown control opcode"},
        {serverFrame(0x09, {}), 1024, "fault 1002", "a fragmented ping"},
        {serverFrame(0x89, Bytes(126, 0)), 1024, "fault 1002", "a ping of 126 bytes"},
        {serverFrame(0x80, text("a")), 1024, "fault 1002", "a continuation of nothing"},
        {join({serverFrame(0x01, text("a")), serverFrame(0x81, text("b"))}), 1024, "fault 1002", "a message inside a message"},
        {{0x82, 127, 0x80, 0, 0, 0, 0, 0, 0, 0}, 1024, "fault 1002", "a length of 2^63"},
        {serverFrame(0x81, {0xC3, 0x28}), 1024, "fault 1007", "text that is not UTF-8"},
        {serverFrame(0x88, {0x03}), 1024, "fault 1002", "a close frame of one byte"},
        {serverFrame(0x88, {0x03, 0xED}), 1024, "fault 1002", "close code 1005 on the wire"},
        {serverFrame(0x88, {0x03, 0xE8, 0xFF}), 1024, "fault 1007", "a close reason that is not UTF-8"},
        // The cap counts every fragment, and the header that passes it is refused before
        // its payload comes.
        {serverFrame(0x82, Bytes(11, 0)), 10, "fault 1009", "one frame over the cap"},
        {join({serverFrame(0x02, Bytes(6, 0)), serverFrame(0x80, Bytes(5, 0))}), 10, "fault 1009", "fragments over the cap"},
        {{0x80 | 0x02, 127, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 10, "fault 1009", "a header of 2^63 - 1 bytes"},
        {join({serverFrame(0x02, Bytes(6, 0)), serverFrame(0x80, Bytes(4, 0))}), 10, "binary 10|", "fragments up to the cap"},
    };
    for (const Case& c : cases) {
        for (size_t piece : {size_t(1), c.stream.size()})
            EXPECT_EQ(readInPieces(c.stream, piece, c.cap), c.expected) << c.label << " in pieces of " << piece;
    }
}

TEST(WebSocketFramerTest, TextFailsAtItsFirstInvalidSequenceNotAtItsEnd)
{
    struct Case {
        Bytes stream;
        const char* expected;
        const char* label;
    };
    // No final fragment follows in the failing cases: the fault must come without it.
    const Case cases[] = {
        {join({serverFrame(0x01, text("ab")), serverFrame(0x00, {0xF4, 0x90, 0x80, 0x80})}), "fault 1007", "past U+10FFFF"},
        {serverFrame(0x01, {0xFF}), "fault 1007", "a byte that begins nothing"},
        {serverFrame(0x01, {0x80}), "fault 1007", "a lone continuation byte"},
        {join({serverFrame(0x01, {0xE0}), serverFrame(0x00, {0x80})}), "fault 1007", "an overlong form cut across fragments"},
        {join({serverFrame(0x01, {0xED}), serverFrame(0x00, {0xA0})}), "fault 1007", "an encoded surrogate cut across fragments"},
        {serverFrame(0x01, {0xC0, 0xAF}), "fault 1007", "an overlong slash"},
        // Valid beginnings wait for the rest, and the end may not cut a sequence short.
        {join({serverFrame(0x01, {0xF0}), serverFrame(0x00, {0x9F, 0x98})}), "", "a sequence still coming"},
        {join({serverFrame(0x01, {'h', 0xF0}), serverFrame(0x00, {0x9F, 0x98}), serverFrame(0x80, {0x80})}), "text h\xF0\x9F\x98\x80|",
         "a sequence cut 1 + 2 + 1"},
        {join({serverFrame(0x01, {0xF4, 0x8F}), serverFrame(0x80, {0xBF, 0xBF})}), "text \xF4\x8F\xBF\xBF|", "U+10FFFF cut in two"},
        {join({serverFrame(0x01, {0xE2, 0x82}), serverFrame(0x80, {})}), "fault 1007", "a message that ends inside a sequence"},
        // Binary messages are not text.
        {join({serverFrame(0x02, {0xFF}), serverFrame(0x80, {0xF4, 0x90})}), "binary 3|", "binary bytes"},
    };
    for (const Case& c : cases) {
        for (size_t piece : {size_t(1), c.stream.size()})
            EXPECT_EQ(readInPieces(c.stream, piece), c.expected) << c.label << " in pieces of " << piece;
    }
}

// A message keeps only what came of it, and asks for room for what stays past the bytes in
// hand: the bytes that end a message are handed on with it and never asked for. Each ask is
// recorded ("bytes" or "bytes/announced size"); a refused one stops the read where the room
// was needed, and the rest reads on from there. A socket whose page closed it keeps nothing,
// and still reads the close frame after.
TEST(WebSocketFramerTest, AMessageKeepsWhatCameAndAsksForWhatStays)
{
    struct Case {
        Bytes stream;
        int refusals;     // asks refused before the rest is granted
        bool discarding;  // after the first read
        const char* asks;
        const char* gathered; // after each read
        const char* heard;    // what was handed on: kind, size and capacity
        const char* label;
    };
    const Case cases[] = {
        // Its header gives its length, but only what came is held; the last read ends it.
        {serverFrame(0x82, Bytes(150000, 1)), 0, false, "1/150000|65536/150000|65536/150000", "1|65537|131073|0",
         "binary 150000/150000", "one frame"},
        // Refused, the read stops before the byte that needed the room and reads on from it.
        {serverFrame(0x82, Bytes(150000, 1)), 2, false, "1/150000|65536/150000|65536/150000|65536/150000", "0|0|65536|131072|0",
         "binary 150000/150000", "one frame, refused twice"},
        // Fragments of unknown length until the final one's header; held at their size. The last
        // read holds the message's end: what is left of it asks nothing.
        {join({serverFrame(0x02, Bytes(40000, 1)), serverFrame(0x00, Bytes(40000, 1)), serverFrame(0x80, Bytes(50000, 1))}), 0, false,
         "1|39999|25533", "1|65533|0", "binary 130000/130000", "fragments"},
        // Nor do fragments whose message ends in hand, whatever control frames come between.
        {join({serverFrame(0x02, Bytes(500, 1)), serverFrame(0x89, Bytes(3, 7)), serverFrame(0x80, Bytes(500, 1)),
               serverFrame(0x02, Bytes(500, 1)), serverFrame(0x8A, {}), serverFrame(0x00, Bytes(300, 1)), serverFrame(0x80, Bytes(200, 1))}),
         0, false, "1", "1|0", "ping 3/3,binary 1000/1000,binary 1000/1000", "fragments in hand"},
        // A whole message in hand asks nothing; nor do pings.
        {join({serverFrame(0x89, Bytes(3, 7)), serverFrame(0x81, Bytes(100, 'a')), serverFrame(0x81, Bytes(100, 'b'))}), 0, false, "",
         "0|0", "ping 3/3,text 100/100,text 100/100", "whole messages in hand"},
        // Closed by the page: nothing is kept, and the server's close still comes.
        {join({serverFrame(0x02, Bytes(40000, 1)), serverFrame(0x80, Bytes(90000, 1)), serverFrame(0x88, {0x03, 0xe8})}), 0, true, "1",
         "1|0|0", "close 0/0", "discarded after the page closed"},
    };
    const char* kinds[] = {"continuation", "text", "binary", "", "", "", "", "", "close", "ping", "pong"};
    for (const Case& c : cases) {
        WebSocketFramer framer(1 << 20);
        std::string asks;
        int refusals = c.refusals;
        framer.setRoomCheck([&](uint64_t bytes, std::optional<uint64_t> whole) {
            asks += (asks.empty() ? "" : "|") + std::to_string(bytes) + (whole ? "/" + std::to_string(*whole) : "");
            return refusals-- <= 0;
        });
        std::string heard;
        const auto receiver = [&](WebSocketFramer::Incoming incoming) {
            heard += (heard.empty() ? "" : ",") + std::string(kinds[incoming.kind]) + " " + std::to_string(incoming.payload.size()) + "/"
                + std::to_string(incoming.payload.capacity());
        };
        // The header and the first payload byte, then the rest in reads of 64 KiB, each read
        // again from where the last stopped.
        const size_t header = c.stream[1] == 127 ? 10 : c.stream[1] == 126 ? 4 : 2;
        std::string gathered;
        size_t at = 0;
        for (int reads = 0; at < c.stream.size() && reads < 100; ++reads) {
            size_t taken = 0;
            const size_t length = std::min<size_t>(reads == 0 ? header + 1 : 65536, c.stream.size() - at);
            ASSERT_TRUE(framer.read(c.stream.data() + at, length, receiver, &taken)) << c.label;
            EXPECT_EQ(framer.waitsForRoom(), taken < length) << c.label;
            at += taken;
            gathered += (gathered.empty() ? "" : "|") + std::to_string(framer.gatheredBytes());
            if (reads == 0 && c.discarding)
                framer.discardMessages();
        }
        EXPECT_EQ(at, c.stream.size()) << c.label;
        EXPECT_EQ(asks, c.asks) << c.label;
        EXPECT_EQ(gathered, c.gathered) << c.label;
        EXPECT_EQ(heard, c.heard) << c.label;
    }
}

// The page holds a message's storage as it was handed on: its spare storage is a small share
// of it at most, and the storage of one that grows never passes the cap.
TEST(WebSocketFramerTest, AMessageIsHandedOnWithLittleSpareStorage)
{
    const auto fragments = [](std::initializer_list<size_t> sizes) {
        Bytes all;
        size_t index = 0;
        for (const size_t size : sizes) {
            const uint8_t first = uint8_t((index + 1 == sizes.size() ? 0x80 : 0x00) | (index == 0 ? 0x02 : 0x00));
            const Bytes frame = serverFrame(first, Bytes(size, uint8_t(index++)));
            all.insert(all.end(), frame.begin(), frame.end());
        }
        return all;
    };
    struct Case {
        Bytes stream;
        uint64_t cap;
        const char* heard; // the size of each message handed on
        const char* label;
    };
    const Case cases[] = {
        {join({serverFrame(0x82, Bytes(1000000, 1)), fragments({300000, 300000, 300000})}), 1 << 20, "1000000|900000",
         "a whole message, then fragments"},
        {join({serverFrame(0x82, Bytes(600000, 1)), fragments({300000, 10000})}), 1 << 20, "600000|310000",
         "fragments far shorter than the message before"},
        {join({serverFrame(0x82, Bytes(200000, 1)), fragments({100000, 100000})}), 1 << 20, "200000|200000",
         "messages within the first 256 KiB"},
        {join({fragments({300000, 300000, 300000, 100000}), fragments({300000, 300000, 300000, 148576})}), 1 << 20, "1000000|1048576",
         "fragments up to the cap"},
    };
    for (const Case& c : cases) {
        WebSocketFramer framer(c.cap);
        std::string heard;
        const auto receiver = [&](WebSocketFramer::Incoming incoming) {
            const size_t size = incoming.payload.size();
            const size_t capacity = incoming.payload.capacity();
            heard += (heard.empty() ? "" : "|") + std::to_string(size);
            EXPECT_GE(capacity, size) << c.label;
            EXPECT_LE(capacity - size, size / 8 + 4096) << c.label << ": " << size << "/" << capacity;
            EXPECT_LE(capacity, c.cap) << c.label;
        };
        for (size_t at = 0; at < c.stream.size(); at += 65536)
            ASSERT_TRUE(framer.read(c.stream.data() + at, std::min<size_t>(65536, c.stream.size() - at), receiver)) << c.label;
        EXPECT_EQ(heard, c.heard) << c.label;
    }
}

// A length announced reserves nothing ahead of the bytes: the storage of a message that is
// still coming holds little more than what came of it.
TEST(WebSocketFramerTest, AMessagesStorageGrowsWithWhatCame)
{
    constexpr uint64_t MiB = uint64_t(1) << 20;
    const Bytes announced = serverFrame(0x82, Bytes(60 * MiB, 1));
    struct Case {
        Bytes heardFirst; // whole messages the socket had before
        Bytes stream;     // the beginning of a message that is still coming
        uint64_t came;    // of its payload
        const char* label;
    };
    const Case cases[] = {
        {{}, Bytes(announced.begin(), announced.begin() + 10 + 300000), 300000, "a final frame announcing 60 MiB"},
        {{}, Bytes(announced.begin(), announced.begin() + 10 + 5 * MiB), 5 * MiB, "5 MiB of a final frame announcing 60 MiB"},
        {announced, serverFrame(0x02, Bytes(300000, 2)), 300000, "fragments after a message of 60 MiB"},
    };
    for (const Case& c : cases) {
        WebSocketFramer framer(64 * MiB);
        const auto read = [&](const Bytes& bytes) {
            for (size_t at = 0; at < bytes.size(); at += 65536)
                ASSERT_TRUE(framer.read(bytes.data() + at, std::min<size_t>(65536, bytes.size() - at), [](WebSocketFramer::Incoming) {}))
                    << c.label;
        };
        read(c.heardFirst);
        const uint64_t start = test::liveHeapBytes();
        read(c.stream);
        EXPECT_EQ(framer.gatheredBytes(), c.came) << c.label;
        const uint64_t now = test::liveHeapBytes();
        // Where every growth is a copy the storage doubles, and may hold twice what came.
        const uint64_t spare = GrowingBytes::kGrowsInPlace ? c.came / 4 : c.came;
        EXPECT_LE(now > start ? now - start : 0, c.came + spare) << c.label;
    }
}

} // namespace
