#pragma once

#include "model/SettingsFile.h"

#include <atomic>
#include <memory>
#include <mutex>

/** The process-wide level settings that tie digital levels to sound pressure, plus the
    driver side and the microphone calibration file path. The seven level values are
    atomics that any thread may read; all of them persist in the settings file
    "Sorvex Reference Levels" in the data folder. Values read from the file are clamped
    to their ranges; values stored by panels are saved as they are. */
class ReferenceLevels
{
public:
    static constexpr const char* settingsName = "Sorvex Reference Levels";

    /** The instance for the process, reading the settings file on first use. */
    static ReferenceLevels& instance();

    /** Reads @p settingsFile (defaults where it is missing or unreadable; a damaged file is
        kept aside and getLoadProblem says so). With File() there is no settings file: the
        setters and save do nothing and report success. */
    explicit ReferenceLevels (const juce::File& settingsFile);
    ~ReferenceLevels();

    /** Writes the seven values and saves the file at once when anything changed. False
        when the file could not be written; getLastSaveError then says why. */
    bool save();

    /** Restores the six level defaults in memory; the microphone channel stays and
        nothing is saved. */
    void resetDefaults();

    /** Stores and saves at once; false when the file could not be written. */
    bool setDriverOnRight (bool onRight);
    bool isDriverOnRight() const;

    /** Stores a non-empty path; an empty one removes the key. Saved at once; false when
        the file could not be written. */
    bool setMicCalPath (const juce::String& path);
    juce::String getMicCalPath() const;

    std::atomic<float> outputRefDBFS { -20.0f };
    std::atomic<float> targetSPL { 85.0f };
    std::atomic<float> micRefSPL { 94.0f };
    std::atomic<float> micCalOffset { 0.0f };
    std::atomic<bool> micCalibrated { false };
    std::atomic<float> inputTargetDBFS { -18.0f };
    std::atomic<int> micInputChannel { 0 };

    /** The Korean message about a damaged settings file found at construction; empty
        when the file was fine or missing. */
    juce::String getLoadProblem() const { return loadProblem; }

    /** Empty after a successful save; the Korean reason after a failed one. */
    juce::String getLastSaveError() const;

private:
    bool saveNow();

    std::unique_ptr<SettingsFile> file;
    juce::String loadProblem;
    mutable std::mutex saveMutex;
    juce::String lastSaveError;

    JUCE_DECLARE_NON_COPYABLE (ReferenceLevels)
};
