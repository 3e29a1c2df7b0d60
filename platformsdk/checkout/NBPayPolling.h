#pragma once
// Asks the service whether one order is paid: at once, then every interval, at most 31 times,
// stopping at the first answer that it is. An answer that it is not, and a request that gets
// no answer, change nothing: the next question goes out on time. One interval after the last
// question no more go out, but the answers still on their way count: a slow service may
// confirm in any of them. Only once every question is answered (each ends in an answer or in
// the request channel's own time limit) is the payment unconfirmed. The question names the
// order, so a payment of the same player for another order never counts for this one, and the
// player, the account that bought it whoever is logged in meanwhile. Another question (the
// service's records of a balance, NBBalanceCheck) is asked at the same pace and count.
// Dropping the polling stops it, and replies that arrive after that are ignored. Main thread
// only.

#include "platform/MainThread.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace tolvan {

class NBPayPolling {
public:
    static constexpr const char* kPath = "Pay/getUserSuccess";
    static constexpr int kMaxRequests = 31;
    static constexpr std::chrono::milliseconds kInterval {2000};

    NBPayPolling();
    ~NBPayPolling();
    NBPayPolling(const NBPayPolling&) = delete;
    NBPayPolling& operator=(const NBPayPolling&) = delete;

    // One question to the service; it answers once, whether the payment shows, and a request
    // that gets no answer answers false.
    using Question = std::function<void(std::function<void(bool paid)> answer)>;

    // Starts afresh (a running polling stops first); `paid` runs once, on the confirmation;
    // `unconfirmed`, when given, once every question went unconfirmed.
    void start(const std::string& orderNumber, const std::string& user, std::function<void()> paid,
               std::function<void()> unconfirmed = nullptr);
    // The same with a question of the caller's.
    void start(Question question, std::function<void()> paid, std::function<void()> unconfirmed = nullptr);
    // The question about one order (Pay/getUserSuccess with the player and the order number).
    static Question orderQuestion(const std::string& orderNumber, const std::string& user);
    void pause();
    // Until the confirmation, the pause or the last answer.
    bool isRunning() const { return running_; }
    int requestsSent() const { return sent_; }

    // The time between questions for every polling made later; tests shorten it.
    static void setInterval(std::chrono::milliseconds interval);
    static std::chrono::milliseconds interval();
    // How many questions a polling started later asks at most (kMaxRequests); tests ask fewer.
    static void setMaxRequests(int count);

private:
    void tick();
    void answered(bool paid);
    // After the last question: unconfirmed once nothing is on its way any more.
    void settleWhenAnswered();

    Question question_;
    std::function<void()> paid_;
    std::function<void()> unconfirmed_;
    MainThread::Delayed next_;
    int sent_ = 0;
    int maxRequests_ = kMaxRequests;
    // Questions of this round still without an answer.
    int pending_ = 0;
    // The last question's interval has passed: only answers are awaited.
    bool questionsDone_ = false;
    bool running_ = false;
    // Bumped by every start and pause, so replies of an earlier round are dropped.
    std::shared_ptr<unsigned> round_;
};

} // namespace tolvan
