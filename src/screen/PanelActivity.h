#pragma once

/** What the shell tells a panel when the user leaves it: stop whatever it plays, records
    or times. A panel that runs nothing keeps the default. */
class PanelActivity
{
public:
    virtual ~PanelActivity() = default;
    virtual void stopActivity() {}
};
