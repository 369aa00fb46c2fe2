#pragma once
// Ending the application, asked for by the game (the menu's quit button).
// The request is honoured at the backend's next chance: the frame in which
// it is made still ends normally.

#include <cstddef>

namespace sotka {

class IApplication {
public:
    virtual ~IApplication() = default;
    virtual void Quit() = 0;
};

// Tests and the headless runner: counts the requests, ends nothing.
class RecordingApplication final : public IApplication {
public:
    void Quit() override { ++quitRequests; }
    std::size_t quitRequests = 0;
};

}  // namespace sotka
