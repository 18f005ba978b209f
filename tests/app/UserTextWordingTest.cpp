#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// The interface is Korean: a user text that sends the reader to a button or a screen by an
// English name ("'Start Sweep'을 눌러", "Time Alignment에서") names something they cannot
// find. Every string literal of the program that holds Hangul is read from the sources, so
// texts drawn in paint() and texts of rare states are covered as well as labels.
namespace
{
    struct Literal
    {
        std::string file;
        int line = 0;
        std::string text;
    };

    bool hasHangul (const std::string& s)
    {
        for (size_t i = 0; i + 2 < s.size(); ++i)
        {
            const auto b = (unsigned char) s[i];
            if (b >= 0xea && b <= 0xed)
                return true;
        }
        return false;
    }

    bool hangulAt (const std::string& s, size_t i)
    {
        return i < s.size() && (unsigned char) s[i] >= 0xea && (unsigned char) s[i] <= 0xed;
    }

    /** String literals (plain and raw) outside comments, with the line each starts on. */
    std::vector<Literal> literalsOf (const std::filesystem::path& path)
    {
        std::ifstream in (path, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const auto src = buffer.str();

        std::vector<Literal> out;
        int line = 1;
        for (size_t i = 0; i < src.size(); ++i)
        {
            const char c = src[i];
            if (c == '\n')
                ++line;
            else if (c == '/' && i + 1 < src.size() && src[i + 1] == '/')
            {
                while (i < src.size() && src[i] != '\n')
                    ++i;
                ++line;
            }
            else if (c == '/' && i + 1 < src.size() && src[i + 1] == '*')
            {
                const auto end = src.find ("*/", i + 2);
                for (size_t k = i; k < std::min (end, src.size()); ++k)
                    line += src[k] == '\n' ? 1 : 0;
                i = end == std::string::npos ? src.size() : end + 1;
            }
            else if (c == '\'')
            {
                // A character literal: skip it so its quote starts nothing.
                i += (i + 1 < src.size() && src[i + 1] == '\\') ? 3 : 2;
            }
            else if (c == 'R' && i + 1 < src.size() && src[i + 1] == '"')
            {
                const auto open = src.find ('(', i + 2);
                const auto closing = ")" + src.substr (i + 2, open - i - 2) + "\"";
                const auto end = src.find (closing, open);
                out.push_back ({ path.string(), line, src.substr (open + 1, end - open - 1) });
                for (size_t k = i; k < end; ++k)
                    line += src[k] == '\n' ? 1 : 0;
                i = end + closing.size() - 1;
            }
            else if (c == '"')
            {
                std::string text;
                size_t k = i + 1;
                for (; k < src.size() && src[k] != '"'; ++k)
                {
                    if (src[k] == '\\' && k + 1 < src.size())
                    {
                        // An escaped quote stays a quote mark for the wording check.
                        text += src[k + 1] == '"' ? '"' : (src[k + 1] == 'n' ? '\n' : src[k + 1]);
                        ++k;
                    }
                    else
                        text += src[k];
                }
                out.push_back ({ path.string(), line, text });
                i = k;
            }
        }
        return out;
    }

    /** The English control or screen names a Korean text points at, if any. */
    std::vector<std::string> englishNamesIn (const std::string& text)
    {
        std::vector<std::string> names;
        // Quoted or bracketed capitalised English words ('Start Sweep', [Apply]); plain acronyms
        // such as 'AUTO' are the controls' own labels, lower-case keys ("dsp") name file fields.
        static const std::regex quoted (R"((['"\[])([A-Z][A-Za-z ]*[a-z][A-Za-z ]*):?(['"\]]))");
        for (std::sregex_iterator it (text.begin(), text.end(), quoted), end; it != end; ++it)
            names.push_back ((*it)[0].str());

        // Two or more capitalised words used as a screen's name: followed straight by a
        // Korean particle ("Time Alignment에서") or by " 화면".
        static const std::regex title (R"([A-Z][a-z]+( [A-Z][A-Za-z]*)+)");
        for (std::sregex_iterator it (text.begin(), text.end(), title), end; it != end; ++it)
        {
            const auto after = (size_t) (it->position() + it->length());
            if (hangulAt (text, after) || text.compare (after, 7, " \xed\x99\x94\xeb\xa9\xb4") == 0)
                names.push_back ((*it)[0].str());
        }
        return names;
    }
}

TEST (UserTextWording, FindsEnglishControlNamesInKoreanTexts)
{
    const std::vector<std::pair<std::string, bool>> cases {
        { u8"'Start Sweep'을 눌러 측정하세요", true },
        { u8"Reference Level에서 'Calibrate'를 하세요.", true },
        { u8"Time Alignment에서 채널별로", true },
        { u8"Channel Level Match 화면의 미터", true },
        { u8"[Apply]를 누르세요", true },
        { u8"\"dsp\"가 객체가 아닙니다.", false },
        { u8"'스윕 시작'을 눌러 측정하세요", false },
        { u8"왼쪽 'AUTO' 버튼으로", false },
        { u8"피크 홀드 · RTA · EQ 계산 (Q 1.41)", false },
        { u8"Harman In-Car (기본)", false },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (! englishNamesIn (text).empty(), expected) << text;
}

TEST (UserTextWording, NoKoreanTextNamesAControlInEnglish)
{
    int literalsWithHangul = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator (SORVEX_SOURCE_DIR))
    {
        const auto ext = entry.path().extension();
        // The translation table pairs JUCE's own English keys with their Korean texts.
        if ((ext != ".cpp" && ext != ".h") || entry.path().stem() == "KoreanTranslations")
            continue;
        for (const auto& literal : literalsOf (entry.path()))
        {
            if (! hasHangul (literal.text))
                continue;
            ++literalsWithHangul;
            for (const auto& name : englishNamesIn (literal.text))
                ADD_FAILURE() << literal.file << ":" << literal.line << ": " << name;
        }
    }
    // The scan found the program's texts at all (a wrong folder would pass silently).
    EXPECT_GT (literalsWithHangul, 1000);
}
