#pragma once
// Work that many parties share over frames, each in its turn. A party with something to do joins
// the line; a pass gives turns (a small, bounded piece of work each) until the line is empty or the
// pass has spent the slice of the frame that it may take, and what is left goes on at the next
// frame, through the runtime's frame queue (base/FrameTasks). The turns are shared by the work they
// do, in a unit the parties share (bytes, say): the next turn goes to the party that has done the
// least. A party that joins stands where it left the line, or `credit` behind how far the line has
// come (the most that a party served had done) when that is further on: what it did long ago counts
// for no more than that. Two kinds of party stand at the front instead, before all that stand by
// their work alone, so that they are served at the next pass, before those that flood, whatever
// these do. First, a party that comes with a little: a newcomer, or one that did no more than a
// quarter of `credit` in its last stay in line while the others did more than it in the time it was
// out; these go in the order they came, a party's last stay counted as the time it takes. Then a
// party that fell more than `credit` behind the line, so that the line did more than the credit's
// worth while it did nothing; these go by their own work, the least first. A party that keeps pace
// with the line stands by its work however often it leaves and joins again: a flood that reads in
// small pieces and joins again after each gains nothing over one that stays in line. (Work rather
// than time: a pause that falls in a small party's turn, the script engine's collector say, would
// send it behind every flood.)
// A party may instead wait: it leaves the line until wake(), and then stands where it stood.
// And the whole line may hold (a bound that all parties share is passed): while `holding`
// answers true no party takes a turn, each keeps its place, until wake().
// The line keeps where each party left it until the party is forgotten: a party that ends
// for good (its socket closed, say) must be, or the line keeps its place for the life of the
// line. A party is found by its id: joining and forgetting cost no more as the line knows
// more parties.
// Passes run as frame tasks; with `betweenFrames` they also run from the main loop as soon as
// a party joins, while the frame's slice lasts, and past it in the frame's idle time: in
// pieces of a millisecond's work at the main loop's idle priority, after whatever else it has
// to do, until shortly before the next frame is due. The slice is of work, not of time: what
// the turns cost the main thread, so that a pass the machine's load descheduled halfway still
// does its slice's worth. The slice is a 60 Hz frame's: a frame that comes later gives as much
// more as the time since the last (four slices at most), so that a game that draws slower
// leaves the line the same share of the main thread. Main thread only.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace tolvan {

class FrameTurns {
public:
    enum class Turn {
        Done, // nothing more to do: the party leaves the line
        More, // more to do: the party stays in line
        Wait, // it may not go on now: it waits out of line until wake()
    };
    struct Took {
        Turn turn;
        // The work the turn did; at least one unit is counted.
        uint64_t work;
    };
    using Party = std::function<Took()>;
    using Clock = std::chrono::steady_clock;
    // The line's two clocks; a simulation sets both to its own. Each left empty is the real one.
    struct Clocks {
        // When frames' time has passed (a slice left unspent renews after two frames' time
        // without a frame pass): the steady clock.
        std::function<Clock::time_point()> wall;
        // The work done so far, which the slices are measured by: the calling thread's CPU
        // time (platform/ThreadCpuClock).
        std::function<Clock::duration()> work;
    };

    FrameTurns(std::chrono::microseconds slice, uint64_t credit, bool betweenFrames, std::function<bool()> holding = {},
               Clocks clocks = {});
    ~FrameTurns();
    FrameTurns(const FrameTurns&) = delete;
    FrameTurns& operator=(const FrameTurns&) = delete;

    // The party joins the line; a pass is asked for. `id` names the party from one joining to
    // the next (a socket, say), so that where it left the line is remembered. A party stands in
    // line once: one that joins while it stands there or waits keeps its place, and `party` is
    // what its later turns call; one that joins in its own turn joins as the turn ends.
    void join(uint64_t id, Party party);
    // The waiting parties join the line again, and a line that held goes on.
    void wake();
    // The party has ended for good: it leaves the line (or, in its turn, leaves after it), and
    // where it stood is let go. One that joins again later stands as a newcomer.
    void forget(uint64_t id);
    // The parties the line knows now: standing, waiting, or out of line with their place kept.
    size_t remembered() const;

    struct Line;

private:
    std::shared_ptr<Line> line_;
};

} // namespace tolvan
