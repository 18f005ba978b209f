/*
 * Draws the backdrop through a single cached image. paint() renders it again only when the size,
 * the glow's left edge or the pixel scale changes, and otherwise copies it.
 */
#include "app/WindowBackground.h"

#include "ui/Theme.h"

namespace
{
    const juce::Colour backgroundGlow { 0xff0f1c2a };
}

void WindowBackground::render (juce::Graphics& g, int width, int height, int glowLeft)
{
    const auto w = (float) width, h = (float) height;
    g.fillAll (Theme::panelBackground);

    // The glow's centre lies 80 above the top edge and its radius is 0.75 of the height, so at a
    // height of 800 it fades out 520 below the top.
    const juce::Point<float> centre (0.72f * w, -80.0f);
    g.setGradientFill (juce::ColourGradient (backgroundGlow, centre, Theme::panelBackground,
                                             centre.translated (0.0f, 0.75f * h), true));
    g.fillRect (juce::Rectangle<float> ((float) glowLeft, 0.0f, juce::jmax (0.0f, w - (float) glowLeft), h));
}

void WindowBackground::paint (juce::Graphics& g, int width, int height, int glowLeft)
{
    if (width <= 0 || height <= 0)
        return;

    // Cached at the context's pixel scale, so a copy lands one image pixel on one screen pixel.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Written as a negation so that a NaN scale is also drawn directly, without touching the
    // cache.
    if (! (scale > 0.0f) || ! g.getInternalContext().getClipBounds().intersects ({ width, height }))
        return render (g, width, height, glowLeft);

    if (cache.isNull() || width != cachedWidth || height != cachedHeight || glowLeft != cachedGlowLeft
        || scale != cachedScale)
    {
        cache = juce::Image (juce::Image::RGB, juce::roundToInt ((float) width * scale),
                             juce::roundToInt ((float) height * scale), false);
        juce::Graphics ig (cache);
        // render() keeps working in unscaled units: 1000 by 600 at scale 1.5 fills an image of
        // 1500 by 900.
        ig.addTransform (juce::AffineTransform::scale (scale));
        render (ig, width, height, glowLeft);
        cachedWidth = width;
        cachedHeight = height;
        cachedGlowLeft = glowLeft;
        cachedScale = scale;
    }

    g.drawImageTransformed (cache, juce::AffineTransform::scale (1.0f / scale));
}
