/*
 * Checks the splash screen's life from first tick to self-deletion. The fixture calls the timer
 * callback by hand, so progress is counted in ticks, not in elapsed time. The splash ends in one
 * of two ways, by running out its ticks or by a close request, and each destroys it and fires just
 * its own callback.
 */
#include "app/SplashScreen.h"
#include "support/Gallery.h"
#include "ui/WidgetTestSupport.h"

namespace
{
    class SplashScreenTest : public WidgetTest
    {
    protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            splash = new SplashScreen();
            splash->onFinished = [this] { ++finished; };
            splash->onCloseRequested = [this] { ++closeRequests; };
            safe = splash;
        }

        void TearDown() override
        {
            // Null once the splash has deleted itself, which makes this a no-op; a test that stops
            // early still gets its splash freed.
            delete safe.getComponent();
            WidgetTest::TearDown();
        }

        // The run must end no later than the tick that deletes the splash, because the loop calls
        // through the raw pointer.
        void tick (int n)
        {
            for (int i = 0; i < n; ++i)
                splash->timerCallback();
        }

        SplashScreen* splash = nullptr;
        juce::Component::SafePointer<SplashScreen> safe;
        int finished = 0, closeRequests = 0;
    };
}

TEST_F (SplashScreenTest, FillsInEightyTicksAndEndsAtNinety)
{
    EXPECT_EQ (splash->getWidth(), 480);
    EXPECT_EQ (splash->getHeight(), 320);
    EXPECT_TRUE (splash->isOnDesktop());
    ASSERT_TRUE (splash->logo.isValid());
    EXPECT_EQ (splash->logo.getWidth(), 1024);

    tick (40);
    EXPECT_FLOAT_EQ (splash->progress, 0.5f);

    // Half the bar drawn: the gradient left of 240 px, the track right of it.
    const auto image = snapshot (*splash);
    EXPECT_FALSE (near (image.getPixelAt (200, 285), juce::Colour (0xff1a2a40), 10));
    EXPECT_TRUE (near (image.getPixelAt (300, 285), juce::Colour (0xff1a2a40)));

    // For a look by eye beside the widget gallery: <build>/gallery/splash.png.
    EXPECT_TRUE (saveToGallery (image, "splash.png"));

    tick (40);
    EXPECT_FLOAT_EQ (splash->progress, 1.0f);
    // 40 + 40 + 9 = 89 ticks: full, but still alive.
    tick (9);
    EXPECT_EQ (finished, 0);
    EXPECT_NE (safe.getComponent(), nullptr);

    tick (1);
    EXPECT_EQ (finished, 1);
    EXPECT_EQ (safe.getComponent(), nullptr);
    EXPECT_EQ (closeRequests, 0);
}

TEST_F (SplashScreenTest, CloseRequestEndsTheSplashAndAsksToQuit)
{
    tick (10);
    splash->closeButtonPressed();
    EXPECT_EQ (safe.getComponent(), nullptr);
    EXPECT_EQ (closeRequests, 1);
    EXPECT_EQ (finished, 0);
}
