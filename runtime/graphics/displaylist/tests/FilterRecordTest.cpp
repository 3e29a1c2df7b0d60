#include <cmath>

#include <gtest/gtest.h>

#include "runtime/graphics/displaylist/FilterRecord.h"

namespace tolvan {
namespace {

TEST(FilterRecord, UniformNamesEndWithABlank)
{
    struct Case {
        std::string names;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"a b ", {"a", "b"}},
        {"a b", {"a"}},
        {"undefined", {}},
    };
    for (const Case& c : cases) {
        FilterRecord filter;
        filter.setUniformNames(c.names);
        ASSERT_EQ(filter.uniforms.size(), c.want.size()) << c.names;
        for (size_t i = 0; i < c.want.size(); ++i)
            EXPECT_EQ(filter.uniformNames.at(c.want[i]), int32_t(i));
    }
    FilterRecord kept;
    kept.setUniformNames("x ");
    kept.setUniformNames("");
    EXPECT_EQ(kept.uniforms.size(), 1u);
}

TEST(FilterRecord, UniformBlockLayoutAndUpdates)
{
    FilterRecord filter;
    filter.setUniformNames("first second ");
    const float block[] = {1, 0.5f, 3, 1, 2, 3};
    ASSERT_TRUE(filter.setUniformData(block, 6));
    EXPECT_EQ(filter.uniforms[0].offset, 1);
    EXPECT_EQ(filter.uniforms[0].size, 1);
    EXPECT_EQ(filter.uniforms[1].offset, 3);
    EXPECT_EQ(filter.uniforms[1].size, 3);

    // Another length is refused and the values stay; the same length replaces them.
    const float longer[] = {1, 9, 1, 9, 9, 9, 9};
    EXPECT_FALSE(filter.setUniformData(longer, 7));
    EXPECT_EQ(filter.values[1], 0.5f);
    const float same[] = {1, 0.25f, 3, 4, 5, 6};
    EXPECT_TRUE(filter.setUniformData(same, 6));
    EXPECT_EQ(filter.values[1], 0.25f);

    // One uniform: only with its own size.
    const float three[] = {7, 8, 9};
    EXPECT_FALSE(filter.setUniform(1, three, 2));
    EXPECT_FALSE(filter.setUniform(5, three, 3));
    EXPECT_TRUE(filter.setUniform(1, three, 3));
    EXPECT_EQ(filter.values[5], 9);
}

TEST(FilterRecord, SizesFromScriptDataStayInsideTheBlock)
{
    struct Case {
        const char* name;
        std::vector<float> block;
        std::vector<int32_t> sizes;
    };
    const Case cases[] = {
        {"a size past the end", {1, 0.5f, 40, 1}, {1, 0}},
        {"a negative size", {-2, 1, 1, 1}, {0, 0}},
        {"a fractional size", {1.5f, 1, 1, 1}, {0, 0}},
        {"a NaN size", {NAN, 1}, {0, 0}},
        {"a short block", {2, 1, 1}, {2, 0}},
        // Past an integer's range: checked before any conversion.
        {"an infinite size", {INFINITY, 1, 1, 1}, {0, 0}},
        {"a size of 2^63", {9.2233720e18f, 1, 1, 1}, {0, 0}},
        {"a size of 1e38 after a good one", {1, 0.5f, 1e38f, 1}, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterRecord filter;
        filter.setUniformNames("a b ");
        filter.setUniformData(c.block.data(), int32_t(c.block.size()));
        for (size_t i = 0; i < c.sizes.size(); ++i)
            EXPECT_EQ(filter.uniforms[i].size, c.sizes[i]) << i;
        const float big[40] = {};
        EXPECT_FALSE(filter.setUniform(1, big, 40));
    }
}

TEST(FilterRecord, AUniformMustCoverItsType)
{
    FilterRecord filter;
    filter.setUniformNames("colour scale ");
    const float block[] = {2, 0.1f, 0.2f, 1, 3};
    filter.setUniformData(block, 5);
    // A vec4 from a two-float entry is refused; a vec2 and a float are served.
    EXPECT_EQ(filter.uniformValues(0, 4), nullptr);
    ASSERT_NE(filter.uniformValues(0, 2), nullptr);
    EXPECT_EQ(filter.uniformValues(0, 2)[1], 0.2f);
    EXPECT_EQ(*filter.uniformValues(1, 1), 3);
    EXPECT_EQ(filter.uniformValues(2, 1), nullptr);
}

TEST(FilterRecord, PaddingFlag)
{
    FilterRecord filter;
    filter.setPadding(0, 0, 0, 2);
    EXPECT_TRUE(filter.hasPadding);
    filter.setPadding(0, 0, 0, 0);
    EXPECT_FALSE(filter.hasPadding);
}

} // namespace
} // namespace tolvan
