// The user centre's own rules that need no screen: the masked number a binding hands back and
// the names the sub-account manager lets through.

#include "platformsdk/usercentre/NBSuBangView.h"
#include "platformsdk/usercentre/NBSuSubNameVC.h"

#include <gtest/gtest.h>

using namespace tolvan;

TEST(UserCentreRules, BoundNumberIsMaskedAfterItsFirstThreeDigits)
{
    EXPECT_EQ(NBSuBangView::maskedNumber("13812345678"), "138****5678");
}

TEST(UserCentreRules, SubAccountNamesAreOneToEightUtf16Units)
{
    struct Case {
        const char* name;
        bool valid;
    };
    const Case cases[] = {
        {"", false},
        {"a", true},
        {"小号名称八个字符", true},  // 8
        {"小号名称九个字符了", false}, // 9
        {"😀😀😀😀", true},             // 4 emoji outside the basic plane: 8 units
        {"😀😀😀😀a", false},           // 9 units
        {"   ", true},                  // spaces only go as typed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NBSuSubNameVC::isValidName(c.name), c.valid) << c.name;
    }
}
