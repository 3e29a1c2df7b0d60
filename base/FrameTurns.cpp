#include "base/FrameTurns.h"

#include "base/FrameTasks.h"
#include "platform/MainThread.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace tolvan {
namespace {

using Clock = std::chrono::steady_clock;

// The slice renews at each frame pass: the passes between two frames share it. Without frames
// (a runtime that draws none for a while) it renews after two frames' time.
constexpr auto kFramePeriod = std::chrono::microseconds(16667);

} // namespace

struct FrameTurns::Line : std::enable_shared_from_this<FrameTurns::Line> {
    struct Standing {
        uint64_t id;
        Party party;
        // The work its turns did, counted from where it stood when it joined.
        uint64_t done = 0;
    };
    // By work done; at the same work, the parties that stand anew (joined or woken) before
    // those that stay after a turn; then in order.
    using Key = std::tuple<uint64_t, bool, uint64_t>;

    Clock::duration slice;
    uint64_t credit;
    bool betweenFrames;
    std::function<bool()> holding;
    std::map<Key, Standing> line;
    std::vector<Standing> waiting;
    // Where the parties that left the line stood; a place the line passed is forgotten.
    std::unordered_map<uint64_t, uint64_t> left;
    // What the party served last had done when its turn began: a party that joins stands no
    // further ahead than `credit` before it. A party that waited stands where it stood: it
    // was in line all along.
    uint64_t lineWork = 0;
    uint64_t order = 0;
    Clock::time_point windowStart = Clock::now();
    Clock::duration spent {};
    // A pass is on its way (a main-loop task or a frame task), the one of this ticket.
    bool asked = false;
    uint64_t ticket = 0;

    Line(Clock::duration slice, uint64_t credit, bool betweenFrames, std::function<bool()> holding)
        : slice(slice), credit(credit), betweenFrames(betweenFrames), holding(std::move(holding))
    {
    }

    bool empty() const { return line.empty(); }
    bool held() const { return holding && holding(); }

    void stand(Standing standing, bool afterTurn)
    {
        line.emplace(Key {standing.done, afterTurn, order++}, std::move(standing));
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
        if (betweenFrames && !sliceSpent(Clock::now()))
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
        // lets the next party that joins ask again.
        struct Guard {
            std::weak_ptr<Line> line;
            uint64_t mine;
            bool ran = false;
            ~Guard()
            {
                if (auto owner = line.lock(); owner && !ran && owner->ticket == mine)
                    owner->asked = false;
            }
        };
        auto guard = std::make_shared<Guard>(Guard {weak_from_this(), mine});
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
        const Clock::time_point start = Clock::now();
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
        while (!empty() && !held() && spent + (Clock::now() - start) < slice) {
            auto first = line.begin();
            Standing standing = std::move(first->second);
            line.erase(first);
            lineWork = standing.done;
            const Took took = standing.party();
            if (took.turn == Turn::Wait) {
                waiting.push_back(std::move(standing));
                continue;
            }
            standing.done += std::max<uint64_t>(took.work, 1);
            if (took.turn == Turn::More)
                stand(std::move(standing), true);
            else
                left[standing.id] = standing.done;
        }
        spent += Clock::now() - start;
        asked = false;
        if (!empty() && !held())
            askFrame();
    }
};

FrameTurns::FrameTurns(std::chrono::microseconds slice, uint64_t credit, bool betweenFrames, std::function<bool()> holding)
    : line_(std::make_shared<Line>(slice, credit, betweenFrames, std::move(holding)))
{
}

// A pass that runs on (its line outlives this while a turn ends) holds no more: what `holding`
// reads may be gone.
FrameTurns::~FrameTurns() { line_->holding = {}; }

void FrameTurns::join(uint64_t id, Party party)
{
    Line& line = *line_;
    const uint64_t front = line.lineWork > line.credit ? line.lineWork - line.credit : 0;
    uint64_t done = front;
    if (const auto found = line.left.find(id); found != line.left.end()) {
        done = std::max(done, found->second);
        line.left.erase(found);
    }
    // The places behind the front say nothing any more.
    if (line.left.size() > 64 + 2 * line.line.size())
        std::erase_if(line.left, [&](const auto& entry) { return entry.second <= front; });
    line.stand({id, std::move(party), done}, false);
    line.ask();
}

void FrameTurns::wake()
{
    std::vector<Line::Standing> waiting = std::move(line_->waiting);
    line_->waiting.clear();
    for (Line::Standing& standing : waiting)
        line_->stand(std::move(standing), false);
    line_->ask();
}

} // namespace tolvan
