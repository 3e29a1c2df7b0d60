#include "runtime/io/websocket/GatheringPolicy.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace tolvan;

namespace {

using Clock = GatheringPolicy::Clock;
constexpr uint64_t MiB = uint64_t(1) << 20;

// Sockets named by a letter. Each step reports a fact or asks, as a socket does; the record
// gets "a+" for an ask granted, "a-" for one that waits, "a+!bc" for one granted by failing b
// and c, "w:abc" for the sockets named to ask again after the step, and "=held/small" for the
// pool's counts.
struct Step {
    enum Kind { Ask, AskToRead, Holds, Read, Ends, Drains, Readable, Sends, After, End, Counted } kind;
    char id = 0;
    uint64_t bytes = 0;
    enum Need { Whole, Growing, Small } need = Whole;
    uint64_t least = 0;
};
Step ask(char id, uint64_t bytes, Step::Need need = Step::Whole) { return {Step::Ask, id, bytes, need}; }
// A growing message's ask that can go on with `least`.
Step askAtLeast(char id, uint64_t bytes, uint64_t least) { return {Step::Ask, id, bytes, Step::Growing, least}; }
// May it read now? "ar+" it may, "ar-" it waits.
Step asksToRead(char id) { return {Step::AskToRead, id}; }
// Its message goes on: bytes read, more to read.
Step reads(char id) { return {Step::Read, id}; }
// Its message ended and was handed on: it holds nothing.
Step ends(char id) { return {Step::Ends, id}; }
// It read its server's last bytes for now: it has nothing more to read.
Step drains(char id) { return {Step::Drains, id}; }
Step readable(char id) { return {Step::Readable, id}; }
// Its server sent bytes that the socket has not been told of yet.
Step sends(char id) { return {Step::Sends, id}; }
Step after(uint64_t ms) { return {Step::After, 0, ms}; }
Step end(char id) { return {Step::End, id}; }
const Step counted {Step::Counted};

std::string names(const std::vector<uint64_t>& ids)
{
    std::string text;
    for (uint64_t id : ids)
        text += char(id);
    return text;
}

std::string play(uint64_t bound, const std::vector<Step>& steps)
{
    Clock::time_point now {};
    std::set<uint64_t> unseen;
    GatheringPolicy policy(bound, [&] { return now; }, [&](uint64_t id) { return unseen.count(id) > 0; });
    std::string record;
    const auto note = [&](const std::string& text) { record += (record.empty() ? "" : " ") + text; };
    for (const Step& step : steps) {
        switch (step.kind) {
        case Step::Ask: {
            const bool small = step.need == Step::Small;
            const GatheringPolicy::Verdict verdict = policy.mayHold(step.id, step.bytes, step.need != Step::Growing, small, step.least);
            note(std::string(1, step.id) + (verdict.hold ? "+" : "-") + (verdict.failed.empty() ? "" : "!" + names(verdict.failed)));
            break;
        }
        case Step::AskToRead:
            note(std::string(1, step.id) + (policy.mayRead(step.id) ? "r+" : "r-"));
            break;
        case Step::Holds:
            break;
        case Step::Read:
            policy.didRead(step.id, 65536, false, false);
            break;
        case Step::Ends:
            policy.holds(step.id, 0, false);
            policy.didRead(step.id, 65536, true, false);
            break;
        case Step::Drains:
            policy.didRead(step.id, 10, false, true);
            break;
        case Step::Readable:
            policy.readable(step.id);
            break;
        case Step::Sends:
            unseen.insert(step.id);
            break;
        case Step::After: {
            // As the page's timer: the check it asked for runs when due.
            const std::optional<Clock::time_point> due = policy.nextCheck();
            now += std::chrono::milliseconds(step.bytes);
            if (due && *due <= now)
                policy.checkNow();
            break;
        }
        case Step::End:
            policy.ended(step.id);
            break;
        case Step::Counted:
            note("=" + std::to_string(policy.held()) + "/" + std::to_string(policy.heldSmall()));
            break;
        }
        if (const std::string woken = names(policy.takeWoken()); !woken.empty())
            note("w:" + woken);
    }
    return record;
}

TEST(GatheringPolicyTest, SocketsWaitForRoomAndTheHoarderPays)
{
    constexpr uint64_t k600 = 614400;
    struct Case {
        const char* rule;
        uint64_t bound;
        std::vector<Step> steps;
        const char* record;
    } cases[] = {
        // Each held whole from its header: three fit the ceiling, the others wait, first
        // come first served, and only the first is named to ask again; one that drained a
        // moment ago is no hoarder. A message that ends makes room, and a socket that asks
        // anew waits behind those that waited.
        {"sockets of 600 KB messages past the bound wait for room, and none fails",
         MiB,
         {ask('a', k600), ask('b', k600), ask('c', k600), ask('d', k600), ask('e', k600), ask('f', k600), drains('b'), after(10),
          ask('d', k600), counted, ends('a'), ask('a', k600), ask('e', k600), ask('d', k600), ask('e', k600), ends('b'), ends('c'),
          ask('e', k600), ask('f', k600), ask('a', k600), end('a'), end('b'), end('c'), end('d'), end('e'), end('f'), counted},
         "a+ b+ c+ d- e- f- d- =1843200/0 w:d a- e- d+ w:e e- w:e w:e e+ w:f f+ w:a a- =0/0"},
        // a went silent first: it pays. b read again since it drained, c reads, d waits: none
        // of them is a hoarder, whatever they hold, and an ask no hoarder can make room for
        // waits.
        {"at the ceiling the socket silent longest pays, never one that reads or waits",
         MiB,
         {ask('a', 1048000), ask('b', 1048000), drains('a'), after(2000), drains('b'), after(6000), ask('c', k600), after(2000),
          ask('c', k600), readable('b'), reads('c'), after(5000), ask('d', k600), ask('e', 1000, Step::Small), counted, end('b'),
          end('c'), end('d'), end('e'), counted},
         "a+ b+ c- w:c c+!a d- e+ =1663400/1000 w:d w:d =0/0"},
        // a drained first, but its server's bytes came while the loop was busy elsewhere: c
        // waits for its message's end, and b, silent, keeps what it holds meanwhile.
        {"a socket whose bytes came unseen is no hoarder",
         MiB,
         {ask('a', 1048000), ask('b', 1048000), drains('a'), drains('b'), after(12000), sends('a'), ask('c', k600), ends('a'),
          ask('c', k600), end('b'), end('c'), counted},
         "a+ b+ c- w:c c+ =0/0"},
        // On a loaded machine an honest server's socket (p) can go longer without bytes than
        // the hoarder (h), whose server sent until a while ago: while q reads, q's message's
        // end makes the room, and nobody pays.
        {"while a socket that reads holds the room asked for, nobody pays",
         4 * MiB,
         {ask('p', 2 * MiB), ask('h', 3 * MiB), ask('q', 2 * MiB), drains('p'), after(2500), drains('h'), after(12500), reads('q'),
          ask('r', 2 * MiB), ends('q'), ask('r', 2 * MiB), end('p'), end('h'), end('r'), counted},
         "p+ h+ q+ r- w:r r+ =0/0"},
        {"a hoarder is not failed while what it holds would not make room",
         MiB,
         {ask('a', 300000), ask('b', 900000), ask('d', 800000), drains('a'), after(10000), ask('c', k600), counted, end('a'), end('b'),
          end('d'), end('c'), counted},
         "a+ b+ d+ c- =2000000/0 w:c w:c w:c =0/0"},
        // The gatherer of the 800 KB message that never ends ended a 600 KB message and holds
        // the start of a small text: o's messages do not wait for it. A growing gatherer that
        // has nothing more to read lets its turn go, whatever it holds.
        {"a gatherer with nothing more to read lets its turn go",
         MiB,
         {ask('x', 819200), drains('x'), ask('g', k600), ends('g'), ask('g', 1000, Step::Small), drains('g'), ask('o', k600),
          ends('o'), ask('o', k600), ends('o'), ask('a', 524288, Step::Growing), ask('b', 131072, Step::Growing), drains('a'),
          ask('b', 131072, Step::Growing), end('x'), end('g'), end('o'), end('a'), end('b'), counted},
         "x+ g+ g+ o+ o+ a+ b- w:b b+ =0/0"},
        // A message held whole does not wait for that turn: its room is known and it ends, and
        // the turn waits for it when the ceiling is reached.
        {"a growing message keeps the turn past the bound until it ends",
         MiB,
         {ask('x', 819200), ask('a', 524288, Step::Growing), reads('a'), ask('b', 131072, Step::Growing), ask('w', 409600),
          ask('a', MiB, Step::Growing), ends('w'), ask('a', MiB, Step::Growing), ends('a'), ask('b', 131072, Step::Growing), end('x'),
          end('b'), counted},
         "x+ a+ b- w+ a- w:ba a+ w:b w:b b+ =0/0"},
        // Four unfinished small texts fill the small messages' bound; a flood of large ones is
        // not held back by them, and the next small message waits only until one of them
        // counts as a hoarder.
        {"unfinished small messages hold back only themselves, then pay",
         MiB,
         {ask('s', 262144, Step::Small), ask('t', 262144, Step::Small), ask('u', 262144, Step::Small), ask('v', 262144, Step::Small),
          drains('s'), drains('t'), drains('u'), drains('v'), ask('f', k600), ends('f'), ask('f', k600), ask('m', 204800, Step::Small),
          after(2000), ask('m', 204800, Step::Small), end('t'), end('u'), end('v'), end('f'), end('m'), counted},
         "s+ t+ u+ v+ f+ f+ m- w:m m+!s =0/0"},
        // a grows its message past the bound, and its server pauses between fragments: it
        // keeps the turn, as b, holding part of its own, could not end it in the room a's
        // keeps; b, named when it has waited the grace, still waits, and reads and grows once
        // a's message ended. Nobody pays.
        {"a growing message that pauses past the bound keeps its turn, and none fails",
         MiB,
         {ask('a', 409600, Step::Growing), ask('b', 409600, Step::Growing), ask('a', 716800, Step::Growing), drains('a'),
          asksToRead('b'), ask('b', 716800, Step::Growing), after(3000), readable('a'), asksToRead('a'), ask('a', 1000000, Step::Growing),
          drains('a'), after(3000), asksToRead('b'), readable('a'), ends('a'), asksToRead('b'), ask('b', 1000000, Step::Growing),
          ends('b'), end('a'), end('b'), counted},
         "a+ b+ a+ br- b- w:b ar+ a+ br- w:b br+ b+ =0/0"},
        // The holder's server stopped sending: once silent for its grace it lets the turn go,
        // and it is the one that pays when the next holder needs the room.
        {"a growing message silent for its grace lets the turn go, and pays for the next",
         MiB,
         {ask('a', 409600, Step::Growing), ask('b', 409600, Step::Growing), ask('a', 716800, Step::Growing), drains('a'),
          asksToRead('b'), after(10000), asksToRead('b'), ask('b', 1572864, Step::Growing), ends('b'), end('b'), counted},
         "a+ b+ a+ br- w:b br+ b+!a =0/0"},
        // a holds the turn past the bound and w's message, held whole, takes most of the rest
        // of the ceiling. a, refused while w reads, keeps the turn: w's next message waits
        // behind it rather than take again the room its last one gave back.
        {"a growing message refused at the ceiling holds the turn, and whole ones wait behind it",
         MiB,
         {ask('a', 409600, Step::Growing), ask('b', 409600, Step::Growing), ask('a', 716800, Step::Growing), ask('w', 900000),
          ask('a', MiB, Step::Growing), ends('w'), ask('w', 900000), ask('a', MiB, Step::Growing), ends('a'), ask('w', 900000),
          end('a'), end('b'), end('w'), counted},
         "a+ b+ a+ w+ a- w:a w- a+ w:w w:w w+ =0/0"},
        // a holds the turn past the bound; b, holding part of a message that grows, reads only
        // in its turn, which a keeps while its message goes on; w, held whole, and c, which
        // holds nothing, read whatever the turn.
        {"past the bound a growing message reads only in its turn",
         MiB,
         {ask('a', 409600, Step::Growing), ask('b', 409600, Step::Growing), ask('a', 716800, Step::Growing), asksToRead('a'),
          asksToRead('b'), ask('w', k600), asksToRead('w'), asksToRead('c'), drains('a'), asksToRead('b'), readable('a'),
          asksToRead('a'), ends('a'), asksToRead('b'), end('a'), end('b'), end('w'), counted},
         "a+ b+ a+ ar+ br- w+ wr+ cr+ br- ar+ w:b br+ =0/0"},
        // a's message ended: b and c read again while the growing messages are within the
        // bound, and a begins its next. Past the bound again, the turn is b's, whose message
        // began first, then c's: a's new message waits behind them rather than win the turn
        // by asking first with its room still small.
        {"past the bound the turn goes to the growing message begun first",
         MiB,
         {ask('a', 300000, Step::Growing), ask('b', 300000, Step::Growing), ask('c', 300000, Step::Growing),
          ask('a', 600000, Step::Growing), asksToRead('b'), asksToRead('c'), ends('a'), asksToRead('b'), asksToRead('c'),
          ask('a', 300000, Step::Growing), ask('a', 600000, Step::Growing), asksToRead('a'), ask('b', 600000, Step::Growing),
          asksToRead('c'), ends('b'), asksToRead('a'), asksToRead('c'), ask('c', 600000, Step::Growing), ends('c'),
          asksToRead('a'), ask('a', 600000, Step::Growing), end('a'), end('b'), end('c'), counted},
         "a+ b+ c+ a+ br- cr- w:b br+ w:c cr+ a+ a- ar+ b+ cr- w:c ar+ cr+ c+ ar+ a+ =0/0"},
        // c waits for the turn, which is a's next: a's ask within the bound does not wait
        // behind c.
        {"the growing message whose turn is next does not wait behind those that wait for it",
         MiB,
         {ask('a', 400000, Step::Growing), ask('b', 100000, Step::Growing), ask('c', 100000, Step::Growing),
          ask('c', 600000, Step::Growing), ask('a', 500000, Step::Growing), ask('a', 800000, Step::Growing), ends('a'),
          ask('c', 600000, Step::Growing), end('a'), end('b'), end('c'), counted},
         "a+ b+ c+ c- a+ a+ w:c c+ =0/0"},
        // a doubles its message's room past the ceiling while w reads: rather than wait for w
        // (or have the sockets stuck behind it pay), it holds the least it can go on with.
        {"a growing message short of room for its doubling holds the least it can go on with",
         MiB,
         {ask('a', 24288, Step::Growing), ask('b', 524288, Step::Growing), ask('c', 500000, Step::Growing), ask('w', 200000),
          askAtLeast('a', MiB, k600), counted, end('a'), end('b'), end('c'), end('w'), counted},
         "a+ b+ c+ w+ a+ =1838688/0 =0/0"},
        {"what is counted is what is held: a message held whole counts its length",
         MiB,
         {ask('a', k600), ask('b', 1000, Step::Small), counted, ends('a'), counted, end('b'), counted},
         "a+ b+ =615400/1000 =1000/1000 =0/0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(play(c.bound, c.steps), c.record) << c.rule;
}

// Forty sockets of 2 MiB messages under the default 64 MiB bound: every one holds its message
// at once, so that each hears within its reads' turns, not after a bound's worth of another.
TEST(GatheringPolicyTest, FortySocketsOfLargeMessagesAllHoldTheirs)
{
    std::vector<Step> steps;
    std::string record;
    for (int round = 0; round < 3; ++round) {
        for (char id = 'A'; id < 'A' + 40; ++id) {
            steps.push_back(ask(id, 2 * MiB));
            record += std::string(record.empty() ? "" : " ") + id + "+";
        }
        for (char id = 'A'; id < 'A' + 40; ++id)
            steps.push_back(ends(id));
    }
    steps.push_back(counted);
    EXPECT_EQ(play(64 * MiB, steps), record + " =0/0");
}

} // namespace
