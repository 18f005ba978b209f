#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <limits>
#include <vector>

/** Judges one speaker channel against the target inside the band its crossover gives
    it, and predicts drivers through their crossover filters. Measured responses are dB
    values on the linear FFT-bin grid from 0 Hz to fs/2 inclusive; targets are an
    ascending frequency list with a dB list of the same length. Band levels are read
    with audioBandLevelDb. */
namespace ChannelTarget
{
    /** The crossover band of one channel. A corner of 0 means no filter on that side;
        types are 0 Linkwitz-Riley, 1 Butterworth, 2 Bessel. */
    struct Band
    {
        float hpHz = 0.0f;
        float lpHz = 0.0f;
        int hpSlope = 24;
        int lpSlope = 24;
        int hpType = 0;
        int lpType = 0;
    };

    struct Correction
    {
        float hz = 0.0f;          // third-octave centre
        float gainDb = 0.0f;      // suggested EQ gain
        float deviationDb = 0.0f; // measured minus target
        float q = 4.32f;          // the Q that makes the DSP's band a third of an octave wide (thirdOctaveQ)
    };

    /** The Q of a peaking band a third of an octave wide at @p hz on a DSP running at
        @p sampleRate, to 0.01: 4.32 well below half the sample rate (to within 5 % of the
        band's width), less towards it, where a
        band of fixed Q narrows (at 20 kHz on 48 kHz a Q of 4.32 spans a fifth of the third of
        an octave, and a cut entered there barely moves what is measured). */
    float thirdOctaveQ (float hz, double sampleRate);

    /** The largest boost advised as EQ (a deeper shortfall is a cancellation or a
        placement problem), and the deepest cut, which the car DSPs we feed accept. */
    constexpr float maxBoostDb = 3.0f;
    /** The smallest third-octave deviation worth a correction. */
    constexpr float minCorrectionDb = 1.0f;

    /** Below this a sweep's reading is good only to about sweepBottomDoubtDb: its own start
        at 20 Hz and the window of its impulse move a subwoofer's bottom bands by up to a dB
        against the car's truth. */
    constexpr float sweepBottomHz = 35.0f;
    constexpr float sweepBottomDoubtDb = 1.0f;
    constexpr float maxCutDb = 15.0f;

    struct Score
    {
        bool valid = false;
        float score = 0.0f; // 0..100; 12 dB RMS deviation scores 0
        float rmsDb = 0.0f;
        float loHz = 0.0f;
        float hiHz = 0.0f;
        std::vector<Correction> corrections; // at most five, largest deviation first
        float targetOffsetDb = 0.0f;         // where the target was placed: the measurement's level plus the level asked for
        std::vector<Correction> shortfalls;  // bands short by more than maxBoostDb: to check, not to boost
        // Where the driver's crossover belongs, as a third-octave centre, when shortfalls lie
        // beyond where the measured driver itself stops: a crossover corner set a third of an
        // octave or more past the driver's own, or a bottom left open where shortfalls run from
        // the scored range's low end (a subwoofer without a subsonic filter). Not for EQ. 0: not so.
        float driverHighPassHz = 0.0f;
        float driverLowPassHz = 0.0f;
        // Bands dropDoubtful held back only because the noise in the measurement could have
        // made their deviation, in increasing frequency: a quieter or averaged measurement
        // can judge them.
        std::vector<Correction> heldForNoise;
        // Where a boost may be centred (boostRange): shortfalls outside it are the crossover's
        // edge, listed, not advised. 0: not scored.
        float boostLoHz = 0.0f;
        float boostHiHz = 0.0f;
        // The corrections past the fifth, largest first: not advised, but where dropDoubtful
        // takes some of the five out, the next move up in their place.
        std::vector<Correction> further;
        // Whether a crossover ends the band at its bottom and at its top (set by the caller,
        // who knows what is set); where not, that end is the driver's own roll-off.
        bool crossoverLow = false;
        bool crossoverHigh = false;
    };

    /** Target tilt in dB per octave (0 dB at 1 kHz) and a level offset. */
    struct Trim
    {
        float tiltDbPerOct = 0.0f;
        float gainDb = 0.0f;
    };

    /** bandLevelDb of the part of the band that lies inside 20 Hz .. 20 kHz, the range a
        sweep measures (the whole band when none of it does). */
    float audioBandLevelDb (const std::vector<float>& responseDb, double binHz, float centreHz, float widthOctaves);

    /** Default band of a catalogue driver type: 0 tweeter, 1 midrange, 2 midwoofer,
        3 woofer, 4 subwoofer; anything else has no filters. */
    Band defaultBandForDriverType (int driverType);

    /** Default band of a catalogue channel, by its driver type; an id the catalogue does
        not know has no filters. */
    Band defaultBand (const juce::String& channelId);

    /** Which ends of a band a measurement in noise could not read: its level there vanishes
        into the noise before any roll-off shows. */
    struct UnreadSides
    {
        bool low = false;
        bool high = false;
    };

    /** The most noise allowance (noiseDoubtDb) a point of a measured curve may have and still
        help read where the band ends: a level the noise lifts further is the noise's shape. */
    constexpr float bandReadDoubtDb = 3.0f;

    /** The roll-offs a band was read with (detectPassband): each side's flank as fitted,
        Butterworth or Linkwitz-Riley of order 1 to 8 at its own corner (not the band's -3 dB
        point), and what they take off at a frequency against the band's plateau. A side
        without a corner takes nothing off. */
    struct ReadRollOffs
    {
        int hpShape = -1;
        int lpShape = -1;
        float hpHz = 0.0f;
        float lpHz = 0.0f;
        /** A mode the band was read with taken out (see detectPassband): its centre and
            height; 0 where none was. */
        float modeHz = 0.0f;
        float modeDb = 0.0f;

        /** dB (0 or less) at @p hz. */
        double db (double hz) const;

        /** Shapes 0 to readShapes - 1 are one filter's flanks; shape readShapes, the 48
            dB/oct Linkwitz-Riley's four second-order sections, is a crossover's cascade:
            detectPassband reads a curve with all of them, and NarrowBandFlanks tries it only
            beside a side read 48 dB/oct steep. */
        static constexpr int readShapes = 8;

        /** What one flank of @p shape takes off @p octavesOutside its corner (negative:
            inside), dB. */
        static double shapeDb (int shape, double octavesOutside);

        /** The shape of a crossover flank of @p slopeDbPerOct and @p type (0 Linkwitz-Riley,
            1 Butterworth) as filterMagnitudeDb gives it; -1 for one no shape stands for (a
            Bessel, a slope not offered). */
        static int shapeOf (int slopeDbPerOct, int type);

        /** The crossover slope (12, 24 or 48 dB/oct) a band read with @p shape is given. */
        static int slopeOf (int shape);
    };

    /** The band a measured driver plays, the one reading of it for every screen and check:
        a plateau and Butterworth or Linkwitz-Riley roll-offs of order 1 to 4 fitted to the
        curve, read both as the driver alone and as the driver already brought to the target
        (@p targetFreqs, @p targetDb; none: the default curve), the driver being the reading
        they explain the better (where alike, the one with fewer edges; where neither well, a
        side ends only where both readings fall away). Each corner is the fitted roll-offs'
        -3 dB point, entered as a Butterworth flank of their slope (12 or 24 dB/octave). A
        flank the curve beyond it does not follow (the far side of a bump or dip inside the
        band) is no edge. A band-pass whose two sides fall away as filters do is a band however
        narrow; a narrow hump without such sides is refused (false, with the all-default band),
        as are fewer than 16 bins, no sample rate and no finite level. A full-range response
        gives no corners. With the measurement's noise allowance (@p noiseDoubtDb, one value
        per isoThirdOctaveCentres; empty: none known), only points the noise moves by less than
        bandReadDoubtDb are read, and a side left open where the curve beyond it is the noise's
        is not read (@p unread; the corner stays 0); too few such points refuse the reading.
        A band under two octaves is read with a mode inside it (a peak of Q 2 or narrower, 2 dB
        or more, a third of an octave or more inside each corner) taken out, where one
        explains the curve clearly better: flanks fitted around a mode take its skirts for the
        band's top and close in on it. @p rollOffs: the flanks the band was read with. */
    bool detectPassband (const std::vector<float>& magnitudeDb, double sampleRate, Band& out,
                         const std::vector<float>& targetFreqs = {}, const std::vector<float>& targetDb = {},
                         const std::vector<float>& noiseDoubtDb = {}, UnreadSides* unread = nullptr,
                         ReadRollOffs* rollOffs = nullptr);

    /** The band a channel is judged and equalised in, one reading for every screen and
        check: the crossover set for it (@p crossover; null when none is) with its open sides
        read from the measurement (fillOpenSides); else the band read from the measurement
        (detectPassband, @p magnitudeDb on the bin grid; null or empty when there is none, with
        its noise allowance @p noiseDoubtDb), a side it could not read in the noise taken from
        the catalogue's default; else the catalogue's default for @p channelId. @p source
        becomes 0, 1 or 2 accordingly. */
    Band channelBand (const juce::String& channelId, const Band* crossover, const std::vector<float>* magnitudeDb,
                      double sampleRate, const std::vector<float>& targetFreqs, const std::vector<float>& targetDb,
                      int& source, const std::vector<float>& noiseDoubtDb = {});

    /** A crossover that leaves a side open (a high-pass alone on a woofer) says nothing of
        where the driver itself stops there: that side of @p band becomes the corner read
        (detectPassband) from @p magnitudeDb against the target (@p targetFreqs,
        @p targetDb; none: the default curve), so a driver that follows a falling target is not
        taken to stop, when it reads one clear of the other side, and
        stays open otherwise (also where the noise hides it: @p noiseDoubtDb as detectPassband
        takes it). */
    void fillOpenSides (Band& band, const std::vector<float>& magnitudeDb, double sampleRate,
                        const std::vector<float>& targetFreqs, const std::vector<float>& targetDb,
                        const std::vector<float>& noiseDoubtDb = {});

    /** Whether @p hz lies in the outermost third of an octave of @p score's scored range, or
        outside where a boost may be centred, where a shortfall is the driver's or its
        crossover's roll-off rather than a cancellation. */
    bool atBandEdge (const Score& score, float hz);

    /** Whether the end of @p score's band nearest to @p hz is a crossover's (crossoverLow,
        crossoverHigh) rather than the driver's own roll-off. */
    bool crossoverEndsBandAt (const Score& score, float hz);

    /** The range a channel is scored in: a third of an octave inside each corner, within
        20 Hz..20 kHz. A band too narrow to leave an octave so is scored over the octave in its
        middle, or, narrower still (a subwoofer between 25 and 63 Hz), over its middle less a
        sixth of an octave at each side, and never less than the middle third of an octave
        (a band narrower than that is scored between its corners). */
    void scoringRange (const Band& band, float& loHz, float& hiHz);

    /** The range in which a boost may be centred: within scoringRange, and a third of an
        octave inside where each of the band's filters is 3 dB down (a Linkwitz-Riley corner
        is 6 dB down, its -3 dB point further in). Nearer, a boost stands on the crossover's
        slope and fights it. */
    void boostRange (const Band& band, double sampleRate, float& loHz, float& hiHz);

    /** Whether a boost centred at @p hz stands on an edge of @p band as the measured
        response @p responseDb (bin grid) shows it, the one reading of a band's edges for the
        channel target, the EQ recommendation and the common EQ: outside where a boost may be
        centred (boostRange), or within an octave of a corner where the level keeps falling
        towards it (a dB or more over the next third of an octave and further beyond: two
        roll-offs in series, the DSP's and the driver's own, round a corner off, and a corner
        read from a measurement is good to a fraction of an octave). There a shortfall is the
        crossover's edge, named, not filled. */
    bool boostOnEdge (const Band& band, const std::vector<float>& responseDb, double sampleRate, float hz);

    /** Whether @p hz lies where a channel of @p band answers for its edges in an EQ over
        several channels: within a third of an octave beyond where a boost may be centred, or
        inside that range; further out other channels play. */
    bool withinEdgeReach (const Band& band, double sampleRate, float hz);

    /** The measurement's level against the target over the scoring range: the median of
        the deviations at the 49 points the score uses (0 without data), read as the score
        reads them (scoredWidthOctaves). Where @p noiseDb gives what the measurement's noise
        can make of a frequency, each point weighs in as placementWeights gives it: bands the
        noise lifts would otherwise lift the target with them and make the clean bands read low. */
    float placementDb (const std::vector<float>& responseDb, double sampleRate,
                       const std::vector<float>& targetFreqs, const std::vector<float>& targetDb, const Band& band,
                       const std::function<float (float hz)>& noiseDb = {});

    /** Of points whose noise allowances are @p doubtDb, which may set a level by their median:
        those the noise moves by less than trustedDoubtDb when they are a quarter of them or
        more; else those it leaves measurable (under notMeasurableDb), when they are; else all. */
    std::vector<bool> trustedPlacementPoints (const std::vector<float>& doubtDb);

    /** The most noise allowance a point may have and still set a level alone. */
    constexpr float trustedDoubtDb = 3.0f;

    /** The noise allowance at which a point counts half towards a channel's score; towards
        its level a point counts fully up to it and half at twice it. */
    constexpr float halfWeightDoubtDb = 0.5f * trustedDoubtDb;

    /** How much each point counts towards a channel's level (placementDb's median), by its
        noise allowance (@p doubtDb, one per point): 1 up to halfWeightDoubtDb, then
        1 / (1 + ((allowance - halfWeightDoubtDb) / halfWeightDoubtDb)²); 0 where the noise
        leaves a point unmeasurable (notMeasurableDb); 1 for every point where it leaves none
        measurable, as in a measurement without its noise. */
    std::vector<float> placementWeights (const std::vector<float>& doubtDb);

    /** How much each point counts towards a channel's score (scoredRmsDb), by its noise
        allowance: 1 / (1 + (allowance / halfWeightDoubtDb)²), in inverse proportion to the
        variance the noise gives it; otherwise as placementWeights. */
    std::vector<float> scoreWeights (const std::vector<float>& doubtDb);

    /** The width a score's point is read over, in octaves, by its noise allowance @p doubtDb:
        a sixth of an octave without noise, widening to a third (the band an allowance is
        read over) as the allowance reaches trustedDoubtDb. */
    float scoredWidthOctaves (float doubtDb);

    /** Weighted RMS of @p deviationsDb, each point weighed by scoreWeights of @p doubtDb
        (one noise allowance per point; every point alike where every allowance is 0). NaN
        where a deviation is not finite or nothing is weighed. */
    float scoredRmsDb (const std::vector<float>& deviationsDb, const std::vector<float>& doubtDb);

    /** RMS deviation from the target over 49 log-spaced points of the scoring range (each
        weighed by what the noise leaves judgeable, scoredRmsDb, where @p noiseDb is given), as
        a 0..100 score, with up to five third-octave corrections rounded to 0.5 dB. The target
        is placed at the measurement's level (placementDb) plus @p levelDb, so a channel
        louder or quieter as a whole is not marked down. No boost above maxBoostDb is
        advised (such bands are listed as shortfalls) and no cut deeper than maxCutDb. Not
        valid when the range is empty (the range is still filled in). @p noiseDb: as
        placementDb takes it. @p placedDb, where finite: the measurement's level against the
        target read otherwise (a narrow band's, beside a mode), in place of placementDb. */
    Score scoreAgainstTarget (const std::vector<float>& responseDb, double sampleRate,
                              const std::vector<float>& targetFreqs, const std::vector<float>& targetDb,
                              const Band& band, float levelDb = 0.0f,
                              const std::function<float (float hz)>& noiseDb = {},
                              float placedDb = std::numeric_limits<float>::quiet_NaN());

    /** A sweep's noise allowance for a band whose noise is as loud as the driver, or louder:
        the band cannot be read, and nothing is advised there. */
    constexpr float notMeasurableDb = 60.0f;

    /** How far the noise of a sweep's recording can move its third-octave band at @p hz,
        dB, from the measurement's @p noiseDoubtDb (one value per isoThirdOctaveCentres);
        0 when not known or @p hz is no third-octave centre. */
    float noiseDoubtDb (float hz, const std::vector<float>& noiseDoubtDb);

    /** noiseDoubtDb of the third-octave band @p hz lies in (the nearest centre). */
    float noiseDoubtInBandDb (float hz, const std::vector<float>& noiseDoubtDb);

    /** What a sweep may misread at @p hz, dB: its bottom, and what the noise in its
        recording can make of that band (@p noiseDoubt, as noiseDoubtDb reads it; empty: not
        known, nothing allowed for it). */
    float sweepDoubtDb (float hz, const std::vector<float>& noiseDoubt = {});

    /** The most corrections a score advises at once. */
    constexpr size_t maxCorrections = 5;

    /** Keeps only the corrections whose deviation stands
        minCorrectionDb clear of what the measuring method may misread at their band
        (@p doubtDb of the band's centre): a correction the method alone could have made
        comes and goes between measurements. Where @p noiseDb (the part of that allowance
        the measurement's noise makes) is given, the shortfalls are held to the same rule, and
        a band that stands clear of the rest of the allowance is named in heldForNoise. The
        rule runs over every correction the score found (further included) before the list is
        cut to maxCorrections, so bands it drops leave room for the next. A crossover corner
        the score asks for (driverHighPassHz, driverLowPassHz) whose shortfalls all went so is
        asked for no more. */
    void dropDoubtful (Score& score, const std::function<float (float hz)>& doubtDb,
                       const std::function<float (float hz)>& noiseDb = {});

    /** dropDoubtful with sweepDoubtDb for a sweep whose noise allowance is @p noiseDoubt. */
    void dropSweepDoubtful (Score& score, const std::vector<float>& noiseDoubt);

    /** Magnitude in dB at freqHz of a crossover cascade of the given slope (dB/octave)
        and type, at the exact corner (no clamping). 0 dB for a corner of 0 or less. */
    double filterMagnitudeDb (double freqHz, double sampleRate, float cornerHz, int slope, int type, bool highPass);

    /** Response of one driver on 240 log-spaced points from 20 Hz to 20 kHz: the measured
        curve (or, without one, flat to 2 kHz then -3 dB/octave) through the band's filters,
        tilted and offset by the trim. A sample rate of 0 or less is taken as 48 kHz. */
    void simulateDriver (const std::vector<float>& measuredFreqs, const std::vector<float>& measuredDb,
                         const Band& band, const Trim& trim, double sampleRate,
                         std::vector<float>& outFreqs, std::vector<float>& outDb);

    /** Power sum of simulateDriver over several bands with the same curve and trim;
        no bands clears the outputs. */
    void simulateSum (const std::vector<float>& measuredFreqs, const std::vector<float>& measuredDb,
                      const std::vector<Band>& bands, const Trim& trim, double sampleRate,
                      std::vector<float>& outFreqs, std::vector<float>& outDb);
}
