#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

/** A written PDF read back byte for byte: objects found through the file's own
    cross-reference table, streams inflated. */
struct PdfFile
{
    std::string bytes;

    static PdfFile read (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return { std::string (static_cast<const char*> (block.getData()), block.getSize()) };
    }

    bool startsWith (const std::string& prefix) const   { return bytes.compare (0, prefix.size(), prefix) == 0; }
    bool endsWith (const std::string& suffix) const
    {
        return bytes.size() >= suffix.size() && bytes.compare (bytes.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    bool contains (const std::string& part) const       { return bytes.find (part) != std::string::npos; }

    /** How often @p part occurs in @p text. */
    static int occurrences (const std::string& text, const std::string& part)
    {
        int n = 0;
        for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
            ++n;
        return n;
    }

    /** The offsets the table lists for objects 1, 2, …; each entry must be 20 bytes. */
    std::vector<long long> crossReferences() const
    {
        const auto start = bytes.rfind ("startxref\n");
        const auto table = (size_t) std::stoll (bytes.substr (start + 10));
        std::vector<long long> offsets;
        if (bytes.compare (table, 5, "xref\n") != 0)
            return offsets;
        auto line = bytes.find ('\n', table + 5) + 1;          // "0 count"
        line += 20;                                            // the free entry
        while (bytes.compare (line, 7, "trailer") != 0)
        {
            if (bytes.compare (line + 10, 10, " 00000 n \n") != 0)
                return {};
            offsets.push_back (std::stoll (bytes.substr (line, 10)));
            line += 20;
        }
        return offsets;
    }

    /** Object @p n without its object line: a dictionary, or the stream's dictionary. */
    std::string object (int n) const
    {
        const auto at = (size_t) crossReferences().at ((size_t) n - 1);
        const auto body = bytes.find ('\n', at) + 1;
        const auto end = juce::jmin (bytes.find ("\nendobj\n", body), bytes.find ("\nstream\n", body));
        return bytes.substr (body, end - body);
    }

    /** The raw data of stream object @p n. */
    std::string streamData (int n) const
    {
        const auto dictionary = object (n);
        const auto lengthAt = dictionary.find ("/Length ");
        const auto length = (size_t) std::stoll (dictionary.substr (lengthAt + 8));
        const auto at = (size_t) crossReferences().at ((size_t) n - 1);
        const auto data = bytes.find ("\nstream\n", at) + 8;
        return bytes.substr (data, length);
    }

    /** The inflated text of a FlateDecode stream. */
    std::string streamText (int n) const
    {
        const auto data = streamData (n);
        juce::MemoryInputStream compressed (data.data(), data.size(), false);
        juce::GZIPDecompressorInputStream zlib (compressed);
        juce::MemoryOutputStream out;
        out.writeFromInputStream (zlib, -1);
        return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
    }
};

/** Debian's poppler-utils as an independent reader; tests skip what needs it when it is
    not installed. */
namespace Poppler
{
    inline bool available()
    {
        for (const char* tool : { "pdfinfo", "pdftoppm" })
        {
            juce::ChildProcess which;
            if (! which.start (juce::StringArray { "which", tool }) || (which.readAllProcessOutput(), which.getExitCode() != 0))
                return false;
        }
        return true;
    }

    inline juce::String run (const juce::StringArray& command, int* exitCode = nullptr)
    {
        juce::ChildProcess process;
        if (! process.start (command))
            return {};
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        if (exitCode != nullptr)
            *exitCode = (int) process.getExitCode();
        return output;
    }

    /** The page count pdfinfo reads, -1 when it refuses the file. */
    inline int pageCount (const juce::File& pdf)
    {
        int exitCode = -1;
        const auto info = run ({ "pdfinfo", pdf.getFullPathName() }, &exitCode);
        if (exitCode != 0)
            return -1;
        for (const auto& line : juce::StringArray::fromLines (info))
            if (line.startsWith ("Pages:"))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue();
        return -1;
    }

    /** Every page rendered by pdftoppm at @p dpi, in page order; empty when it fails. */
    inline std::vector<juce::Image> render (const juce::File& pdf, int dpi, const juce::File& folder)
    {
        int exitCode = -1;
        run ({ "pdftoppm", "-r", juce::String (dpi), "-png", pdf.getFullPathName(),
               folder.getChildFile ("page").getFullPathName() }, &exitCode);
        std::vector<juce::Image> pages;
        if (exitCode != 0)
            return pages;
        auto files = folder.findChildFiles (juce::File::findFiles, false, "page-*.png");
        files.sort();
        for (const auto& f : files)
            pages.push_back (juce::ImageFileFormat::loadFrom (f));
        return pages;
    }
}
