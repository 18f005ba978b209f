#pragma once

#include "model/JsonPullReader.h"
#include "model/SessionData.h"

#include <atomic>

/** The session file's reader on top of JsonPullReader. Each value is read with the
    format's conversions: a missing key keeps its default; a present one, null included,
    is converted as JUCE's values convert (a string where a number belongs is read as a
    number, a boolean as 0 or 1, and so on); a repeated key counts with its last value.
    Values that reach the audio path or a division are brought into range. Text that is
    not UTF-8 refuses the whole file. */
namespace SessionReading
{
    /** What made root refuse a text that is otherwise readable. */
    enum class Excess { none, channels, values, entries };

    /** Reads the root object into @p data and its "format" into @p format (0 when absent).
        False when the text is refused: not JSON, not an object, nested too deeply, a number
        literal that cannot be read, text that is not UTF-8, or a list longer than a session
        holds (Session::maxChannels, maxValues, maxEntries; @p excess, when given, then says
        which). @p progress, when given, follows the reading position from @p progressFrom
        to 1. */
    bool root (JsonPullReader& in, Session::Data& data, int& format,
               std::atomic<float>* progress = nullptr, float progressFrom = 0.0f, size_t textSize = 0,
               Excess* excess = nullptr);

    /** One channel object (anything else reads as a default measurement). */
    ChannelMeasurement channel (JsonPullReader& in);

    /** A number array, one float per element; anything else reads as an empty list. */
    std::vector<float> numbers (JsonPullReader& in);
}
