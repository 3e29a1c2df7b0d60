#include "base/ByteBuffer.h"
#include "base/HandleTable.h"
#include "base/TextBuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace tolvan;

TEST(ByteBuffer, OwnsMovesAndCopies)
{
    ByteBuffer a;
    EXPECT_TRUE(a.empty());
    ASSERT_TRUE(a.assignBytes("hello", 5));
    EXPECT_EQ(a.view(), "hello");

    ByteBuffer b;
    b.moveFrom(a);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(b.view(), "hello");

    ByteBuffer c;
    c.assign(b);
    EXPECT_NE(c.data(), b.data());
    EXPECT_EQ(c.view(), "hello");

    c.assignBytes("x", 0);
    EXPECT_TRUE(c.empty());

    void* raw = malloc(3);
    memcpy(raw, "abc", 3);
    c.adopt(raw, 3);
    c.swap(b);
    EXPECT_EQ(b.view(), "abc");
    EXPECT_EQ(c.view(), "hello");
}

TEST(TextBuffer, FormatsInlineThenGrows)
{
    TextBuffer text;
    EXPECT_TRUE(text.isInline());
    EXPECT_EQ(text.capacity(), 512u);
    EXPECT_STREQ(text.c_str(), "");

    text.appendFormat("%s:%d", "a", 1);
    text.append("xyz", -1);
    text.append("ignored", 0);
    EXPECT_EQ(text.view(), "a:1xyz");
    EXPECT_TRUE(text.isInline());

    text.format("%s", std::string(600, 'q').c_str());
    EXPECT_FALSE(text.isInline());
    EXPECT_EQ(text.capacity(), 1024u);
    EXPECT_EQ(text.length(), 600u);
    EXPECT_EQ(text.c_str()[600], '\0');

    text.format("%d", 7);
    EXPECT_EQ(text.view(), "7");
}

TEST(TextBuffer, DoublesBelowOneMegabyteThenGrowsByMegabytes)
{
    constexpr size_t MiB = 1024 * 1024;
    TextBuffer text;
    text.append(std::string(600 * 1024, 'x'));
    size_t first = text.capacity();
    EXPECT_EQ(first, (512 + 600 * 1024 + 32) & ~size_t(31)) << "a big append grows to fit";
    text.append(std::string(100 * 1024, 'x'));
    EXPECT_EQ(text.capacity(), first * 2) << "below 1 MiB the capacity doubles";
    size_t second = text.capacity();
    text.append(std::string(second - text.length(), 'y'));
    EXPECT_EQ(text.capacity(), second + MiB) << "past 1 MiB it grows by 1 MiB";
    EXPECT_EQ(text.length(), second);
    EXPECT_EQ(text.c_str()[text.length()], '\0');
}

TEST(HandleTable, HandsOutIncreasingIdsAndReusesOnlyWhenFull)
{
    HandleTable table;
    int objects[3];
    EXPECT_EQ(handleTableAdd(table, &objects[0]), 1u);
    EXPECT_EQ(handleTableAdd(table, &objects[1]), 2u);
    EXPECT_EQ(handleTableAdd(table, &objects[2]), 3u);
    handleTableRemove(table, 2);
    EXPECT_EQ(handleTableLookup(table, 2), nullptr);
    EXPECT_EQ(handleTableAdd(table, &objects[1]), 4u);
    EXPECT_EQ(handleTableLookup(table, 4), &objects[1]);

    // Removing id 0, an id past the end, or a free id twice changes nothing.
    uint32_t count = table.count;
    handleTableRemove(table, 0);
    handleTableRemove(table, 99999);
    handleTableRemove(table, 2);
    EXPECT_EQ(table.count, count);
    EXPECT_EQ(handleTableLookup(table, 0), nullptr);
    EXPECT_EQ(handleTableLookup(table, 5), nullptr);
}

TEST(HandleTable, FullTableReusesOldestFreedIdOnlyWithMoreThanHundredFree)
{
    static int object;
    for (int freed : {100, 101}) {
        HandleTable table;
        for (int i = 0; i < 4096; ++i)
            handleTableAdd(table, &object);
        ASSERT_EQ(table.capacity, 4096u);
        for (int id = 11; id < 11 + freed; ++id)
            handleTableRemove(table, uint32_t(id));
        uint32_t next = handleTableAdd(table, &object);
        if (freed == 101) {
            EXPECT_EQ(next, 11u) << "the oldest freed id";
            EXPECT_EQ(handleTableAdd(table, &object), 4097u) << "only 100 free now: the table grows";
        } else {
            EXPECT_EQ(next, 4097u);
            EXPECT_EQ(table.capacity, 8192u);
        }
    }
}
