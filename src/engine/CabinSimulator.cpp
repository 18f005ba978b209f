/*
 * Simulates a car's sound path sample by sample on an absolute clock, now, shared by power-of-two
 * ring buffers. pushOutputs runs the outputs through each speaker's DSP stage, distortion and
 * driver filters and stores the result undelayed; renderInputs later reads those rings back
 * through each path's delay and adds reverb, noise and preamp gain. prepare must come first, since
 * it sizes the rings and sets the round trip that stage building relies on. For each block
 * renderInputs runs before pushOutputs, which moves the clock on at its end. When the impedance
 * jig is enabled, its two voltages replace the acoustic signals at the inputs.
 */
#include "engine/CabinSimulator.h"

#include "dsp/FftCache.h"
#include "dsp/FilterDesign.h"

#include <cmath>

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    // Sums the power series of the modified Bessel function: each term is the previous one times
    // (x / 2k) squared, so no factorial is formed. For x = 2 the terms run 1, 1, 0.25, 0.028 and
    // the sum nears 2.28. With the window's largest argument, 8.6, terms shrink from k = 5 on.
    double besselI0 (double x)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 40; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    }

    // Smallest power of two not below v: 3000 gives 4096, and 1 or less gives 1. Ring sizes need
    // this form so that a bit mask can wrap an index.
    int nextPowerOfTwo (int v)
    {
        int p = 1;
        while (p < v)
            p <<= 1;
        return p;
    }
}

// The order matters: acousticDelaySamples, makeDspStage and prepareJig read the scenario, sample
// rate and round trip from members, so these are set before the first call to them.
void CabinSimulator::prepare (const SimulatedCarScenario& s, double fs, int block)
{
    scenario = s;
    // A zero, negative or NaN rate falls back to 48 kHz, and the block is at least one sample, so
    // later divisions and buffer sizes hold.
    sampleRate = fs > 0 ? fs : 48000.0;
    blockSize = juce::jmax (1, block);
    inputLatency = juce::jmax (0, s.inputLatencySamples);
    outputLatency = juce::jmax (0, s.outputLatencySamples);

    // The microphone block is rendered before the program writes the outputs of that
    // block, so the round trip must cover one block plus the interpolator's look-ahead.
    if (inputLatency + outputLatency < interpolatorHalfLength)
        outputLatency = interpolatorHalfLength - inputLatency;
    // With a block of 512 and no reported latency, outputLatency becomes 32 and the round trip
    // 544. The last sample of a block, now + 511, then reads at most 31 samples past its delay
    // point: 511 - 544 + 31 = -2, which an earlier pushOutputs has already written.
    roundTrip = blockSize + inputLatency + outputLatency;

    // Room for the longest DSP delay, so entering one later never outgrows the ring.
    double maxDelay = 0.0;
    for (int i = 0; i < SimulatedCarScenario::numOutputs; ++i)
        maxDelay = juce::jmax (maxDelay, acousticDelaySamples (i));
    maxDelay += SimulatedCarScenario::maxDspDelayMs * 0.001 * sampleRate;

    // The sum spans the oldest sample an interpolator tap can reach plus spare blocks; a smaller
    // ring would let new output overwrite sound still on its way. All rings share this size, so
    // one mask serves them all.
    const int ringSize = nextPowerOfTwo (roundTrip + (int) std::ceil (maxDelay) + 2 * interpolatorHalfLength + 2 * blockSize + 8);
    ringMask = ringSize - 1;
    now = 0;

    const auto makeSection = [this] (double freq, bool highPass)
    {
        DoubleBiquad sec;
        // Angular frequency in radians per sample: 2000 Hz at 48 kHz gives about 0.262. The cap at
        // 0.45 of the rate keeps a corner below Nyquist, where the design would break down.
        const double w0 = 2.0 * pi * juce::jmin (freq, 0.45 * sampleRate) / sampleRate;
        FilterDesign::secondOrderPass (sec, w0, 1.0 / juce::MathConstants<double>::sqrt2, highPass); // Butterworth
        return sec;
    };

    for (int i = 0; i < SimulatedCarScenario::numOutputs; ++i)
    {
        const auto& sp = s.speakers[(size_t) i];
        auto& p = paths[(size_t) i];
        // A disconnected speaker gets gain 0, which renderDirect and silentFrom take as the sign
        // to skip the path.
        p.gain = sp.connected ? std::pow (10.0, sp.gainDb / 20.0) : 0.0;
        p.a2 = sp.a2;
        p.a3 = sp.a3;
        p.rubBuzz = sp.rubBuzz;
        p.polarity = sp.inverted ? -1.0 : 1.0;
        p.band.clear();

        // A low-pass corner at or above 0.45 of the rate is left out rather than moved down, since
        // it would cut nothing that matters at that rate; a high-pass corner there is capped by
        // makeSection instead.
        const auto corner = driverBand (sp.driverType);
        if (corner.highPass > 0.0)
            p.band.push_back (makeSection (corner.highPass, true));
        if (corner.lowPass > 0.0 && corner.lowPass < 0.45 * sampleRate)
            p.band.push_back (makeSection (corner.lowPass, false));
        if (sp.peakHz > 0.0 && sp.peakHz < 0.45 * sampleRate && sp.peakDb != 0.0)
        {
            DoubleBiquad peak;
            FilterDesign::peaking (peak, sp.peakHz, sp.peakDb, sp.peakQ, sampleRate);
            p.band.push_back (peak);
        }
        p.buzzHighPass = makeSection (2000.0, true);

        p.history.assign ((size_t) ringSize, 0.0f);
        // Stands for "has not sounded yet": earlier than any time the clock reaches, yet far from
        // the integer limit.
        p.lastSound = std::numeric_limits<juce::int64>::min() / 2;
    }

    for (int i = 0; i < SimulatedCarScenario::numOutputs; ++i)
        paths[(size_t) i].dsp = makeDspStage (i, s.speakers[(size_t) i].dsp);

    loopbackHistory.assign ((size_t) ringSize, 0.0f);
    prepareJig (ringSize);

    // Feedback delay network: eight mutually prime-ish lines, each attenuated so the
    // energy falls 60 dB in exactly t60 seconds.
    const double lineMs[reverbLines] = { 23.3, 29.1, 31.7, 37.9, 41.3, 43.7, 47.9, 53.1 };
    // Levels at or below -199 dB mean off, here and for both noises below, and give a gain of
    // exactly 0 that the render code can test for.
    const bool reverbOn = s.t60Seconds > 0.0 && s.reverbLevelDb > -199.0;
    reverbGain = reverbOn ? std::pow (10.0, s.reverbLevelDb / 20.0) : 0.0;
    reverbLongestLine = 0;
    reverbSilentSamples = 0;
    for (int i = 0; i < reverbLines; ++i)
    {
        // At 48 kHz the 23.3 ms line is 1118 samples. The minimum of 1 keeps the position's modulo
        // from dividing by zero at very low rates.
        const int len = juce::jmax (1, (int) std::round (lineMs[i] * 0.001 * sampleRate));
        reverbLongestLine = juce::jmax (reverbLongestLine, len);
        reverbDelay[(size_t) i].assign ((size_t) len, 0.0f);
        reverbPos[(size_t) i] = 0;
        // One pass through a line must lose its share of the decay: three decades of amplitude, or
        // 60 dB, over t60 * sampleRate samples. With 1118 samples, 48 kHz and t60 = 0.1 s the
        // exponent is about -0.7 and the gain about 0.2.
        reverbFeedback[(size_t) i] = reverbOn ? std::pow (10.0, -3.0 * len / (s.t60Seconds * sampleRate)) : 0.0;
    }

    setInputGainDb (s.inputGainDb);

    headUnit = {};
    headPosition = 0;
    headLeft.assign ((size_t) blockSize, 0.0f);
    headRight.assign ((size_t) blockSize, 0.0f);
    // The head unit, background noise and engine take neighbouring seeds, so their random streams
    // differ from each other while a given scenario repeats exactly.
    headRandom.setSeed (s.seed + 1);
    headNoise.reset();

    noiseRandom.setSeed (s.seed);
    noise.reset();
    // The generator's own RMS level is taken off the wanted one: for a target of -60 dBFS, a
    // generator at -20 would need -40 dB, a gain of 0.01.
    noiseGain = s.noiseDbfs > -199.0 ? std::pow (10.0, (s.noiseDbfs - pinkNoiseReferenceRmsDb()) / 20.0) : 0.0;
    engine.prepare (sampleRate, s.seed + 2);
    engineLevel = s.engineNoiseDbfs > -199.0 ? std::pow (10.0, s.engineNoiseDbfs / 20.0) : 0.0;
    // Comes after engineLevel is set, because setBackground copies that level into engineGain.
    setBackground (s.background);
}

void CabinSimulator::setBackground (SimulatedCarScenario::Background newBackground) noexcept
{
    // Kept apart from the scenario, which the message thread may read while the clock runs.
    background = newBackground;
    // engineLevel stays untouched while parked, so switching back to idling needs no power
    // computation.
    engineGain = newBackground == SimulatedCarScenario::Background::engineIdling ? engineLevel : 0.0;
}

// Advances the generators by one sample, so it must be called once per microphone sample. A source
// with zero gain is not advanced. The uniform draw is moved from 0..1 to -1..1 to be free of DC.
double CabinSimulator::backgroundSample() noexcept
{
    double n = 0.0;
    if (noiseGain > 0.0)
        n += noiseGain * noise.next (2.0 * noiseRandom.nextDouble() - 1.0);
    if (engineGain > 0.0)
        n += engineGain * engine.next();
    return n;
}

void CabinSimulator::setInputGainDb (double gainDb) noexcept
{
    // NaN or infinity becomes 0 dB and other values are limited. The limited value goes back into
    // the scenario, so getScenario shows the gain in force.
    const double db = std::isfinite (gainDb) ? juce::jlimit (SimulatedCarScenario::minInputGainDb,
                                                             SimulatedCarScenario::maxInputGainDb, gainDb) : 0.0;
    scenario.inputGainDb = db;
    microphoneGain = std::pow (10.0, db / 20.0);
}

CabinSimulator::HeadUnit CabinSimulator::makeHeadUnit (HeadUnit::Source source, double levelDb,
                                                       std::shared_ptr<const juce::AudioBuffer<float>> file)
{
    HeadUnit unit;
    unit.source = source;
    unit.levelDb = std::isfinite (levelDb) ? juce::jlimit (-80.0, 0.0, levelDb) : -20.0;
    unit.file = std::move (file);
    // renderHeadUnit dereferences the file and takes a modulo by its length without checks;
    // turning an empty or missing file off here is what allows that. An off unit keeps gain 0.
    if (source == HeadUnit::Source::file && (unit.file == nullptr || unit.file->getNumSamples() == 0 || unit.file->getNumChannels() == 0))
        unit.source = HeadUnit::Source::off;
    if (unit.source == HeadUnit::Source::pinkNoise)
        unit.gain = std::pow (10.0, (unit.levelDb - pinkNoiseReferenceRmsDb()) / 20.0);
    else if (unit.source == HeadUnit::Source::file)
        unit.gain = std::pow (10.0, unit.levelDb / 20.0);
    return unit;
}

void CabinSimulator::swapHeadUnit (HeadUnit& unit) noexcept
{
    // Compares pointers, not contents: a level change with the same file plays on from where it
    // was, and only another file rewinds.
    if (unit.file != headUnit.file)
        headPosition = 0;
    std::swap (headUnit, unit);
}

void CabinSimulator::renderHeadUnit (int numSamples) noexcept
{
    // The side buffers hold one prepared block, so a longer request is cut to their size.
    const int n = juce::jmin (numSamples, (int) headLeft.size());
    if (headUnit.source == HeadUnit::Source::pinkNoise)
    {
        // One pink noise on both sides, as a test track plays it.
        for (int i = 0; i < n; ++i)
            headLeft[(size_t) i] = headRight[(size_t) i]
                = (float) (headUnit.gain * headNoise.next (2.0 * headRandom.nextDouble() - 1.0));
    }
    else if (headUnit.source == HeadUnit::Source::file)
    {
        const auto& file = *headUnit.file;
        const int length = file.getNumSamples();
        const float* left = file.getReadPointer (0);
        // A mono file has only channel 0, which then feeds both sides.
        const float* right = file.getReadPointer (juce::jmin (1, file.getNumChannels() - 1));
        for (int i = 0; i < n; ++i)
        {
            // Loops by modulo: position 2500 in a file of 1000 samples reads sample 500. The
            // position itself keeps counting in 64 bits.
            const auto at = (int) (headPosition % length);
            headLeft[(size_t) i] = (float) (headUnit.gain * left[at]);
            headRight[(size_t) i] = (float) (headUnit.gain * right[at]);
            ++headPosition;
        }
    }
    // A block longer than announced has silence for its rest (the device never sends one).
    for (int i = n; i < (int) headLeft.size(); ++i)
        headLeft[(size_t) i] = headRight[(size_t) i] = 0.0f;
}

// Allocates for the new stage and frees the old one on return, so it does not belong on the audio
// thread. An output out of range is ignored.
void CabinSimulator::setOutputDsp (int output, const SimulatedCarScenario::OutputDsp& dsp)
{
    if (output < 0 || output >= SimulatedCarScenario::numOutputs)
        return;
    auto stage = makeDspStage (output, dsp);
    swapDspStage (output, stage);
}

// The path's history and lastSound stay in place. Because delay is applied on reading, a new delay
// also moves sound already played, while new gain and filters affect only later output.
void CabinSimulator::swapDspStage (int output, DspStage& stage) noexcept
{
    if (output < 0 || output >= SimulatedCarScenario::numOutputs)
        return;
    // The scenario holds the values in force (getScenario shows them); the path holds
    // what renders them. Swaps only, so nothing is allocated or freed here.
    auto& current = paths[(size_t) output].dsp;
    std::swap (scenario.speakers[(size_t) output].dsp, stage.values);
    std::swap (current.inputA, stage.inputA);
    std::swap (current.inputB, stage.inputB);
    std::swap (current.gain, stage.gain);
    std::swap (current.eq, stage.eq);
    std::swap (current.hpf, stage.hpf);
    std::swap (current.lpf, stage.lpf);
    std::swap (current.hpfCount, stage.hpfCount);
    std::swap (current.lpfCount, stage.lpfCount);
    std::swap (current.integerDelay, stage.integerDelay);
    std::swap (current.fractional, stage.fractional);
    std::swap (current.kernel, stage.kernel);
}

// Filters and level are baked into coefficients here, and interface, DSP and air delays are merged
// into one whole-sample count plus an optional interpolation kernel.
CabinSimulator::DspStage CabinSimulator::makeDspStage (int output, const SimulatedCarScenario::OutputDsp& dsp) const
{
    DspStage stage;
    stage.values = dsp;
    stage.gain = (dsp.inverted ? -1.0 : 1.0) * std::pow (10.0, dsp.gainDb / 20.0);
    // Muting only zeroes the gain: the stage's filters still run, so their tails ring out.
    if (! dsp.on)
        stage.gain = 0.0;

    if (dsp.input == SimulatedCarScenario::frontPair)
    {
        // The two source channels summed at half level each: a mono signal on both passes
        // at its own level.
        stage.inputA = 0;
        // With 0.8 on both channels, the sum 1.6 times 0.5 gives 0.8 again; a signal on one side
        // alone arrives at half level.
        stage.inputB = 1;
        stage.gain *= 0.5;
    }
    else
    {
        // An input number out of range falls back to the speaker's own output. inputB stays -1, so
        // nothing is mixed in.
        stage.inputA = dsp.input >= 0 && dsp.input < SimulatedCarScenario::numOutputs ? dsp.input : output;
    }

    for (const auto& band : dsp.eq)
    {
        DoubleBiquad section;
        FilterDesign::peaking (section, band.hz, band.gainDb, band.q, sampleRate);
        stage.eq.push_back (section);
    }

    // The same sections the crossover panel predicts and the engine plays.
    stage.hpfCount = FilterDesign::cascade (stage.hpf.data(), dsp.hpfHz, dsp.hpfSlope, dsp.hpfType, true, sampleRate);
    stage.lpfCount = FilterDesign::cascade (stage.lpf.data(), dsp.lpfHz, dsp.lpfSlope, dsp.lpfType, false, sampleRate);

    // The limit is the same maximum that prepare reserved ring space for; a longer delay would
    // wrap around and read newer samples.
    const double dspDelay = juce::jlimit (0.0, SimulatedCarScenario::maxDspDelayMs, dsp.delayMs) * 0.001 * sampleRate;
    const double total = roundTrip + dspDelay + acousticDelaySamples (output);
    // A round trip of 576, 48 samples of DSP delay and 100.25 of air make 724.25: integerDelay is
    // 724 and frac 0.25. A remainder up to 1e-9 counts as none, and the path then needs one read
    // per sample instead of 64.
    stage.integerDelay = (int) std::floor (total);
    const double frac = total - stage.integerDelay;
    stage.fractional = frac > 1.0e-9;

    if (stage.fractional)
    {
        // Kaiser-windowed sinc, normalised to unity gain at DC.
        constexpr int H = interpolatorHalfLength;
        constexpr double beta = 8.6;
        double sum = 0.0;
        for (int k = 0; k < 2 * H; ++k)
        {
            // Taps run from m = -31 to 32, so the true delay point, between m = 0 and m = 1, lies
            // in the middle of the kernel. renderDirect must use the same mapping from k to m.
            const int m = k - (H - 1);
            const double x = m - frac;
            const double sinc = std::abs (x) < 1.0e-12 ? 1.0 : std::sin (pi * x) / (pi * x);
            const double r = x / H;
            const double w = std::abs (r) >= 1.0 ? 0.0 : besselI0 (beta * std::sqrt (1.0 - r * r)) / besselI0 (beta);
            stage.kernel[(size_t) k] = sinc * w;
            sum += stage.kernel[(size_t) k];
        }
        for (auto& k : stage.kernel)
            k /= sum;
    }
    return stage;
}

// Turns the voltage divider's frequency response into a reversed FIR kernel. An empty jigKernel is
// the sign that the jig is off, tested by renderInputs and pushOutputs, so all buffers are cleared
// before the early return.
void CabinSimulator::prepareJig (int ringSize)
{
    jigKernel.clear();
    jigInput.clear();
    jigDriver.clear();
    jigReference.clear();
    jigInputPos = 0;
    if (! scenario.impedanceJig.enabled)
        return;

    const auto& jig = scenario.impedanceJig;
    constexpr int order = 15;
    constexpr int size = 1 << order;
    std::vector<juce::dsp::Complex<float>> spectrum ((size_t) size), impulse ((size_t) size);

    // V_ref / V_out = R_ref / (Z + R_ref), with the bulk delay, on the FFT grid.
    const auto share = [&] (double hz)
    {
        // A driver impedance equal to the reference resistor gives a share of 0.5. The polar
        // factor is a pure delay of jigDelay samples, a phase that grows linearly with frequency.
        return jig.referenceOhms / (jig.driverImpedance (hz) + jig.referenceOhms)
             * std::polar (1.0, -2.0 * pi * hz * jigDelay / sampleRate);
    };
    for (int k = 0; k <= size / 2; ++k)
    {
        auto h = share (k * sampleRate / size);
        // The Nyquist bin of a real signal has no imaginary part, and the bins above it mirror
        // those below as conjugates; without both, the impulse would not come out real.
        if (k == size / 2)
            h = h.real();
        spectrum[(size_t) k] = { (float) h.real(), (float) h.imag() };
        if (k > 0 && k < size / 2)
            spectrum[(size_t) (size - k)] = { (float) h.real(), (float) -h.imag() };
    }
    cachedFft (order).perform (spectrum.data(), impulse.data(), true);

    // Whatever the transform's scaling, the samples sum to the DC gain.
    double sum = 0.0, peak = 0.0;
    for (const auto& v : impulse)
    {
        sum += v.real();
        peak = juce::jmax (peak, (double) std::abs (v.real()));
    }
    // Rescales to the exact DC share, whichever factor the inverse transform applied. A sum near
    // zero gives a silent kernel instead of a huge scale.
    const double scale = std::abs (sum) > 1.0e-12 ? share (0.0).real() / sum : 0.0;

    // Cuts the tail after the last sample above 1e-7 of the peak, or -140 dB, to save work in
    // pushJig. The floor of jigDelay + 1 keeps the delayed output inside the filter window.
    int length = jigDelay + 1;
    for (int i = 0; i < size / 2; ++i)
        if (std::abs (impulse[(size_t) i].real()) > 1.0e-7 * peak)
            length = i + 1;

    jigKernel.resize ((size_t) length);
    for (int i = 0; i < length; ++i)
        jigKernel[(size_t) (length - 1 - i)] = (float) (impulse[(size_t) i].real() * scale);

    jigInput.assign ((size_t) (2 * length), 0.0f);
    jigDriver.assign ((size_t) ringSize, 0.0f);
    jigReference.assign ((size_t) ringSize, 0.0f);
}

// Filters the driven output into the resistor's voltage and derives the driver's by subtraction.
// It writes at now + i, so it must run before pushOutputs advances the clock. A null source counts
// as silence but still moves the filter on.
void CabinSimulator::pushJig (const float* src, int numSamples) noexcept
{
    const int length = (int) jigKernel.size();
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = src != nullptr ? src[i] : 0.0f;
        // Each sample is stored twice, one length apart, so a window never has to wrap. With
        // length 5 and position 3, slots 3 and 8 are written, the position becomes 4, and slots 4
        // to 8 are the window with the newest sample last.
        jigInput[(size_t) jigInputPos] = x;
        jigInput[(size_t) (jigInputPos + length)] = x;
        jigInputPos = (jigInputPos + 1) % length;

        // The newest length samples, oldest first, lie contiguously from jigInputPos.
        const float* window = jigInput.data() + jigInputPos;
        double acc[4] = {};
        int k = 0;
        // Four partial sums take the taps in groups and the rest go to the first: 67 taps make 16
        // groups and 3 leftovers.
        for (; k + 4 <= length; k += 4)
            for (int m = 0; m < 4; ++m)
                acc[m] += (double) jigKernel[(size_t) (k + m)] * window[k + m];
        for (; k < length; ++k)
            acc[0] += (double) jigKernel[(size_t) k] * window[k];

        const double reference = acc[0] + acc[1] + acc[2] + acc[3];
        // The output is delayed by the same jigDelay that the kernel contains, so the difference
        // compares equal moments and the two voltages add up to the delayed output. The shared
        // delay cancels in their ratio.
        const double delayedOut = length > jigDelay ? window[length - 1 - jigDelay] : 0.0;
        const auto slot = (size_t) ((now + i) & ringMask);
        jigReference[slot] = (float) reference;
        jigDriver[slot] = (float) (delayedOut - reference);
    }
}

// An unlisted type gets zeros on both sides, so prepare adds no section and the speaker plays its
// full range.
CabinSimulator::DriverBand CabinSimulator::driverBand (int driverType) noexcept
{
    switch (driverType)
    {
        case 0:  return { 1800.0, 0.0 };
        case 1:  return { 250.0, 7000.0 };
        case 2:  return { 55.0, 4000.0 };
        case 3:  return { 35.0, 2000.0 };
        case 4:  return { 22.0, 120.0 };
        default: return { 0.0, 0.0 };
    }
}

// For example, 3.43 m at 343 m/s takes 10 ms, or 480 samples at 48 kHz. An output out of range has
// no delay.
double CabinSimulator::acousticDelaySamples (int output) const noexcept
{
    if (output < 0 || output >= SimulatedCarScenario::numOutputs)
        return 0.0;
    return scenario.speakers[(size_t) output].distanceMetres / scenario.speedOfSound * sampleRate;
}

// Sums what each speaker sent out one path delay ago. It changes no state, unlike renderReverb,
// and expects t within the block about to be rendered.
double CabinSimulator::renderDirect (juce::int64 t) const noexcept
{
    constexpr int H = interpolatorHalfLength;
    double sum = 0.0;

    for (const auto& p : paths)
    {
        if (p.gain == 0.0)
            continue;

        const juce::int64 centre = t - p.dsp.integerDelay;
        // The oldest tap reads centre - H, so a last sound before that leaves only zeros under the
        // kernel.
        if (p.lastSound < centre - H)
            continue;  // every tap reads silence
        if (! p.dsp.fractional)
        {
            // Early in a run centre is negative; the mask still gives a valid slot, -1 becoming
            // the last one, and prepare filled it with zero.
            sum += p.history[(size_t) (centre & ringMask)];
            continue;
        }

        double acc = 0.0;
        for (int k = 0; k < 2 * H; ++k)
        {
            const int m = k - (H - 1);
            acc += p.dsp.kernel[(size_t) k] * p.history[(size_t) ((centre - m) & ringMask)];
        }
        sum += acc;
    }

    return sum;
}

// Needs asking only once per block: later samples look at later history, and anything played in
// this block is at least a round trip away.
bool CabinSimulator::silentFrom (juce::int64 t) const noexcept
{
    if (reverbGain != 0.0 && reverbSilentSamples < reverbLongestLine)
        return false;
    for (const auto& p : paths)
        if (p.gain != 0.0 && p.lastSound >= t - p.dsp.integerDelay - interpolatorHalfLength)
            return false;
    return true;
}

// Advances all delay lines by one sample, so it must see every direct sample in order. It reads
// each line before overwriting the same slot, which makes the delay exactly the line's length.
double CabinSimulator::renderReverb (double direct) noexcept
{
    if (reverbGain == 0.0)
        return 0.0;

    // Lines that hold nothing but zeros stay so while nothing enters; where the lines'
    // positions stand then makes no difference to anything they give later.
    if (direct == 0.0 && reverbSilentSamples >= reverbLongestLine)
        return 0.0;

    std::array<double, reverbLines> out {};
    double wet = 0.0;
    for (int i = 0; i < reverbLines; ++i)
    {
        out[(size_t) i] = reverbDelay[(size_t) i][(size_t) reverbPos[(size_t) i]];
        wet += out[(size_t) i];
    }

    // Orthogonal 8x8 Hadamard mixing keeps the loop lossless apart from the line gains.
    std::array<double, reverbLines> mixed = out;
    // Three butterfly passes, with spans 1, 2 and 4, replace a full matrix product. A lone 1 in
    // one line becomes eight ones, and norm makes each about 0.354, so the energy stays 1.
    for (int len = 1; len < reverbLines; len <<= 1)
        for (int i = 0; i < reverbLines; i += 2 * len)
            for (int j = i; j < i + len; ++j)
            {
                const double a = mixed[(size_t) j], b = mixed[(size_t) (j + len)];
                mixed[(size_t) j] = a + b;
                mixed[(size_t) (j + len)] = a - b;
            }

    const double norm = 1.0 / std::sqrt ((double) reverbLines);
    bool wroteSound = false;
    for (int i = 0; i < reverbLines; ++i)
    {
        auto& line = reverbDelay[(size_t) i];
        const float v = (float) (reverbFeedback[(size_t) i] * (mixed[(size_t) i] * norm + direct));
        line[(size_t) reverbPos[(size_t) i]] = v;
        // Tests the value after narrowing to float, since that is what the line keeps; a tail too
        // small for a float thus ends as true silence.
        wroteSound = wroteSound || v != 0.0f;
        reverbPos[(size_t) i] = (reverbPos[(size_t) i] + 1) % (int) line.size();
    }
    // Once the count reaches the longest line, every slot of every line has been overwritten with
    // zero. The cap keeps a long silence from overflowing the counter.
    reverbSilentSamples = wroteSound ? 0 : juce::jmin (reverbSilentSamples + 1, reverbLongestLine);

    return reverbGain * wet * norm;
}

// Either pointer may be null and is then not written, yet reverb and noise still advance, so the
// sound does not depend on which inputs are open.
void CabinSimulator::renderInputs (float* microphone, float* loopback, int numSamples) noexcept
{
    // Jig voltages go out as they are: no preamp gain, reverb or background noise applies to them.
    if (! jigKernel.empty())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto slot = (size_t) ((now + i - roundTrip) & ringMask);
            if (microphone != nullptr)
                microphone[i] = jigDriver[slot];
            if (loopback != nullptr)
                loopback[i] = jigReference[slot];
        }
        return;
    }

    if (silentFrom (now))
    {
        // The parked car: the background noise alone, without walking every speaker's
        // history for each sample. What reaches the microphone is the same.
        for (int i = 0; i < numSamples; ++i)
        {
            const double mic = backgroundSample();
            if (microphone != nullptr)
                microphone[i] = (float) (microphoneGain * mic);
            if (loopback != nullptr)
                loopback[i] = loopbackHistory[(size_t) ((now + i - roundTrip) & ringMask)];
        }
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const juce::int64 t = now + i;
        const double direct = renderDirect (t);
        // The preamp gain applies to speakers, reverb and noise together, as they meet at the
        // microphone; the loopback bypasses it.
        const double mic = direct + renderReverb (direct) + backgroundSample();

        if (microphone != nullptr)
            microphone[i] = (float) (microphoneGain * mic);
        if (loopback != nullptr)
            loopback[i] = loopbackHistory[(size_t) ((t - roundTrip) & ringMask)];
    }
}

// Requires exact zeros, not just small values: pushOutputs then writes zeros in place of
// filtering, and a filter still ringing would have its tail cut off.
bool CabinSimulator::atRest (const SpeakerPath& p) noexcept
{
    const auto still = [] (const DoubleBiquad& s) { return s.x1 == 0.0 && s.x2 == 0.0 && s.y1 == 0.0 && s.y2 == 0.0; };
    for (const auto& s : p.dsp.eq)
        if (! still (s))
            return false;
    // Only the sections in use count; the arrays' remaining slots are not run.
    for (int i = 0; i < p.dsp.hpfCount; ++i)
        if (! still (p.dsp.hpf[(size_t) i]))
            return false;
    for (int i = 0; i < p.dsp.lpfCount; ++i)
        if (! still (p.dsp.lpf[(size_t) i]))
            return false;
    for (const auto& s : p.band)
        if (! still (s))
            return false;
    return still (p.buzzHighPass);
}

// Takes the block at times now to now + numSamples - 1. Missing outputs count as silence and are
// still written, because the rings would otherwise replay what they held one lap ago.
void CabinSimulator::pushOutputs (const float* const* outputs, int numOutputs, int numSamples) noexcept
{
    constexpr double buzzThreshold = 0.3;

    if (! jigKernel.empty())
    {
        const int jigOut = scenario.impedanceJig.output;
        pushJig (outputs != nullptr && jigOut >= 0 && jigOut < numOutputs ? outputs[jigOut] : nullptr, numSamples);
    }

    const auto outputAt = [outputs, numOutputs] (int index) -> const float*
    {
        return outputs != nullptr && index >= 0 && index < numOutputs ? outputs[index] : nullptr;
    };

    // The loopback records output 0 before any DSP, distortion or head unit signal.
    if (const float* first = outputAt (0))
        for (int i = 0; i < numSamples; ++i)
            loopbackHistory[(size_t) ((now + i) & ringMask)] = first[i];
    else
        for (int i = 0; i < numSamples; ++i)
            loopbackHistory[(size_t) ((now + i) & ringMask)] = 0.0f;

    const bool head = headUnit.playing();
    if (head)
        renderHeadUnit (numSamples);
    // Limits reads to what the side buffers hold; past that the head unit adds nothing.
    const int headSamples = head ? juce::jmin (numSamples, (int) headLeft.size()) : 0;
    // The head unit's side for a DSP input: left on input 1, right on input 2.
    const auto headAt = [this, head] (int input) -> const float*
    {
        return ! head ? nullptr : input == 0 ? headLeft.data() : input == 1 ? headRight.data() : nullptr;
    };

    for (int ch = 0; ch < SimulatedCarScenario::numOutputs; ++ch)
    {
        auto& p = paths[(size_t) ch];
        const float* srcA = outputAt (p.dsp.inputA);
        const float* srcB = outputAt (p.dsp.inputB);
        const float* headA = headAt (p.dsp.inputA);
        const float* headB = headAt (p.dsp.inputB);

        // Silence into filters at rest gives exact zeros: write them without filtering.
        const auto silent = [numSamples] (const float* src)
        {
            // Minimum and maximum both at zero, an empty range at 0, mean that every sample is
            // zero.
            return src == nullptr || juce::FloatVectorOperations::findMinAndMax (src, numSamples) == juce::Range<float>();
        };
        if (silent (srcA) && silent (srcB) && headA == nullptr && headB == nullptr && atRest (p))
        {
            // lastSound is left alone here, which is how a path ages into silence for renderDirect
            // and silentFrom.
            for (int i = 0; i < numSamples; ++i)
                p.history[(size_t) ((now + i) & ringMask)] = 0.0f;
            continue;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            double x = (srcA != nullptr ? (double) srcA[i] : 0.0) + (srcB != nullptr ? (double) srcB[i] : 0.0);
            if (i < headSamples)
                x += (headA != nullptr ? (double) headA[i] : 0.0) + (headB != nullptr ? (double) headB[i] : 0.0);

            x *= p.dsp.gain;
            for (auto& sec : p.dsp.eq)
                x = sec.process (x);
            for (int k = 0; k < p.dsp.hpfCount; ++k)
                x = p.dsp.hpf[(size_t) k].process (x);
            for (int k = 0; k < p.dsp.lpfCount; ++k)
                x = p.dsp.lpf[(size_t) k].process (x);

            // The speaker gain comes before the distortion, so a louder speaker distorts more.
            // With x = 0.5, a2 = 0.1 and a3 = 0.2 the result is 0.5 + 0.025 + 0.025 = 0.55.
            x *= p.gain;
            x = x + p.a2 * x * x + p.a3 * x * x * x;

            if (p.rubBuzz > 0.0)
            {
                // Only the part beyond the threshold buzzes: x = 0.5 leaves 0.2, and a rubBuzz of
                // 0.1 feeds 0.08 into the high-pass, while x = -0.2 leaves 0. The high-pass still
                // runs on zeros, so its tail decays.
                const double excess = x - juce::jlimit (-buzzThreshold, buzzThreshold, x);
                x += p.buzzHighPass.process (4.0 * p.rubBuzz * excess);
            }

            for (auto& sec : p.band)
                x = sec.process (x);

            // Speaker polarity flips the finished sound, distortion included. The DSP's inversion
            // sits in the stage gain ahead of the squared term, so it leaves that term's sign
            // unchanged.
            const float y = (float) (p.polarity * x);
            p.history[(size_t) ((now + i) & ringMask)] = y;
            if (y != 0.0f)
                p.lastSound = now + i;
        }
    }

    // Comes last because every ring write above is relative to now. numSamples must match the
    // renderInputs call for the same block, or the round trip would drift.
    now += numSamples;
}
