#include "base/FrameTurns.h"

#include "base/FrameTasks.h"
#include "platform/MainThread.h"
#include "platform/ThreadCpuClock.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace tolvan {
namespace {

using Clock = FrameTurns::Clock;

// The slice renews at each frame pass: the passes between two frames share it. Without frames
// (a runtime that draws none for a while) it renews after two frames' time.
constexpr auto kFramePeriod = std::chrono::microseconds(16667);

FrameTurns::Clocks completed(FrameTurns::Clocks clocks)
{
    if (!clocks.wall)
        clocks.wall = Clock::now;
    // A slice is what the main thread may spend of its frame on the line, and only the thread's
    // own CPU time counts that: on a loaded machine the wall clock also runs while the thread
    // stands descheduled or other processes run, and a slice measured by it would be spent
    // with little or nothing done, its parties served a fraction of their share.
    if (!clocks.work)
        clocks.work = [] { return Clock::duration(ThreadCpuClock::now().time_since_epoch()); };
    return clocks;
}

} // namespace

struct FrameTurns::Line : std::enable_shared_from_this<FrameTurns::Line> {
    // How a party came to stand where it stands.
    enum class Stood : uint8_t { Front, Anew, AfterTurn };
    // Those at the front before all others; then by work done; at the same work, the parties
    // that stand anew (joined or woken) before those that stay after a turn; then in order.
    using Key = std::tuple<bool, uint64_t, Stood, uint64_t>;
    enum class At { Out, InLine, Waiting, InTurn };
    // A party the line knows, from its first joining until it is forgotten.
    struct Place {
        Party party;
        // The work its turns did, counted from where it stood when it joined; out of line,
        // where it left.
        uint64_t done = 0;
        // It joined the line before: it is no newcomer.
        bool joinedBefore = false;
        At at = At::Out;
        // Its key in `line`, or its order in `waiting`.
        Key key {};
        // Asked during its turn, done when the turn ends.
        bool joinedInTurn = false;
        bool forgottenInTurn = false;
    };

    Clock::duration slice;
    uint64_t credit;
    bool betweenFrames;
    std::function<bool()> holding;
    Clocks clocks;
    std::unordered_map<uint64_t, Place> places;
    std::map<Key, uint64_t> line;
    // By the order in which they began to wait.
    std::map<uint64_t, uint64_t> waiting;
    // The most any party served had done when its turn began: how far the line has come. A
    // party that joins stands no further ahead than `credit` before it. It never goes back:
    // were it what the party served last had done, each party served the credit behind would
    // let the next stand further behind, and what a party did long ago would count for less
    // and less. A party that waited stands where it stood: it was in line all along.
    uint64_t lineWork = 0;
    uint64_t order = 0;
    // When the slice last renewed (wall clock), and the work spent of it since.
    Clock::time_point windowStart;
    Clock::duration spent {};
    // A pass is on its way (a main-loop task or a frame task), the one of this ticket.
    bool asked = false;
    uint64_t ticket = 0;

    Line(Clock::duration slice, uint64_t credit, bool betweenFrames, std::function<bool()> holding, Clocks clocks)
        : slice(slice), credit(credit), betweenFrames(betweenFrames), holding(std::move(holding)),
          clocks(completed(std::move(clocks))), windowStart(this->clocks.wall())
    {
    }

    Clock::time_point now() const { return clocks.wall(); }
    Clock::duration work() const { return clocks.work(); }

    bool empty() const { return line.empty(); }
    bool held() const { return holding && holding(); }

    void stand(uint64_t id, Place& place, Stood stood)
    {
        place.at = At::InLine;
        place.key = Key {stood != Stood::Front, place.done, stood, order++};
        line.emplace(place.key, id);
    }

    void wait(uint64_t id, Place& place)
    {
        place.at = At::Waiting;
        std::get<3>(place.key) = order++;
        waiting.emplace(std::get<3>(place.key), id);
    }

    // Where a party out of line stands when it joins: where it left, or `credit` behind the
    // line when that is further on (what it did long ago counts for no more). A newcomer, or a
    // party that fell more than `credit` behind the line while it was out of it, has little to
    // do: it stands at the front, before every party in line and those that join after it,
    // whatever they did, since by work alone it may stand past floods that come back from far
    // behind, and wait for each. A party that kept pace stands by its work, however little it
    // did since it last joined: a flood that leaves after every short read would otherwise
    // stand at the front each time. Its work still counts, among those at the front and after
    // its turn.
    void rejoin(uint64_t id, Place& place)
    {
        const uint64_t behind = lineWork > credit ? lineWork - credit : 0;
        const bool little = !place.joinedBefore || place.done < behind;
        place.done = std::max(place.done, behind);
        place.joinedBefore = true;
        stand(id, place, little ? Stood::Front : Stood::Anew);
    }

    bool sliceSpent(Clock::time_point now)
    {
        if (now - windowStart >= 2 * kFramePeriod) {
            windowStart = now;
            spent = {};
        }
        return spent >= slice;
    }

    void ask()
    {
        if (asked || empty() || held())
            return;
        if (betweenFrames && !sliceSpent(now()))
            post(false);
        else
            askFrame();
    }

    // The frame task is posted from the main loop, so that it runs at the next frame and never
    // in the frame whose queue runs now: each frame gives a line one slice.
    void askFrame() { post(true); }

    // Each pass asked for has its ticket, and only the latest may run, so that a line never
    // has two passes on their way.
    void post(bool atFrame)
    {
        asked = true;
        MainThread::post([weak = weak_from_this(), mine = ++ticket, atFrame] {
            auto line = weak.lock();
            if (!line || line->ticket != mine)
                return;
            if (atFrame)
                line->postPass(mine);
            else
                line->pass(false);
        });
    }

    void postPass(uint64_t mine)
    {
        // The task may be dropped unrun (the queue closes when the runtime stops): its guard
        // lets the next party that joins ask again. Made in place, never copied: a copy that
        // ends would let a party that joins before the frame ask for another pass, and so
        // drop this one, and the frame would run none.
        struct Guard {
            Guard(std::weak_ptr<Line> line, uint64_t mine) : line(std::move(line)), mine(mine) {}
            Guard(const Guard&) = delete;
            Guard& operator=(const Guard&) = delete;
            std::weak_ptr<Line> line;
            uint64_t mine;
            bool ran = false;
            ~Guard()
            {
                if (auto owner = line.lock(); owner && !ran && owner->ticket == mine)
                    owner->asked = false;
            }
        };
        auto guard = std::make_shared<Guard>(weak_from_this(), mine);
        postFrameTask([guard] {
            guard->ran = true;
            if (auto line = guard->line.lock(); line && line->ticket == guard->mine)
                line->pass(true);
        });
    }

    void pass(bool atFrame)
    {
        // The parties' turns may drop the last owner of the line.
        const auto keep = shared_from_this();
        const Clock::time_point start = now();
        const Clock::duration workStart = work();
        if (atFrame) {
            windowStart = start;
            spent = {};
        } else if (sliceSpent(start)) {
            askFrame();
            return;
        }
        // Parties that join meanwhile are served in this pass; `asked` stays set so that they
        // ask for no other.
        asked = true;
        while (!empty() && !held() && spent + (work() - workStart) < slice) {
            const auto first = line.begin();
            const uint64_t id = first->second;
            line.erase(first);
            Place& place = places.at(id);
            place.at = At::InTurn;
            lineWork = std::max(lineWork, place.done);
            // The turn may join or forget its own party (and so hand over another `party`);
            // the place stays until the turn ends.
            Party party = std::move(place.party);
            const Took took = party();
            if (place.forgottenInTurn) {
                // Forgotten, and perhaps then joined as a newcomer.
                if (place.joinedInTurn) {
                    place = Place {std::move(place.party)};
                    rejoin(id, place);
                } else {
                    places.erase(id);
                }
                continue;
            }
            if (!place.joinedInTurn)
                place.party = std::move(party);
            const bool joined = std::exchange(place.joinedInTurn, false);
            if (took.turn == Turn::Wait) {
                wait(id, place);
                continue;
            }
            place.done += std::max<uint64_t>(took.work, 1);
            if (took.turn == Turn::More)
                stand(id, place, Stood::AfterTurn);
            else if (joined)
                rejoin(id, place);
            else
                place.at = At::Out;
        }
        spent += work() - workStart;
        asked = false;
        if (!empty() && !held())
            askFrame();
    }
};

FrameTurns::FrameTurns(std::chrono::microseconds slice, uint64_t credit, bool betweenFrames, std::function<bool()> holding,
                       Clocks clocks)
    : line_(std::make_shared<Line>(slice, credit, betweenFrames, std::move(holding), std::move(clocks)))
{
}

// A pass that runs on (its line outlives this while a turn ends) holds no more: what `holding`
// reads may be gone.
FrameTurns::~FrameTurns() { line_->holding = {}; }

void FrameTurns::join(uint64_t id, Party party)
{
    Line& line = *line_;
    Line::Place& place = line.places[id];
    place.party = std::move(party);
    if (place.at == Line::At::Out)
        line.rejoin(id, place);
    else if (place.at == Line::At::InTurn)
        place.joinedInTurn = true;
    line.ask();
}

void FrameTurns::wake()
{
    Line& line = *line_;
    const std::map<uint64_t, uint64_t> waiting = std::move(line.waiting);
    line.waiting.clear();
    for (const auto& [order, id] : waiting)
        line.stand(id, line.places.at(id), Line::Stood::Anew);
    line.ask();
}

void FrameTurns::forget(uint64_t id)
{
    Line& line = *line_;
    const auto found = line.places.find(id);
    if (found == line.places.end())
        return;
    Line::Place& place = found->second;
    switch (place.at) {
    case Line::At::InTurn:
        place.forgottenInTurn = true;
        place.joinedInTurn = false;
        return;
    case Line::At::InLine:
        line.line.erase(place.key);
        break;
    case Line::At::Waiting:
        line.waiting.erase(std::get<3>(place.key));
        break;
    case Line::At::Out:
        break;
    }
    line.places.erase(found);
}

size_t FrameTurns::remembered() const { return line_->places.size(); }

} // namespace tolvan
