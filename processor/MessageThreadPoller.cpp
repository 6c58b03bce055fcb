#include "processor/MessageThreadPoller.h"

namespace nalvex::rt
{
MessageThreadPoller::MessageThreadPoller (std::function<void()> callbackToUse)
    : callback (std::move (callbackToUse))
{
}

MessageThreadPoller::~MessageThreadPoller()
{
    stopTimer();
    poked.store (false);
}

void MessageThreadPoller::timerCallback()
{
    if (poked.exchange (false) && callback != nullptr)
        callback();
}
}
