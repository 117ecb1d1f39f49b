#pragma once

#include <QString>

#include <functional>

class SessionPlayer;

// What the playback session needs of the window around it. The main page's bridge provides it;
// the other pages have none, and the session then opens nothing.
class SessionHost
{
public:
    virtual ~SessionHost() = default;
    // Creates the player on the first medium; it lives as long as the host.
    virtual SessionPlayer* createPlayer() = 0;
    // Resolves a service address (a 301/302 answer gives its target) and calls back with the
    // address to open; an address that cannot be resolved never calls back.
    virtual void resolveOnlineSource(const QString& source, std::function<void(const QString&)> open) = 0;
    // Places the video where the page reserves room for it and lays the window out again.
    virtual void placeVideo() = 0;
    // Runs action after milliseconds without blocking the event loop.
    virtual void runLater(int milliseconds, std::function<void()> action) = 0;
};
