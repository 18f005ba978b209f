#include "model/MicCalibration.h"

#include "model/ReferenceLevels.h"

#include "model/BoundedFile.h"
#include "model/SafeNumbers.h"
#include "model/TextBytes.h"
#include "model/TextChars.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <sys/stat.h>
#endif

namespace
{
    juce::String notFoundText()   { return juce::String::fromUTF8 ("파일을 찾을 수 없습니다."); }
    juce::String tooLargeText()   { return juce::String::fromUTF8 ("보정 파일이 너무 큽니다. 마이크 보정 파일이 맞는지 확인하세요."); }
    juce::String unreadableText() { return juce::String::fromUTF8 ("파일을 읽을 수 없습니다."); }
    juce::String noDataText()
    {
        return juce::String::fromUTF8 ("보정 데이터를 읽지 못했습니다. '주파수  dB' 두 열로 된 마이크 보정 파일인지 확인하세요.");
    }

    /** Only a plain file is read: a device or pipe named as a calibration file would block
        or never end. */
    bool isRegularFile (const juce::File& file)
    {
       #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
       #else
        return file.existsAsFile();
       #endif
    }

    bool hasUtf16ByteOrderMark (const juce::MemoryBlock& bytes)
    {
        const auto* data = static_cast<const unsigned char*> (bytes.getData());
        return bytes.getSize() >= 2 && ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff));
    }

    /** A NUL byte never occurs in a text file (UTF-16 aside, which starts with its mark):
        such a file is some binary picked by mistake, whose stray digits must not become a
        calibration. */
    bool isBinary (const juce::MemoryBlock& bytes)
    {
        const auto* data = static_cast<const char*> (bytes.getData());
        return ! hasUtf16ByteOrderMark (bytes) && std::find (data, data + bytes.getSize(), 0) != data + bytes.getSize();
    }

    /** Calibration files come in UTF-8 (with or without a byte-order mark), in UTF-16 with
        its mark, or in some single-byte code page; text that is not valid UTF-8 is read byte
        by byte, so the numbers of every line survive. */
    juce::String decodeText (const juce::MemoryBlock& bytes)
    {
        juce::String text;
        if (TextBytes::decode (bytes.getData(), bytes.getSize(), text) || hasUtf16ByteOrderMark (bytes))
            return text;

        const auto* data = static_cast<const unsigned char*> (bytes.getData());
        auto size = bytes.getSize();
        if (size >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf)
        {
            data += 3;
            size -= 3;
        }

        std::vector<juce::juce_wchar> chars (data, data + size);
        chars.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (chars.data()));
    }

    /** The leading number of a token, 0 when it has none; "nan", "inf" and figures beyond
        a double keep their meaning, which no range check lets through. */
    double leadingNumber (const juce::String& text)
    {
        return SafeNumbers::leadingOr (text, 0.0);
    }

    /** The columns of a data line. Columns separated by tabs, spaces or semicolons may use
        a decimal comma ("20,5<TAB>-1,2", as European software writes them): a comma
        between two digits there is a decimal point. A line separated by commas alone
        keeps the comma as its separator. */
    juce::StringArray columnsOf (const juce::String& line)
    {
        juce::StringArray columns;
        for (const auto& token : juce::StringArray::fromTokens (line, " \t;", {}))
            if (! TextChars::isBlank (token))
                columns.add (token);

        if (columns.size() >= 2)
        {
            for (auto& column : columns)
            {
                juce::String fixed;
                for (int i = 0; i < column.length(); ++i)
                {
                    const auto c = column[i];
                    const bool decimalComma = c == ',' && i > 0 && i + 1 < column.length()
                                              && column[i - 1] >= '0' && column[i - 1] <= '9'
                                              && column[i + 1] >= '0' && column[i + 1] <= '9';
                    fixed += decimalComma ? juce::juce_wchar ('.') : c;
                }
                column = fixed;
            }
            // A column left with a comma ("20,-1.2 3") is split there as before.
            juce::StringArray split;
            for (const auto& column : columns)
                for (const auto& token : juce::StringArray::fromTokens (column, ",", {}))
                    if (! TextChars::isBlank (token))
                        split.add (token);
            return split;
        }

        columns.clear();
        for (const auto& token : juce::StringArray::fromTokens (line, " \t,;", {}))
            if (! TextChars::isBlank (token))
                columns.add (token);
        return columns;
    }

    /** "Sens Factor = -0.62 dB": what follows the first "=", cut before "dB". */
    float readSensitivity (const juce::String& line, int at)
    {
        const auto from = line.substring (at);
        const int equals = from.indexOfChar ('=');
        auto value = equals < 0 ? juce::String() : TextChars::trim (from.substring (equals + 1));
        const int db = TextChars::indexOfIgnoreCase (value, "dB");
        if (db >= 0)
            value = value.substring (0, db);

        // "nan", "inf" or a figure beyond float is no sensitivity: it reads as 0, still stated.
        const auto number = leadingNumber (value);
        return std::abs (number) <= std::numeric_limits<float>::max() ? (float) number : 0.0f;
    }

    bool isHeader (const juce::String& line)
    {
        const auto first = line[0];
        return first == '*' || first == '#' || first == '"' || TextChars::startsWithIgnoreCase (line, "sens");
    }

    juce::String formatSummary (const std::vector<float>& sortedFrequencies)
    {
        const double low = sortedFrequencies.front(), high = sortedFrequencies.back();
        const auto highText = high >= 1000.0 ? juce::String (high / 1000.0, 1) + "kHz"
                                             : juce::String (juce::roundToInt (high)) + "Hz";
        return juce::String (juce::roundToInt (low)) + "Hz ~ " + highText
             + juce::String::fromUTF8 ("  ·  ") + juce::String ((int) sortedFrequencies.size())
             + juce::String::fromUTF8 ("점");
    }
}

MicCalibration::PathStore MicCalibration::referenceLevelsPathStore()
{
    return { [] { return ReferenceLevels::instance().getMicCalPath(); },
             [] (const juce::String& path) { ReferenceLevels::instance().setMicCalPath (path); } };
}

MicCalibration& MicCalibration::instance()
{
    static MicCalibration calibration;
    static const bool pathStoreInstalled = [] {
        calibration.setPathStore (referenceLevelsPathStore());
        return true;
    }();
    juce::ignoreUnused (pathStoreInstalled);
    return calibration;
}

MicCalibration::Parsed MicCalibration::parse (const juce::String& text)
{
    Parsed parsed;
    juce::StringArray lines;
    lines.addLines (text);

    for (const auto& raw : lines)
    {
        const auto line = TextChars::trim (raw);
        if (line.isEmpty())
            continue;

        if (isHeader (line))
        {
            const int at = TextChars::indexOfIgnoreCase (line, "Sens Factor");
            if (at >= 0)
            {
                parsed.sensitivity = readSensitivity (line, at);
                parsed.sensitivityKnown = true;
            }
            continue;
        }

        const auto tokens = columnsOf (line);
        if (tokens.size() < 2)
            continue;

        // Range-checked in double (a figure beyond float has no float), and the frequency
        // again as it is stored: 1e-50 Hz is 0 as a float, whose logarithm would turn the
        // corrections below the next point into NaN.
        const auto f = leadingNumber (tokens[0]);
        const auto d = leadingNumber (tokens[1]);
        if (f > 0.0 && f < 200000.0 && (float) f > 0.0f && std::abs (d) <= 60.0)
        {
            parsed.frequencies.push_back ((float) f);
            parsed.corrections.push_back ((float) -d);
        }
    }
    return parsed;
}

bool MicCalibration::load (const juce::File& file, juce::String& error)
{
    if (file.getFullPathName().isEmpty() || ! isRegularFile (file))
    {
        error = notFoundText();
        return false;
    }

    juce::MemoryBlock bytes;
    switch (BoundedFile::read (file, maxFileBytes, bytes))
    {
        case BoundedFile::Result::tooLarge:    error = tooLargeText(); return false;
        case BoundedFile::Result::unreadable:  error = unreadableText(); return false;
        case BoundedFile::Result::ok:          break;
    }

    const auto parsed = isBinary (bytes) ? Parsed() : parse (decodeText (bytes));
    if ((int) parsed.frequencies.size() < minimumPoints)
    {
        error = noDataText();
        return false;
    }

    std::vector<size_t> order (parsed.frequencies.size());
    std::iota (order.begin(), order.end(), size_t { 0 });
    std::stable_sort (order.begin(), order.end(),
                      [&] (size_t a, size_t b) { return parsed.frequencies[a] < parsed.frequencies[b]; });

    std::vector<float> sortedFrequencies, sortedCorrections;
    sortedFrequencies.reserve (order.size());
    sortedCorrections.reserve (order.size());
    for (auto i : order)
    {
        sortedFrequencies.push_back (parsed.frequencies[i]);
        sortedCorrections.push_back (parsed.corrections[i]);
    }

    const auto path = file.getFullPathName();
    {
        const std::lock_guard<std::mutex> lock (mutex);
        summary = formatSummary (sortedFrequencies);
        frequencies = std::move (sortedFrequencies);
        corrections = std::move (sortedCorrections);
        filePath = path;
        sensitivity = parsed.sensitivity;
        sensitivityKnown = parsed.sensitivityKnown;
        restoreProblem.clear();
    }

    rememberPath (path);
    return true;
}

float MicCalibration::correctionAtLocked (float hz) const
{
    if (frequencies.size() < 2)
        return 0.0f;
    if (! (hz > frequencies.front()))
        return corrections.front();
    if (hz >= frequencies.back())
        return corrections.back();

    const auto i = (size_t) juce::jmax<std::ptrdiff_t> (
        1, std::lower_bound (frequencies.begin(), frequencies.end(), hz) - frequencies.begin());
    const double f0 = frequencies[i - 1], f1 = frequencies[i];
    if (f1 <= f0)
        return corrections[i - 1];

    const double t = (std::log ((double) hz) - std::log (f0)) / (std::log (f1) - std::log (f0));
    return (float) (corrections[i - 1] + t * (corrections[i] - corrections[i - 1]));
}

float MicCalibration::correctionAt (float hz) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return correctionAtLocked (hz);
}

void MicCalibration::applyTo (std::vector<float>& spectrumDb, double sampleRate) const
{
    const auto n = spectrumDb.size();
    if (n < 2 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return;

    // One lock for the whole spectrum, so a load in between cannot mix two tables.
    const std::lock_guard<std::mutex> lock (mutex);
    if (frequencies.size() < 2)
        return;

    const double binHz = sampleRate / 2.0 / (double) (n - 1);
    for (size_t i = 1; i < n; ++i)
        spectrumDb[i] += correctionAtLocked ((float) ((double) i * binHz));
    spectrumDb[0] = spectrumDb[1];
}

bool MicCalibration::isLoaded() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return frequencies.size() >= 2;
}

juce::String MicCalibration::getFilePath() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return filePath;
}

juce::String MicCalibration::getFileName() const
{
    const auto path = getFilePath();
    if (path.isEmpty())
        return {};
    const juce::File file (path);
    return file.existsAsFile() ? file.getFileName() : juce::String();
}

juce::String MicCalibration::getSummary() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return summary;
}

float MicCalibration::getSensitivity() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return sensitivity;
}

bool MicCalibration::hasSensitivity() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return sensitivityKnown;
}

std::vector<float> MicCalibration::getFrequencies() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return frequencies;
}

std::vector<float> MicCalibration::getCorrections() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return corrections;
}

void MicCalibration::clear()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        frequencies.clear();
        corrections.clear();
        filePath.clear();
        summary.clear();
        sensitivity = 0.0f;
        sensitivityKnown = false;
        restoreProblem.clear();
    }
    rememberPath ({});
}

juce::String MicCalibration::restoreFromSettings()
{
    PathStore store;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        store = pathStore;
    }
    const auto path = store.read ? store.read() : juce::String();
    if (path.isEmpty())
    {
        const std::lock_guard<std::mutex> lock (mutex);
        restoreProblem.clear();
        return {};
    }

    // The path stays remembered when the file cannot be read now: it may be on a USB stick
    // that is not plugged in. Only clear() forgets it.
    juce::String error;
    if (! juce::File::isAbsolutePath (path))
        error = notFoundText();
    else if (load (juce::File (path), error))
        return {};

    const auto problem = juce::String::fromUTF8 ("저장된 마이크 보정 파일을 불러오지 못했습니다 (") + path + "): " + error;
    const std::lock_guard<std::mutex> lock (mutex);
    restoreProblem = problem;
    return problem;
}

juce::String MicCalibration::getRestoreProblem() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return restoreProblem;
}

void MicCalibration::setPathStore (PathStore store)
{
    const std::lock_guard<std::mutex> lock (mutex);
    pathStore = std::move (store);
}

void MicCalibration::rememberPath (const juce::String& path) const
{
    std::function<void (const juce::String&)> write;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        write = pathStore.write;
    }
    if (write)
        write (path);
}
