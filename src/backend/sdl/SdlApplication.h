#pragma once
// Quitting the desktop game: the request becomes an SDL quit event, which
// the window's event loop handles like the window's close button.

#include "platform/Application.h"

namespace sotka {

class SdlApplication final : public IApplication {
public:
    void Quit() override;
};

}  // namespace sotka
