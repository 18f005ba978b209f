#include "model/DataFolder.h"
#include "model/MicCalibration.h"
#include "model/ReferenceLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#if JUCE_LINUX
 #include <sys/stat.h>
#endif

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    const juce::String noDataError = utf8 ("보정 데이터를 읽지 못했습니다. '주파수  dB' 두 열로 된 마이크 보정 파일인지 확인하세요.");
    const juce::String notFoundError = utf8 ("파일을 찾을 수 없습니다.");
    const juce::String tooLargeError = utf8 ("보정 파일이 너무 큽니다. 마이크 보정 파일이 맞는지 확인하세요.");

    /** The process-wide calibration, emptied for each test, with a path store the test can see. */
    class MicCalibrationTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            folder = DataFolder::get().getChildFile ("mic-" + juce::String (::testing::UnitTest::GetInstance()->current_test_info()->name()));
            folder.createDirectory();
            cal().setPathStore ({ [this] { return stored; }, [this] (const juce::String& p) { stored = p; ++writes; } });
            cal().clear();
            stored.clear();
            writes = 0;
        }

        void TearDown() override
        {
            cal().clear();
            cal().setPathStore (MicCalibration::referenceLevelsPathStore());
            folder.deleteRecursively();
        }

        static MicCalibration& cal() { return MicCalibration::instance(); }

        juce::File file (const juce::String& name, const juce::String& text)
        {
            auto f = folder.getChildFile (name);
            f.replaceWithText (text, false, false, "\n");
            return f;
        }

        juce::File binaryFile (const juce::String& name, const juce::MemoryBlock& bytes)
        {
            auto f = folder.getChildFile (name);
            f.replaceWithData (bytes.getData(), bytes.getSize());
            return f;
        }

        bool load (const juce::File& f)
        {
            error.clear();
            return cal().load (f, error);
        }

        juce::File folder;
        juce::String stored, error;
        int writes = 0;
    };
}

TEST_F (MicCalibrationTest, AcceptsEverySeparatorAndNegatesTheDeviation)
{
    for (const char* separator : { ",", ";", "  \t", ", ", "\t", " ; " })
    {
        juce::String text;
        for (const char* line : { "20|-1.5", "100|0", "1000|1", "10000|2|-35.0" })
            text << juce::String (line).replace ("|", separator) << "\n";
        ASSERT_TRUE (load (file ("sep.txt", text))) << separator << " " << error;
        EXPECT_EQ (cal().getFrequencies(), (std::vector<float> { 20.0f, 100.0f, 1000.0f, 10000.0f })) << separator;
        EXPECT_EQ (cal().getCorrections(), (std::vector<float> { 1.5f, 0.0f, -1.0f, -2.0f })) << separator;
    }
}

// Columns separated by tabs, spaces or semicolons may carry decimal commas; a line whose
// only separator is the comma keeps it as the separator. Both can meet in one file.
TEST_F (MicCalibrationTest, DecimalCommasBesideOtherSeparators)
{
    struct Case { const char* name; const char* text; std::vector<float> frequencies, corrections; };
    const Case cases[] {
        { "tabs", "20,5\t-1,2\n100\t0\n1000\t1,25\n10000,0\t2\n",
          { 20.5f, 100.0f, 1000.0f, 10000.0f }, { 1.2f, 0.0f, -1.25f, -2.0f } },
        { "semicolons", "20,5;-1,2\n100;0\n1000 ; 1,25\n10000;2;45,0\n",
          { 20.5f, 100.0f, 1000.0f, 10000.0f }, { 1.2f, 0.0f, -1.25f, -2.0f } },
        { "commas only", "20,-1.2\n100,0\n1000,1\n10000,2\n",
          { 20.0f, 100.0f, 1000.0f, 10000.0f }, { 1.2f, 0.0f, -1.0f, -2.0f } },
        { "mixed", "20,5\t-1,2\n100,0.5\n1000, 1\n2000 -0,75\n10000,2\n",
          { 20.5f, 100.0f, 1000.0f, 2000.0f, 10000.0f }, { 1.2f, -0.5f, -1.0f, 0.75f, -2.0f } },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (load (file ("comma.txt", c.text))) << c.name << " " << error;
        EXPECT_EQ (cal().getFrequencies(), c.frequencies) << c.name;
        EXPECT_EQ (cal().getCorrections(), c.corrections) << c.name;
    }
}

// Figures no double holds are refused without reading them (JUCE's reader overflows an
// int on such exponents), so those lines are skipped.
TEST_F (MicCalibrationTest, FiguresBeyondADoubleAreSkipped)
{
    ASSERT_TRUE (load (file ("huge.txt", "1e9999999999 1\n50 1e9999999999\n22222222222222222222 0\n"
                                          "100 0\n200 0\n300 0\n400 0\n*Sens Factor = 1e-9999999999 dB\n")));
    EXPECT_EQ (cal().getFrequencies(), (std::vector<float> { 100.0f, 200.0f, 300.0f, 400.0f }));
    EXPECT_FLOAT_EQ (cal().getSensitivity(), 0.0f);
}

TEST_F (MicCalibrationTest, HeadersCommentsAndSensitivity)
{
    struct Case { const char* header; float sensitivity; bool known; };
    for (const auto& c : { Case { "*Sens Factor =-0.62dB, SERNO: 8012345", -0.62f, true },
                           Case { "\"Sens Factor\" = 1.25 DB", 1.25f, true },
                           Case { "sens factor: -3 dB", 0.0f, true },              // no "=": counted, value 0
                           Case { "# SENS FACTOR =  +2.5dBV", 2.5f, true },
                           Case { "* Sensitivity -38 dBV/Pa", 0.0f, false },
                           Case { "*Sens Factor = nan dB", 0.0f, true },           // not a number: 0
                           Case { "*Sens Factor = -inf dB", 0.0f, true },
                           Case { "*Sens Factor = 1e40 dB", 0.0f, true },          // beyond float
                           Case { "* just a comment", 0.0f, false } })
    {
        juce::String content;
        content << c.header << "\r\n"
                << "\"Freq\",\"dB\",\"Phase\"\r\n"
                << "# 20 Hz is written below with a phase column\r\n"
                << "\r\n"
                << "   20.0   -0.5   12.3  \r\n"
                << "50 0.25\r\n100 0\r\n1000 0.0\r\n20000 3\r\n";
        ASSERT_TRUE (load (file ("h.cal", content))) << c.header << " " << error;
        EXPECT_EQ (cal().getFrequencies().size(), 5u) << c.header;
        EXPECT_FLOAT_EQ (cal().getSensitivity(), c.sensitivity) << c.header;
        EXPECT_EQ (cal().hasSensitivity(), c.known) << c.header;
        EXPECT_EQ (cal().getSummary(), utf8 ("20Hz ~ 20.0kHz  ·  5점"));
    }

    // A later "Sens Factor" line overrides an earlier one.
    ASSERT_TRUE (load (file ("two.cal", "*Sens Factor = 1dB\n*Sens Factor = -2dB\n100 0\n200 0\n300 0\n400 0\n")));
    EXPECT_FLOAT_EQ (cal().getSensitivity(), -2.0f);
}

TEST_F (MicCalibrationTest, SkipsPointsOutsideTheAcceptedRangesAndSortsAscending)
{
    ASSERT_TRUE (load (file ("range.frd", "10000 1\n250000 1\n5000 70\n1000 -60\n0 1\n-20 1\n200000 0\n100 2\n20 3\nabc def\n7\n")));
    EXPECT_EQ (cal().getFrequencies(), (std::vector<float> { 20.0f, 100.0f, 1000.0f, 10000.0f }));
    EXPECT_EQ (cal().getCorrections(), (std::vector<float> { -3.0f, -2.0f, 60.0f, -1.0f }));
    EXPECT_EQ (cal().getSummary(), utf8 ("20Hz ~ 10.0kHz  ·  4점"));

    // Numbers that are not finite (or beyond float) are outside every range, in either column.
    ASSERT_TRUE (load (file ("nan.txt", "nan 1\ninf 0\n-inf 0\n1e40 0\n50 nan\n60 inf\n70 -INF\n80 1e39\n"
                                        "100 0\n200 0\n300 0\n400 0\n")));
    EXPECT_EQ (cal().getFrequencies(), (std::vector<float> { 100.0f, 200.0f, 300.0f, 400.0f }));

    ASSERT_TRUE (load (file ("low.txt", "20.4 0\n100 0\n500 0\n999.6 0\n")));
    EXPECT_EQ (cal().getSummary(), utf8 ("20Hz ~ 1000Hz  ·  4점"));
}

// A frequency is checked as it is stored: 1e-50 Hz passed the check in double and was kept
// as 0 Hz, whose logarithm made the corrections below the next point NaN. A float too small
// for a normal float but above 0 still interpolates.
TEST_F (MicCalibrationTest, AFrequencyThatIsZeroAsAFloatIsSkippedAndNoCorrectionIsNaN)
{
    struct Case { const char* row; bool kept; };
    for (const auto& c : { Case { "1e-50 3", false }, Case { "1e-46 3", false }, Case { "1e-40 3", true } })
    {
        SCOPED_TRACE (c.row);
        ASSERT_TRUE (load (file ("tiny.txt", juce::String (c.row) + "\n20 1\n1000 0\n5000 2\n10000 2\n"))) << error;
        const auto frequencies = cal().getFrequencies();
        EXPECT_EQ (frequencies.size(), c.kept ? 5u : 4u);
        EXPECT_GT (frequencies.front(), 0.0f);

        std::vector<float> spectrum (4097, 0.0f);
        cal().applyTo (spectrum, 48000.0);
        for (size_t i = 0; i < spectrum.size(); ++i)
            ASSERT_TRUE (std::isfinite (spectrum[i])) << "bin " << i;
        // Below 20 Hz: the first point's correction when the row was skipped.
        if (! c.kept)
        {
            EXPECT_FLOAT_EQ (spectrum[1], -1.0f);
        }
    }
}

TEST_F (MicCalibrationTest, RejectsWhatIsNotACalibrationAndKeepsThePrevious)
{
    ASSERT_TRUE (load (file ("good.txt", "100 0\n1000 2\n5000 2\n10000 2\n")));
    const auto goodPath = stored;
    ASSERT_EQ (writes, 1);

    // The header and three points are not enough.
    EXPECT_FALSE (load (file ("three.txt", "*Sens Factor =-0.62dB\n100 0\n200 0\n300 0\n")));
    EXPECT_EQ (error, noDataError);

    EXPECT_FALSE (load (file ("garbage.txt", "Lorem ipsum dolor sit amet,\nconsectetur; adipiscing elit\n{\"json\": true}\n")));
    EXPECT_EQ (error, noDataError);

    // Binary (a NUL byte) is refused, even where stray digits would form lines of numbers.
    juce::MemoryBlock noise;
    juce::Random random (42);
    for (int i = 0; i < 65536; ++i)
    {
        const auto byte = (char) random.nextInt (256);
        noise.append (&byte, 1);
    }
    EXPECT_FALSE (load (binaryFile ("noise.bin", noise)));
    EXPECT_EQ (error, noDataError);
    const char numbersWithNul[] = "20 0\n200 0\n2000 0\n20000 0\n\0";
    EXPECT_FALSE (load (binaryFile ("nul.txt", juce::MemoryBlock (numbersWithNul, sizeof (numbersWithNul)))));
    EXPECT_EQ (error, noDataError);

    EXPECT_FALSE (load (file ("empty.txt", "")));
    EXPECT_EQ (error, noDataError);

    EXPECT_FALSE (load (folder.getChildFile ("missing.txt")));
    EXPECT_EQ (error, notFoundError);
    EXPECT_FALSE (load (folder));
    EXPECT_EQ (error, notFoundError);
    EXPECT_FALSE (load (juce::File()));
    EXPECT_EQ (error, notFoundError);

    juce::MemoryBlock big (MicCalibration::maxFileBytes + 1, true);
    EXPECT_FALSE (load (binaryFile ("big.txt", big)));
    EXPECT_EQ (error, tooLargeError);

    // Nothing changed: the good calibration and its remembered path stay.
    EXPECT_EQ (cal().getFrequencies(), (std::vector<float> { 100.0f, 1000.0f, 5000.0f, 10000.0f }));
    EXPECT_EQ (cal().getFilePath(), goodPath);
    EXPECT_EQ (stored, goodPath);
    EXPECT_EQ (writes, 1);
}

#if JUCE_LINUX
// A named pipe exists but is no file: reading it would block for ever.
TEST_F (MicCalibrationTest, RefusesAPipeWithoutBlocking)
{
    const auto pipe = folder.getChildFile ("pipe.cal");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (load (pipe));
    EXPECT_EQ (error, notFoundError);
}
#endif

TEST_F (MicCalibrationTest, ReadsOtherTextEncodings)
{
    // UTF-16 with a byte-order mark, as some measurement programs write it.
    const auto text = utf8 ("* 보정\r\n20\t-1\r\n200\t0\r\n2000\t1\r\n20000\t2\r\n");
    juce::MemoryOutputStream utf16;
    utf16.writeByte ((char) 0xff);
    utf16.writeByte ((char) 0xfe);
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        utf16.writeShort ((short) p.getAndAdvance());
    ASSERT_TRUE (load (binaryFile ("utf16.txt", utf16.getMemoryBlock()))) << error;
    EXPECT_EQ (cal().getCorrections(), (std::vector<float> { 1.0f, 0.0f, -1.0f, -2.0f }));

    // A UTF-8 byte-order mark in front of the "Sens Factor" header.
    ASSERT_TRUE (load (file ("bom.txt", utf8 ("\xef\xbb\xbf*Sens Factor = -1.5 dB\n20 0\n200 0\n2000 0\n20000 0\n")))) << error;
    EXPECT_FLOAT_EQ (cal().getSensitivity(), -1.5f);

    // Text that is not UTF-8 (a header in a Korean code page) still gives its numbers.
    juce::MemoryBlock legacy;
    const char header[] = { '*', ' ', (char) 0xba, (char) 0xb8, (char) 0xc1, (char) 0xa4, '\n' };
    legacy.append (header, sizeof (header));
    const juce::String numbers ("20 -1\n200 0\n2000 1\n20000 2\n");
    legacy.append (numbers.toRawUTF8(), numbers.getNumBytesAsUTF8());
    ASSERT_TRUE (load (binaryFile ("legacy.cal", legacy))) << error;
    EXPECT_EQ (cal().getFrequencies(), (std::vector<float> { 20.0f, 200.0f, 2000.0f, 20000.0f }));
}

// Independent truth: the correction is linear in log frequency between points and held
// flat beyond them.
TEST_F (MicCalibrationTest, CorrectionAndApplication)
{
    EXPECT_FALSE (cal().isLoaded());
    EXPECT_EQ (cal().correctionAt (1000.0f), 0.0f);

    ASSERT_TRUE (load (file ("c.txt", "100 0\n1000 2\n5000 2\n10000 2\n")));
    EXPECT_TRUE (cal().isLoaded());
    EXPECT_NEAR (cal().correctionAt (316.227766f), -1.0f, 1e-4f);
    EXPECT_NEAR (cal().correctionAt (std::sqrt (1000.0f * 100.0f) * std::pow (10.0f, 0.25f)), -1.5f, 1e-4f);
    EXPECT_EQ (cal().correctionAt (50.0f), 0.0f);
    EXPECT_EQ (cal().correctionAt (0.0f), 0.0f);
    EXPECT_EQ (cal().correctionAt (15000.0f), -2.0f);
    EXPECT_EQ (cal().correctionAt (std::numeric_limits<float>::quiet_NaN()), 0.0f);

    // Bins at 0, 12000 and 24000 Hz: the last two corrected, then bin 1 copied into bin 0.
    std::vector<float> spectrum { -10.0f, -20.0f, -30.0f };
    cal().applyTo (spectrum, 48000.0);
    EXPECT_EQ (spectrum, (std::vector<float> { -22.0f, -22.0f, -32.0f }));

    for (double badRate : { 0.0, -48000.0 })
    {
        std::vector<float> unchanged { 1.0f, 2.0f, 3.0f };
        cal().applyTo (unchanged, badRate);
        EXPECT_EQ (unchanged, (std::vector<float> { 1.0f, 2.0f, 3.0f }));
    }
    std::vector<float> single { 5.0f };
    cal().applyTo (single, 48000.0);
    EXPECT_EQ (single, std::vector<float> { 5.0f });

    // A repeated frequency takes the correction below it instead of dividing by zero.
    ASSERT_TRUE (load (file ("dup.txt", "100 0\n1000 -1\n1000 -3\n2000 0\n")));
    EXPECT_TRUE (std::isfinite (cal().correctionAt (1000.0f)));
}

TEST_F (MicCalibrationTest, FileNamePathStoreAndClear)
{
    const auto f = file ("ECM8000 calibration.txt", "100 0\n1000 2\n5000 2\n10000 2\n");
    ASSERT_TRUE (load (f));
    EXPECT_EQ (cal().getFileName(), juce::String ("ECM8000 calibration.txt"));
    EXPECT_EQ (cal().getFilePath(), f.getFullPathName());
    EXPECT_EQ (stored, f.getFullPathName());

    // The file disappears: the name goes, the calibration stays.
    f.deleteFile();
    EXPECT_EQ (cal().getFileName(), juce::String());
    EXPECT_TRUE (cal().isLoaded());

    cal().clear();
    EXPECT_FALSE (cal().isLoaded());
    EXPECT_EQ (cal().getSummary(), juce::String());
    EXPECT_FALSE (cal().hasSensitivity());
    EXPECT_EQ (stored, juce::String());
}

TEST_F (MicCalibrationTest, RestoreFromSettings)
{
    const auto f = file ("restore.txt", "100 0\n1000 2\n5000 2\n10000 2\n");
    stored = f.getFullPathName();
    cal().restoreFromSettings();
    EXPECT_TRUE (cal().isLoaded());
    EXPECT_EQ (stored, f.getFullPathName());

    // A remembered file that cannot be read now (a USB stick not plugged in) is reported
    // and stays remembered: once it is back, the next start loads it.
    cal().clear();
    const auto later = folder.getChildFile ("usb-stick.txt");
    stored = later.getFullPathName();
    EXPECT_TRUE (cal().restoreFromSettings().isNotEmpty());
    EXPECT_FALSE (cal().isLoaded());
    EXPECT_EQ (stored, later.getFullPathName());
    ASSERT_TRUE (later.replaceWithText ("100 0\n1000 2\n5000 2\n10000 2\n"));
    EXPECT_EQ (cal().restoreFromSettings(), juce::String());
    EXPECT_TRUE (cal().isLoaded());
    EXPECT_TRUE (cal().getRestoreProblem().isEmpty());

    // Whatever keeps it from loading, the user is told which file and why (the panel and
    // the start show this), instead of the calibration just reading "없음".
    cal().clear();
    const struct { const char* name; std::string bytes; const char* reason; } unusable[] {
        { "missing.txt", {}, "파일을 찾을 수 없습니다." },
        { "empty.txt", "", "보정 데이터를 읽지 못했습니다" },
        { "garbage.txt", std::string ("\x89PNG\r\n\x1a\n\0\0", 10), "보정 데이터를 읽지 못했습니다" },
        { "nan.txt", "nan nan\nnan nan\nnan nan\nnan nan\nnan nan\n", "보정 데이터를 읽지 못했습니다" },
        { "huge.txt", std::string ((size_t) MicCalibration::maxFileBytes + 1, '1'), "너무 큽니다" },
    };
    for (const auto& u : unusable)
    {
        const auto calFile = folder.getChildFile (u.name);
        calFile.deleteFile();
        if (std::string (u.name) != "missing.txt")
        {
            ASSERT_TRUE (calFile.create().wasOk());
            if (! u.bytes.empty())
            {
                ASSERT_TRUE (calFile.replaceWithData (u.bytes.data(), u.bytes.size()));
            }
        }
        stored = calFile.getFullPathName();
        const auto problem = cal().restoreFromSettings();
        EXPECT_TRUE (problem.contains (calFile.getFullPathName())) << u.name;
        EXPECT_TRUE (problem.contains (juce::String::fromUTF8 (u.reason))) << u.name << ": " << problem;
        EXPECT_EQ (cal().getRestoreProblem(), problem);
        EXPECT_FALSE (cal().isLoaded());
        calFile.deleteFile();
    }
    ASSERT_TRUE (load (later));
    EXPECT_TRUE (cal().getRestoreProblem().isEmpty());

    // Only removing it forgets it.
    cal().clear();
    EXPECT_EQ (stored, juce::String());

    // Nothing remembered: nothing happens.
    writes = 0;
    cal().restoreFromSettings();
    EXPECT_EQ (writes, 0);
}

// The process-wide calibration remembers its file in the reference levels ("micCalPath"),
// which is what brings it back at the next start.
TEST_F (MicCalibrationTest, RemembersItsFileInTheReferenceLevels)
{
    cal().setPathStore (MicCalibration::referenceLevelsPathStore());
    const auto f = file ("umik.txt", "100 0\n1000 2\n5000 2\n10000 2\n");
    ASSERT_TRUE (load (f));
    EXPECT_EQ (ReferenceLevels::instance().getMicCalPath(), f.getFullPathName());

    cal().clear();
    EXPECT_EQ (ReferenceLevels::instance().getMicCalPath(), juce::String());

    ReferenceLevels::instance().setMicCalPath (f.getFullPathName());
    cal().restoreFromSettings();
    EXPECT_TRUE (cal().isLoaded());
}
