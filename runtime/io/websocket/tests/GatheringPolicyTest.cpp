#include "runtime/io/websocket/GatheringPolicy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace tolvan;

namespace {

using Clock = GatheringPolicy::Clock;
constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = KiB * KiB;

// Sockets named by a letter, each joined with a 1 MiB cap (the bound). Each step reports a
// fact or asks, as a socket does; the record gets "a+" for an ask granted and "a-" for one
// that waits, and after every step, as the page does, "!ab" for the sockets failed (which then
// leave) and "w:ab" for those named to ask again, each once; "=small/large" reads the pools.
struct Step {
    enum Kind { Ask, Arrive, Drains, Ends, Leaves, After, Unread, Hold, Release, Counted, Joins } kind;
    char id = 0;
    uint64_t bytes = 0;
    uint64_t size = 0; // an ask's announced message size, 0 for none
    const char* steady = ""; // for After: the sockets whose servers send 64 KiB a second meanwhile
};
Step ask(char id, uint64_t bytes, uint64_t size = 0) { return {Step::Ask, id, bytes, size}; }
Step arrives(char id, uint64_t bytes) { return {Step::Arrive, id, bytes}; }
// It read all its server sent for now.
Step drains(char id) { return {Step::Drains, id}; }
// Its message of `length` bytes ended.
Step ends(char id, uint64_t length) { return {Step::Ends, id, length}; }
Step leaves(char id) { return {Step::Leaves, id}; }
// A socket of a larger cap joins: the bound grows.
Step joins(char id, uint64_t cap) { return {Step::Joins, id, cap}; }
Step after(uint64_t ms) { return {Step::After, 0, ms}; }
// Time passes while the servers of `sockets` keep the pace.
Step steadily(uint64_t ms, const char* sockets) { return {Step::After, 0, ms, 0, sockets}; }
// Bytes came for it that it has not read yet.
Step unread(char id) { return {Step::Unread, id}; }
const Step hold {Step::Hold};
const Step release {Step::Release};
const Step counted {Step::Counted};

// Every socket but those of `fresh` joins as one whose last message was of the bound's length:
// its next is long, of a length told; a fresh socket's first message is of a length nobody told.
std::string play(const std::vector<Step>& steps, const std::string& fresh = "")
{
    Clock::time_point now {};
    std::set<uint64_t> pending;
    GatheringPolicy policy([&] { return now; }, [&](uint64_t id) { return pending.count(id) > 0; });
    std::set<uint64_t> named;
    std::set<char> joined;
    std::string record;
    const auto note = [&](const std::string& text) { record += (record.empty() ? "" : " ") + text; };
    for (const Step& step : steps) {
        if (step.id && joined.insert(step.id).second) {
            policy.join(step.id, step.kind == Step::Joins ? step.bytes : MiB);
            if (fresh.find(step.id) == std::string::npos)
                policy.messageEnded(step.id, MiB);
        }
        if (step.id)
            policy.join(step.id, step.kind == Step::Joins ? step.bytes : MiB);
        switch (step.kind) {
        case Step::Ask:
            named.erase(step.id);
            note(std::string(1, step.id) + (policy.ask(step.id, step.bytes, step.size ? std::optional<uint64_t>(step.size) : std::nullopt) ? "+" : "-"));
            break;
        case Step::Arrive:
            pending.erase(step.id);
            policy.arrived(step.id, step.bytes);
            break;
        case Step::Drains: policy.drained(step.id); break;
        case Step::Ends: policy.messageEnded(step.id, step.bytes); break;
        case Step::Leaves: policy.leave(step.id); break;
        case Step::Joins: break;
        case Step::After:
            for (uint64_t ms = step.bytes; ms > 0;) {
                const uint64_t passes = std::min<uint64_t>(ms, 1000);
                now += std::chrono::milliseconds(passes);
                ms -= passes;
                for (const char* id = step.steady; *id; ++id)
                    policy.arrived(*id, 64 * KiB);
            }
            break;
        case Step::Unread: pending.insert(step.id); break;
        case Step::Hold: policy.setPageHolds(true); break;
        case Step::Release: policy.setPageHolds(false); break;
        case Step::Counted:
            note("=" + std::to_string(policy.held(GatheringPolicy::Pool::Small)) + "/"
                 + std::to_string(policy.held(GatheringPolicy::Pool::Large)));
            break;
        }
        std::string failed;
        for (uint64_t id : policy.toFail()) {
            failed += char(id);
            policy.leave(id);
        }
        if (!failed.empty())
            note("!" + failed);
        std::string woken;
        for (uint64_t id : policy.mayAskAgain())
            if (named.insert(id).second)
                woken += char(id);
        if (!woken.empty())
            note("w:" + woken);
    }
    return record;
}

TEST(GatheringPolicyTest, TheFirstBegunGoesOnTheOthersShareABandAndOnlyTheHostilePay)
{
    const uint64_t k600 = 600 * KiB;
    struct Case {
        const char* rule;
        std::vector<Step> steps;
        const char* record;
        const char* fresh = "";
    } cases[] = {
        {"the message begun first is always granted; the others share twice the bound, the first begun first",
         {ask('a', k600), ask('b', k600), ask('d', 900 * KiB), ask('c', k600), ask('a', 400 * KiB), ask('b', 400 * KiB), ends('a', MiB),
          ask('c', k600), ends('b', MiB), ends('d', 900 * KiB), ends('c', MiB), counted},
         "a+ b+ d+ c- a+ b+ w:c c+ =0/0"},
        // a's message ends and its next begins in the same read: the turn passes to b, begun
        // next; c, refused, claims the room first until it read all its server sent, and a's
        // new message, announced longer, stands behind it.
        {"the turn passes to the message begun next, and a refused one claims room first",
         {ask('a', k600), ask('b', 900 * KiB), ask('d', 1000 * KiB), ask('c', 200 * KiB, 300 * KiB), ends('a', k600), ask('a', 10 * KiB, k600),
          ask('c', 200 * KiB), drains('c'), ask('a', 10 * KiB), ask('a', 900 * KiB), ask('b', 100 * KiB), counted},
         "a+ b+ d+ c- w:c a- c+ w:a a+ a- b+ =0/2263040"},
        // A large message is short that is at most an eighth of the bound (128 KiB here). e's
        // messages in fragments say nothing of their length and count their last one's: short,
        // they pass the claim of f, whose length is not known (so long); c and a above, both
        // long, keep the order they began in.
        // Short ones have a band of their own: g, short too, waits for e's room, not for b's.
        {"a short message passes a long one's claim beside the turn, and waits only for short ones",
         {ask('e', 100 * KiB), ends('e', 100 * KiB), ask('g', 100 * KiB), ends('g', 100 * KiB), ask('a', k600), ask('b', 900 * KiB), ask('d', 1000 * KiB),
          ask('f', 200 * KiB), ask('e', 100 * KiB), ask('g', 100 * KiB), ends('e', 100 * KiB), ask('g', 100 * KiB), drains('g'), ask('e', 10 * KiB),
          counted},
         "e+ g+ a+ b+ d+ f- e+ g- w:g g+ e+ =0/2672640"},
        // e's message, short, outgrows its length while f, long, claims the room: it waits
        // among the long ones from then on, and g, short, does not wait behind it.
        {"a short message refused for growing long waits as a long one",
         {ask('e', 100 * KiB), ends('e', 100 * KiB), ask('g', 10 * KiB), ends('g', 10 * KiB), ask('a', k600), ask('b', 900 * KiB),
          ask('d', 1000 * KiB), ask('f', 200 * KiB), ask('e', 100 * KiB), ask('e', 100 * KiB), ask('g', 10 * KiB), counted},
         "e+ g+ a+ b+ d+ f- e+ e- g+ =0/2672640"},
        // e's last message came whole within a read and never asked: its length still counts.
        {"a message that never asked counts as its socket's last",
         {ask('a', k600), ask('b', 900 * KiB), ask('d', 1000 * KiB), ask('f', 200 * KiB), ends('e', 2 * KiB), ask('e', 10 * KiB)},
         "a+ b+ d+ f- e+"},
        // Announced lengths hold nothing: announced 60 MiB messages that sent a byte each.
        {"an announced length reserves nothing",
         {ask('a', 1, 60 * MiB), ask('b', 1, 60 * MiB), ask('c', 1, 60 * MiB), counted, leaves('a'), leaves('b'), leaves('c'), counted},
         "a+ b+ c+ =0/3 =0/0"},
        // Messages announced within 256 KiB have a pool of their own, with its own turn.
        {"small messages are bounded apart from large ones",
         {ask('a', 900 * KiB), ask('b', 1000 * KiB), ask('d', 1000 * KiB), ask('c', 100 * KiB), ask('s', 200 * KiB, 256 * KiB),
          ask('t', 1, 2 * KiB), counted},
         "a+ b+ d+ c- s+ t+ =204801/2969600"},
        // a, the turn, sends nothing for the longest pause; b keeps the pace. Nobody pays until
        // c waits: then a does, and b, now the turn, leaves c room.
        {"a silent turn is failed once another waits, and only then",
         {ask('a', k600), ask('b', 1000 * KiB), ask('d', 1000 * KiB), steadily(9000, "bd"), ask('c', 100 * KiB), ask('c', 100 * KiB),
          counted},
         "a+ b+ d+ c- !a w:c c+ =0/2150400"},
        {"a socket that waits for room is never silent, however long",
         {ask('a', k600), ask('b', 1000 * KiB), ask('d', 1000 * KiB), ask('c', 100 * KiB), steadily(30000, "abd"), ends('a', k600),
          ask('c', 100 * KiB)},
         "a+ b+ d+ c- w:c c+"},
        // a's server paused 7.9 s, and the network delayed its next bytes 0.6 s more.
        {"a pause under the longest that the network stretches by less than the margin is honest",
         {ask('a', k600), ask('b', 1000 * KiB), ask('d', 1000 * KiB), ask('c', 100 * KiB), steadily(8500, "bd"), arrives('a', 64 * KiB),
          steadily(1000, "bd")},
         "a+ b+ d+ c-"},
        {"a trickle under the pace is hostile at its window's end",
         {ask('a', k600), ask('b', 1000 * KiB), ask('d', 1000 * KiB), ask('c', 100 * KiB), steadily(4000, "bd"), arrives('a', 10),
          steadily(4000, "bd"), arrives('a', 10), steadily(2999, "bd"), after(1)},
         "a+ b+ d+ c- !a w:c"},
        {"bytes waiting unread keep a socket from being silent",
         {ask('a', k600), ask('b', 1000 * KiB), ask('d', 1000 * KiB), ask('c', 100 * KiB), unread('a'), steadily(30000, "bd"),
          arrives('a', 100), steadily(8999, "bd"), after(1)},
         "a+ b+ d+ c- !a w:c"},
        // While what waits for the page is past its bound nobody reads: the pace's window
        // stops (the servers send meanwhile, unread), and a's runs out 10 s after.
        {"a page that holds every read stops the pace's clock",
         {ask('a', k600), ask('b', 1000 * KiB), ask('d', 1000 * KiB), ask('c', 100 * KiB), hold, unread('a'), unread('b'), unread('d'), after(60000), release,
          counted, arrives('a', 100), steadily(4000, "bd"), arrives('a', 100), steadily(6999, "bd"), after(1)},
         "a+ b+ d+ c- =0/2662400 !a w:c"},
        // Silence runs whether a holder waits or not: c, which holds room and waits for more,
        // falls silent with the others and goes with them; e, waiting with nothing, is named.
        {"holders silent at the same time are failed together, one that waits among them",
         {ask('a', k600), ask('b', 1000 * KiB), ask('d', 1000 * KiB), ask('c', 40 * KiB), ask('c', 100 * KiB), ask('e', 100 * KiB),
          after(8999), counted, after(1)},
         "a+ b+ d+ c+ c- e- =0/2703360 !abdc w:e"},
        {"a small message is hostile once it has not ended within its time",
         {ask('s', 200 * KiB, 256 * KiB), ask('t', 200 * KiB, 256 * KiB), ask('u', 200 * KiB, 256 * KiB), ask('v', 200 * KiB, 256 * KiB),
          ask('w', 200 * KiB, 256 * KiB), ask('x', 200 * KiB, 256 * KiB), ask('y', 100 * KiB, 256 * KiB), after(2999), arrives('t', 1),
          arrives('u', 1), arrives('v', 1), arrives('w', 1), arrives('x', 1), after(1)},
         "s+ t+ u+ v+ w+ x+ y- !stuvwx w:y"},
        // z's cap makes the bound 16 MiB, and short 2 MiB: b, d and c began long (their first
        // messages count the bound of then) and stay long, so that what they hold and c's claim
        // are given back as they were counted; c, named as the long band grew, leaves.
        {"a bound that grows while messages are gathered changes no message's class",
         {ask('a', k600), ask('b', 900 * KiB), ask('d', 1000 * KiB), ask('c', 200 * KiB), joins('z', 16 * MiB), ends('b', 900 * KiB),
          leaves('c'), ask('e', 100 * KiB), ask('f', 100 * KiB, MiB), ends('d', MiB), ends('e', 100 * KiB), ends('a', k600), ends('f', MiB),
          counted},
         "a+ b+ d+ c- w:c e+ f+ =0/0"},
        // a and b begin first messages of no told length: together they may hold the bound of
        // the long band (1 MiB here) beside the turn t, and c, a third, waits; e's socket told
        // 300 KiB (its last message) and gets room in the rest, and claims before c.
        {"messages of unknown length hold the bound together; one of a told length finds room beside them",
         {ask('e', 300 * KiB), ends('e', 300 * KiB), ask('t', 100 * KiB), ask('a', 500 * KiB), ask('b', 500 * KiB), ask('c', 100 * KiB),
          ask('e', 300 * KiB), counted},
         "e+ t+ a+ b+ c- e+ =0/1433600", "abc"},
        // c's first message (no length told) and e's next (its socket's last was 300 KiB) wait
        // while a, of unknown length too, and k hold the long band beside the turn t: when k
        // ends, e goes first, though c began first.
        {"a message of a told length claims room before one of unknown length begun before it",
         {ask('e', 300 * KiB), ends('e', 300 * KiB), ask('k', 1000 * KiB), ends('k', 1000 * KiB), ask('t', 100 * KiB), ask('a', 1000 * KiB),
          ask('k', 1000 * KiB), ask('c', 100 * KiB), ask('e', 100 * KiB), ends('k', 1000 * KiB), ask('e', 100 * KiB)},
         "e+ k+ t+ a+ k+ c- e- w:e e+", "ac"},
        // t, the turn, read all its server sent and nothing more comes; c waits for room that a
        // and b hold: the turn passes to c, and t keeps what it holds among the others.
        {"the turn passes from a message whose server sent nothing more to the first that waits",
         {ask('a', 900 * KiB), ends('a', 900 * KiB), ask('b', 900 * KiB), ends('b', 900 * KiB), ask('t', 100 * KiB), ask('a', 900 * KiB),
          ask('b', 900 * KiB), ask('c', 300 * KiB, 900 * KiB), drains('t'), ask('c', 300 * KiB), counted},
         "a+ b+ t+ a+ b+ c- w:c c+ =0/2252800"},
        // s's last message was 10 KiB, so its next counts short: past 10 KiB it is long and
        // leaves the short band (128 KiB here) to g.
        {"a message past the length its socket told is long, and leaves the short band",
         {ask('s', 10 * KiB), ends('s', 10 * KiB), ask('g', 100 * KiB), ends('g', 100 * KiB), ask('t', 100 * KiB), ask('s', 64 * KiB), ask('s', 64 * KiB),
          ask('g', 100 * KiB), counted},
         "s+ g+ t+ s+ s+ g+ =0/335872"},
        {"every count reads zero after every end, and a socket that left has no entry",
         {ask('a', k600), ask('b', 900 * KiB), ask('c', 10, 100), leaves('a'), ends('b', 900 * KiB), leaves('c'), ask('b', 10), leaves('b'), counted},
         "a+ b+ c+ b+ =0/0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(play(c.steps, c.fresh), c.record) << c.rule;
}

} // namespace
