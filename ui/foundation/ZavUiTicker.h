#pragma once

#include <juce_events/juce_events.h>

/** The one shared 16 ms animation clock of the user interface.

    Clients register while they animate; the timer runs only while the list is not empty.
    Message thread only.
*/
class ZavUiTicker : public juce::Timer
{
public:
    /** Implemented by anything that animates from the shared clock. */
    class Client
    {
    public:
        virtual ~Client() = default;

        /** Advance by the time elapsed since the animation began (read the clock yourself). */
        virtual void tick() = 0;
    };

    ~ZavUiTicker() override;

    /** The process-wide ticker, made on first use. */
    static ZavUiTicker& instance();

    /** Appends the client unless it is already registered, and starts the timer if it is stopped. */
    void add (Client* client);

    /** Unregisters the client; stops the timer when no client is left. */
    void remove (Client* client);

    bool contains (const Client* client) const noexcept    { return clients.contains (const_cast<Client*> (client)); }
    int getNumClients() const noexcept                      { return clients.size(); }

    void timerCallback() override;

    static constexpr int intervalMs = 16;

private:
    ZavUiTicker() = default;

    juce::Array<Client*> clients;

    JUCE_DECLARE_NON_COPYABLE (ZavUiTicker)
};
