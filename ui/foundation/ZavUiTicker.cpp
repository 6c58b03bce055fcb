/*
 * Calls the registered clients from one shared timer, which add starts and the removal of the last
 * client stops.
 */
#include "ui/foundation/ZavUiTicker.h"

ZavUiTicker::~ZavUiTicker()
{
    clients.clear();
    stopTimer();
}

ZavUiTicker& ZavUiTicker::instance()
{
    static ZavUiTicker ticker;
    return ticker;
}

void ZavUiTicker::add (Client* client)
{
    if (client == nullptr)
        return;

    clients.addIfNotAlreadyThere (client);

    if (! isTimerRunning())
        startTimer (intervalMs);
}

void ZavUiTicker::remove (Client* client)
{
    const auto index = clients.indexOf (client);

    if (index < 0)
        return;

    clients.remove (index);

    if (clients.isEmpty())
        stopTimer();
}

void ZavUiTicker::timerCallback()
{
    // Walks a copy, so removals do not shift the loop and a client added during a tick waits for
    // the next one.
    const auto snapshot = clients;

    for (auto* client : snapshot)
    {
        // Re-check the live list: a tick may remove (or destroy) any later client.
        if (client != nullptr && clients.contains (client))
            client->tick();
    }
}
