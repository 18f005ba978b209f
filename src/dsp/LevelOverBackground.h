#pragma once

/** A speaker's level read through the car's background: what the microphone heard while it
    played, with the power of what it hears while nothing plays taken off. Noise and the
    speaker's sound are unrelated, so their powers add; where the speaker does not stand
    clear of the background, how much of what was heard is the speaker cannot be told. */
namespace LevelOverBackground
{
    /** Heard this far over the background, the speaker reads with the background's power
        taken off: at 6 dB the speaker holds three quarters of what was heard, so a background
        that wanders by 10 % between its reading and the speaker's moves the level by under
        0.2 dB. Closer, a tenth of a dB of the background's wander is a dB of the speaker's. */
    inline constexpr float clearDb = 6.0f;

    /** Heard this far over the background, something besides it played (a speaker under the
        noise), though not clear enough to read: a speaker 5 dB under the background adds 1.2 dB. */
    inline constexpr float somethingHeardDb = 1.0f;

    struct Reading
    {
        float levelDb = -120.0f;  // the speaker's level, dBFS; -120 where it does not stand clear
        bool clear = false;       // the level holds
        bool heard = false;       // something besides the background played (clear or not)
    };

    /** The speaker's level from @p heardDb (what the microphone heard while it played, dBFS)
        and @p backgroundDb (what it heard while nothing played). Without a background known
        (@p backgroundKnown false) what was heard is the level, as a meter reads it. */
    Reading speakerLevel (float heardDb, float backgroundDb, bool backgroundKnown) noexcept;
}
