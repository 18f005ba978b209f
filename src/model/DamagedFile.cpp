/*
 * Moves an unusable file to a sibling name and reports the outcome twice: as a flag for the
 * caller's code and as a sentence for the user.
 */
#include "model/DamagedFile.h"

namespace DamagedFile
{
juce::String keepAside (const juce::File& file, bool& kept)
{
    const auto aside = file.getSiblingFile (file.getFileName() + suffix);
    kept = file.moveFileTo (aside);
    if (kept)
        return "\"" + file.getFileName() + juce::String::fromUTF8 ("\" 파일이 손상되어 기본값을 씁니다. 원래 파일은 \"")
               + aside.getFileName() + juce::String::fromUTF8 ("\"(으)로 보관했습니다.");
    return "\"" + file.getFileName() + juce::String::fromUTF8 ("\" 파일이 손상되어 기본값을 씁니다. 원래 파일을 옮기지 못해 저장하지 않습니다.");
}
}
