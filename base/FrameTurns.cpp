#include "base/FrameTurns.h"

#include "base/FrameTasks.h"
#include "platform/MainThread.h"
#include "platform/ThreadCpuClock.h"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace tolvan {
namespace {

using Clock = FrameTurns::Clock;

// The slice renews at each frame pass: the passes between two frames share it. Without frames
// (a runtime that draws none for a while) it renews after two frames' time.
constexpr auto kFramePeriod = std::chrono::microseconds(16667);
// The slice is a frame's at 60 Hz. A frame that came later (a game that draws slower, or a
// window whose presenting costs the main thread more) gives as much more as the time since
// the last frame pass, so that the line's share of the main thread does not shrink with the
// frame rate; a frame four periods late or more gives four slices (a hitch gives no more).
constexpr int kMostSlices = 4;
// Past the slice, a line that also runs between frames takes the frame's idle time: passes at
// the main loop's idle priority, each of at most a piece of work so that what comes meanwhile
// is served next, none begun later than the margin before the next frame is due, and no more
// of them in a frame than a frame's time however the clocks run.
constexpr auto kIdlePiece = std::chrono::microseconds(1000);
constexpr auto kIdleMargin = std::chrono::microseconds(2000);
constexpr auto kIdleWork = kFramePeriod - kIdleMargin;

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
    // How a party came to stand where it stands: at the front, as one that comes with a little
    // (or is new) or as one that fell behind; or by its work.
    enum class Stood : uint8_t { Little, Behind, Anew, AfterTurn };
    // Those at the front before all others, those with a little first; then by work done; at
    // the same work, the parties that stand anew (joined or woken) before those that stay after
    // a turn; then in order.
    using Key = std::tuple<Stood, uint64_t, Stood, uint64_t>;
    enum class At { Out, InLine, Waiting, InTurn };
    // A party the line knows, from its first joining until it is forgotten.
    struct Place {
        Party party;
        // The work its turns did, counted from where it stood when it joined; out of line,
        // where it left.
        uint64_t done = 0;
        // It joined the line before: it is no newcomer.
        bool joinedBefore = false;
        // Where it stood when it last joined, and the work the line had given when it last
        // left: what it did in its last stay in line, and what the others did since.
        uint64_t joinedAt = 0;
        uint64_t leftAt = 0;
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
    // The work of all the turns the line gave.
    uint64_t given = 0;
    uint64_t order = 0;
    // When the slice last renewed (wall clock: the frame pass's start), the slice it gave, and
    // the work spent since, of the slice and then of the idle time; when the last frame pass
    // began.
    Clock::time_point windowStart;
    Clock::duration windowSlice;
    Clock::duration spent {};
    std::optional<Clock::time_point> lastFrame;
    // The passes on their way, one of each kind at most: at the next frame, and (between
    // frames) from the main loop. Each has its ticket: only that one may run.
    struct Asked {
        bool on = false;
        uint64_t ticket = 0;
        // A main-loop pass at idle priority, which a loop that is never idle never runs.
        bool idle = false;
    };
    Asked frameAsked, loopAsked;
    // A pass runs: parties that join meanwhile are served in it and ask for none.
    bool inPass = false;

    Line(Clock::duration slice, uint64_t credit, bool betweenFrames, std::function<bool()> holding, Clocks clocks)
        : slice(slice), credit(credit), betweenFrames(betweenFrames), holding(std::move(holding)),
          clocks(completed(std::move(clocks))), windowStart(this->clocks.wall()), windowSlice(slice)
    {
    }

    Clock::time_point now() const { return clocks.wall(); }
    Clock::duration work() const { return clocks.work(); }

    bool empty() const { return line.empty(); }
    bool held() const { return holding && holding(); }

    // `at` is what it stands by at the front, or by default what it counts as done.
    void stand(uint64_t id, Place& place, Stood stood, std::optional<uint64_t> at = {})
    {
        place.at = At::InLine;
        place.key = Key {std::min(stood, Stood::Anew), at.value_or(place.done), stood, order++};
        line.emplace(place.key, id);
    }

    void wait(uint64_t id, Place& place)
    {
        place.at = At::Waiting;
        std::get<3>(place.key) = order++;
        waiting.emplace(std::get<3>(place.key), id);
    }

    // Where a party out of line stands when it joins: where it left, or `credit` behind the line
    // when that is further on (what it did long ago counts for no more). A newcomer, or a party
    // that did no more than a quarter of the credit in its last stay while the others did more than
    // it in the time it was out, comes with a little: it stands at the front, before every party in
    // line, since by work alone it may stand behind floods that come back from far behind, and wait
    // for each (a line whose front is busy with those comes no further meanwhile). Those go by the
    // line's work when each came and what it did in its last stay. A party that fell more than
    // `credit` behind the line while it was out stands at the front after them, by its own work:
    // floods that each fell behind while the line served the others (each with one message at a
    // time, say). A party that kept pace stands by its work, however little it did since it last
    // joined: a flood that leaves after every short read and joins again before the line did its
    // share would otherwise stand at the front each time.
    void rejoin(uint64_t id, Place& place)
    {
        const uint64_t own = place.done;
        const uint64_t behind = lineWork > credit ? lineWork - credit : 0;
        const uint64_t stay = own - place.joinedAt;
        const bool little = !place.joinedBefore || (stay <= credit / 4 && stay < given - place.leftAt);
        place.done = std::max(own, behind);
        place.joinedAt = place.done;
        place.joinedBefore = true;
        if (little)
            stand(id, place, Stood::Little, given + stay);
        else if (own < behind)
            stand(id, place, Stood::Behind, own);
        else
            stand(id, place, Stood::Anew);
    }

    void renew(Clock::time_point now)
    {
        if (now - windowStart >= 2 * kFramePeriod) {
            windowStart = now;
            windowSlice = slice;
            spent = {};
        }
    }

    // A frame pass renews the slice, by the time since the last one of the line's frames in a
    // row.
    void renewAtFrame(Clock::time_point now)
    {
        const Clock::duration period = kFramePeriod;
        // Bounded before it scales the slice: a window hidden for an hour would overflow it.
        const Clock::duration since = std::clamp(lastFrame ? now - *lastFrame : period, period, kMostSlices * period);
        lastFrame = now;
        windowStart = now;
        windowSlice = slice * since.count() / period.count();
        spent = {};
    }

    // What a pass from the main loop may spend now, and until when: what is left of the slice,
    // or once it is spent a piece of the frame's idle time; zero when neither is left.
    struct Allowance {
        Clock::duration work {};
        Clock::time_point until = Clock::time_point::max();
        bool idle = false;
    };
    Allowance loopAllowance(Clock::time_point now) const
    {
        if (spent < windowSlice)
            return {windowSlice - spent};
        const Clock::time_point until = windowStart + kFramePeriod - kIdleMargin;
        if (now >= until || spent - windowSlice >= kIdleWork)
            return {};
        return {std::min<Clock::duration>(kIdlePiece, kIdleWork - (spent - windowSlice)), until, true};
    }

    // A line with turns to give asks for the next frame's pass, and between frames for one
    // from the main loop while it may spend anything there. The slice renews without frames
    // only when a party joins or wakes, never for the line's own next pass: passes that each
    // outlast two frames' time would otherwise follow one another for as long as the line has
    // turns to give.
    void ask(bool afterPass = false)
    {
        if (inPass || empty() || held())
            return;
        if (!frameAsked.on)
            askFrame();
        if (!betweenFrames || (loopAsked.on && !loopAsked.idle))
            return;
        const Clock::time_point at = now();
        if (!afterPass)
            renew(at);
        // A pass of the slice goes before one of idle time on its way, which it replaces.
        const Allowance allowance = loopAllowance(at);
        if (allowance.work > Clock::duration::zero() && (!loopAsked.on || !allowance.idle))
            askLoop(allowance.idle);
    }

    // The frame task is posted from the main loop, so that it runs at the next frame and never
    // in the frame whose queue runs now: each frame gives a line one slice.
    void askFrame()
    {
        frameAsked = {true, frameAsked.ticket + 1};
        MainThread::post([weak = weak_from_this(), mine = frameAsked.ticket] {
            if (auto line = weak.lock(); line && line->frameAsked.ticket == mine)
                line->postPass(mine);
        });
    }

    void askLoop(bool idle)
    {
        loopAsked = {true, loopAsked.ticket + 1, idle};
        auto task = [weak = weak_from_this(), mine = loopAsked.ticket] {
            if (auto line = weak.lock(); line && line->loopAsked.ticket == mine) {
                line->loopAsked.on = false;
                line->pass(false);
            }
        };
        if (idle)
            MainThread::postIdle(std::move(task));
        else
            MainThread::post(std::move(task));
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
                if (auto owner = line.lock(); owner && !ran && owner->frameAsked.ticket == mine)
                    owner->frameAsked.on = false;
            }
        };
        auto guard = std::make_shared<Guard>(weak_from_this(), mine);
        postFrameTask([guard] {
            guard->ran = true;
            if (auto line = guard->line.lock(); line && line->frameAsked.ticket == guard->mine) {
                line->frameAsked.on = false;
                line->pass(true);
            }
        });
    }

    void pass(bool atFrame)
    {
        // The parties' turns may drop the last owner of the line.
        const auto keep = shared_from_this();
        const Clock::time_point start = now();
        const Clock::duration workStart = work();
        Allowance allowance;
        if (atFrame) {
            renewAtFrame(start);
            allowance = {windowSlice};
        } else {
            allowance = loopAllowance(start);
        }
        inPass = true;
        while (!empty() && !held() && work() - workStart < allowance.work && (!allowance.idle || now() < allowance.until)) {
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
            given += std::max<uint64_t>(took.work, 1);
            if (took.turn == Turn::More)
                stand(id, place, Stood::AfterTurn);
            else {
                place.leftAt = given;
                if (joined)
                    rejoin(id, place);
                else
                    place.at = At::Out;
            }
        }
        spent += work() - workStart;
        inPass = false;
        ask(true);
        // A line that stops asking for frames (it emptied, or holds) knows no frame period when
        // it asks again: its first frame gives one slice.
        if (atFrame && !frameAsked.on)
            lastFrame.reset();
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
