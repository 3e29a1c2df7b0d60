// What a runtime object of a type that no host serves hears back, so that no script waits
// for an answer that never comes.

#include "runtime/bootstrap/RuntimeObjectHost.h"

#include <gtest/gtest.h>

namespace tolvan::test {
namespace {

struct AnswerRow {
    const char* type;
    const char* cmd; // empty: the object was just made
    const char* answer;
};

TEST(RuntimeObjectHostTest, UnservedTypesAreAnsweredAsUnsupported)
{
    const AnswerRow rows[] = {
        {"Login@", "", R"({"obj":4,"cmd":"fail","data":{"errMsg":"login:fail not supported"}})"},
        {"RequestPayment@", "", R"({"obj":4,"cmd":"fail","data":{"errMsg":"requestPayment:fail not supported"}})"},
        // A request is answered once, when it is made.
        {"Login@", "anything", ""},
        // Ads report an error when made and when asked to load or show, so their promises settle.
        {"BannerAd", "", R"({"obj":4,"cmd":"_error","data":{"errMsg":"BannerAd:fail not supported"}})"},
        {"RewardedVideoAd", "load", R"({"obj":4,"cmd":"_error","data":{"errMsg":"RewardedVideoAd:fail not supported"}})"},
        {"InterstitialAd", "show", R"({"obj":4,"cmd":"_error","data":{"errMsg":"InterstitialAd:fail not supported"}})"},
        {"Button", "style", ""},
        {"UpdateManager", "apply", ""},
    };
    for (const AnswerRow& row : rows)
        EXPECT_EQ(RuntimeObjectHost::unsupportedAnswer(row.type, 4, row.cmd), row.answer) << row.type << " " << row.cmd;
}

} // namespace
} // namespace tolvan::test
