// The desktop's do-not-disturb, as the test sets it.
#pragma once

#include "notify/donotdisturb.h"

class StandInDoNotDisturb : public DoNotDisturb {
public:
    explicit StandInDoNotDisturb(const bool& on)
        : on_(on) {}
    bool isOn() override { return on_; }

private:
    const bool& on_;
};
