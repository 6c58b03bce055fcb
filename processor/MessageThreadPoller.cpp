#include "processor/MessageThreadPoller.h"

namespace nalvex::rt
{
/** The timer itself. A callback runs under `guard` and only while started, so stopping
    under the same guard waits for a running callback and turns a late one into a no-op. */
class MessageThreadPoller::Core final : private juce::Timer
{
public:
    explicit Core (std::function<void()> callbackToUse)
        : callback (std::move (callbackToUse))
    {
    }

    ~Core() override
    {
        juce::Timer::stopTimer();
    }

    void start (int intervalMilliseconds)
    {
        const juce::ScopedLock sl (guard);
        started = true;
        juce::Timer::startTimer (intervalMilliseconds);
    }

    void stop()
    {
        const juce::ScopedLock sl (guard);
        started = false;
        juce::Timer::stopTimer();
    }

    /** Stops for good and lets go of the callback, outside the guard. */
    void detach()
    {
        std::function<void()> released;

        {
            const juce::ScopedLock sl (guard);
            started = false;
            juce::Timer::stopTimer();
            released = std::move (callback);
            callback = nullptr;
        }
    }

    bool isRunning() const noexcept { return juce::Timer::isTimerRunning(); }

    /** True inside this core's own callback, on the thread running it. */
    bool isCallingBack() const noexcept { return callingThread.load() == juce::Thread::getCurrentThreadId(); }

    std::atomic<bool> poked { false };

private:
    void timerCallback() override
    {
        const juce::ScopedLock sl (guard);

        if (! started || ! poked.exchange (false) || callback == nullptr)
            return;

        const auto outer = callingThread.exchange (juce::Thread::getCurrentThreadId());
        const auto function = callback;   // the callback may destroy its own poller
        function();
        callingThread.store (outer);
    }

    juce::CriticalSection guard;   // recursive: a callback may stop its own poller
    std::function<void()> callback;
    bool started = false;
    std::atomic<juce::Thread::ThreadID> callingThread { nullptr };
};

namespace
{
    /** Deletes the core on the message thread once it is not calling it: JUCE picks a due
        timer under its list lock, then calls it unlocked, and a callback may destroy its
        own poller. */
    template <typename Core>
    void releaseOnMessageThread (Core* core)
    {
        auto* manager = juce::MessageManager::getInstanceWithoutCreating();

        if (manager == nullptr || (manager->currentThreadHasLockedMessageManager() && ! core->isCallingBack()))
        {
            delete core;
            return;
        }

        struct Release final : juce::MessageManager::MessageBase
        {
            explicit Release (Core* c) : owned (c) {}
            void messageCallback() override {}
            std::unique_ptr<Core> owned;
        };

        const juce::MessageManager::MessageBase::Ptr message (new Release (core));

        // The message loop has stopped: keep the core rather than race a last callback.
        if (! message->post())
            static_cast<Release*> (message.get())->owned.release();
    }
}

MessageThreadPoller::MessageThreadPoller (std::function<void()> callbackToUse)
    : core (new Core (std::move (callbackToUse)))
{
}

MessageThreadPoller::~MessageThreadPoller()
{
    core->detach();
    releaseOnMessageThread (core);
}

void MessageThreadPoller::poke() noexcept                  { core->poked.store (true); }
void MessageThreadPoller::startTimer (int intervalMs)      { core->start (intervalMs); }
void MessageThreadPoller::stopTimer()                      { core->stop(); }
bool MessageThreadPoller::isTimerRunning() const noexcept  { return core->isRunning(); }
void MessageThreadPoller::clearPoke() noexcept             { core->poked.store (false); }
bool MessageThreadPoller::isPoked() const noexcept         { return core->poked.load(); }
}
