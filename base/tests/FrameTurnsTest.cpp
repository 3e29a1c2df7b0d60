#include "base/FrameTurns.h"

#include "base/FrameTasks.h"
#include "platform/MainThread.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

using namespace tolvan;

namespace {

using Turn = FrameTurns::Turn;

// Parties named by a letter, each playing a script of turns: "M100" does 100 units and has
// more, "D5" does 5 and is done, "W" waits. A turn may also act on its own party: "f" forgets
// it, "j" joins it again (with what is left of its script), "h" makes the line hold.
class ScriptedLine {
public:
    ScriptedLine() : turns_(std::chrono::seconds(10), kCredit, false, [this] { return holding; }) {}

    static constexpr uint64_t kCredit = 100;

    void join(char id, const std::string& script)
    {
        std::istringstream words(script);
        for (std::string word; words >> word;)
            scripts_[id].push_back(word);
        joinAgain(id);
    }
    // One frame: the main loop's ready work, then the frame queue; what was served, in order.
    std::string frame()
    {
        served_.clear();
        MainThread::runPending();
        runFrameTasks();
        return served_;
    }

    FrameTurns& turns() { return turns_; }
    bool holding = false;

private:
    void joinAgain(char id)
    {
        turns_.join(uint64_t(id), [this, id] { return take(id); });
    }
    FrameTurns::Took take(char id)
    {
        served_ += id;
        if (scripts_[id].empty())
            return {Turn::Done, 1};
        const std::string word = scripts_[id].front();
        scripts_[id].pop_front();
        const size_t flags = word.find_first_of("fjh");
        for (char flag : word.substr(flags == std::string::npos ? word.size() : flags)) {
            if (flag == 'f')
                turns_.forget(uint64_t(id));
            else if (flag == 'j')
                joinAgain(id);
            else
                holding = true;
        }
        const Turn turn = word[0] == 'M' ? Turn::More : word[0] == 'W' ? Turn::Wait : Turn::Done;
        return {turn, word.size() > 1 ? std::stoull(word.substr(1)) : 0};
    }

    FrameTurns turns_;
    std::map<char, std::deque<std::string>> scripts_;
    std::string served_;
};

class FrameTurnsTest : public testing::Test {
protected:
    void SetUp() override { openFrameTasks(); }
    void TearDown() override { closeFrameTasks(); }
};

// Each step acts on the line; "frame" adds what its frame served to the record, frames
// apart by '|'.
struct Step {
    enum Kind { Join, JoinAtFrame, Frame, Wake, Hold, Release, Forget } kind;
    char id = 0;
    const char* script = "";
};
Step join(char id, const char* script) { return {Step::Join, id, script}; }
// Joins from a frame task of the next frame that runs before the line's pass, as a party of
// one line joins another from its turn.
Step joinAtFrame(char id, const char* script) { return {Step::JoinAtFrame, id, script}; }
Step forget(char id) { return {Step::Forget, id}; }
const Step frame {Step::Frame};
const Step wake {Step::Wake};
const Step hold {Step::Hold};
const Step release {Step::Release};

TEST_F(FrameTurnsTest, PartiesTakeTurnsByTheWorkTheyDid)
{
    struct Case {
        const char* rule;
        std::vector<Step> steps;
        const char* served;
        size_t remembered; // the parties the line knows at the end
    } cases[] = {
        {"least work first; at equal work the first to stand there",
         {join('a', "M100 M100 D100"), join('b', "M30 M30 M30 D30"), join('c', "M100 D1"), frame},
         "abcbbbaca", 3},
        // a leaves at 3000 with the line at 2000, c at 1950; b, new, stands the credit behind
        // the line (1900): ahead of c, by less than its first turn.
        {"a newcomer stands the credit behind the party served last",
         {join('a', "M1000 M1000 D1000"), join('c', "D1950"), frame, join('b', "M60 D60"), join('c', "D1"), frame},
         "acaa|bcb", 3},
        // a left at 600 and b at 1200 with the line at 900: b stands where it left; a, which
        // fell more than the credit behind, stands at the front with c, new: c, which did
        // less, first.
        {"a party that left stands where it left, or at the front once the line left it behind",
         {join('a', "M300 D300"), join('b', "M300 M300 M300 D300"), frame, join('b', "D1"), join('a', "D1"), join('c', "D1"), frame},
         "ababbb|cab", 3},
        // a joins again during its turn: it stands at the work it did (100), as if it had
        // joined after the turn, not at the front; anew, it goes before b, which stays there.
        {"a party that joins during its own turn stands where the turn left it",
         {join('a', "D100j D1"), join('b', "M50 M50 D1"), frame},
         "abbab", 2},
        // a's turn makes the line hold: no turn is given, even after the hold ends, until wake.
        {"a line that holds gives no turn until woken, and each keeps its place",
         {join('a', "M1h M1 D1"), join('b', "D1"), frame, frame, release, frame, wake, frame},
         "a|||baa", 2},
        {"a line that holds from the start",
         {hold, join('a', "D1"), frame, release, wake, frame},
         "|a", 1},
        // a waits at 100 while b floods on to 600; woken, a stands at 100, ahead of b, back
        // at 600; the newcomer c stands at the front.
        {"a party that waits stands where it stood once woken",
         {join('a', "M100 W D1"), join('b', "M60 M60 M60 M60 M60 M60 M60 M60 M60 D60"), frame, join('b', "D1"), join('c', "D1"), wake, frame},
         "abbabbbbbbbb|cab", 3},
        {"a party forgotten in line takes no more turns",
         {join('a', "D1"), join('b', "D1"), forget('a'), frame},
         "b", 1},
        {"a party forgotten while it waits is not woken",
         {join('a', "W D1"), join('b', "D1"), frame, forget('a'), wake, frame},
         "ab|", 1},
        // As the third row, but b is forgotten: joining again, it stands with the newcomers.
        {"a party forgotten after it left joins again as a newcomer",
         {join('a', "M300 D300"), join('b', "M300 M300 M300 D300"), frame, forget('b'), join('b', "D1"), join('c', "D1"), frame},
         "ababbb|bc", 3},
        {"a party forgotten in its turn leaves after it, whatever the turn answered",
         {join('a', "M1f M1"), join('b', "D1f"), join('c', "W1f"), join('d', "D1"), frame, wake, frame},
         "abcd|", 1},
        // a, at 500, stands anew at 400 (the credit behind itself), not at 1000.
        {"a party forgotten and joined again in its turn stands as a newcomer",
         {join('a', "M500 D500fj D1"), join('b', "M400 M400 D1"), frame},
         "abbaab", 2},
        // q did 1 on its last joining and left at 801, within the credit of the line (900): it
        // kept pace and stands by its work. b did 150 and fell far behind: it stands at the
        // front, the credit behind the line (800).
        {"a party that kept pace stands by its work, however little it did since it joined",
         {join('b', "D150"), join('a', "M300 M300 M300 D1"), frame, join('q', "D1"), frame, join('b', "D1"), join('q', "D1"), frame},
         "baaaa|q|bq", 3},
        // q did 1 in its last stay (at most a quarter of the credit) and the others 11 since:
        // it comes with a little and stands at the front before a and b, which did 60 each and
        // fell more than the credit behind the line (311).
        {"a party that comes with a little stands at the front before those that fell behind",
         {join('a', "D60"), join('b', "D60"), join('q', "D250"), join('c', "M100 M100 M100 D1"), frame, join('q', "D1"),
          join('c', "M10 D1"), frame, join('a', "D60"), join('b', "D60"), join('q', "D1"), frame},
         "abqcccc|qcc|qab", 4},
        // b, served the credit behind the line (800), does not take the line back: n, new,
        // stands the credit behind where the line had come (800), and after a turn of 100 it
        // stands behind p, which left at 850.
        {"the line never goes back",
         {join('a', "M300 M300 M300 D1"), join('b', "D150"), join('p', "D850"), frame, join('b', "D1"), frame, join('n', "M100 D1"),
          join('p', "D1"), frame},
         "abpaaa|b|npn", 4},
        // The line's pass is on its way when b joins: b is served in it, and the frame serves a.
        {"a frame with parties in line runs their pass",
         {join('a', "D1"), joinAtFrame('b', "D1"), frame},
         "ab", 2},
        {"forgetting a party the line does not know changes nothing",
         {forget('z'), join('a', "D1"), forget('z'), frame},
         "a", 1},
    };
    for (const Case& c : cases) {
        ScriptedLine line;
        std::string served;
        bool firstFrame = true;
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::Join: line.join(step.id, step.script); break;
            case Step::JoinAtFrame:
                postFrameTask([&line, step] { line.join(step.id, step.script); });
                break;
            case Step::Frame:
                served += (std::exchange(firstFrame, false) ? "" : "|") + line.frame();
                break;
            case Step::Wake: line.turns().wake(); break;
            case Step::Hold: line.holding = true; break;
            case Step::Release: line.holding = false; break;
            case Step::Forget: line.turns().forget(uint64_t(step.id)); break;
            }
        }
        EXPECT_EQ(served, c.served) << c.rule;
        EXPECT_EQ(line.turns().remembered(), c.remembered) << c.rule;
    }
}

// A slice is of work, not of time: a turn in which the wall clock runs on while little work
// is done (the machine's load descheduled the thread) leaves the rest of the slice to the
// line, and turns that work through the slice end the pass however little time passed.
TEST_F(FrameTurnsTest, ASliceIsSpentByTheWorkOfItsTurnsNotByTheTimeThatPassed)
{
    struct Case {
        const char* rule;
        int wallPerTurn; // microseconds
        int workPerTurn;
        int turns; // in the frame, of a party with 20 to take
    } cases[] = {
        {"descheduled in every turn: the party takes the slice's worth of work", 5000, 100, 10},
        {"work while the wall clock stands still ends the slice", 0, 400, 3},
        {"work as the time passes", 400, 400, 3},
    };
    for (const Case& c : cases) {
        FrameTurns::Clock::time_point wall {};
        FrameTurns::Clock::duration work {};
        FrameTurns turns(std::chrono::microseconds(1000), 100, false, {}, {[&] { return wall; }, [&] { return work; }});
        int taken = 0;
        turns.join(1, [&] {
            wall += std::chrono::microseconds(c.wallPerTurn);
            work += std::chrono::microseconds(c.workPerTurn);
            return FrameTurns::Took {++taken < 20 ? Turn::More : Turn::Done, 1};
        });
        MainThread::runPending();
        runFrameTasks();
        EXPECT_EQ(taken, c.turns) << c.rule;
        turns.forget(1);
    }
}

// A frame's slice is a 60 Hz frame's: frames that come further apart give as much more as the
// time since the last of the line's frames in a row, four slices at most; a line that emptied
// and joins again knows no period and takes one slice.
TEST_F(FrameTurnsTest, AFrameThatComesLaterGivesASliceForTheTimeSinceTheLast)
{
    struct Case {
        const char* rule;
        int64_t gap; // microseconds from one frame to the next
        bool emptied; // the line emptied between the two frames
        int turns; // in the second frame, of a party that always has more
    } cases[] = {
        {"at 60 Hz, the slice", 16667, false, 10},
        {"at 30 Hz, twice", 33333, false, 20},
        {"at 20 Hz, three times", 50000, false, 30},
        {"a frame that came a second late, four times at most", 1000000, false, 40},
        {"a frame after the window was hidden a day, four times", 86400000000, false, 40},
        {"a frame sooner than 60 Hz, the slice still", 8000, false, 10},
        {"a line that emptied meanwhile, the slice", 50000, true, 10},
    };
    for (const Case& c : cases) {
        FrameTurns::Clock::time_point wall {};
        FrameTurns::Clock::duration work {};
        FrameTurns turns(std::chrono::microseconds(1000), 100, false, {}, {[&] { return wall; }, [&] { return work; }});
        int taken = 0;
        const auto party = [&] {
            wall += std::chrono::microseconds(100);
            work += std::chrono::microseconds(100);
            ++taken;
            // The party that empties the line is done with the first frame's last turn.
            return FrameTurns::Took {c.emptied && wall.time_since_epoch() == std::chrono::milliseconds(1) ? Turn::Done : Turn::More, 1};
        };
        turns.join(1, party);
        MainThread::runPending();
        runFrameTasks();
        ASSERT_EQ(taken, 10) << c.rule;
        if (c.emptied)
            turns.join(1, party);
        wall = FrameTurns::Clock::time_point {} + std::chrono::microseconds(c.gap);
        taken = 0;
        MainThread::runPending();
        runFrameTasks();
        EXPECT_EQ(taken, c.turns) << c.rule;
        turns.forget(1);
        MainThread::runPending();
        runFrameTasks();
    }
}

// Past its slice, a line that also runs between frames takes the frame's idle time: in pieces
// of a millisecond's work at the main loop's idle priority, so that what the loop has besides
// goes first, until 2 ms before the next frame is due (a frame every 16.667 ms), and no more
// than a frame's work however the clocks run. A line of frames alone takes its slice.
TEST_F(FrameTurnsTest, BetweenFramesALineTakesTheFramesIdleTimeAndNoMore)
{
    struct Case {
        const char* rule;
        bool betweenFrames;
        int wallPerTurn; // microseconds
        int workPerTurn;
        int turns; // from the frame's pass to the next frame, of a party that always has more
    } cases[] = {
        {"a line of frames alone takes its slice", false, 100, 100, 10},
        // Its slice, then idle turns begun at 1.0 ms to 14.6 ms.
        {"between frames the turns go on until 2 ms before the next frame", true, 100, 100, 147},
        {"a thread descheduled between turns stops as soon", true, 1000, 100, 15},
        // Its slice, then 14.667 ms of work.
        {"while the wall clock stands still, a frame's work at most", true, 0, 100, 157},
        // Turns that outlast two frames' time do not renew the slice for the line's next pass.
        {"a pass that outlasts two frames is the frame's last", true, 40000, 100, 10},
    };
    for (const Case& c : cases) {
        FrameTurns::Clock::time_point wall {};
        FrameTurns::Clock::duration work {};
        FrameTurns turns(std::chrono::microseconds(1000), 100, c.betweenFrames, {}, {[&] { return wall; }, [&] { return work; }});
        // Every fifth turn posts a task to the main loop: 'x' once it ran.
        std::string served;
        turns.join(1, [&] {
            wall += std::chrono::microseconds(c.wallPerTurn);
            work += std::chrono::microseconds(c.workPerTurn);
            served += 't';
            if (served.size() % 5 == 0)
                MainThread::post([&] { served += 'x'; });
            // A line that never stops giving turns ends here, and fails the count.
            return FrameTurns::Took {served.size() < 2000 ? Turn::More : Turn::Done, 1};
        });
        MainThread::runPending();
        served.clear();
        runFrameTasks();
        MainThread::runPending();
        EXPECT_EQ(std::count(served.begin(), served.end(), 't'), c.turns) << c.rule;
        // What the loop has besides waits a pass at most: the frame's slice, or an idle piece.
        size_t longest = 0;
        for (size_t at = 0; at < served.size();) {
            const size_t run = std::min(served.find('x', at), served.size()) - at;
            longest = std::max(longest, run);
            at += run + 1;
        }
        EXPECT_LE(longest, 10u) << c.rule << ": " << served;
        turns.forget(1);
        MainThread::runPending();
    }
}

// While the game draws, the main loop may never be idle: a party that joins with the slice to
// spend is served from the loop all the same, though an idle pass of the line still waits.
TEST_F(FrameTurnsTest, AJoinWithTheSliceToSpendIsServedWhenTheLoopIsNeverIdle)
{
    FrameTurns::Clock::time_point wall {};
    FrameTurns::Clock::duration work {};
    FrameTurns turns(std::chrono::microseconds(1000), 100, true, {}, {[&] { return wall; }, [&] { return work; }});
    std::string served;
    const auto party = [&](char id, bool flood) {
        return [&, id, flood] {
            wall += std::chrono::microseconds(100);
            work += std::chrono::microseconds(100);
            served += id;
            return FrameTurns::Took {flood && served.size() < 2000 ? Turn::More : Turn::Done, 1};
        };
    };
    // A flood spends a slice from the loop and the frame's; what is left waits for the frame's
    // idle time.
    turns.join(1, party('f', true));
    g_main_context_iteration(nullptr, FALSE);
    runFrameTasks();
    ASSERT_EQ(served, std::string(20, 'f'));
    // A source always ready at the default priority: the loop is never idle from here.
    GSource* busy = g_idle_source_new();
    g_source_set_priority(busy, G_PRIORITY_DEFAULT);
    g_source_set_callback(busy, [](gpointer) { return gboolean(G_SOURCE_CONTINUE); }, nullptr, nullptr);
    g_source_attach(busy, nullptr);
    // Two frames' time later a quiet party joins: the slice renews and the quiet one is served.
    wall += 2 * std::chrono::microseconds(16667);
    served.clear();
    turns.join(2, party('q', false));
    for (int i = 0; i < 5; ++i)
        g_main_context_iteration(nullptr, FALSE);
    g_source_destroy(busy);
    g_source_unref(busy);
    EXPECT_EQ(served.substr(0, 1), "q");
    turns.forget(1);
    turns.forget(2);
    MainThread::runPending();
    runFrameTasks();
}

// The line's promises over random schedules, on a clock the turns move (a unit of work takes
// a microsecond): floods, some of which stay in line, some leave after every turn and join
// again at once, and some come back only a few frames later (a socket waiting for its
// server), all do the same work within the largest turn, however they come back; a party that
// joins new, or that did at most a quarter of the credit in its last stay while the others did
// more than it in the time it was out, is served before any party that did not, and a newcomer
// before any other party takes a second turn; while the line holds, no turn is given.
// The seeds run in shards, each a test of its own: a loaded machine runs them side by side,
// and none holds a test job for the whole of them. TOLVAN_SEED replays one schedule (in the
// first shard).
constexpr uint64_t kSchedules = 3000;
constexpr uint64_t kShards = 10;
class FrameTurnsSchedules : public FrameTurnsTest, public testing::WithParamInterface<uint64_t> {};

TEST_P(FrameTurnsSchedules, FloodsShareTheWorkHoweverTheyJoinAndAQuietPartyGoesNext)
{
    constexpr uint64_t kCredit = 64;
    const char* replay = std::getenv("TOLVAN_SEED");
    if (replay && GetParam() != 0)
        GTEST_SKIP() << "TOLVAN_SEED is replayed in the first shard";
    const uint64_t first = replay ? std::strtoull(replay, nullptr, 10) : 1 + GetParam() * (kSchedules / kShards);
    const uint64_t last = replay ? first : first + kSchedules / kShards - 1;
    for (uint64_t seed = first; seed <= last; ++seed) {
        std::mt19937_64 random(seed);
        const auto below = [&](uint64_t n) { return uint64_t(random() % n); };
        FrameTurns::Clock::time_point now {};
        bool holding = false;
        FrameTurns turns(std::chrono::microseconds(kCredit * (1 + below(8))), kCredit, below(2) == 0, [&] { return holding; },
                         {[&] { return now; }, [&] { return now.time_since_epoch(); }});
        enum class Kind { Stays, Rejoins, ComesBack, Quiet };
        struct Party {
            Kind kind;
            uint64_t work; // a turn's
            uint64_t done = 0;
            int backAt = -1; // the step it joins again at, out of line
            bool joinedBefore = false;
            uint64_t leftWhenGiven = 0;
            // Its next turn goes before those of the parties that are not.
            bool first = false;
        };
        std::vector<Party> parties;
        // The work of all turns given; those who go first and wait; what the line served.
        uint64_t given = 0;
        std::set<uint64_t> firstWaiting;
        // The newcomers not served yet, with the parties served since each joined.
        std::map<uint64_t, std::set<uint64_t>> newcomers;
        std::string served, broken;
        int step = 0;
        std::function<void(uint64_t)> join = [&](uint64_t id) {
            Party& party = parties[id];
            party.first = !party.joinedBefore || (party.work <= kCredit / 4 && party.work < given - party.leftWhenGiven);
            if (!party.joinedBefore)
                newcomers[id];
            party.joinedBefore = true;
            if (party.first)
                firstWaiting.insert(id);
            turns.join(id, [&, id] {
                Party& party = parties[id];
                served += char('A' + id);
                if (!party.first && !firstWaiting.empty() && broken.empty())
                    broken = std::string(1, char('A' + id)) + " served before " + char('A' + *firstWaiting.begin());
                firstWaiting.erase(id);
                newcomers.erase(id);
                for (auto& [newcomer, servedSince] : newcomers) {
                    if (!servedSince.insert(id).second && broken.empty())
                        broken = std::string(1, char('A' + id)) + " took a second turn before the newcomer " + char('A' + newcomer);
                }
                party.first = false;
                now += std::chrono::microseconds(party.work);
                party.done += party.work;
                given += party.work;
                party.leftWhenGiven = given;
                switch (party.kind) {
                case Kind::Stays: return FrameTurns::Took {FrameTurns::Turn::More, party.work};
                case Kind::Rejoins: join(id); break;
                case Kind::ComesBack: party.backAt = step + 1 + int(below(3)); break;
                case Kind::Quiet: party.backAt = below(2) ? step + 1 + int(below(4)) : -1; break;
                }
                return FrameTurns::Took {FrameTurns::Turn::Done, party.work};
            });
        };
        // The floods first, then the quiet parties, named from 'A' on.
        const size_t floods = 2 + below(8);
        uint64_t largest = 0;
        for (size_t i = 0; i < floods; ++i) {
            parties.push_back({Kind(below(3)), kCredit / 4 + 1 + below(3 * kCredit)});
            largest = std::max(largest, parties.back().work);
            join(i);
        }
        for (; step < 80; ++step) {
            for (size_t id = 0; id < parties.size(); ++id) {
                if (parties[id].backAt == step) {
                    parties[id].backAt = -1;
                    join(id);
                }
            }
            if (below(3) == 0) {
                parties.push_back({Kind::Quiet, 1 + below(kCredit / 4)});
                join(parties.size() - 1);
            }
            const bool held = holding;
            served.clear();
            MainThread::runPending();
            runFrameTasks();
            const std::string replayWith = " (seed " + std::to_string(seed) + ", step " + std::to_string(step) + ")";
            if (held) {
                ASSERT_EQ(served, "") << "a turn while the line holds" << replayWith;
            } else {
                ASSERT_EQ(broken, "") << served << replayWith;
                // Floods that come back only after a few frames fall behind by what they miss.
                uint64_t least = UINT64_MAX, most = 0;
                for (size_t i = 0; i < floods; ++i) {
                    if (parties[i].kind == Kind::ComesBack)
                        continue;
                    least = std::min(least, parties[i].done);
                    most = std::max(most, parties[i].done);
                }
                ASSERT_LE(most - least, largest) << "floods apart by more than a turn: " << served << replayWith;
            }
            if (held) {
                holding = false;
                turns.wake();
            } else if (below(10) == 0) {
                holding = true;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, FrameTurnsSchedules, testing::Range<uint64_t>(0, kShards));

} // namespace
