#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <vector>

/** The process-wide frequency-response correction of the measurement microphone, read
    from the calibration text file supplied with it (frequency and deviation in dB per
    line, optionally a "Sens Factor" header). Readers of a microphone spectrum add the
    correction with applyTo. Every operation takes the mutex. */
class MicCalibration
{
public:
    /** What a calibration file yields before it is accepted. */
    struct Parsed
    {
        std::vector<float> frequencies;   // in file order
        std::vector<float> corrections;   // the file's dB values negated
        float sensitivity = 0.0f;
        bool sensitivityKnown = false;
    };

    /** Where the path of the loaded file is remembered between runs. The process-wide
        instance uses the reference-level key "micCalPath"; tests install their own. */
    struct PathStore
    {
        std::function<juce::String()> read;
        std::function<void (const juce::String&)> write;   // empty text removes the key
    };

    static constexpr juce::int64 maxFileBytes = 4194304;
    static constexpr int minimumPoints = 4;

    /** The store of the process-wide instance: the reference-level key "micCalPath", so a
        restart restores the calibration. */
    static PathStore referenceLevelsPathStore();

    static MicCalibration& instance();

    /** Reads a calibration file; on success replaces the calibration and remembers the
        path. On failure sets a Korean @p error and changes nothing. */
    bool load (const juce::File& file, juce::String& error);

    /** The points and sensitivity of calibration-file text (no minimum count here). */
    static Parsed parse (const juce::String& text);

    /** Correction in dB at a frequency: log-frequency interpolation, held flat beyond
        the table, 0 without a calibration. */
    float correctionAt (float hz) const;

    /** Adds the correction to a dB spectrum running from 0 Hz to sampleRate / 2. */
    void applyTo (std::vector<float>& spectrumDb, double sampleRate) const;

    bool isLoaded() const;

    /** The file name without its folder; empty when no file is loaded or it no longer exists. */
    juce::String getFileName() const;
    juce::String getFilePath() const;
    juce::String getSummary() const;
    float getSensitivity() const;
    bool hasSensitivity() const;
    std::vector<float> getFrequencies() const;
    std::vector<float> getCorrections() const;

    /** Forgets the calibration and the remembered path. */
    void clear();

    /** Loads the remembered file. When it cannot be read (a USB stick not plugged in) the
        path stays remembered for the next start and a Korean message naming the file and
        the reason is returned (and kept for getRestoreProblem); empty when it loaded or
        nothing was remembered. */
    juce::String restoreFromSettings();

    /** The message of the last restore that failed; empty once a file loads or the
        calibration is cleared. */
    juce::String getRestoreProblem() const;

    void setPathStore (PathStore store);

private:
    MicCalibration() = default;

    float correctionAtLocked (float hz) const;
    void rememberPath (const juce::String& path) const;

    mutable std::mutex mutex;
    std::vector<float> frequencies;
    std::vector<float> corrections;
    juce::String filePath;
    juce::String summary;
    float sensitivity = 0.0f;
    bool sensitivityKnown = false;
    juce::String restoreProblem;
    PathStore pathStore;
};
