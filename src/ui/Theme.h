#pragma once

#include <juce_graphics/juce_graphics.h>

/** The program's named colours. Widgets and panels draw with these names, never with hex
    literals, so one change here restyles everything. Inline variables defined in this header
    are initialised before any namespace-scope variable of a file that includes it. */
namespace Theme
{
    // Surfaces, from the back to the front.
    inline const juce::Colour panelBackground { 0xff07101a };
    inline const juce::Colour plotFill        { 0xff09131d }; // inside a chart's axes
    inline const juce::Colour cardFill        { 0xff0d1925 }; // cards, dialogs, menus
    inline const juce::Colour controlFill     { 0xff132231 }; // buttons, fields, lists
    inline const juce::Colour track           { 0xff1a2c3e }; // slider and gauge tracks, a segment that is on
    inline const juce::Colour outline         { 0xff253a4f };
    inline const juce::Colour disabledOutline { 0xff1e3043 };

    // Text.
    inline const juce::Colour valueText       { 0xffecf1f6 }; // numbers and emphasised text
    inline const juce::Colour bodyText        { 0xffa7b5c4 };
    inline const juce::Colour secondaryText   { 0xff6f8094 }; // axis labels, hints
    inline const juce::Colour chartButtonText { 0xffb8cce0 };

    // The interactive accent.
    inline const juce::Colour accent          { 0xff1592c8 };
    inline const juce::Colour accentDeep      { 0xff0d5e81 }; // a choice that is off
    inline const juce::Colour accentSoft      { 0xff5db3d9 }; // text on accentDeep

    // States of a measurement, shared by every panel.
    inline const juce::Colour measuring       { 0xff4fd1ff };
    inline const juce::Colour good            { 0xff3ddc97 };
    inline const juce::Colour caution         { 0xffff9f43 };
    inline const juce::Colour bad             { 0xffff5d6c };
    inline const juce::Colour notMeasured     = secondaryText;
    inline const juce::Colour needsAttention  = caution;
    inline const juce::Colour inverted        = bad;
    inline const juce::Colour overloaded      = bad;

    // Chart traces.
    inline const juce::Colour phaseTrace         { 0xffffd60a };
    inline const juce::Colour coherenceFill      { 0x5934d399 };
    inline const juce::Colour coherenceReference { 0x80f87171 };
    inline const juce::Colour targetTrace        { 0xffffb547 };
    inline const juce::Colour highPassText       { 0xff60a5fa }; // a crossover's high-pass
    inline const juce::Colour lowPassText        { 0xfff87171 }; // and its low-pass
    // Kept spectra of the level panels, in the order they are taken.
    inline const juce::Colour snapshotTraces[] { juce::Colour (0xfff87171), juce::Colour (0xfffbbf24),
                                                 juce::Colour (0xff6bcb77), juce::Colour (0xff60a5fa),
                                                 juce::Colour (0xffc084fc) };
    // The spectrogram's heat scale from quiet to loud, and its empty image.
    inline const juce::Colour heatStops[] { juce::Colour (0xff040007), juce::Colour (0xff51127c),
                                            juce::Colour (0xffb73779), juce::Colour (0xfffc8961),
                                            juce::Colour (0xfffcfdbf) };
    inline const juce::Colour spectrogramEmpty { 0xff08080a };

    // Channel toggle rows and the boxes that group them.
    inline const juce::Colour groupBoxFill    { 0xff0d1520 };
    inline const juce::Colour channelRowOn    { 0xff091a16 };
    inline const juce::Colour channelRowOff   { 0xff0f1319 };
    inline const juce::Colour channelNameOn   { 0xffe6e9f0 };
    inline const juce::Colour channelNameOff  { 0xff9ba8bf };
    inline const juce::Colour channelBandText { 0xff5a6580 };

    // Neutral tints: grid lines and highlights are white, shadows black, at low alpha.
    inline const juce::Colour white       { 0xffffffff };
    inline const juce::Colour black       { 0xff000000 };
    inline const juce::Colour transparent { 0x00000000 };

    // Navigation of the main window.
    inline const juce::Colour navigation     = measuring;      // current stage, tab and progress
    inline const juce::Colour railBackground { 0xff0a1520 };
    inline const juce::Colour railBorder     = disabledOutline;
    inline const juce::Colour logoTop        { 0xff1b3a5c };
    inline const juce::Colour logoBottom     { 0xff0b1622 };
    inline const juce::Colour assistant      { 0xff8c6bff };   // the AI assistant's button
    inline const juce::Colour assistantDeep  { 0xff3b2a8c };
    inline const juce::Colour assistantText  { 0xfff1ebff };
    inline const juce::Colour assistantSoft  { 0xffb7a2ff };   // the assistant's card buttons
    inline const juce::Colour windowBackground { 0xff080d14 }; // windows outside the main one

    // Verdicts of the AUTO steps; a step not judged uses secondaryText.
    inline const juce::Colour verdictGood    { 0xff34d399 };
    inline const juce::Colour verdictWarning { 0xfffbbf24 };
    inline const juce::Colour verdictBad     { 0xfff87171 };

    // The manual's drawn figures.
    inline const juce::Colour figureChart { 0xff060e16 };

    // The start-mode chooser.
    inline const juce::Colour chooserBottom  { 0xff07101a };
    inline const juce::Colour chooserGlow    { 0x294fd1ff };
    inline const juce::Colour chooserAuto    { 0xff3ddc97 };
    inline const juce::Colour chooserManual  { 0xff1592c8 };
    inline const juce::Colour bulletText     { 0xe0ecf1f6 };
    inline const juce::Colour tagText        { 0xd9000000 };
    inline const juce::Colour darkActionText { 0xe0000000 };

    // Acoustic analysis.
    inline const juce::Colour thdTrace        = good;
    inline const juce::Colour harmonic2Trace  = measuring;
    inline const juce::Colour harmonic3Trace  = targetTrace;
    inline const juce::Colour harmonic4Trace  { 0xff8c6bff };
    inline const juce::Colour harmonic5Trace  = phaseTrace;
    inline const juce::Colour rubBuzzTrace    = bad;
    inline const juce::Colour decayTrace      = measuring;
    inline const juce::Colour edtMarker       { 0xffbf5af2 };
    inline const juce::Colour t20Marker       = phaseTrace;
    inline const juce::Colour t30Marker       { 0xffff9f0a };
    inline const juce::Colour shortDecay      = good;         // band reverberation below 0.35 s
    inline const juce::Colour mediumDecay     = targetTrace;  // below 0.6 s
    inline const juce::Colour longDecay       = bad;
    /** One colour per distortion component bar, in order (H2 … H10, IM1 … IM4). */
    inline const juce::Colour componentBars[9] { juce::Colour (0xff4fc3f7), juce::Colour (0xfff59e0b),
                                                 juce::Colour (0xffa78bfa), juce::Colour (0xff6bcb77),
                                                 juce::Colour (0xfff87171), juce::Colour (0xff60a5fa),
                                                 juce::Colour (0xff34d399), juce::Colour (0xfffbbf24),
                                                 juce::Colour (0xffe879f9) };

    // Report paper (the PDF pages and their preview): dark text on white.
    inline const juce::Colour paper          { 0xffffffff };
    inline const juce::Colour paperText      { 0xff1d1d1f };
    inline const juce::Colour paperSecondary { 0xff515154 };
    inline const juce::Colour paperMuted     { 0xff86868b }; // paragraphs, footer
    inline const juce::Colour paperRule      { 0xffd2d2d7 }; // rules and frames
    inline const juce::Colour paperHeaderRow { 0xfff5f5f7 };
    inline const juce::Colour paperHeading   { 0xff007aff }; // heading underline
    inline const juce::Colour paperGood      { 0xff1e7b37 };
    inline const juce::Colour paperBad       { 0xffb23a2f };
    inline const juce::Colour paperUndecided { 0xff8a6100 };

    // The smallest text height on screen: axis numbers, legends and chart hints drawn smaller
    // than this are hard to read on a laptop in a car.
    constexpr float smallestText = 9.0f;
}
