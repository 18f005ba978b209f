#pragma once

#include "screen/ScreenServices.h"

/** A screen that exchanges data with others or reaches past itself: the shell calls
    connect once, after every screen exists, and the screen installs its own callbacks
    over @p shell, which outlives it. A screen that needs nothing of the others does not
    implement it. */
class ConnectedScreen
{
public:
    virtual ~ConnectedScreen() = default;
    virtual void connect (ScreenServices& shell) = 0;
};
